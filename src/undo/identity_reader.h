// Reads path identities on a helper thread while a rename loop goes on. The
// renames of one folder queue behind each other in the kernel, but looking up
// another name does not wait for them, so a loop that hands its identity reads
// over in batches waits only for its renames. Batches are read one at a time in
// the order they were handed over, and come back to the loop's `take` in that
// order (a WorkPipeline of one helper, jobs/work_pipeline.h); a batch no helper
// has started when the loop needs it is read by the loop itself. A name that
// cannot be read gets an identity that is not known (it matches nothing).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "jobs/work_pipeline.h"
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

// A batch read: one identity for each request, in its order, and for a listing
// reader what each read saw for the list.
struct IdentityBatch {
    std::vector<IdentityRequest> requests;
    std::vector<PathIdentity> identities;
    std::vector<RestoredStatus> statuses;
};

class IdentityReader {
public:
    // Runs with fewer rows than this read their identities inline: a thread would
    // cost more than it saves, and their order of system calls stays the plain one.
    static constexpr std::size_t kBackgroundFrom = 512;
    // The names handed over at once.
    static constexpr std::size_t kBatch = 128;
    // The batches a loop that reads names ahead of its renames keeps on their way.
    static constexpr std::size_t kAheadMost = 32;

    // Each batch read goes to `take`, on the owner's thread, in handing order;
    // with `ahead` batches on their way, handing over one more first takes the
    // oldest back.
    using Take = std::move_only_function<void(IdentityBatch)>;
    IdentityReader(PosixApi& os, std::size_t ahead, Take take);
    // A reader for an undo that lists what it puts back: each name's RestoredStatus
    // is read in the same call as its identity (with the attribute word when
    // `attributes`).
    IdentityReader(PosixApi& os, bool attributes, std::size_t ahead, Take take);
    IdentityReader(const IdentityReader&) = delete;
    IdentityReader& operator=(const IdentityReader&) = delete;

    // Hands a batch over.
    void Submit(std::vector<IdentityRequest> batch);
    // Takes back the batches read so far, without waiting.
    void TakeReady() { m_reading.TakeReady(); }
    // Takes back every batch handed over.
    void TakeAll() { m_reading.TakeAll(); }

private:
    void Read(IdentityBatch& batch);

    PosixApi& m_os;
    bool m_listed = false;
    bool m_attributes = false;
    // Names of one folder are read through that folder held open; batches are
    // read one at a time, so one thread at a time uses it.
    OpenFolder m_folder{m_os};
    WorkPipeline<IdentityBatch> m_reading;  // last: its jobs end before the folder goes
};

}  // namespace varnel
