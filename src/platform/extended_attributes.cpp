#include "platform/extended_attributes.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/no_replace_rename.h"

namespace varnel {

namespace {

// Whether the file system of `path` lists extended attributes at all: rclone's
// mounts answer EIO to every attribute call.
bool ListsAttributes(const std::string& path, PosixApi& os) {
    const int error = errno;
    const bool lists = os.Listxattr(path.c_str(), nullptr, 0) >= 0 || errno != EIO;
    errno = error;
    return lists;
}

}  // namespace

std::expected<void, Error> CopyExtendedAttributes(const std::string& from, const std::string& to, PosixApi& os) {
    std::vector<char> names(1024);
    ssize_t length = 0;
    for (;;) {
        length = os.Listxattr(from.c_str(), names.data(), names.size());
        if (length >= 0) break;
        // A list the file system cannot give (none kept there, or a FUSE server
        // that answers EIO, as rclone does) leaves nothing to carry, as `cp -a`
        // takes it; a refusal to read a list that is there (EACCES) is a failure.
        if (MetadataNotHeld(errno) || errno == EIO) return {};
        if (errno != ERANGE) return std::unexpected(MakeSystemError(errno, from, "无法读取扩展属性"));
        names.resize(names.size() * 4);
    }
    std::vector<char> value;
    for (ssize_t at = 0; at < length;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
        ssize_t size = os.Getxattr(from.c_str(), name, nullptr, 0);
        if (size < 0) continue;  // gone meanwhile
        value.resize(static_cast<std::size_t>(size));
        size = os.Getxattr(from.c_str(), name, value.data(), value.size());
        if (size < 0) continue;
        // A file system that keeps none may say so with EIO (rclone), as `cp -a`
        // takes it: only where it cannot even list them on `to` either.
        if (os.Setxattr(to.c_str(), name, value.data(), static_cast<std::size_t>(size), 0) != 0 &&
            !MetadataNotHeld(errno) && !(errno == EIO && !ListsAttributes(to, os))) {
            return std::unexpected(MakeSystemError(errno, to, "无法设置扩展属性"));
        }
    }
    return {};
}

}  // namespace varnel
