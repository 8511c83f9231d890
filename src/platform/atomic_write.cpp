/*
 * Carries new file content from a temporary beside its target into the target's place. Begin or
 * BeginAt look at the target, record whether it exists and its stat, and make the temporary
 * through MakeTemporary. The caller writes to Fd(); Commit then copies owner, mode and extended
 * attributes, syncs, checks any expected state and renames. A failed Commit, a call to Abandon or
 * the destructor removes the temporary. The three free functions at the end run this sequence with
 * no journal and no expected state, and differ only in the writer and in whether an existing file
 * may be replaced.
 */
#include "platform/atomic_write.h"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptor_writes.h"
#include "platform/extended_attributes.h"
#include "platform/file_change.h"
#include "platform/file_times.h"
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
    // Stat follows links, so m_original describes the file a link leads to. With mayReplace false
    // nothing is looked at and the target counts as absent, leaving the existence check to the
    // no-replace rename in Commit.
    if (mayReplace && os.Stat(path.c_str(), &old) == 0) {
        replacement.m_replacing = true;
    } else if (mayReplace && errno != ENOENT) {
        // A file is there whose mode and owner cannot be read: a new one in its
        // place would lose them.
        return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
    }
    // The temporary must lie beside the file actually replaced, so a link's resolved target
    // becomes m_target; the rename then replaces that file and leaves the link as it is.
    if (replacement.m_replacing) {
        struct stat link {};
        if (os.Lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            const std::string resolved = os.Realpath(path.c_str());
            if (resolved.empty()) return std::unexpected(MakeSystemError(errno, path, "无法解析链接"));
            path = resolved;
        }
        // old came from Stat, so this checks what a link leads to: a folder, device or pipe is
        // refused before any temporary exists.
        if (!S_ISREG(old.st_mode)) {
            return std::unexpected(Error{EISDIR, "不是普通文件", path});
        }
    }
    if (auto made = replacement.MakeTemporary(journal); !made) return std::unexpected(std::move(made.error()));
    return replacement;
}

std::expected<FileReplacement, Error> FileReplacement::BeginAt(int folderFd, const std::string& path, PosixApi& os,
                                                               WriteJournal* journal) {
    FileReplacement replacement(os);
    replacement.m_target = path;
    replacement.m_folder = OwnedFd(os.Fcntl(folderFd, F_DUPFD_CLOEXEC, 0), os);
    if (!replacement.m_folder.IsOpen()) return std::unexpected(MakeSystemError(errno, path, "无法打开所在文件夹"));
    auto held = PathOfHandle(replacement.m_folder.Get(), os);
    if (!held) return std::unexpected(MakeSystemError(held.error().code, path, "无法打开所在文件夹"));
    // Only the last name of path is kept; the folder is fixed by the held descriptor, whatever
    // folders path itself names.
    replacement.m_reach = *held + "/" + GetFileNameOfPath(path);
    struct stat& old = replacement.m_original;
    // Lstat, unlike Begin, so a link at the name is refused rather than followed.
    if (os.Lstat(replacement.m_reach.c_str(), &old) == 0) {
        replacement.m_replacing = true;
        if (S_ISLNK(old.st_mode)) return std::unexpected(ReplacedByLinkError(path));
        if (!S_ISREG(old.st_mode)) return std::unexpected(Error{EISDIR, "不是普通文件", path});
    } else if (errno != ENOENT) {
        return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
    }
    if (auto made = replacement.MakeTemporary(journal); !made) return std::unexpected(std::move(made.error()));
    return replacement;
}

std::expected<void, Error> FileReplacement::MakeTemporary(WriteJournal* journal) {
    PosixApi& os = *m_os;
    const std::string& path = m_target;
    // Made through the folder held, where there is one; named by its path.
    const std::string held = m_reach.empty() ? std::string() : GetParentOfPath(m_reach) + "/";
    std::optional<Error> unjournalled;
    // MakeAtTemporaryPath hands each candidate name to the callback, which answers 0 once it has
    // made the file and -1 with errno otherwise.
    const auto made = MakeAtTemporaryPath(path, [&](const std::string& candidate) {
        if (journal != nullptr) {
            auto noted = journal->NoteTemporary(candidate);
            // A journal failure sets errno to EIO only to make the attempt fail; unjournalled
            // keeps the journal's own error, which is returned in place of the generic one.
            if (!noted) {
                unjournalled = noted.error();
                errno = EIO;
                return -1;
            }
            m_note = std::move(*noted);
        }
        // Under a held folder, the candidate's name is opened through held, so the temporary is
        // created in that folder. O_EXCL fails the open on a name already taken, so an existing
        // file is never used as the temporary.
        const std::string at = held.empty() ? candidate : held + GetFileNameOfPath(candidate);
        // The new content of a file is nobody else's to read before it takes that
        // file's mode at the commit.
        m_fd = OwnedFd(os.Open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_replacing ? 0600 : 0666), os);
        return m_fd.IsOpen() ? 0 : -1;
    });
    if (unjournalled) return std::unexpected(std::move(*unjournalled));
    if (!made) return std::unexpected(MakeSystemError(made.error().code, path, "无法创建临时文件"));
    // m_temporary names the temporary by path for the journal and errors; m_temporaryReach names
    // it through the held folder for the rename and unlink.
    m_temporary = *made;
    if (!held.empty()) m_temporaryReach = held + GetFileNameOfPath(*made);
    return {};
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : m_os(other.m_os),
      m_target(std::move(other.m_target)),
      m_temporary(std::move(other.m_temporary)),
      m_folder(std::move(other.m_folder)),
      m_reach(std::move(other.m_reach)),
      m_temporaryReach(std::move(other.m_temporaryReach)),
      m_original(other.m_original),
      m_fd(std::move(other.m_fd)),
      m_replacing(other.m_replacing),
      m_mayReplace(other.m_mayReplace),
      m_expected(other.m_expected),
      m_expecting(other.m_expecting),
      m_note(std::move(other.m_note)) {
    // The moved-from object's destructor calls Abandon; with these names cleared, it removes
    // nothing that this object now owns.
    other.m_temporary.clear();
    other.m_temporaryReach.clear();
}

FileReplacement::~FileReplacement() { Abandon(); }

void FileReplacement::Abandon() {
    // The descriptor is closed before the temporary is removed.
    m_fd = OwnedFd();
    if (!m_temporary.empty()) {
        // Through the folder held where there is one; one that stays is kept in
        // the journal by its path.
        if (m_temporaryReach.empty() || (m_os->Unlink(m_temporaryReach.c_str()) != 0 && errno != ENOENT)) {
            (void)DiscardTemporary(m_temporary, *m_os);
        }
    }
    // Cleared whatever the removal did, so a later Abandon or the destructor does not try again.
    m_temporary.clear();
    m_temporaryReach.clear();
    m_note.Close();
}

std::expected<void, Error> FileReplacement::Commit() {
    PosixApi& os = *m_os;
    const std::string& path = m_target;
    // Every failure below returns through fail, so a failed Commit always has the temporary
    // removed.
    auto fail = [&](Error error) -> std::expected<void, Error> {
        Abandon();
        return std::unexpected(std::move(error));
    };
    // A second Commit, after a success or after Abandon, finds the temporary's name cleared and
    // fails here with EBADF.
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
        // Through Reach() and TemporaryReach(), so after BeginAt the attributes are copied through
        // the held folder.
        if (auto kept = CopyExtendedAttributes(Reach(), TemporaryReach(), os); !kept) return fail(kept.error());
    }
    // The content is synced and the close checked before the rename, so the name never leads to
    // data that is not yet written out.
    if (os.Fsync(m_fd.Get()) != 0) return fail(MakeSystemError(errno, path, "写入失败"));
    if (auto closed = m_fd.Close(path); !closed) return fail(closed.error());
    if (m_expecting) {
        // Another program's write while the new content was made would be lost.
        // Through a folder held, a link at the name is never taken for the file.
        struct stat now {};
        // Without a held folder, Stat follows a link at path just as Begin did.
        const int looked = m_reach.empty() ? os.Stat(path.c_str(), &now) : os.Lstat(m_reach.c_str(), &now);
        if (looked != 0 || !StillAsExamined(m_expected, now, Reach(), os)) return fail(ChangedMeanwhileError(path));
    }
    // With mayReplace false, the rename itself refuses an existing name, so a file created after
    // Begin still fails the Commit.
    if (!m_mayReplace) {
        if (auto renamed = RenameNoReplace(TemporaryReach().c_str(), Reach().c_str(), os); !renamed) {
            return fail(MakeSystemError(renamed.error().code, path, "无法创建文件"));
        }
    } else if (os.Rename(TemporaryReach().c_str(), Reach().c_str()) != 0) {
        return fail(MakeSystemError(errno, path, "无法替换文件"));
    }
    // Cleared as soon as the temporary has become the target, so the destructor's Abandon cannot
    // remove the new file.
    m_temporary.clear();
    m_temporaryReach.clear();
    // Makes the rename itself durable; a folder that cannot be synced loses nothing.
    (void)SyncFolder(GetParentOfPath(Reach()), os);
    // The journal entry is closed only after the rename, while a crash before that point leaves
    // the temporary still named in it.
    m_note.Close();
    return {};
}

namespace {

std::expected<void, Error> WriteThroughTemporary(const std::string& requestedPath, const ContentWriter& write,
                                                 bool mayReplace, PosixApi& os) {
    // No journal and no expected state. On a failed write, the early return destroys replacement,
    // and its destructor removes the temporary.
    auto replacement = FileReplacement::Begin(requestedPath, os, mayReplace);
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    if (auto written = write(replacement->Fd(), replacement->Target()); !written) return written;
    return replacement->Commit();
}

ContentWriter BytesWriter(std::string_view bytes, PosixApi& os) {
    // The writer holds a view of the caller's bytes, not a copy; it runs only within
    // WriteThroughTemporary, while those bytes still live.
    return [bytes, &os](int fd, const std::string& path) { return WriteToDescriptor(fd, bytes, path, os); };
}

}  // namespace

std::expected<void, Error> WriteFileAtomically(const std::string& path, std::string_view bytes, PosixApi& os) {
    return WriteThroughTemporary(path, BytesWriter(bytes, os), true, os);
}

std::expected<void, Error> ReplaceFileAtomically(const std::string& path, const ContentWriter& write, PosixApi& os) {
    return WriteThroughTemporary(path, write, true, os);
}

// mayReplace false: Begin looks at nothing, the temporary is made with mode 0666, and Commit
// renames without replacing.
std::expected<void, Error> WriteNewFileAtomically(const std::string& path, std::string_view bytes, PosixApi& os) {
    return WriteThroughTemporary(path, BytesWriter(bytes, os), false, os);
}

}  // namespace varnel
