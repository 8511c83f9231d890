// The user's stop pressed while a task works on one large file ends the work
// inside that file, not at its end: the file and its folder stay exactly as they
// were (no piece, copy or temporary left, no journal record), the row counts as
// not done and logs no failure, and the row done before it is still undone.
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "content_run.h"
#include "filetasks/content_convert.h"
#include "filetasks/content_insert.h"
#include "filetasks/content_replace.h"
#include "filetasks/path_task.h"
#include "filetasks/split_task.h"
#include "platform/write_journal.h"
#include "support/stop_inside.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Gigabytes of holes: read or copied to the end, they would hold a run for long.
constexpr std::uint64_t kSparseSize = std::uint64_t{2} << 30;
// A text file of real lines for the tasks that edit text (holes are no text).
constexpr std::size_t kTextMebibytes = 32;
// Where the run's thread is held and the stop pressed: well inside either file.
constexpr std::uint64_t kHoldAfter = std::uint64_t{4} << 20;

void WriteText(const std::string& path) {
    std::string block;
    while (block.size() < (1u << 20)) block += "abc def 甲乙\n";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < kTextMebibytes; ++i) out << block;
}

// Moves across file systems: a row's file cannot be renamed away (temporaries,
// which stay on one file system, can).
class CrossDevice : public testing::HoldAfterBytes {
public:
    using HoldAfterBytes::HoldAfterBytes;
    int Renameat2(const char* from, const char* to, unsigned int flags) override {
        if (std::strstr(from, ".varnel-") == nullptr) {
            errno = EXDEV;
            return -1;
        }
        return HoldAfterBytes::Renameat2(from, to, flags);
    }
    int Renameat2At(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) override {
        if (std::strstr(from, ".varnel-") == nullptr) {
            errno = EXDEV;
            return -1;
        }
        return HoldAfterBytes::Renameat2At(fromDirFd, from, toDirFd, to, flags);
    }
};

// The names under `folder` that come of the large file (its pieces, its copy) or
// are temporaries.
std::set<std::string> OfTheLargeFile(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& name : testing::NamesUnder(folder)) {
        if (name.find("large") != std::string::npos || name.find(".varnel-") != std::string::npos) names.insert(name);
    }
    return names;
}

struct StopCase {
    const char* what;
    bool text;  // a text file of lines, else a sparse file
    bool crossDevice = false;
    // What the stopped row shows: the rows not reached show nothing; a split row
    // that began its pieces says it failed, as a stop between pieces does.
    const char* status;
    // Runs the task over the rows; `out` is a folder beside the files.
    std::function<void(RunContext&, RunRows&, const std::string& out, PosixApi&)> run;
};

SplitParams SplitBy(SplitType type, std::int64_t position) {
    SplitParams params;
    params.splitType = type;
    params.position = position;
    params.deleteSource = true;
    return params;
}

PathTaskParams PathTo(PathMode mode, const std::string& out) {
    PathTaskParams params;
    params.mode = mode;
    params.newFolder = out;
    return params;
}

const StopCase kCases[] = {
    {"content replace", true, false, "",
     [](RunContext& run, RunRows& rows, const std::string&, PosixApi& os) {
         RunContentReplaceTask(run, rows, {"abc", "xyz"}, os);
     }},
    {"content insert", true, false, "",
     [](RunContext& run, RunRows& rows, const std::string&, PosixApi& os) {
         RunContentInsertTask(run, rows, {InsertType::Head, 0, "", "前"}, os);
     }},
    {"content convert", true, false, "",
     [](RunContext& run, RunRows& rows, const std::string&, PosixApi& os) {
         ConvertOptions options;
         options.letters = LetterConversion::Upper;
         RunContentConvertTask(run, rows, options, os);
     }},
    {"split by lines", true, false, kSplitFailed,
     [](RunContext& run, RunRows& rows, const std::string&, PosixApi& os) {
         RunFileSplitTask(run, rows, SplitBy(SplitType::Lines, 1 << 20), nullptr, os);
     }},
    {"split by size", false, false, kSplitFailed,
     [](RunContext& run, RunRows& rows, const std::string&, PosixApi& os) {
         RunFileSplitTask(run, rows, SplitBy(SplitType::ByteSize, kSparseSize / 2), nullptr, os);
     }},
    {"copy to a folder", false, false, "",
     [](RunContext& run, RunRows& rows, const std::string& out, PosixApi& os) {
         RunPathTask(run, rows, PathTo(PathMode::Copy, out), nullptr, os);
     }},
    {"move to another file system", false, true, "",
     [](RunContext& run, RunRows& rows, const std::string& out, PosixApi& os) {
         RunPathTask(run, rows, PathTo(PathMode::Move, out), nullptr, os);
     }},
    {"content replace in transfer mode", false, false, "",
     [](RunContext& run, RunRows& rows, const std::string&, PosixApi& os) {
         RunContentReplaceTask(run, rows, {"abc", "xyz"}, os);
     }},
};

TEST(StopInsideFile, TheLargeFileAndItsFolderStayAsTheyWereAndTheRowBeforeIsUndone) {
    for (const StopCase& c : kCases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string files = dir / "files";
        const std::string out = dir / "files/out";
        fs::create_directories(out);
        const bool transfer = std::string(c.what).ends_with("transfer mode");
        RunSettings settings;
        if (transfer) {
            settings.transferMode = true;
            settings.transferFolder = out + "/";
        }
        dir.Write("files/small.txt", "abc\n");
        if (c.text) {
            WriteText(files + "/large.txt");
        } else if (!testing::MakeSparseFile(files + "/large.txt", kSparseSize)) {
            GTEST_SKIP() << "this file system refuses a sparse file of " << kSparseSize << " bytes";
        }
        const testing::FileState large = testing::StateOfFile(files + "/large.txt");
        const std::set<std::string> names = testing::NamesUnder(files);
        const std::string journal = DefaultWriteJournal().Folder();
        fs::create_directories(journal);
        const std::set<std::string> journalNames = testing::NamesUnder(journal);

        testing::ContentRun run(dir, RunMode::Execute, settings);
        run.AddRow(files + "/", "small.txt");
        run.AddRow(files + "/", "large.txt");
        RunRows rows = run.Rows();
        std::unique_ptr<testing::HoldAfterBytes> os = c.crossDevice
                                                          ? std::make_unique<CrossDevice>(kHoldAfter)
                                                          : std::make_unique<testing::HoldAfterBytes>(kHoldAfter);
        ASSERT_TRUE(testing::StopWhileHeld(run.control, *os, [&] { c.run(*run.run, rows, out, *os); }));

        EXPECT_TRUE(run.run->Stopped());
        EXPECT_EQ(run.run->RowsDone(), 1);
        EXPECT_TRUE(run.run->FailedPaths().empty()) << run.run->FailedPaths().front();
        EXPECT_EQ(run.Status(1), c.status);
        EXPECT_EQ(testing::StateOfFile(files + "/large.txt"), large);
        EXPECT_EQ(OfTheLargeFile(files), std::set<std::string>{"large.txt"});
        EXPECT_EQ(testing::NamesUnder(journal), journalNames);
        // The small file's row was done: something changed, and its undo takes it back.
        UndoRecord record = run.run->TakeRecord();
        EXPECT_TRUE(HoldsChange(record));
        EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
        EXPECT_EQ(dir.Read("files/small.txt"), "abc\n");
        EXPECT_EQ(testing::StateOfFile(files + "/large.txt"), large);
        EXPECT_EQ(testing::NamesUnder(files), names);
    }
}

}  // namespace
}  // namespace varnel
