#include "runs/rename_identities.h"

#include <algorithm>
#include <limits>

#include "runs/rename_undo.h"
#include "undo/undo_record.h"

namespace varnel {

RenameIdentities::RenameIdentities(RunContext& run, std::size_t rowCount, PosixApi& os)
    : m_run(run), m_os(os), m_behind(rowCount >= IdentityReader::kBackgroundFrom) {}

RenameIdentities::~RenameIdentities() { Finish(); }

void RenameIdentities::Record(std::size_t entry, int folderFd, const SharedText& folder, const std::string& newName) {
    if (!m_behind) {
        RenameList& renames = m_run.Record().Entries<RenameEntry>();
        auto identity = folderFd >= 0 ? ReadPathIdentityAt(folderFd, newName.c_str(), m_os)
                                      : ReadPathIdentity(folder + newName, m_os);
        renames.SetIdentity(entry, identity.value_or(PathIdentity{}));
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

void RenameIdentities::Store(const IdentityBatch& batch) {
    // A record taken from the run already is left alone.
    RenameList& renames = m_run.Record().Entries<RenameEntry>();
    const std::vector<std::size_t>& entries = m_inFlight.front().entries;
    for (std::size_t i = 0; i < entries.size() && i < batch.identities.size(); ++i) {
        if (entries[i] < renames.size()) renames.SetIdentity(entries[i], batch.identities[i]);
    }
    m_inFlight.pop_front();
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
}

void RenameIdentities::ReadUnder(const std::string& path) {
    const auto under = [&path](const std::vector<SharedText>& folders) {
        return std::ranges::any_of(folders, [&path](const SharedText& folder) { return folder.starts_with(path); });
    };
    if (under(m_batchFolders) ||
        std::ranges::any_of(m_inFlight, [&under](const InFlight& batch) { return under(batch.folders); })) {
        Finish();
    }
}

}  // namespace varnel
