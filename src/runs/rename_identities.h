// The identities of what a run's renames left, put into the run's rename entries so
// that undo renames back only those objects. Each entry comes with the identity its
// file had just before the rename (the rename queue reads it); the one read after
// the rename replaces it. A small run reads each one at once; a large one hands the
// names it renamed to an identity reader on a helper, behind the renames, a batch at
// a time, and stores each batch as it comes back. A name whose read failed (a disk
// error, a share that went away) is read again before the run ends, and taken only
// while it still names the object read before the rename; otherwise the entry keeps
// that earlier identity, which undo knows the file by as well. Used on the run's own
// thread, by the rename queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_api.h"
#include "runs/run_context.h"
#include "undo/identity_reader.h"
#include "utilities/error.h"
#include "utilities/shared_text.h"

namespace varnel {

class RenameIdentities {
public:
    // A run of `rowCount` rows: from IdentityReader::kBackgroundFrom rows on, the
    // names are read behind the renames.
    RenameIdentities(RunContext& run, std::size_t rowCount, PosixApi& os);
    // Waits for the identities still being read and puts them in the record.
    ~RenameIdentities();
    RenameIdentities(const RenameIdentities&) = delete;
    RenameIdentities& operator=(const RenameIdentities&) = delete;

    // The identity of `newName`, just renamed in `folder` (held open as folderFd, or
    // -1), into rename entry `entry` of the record (which holds the identity read
    // before the rename): at once in a small run, later in a large one.
    void Record(std::size_t entry, int folderFd, const SharedText& folder, const std::string& newName);
    // Hands the names waiting over once kReadWithin passed since the first of them
    // was renamed, or at once when `now`.
    void HandOverDue(bool now);
    // Before folder `path` (with its trailing "/") is renamed: the names under it
    // still waiting to be read are read now, while their paths still name them.
    void ReadUnder(const std::string& path);
    // Hands the names waiting over, waits until every identity is in the record and
    // reads again those whose read failed.
    void Finish();

    // A large run hands the names it renamed to the identity reader up to
    // kReadAtOnce at once, or those it has once the first was renamed kReadWithin
    // ago, once the renames slow down (a slow name maker) and when the run waits:
    // the reader wakes once for a few milliseconds of renames, not for every
    // batch, and each name is read soon after its rename.
    static constexpr std::size_t kReadAtOnce = 4 * IdentityReader::kBatch;
    static constexpr std::chrono::milliseconds kReadWithin{10};

private:
    void HandOver();
    // The identities read of the oldest batch on its way, into its rename entries.
    void Store(const IdentityBatch& batch);
    // An identity read after the rename, into its entry; a failed read is noted to
    // be read again.
    void Take(std::size_t entry, const SharedText& folder, const std::string& newName,
              const std::expected<PathIdentity, Error>& read);
    // Reads again the names whose read failed; each is taken while it names the
    // object its entry holds.
    void ReadAgain();

    RunContext& m_run;
    PosixApi& m_os;
    bool m_behind;  // read on the reader, behind the renames
    std::unique_ptr<IdentityReader> m_reader;
    std::vector<IdentityRequest> m_batch;
    std::vector<std::size_t> m_batchEntries;             // the rename entries m_batch's names belong to
    std::vector<SharedText> m_batchFolders;              // the folders of m_batch's names, each once
    std::chrono::steady_clock::time_point m_batchStart;  // when m_batch's first name was renamed
    // The batches being read, oldest first: entries, folders.
    struct InFlight {
        std::vector<std::size_t> entries;
        std::vector<SharedText> folders;
    };
    std::deque<InFlight> m_inFlight;
    // The renamed names whose identity could not be read, by entry.
    struct Unread {
        std::size_t entry;
        SharedText folder;
        std::string name;
    };
    std::vector<Unread> m_unread;
};

}  // namespace varnel
