// Making changes of names durable. A name made in a folder, a name a file left, a
// folder made: each survives a power cut or a stick pulled out only once the
// folder that holds the name is fsynced (fsync(2) of a file makes its data
// durable, never the entry that names it). Work that makes or changes names notes
// their folders here. A run gathers the notes of its thread in a batch
// (FolderSyncBatch, installed by FolderSyncScope) and syncs each folder once for
// a group of rows, at the end of the run and before it pauses or stops; work on a
// thread without a batch syncs each folder as it notes it. Where a removal rests
// on a replacement (a move's source across file systems, a split's source), the
// caller makes what was noted durable first (SyncNotedFolders), then removes.
// A batch belongs to the thread that installed it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// fsync(2) of one folder (a path without or with its trailing "/"; "" is the
// root). A file system that offers no sync of folders (EINVAL, ENOTSUP, ENOSYS:
// some FUSE shares) counts as synced, as it can do no more; any other refusal is
// the error, "写入失败" on that folder.
std::expected<void, Error> SyncFolder(std::string_view folder, PosixApi& os = SystemPosix());

// The folders one thread's work changed since they were last synced.
class FolderSyncBatch {
public:
    FolderSyncBatch() = default;
    FolderSyncBatch(const FolderSyncBatch&) = delete;
    FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;

    // A name was made in the folder, or arrived there.
    void NoteArrived(std::string_view folder, PosixApi& os);
    // A name left the folder (removed, or renamed away).
    void NoteLeft(std::string_view folder, PosixApi& os);
    bool Empty() const { return m_arrived.empty() && m_left.empty(); }

    // Syncs every noted folder once: first those names arrived in, deepest first,
    // so that a folder is synced after what it holds, then those names only left,
    // so that a name is never lost from the one folder before it is durable in the
    // other. The batch is empty afterwards, whatever happened; the first failure,
    // after every folder was tried.
    std::expected<void, Error> Flush();

private:
    struct Noted {
        std::string folder;
        PosixApi* os;
    };
    void Note(std::vector<Noted>& list, std::unordered_set<std::string>& seen, std::string_view folder, PosixApi& os);

    std::vector<Noted> m_arrived;
    std::vector<Noted> m_left;
    std::unordered_set<std::string> m_arrivedSeen;
    std::unordered_set<std::string> m_leftSeen;
};

// Makes `batch` the one this thread's notes go to while the scope lives; the
// batch before it comes back after. The batch is not flushed here.
class FolderSyncScope {
public:
    explicit FolderSyncScope(FolderSyncBatch& batch);
    ~FolderSyncScope();
    FolderSyncScope(const FolderSyncScope&) = delete;
    FolderSyncScope& operator=(const FolderSyncScope&) = delete;

private:
    FolderSyncBatch* m_previous;
};

// The batch this thread's notes go to, or nullptr.
FolderSyncBatch* CurrentFolderSyncBatch();

// A name was made at `path` (a file, link or folder, or one renamed there): its
// folder goes into this thread's batch, or is synced now without one.
std::expected<void, Error> NoteNameArrived(std::string_view path, PosixApi& os = SystemPosix());
// A name left `path` (unlinked, or renamed away): the same for its folder.
std::expected<void, Error> NoteNameLeft(std::string_view path, PosixApi& os = SystemPosix());
// A rename from `from` to `to`: the folder of each, the arrival's first.
std::expected<void, Error> NoteNameMoved(std::string_view from, std::string_view to, PosixApi& os = SystemPosix());
// A name arrived in the folder `folder` itself (with or without its trailing "/"):
// for a caller that holds the folder and the name apart.
std::expected<void, Error> NoteArrivalIn(std::string_view folder, PosixApi& os = SystemPosix());
// The name at `path`, and whatever this thread noted before it, is durable when
// this succeeds: the batch is flushed, or without one the name's folder synced.
// Called before removing what that name replaces.
std::expected<void, Error> MakeNameDurable(std::string_view path, PosixApi& os = SystemPosix());
// What this thread's batch holds becomes durable now; without a batch every note
// was synced when made, and this does nothing.
std::expected<void, Error> SyncNotedFolders();

}  // namespace varnel
