/*
 * Turns notes about changed names into fsyncs of the folders that hold them. Each path is reduced
 * to its folder. On a thread with no batch that folder is synced at once; otherwise it is noted in
 * the thread's FolderSyncBatch, found through a thread-local pointer that FolderSyncScope sets and
 * restores. Flush later syncs each noted folder once.
 */
#include "platform/folder_sync.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>

#include "platform/owned_fd.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// Set only by FolderSyncScope; each thread sees its own, so a batch gets no notes from another
// thread.
thread_local FolderSyncBatch* tCurrentBatch = nullptr;

// The folder a name at `path` is an entry of, as a view into the path.
std::string_view FolderOfName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are already stripped, so "a/b/" gives "a", "/x" and "/" give "/", and a
    // bare "name" gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// Counts slashes as a depth: "/a/b" gives 2 and "/a" gives 1, enough to order a folder before the
// folders that hold it.
std::size_t Depth(const std::string& folder) { return static_cast<std::size_t>(std::ranges::count(folder, '/')); }

}  // namespace

std::expected<void, Error> SyncFolder(std::string_view folder, PosixApi& os) {
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The loop keeps at least one character, so only an empty view is empty here; it names the
    // root.
    if (path.empty()) path = "/";
    const OwnedFd fd(os.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), os);
    if (!fd.IsOpen()) {
        // A folder that is gone holds no name of ours any more.
        if (errno == ENOENT) return {};
        return std::unexpected(MakeSystemError(errno, path, "写入失败"));
    }
    // These errors only say the file system cannot sync folders, so they count as success.
    if (os.Fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) {
        return std::unexpected(MakeSystemError(errno, path, "写入失败"));
    }
    return {};
}

void FolderSyncBatch::Note(std::vector<Noted>& list, std::unordered_set<std::string>& seen, std::string_view folder,
                           PosixApi& os) {
    // A run changes many names of one folder in a row: the last one noted is
    // looked at before the set.
    if (!list.empty() && list.back().folder == folder) return;
    std::string key(folder);
    // A folder already in the set is not noted again; the PosixApi from its first note is the one
    // used.
    if (!seen.insert(key).second) return;
    list.push_back({std::move(key), &os});
}

void FolderSyncBatch::NoteArrived(std::string_view folder, PosixApi& os) { Note(m_arrived, m_arrivedSeen, folder, os); }

void FolderSyncBatch::NoteLeft(std::string_view folder, PosixApi& os) { Note(m_left, m_leftSeen, folder, os); }

std::expected<void, Error> FolderSyncBatch::Flush() {
    std::vector<Noted> arrived = std::move(m_arrived);
    std::vector<Noted> left = std::move(m_left);
    // Clearing after the move leaves each member surely empty for the notes that come next.
    m_arrived.clear();
    m_left.clear();
    m_arrivedSeen.clear();
    m_leftSeen.clear();
    // Stable, so folders of equal depth keep the order they were noted in.
    std::ranges::stable_sort(arrived, [](const Noted& a, const Noted& b) { return Depth(a.folder) > Depth(b.folder); });
    std::expected<void, Error> result;
    // Views into the strings of arrived and left, which outlive both loops; a folder noted both
    // ways is synced once, among the arrivals.
    std::unordered_set<std::string_view> synced;
    auto sync = [&](const Noted& noted) {
        if (!synced.insert(noted.folder).second) return;
        // Keeps only the first failure and goes on to the next folder.
        if (auto done = SyncFolder(noted.folder, *noted.os); !done && result) result = std::unexpected(done.error());
    };
    for (const Noted& noted : arrived) sync(noted);
    for (const Noted& noted : left) sync(noted);
    return result;
}

FolderSyncScope::FolderSyncScope(FolderSyncBatch& batch) : m_previous(tCurrentBatch) { tCurrentBatch = &batch; }

FolderSyncScope::~FolderSyncScope() { tCurrentBatch = m_previous; }

FolderSyncBatch* CurrentFolderSyncBatch() { return tCurrentBatch; }

std::expected<void, Error> NoteNameArrived(std::string_view path, PosixApi& os) {
    const std::string_view folder = FolderOfName(path);
    if (tCurrentBatch == nullptr) return SyncFolder(folder, os);
    tCurrentBatch->NoteArrived(folder, os);
    return {};
}

std::expected<void, Error> NoteNameLeft(std::string_view path, PosixApi& os) {
    const std::string_view folder = FolderOfName(path);
    if (tCurrentBatch == nullptr) return SyncFolder(folder, os);
    tCurrentBatch->NoteLeft(folder, os);
    return {};
}

std::expected<void, Error> NoteNameMoved(std::string_view from, std::string_view to, PosixApi& os) {
    auto arrived = NoteNameArrived(to, os);
    // Both names are in one folder, so the arrival's note already covers it.
    if (FolderOfName(from) == FolderOfName(to)) return arrived;
    auto left = NoteNameLeft(from, os);
    return arrived ? left : arrived;
}

std::expected<void, Error> NoteArrivalIn(std::string_view folder, PosixApi& os) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (tCurrentBatch == nullptr) return SyncFolder(folder, os);
    tCurrentBatch->NoteArrived(folder, os);
    return {};
}

std::expected<void, Error> MakeNameDurable(std::string_view path, PosixApi& os) {
    // Without a batch only this name's folder is synced; with one, everything noted so far is
    // flushed with it.
    if (tCurrentBatch == nullptr) return SyncFolder(FolderOfName(path), os);
    tCurrentBatch->NoteArrived(FolderOfName(path), os);
    return tCurrentBatch->Flush();
}

std::expected<void, Error> SyncNotedFolders() {
    if (tCurrentBatch == nullptr) return {};
    return tCurrentBatch->Flush();
}

}  // namespace varnel
