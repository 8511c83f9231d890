// A rename the system refuses in place (EXDEV: a folder of an overlay's lower
// layer, a name on another file system) is made by copying, then removing the
// source. Where the source cannot be removed once the copy is made, the copy
// stays beside what is left of the source, the row fails, and undo takes the copy
// back and puts the source back exactly as it was: every name, byte, mode and time.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runs/rename_step.h"
#include "runs/transfer_undo.h"
#include "support/faulty_posix.h"
#include "support/foreign_mount.h"
#include "support/full_listing.h"
#include "support/made_names.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::FaultyPosix;
using testing::TempDir;

// Times no copy or read of the fixture could give by chance.
void SetOldTimes(const std::string& path, long seconds) {
    const timespec times[2] = {{seconds + 7, 0}, {seconds, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode, long seconds) {
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    SetOldTimes(path, seconds);
}

// In `dir`: a file "a.txt" and a folder "Album" (with a folder "inner" inside),
// each with a mode and times of its own; folders get theirs after their content.
void MakeFixture(const std::string& dir) {
    fs::create_directories(dir + "/Album/inner");
    WriteFile(dir + "/a.txt", "the file's bytes", 0640, 978'307'200);
    WriteFile(dir + "/Album/one.txt", "one", 0600, 978'400'000);
    WriteFile(dir + "/Album/inner/two.txt", std::string(70'000, 't'), 0444, 978'500'000);
    ASSERT_EQ(::chmod((dir + "/Album/inner").c_str(), 0750), 0);
    SetOldTimes(dir + "/Album/inner", 978'600'000);
    ASSERT_EQ(::chmod((dir + "/Album").c_str(), 0705), 0);
    SetOldTimes(dir + "/Album", 978'700'000);
}

// `from` renamed to `to` in `dir` by one execute run through `os`: the run's
// failures (path, reason) and its record.
struct OneRename {
    OneRename(const std::string& dir, const std::string& from, const std::string& to, PosixApi& os) {
        RowStore store;
        store.AppendRow(dir + "/", from, {}, 0);
        RunControl control;
        control.TryBegin(TaskKind::Execute);
        RunContext run(RunMode::Execute, 1, {}, control);
        RunRows rows(store, store.RowIds());
        std::vector<std::string> names{to};
        testing::ApplyMadeNames(run, rows, names, os);
        failedPaths = run.FailedPaths();
        failureReasons = run.FailureReasons();
        record = run.TakeRecord();
    }
    std::vector<std::string> failedPaths;
    std::vector<std::string> failureReasons;
    UndoRecord record;
};

// `from` renamed to `to` in `dir` (MakeFixture's) through `os`, which refuses the
// rename in place and fails removals, with `failedPath` (under `dir`) among the
// paths that cannot go; `sourceWhole`: none of the source went. The row fails and
// says the source stayed, nothing is lost, the copy is recorded, and undo leaves
// the folder exactly as it was before the run.
void ExpectRoundTrip(const std::string& dir, const std::string& from, const std::string& to, PosixApi& os,
                     const std::string& failedPath, bool sourceWhole) {
    const auto before = testing::FullListing(dir);
    const auto expectAsBefore = [&](const std::string& what) {
        const auto now = testing::FullListing(dir);
        for (const auto& [path, entry] : before) {
            const auto found = now.find(path);
            if (found == now.end()) {
                ADD_FAILURE() << what << ": " << path << " is gone";
            } else if (path != ".") {  // the folder worked in changes its times, as with any rename
                // A folder's link count is its subfolders', which the listing
                // holds; an overlay counts 1 for a folder merged over its lower layer.
                testing::ListedEntry is = found->second;
                if (S_ISDIR(is.mode)) is.links = entry.links;
                EXPECT_EQ(is, entry) << what << ": " << path;
            }
        }
    };

    OneRename run(dir, from, to, os);
    ASSERT_EQ(run.failedPaths, std::vector<std::string>{dir + "/" + from});
    EXPECT_EQ(run.failureReasons,
              std::vector<std::string>{"已复制，但无法删除源文件（" + SystemErrorReason(EIO) + "），源文件保留"});
    // Nothing is lost: the copy is whole, and what could not go is still there.
    EXPECT_TRUE(fs::exists(dir + "/" + failedPath));
    for (const auto& [path, entry] : before) {
        if (path == from || path.starts_with(from + "/")) {
            const std::string copied = to + path.substr(from.size());
            EXPECT_EQ(testing::ListOne(dir + "/" + copied), entry) << copied;
        }
    }
    // A row that fails with its source whole left that source as it was, access times too.
    if (sourceWhole) expectAsBefore("after the run");
    ASSERT_GT(run.record.Count(&kTransferUndoKind), 0u);

    const UndoOutcome undone = ReplayUndoRecord(run.record, EveryUndoKindHooks());
    EXPECT_TRUE(undone.failedPaths.empty()) << undone.failedPaths.front() << ": " << undone.failureReasons.front();
    EXPECT_FALSE(fs::exists(dir + "/" + to));
    expectAsBefore("after undo");
    EXPECT_EQ(testing::FullListing(dir).size(), before.size());
}

// The source cannot go once its copy is made: all of it, or one file of a folder
// (the others went).
TEST(RenameByCopyKept, UndoPutsTheSourceBackExactly) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool oneFile;  // only Album/inner/two.txt cannot be unlinked, else nothing can
    };
    const Case cases[] = {
        {"a file whose source cannot be unlinked", "a.txt", "b.txt", false},
        {"a folder none of whose files can be unlinked", "Album", "Photos", false},
        {"a folder one of whose files cannot be unlinked, the other goes", "Album", "Photos", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string dir = temp.Path() + "/work";
        ASSERT_NO_FATAL_FAILURE(MakeFixture(dir));
        FaultyPosix os;
        // The name refused in place, as another file system or an overlay's lower layer refuses it.
        os.OtherFileSystem(dir + "/" + c.from);
        if (c.oneFile) {
            os.FailOn(FaultyPosix::Call::Unlink, EIO, dir + "/Album/inner/two.txt");
        } else {
            os.UnlinksFail(EIO);
        }
        ExpectRoundTrip(dir, c.from, c.to, os, c.oneFile ? "Album/inner/two.txt" : c.from, !c.oneFile);
    }
}

// On a real overlay without redirect_dir, whose kernel refuses the rename of a
// folder that came in the lower layer: the same, with one file of it that cannot
// be removed.
TEST(RenameByCopyKept, AFolderOfAnOverlaysLowerLayerComesBackExactly) {
    testing::ForeignMount overlay(testing::ForeignKind::Overlay);
    if (!overlay.unavailable.empty()) GTEST_SKIP() << overlay.unavailable;
    const std::string dir = overlay.path + "/work";
    ASSERT_NO_FATAL_FAILURE(MakeFixture(dir));
    ASSERT_TRUE(overlay.ShipAsLowerLayer());
    FaultyPosix os;
    os.FailOn(FaultyPosix::Call::Unlink, EIO, dir + "/Album/inner/two.txt");
    ExpectRoundTrip(dir, "Album", "Photos", os, "Album/inner/two.txt", false);
}

}  // namespace
}  // namespace varnel
