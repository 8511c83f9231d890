#include "platform/atomic_write.h"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptor_writes.h"
#include "platform/extended_attributes.h"
#include "platform/file_change.h"
#include "platform/folder_sync.h"
#include "platform/no_replace_rename.h"
#include "platform/temporary_files.h"
#include "utilities/path_routines.h"

namespace varnel {

std::expected<FileReplacement, Error> FileReplacement::Begin(const std::string& requestedPath, PosixApi& os,
                                                             bool mayReplace, WriteJournal* journal) {
    FileReplacement replacement(os);
    replacement.m_mayReplace = mayReplace;
    std::string& path = replacement.m_target;
    path = requestedPath;
    struct stat& old = replacement.m_original;
    if (mayReplace && os.Stat(path.c_str(), &old) == 0) {
        replacement.m_replacing = true;
    } else if (mayReplace && errno != ENOENT) {
        // A file is there whose mode and owner cannot be read: a new one in its
        // place would lose them.
        return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
    }
    if (replacement.m_replacing) {
        struct stat link {};
        if (os.Lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            const std::string resolved = os.Realpath(path.c_str());
            if (resolved.empty()) return std::unexpected(MakeSystemError(errno, path, "无法解析链接"));
            path = resolved;
        }
        if (!S_ISREG(old.st_mode)) {
            return std::unexpected(Error{EISDIR, "不是普通文件", path});
        }
    }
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
        replacement.m_fd = OwnedFd(os.Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), os);
        return replacement.m_fd.IsOpen() ? 0 : -1;
    });
    if (unjournalled) return std::unexpected(std::move(*unjournalled));
    if (!made) return std::unexpected(MakeSystemError(made.error().code, path, "无法创建临时文件"));
    replacement.m_temporary = *made;
    return replacement;
}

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

void FileReplacement::Abandon() {
    m_fd = OwnedFd();
    if (!m_temporary.empty()) (void)DiscardTemporary(m_temporary, *m_os);
    m_temporary.clear();
    m_note.Close();
}

std::expected<void, Error> FileReplacement::Commit() {
    PosixApi& os = *m_os;
    const std::string& path = m_target;
    auto fail = [&](Error error) -> std::expected<void, Error> {
        Abandon();
        return std::unexpected(std::move(error));
    };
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
        if (auto kept = CopyExtendedAttributes(path, m_temporary, os); !kept) return fail(kept.error());
    }
    if (os.Fsync(m_fd.Get()) != 0) return fail(MakeSystemError(errno, path, "写入失败"));
    if (auto closed = m_fd.Close(path); !closed) return fail(closed.error());
    if (m_expecting) {
        // Another program's write while the new content was made would be lost.
        struct stat now {};
        if (os.Stat(path.c_str(), &now) != 0 || ChangedSince(m_expected, now)) {
            return fail(ChangedMeanwhileError(path));
        }
    }
    if (!m_mayReplace) {
        if (auto renamed = RenameNoReplace(m_temporary.c_str(), path.c_str(), os); !renamed) {
            return fail(MakeSystemError(renamed.error().code, path, "无法创建文件"));
        }
    } else if (os.Rename(m_temporary.c_str(), path.c_str()) != 0) {
        return fail(MakeSystemError(errno, path, "无法替换文件"));
    }
    m_temporary.clear();
    // Makes the rename itself durable; a folder that cannot be synced loses nothing.
    (void)SyncFolder(GetParentOfPath(path), os);
    m_note.Close();
    return {};
}

namespace {

std::expected<void, Error> WriteThroughTemporary(const std::string& requestedPath, const ContentWriter& write,
                                                 bool mayReplace, PosixApi& os) {
    auto replacement = FileReplacement::Begin(requestedPath, os, mayReplace);
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    if (auto written = write(replacement->Fd(), replacement->Target()); !written) return written;
    return replacement->Commit();
}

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

std::expected<void, Error> WriteNewFileAtomically(const std::string& path, std::string_view bytes, PosixApi& os) {
    return WriteThroughTemporary(path, BytesWriter(bytes, os), false, os);
}

}  // namespace varnel
