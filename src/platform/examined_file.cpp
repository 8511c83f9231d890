#include "platform/examined_file.h"

#include <cerrno>

#include <fcntl.h>

#include "platform/file_change.h"
#include "platform/file_system_facts.h"
#include "platform/hash_calculator.h"
#include "platform/owned_fd.h"
#include "platform/retry_on_eintr.h"

namespace varnel {

namespace {

constexpr std::size_t kExaminedChunk = std::size_t{1} << 20;
// Tries at a digest while the file's times keep moving under the read.
constexpr int kExamineTries = 3;

std::string ExaminedDigestText(HashCalculator& hash) {
    hash.Finish();
    return hash.ResultText(HashAlgorithm::Sha1).value_or(std::string());
}

// The digest of what the open file holds, read from its start; nothing when a
// read fails.
std::expected<std::string, Error> DigestOfOpenFile(int fd, const std::string& path, PosixApi& os) {
    HashCalculator hash;
    hash.Begin({HashAlgorithm::Sha1});
    std::string buffer(kExaminedChunk, '\0');
    for (off_t at = 0;;) {
        const ssize_t got = RetryOnEintr([&] { return os.Pread(fd, buffer.data(), buffer.size(), at); });
        if (got < 0) return std::unexpected(MakeSystemError(errno, path, "读取失败"));
        if (got == 0) break;
        hash.Update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        at += got;
    }
    return ExaminedDigestText(hash);
}

// Only for a file examined with its digest, where inode numbers do not last: the
// kernel may forget a file nothing holds open and show it under another number
// at the next look, so the number tells nothing there; the bytes do.
bool OnlyTimesMoved(const struct stat& start, const struct stat& now) {
    return start.st_dev == now.st_dev && start.st_size == now.st_size &&
           (start.st_mode & S_IFMT) == (now.st_mode & S_IFMT);
}

// The mount's id (the kernel's own, never fetched) tells which file system's facts apply.
constexpr unsigned int kExaminedFactsFields = STATX_TYPE | STATX_INO | STATX_MNT_ID | 0x4000U;

}  // namespace

bool TimesMayMoveAlone(int fd, PosixApi& os) {
    struct statx info {};
    if (os.Statx(fd, "", AT_EMPTY_PATH, kExaminedFactsFields, &info) != 0) return false;
    return !FileSystemFactsOf(info, fd, -1, "", false, os).inodeNumbersLast;
}

bool TimesMayMoveAloneAt(const std::string& path, PosixApi& os) {
    struct statx info {};
    if (os.Statx(AT_FDCWD, path.c_str(), 0, kExaminedFactsFields, &info) != 0) return false;
    return !FileSystemFactsOf(info, -1, AT_FDCWD, path.c_str(), true, os).inodeNumbersLast;
}

std::expected<ExaminedFile, Error> ExamineOpenFile(int fd, const std::string& path, PosixApi& os) {
    ExaminedFile examined;
    if (os.Fstat(fd, &examined.status) != 0) return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
    if (!S_ISREG(examined.status.st_mode) || !TimesMayMoveAlone(fd, os)) return examined;
    for (int attempt = 0; attempt < kExamineTries; ++attempt) {
        auto digest = DigestOfOpenFile(fd, path, os);
        if (!digest) return std::unexpected(digest.error());
        struct stat after {};
        if (os.Fstat(fd, &after) != 0) return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
        if (!ChangedSince(examined.status, after)) {
            examined.digest = std::move(*digest);
            return examined;
        }
        // Moved while it was read: what was read belongs to no one status.
        examined.status = after;
    }
    return examined;
}

ExaminedFile ExaminedContent(const struct stat& status, std::string_view bytes, const std::string& path, PosixApi& os) {
    ExaminedFile examined(status);
    if (!S_ISREG(status.st_mode) || !TimesMayMoveAloneAt(path, os)) return examined;
    HashCalculator hash;
    hash.Begin({HashAlgorithm::Sha1});
    hash.Update(bytes);
    examined.digest = ExaminedDigestText(hash);
    return examined;
}

bool StillAsExamined(const ExaminedFile& examined, const struct stat& now, const std::string& path, PosixApi& os) {
    if (!ChangedSince(examined.status, now)) return true;
    if (examined.digest.empty() || !OnlyTimesMoved(examined.status, now)) return false;
    const OwnedFd fd(os.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0), os);
    if (!fd.IsOpen()) return false;
    struct stat opened {};
    // The bytes are read from the object whose status was given, nothing else.
    if (os.Fstat(fd.Get(), &opened) != 0 || !OnlyTimesMoved(examined.status, opened)) return false;
    const auto digest = DigestOfOpenFile(fd.Get(), path, os);
    return digest && *digest == examined.digest;
}

}  // namespace varnel
