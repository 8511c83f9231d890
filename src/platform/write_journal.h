// The write journal: while a write that a crash could leave half done is under
// way, a synced record says what the next start needs to put right. An in-place
// write (a file with several names, a tag written where it lies, an undo written
// back into a file) records the file (path, device, inode, and what lasts when
// those numbers do not: the file system's type and identity, the digests of the
// bytes around the write that it leaves alone), where the write goes, the file's
// length before and after, the digests of the bytes replaced and of the bytes
// written, and a synced copy of the bytes replaced; a temporary file on its way to
// replace another is named before it is created. The record goes when the write
// is over. Every other temporary the process makes in a user's folder carries the
// process's token in its name, and the folder is recorded once, before the first
// of them; that record goes at a normal exit. The next start replays what a
// killed process left: a file that holds neither its old nor its new bytes (nor,
// where its writer marked the write failed, the new ones either) gets the old
// ones back when it is known to be the same file (one it cannot be sure of keeps
// its record and is named with the reason), a named temporary is removed, so are
// the temporaries bearing a dead process's token in the folders it recorded and
// the temporary folders it recorded by their device and inode, with all they
// hold, and nothing else on disk is looked at. A record whose path is not there
// because its file system is not mounted now (the nearest folder above the path
// lies on another one) is kept for a later start. Records are per entry (and
// per process for the folders) and locked by the process that writes them, so a
// start never replays what a running instance is doing. Safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/types.h>

#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// One in-place write: `newBytes` goes over `oldBytes` at `offset` of the file,
// whose length goes from oldSize to newSize (different lengths only where the
// written bytes end the file).
struct InPlaceWrite {
    std::string path;  // the file itself, no link
    // The file open for the write: the journal reads it through this, and its
    // numbers as the journal sees them are the ones recorded. Without one (-1),
    // the file is opened by `path` and must be of `device` and `inode`.
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t offset = 0;
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::string_view oldBytes;
    std::string_view newBytes;
};

// What tells a folder the program made (a temporary one) from any other put
// under its name later: its numbers, and what lasts of its file system when a
// remount gives it another device number.
struct FolderMark {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t fsType = 0;
    std::uint64_t fsId = 0;
};

// The mark of the folder open as `fd`; nothing when it cannot be read.
std::optional<FolderMark> ReadFolderMark(int fd, PosixApi& os);
// Whether the folder open as `fd` (its fstat `info`) is the one of `mark`: its
// numbers, or its inode number on the same file system under another device
// number (a remount). A folder under a name drawn at random that also has the
// inode number is no other folder; one whose inode number changed (a FUSE file
// system that makes them up at each mount) is not known, and stays.
bool IsFolderOfMark(int fd, const struct stat& info, const FolderMark& mark, PosixApi& os);

// The record of one write under way; dropping it (or Close) removes the record,
// so it outlives the write only when the process dies or the write is left for
// the next start (LeaveForReplay). Belongs to one thread.
class JournalEntry {
public:
    JournalEntry() = default;
    JournalEntry(JournalEntry&& other) noexcept;
    JournalEntry& operator=(JournalEntry&& other) noexcept;
    JournalEntry(const JournalEntry&) = delete;
    JournalEntry& operator=(const JournalEntry&) = delete;
    ~JournalEntry() { Close(); }

    bool Active() const { return m_fd.IsOpen(); }
    // The synced copy of the bytes an in-place write replaces: another owner (the
    // undo spool) may give it a name of its own, never write to it.
    const std::string& KeptCopy() const { return m_copy; }
    // The write is over (synced, or the old bytes put back): the record goes, its
    // removal synced so that no later start replays a finished write.
    void Close();
    // The write failed and its old bytes could not be put back (the medium went
    // away, the write back failed too): the record and its copy stay, no longer
    // held and marked failed, so that the next start's replay puts the old bytes
    // and times back, also where the file holds the whole new bytes.
    void LeaveForReplay();

private:
    friend class WriteJournal;
    PosixApi* m_os = nullptr;
    OwnedFd m_fd;
    std::string m_record;
    std::string m_copy;
    bool m_syncRemoval = false;
};

class WriteJournal {
public:
    // An empty folder: DefaultFolder(), looked up at each record.
    explicit WriteJournal(std::string folder = {}, PosixApi& os = SystemPosix());
    WriteJournal(const WriteJournal&) = delete;
    WriteJournal& operator=(const WriteJournal&) = delete;
    // Ends the record of folders (EndTemporaries).
    ~WriteJournal();

    // $XDG_CACHE_HOME/Varnel/journal.
    static std::string DefaultFolder();
    std::string Folder() const;

    // Records an in-place write before its first byte: the copy of the old bytes
    // and the record are both synced when this returns. The journal reads the
    // file's numbers, file system and the bytes around the write from write.fd,
    // or from the file at write.path, which must then be the one of write.device
    // and write.inode. Nothing is recorded on a failure, and the caller must not
    // write.
    std::expected<JournalEntry, Error> BeginInPlace(const InPlaceWrite& write);
    // Names a temporary file before it is created (synced).
    std::expected<JournalEntry, Error> NoteTemporary(const std::string& temporary);

    // The six letters this journal's owner puts in the name of every temporary it
    // makes (TemporaryPathBeside), drawn when the journal is made: what tells the
    // next start which temporaries in a recorded folder were this process's.
    const std::string& TemporaryToken() const { return m_token; }
    // Records, synced, that temporaries bearing the token may be made in `folder`
    // (a folder path or a folder; a relative one is taken from the current folder),
    // before the first of them. Once per folder: later calls cost a lookup. The
    // record lies in TemporariesFolderOf(Folder()), locked while the journal lives.
    std::expected<void, Error> NoteTemporaryFolder(std::string_view folder);
    // Records, synced, a folder made through MakeAtTemporaryPath (a folder moved
    // across file systems is copied into one) by its mark, read from it once made,
    // so that a start after a crash removes that folder with all it holds, and
    // never another one put under its name.
    std::expected<void, Error> NoteTemporaryTree(const std::string& temporary, const FolderMark& mark);
    // A temporary made under this journal's token (MakeAtTemporaryPath) that its
    // maker could not remove (the medium went away, EIO, EROFS): the record of its
    // folder stays until it is gone. This process tries again whenever a
    // temporary is made in that folder, when asked (RemoveLeftTemporaries) and
    // at EndTemporaries; what is still there then is left to the next start. A
    // folder (NoteTemporaryTree) comes with its mark, and goes with what it holds
    // only while it is still that folder.
    void KeepTemporary(const std::string& temporary, const std::optional<FolderMark>& folder = std::nullopt);
    // Tries again, through `os`, to remove the temporaries kept in `folder` (with
    // or without its "/"; every folder when empty), which may be reachable again
    // (an undo is about to remove the folder). How many went.
    std::size_t RemoveLeftTemporaries(std::string_view folder, PosixApi& os);
    // A normal end: each maker has removed its own temporaries on every path but
    // a crash, or kept those it could not (KeepTemporary), which are tried once
    // more. With none left the record of folders goes and nothing is left to
    // scan; otherwise it is narrowed to the folders that still hold one, for the
    // next start to remove exactly those. A temporary noted after this starts a
    // new record.
    void EndTemporaries();

private:
    std::expected<JournalEntry, Error> Create(std::string& folder);
    std::expected<JournalEntry, Error> CreateIn(const std::string& folder, std::string_view suffix);
    std::expected<void, Error> Seal(JournalEntry& entry, const std::string& folder, std::string_view text);
    std::expected<void, Error> IdentifyFile(const InPlaceWrite& write, std::string& text);
    // Under m_temporariesMutex: RemoveLeftTemporaries, and the record of folders
    // narrowed to those holding what is left.
    std::size_t RemoveLeftIn(std::string_view folder, PosixApi& os);
    std::expected<void, Error> AppendTemporariesField(std::string_view field);
    void NarrowTemporariesRecord();

    std::string m_folder;
    PosixApi& m_os;
    std::mutex m_mutex;
    std::unordered_set<std::string> m_readyFolders;
    std::atomic<std::uint64_t> m_counter{0};

    const std::string m_token;
    // The record of folders that temporaries go to: made at the first, kept open
    // (and locked) while the journal lives.
    std::mutex m_temporariesMutex;
    OwnedFd m_temporaries;
    std::string m_temporariesRecord;
    std::uint64_t m_temporariesLength = 0;  // its bytes known whole
    bool m_temporariesSpoiled = false;      // an append that failed could not be cut off
    pid_t m_temporariesOwner = 0;
    // Each folder recorded, with the "on" field naming its file system ("" when
    // it could not be read).
    std::unordered_map<std::string, std::string> m_notedFolders;
    // Temporaries that could not be removed (KeepTemporary), by absolute path.
    struct LeftTemporary {
        std::string path;
        std::optional<FolderMark> folder;
    };
    std::vector<LeftTemporary> m_leftTemporaries;
};

// Where the journal in `journalFolder` keeps its records of folders that hold
// temporaries: a folder beside it ("<journalFolder>-temporaries"), so that the
// records of writes stay alone in theirs.
std::string TemporariesFolderOf(const std::string& journalFolder);

// The journal every in-place write, content rewrite and temporary of the program
// uses. It lives as long as the process (a worker still ending at exit may use
// it); at a normal exit its record of folders goes (EndTemporaries).
WriteJournal& DefaultWriteJournal();

// What a start found in the journal of processes that are gone.
struct JournalReplay {
    std::vector<std::string> restored;  // files that got their old bytes back
    std::vector<std::string> removed;   // temporary files removed
    // Files left as they are, each with why: the old bytes could not be written
    // back, or the file at the path could not be known for the one written, or its
    // file system is not mounted (their record stays and they are named again at
    // the next start), or the copy of the old bytes is not whole.
    std::vector<std::pair<std::string, std::string>> left;

    bool Empty() const { return restored.empty() && removed.empty() && left.empty(); }
};

// Replays every record in `folder` whose writer is gone (an empty folder:
// DefaultFolder()), and those of TemporariesFolderOf(folder). A folder that does
// not exist holds nothing to replay.
JournalReplay ReplayWriteJournal(const std::string& folder = {}, PosixApi& os = SystemPosix());

// The notice a start shows for a replay that did something ("" when it did nothing).
std::string JournalReplayNotice(const JournalReplay& replay);

}  // namespace varnel
