// Reads path identities on a thread of its own while a rename loop goes on. The
// renames of one folder queue behind each other in the kernel, but looking up
// another name does not wait for them, so a loop that hands its identity reads to
// this thread in batches waits only for its renames. Batches are read in the order
// they were handed over; a name that cannot be read gets an identity that is not
// known (it matches nothing).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/helper_pool.h"
#include "platform/open_folder.h"
#include "platform/posix_api.h"
#include "undo/undo_record.h"
#include "utilities/shared_text.h"

namespace varnel {

// One name to read: `folder` is a folder path, shared by the names read in it.
struct IdentityRequest {
    SharedText folder;
    std::string name;
};

class IdentityReader {
public:
    // Runs with fewer rows than this read their identities inline: a thread would
    // cost more than it saves, and their order of system calls stays the plain one.
    static constexpr std::size_t kBackgroundFrom = 512;
    // The names handed over at once.
    static constexpr std::size_t kBatch = 128;
    // A loop that reads names ahead of its renames hands batches over in bursts,
    // up to kAheadMost waiting once fewer than kAheadLeast do: the thread reads
    // them one after the other and then sleeps while the renames catch up, rather
    // than waking for every batch.
    static constexpr std::size_t kAheadLeast = 4;
    static constexpr std::size_t kAheadMost = 32;

    explicit IdentityReader(PosixApi& os = SystemPosix());
    // A reader for an undo that lists what it puts back: each name's RestoredStatus
    // is read in the same call as its identity (with the attribute word when
    // `attributes`), taken with TakeListed.
    IdentityReader(PosixApi& os, bool attributes);
    IdentityReader(const IdentityReader&) = delete;
    IdentityReader& operator=(const IdentityReader&) = delete;

    // Hands a batch over; returns its ticket (0, 1, 2... in order).
    std::size_t Submit(std::vector<IdentityRequest> batch);
    // The identities of batch `ticket` in its order, waiting until they are read.
    // Each ticket is taken once.
    std::vector<PathIdentity> Take(std::size_t ticket);
    // The same without waiting: nothing while the batch is still being read.
    std::optional<std::vector<PathIdentity>> TryTake(std::size_t ticket);
    // Take for a listing reader: the statuses go into `statuses`, one per name.
    std::vector<PathIdentity> TakeListed(std::size_t ticket, std::vector<RestoredStatus>& statuses);

private:
    struct Batch {
        std::vector<IdentityRequest> requests;
        std::vector<PathIdentity> identities;
        std::vector<RestoredStatus> statuses;
    };

    PosixApi& m_os;
    bool m_listed = false;
    bool m_attributes = false;
    // Names of one folder are read through that folder held open; only the pool's
    // one thread uses it.
    OpenFolder m_folder{m_os};
    // The batches handed over and not taken yet, by ticket; the owner's alone.
    std::map<std::size_t, std::unique_ptr<Batch>> m_batches;
    HelperPool m_pool{1};  // last: its thread ends before the batches go
};

}  // namespace varnel
