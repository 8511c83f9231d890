// A large execute run renames behind the names it makes: whatever stops, pauses or
// changes the run on the way, every row counted as done is renamed on disk and in
// the record, in its turn, no row that left the list is renamed, the failures are
// logged in row order, and undo gives the folder back.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jobs/work_stop.h"
#include "renames/rename_task.h"
#include "runs/rename_queue.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// More rows than one group of waiting renames, and not a whole number of groups.
constexpr std::size_t kRows = RenameQueue::kQueueFrom + 2 * RenameQueue::kQueued + 11;

std::string OldName(std::size_t row) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04zu", row);
    return name;
}
std::string NewName(std::size_t row) {
    char name[32];
    std::snprintf(name, sizeof name, "g%04zu", row);
    return name;
}

// The real system calls; the test can wait until so many renames were made, and
// so many renamed names were read for the record (from any thread).
class CountedRenames : public PosixApi {
public:
    int Renameat2At(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) override {
        const int result = PosixApi::Renameat2At(fromDirFd, from, toDirFd, to, flags);
        std::lock_guard lock(m_mutex);
        if (result == 0) ++m_done;
        m_changed.notify_all();
        return result;
    }
    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        const int result = PosixApi::Statx(dirfd, path, flags, mask, out);
        std::lock_guard lock(m_mutex);
        if (result == 0 && path[0] == 'g') ++m_read;
        m_changed.notify_all();
        return result;
    }
    // False when that many were not made within a generous while (the run is held).
    bool WaitFor(std::size_t renames) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_done >= renames; });
    }
    // False when that many renamed names were not read within a while.
    bool WaitForReads(std::size_t names) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_read >= names; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_done = 0;
    std::size_t m_read = 0;
};

// kRows files with a row each, a copy of the folder aside, and an execute run over them.
struct LargeRun {
    LargeRun() { control.TryBegin(TaskKind::Execute); }
    // The files and their rows (before the run's rows are taken).
    std::vector<RowStore::RowId> MakeRows() {
        fs::create_directories(work);
        for (std::size_t row = 0; row < kRows; ++row) {
            dir.Write("work/" + OldName(row), OldName(row));
            store.AppendRow(work + "/", OldName(row), {}, 0);
        }
        testing::CopyTreeAside(work, dir / "before");
        return store.RowIds();
    }
    // The run's rows renamed on disk: how many of the first rows are, and whether
    // every row after them is not.
    std::size_t RenamedRows() const {
        std::size_t renamed = 0;
        while (renamed < kRows && fs::exists(work + "/" + NewName(renamed))) ++renamed;
        for (std::size_t row = renamed; row < kRows; ++row) {
            if (!fs::exists(work + "/" + OldName(row))) return kRows + 1;  // a gap: never expected
        }
        return renamed;
    }
    void UndoAndCompare() {
        UndoRecord record = run.TakeRecord();
        EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
        testing::ExpectSameTree(dir / "before", work);
    }

    TempDir dir;
    const std::string work = dir / "work";
    RowStore store;
    RunControl control;
    RunContext run{RunMode::Execute, 1, {}, control};
    RunRows rows{store, MakeRows()};
};

// The pause and the stop buttons, pressed while row kAt's name is made: at the
// checkpoint after the row, or inside it (a long read of its file asking whether
// to go on). A pause holds the run only once every row before it is renamed.
TEST(LargeRenameRun, RowsCountedDoneAreRenamedWhenTheRunWaitsOrStops) {
    constexpr std::size_t kAt = 300;
    struct Case {
        const char* what;
        bool stop;
        bool insideRow;
        std::size_t renamedWhenHeld;  // the first rows renamed while paused, or once stopped
    } cases[] = {
        {"pause after the row", false, false, kAt + 1},
        {"pause inside the row", false, true, kAt},
        {"stop after the row", true, false, kAt + 1},
        {"stop inside the row", true, true, kAt},  // the row is given up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LargeRun large;
        CountedRenames os;
        std::jthread worker([&] {
            RunRenameTask(
                large.run, large.rows,
                [&](std::size_t row, const RowPlace&) {
                    if (row == kAt) {
                        c.stop ? large.control.RequestStop() : large.control.SetPaused(true);
                        if (c.insideRow) WorkGoesOn();
                    }
                    return NewName(row);
                },
                os);
        });
        if (!c.stop) {
            const bool reached = os.WaitFor(c.renamedWhenHeld);
            // What the undo record needs of them is read while the run waits.
            const bool read = os.WaitForReads(c.renamedWhenHeld);
            const std::size_t renamedWhenHeld = large.RenamedRows();  // and no more while paused
            large.control.SetPaused(false);
            worker.join();
            EXPECT_TRUE(reached);
            EXPECT_TRUE(read);
            EXPECT_EQ(renamedWhenHeld, c.renamedWhenHeld);
            EXPECT_EQ(large.RenamedRows(), kRows);
            EXPECT_FALSE(large.run.Stopped());
        } else {
            worker.join();
            EXPECT_EQ(large.RenamedRows(), c.renamedWhenHeld);
            EXPECT_EQ(large.run.RowsDone(), static_cast<std::int64_t>(c.renamedWhenHeld));
        }
        EXPECT_EQ(large.run.Record().Entries<RenameEntry>().size(), large.RenamedRows());
        EXPECT_TRUE(large.run.FailedPaths().empty());
        large.UndoAndCompare();
    }
}

// A row the user takes out of the list is renamed only if its turn came before:
// its file and the record agree either way, and the other rows go on.
TEST(LargeRenameRun, ARowThatLeftTheListBeforeItsRenameIsLeftAlone) {
    constexpr std::size_t kGone = 5;
    struct Case {
        const char* what;
        std::size_t takenOutAt;  // the row whose name is being made then
        bool renamed;
    } cases[] = {
        {"taken out while its rename waits", kGone + 3, false},
        {"taken out once renamed", kRows - 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LargeRun large;
        RunRenameTask(large.run, large.rows, [&](std::size_t row, const RowPlace&) {
            if (row == c.takenOutAt) large.store.DeleteRow(kGone);
            return NewName(row);
        });
        for (std::size_t row = 0; row < kRows; ++row) {
            const bool renamed = row != kGone || c.renamed;
            ASSERT_TRUE(fs::exists(large.work + "/" + (renamed ? NewName(row) : OldName(row)))) << row;
        }
        EXPECT_EQ(large.run.Record().Entries<RenameEntry>().size(), c.renamed ? kRows : kRows - 1);
        EXPECT_TRUE(large.run.FailedPaths().empty());
        large.UndoAndCompare();
    }
}

// Rows that fail for the name made (one no file can have, or none at all) and
// rows whose rename the system refuses (the name is taken) are logged in the
// order of their rows, each with its own path; every other row is renamed.
TEST(LargeRenameRun, FailuresAreLoggedInRowOrder) {
    LargeRun large;
    enum class Fails { No, BadName, NoName, TakenName };
    const auto fails = [](std::size_t row) {
        if (row % 97 == 5) return Fails::BadName;
        if (row % 89 == 7) return Fails::TakenName;
        if (row % 101 == 9) return Fails::NoName;
        return Fails::No;
    };
    std::vector<std::string> expected;
    for (std::size_t row = 0; row < kRows; ++row) {
        if (fails(row) == Fails::TakenName) large.dir.Write("work/taken" + std::to_string(row), "the user's");
        if (fails(row) != Fails::No) expected.push_back(large.work + "/" + OldName(row));
    }
    testing::CopyTreeAside(large.work, large.dir / "before-run");
    RunRenameTask(large.run, large.rows, [&](std::size_t row, const RowPlace&) -> std::expected<std::string, Error> {
        switch (fails(row)) {
            case Fails::BadName: return "a\nb";
            case Fails::NoName: return std::unexpected(Error{Error::kInvalidInput, "no name", ""});
            case Fails::TakenName: return "taken" + std::to_string(row);
            case Fails::No: break;
        }
        return NewName(row);
    });
    EXPECT_EQ(large.run.FailedPaths(), expected);
    for (std::size_t row = 0; row < kRows; ++row) {
        const bool failed = fails(row) != Fails::No;
        ASSERT_TRUE(fs::exists(large.work + "/" + (failed ? OldName(row) : NewName(row)))) << row;
        if (fails(row) == Fails::TakenName) {
            EXPECT_EQ(large.dir.Read("work/taken" + std::to_string(row)), "the user's");
        }
    }
    EXPECT_EQ(large.run.Record().Entries<RenameEntry>().size(), kRows - expected.size());
    UndoRecord record = large.run.TakeRecord();
    EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
    testing::ExpectSameTree(large.dir / "before-run", large.work);
}

// A name maker that takes its time holds no rename back for long: once it has
// been making names for a while, the rows before are renamed, and what the undo
// record needs of them is read without waiting for more renames.
TEST(LargeRenameRun, ASlowNameMakerDoesNotHoldTheRenamesBack) {
    LargeRun large;
    CountedRenames os;
    constexpr std::size_t kSlow = 10;
    bool earlierRenamed = false;
    bool earlierRead = false;
    RunRenameTask(
        large.run, large.rows,
        [&](std::size_t row, const RowPlace&) {
            if (row == kSlow) std::this_thread::sleep_for(2 * RenameQueue::kQueueFor);
            if (row == kSlow + 1) {
                earlierRenamed = large.RenamedRows() == kSlow + 1;
                earlierRead = os.WaitForReads(kSlow + 1);
            }
            return NewName(row);
        },
        os);
    EXPECT_TRUE(earlierRenamed);
    EXPECT_TRUE(earlierRead);
    EXPECT_EQ(large.RenamedRows(), kRows);
    large.UndoAndCompare();
}

}  // namespace
}  // namespace varnel
