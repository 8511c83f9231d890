#include "platform/descriptor_writes.h"

#include <cerrno>

#include <sys/types.h>

#include "platform/retry_on_eintr.h"

namespace varnel {

namespace {

// Why a write took nothing: its errno, or, where a broken server answers that it
// wrote no byte of many, an I/O error (asked again, it would answer the same for ever).
int WriteError(ssize_t written) { return written < 0 ? errno : EIO; }

}  // namespace

std::expected<void, Error> WriteToDescriptor(int fd, std::string_view bytes, const std::string& path, PosixApi& os) {
    while (!bytes.empty()) {
        const ssize_t written = RetryOnEintr([&] { return os.Write(fd, bytes.data(), bytes.size()); });
        if (written <= 0) return std::unexpected(MakeSystemError(WriteError(written), path, "写入失败"));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, Error> WriteToDescriptorAt(int fd, std::uint64_t offset, std::string_view bytes,
                                               const std::string& path, PosixApi& os) {
    while (!bytes.empty()) {
        const ssize_t written =
            RetryOnEintr([&] { return os.Pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
        if (written <= 0) return std::unexpected(MakeSystemError(WriteError(written), path, "写入失败"));
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

}  // namespace varnel
