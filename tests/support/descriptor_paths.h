// The path an open descriptor, or a name relative to an open folder, stands for:
// for test shims that decide by path (which file system a rename crosses, which
// share is gone) when the code under test names things through held folders.
#pragma once

#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace varnel::testing {

inline std::string PathOfDescriptor(int fd) {
    char buffer[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// `name` in the folder open as `dirFd` (AT_FDCWD, or an absolute name: as given).
inline std::string PathAt(int dirFd, const char* name) {
    if (name == nullptr) return {};
    if (dirFd == AT_FDCWD || *name == '/') return name;
    return PathOfDescriptor(dirFd) + "/" + name;
}

}  // namespace varnel::testing
