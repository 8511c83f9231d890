/*
 * Reads user files and writes them so that a failure never leaves a half-written target. Every
 * read opens through OpenUserFileForReading, which refuses anything but a regular file both before
 * and after the open, then reads in chunks. A replacement goes through FileReplacement: Begin
 * creates a temporary beside the real file, the caller writes to Fd, an optional ExpectUnchanged
 * records the status to check, and Commit copies owner, mode and extended attributes, syncs,
 * rechecks and renames over the target. The destructor removes a temporary that was never
 * committed. When a rename would split hard links or lose the owner, WriteInPlaceJournalled
 * overwrites the file itself, with the journal holding the old bytes and a restore if the write
 * fails.
 */
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jobs/work_stop.h"
#include "platform/extended_attributes.h"
#include "platform/folder_sync.h"
#include "platform/no_replace_rename.h"
#include "platform/retry_on_eintr.h"
#include "utilities/path_routines.h"

namespace varnel {

// Each letter is drawn from the 36 in kLetters by a generator seeded once per thread, so threads
// never share its state; sizeof counts the terminating NUL, hence the -1.
std::string RandomLetters(std::size_t count) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters(count, 'x');
    for (char& letter : letters) letter = kLetters[generator() % (sizeof(kLetters) - 1)];
    return letters;
}

namespace {

// Length of the varying part of a temporary name; a journal token takes up to this many letters
// and random letters fill the rest.
constexpr std::size_t kTemporaryLetters = 12;

// Tries `make` on names that `nameBeside` draws until one is not taken. 36^12
// names (36^6 beside a token): a clash is rare, a hundred in a row means
// something else is wrong.
std::expected<std::string, int> MakeAtFreshPath(const std::function<std::string()>& nameBeside,
                                                const std::function<int(const std::string&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = nameBeside();
        if (make(temporary) == 0) return temporary;
        // Only a name clash earns another try: any other errno from `make` is returned at once,
        // because another name would fail the same way.
        if (errno != EEXIST) return std::unexpected(errno);
    }
    // A hundred clashes in a row are reported as EEXIST.
    return std::unexpected(EEXIST);
}

}  // namespace

// A token longer than twelve letters is cut, so there are always exactly twelve letters between
// ".varnel-" and ".part"; a five-letter token, for example, is followed by seven random letters.
std::string TemporaryPathBeside(const std::string& path, std::string_view token) {
    token = token.substr(0, kTemporaryLetters);
    return WithTrailingSlash(GetParentOfPath(path)) + ".varnel-" + std::string(token) +
           RandomLetters(kTemporaryLetters - token.size()) + ".part";
}

std::expected<std::string, int> MakeAtTemporaryPath(const std::string& path,
                                                    const std::function<int(const std::string&)>& make,
                                                    WriteJournal& journal) {
    // Unrecorded, the temporary is made all the same: it only stays unknown to a
    // start after a crash.
    (void)journal.NoteTemporaryFolder(WithTrailingSlash(GetParentOfPath(path)));
    // Every candidate name carries the journal's token, so all temporaries of one journal share
    // the letters after ".varnel-".
    const std::string& token = journal.TemporaryToken();
    return MakeAtFreshPath([&] { return TemporaryPathBeside(path, token); }, make);
}

std::expected<std::string, int> MakeAtStepAsidePath(const std::string& path,
                                                    const std::function<int(const std::string&)>& make) {
    return MakeAtFreshPath(
        [&] {
            // Step-aside names take no token and end in ".aside", which keeps them distinct from
            // ".part" temporaries.
            return WithTrailingSlash(GetParentOfPath(path)) + ".varnel-" + RandomLetters(kTemporaryLetters) + ".aside";
        },
        make);
}

// Loops because write may take only part of the bytes: each pass drops what was written from the
// view, and EINTR is retried rather than treated as a failure. An empty view writes nothing and
// succeeds.
std::expected<void, Error> WriteToDescriptor(int fd, std::string_view bytes, const std::string& path, PosixApi& os) {
    while (!bytes.empty()) {
        const ssize_t written = RetryOnEintr([&] { return os.Write(fd, bytes.data(), bytes.size()); });
        if (written < 0) return std::unexpected(MakeSystemError(errno, path, "写入失败"));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Works like WriteToDescriptor but positions each write with pwrite, moving the offset on by every
// partial write; the descriptor's own file position is left alone.
std::expected<void, Error> WriteToDescriptorAt(int fd, std::uint64_t offset, std::string_view bytes,
                                               const std::string& path, PosixApi& os) {
    while (!bytes.empty()) {
        const ssize_t written =
            RetryOnEintr([&] { return os.Pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
        if (written < 0) return std::unexpected(MakeSystemError(errno, path, "写入失败"));
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

// A folder is reported with the system's EISDIR text; every other non-regular type is an
// invalid-input error naming its kind, and character and block devices are reported alike.
Error NotARegularFileError(mode_t mode, const std::string& path) {
    if (S_ISDIR(mode)) return MakeSystemError(EISDIR, path, "无法读取");
    const char* kind = S_ISFIFO(mode)                   ? "是命名管道"
                       : S_ISSOCK(mode)                 ? "是套接字"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "是设备"
                                                        : "是特殊文件";
    return Error{Error::kInvalidInput, std::string(kind) + "，不是普通文件", path};
}

std::expected<OwnedFd, Error> OpenUserFileForReading(const std::string& path, PosixApi& os, struct stat* info,
                                                     bool followLinks) {
    // A look first, so that a device or socket is not even opened (opening some
    // devices has effects of its own); the check after the open covers a path
    // swapped in between.
    struct stat before {};
    const int looked = followLinks ? os.Stat(path.c_str(), &before) : os.Lstat(path.c_str(), &before);
    if (looked != 0) return std::unexpected(MakeSystemError(errno, path, "无法打开文件"));
    if (!S_ISREG(before.st_mode)) return std::unexpected(NotARegularFileError(before.st_mode, path));
    // With links not followed, O_NOFOLLOW makes the open fail on a link, which matches the Lstat
    // above; O_NOCTTY keeps a terminal swapped in from becoming the controlling terminal.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    OwnedFd fd(RetryOnEintr([&] { return os.Open(path.c_str(), flags, 0); }), os);
    if (!fd.IsOpen()) return std::unexpected(MakeSystemError(errno, path, "无法打开文件"));
    struct stat opened {};
    if (os.Fstat(fd.Get(), &opened) != 0) return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
    if (!S_ISREG(opened.st_mode)) return std::unexpected(NotARegularFileError(opened.st_mode, path));
    // Regular files ignore O_NONBLOCK today; cleared all the same, so that the
    // reads keep their usual meaning on any file system. The open above set no
    // other status flag, so none is read first: one call per file read.
    os.Fcntl(fd.Get(), F_SETFL, 0);
    // Filled only on success, and from the opened object, so a caller compares later statuses
    // against what was actually read.
    if (info) *info = opened;
    return fd;
}

// Appends every chunk; a stop request during the read returns StoppedError, so partial content is
// never returned as the whole file.
std::expected<std::string, Error> ReadWholeFile(const std::string& path, PosixApi& os, struct stat* info) {
    const auto fd = OpenUserFileForReading(path, os, info);
    if (!fd) return std::unexpected(fd.error());
    std::string content;
    auto read = ReadOpenFileInChunksWhile(
        fd->Get(), path,
        [&content](std::string_view chunk) {
            content.append(chunk);
            return true;
        },
        os);
    if (!read) return std::unexpected(std::move(read.error()));
    return content;
}

// Wraps a consumer that never stops into the While form by answering true for every chunk.
std::expected<void, Error> ReadFileInChunks(const std::string& path,
                                            const std::function<void(std::string_view)>& consume, PosixApi& os) {
    return ReadFileInChunksWhile(
        path,
        [&consume](std::string_view chunk) {
            consume(chunk);
            return true;
        },
        os);
}

std::expected<void, Error> ReadFileInChunksWhile(const std::string& path,
                                                 const std::function<bool(std::string_view)>& consume, PosixApi& os) {
    const auto fd = OpenUserFileForReading(path, os);
    if (!fd) return std::unexpected(fd.error());
    return ReadOpenFileInChunksWhile(fd->Get(), path, consume, os);
}

// Reads 64 KiB at a time until end of file or until `consume` returns false, and a false return
// still ends in success. WorkGoesOn is checked only after a chunk has been consumed, so a stop
// takes effect at most one chunk late.
std::expected<void, Error> ReadOpenFileInChunksWhile(int fd, const std::string& path,
                                                     const std::function<bool(std::string_view)>& consume,
                                                     PosixApi& os) {
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = RetryOnEintr([&] { return os.Read(fd, buffer.data(), buffer.size()); });
        if (got < 0) return std::unexpected(MakeSystemError(errno, path, "读取失败"));
        if (got == 0) break;
        if (!consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) break;
        if (!WorkGoesOn()) return std::unexpected(StoppedError(path));
    }
    return {};
}

std::expected<std::string, Error> ReadFileHead(const std::string& path, std::size_t limit, PosixApi& os) {
    struct stat info {};
    const auto fd = OpenUserFileForReading(path, os, &info);
    if (!fd) return std::unexpected(fd.error());
    // Never more than the file holds: a large limit on a small file costs nothing
    // (a size of 0 may be a file that only says so, as under /proc: read to the limit).
    if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) < limit) {
        limit = static_cast<std::size_t>(info.st_size) + 1;  // +1 sees a file grown since
    }
    // For a 10-byte file and a limit of 4096, the buffer is 11 bytes; an unchanged file yields 10
    // bytes, and the resize below trims the string to what was read.
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    // Short reads are added up until the limit or end of file is reached.
    while (got < limit) {
        const ssize_t n = RetryOnEintr([&] { return os.Read(fd->Get(), bytes.data() + got, limit - got); });
        if (n < 0) return std::unexpected(MakeSystemError(errno, path, "读取失败"));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Begin always creates a temporary, but only a caller that may replace ever looks at an existing
// file; with mayReplace false, Commit refuses a name that is taken.
std::expected<FileReplacement, Error> FileReplacement::Begin(const std::string& requestedPath, PosixApi& os,
                                                             bool mayReplace, WriteJournal* journal) {
    FileReplacement replacement(os);
    replacement.m_mayReplace = mayReplace;
    std::string& path = replacement.m_target;
    path = requestedPath;
    struct stat& old = replacement.m_original;
    // Stat follows links, so m_original is the status of the file a link leads to, and that is the
    // owner and mode Commit copies.
    if (mayReplace && os.Stat(path.c_str(), &old) == 0) {
        replacement.m_replacing = true;
    } else if (mayReplace && errno != ENOENT) {
        // A file is there whose mode and owner cannot be read: a new one in its
        // place would lose them.
        return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
    }
    if (replacement.m_replacing) {
        struct stat link {};
        // Only a link is resolved, so the temporary and the rename land beside the real file and
        // the link itself stays as it was.
        if (os.Lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            const std::string resolved = os.Realpath(path.c_str());
            if (resolved.empty()) return std::unexpected(MakeSystemError(errno, path, "无法解析链接"));
            path = resolved;
        }
        // Only regular files are replaced; a folder or device at the path is refused before any
        // temporary exists.
        if (!S_ISREG(old.st_mode)) {
            return std::unexpected(Error{EISDIR, "不是普通文件", path});
        }
    }
    // `make` can only report -1 with an errno, so the journal's own error is kept aside here. EIO
    // stops MakeAtFreshPath from trying another name, and the caller receives the saved error.
    std::optional<Error> unjournalled;
    const auto made = MakeAtTemporaryPath(path, [&](const std::string& candidate) {
        if (journal != nullptr) {
            auto noted = journal->NoteTemporary(candidate);
            if (!noted) {
                unjournalled = noted.error();
                errno = EIO;
                return -1;
            }
            replacement.m_note = std::move(*noted);
        }
        // O_EXCL turns an existing name into EEXIST, which is the clash MakeAtFreshPath retries;
        // 0666 is reduced by the umask, and Commit sets the old mode when it replaces a file.
        replacement.m_fd = OwnedFd(os.Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), os);
        return replacement.m_fd.IsOpen() ? 0 : -1;
    });
    if (unjournalled) return std::unexpected(std::move(*unjournalled));
    if (!made) return std::unexpected(MakeSystemError(made.error(), path, "无法创建临时文件"));
    replacement.m_temporary = *made;
    return replacement;
}

// The moved-from temporary name is cleared so that its destructor's Abandon unlinks nothing; only
// the new object owns the temporary file.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : m_os(other.m_os),
      m_target(std::move(other.m_target)),
      m_temporary(std::move(other.m_temporary)),
      m_original(other.m_original),
      m_fd(std::move(other.m_fd)),
      m_replacing(other.m_replacing),
      m_mayReplace(other.m_mayReplace),
      m_expected(other.m_expected),
      m_expecting(other.m_expecting),
      m_note(std::move(other.m_note)) {
    other.m_temporary.clear();
}

FileReplacement::~FileReplacement() { Abandon(); }

// The descriptor is closed before the temporary is unlinked; a second call finds no name and
// unlinks nothing.
void FileReplacement::Abandon() {
    m_fd = OwnedFd();
    if (!m_temporary.empty()) m_os->Unlink(m_temporary.c_str());
    m_temporary.clear();
    m_note.Close();
}

// Every failure goes through `fail`, which abandons the temporary, so no temporary remains after a
// failed Commit.
std::expected<void, Error> FileReplacement::Commit() {
    PosixApi& os = *m_os;
    const std::string& path = m_target;
    auto fail = [&](Error error) -> std::expected<void, Error> {
        Abandon();
        return std::unexpected(std::move(error));
    };
    // A second Commit, or one after Abandon, finds no descriptor and fails with EBADF.
    if (!m_fd.IsOpen() || m_temporary.empty()) return fail(Error{EBADF, "写入失败", path});
    if (m_replacing) {
        const struct stat& old = m_original;
        // The owner first: giving a file away clears its set-user and set-group
        // bits, which the mode then sets again. Only root may give a file away; a
        // normal user writes their own files anyway.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            os.Fchown(m_fd.Get(), old.st_uid, old.st_gid) != 0 && !MetadataNotHeld(errno)) {
            return fail(MakeSystemError(errno, path, "无法设置文件所有者"));
        }
        // A file system without modes (FAT through FUSE) takes the content all the same.
        if (os.Fchmod(m_fd.Get(), old.st_mode & 07777) != 0 && !MetadataNotHeld(errno)) {
            return fail(MakeSystemError(errno, path, "无法设置文件权限"));
        }
        // The attributes are read from the old file and written onto the temporary before the
        // rename, so the new file carries them.
        if (auto kept = CopyExtendedAttributes(path, m_temporary, os); !kept) return fail(kept.error());
    }
    // Synced before the close and rename, so a crash after the rename cannot leave the name on
    // empty or partial content.
    if (os.Fsync(m_fd.Get()) != 0) return fail(MakeSystemError(errno, path, "写入失败"));
    if (auto closed = m_fd.Close(path); !closed) return fail(closed.error());
    // The check comes as late as it can, just before the rename, to leave another writer the
    // smallest window.
    if (m_expecting) {
        // Another program's write while the new content was made would be lost.
        struct stat now {};
        if (os.Stat(path.c_str(), &now) != 0 || ChangedSince(m_expected, now)) {
            return fail(ChangedMeanwhileError(path));
        }
    }
    // A new file must not overwrite one that appeared meanwhile, so RenameNoReplace refuses an
    // existing name here.
    if (!m_mayReplace) {
        if (RenameNoReplace(m_temporary.c_str(), path.c_str(), os) != 0) {
            return fail(MakeSystemError(errno, path, "无法创建文件"));
        }
    } else if (os.Rename(m_temporary.c_str(), path.c_str()) != 0) {
        return fail(MakeSystemError(errno, path, "无法替换文件"));
    }
    // Cleared as soon as the rename succeeds: the temporary is now the target, and Abandon must
    // not unlink it.
    m_temporary.clear();
    // Makes the rename itself durable; a folder that cannot be synced loses nothing.
    (void)SyncFolder(GetParentOfPath(path), os);
    m_note.Close();
    return {};
}

namespace {

// Runs without a journal. A writer's error is returned as it is, and the replacement's destructor
// then removes the temporary.
std::expected<void, Error> WriteThroughTemporary(const std::string& requestedPath, const ContentWriter& write,
                                                 bool mayReplace, PosixApi& os) {
    auto replacement = FileReplacement::Begin(requestedPath, os, mayReplace);
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    if (auto written = write(replacement->Fd(), replacement->Target()); !written) return written;
    return replacement->Commit();
}

// Captures a view, not a copy, so the bytes must outlive the writer; WriteThroughTemporary uses it
// at once.
ContentWriter BytesWriter(std::string_view bytes, PosixApi& os) {
    return [bytes, &os](int fd, const std::string& path) { return WriteToDescriptor(fd, bytes, path, os); };
}

}  // namespace

std::expected<void, Error> WriteFileAtomically(const std::string& path, std::string_view bytes, PosixApi& os) {
    return WriteThroughTemporary(path, BytesWriter(bytes, os), true, os);
}

std::expected<void, Error> ReplaceFileAtomically(const std::string& path, const ContentWriter& write, PosixApi& os) {
    return WriteThroughTemporary(path, write, true, os);
}

// With mayReplace false, this fails where a file already exists at the path instead of replacing
// it.
std::expected<void, Error> WriteNewFileAtomically(const std::string& path, std::string_view bytes, PosixApi& os) {
    return WriteThroughTemporary(path, BytesWriter(bytes, os), false, os);
}

// Any of the following counts as a change: another device or inode, another size, or any move of
// the modification or change time, down to the nanosecond.
bool ChangedSince(const struct stat& start, const struct stat& now) {
    return start.st_dev != now.st_dev || start.st_ino != now.st_ino || start.st_size != now.st_size ||
           start.st_mtim.tv_sec != now.st_mtim.tv_sec || start.st_mtim.tv_nsec != now.st_mtim.tv_nsec ||
           start.st_ctim.tv_sec != now.st_ctim.tv_sec || start.st_ctim.tv_nsec != now.st_ctim.tv_nsec;
}

Error ChangedMeanwhileError(const std::string& path) {
    return Error{Error::kChangedMeanwhile, "文件在编辑时被其他程序改变", path};
}

namespace {

// `access` is the system's answer to "may this user write it" (0: yes).
std::expected<void, Error> CheckWritableBy(const std::string& path, mode_t mode, const std::function<int()>& access) {
    // Root may write anything, so the owner's own mark counts for everyone.
    if ((mode & S_IWUSR) == 0 || (access() != 0 && (errno == EACCES || errno == EPERM))) {
        // A file counts as read-only if its owner write bit is clear or if `access` refuses with
        // EACCES or EPERM; any other errno from `access` passes this check.
        return std::unexpected(Error{Error::kReadOnly, "文件只读", path});
    }
    return {};
}

}  // namespace

// Access checks the real user's rights and follows links.
std::expected<void, Error> CheckWritable(const std::string& path, const struct stat& info, PosixApi& os) {
    return CheckWritableBy(path, info.st_mode, [&] { return os.Access(path.c_str(), W_OK); });
}

// With flags clear, the owner write bit set and the user root or the owner, the answer is known
// without a system call. Otherwise Accessat asks about the open object itself through
// AT_EMPTY_PATH. For example, mode 0644 owned by user 1000 and asked for user 1000 is settled at
// once.
std::expected<void, Error> CheckWritableOpen(int fd, const std::string& path, mode_t mode, uid_t owner, bool flagsClear,
                                             uid_t user, PosixApi& os) {
    // The system answers for the real user: so does the status.
    const bool settled = flagsClear && (mode & S_IWUSR) != 0 && (user == 0 || user == owner);
    return CheckWritableBy(path, mode, [&] { return settled ? 0 : os.Accessat(fd, "", W_OK, AT_EMPTY_PATH); });
}

namespace {

// Checks the effective group first, then the supplementary list, sized by a first getgroups call;
// a failed or empty list counts as not a member.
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
    // A rename installs a new inode, so other hard links would keep the old content.
    if (info.st_nlink > 1) return false;
    // A new file belongs to this user and their group. Unless root, replacing is allowed only
    // where the old file already has that owner and a group the user belongs to, so nothing
    // changes hands.
    if (::geteuid() != 0 && (info.st_uid != ::geteuid() || !InGroup(info.st_gid))) return false;
    // The new file goes beside the file itself, wherever a link to it lies.
    const std::string target = os.Realpath(path.c_str());
    const std::string folder = GetParentOfPath(target.empty() ? path : target);
    // An empty parent means the root folder; creating the temporary and renaming it need write and
    // search rights on the folder.
    return os.Access(folder.empty() ? "/" : folder.c_str(), W_OK | X_OK) == 0;
}

std::expected<void, ReplaceFailure> WriteInPlaceJournalled(const std::string& requestedPath, const struct stat& start,
                                                           std::uint64_t offset, std::string_view previous,
                                                           std::string_view bytes, bool endsFile, WriteJournal& journal,
                                                           PosixApi& os, const BeforeInPlaceWrite& beforeWrite,
                                                           const StillOwnFile& stillOwn) {
    const auto failed = [](Error error, bool leftChanged = false) {
        return std::unexpected(ReplaceFailure{std::move(error), leftChanged});
    };
    // Unless the write ends the file, it must keep the length, so the old and new spans must be
    // the same size.
    if (!endsFile && previous.size() != bytes.size()) {
        return failed(Error{Error::kInvalidInput, "写入位置无效", requestedPath});
    }
    // The journal names the file itself, whatever link led to it.
    std::string path = os.Realpath(requestedPath.c_str());
    if (path.empty()) return failed(MakeSystemError(errno, requestedPath, "无法打开文件"));
    OwnedFd file(os.Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0), os);
    if (!file.IsOpen()) return failed(MakeSystemError(errno, requestedPath, "无法打开文件"));
    const int fd = file.Get();
    struct stat now {};
    if (os.Fstat(fd, &now) != 0) return failed(MakeSystemError(errno, requestedPath, "无法读取文件"));
    if (!S_ISREG(now.st_mode)) return failed(Error{EINVAL, "不是普通文件", requestedPath});
    // A status that moved is still accepted where `stillOwn` says the change is this writer's own.
    if (ChangedSince(start, now) && !(stillOwn && stillOwn(now))) return failed(ChangedMeanwhileError(requestedPath));
    const auto oldSize = static_cast<std::uint64_t>(now.st_size);
    // With an old size of 100, offset 90 and 10 previous bytes, endsFile passes because 90+10 is
    // 100. Eight previous bytes would fail, because the last two bytes would be cut off without
    // being recorded.
    if (offset + previous.size() > oldSize || (endsFile && offset + previous.size() != oldSize)) {
        return failed(Error{Error::kInvalidInput, "写入位置无效", requestedPath});
    }
    InPlaceWrite write;
    write.path = path;
    write.device = now.st_dev;
    write.inode = now.st_ino;
    write.offset = offset;
    write.oldSize = oldSize;
    // With an old size of 100, offset 90 and 4 new bytes that end the file, newSize is 94, and the
    // Ftruncate below removes the 6 bytes beyond it.
    write.newSize = endsFile ? offset + bytes.size() : oldSize;
    write.oldBytes = previous;
    write.newBytes = bytes;
    // The entry is recorded before any byte changes, so a crash during the write leaves a record
    // of the old bytes.
    auto entry = journal.BeginInPlace(write);
    if (!entry) return failed(entry.error());
    // beforeWrite gets the entry and can refuse; if it fails, the file is untouched.
    if (beforeWrite) {
        if (auto ready = beforeWrite(*entry); !ready) return failed(ready.error());
    }
    std::expected<void, Error> written = WriteToDescriptorAt(fd, offset, bytes, requestedPath, os);
    if (written && endsFile && write.newSize < oldSize && os.Ftruncate(fd, static_cast<off_t>(write.newSize)) != 0) {
        written = std::unexpected(MakeSystemError(errno, requestedPath, "写入失败"));
    }
    if (written && os.Fsync(fd) != 0) written = std::unexpected(MakeSystemError(errno, requestedPath, "写入失败"));
    // A close error counts as a failed write too, since close can report a write that did not
    // reach the file.
    if (auto closed = file.Close(requestedPath); written && !closed) written = std::unexpected(closed.error());
    if (written) return {};
    // Half written: the old bytes and length go back, synced.
    bool restored = false;
    // The first descriptor is closed, so the restore reopens the resolved path. Ftruncate brings
    // back the old length and also drops any bytes that longer new content added.
    if (OwnedFd again(os.Open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0), os); again.IsOpen()) {
        restored = WriteToDescriptorAt(again.Get(), offset, previous, requestedPath, os).has_value() &&
                   os.Ftruncate(again.Get(), static_cast<off_t>(oldSize)) == 0 && os.Fsync(again.Get()) == 0;
        restored = again.Close(requestedPath).has_value() && restored;
    }
    // leftChanged is true when the restore failed or the file could not be reopened, so the caller
    // learns the file may hold neither content.
    return failed(std::move(written.error()), !restored);
}

// Checks the type, the right to write and that the file is as `start` found it. It then replaces
// the file by rename where that keeps the file, and otherwise writes in place from offset 0 to the
// end.
std::expected<void, ReplaceFailure> ReplaceUserFileContent(const std::string& path, const struct stat& start,
                                                           std::string_view previous, std::string_view bytes,
                                                           PosixApi& os, WriteJournal& journal) {
    const auto failed = [](Error error) { return std::unexpected(ReplaceFailure{std::move(error)}); };
    struct stat now {};
    if (os.Stat(path.c_str(), &now) != 0) return failed(MakeSystemError(errno, path, "无法打开文件"));
    if (!S_ISREG(now.st_mode)) return failed(NotARegularFileError(now.st_mode, path));
    if (auto writable = CheckWritable(path, now, os); !writable) return failed(std::move(writable.error()));
    if (ChangedSince(start, now)) return failed(ChangedMeanwhileError(path));
    // A rename would split the file off its other names, or give it to this user,
    // or cannot be done in its folder: it is written where it is.
    if (!ReplacementKeepsFile(path, now, os)) {
        return WriteInPlaceJournalled(path, start, 0, previous, bytes, true, journal, os);
    }
    auto replacement = FileReplacement::Begin(path, os, true, &journal);
    if (!replacement) return failed(std::move(replacement.error()));
    if (auto written = WriteToDescriptor(replacement->Fd(), bytes, replacement->Target(), os); !written) {
        return failed(std::move(written.error()));
    }
    // Commit checks the status again just before the rename, which catches a write made while the
    // new content was being written.
    replacement->ExpectUnchanged(start);
    if (auto committed = replacement->Commit(); !committed) return failed(std::move(committed.error()));
    return {};
}

std::expected<void, Error> RewriteUserFile(const std::string& path, const struct stat& start, std::string_view previous,
                                           std::string_view bytes, PosixApi& os, WriteJournal& journal) {
    auto replaced = ReplaceUserFileContent(path, start, previous, bytes, os, journal);
    if (replaced) return {};
    Error error = std::move(replaced.error().error);
    // The added note tells the user the original content may not have been restored.
    if (replaced.error().leftChanged) error.message += "，且未能还原原内容";
    return std::unexpected(std::move(error));
}

// The current status serves as the start, so only changes during the replacement itself are
// caught.
std::expected<void, ReplaceFailure> ReplaceFileContent(const std::string& path, std::string_view bytes,
                                                       std::string_view previous, PosixApi& os, WriteJournal& journal) {
    struct stat info {};
    if (os.Stat(path.c_str(), &info) != 0) {
        return std::unexpected(ReplaceFailure{MakeSystemError(errno, path, "无法打开文件")});
    }
    return ReplaceUserFileContent(path, info, previous, bytes, os, journal);
}

// Hard-links `source` under a journalled temporary name beside the target, then renames it over
// the target, so the target becomes another name for source's inode. link only works within one
// file system.
std::expected<void, Error> LinkFileOver(const std::string& source, const std::string& requestedPath,
                                        const struct stat& expected, PosixApi& os, WriteJournal& journal) {
    std::string path = requestedPath;
    struct stat link {};
    if (os.Lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        path = os.Realpath(requestedPath.c_str());
        if (path.empty()) return std::unexpected(MakeSystemError(errno, requestedPath, "无法解析链接"));
    }
    std::optional<Error> unjournalled;
    JournalEntry note;
    const auto made = MakeAtTemporaryPath(path, [&](const std::string& candidate) {
        auto noted = journal.NoteTemporary(candidate);
        if (!noted) {
            unjournalled = noted.error();
            errno = EIO;
            return -1;
        }
        note = std::move(*noted);
        // link fails with EEXIST on a name that is taken, so MakeAtFreshPath tries another.
        return os.Link(source.c_str(), candidate.c_str());
    });
    if (unjournalled) return std::unexpected(std::move(*unjournalled));
    if (!made) return std::unexpected(MakeSystemError(made.error(), requestedPath, "无法还原文件"));
    const auto fail = [&](Error error) -> std::expected<void, Error> {
        // Only the temporary name is removed; source keeps its content either way.
        os.Unlink(made->c_str());
        return std::unexpected(std::move(error));
    };
    struct stat now {};
    if (os.Stat(path.c_str(), &now) != 0 || ChangedSince(expected, now))
        return fail(ChangedMeanwhileError(requestedPath));
    if (os.Rename(made->c_str(), path.c_str()) != 0) return fail(MakeSystemError(errno, requestedPath, "无法替换文件"));
    // Makes the rename itself durable; a folder that cannot be synced loses nothing.
    (void)SyncFolder(GetParentOfPath(path), os);
    return {};
}

// Creates missing parents first, recursively, then the folder itself. For example, for a/b/c with
// only a present, b is made and then c. An existing folder, the empty path and / succeed at once,
// and a non-folder on the way gives ENOTDIR.
std::expected<void, Error> EnsureDirectory(const std::string& path, mode_t mode, PosixApi& os) {
    if (path.empty() || path == "/") return {};
    struct stat info {};
    if (os.Stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(Error{ENOTDIR, "不是文件夹", path});
    }
    const std::string parent = GetParentOfPath(WithoutTrailingSlash(path));
    if (!parent.empty()) {
        if (auto made = EnsureDirectory(parent, mode, os); !made) return made;
    }
    if (os.Mkdir(path.c_str(), mode) == 0) return {};
    // errno is saved before the Stat below can overwrite it.
    const int error = errno;
    // Made meanwhile by another program will do; a file put there will not.
    if (error == EEXIST && os.Stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(Error{ENOTDIR, "不是文件夹", path});
    }
    return std::unexpected(MakeSystemError(error, path, "无法创建文件夹"));
}

// Lstat does not follow links, so a dangling link still counts as existing.
bool PathExists(const std::string& path, PosixApi& os) {
    struct stat info {};
    return os.Lstat(path.c_str(), &info) == 0;
}

// Stat follows links, so a link to a folder counts as a folder and a dangling link does not count.
bool FolderExists(const std::string& path, PosixApi& os) {
    struct stat info {};
    return os.Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace varnel
