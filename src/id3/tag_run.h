// The run structure the tag tasks share: the row loop and the worker that reads,
// changes and (in an execute run) writes the tags of one file and records them
// for undo (tag_undo.h). A task supplies only its change of a tag pair. Runs on
// the run's own thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "id3/id3_tag_pair.h"
#include "id3/tag_undo.h"
#include "platform/file_reach.h"
#include "platform/posix_api.h"
#include "runs/run_context.h"
#include "runs/run_rows.h"
#include "undo/undo_families.h"
#include "undo/undo_record.h"
#include "utilities/error.h"

namespace varnel {

// The file a change is made for: its path and its 1-based list row.
struct TagRowContext {
    const std::string& path;
    std::int64_t row = 0;
};

// A task's change to the pair read from one file: a note for the preview ("" for
// none), or why the file cannot be changed (the row fails and nothing is written).
using TagChange = std::function<std::expected<std::string, Error>(Id3TagPair& tags, const TagRowContext& at)>;

// What a tag task changes.
struct TagTaskParams {
    // The tag versions the task writes.
    TagVersions which = TagVersions::Both;
    // Read both versions even when only one is written (a copy between them).
    bool readBoth = false;
    TagChange change;
    // A change that leaves both tags as they were has nothing to do (○): the file
    // is not written.
    bool unchangedIsNothing = false;
};

inline constexpr const char* kTagPreviewSeparator = " ◆ ";

bool WritesVersion1(TagVersions which);
bool WritesVersion2(TagVersions which);

// "【[v1]...】【[v2]...】" for the versions written.
std::string TagPreviewText(const Id3TagPair& tags, TagVersions which);

// Every run row through the worker, with the checkpoint after each row. In
// transfer mode the row's file is copied first and the copy's tags change.
void RunTagTask(RunContext& run, RunRows& rows, const TagTaskParams& params, PosixApi& os = SystemPosix());

// The worker for one row whose file `at` reaches (a path will do; a run's
// listed file is reached in its folder held, ListedObjects::Reach). A row is written whole or not at
// all: the ID3v1 block only once the ID3v2 tag went in, and that tag taken back
// where the block then fails (where even that fails, the record keeps it for the
// run's undo and the row says so). A row that fails leaves its file as it found
// it, its access time too, and names the system's reason.
void ApplyTagTaskToFile(RunContext& run, RunRows& rows, std::size_t row, const FileReach& at,
                        const TagTaskParams& params, PosixApi& os = SystemPosix());

}  // namespace varnel
