// The DOS attribute word of a file (read-only, hidden, system, directory, archive;
// utilities/attribute_names.h) as this system keeps it: read-only is a file without its
// owner write bit; hidden is a name with a leading dot or the stored bit; hidden,
// system and archive (and read-only of a folder) are stored in the extended attribute
// "user.DOSATTRIB" as the text "0x%x", as other Linux programs keep DOS attributes;
// directory comes from the file type. Symbolic links are followed. Safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <sys/types.h>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// The word; kAttributeNormal when no other bit is set.
std::expected<std::uint32_t, Error> GetAttributesOfFile(const std::string& path, PosixApi& os = SystemPosix());

// The same for the entry `name` of the open folder dirFd, whose mode (links
// followed) the caller has read already: the stored value is read relative to the
// folder, so a walk pays no lookup of the whole path per entry.
std::uint32_t GetAttributesOfEntry(int dirFd, const char* name, mode_t mode, PosixApi& os = SystemPosix());

// Why a row fails whose file system took a change of the read-only mark and kept nothing.
inline constexpr const char* kAttributeNotHeld = "该分区不支持此属性";

// Gives the file exactly the read-only, hidden, system and archive bits of `attributes`
// (the directory and normal bits are ignored). Fails, changing nothing, when the
// stored value cannot be read (GetStoredAttributeValue) or a bit cannot be held:
// the stored bits on a file system without extended attributes, the read-only
// mark where the mode read back after the change is still the old one, or "not
// hidden" for a name with a leading dot. A stored value in a form only another
// program reads is kept while every bit asked for is one the name and mode give.
std::expected<void, Error> SetAttributesOfFile(const std::string& path, std::uint32_t attributes,
                                               PosixApi& os = SystemPosix());

// The same for the object that `reach` leads to (PathOfHandle of a handle whose
// object was checked) as the file named `path`: that name decides what a leading
// dot says, and errors name it.
std::expected<void, Error> SetAttributesOfFileThrough(const std::string& reach, const std::string& path,
                                                      std::uint32_t attributes, PosixApi& os = SystemPosix());

// The stored extended attribute exactly as it is, in whatever form its writer
// chose; nothing when there is none, also on a file system without extended
// attributes (ENOTSUP, or EIO to the listing as well from a FUSE server such as
// rclone's). Any other failure to read it (EIO, EACCES, ...) is an error with
// getxattr's errno: it must not pass for "none", or an undo would remove what
// another program stored. For an undo that must give back what another program
// stored there byte for byte.
std::expected<std::optional<std::string>, Error> GetStoredAttributeValue(const std::string& path,
                                                                         PosixApi& os = SystemPosix());

// Puts that value back (removes the attribute for nothing); an equal value is left
// untouched, and a value that cannot be read is an error with nothing written.
std::expected<void, Error> SetStoredAttributeValue(const std::string& path, const std::optional<std::string>& raw,
                                                   PosixApi& os = SystemPosix());

}  // namespace varnel
