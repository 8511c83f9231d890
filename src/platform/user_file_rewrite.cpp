#include "platform/user_file_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/atomic_write.h"
#include "platform/descriptor_writes.h"
#include "platform/file_change.h"
#include "platform/file_reading.h"
#include "platform/file_times.h"
#include "platform/folder_sync.h"
#include "platform/owned_fd.h"
#include "platform/temporary_files.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// `access` is the system's answer to "may this user write it" (0: yes).
std::expected<void, Error> CheckWritableBy(const std::string& path, mode_t mode, const std::function<int()>& access) {
    // Root may write anything, so the owner's own mark counts for everyone.
    if ((mode & S_IWUSR) == 0 || (access() != 0 && (errno == EACCES || errno == EPERM))) {
        return std::unexpected(Error{Error::kReadOnly, "文件只读", path});
    }
    return {};
}

}  // namespace

std::expected<void, Error> CheckWritable(const std::string& path, const struct stat& info, PosixApi& os) {
    return CheckWritableBy(path, info.st_mode, [&] { return os.Access(path.c_str(), W_OK); });
}

std::expected<void, Error> CheckWritableOpen(int fd, const std::string& path, mode_t mode, uid_t owner, bool flagsClear,
                                             uid_t user, PosixApi& os) {
    // The system answers for the real user: so does the status.
    const bool settled = flagsClear && (mode & S_IWUSR) != 0 && (user == 0 || user == owner);
    return CheckWritableBy(path, mode, [&] { return settled ? 0 : os.Accessat(fd, "", W_OK, AT_EMPTY_PATH); });
}

namespace {

bool InGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

}  // namespace

bool ReplacementKeepsFile(const std::string& path, const struct stat& info, PosixApi& os) {
    if (info.st_nlink > 1) return false;
    if (::geteuid() != 0 && (info.st_uid != ::geteuid() || !InGroup(info.st_gid))) return false;
    // The new file goes beside the file itself, wherever a link to it lies.
    const std::string target = os.Realpath(path.c_str());
    const std::string folder = GetParentOfPath(target.empty() ? path : target);
    return os.Access(folder.empty() ? "/" : folder.c_str(), W_OK | X_OK) == 0;
}

namespace {

// The file `at` reaches opened with `flags` (non-blocking), and the path that
// names the file itself, whatever link or held folder led to it: by path, that
// path is resolved first and opened.
std::expected<OwnedFd, Error> OpenForInPlaceWrite(const FileReach& at, int flags, std::string& named, PosixApi& os) {
    if (!at.IsHeld()) {
        if (named.empty()) named = os.Realpath(at.path.c_str());
        if (named.empty()) return std::unexpected(MakeSystemError(errno, at.path, "无法打开文件"));
        OwnedFd file(os.Open(named.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0), os);
        if (!file.IsOpen()) return std::unexpected(MakeSystemError(errno, at.path, "无法打开文件"));
        return file;
    }
    auto file = at.Open(flags | O_NONBLOCK, os);
    if (!file || !named.empty()) return file;
    const auto reach = PathOfHandle(file->Get(), os);
    if (reach) named = os.Realpath(reach->c_str());
    if (named.empty())
        return std::unexpected(MakeSystemError(reach ? errno : reach.error().code, at.path, "无法打开文件"));
    return file;
}

}  // namespace

std::expected<void, ReplaceFailure> WriteInPlaceJournalled(const FileReach& at, const ExaminedFile& start,
                                                           std::uint64_t offset, std::string_view previous,
                                                           std::string_view bytes, bool endsFile, WriteJournal& journal,
                                                           PosixApi& os, const BeforeInPlaceWrite& beforeWrite,
                                                           const StillOwnFile& stillOwn) {
    const std::string& requestedPath = at.path;
    const auto failed = [](Error error, bool leftChanged = false) {
        return std::unexpected(ReplaceFailure{std::move(error), leftChanged});
    };
    if (!endsFile && previous.size() != bytes.size()) {
        return failed(Error{Error::kInvalidInput, "写入位置无效", requestedPath});
    }
    // The journal names the file itself, whatever link led to it.
    std::string path;
    auto opened = OpenForInPlaceWrite(at, O_RDWR, path, os);
    if (!opened) return failed(std::move(opened.error()));
    OwnedFd file = std::move(*opened);
    const int fd = file.Get();
    struct stat now {};
    if (os.Fstat(fd, &now) != 0) return failed(MakeSystemError(errno, requestedPath, "无法读取文件"));
    if (!S_ISREG(now.st_mode)) return failed(Error{EINVAL, "不是普通文件", requestedPath});
    if (!StillAsExamined(start, now, path, os) && !(stillOwn && stillOwn(now))) {
        return failed(ChangedMeanwhileError(requestedPath));
    }
    const auto oldSize = static_cast<std::uint64_t>(now.st_size);
    if (offset + previous.size() > oldSize || (endsFile && offset + previous.size() != oldSize)) {
        return failed(Error{Error::kInvalidInput, "写入位置无效", requestedPath});
    }
    InPlaceWrite write;
    write.path = path;
    write.fd = fd;
    write.device = now.st_dev;
    write.inode = now.st_ino;
    write.offset = offset;
    write.oldSize = oldSize;
    write.newSize = endsFile ? offset + bytes.size() : oldSize;
    write.oldBytes = previous;
    write.newBytes = bytes;
    auto entry = journal.BeginInPlace(write);
    if (!entry) return failed(entry.error());
    if (beforeWrite) {
        if (auto ready = beforeWrite(*entry); !ready) return failed(ready.error());
    }
    std::expected<void, Error> written = WriteToDescriptorAt(fd, offset, bytes, requestedPath, os);
    if (written && endsFile && write.newSize < oldSize && os.Ftruncate(fd, static_cast<off_t>(write.newSize)) != 0) {
        written = std::unexpected(MakeSystemError(errno, requestedPath, "写入失败"));
    }
    if (written && os.Fsync(fd) != 0) written = std::unexpected(MakeSystemError(errno, requestedPath, "写入失败"));
    if (auto closed = file.Close(requestedPath); written && !closed) written = std::unexpected(closed.error());
    if (written) return {};
    // Half written: the old bytes, length and times go back, synced. The times are
    // those the caller found (its read may have moved the access time alone), or,
    // where its own earlier write is what changed the file since, those of now.
    const struct stat& found = ChangedSince(start.status, now) ? now : start.status;
    const struct timespec times[2] = {found.st_atim, found.st_mtim};
    bool restored = false;
    if (auto reopened = OpenForInPlaceWrite(at, O_WRONLY, path, os); reopened) {
        OwnedFd& again = *reopened;
        restored = WriteToDescriptorAt(again.Get(), offset, previous, requestedPath, os).has_value() &&
                   os.Ftruncate(again.Get(), static_cast<off_t>(oldSize)) == 0;
        // The content is what counts: a file system that keeps no times, or
        // refuses them, still has its old bytes back.
        if (restored) (void)os.Futimens(again.Get(), times);
        restored = restored && os.Fsync(again.Get()) == 0;
        restored = again.Close(requestedPath).has_value() && restored;
    }
    // The old bytes may not be back: the record stays for the next start to put them back.
    if (!restored) entry->LeaveForReplay();
    return failed(std::move(written.error()), !restored);
}

std::expected<void, ReplaceFailure> ReplaceUserFileContent(const std::string& path, const ExaminedFile& start,
                                                           std::string_view previous, std::string_view bytes,
                                                           PosixApi& os, WriteJournal& journal) {
    const auto failed = [](Error error) { return std::unexpected(ReplaceFailure{std::move(error)}); };
    struct stat now {};
    if (os.Stat(path.c_str(), &now) != 0) return failed(MakeSystemError(errno, path, "无法打开文件"));
    if (!S_ISREG(now.st_mode)) return failed(NotARegularFileError(now.st_mode, path));
    if (auto writable = CheckWritable(path, now, os); !writable) return failed(std::move(writable.error()));
    // `previous` is the whole content read at `start`: where the file system may
    // move the file's times alone, its bytes tell the file examined.
    const ExaminedFile examined = start.digest.empty() ? ExaminedContent(start.status, previous, path, os) : start;
    if (!StillAsExamined(examined, now, path, os)) return failed(ChangedMeanwhileError(path));
    // A rename would split the file off its other names, or give it to this user,
    // or cannot be done in its folder: it is written where it is.
    if (!ReplacementKeepsFile(path, now, os)) {
        return WriteInPlaceJournalled(path, examined, 0, previous, bytes, true, journal, os);
    }
    auto replacement = FileReplacement::Begin(path, os, true, &journal);
    if (!replacement) return failed(std::move(replacement.error()));
    if (auto written = WriteToDescriptor(replacement->Fd(), bytes, replacement->Target(), os); !written) {
        return failed(std::move(written.error()));
    }
    replacement->ExpectUnchanged(examined);
    if (auto committed = replacement->Commit(); !committed) return failed(std::move(committed.error()));
    return {};
}

std::expected<void, Error> RewriteUserFile(const std::string& path, const ExaminedFile& start,
                                           std::string_view previous, std::string_view bytes, PosixApi& os,
                                           WriteJournal& journal) {
    auto replaced = ReplaceUserFileContent(path, start, previous, bytes, os, journal);
    if (replaced) return {};
    Error error = std::move(replaced.error().error);
    if (replaced.error().leftChanged) error.message += "，且未能还原原内容";
    return std::unexpected(std::move(error));
}

std::expected<void, ReplaceFailure> ReplaceFileContent(const std::string& path, std::string_view bytes,
                                                       std::string_view previous, PosixApi& os, WriteJournal& journal) {
    struct stat info {};
    if (os.Stat(path.c_str(), &info) != 0) {
        return std::unexpected(ReplaceFailure{MakeSystemError(errno, path, "无法打开文件")});
    }
    return ReplaceUserFileContent(path, info, previous, bytes, os, journal);
}

std::expected<void, Error> LinkFileOver(const std::string& source, const std::string& requestedPath,
                                        const ExaminedFile& expected, PosixApi& os, WriteJournal& journal) {
    std::string path = requestedPath;
    struct stat link {};
    if (os.Lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        path = os.Realpath(requestedPath.c_str());
        if (path.empty()) return std::unexpected(MakeSystemError(errno, requestedPath, "无法解析链接"));
    }
    std::optional<Error> unjournalled;
    JournalEntry note;
    const auto made = MakeAtTemporaryPath(
        path,
        [&](const std::string& candidate) {
            auto noted = journal.NoteTemporary(candidate);
            if (!noted) {
                unjournalled = noted.error();
                errno = EIO;
                return -1;
            }
            note = std::move(*noted);
            return os.Link(source.c_str(), candidate.c_str());
        },
        journal);
    if (unjournalled) return std::unexpected(std::move(*unjournalled));
    if (!made) return std::unexpected(MakeSystemError(made.error().code, requestedPath, "无法还原文件"));
    const auto fail = [&](Error error) -> std::expected<void, Error> {
        (void)DiscardTemporary(*made, os, journal);
        return std::unexpected(std::move(error));
    };
    struct stat now {};
    if (os.Stat(path.c_str(), &now) != 0 || !StillAsExamined(expected, now, path, os))
        return fail(ChangedMeanwhileError(requestedPath));
    if (os.Rename(made->c_str(), path.c_str()) != 0) return fail(MakeSystemError(errno, requestedPath, "无法替换文件"));
    // Makes the rename itself durable; a folder that cannot be synced loses nothing.
    (void)SyncFolder(GetParentOfPath(path), os);
    return {};
}

}  // namespace varnel
