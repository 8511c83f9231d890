// Writing all of a byte string to an open descriptor through PosixApi, going on
// after short writes and signals, at the descriptor's position or at an offset of
// the file. Safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// Writes all of `bytes` to an open descriptor, going on after short writes and
// EINTR; `path` names the file in the error. A write that takes no byte is an
// I/O error, never asked again.
std::expected<void, Error> WriteToDescriptor(int fd, std::string_view bytes, const std::string& path,
                                             PosixApi& os = SystemPosix());
// The same from `offset` of the file, wherever the descriptor's position is.
std::expected<void, Error> WriteToDescriptorAt(int fd, std::uint64_t offset, std::string_view bytes,
                                               const std::string& path, PosixApi& os = SystemPosix());

}  // namespace varnel
