#include "runs/rename_identities.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "runs/rename_undo.h"
#include "undo/undo_record.h"

namespace varnel {

RenameIdentities::RenameIdentities(RunContext& run, std::size_t rowCount, PosixApi& os)
    : m_run(run), m_os(os), m_behind(rowCount >= IdentityReader::kBackgroundFrom) {}

RenameIdentities::~RenameIdentities() { Finish(); }

void RenameIdentities::Record(std::size_t entry, int folderFd, const SharedText& folder, const std::string& newName) {
    if (!m_behind) {
        Take(entry, folder, newName, ReadNamedIdentity(folderFd, folder, newName, m_os));
        return;
    }
    if (m_batch.empty()) m_batchStart = std::chrono::steady_clock::now();
    if (m_batchFolders.empty() || m_batchFolders.back().data() != folder.data()) m_batchFolders.push_back(folder);
    m_batch.push_back({folder, newName});
    m_batchEntries.push_back(entry);
    if (m_batch.size() >= kReadAtOnce) HandOver();
}

void RenameIdentities::HandOverDue(bool now) {
    if (m_batch.empty()) return;
    if (now || std::chrono::steady_clock::now() - m_batchStart >= kReadWithin) HandOver();
}

void RenameIdentities::Take(std::size_t entry, const SharedText& folder, const std::string& newName,
                            const std::expected<PathIdentity, Error>& read) {
    if (!read || !read->known) {
        m_unread.push_back({entry, folder, newName});
        return;
    }
    // A record taken from the run already is left alone.
    RenameList& renames = m_run.Record().Entries<RenameEntry>();
    if (entry < renames.size()) renames.SetIdentity(entry, *read);
}

void RenameIdentities::Store(const IdentityBatch& batch) {
    const std::vector<std::size_t>& entries = m_inFlight.front().entries;
    for (std::size_t i = 0; i < entries.size() && i < batch.identities.size(); ++i) {
        Take(entries[i], batch.requests[i].folder, batch.requests[i].name, batch.identities[i]);
    }
    m_inFlight.pop_front();
}

void RenameIdentities::ReadAgain() {
    if (m_unread.empty()) return;
    RenameList& renames = m_run.Record().Entries<RenameEntry>();
    for (const Unread& unread : m_unread) {
        if (unread.entry >= renames.size()) continue;
        const auto read = ReadPathIdentity(unread.folder + unread.name, m_os);
        // A file system that still fails (a share that is gone, a disk that errs)
        // is not asked again for every name, each answer maybe after a timeout:
        // those left keep what was read before their renames.
        if (!read && read.error().code != ENOENT && read.error().code != ENOTDIR) break;
        // What the name holds now is taken only as the object renamed: another
        // one may have been put there since.
        if (read && IsSameObject(renames[unread.entry].identity, *read)) renames.SetIdentity(unread.entry, *read);
    }
    m_unread.clear();
}

void RenameIdentities::HandOver() {
    if (!m_reader) {
        // A run hands names over as it renames them and keeps every batch on its way.
        m_reader = std::make_unique<IdentityReader>(m_os, std::numeric_limits<std::size_t>::max(),
                                                    [this](IdentityBatch batch) { Store(batch); });
    }
    m_inFlight.push_back({std::move(m_batchEntries), std::move(m_batchFolders)});
    // What is read already goes into the record now, so nothing piles up.
    m_reader->Submit(std::move(m_batch));
    m_batch.clear();
    m_batchEntries.clear();
    m_batchFolders.clear();
    m_batch.reserve(kReadAtOnce);
    m_batchEntries.reserve(kReadAtOnce);
}

void RenameIdentities::Finish() {
    if (!m_batch.empty()) HandOver();
    if (m_reader) m_reader->TakeAll();
    ReadAgain();
}

void RenameIdentities::ReadUnder(const std::string& path) {
    const auto under = [&path](const std::vector<SharedText>& folders) {
        return std::ranges::any_of(folders, [&path](const SharedText& folder) { return folder.starts_with(path); });
    };
    if (under(m_batchFolders) ||
        std::ranges::any_of(m_inFlight, [&under](const InFlight& batch) { return under(batch.folders); }) ||
        std::ranges::any_of(m_unread, [&path](const Unread& unread) { return unread.folder.starts_with(path); })) {
        Finish();
    }
}

}  // namespace varnel
