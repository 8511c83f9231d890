// How a change reaches a user's file: by its path (a symbolic link at it
// followed, as a path the user gave is taken), or as a file a run holds the
// folder of: by its name in that folder open, so that neither another folder put
// at the folder's path nor a link put at the file's name since can lead the
// change to another object (a link there fails with ReplacedByLinkError). A
// reach held borrows the folder's descriptor: it lives no longer than its holder.
// Safe on any thread.
#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

struct FileReach {
    // By its path (a path is a reach: given as any text).
    template <typename Text>
    requires std::convertible_to<Text, std::string> FileReach(Text&& byPath)
        : path(std::forward<Text>(byPath)), through(path) {}
    // By its name in the folder open as `folder`: Held, without `through`.
    FileReach(std::string inFolder, int held) : path(std::move(inFolder)), folder(held) {}
    // By its name in the folder open as `folder`.
    static std::expected<FileReach, Error> Held(int folder, std::string path, PosixApi& os = SystemPosix());

    bool IsHeld() const { return folder >= 0; }
    std::string Name() const;

    // The file opened with `flags` (O_CLOEXEC added); held, O_NOFOLLOW too, and with
    // O_PATH a link so opened is refused as well. Fails with the system's reason
    // ("无法打开文件"), or ReplacedByLinkError.
    std::expected<OwnedFd, Error> Open(int flags, PosixApi& os = SystemPosix(), mode_t mode = 0) const;
    // The status of the file (held: of the name itself, a link not followed), as
    // stat answers (-1 and errno).
    int Look(struct stat* out, PosixApi& os = SystemPosix()) const;

    // Names the file: in errors, the journal, undo.
    std::string path;
    // The folder held; -1: by path.
    int folder = -1;
    // A path for calls that take only a path: `path`, or held, the name through
    // the folder's descriptor ("/proc/self/fd/N/name"), where a link at the name
    // is still followed; "" where it was not asked for.
    std::string through;
};

}  // namespace varnel
