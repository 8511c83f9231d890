// A tag run on one MP3 of a folder, executed as the window does, for the tests
// that write its tags through a file system of their own and undo the run.
#pragma once

#include <memory>
#include <string>

#include "id3/id3_task_numbers.h"
#include "id3/tag_run.h"
#include "runs/run_context.h"
#include "runs/run_rows.h"
#include "runs/task_table.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"

namespace varnel::testing {

class OneSongTagRun {
public:
    // The song `name` lies in `folder` (a path ending in "/"), or in `dir` where none is given.
    OneSongTagRun(const TempDir& dir, const std::string& name, const std::string& folder = {})
        : m_spool(dir / ".spool") {
        m_control.TryBegin(TaskKind::Execute);
        m_run = std::make_unique<RunContext>(RunMode::Execute, kTaskId3Write, RunSettings{}, m_control, &m_spool);
        m_store.AppendRow(folder.empty() ? dir.Path() + "/" : folder, name, {}, 0);
    }

    // Gives the song the title `title` in the versions asked for; whether its row
    // succeeded, its preview cell saying why not.
    ::testing::AssertionResult Run(TagVersions versions, const std::string& title, PosixApi& os) {
        RunRows rows(m_store, m_store.RowIds());
        RunTagTask(*m_run, rows,
                   {versions, false,
                    [title](Id3TagPair& tags, const TagRowContext&) -> std::expected<std::string, Error> {
                        tags.v1.title = title;
                        tags.v2.title = title;
                        return {};
                    }},
                   os);
        if (m_run->FailedPaths().empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << rows.Preview(0);
    }

    // The song's row as the run left it: "√", or "×" and why.
    std::string Status() { return RunRows(m_store, m_store.RowIds()).Preview(0); }
    // What the run has recorded for undo.
    const UndoRecord& Record() { return m_run->Record(); }

    // Undoes the run through `os`, every kind entered as the window enters them.
    UndoOutcome Undo(PosixApi& os) {
        UndoRecord record = m_run->TakeRecord();
        return ReplayUndoRecord(record, EveryUndoKindHooks(), os);
    }

private:
    UndoSpool m_spool;
    RunControl m_control;
    std::unique_ptr<RunContext> m_run;
    RowStore m_store;
};

}  // namespace varnel::testing
