// The crash model tells what a power cut leaves from what it may not leave: short
// scripts of calls through the recorder on a temporary folder, each judged under
// the rules, and a real copy recorded the same way.
#include "support/crash_model.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>

#include "fileops/copy_move.h"
#include "support/temp_dir.h"

namespace varnel::testing {
namespace {

using Kind = CrashOp::Kind;

// Steps a script takes through the recorder, as the code under test makes them.
void Put(PosixApi& os, const std::string& path, const std::string& bytes, bool sync) {
    const int fd = os.Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(os.Write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (sync) {
        ASSERT_EQ(os.Fsync(fd), 0);
    }
    ASSERT_EQ(os.Close(fd), 0);
}

void SyncFolder(PosixApi& os, const std::string& path) {
    const int fd = os.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(os.Fsync(fd), 0);
    ASSERT_EQ(os.Close(fd), 0);
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A folder "disk", the root the recorder watches, and "spool" beside it, outside.
struct Disk {
    TempDir dir;
    std::string root = dir / "disk";
    std::string spool = dir / "spool";
    explicit Disk(const Files& files = {}) {
        std::filesystem::create_directory(root);
        std::filesystem::create_directory(spool);
        for (const auto& [path, bytes] : files) {
            if (path.ends_with('/')) {
                std::filesystem::create_directories(root + "/" + path);
            } else {
                std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
                dir.Write("disk/" + path, bytes);
            }
        }
    }
    std::string operator/(const std::string& name) const { return root + "/" + name; }
};

void RenameIntoPlace(PosixApi& os, const Disk& disk) {
    Put(os, disk / "final.tmp", "new", true);
    ASSERT_EQ(os.Rename((disk / "final.tmp").c_str(), (disk / "final.txt").c_str()), 0);
}
void RenameIntoPlaceThenSyncFolder(PosixApi& os, const Disk& disk) {
    RenameIntoPlace(os, disk);
    SyncFolder(os, disk.root);
}

// A move between folders by copy: the new file in B, its data synced, then the
// source removed from A and A synced. Without a sync of B in between, B may come
// back without the file while A has lost it.
void MoveByCopy(PosixApi& os, const Disk& disk) {
    Put(os, disk / "B/x", "payload", true);
    ASSERT_EQ(os.Unlink((disk / "A/x").c_str()), 0);
    SyncFolder(os, disk / "A");
}
void MoveByCopySyncingTarget(PosixApi& os, const Disk& disk) {
    Put(os, disk / "B/x", "payload", true);
    SyncFolder(os, disk / "B");
    ASSERT_EQ(os.Unlink((disk / "A/x").c_str()), 0);
    SyncFolder(os, disk / "A");
}

void NewFileNeverSynced(PosixApi& os, const Disk& disk) { Put(os, disk / "new.txt", "draft", false); }
void RewriteAfterSync(PosixApi& os, const Disk& disk) {
    Put(os, disk / "x.txt", "two", true);
    Put(os, disk / "x.txt", "three", false);
}

void FolderChainSyncedInside(PosixApi& os, const Disk& disk) {
    for (const char* folder : {"a", "a/b", "a/b/c"}) ASSERT_EQ(os.Mkdir((disk / folder).c_str(), 0755), 0);
    Put(os, disk / "a/b/c/f.txt", "deep", true);
    SyncFolder(os, disk / "a/b/c");
}
void FolderChainSyncedToRoot(PosixApi& os, const Disk& disk) {
    FolderChainSyncedInside(os, disk);
    for (const char* folder : {"a/b", "a"}) SyncFolder(os, disk / folder);
    SyncFolder(os, disk.root);
}

void RenameThenUnrelatedFsync(PosixApi& os, const Disk& disk) {
    ASSERT_EQ(os.Rename((disk / "x.txt").c_str(), (disk / "y.txt").c_str()), 0);
    Put(os, disk / "z.txt", "zz2", true);
}

// The *at calls name their files through a folder's descriptor.
void CallsThroughFolderDescriptor(PosixApi& os, const Disk& disk) {
    const int folder = os.Open(disk.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    ASSERT_GE(folder, 0);
    const int fd = os.Openat(folder, "n.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os.Pwrite(fd, "made", 4, 0), 4);
    ASSERT_EQ(os.Fsync(fd), 0);
    ASSERT_EQ(os.Close(fd), 0);
    ASSERT_EQ(os.Unlinkat(folder, "old.txt", 0), 0);
    ASSERT_EQ(os.Unlinkat(folder, "gone", AT_REMOVEDIR), 0);
    ASSERT_EQ(os.Renameat2At(folder, "n.txt", folder, "m.txt", RENAME_NOREPLACE), 0);
    ASSERT_EQ(os.Fsync(folder), 0);
    ASSERT_EQ(os.Close(folder), 0);
}

// A file made in a folder the recorder does not watch, then moved in.
void ArrivalFromOutside(PosixApi& os, const Disk& disk) {
    Put(os, disk.spool + "/x.txt", "kept", true);
    ASSERT_EQ(os.Renameat2((disk.spool + "/x.txt").c_str(), (disk / "x.txt").c_str(), RENAME_NOREPLACE), 0);
    SyncFolder(os, disk.root);
}

// A folder holding a file, made outside and moved in whole.
void FolderArrivalFromOutside(PosixApi& os, const Disk& disk) {
    ASSERT_EQ(os.Mkdir((disk.spool + "/f").c_str(), 0755), 0);
    Put(os, disk.spool + "/f/y.txt", "inside", true);
    ASSERT_EQ(os.Rename((disk.spool + "/f").c_str(), (disk / "f").c_str()), 0);
    SyncFolder(os, disk.root);
}

enum class Outcome {
    LastHolds,        // after the last call, `path` is whole with `bytes`
    LastLacks,        // after the last call, `path` may be absent
    LastTorn,         // after the last call, `path` is there, not whole, with `bytes` durable
    NoCutLosesAFile,  // every file before is whole somewhere at every cut
    FirstLossAt,      // the first cut that loses a file is the one after call #`cut`
};

struct ScriptCase {
    const char* name;
    Files before;
    void (*script)(PosixApi&, const Disk&);
    CrashRule rule;
    Outcome outcome;
    std::string path;
    std::string bytes;
    std::size_t cut = 0;
};

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name << " under " << RuleName(c.rule); }

const Files kFileInA = {{"A/x", "payload"}, {"B/", ""}};

// The calls of MoveByCopy are: #1 open B/x, #2 write, #3 fsync B/x, #4 close,
// #5 unlink A/x, #6 fsync A.
const ScriptCase kCases[] = {
    {"RenameIntoPlace", {}, RenameIntoPlace, CrashRule::FsyncRule, Outcome::LastLacks, "final.txt", ""},
    {"RenameIntoPlace", {}, RenameIntoPlace, CrashRule::MetadataKept, Outcome::LastHolds, "final.txt", "new"},
    {"RenameIntoPlaceThenSyncFolder",
     {},
     RenameIntoPlaceThenSyncFolder,
     CrashRule::FsyncRule,
     Outcome::LastHolds,
     "final.txt",
     "new"},
    {"MoveByCopy", kFileInA, MoveByCopy, CrashRule::FsyncRule, Outcome::FirstLossAt, "", "", 6},
    {"MoveByCopy", kFileInA, MoveByCopy, CrashRule::FolderBlocksAnyOrder, Outcome::FirstLossAt, "", "", 5},
    {"MoveByCopy", kFileInA, MoveByCopy, CrashRule::MetadataKept, Outcome::NoCutLosesAFile, "", ""},
    {"MoveByCopy", kFileInA, MoveByCopy, CrashRule::OrderedJournal, Outcome::NoCutLosesAFile, "", ""},
    {"MoveByCopySyncingTarget", kFileInA, MoveByCopySyncingTarget, CrashRule::FsyncRule, Outcome::NoCutLosesAFile, "",
     ""},
    {"MoveByCopySyncingTarget", kFileInA, MoveByCopySyncingTarget, CrashRule::FolderBlocksAnyOrder,
     Outcome::NoCutLosesAFile, "", ""},
    {"MoveByCopySyncingTarget", kFileInA, MoveByCopySyncingTarget, CrashRule::OrderedJournal, Outcome::NoCutLosesAFile,
     "", ""},
    {"NewFileNeverSynced", {}, NewFileNeverSynced, CrashRule::MetadataKept, Outcome::LastTorn, "new.txt", ""},
    {"NewFileNeverSynced", {}, NewFileNeverSynced, CrashRule::FsyncRule, Outcome::LastLacks, "new.txt", ""},
    {"RewriteAfterSync", {{"x.txt", "one"}}, RewriteAfterSync, CrashRule::FsyncRule, Outcome::LastTorn, "x.txt", "two"},
    {"FolderChainSyncedInside",
     {},
     FolderChainSyncedInside,
     CrashRule::FsyncRule,
     Outcome::LastLacks,
     "a/b/c/f.txt",
     ""},
    {"FolderChainSyncedInside",
     {},
     FolderChainSyncedInside,
     CrashRule::MetadataKept,
     Outcome::LastHolds,
     "a/b/c/f.txt",
     "deep"},
    {"FolderChainSyncedToRoot",
     {},
     FolderChainSyncedToRoot,
     CrashRule::FsyncRule,
     Outcome::LastHolds,
     "a/b/c/f.txt",
     "deep"},
    {"RenameThenUnrelatedFsync",
     {{"x.txt", "xx"}, {"z.txt", "zz"}},
     RenameThenUnrelatedFsync,
     CrashRule::OrderedJournal,
     Outcome::LastHolds,
     "y.txt",
     "xx"},
    {"RenameThenUnrelatedFsync",
     {{"x.txt", "xx"}, {"z.txt", "zz"}},
     RenameThenUnrelatedFsync,
     CrashRule::FsyncRule,
     Outcome::LastLacks,
     "y.txt",
     ""},
    {"CallsThroughFolderDescriptor",
     {{"old.txt", "old"}, {"gone/", ""}},
     CallsThroughFolderDescriptor,
     CrashRule::FsyncRule,
     Outcome::LastHolds,
     "m.txt",
     "made"},
    {"CallsThroughFolderDescriptor",
     {{"old.txt", "old"}, {"gone/", ""}},
     CallsThroughFolderDescriptor,
     CrashRule::FsyncRule,
     Outcome::LastLacks,
     "old.txt",
     ""},
    {"ArrivalFromOutside", {}, ArrivalFromOutside, CrashRule::FsyncRule, Outcome::LastHolds, "x.txt", "kept"},
    {"FolderArrivalFromOutside",
     {},
     FolderArrivalFromOutside,
     CrashRule::FsyncRule,
     Outcome::LastHolds,
     "f/y.txt",
     "inside"},
};

::testing::AssertionResult Lacks(const CrashImage& crash, const std::string& path) {
    if (!crash.contains(path)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " is there";
}

::testing::AssertionResult TornWith(const CrashImage& crash, const std::string& path, const std::string& bytes) {
    const auto found = crash.find(path);
    if (found == crash.end()) return ::testing::AssertionFailure() << path << " is missing";
    if (found->second.whole) return ::testing::AssertionFailure() << path << " is whole";
    if (found->second.bytes != bytes) return ::testing::AssertionFailure() << path << " holds other bytes";
    return ::testing::AssertionSuccess();
}

class CrashModelScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(CrashModelScript, TellsDurableFromNot) {
    const ScriptCase& c = GetParam();
    const Disk disk(c.before);
    RecordingPosix os(disk.root);
    const BeforeImage before = ReadBefore(os.Roots());
    c.script(os, disk);
    if (HasFatalFailure()) return;
    const std::vector<CrashOp> ops = os.Operations();
    SCOPED_TRACE("trace:\n" + DescribeTrace(ops, os.Roots()));
    // The model, losing nothing, comes to the tree on disk: the recorder missed no call.
    EXPECT_TRUE(ReplaysToDisk(before, ops));

    const CrashRule rule = c.rule;
    switch (c.outcome) {
        case Outcome::LastHolds:
            EXPECT_TRUE(CheckLastCut(
                before, ops, rule, [&](const CrashImage& crash, const Cut&) { return Holds(crash, c.path, c.bytes); }));
            break;
        case Outcome::LastLacks: {
            // Some image of the last cut lacks the path.
            bool lacking = false;
            EXPECT_TRUE(ForEachCrash(before, ops, rule, [&](const CrashImage& crash, const Cut& cut) {
                lacking = lacking || (cut.Last() && Lacks(crash, c.path));
                return true;
            }));
            EXPECT_TRUE(lacking) << c.path << " lasts";
            break;
        }
        case Outcome::LastTorn:
            EXPECT_TRUE(CheckLastCut(before, ops, rule, [&](const CrashImage& crash, const Cut&) {
                return TornWith(crash, c.path, c.bytes);
            }));
            break;
        case Outcome::NoCutLosesAFile:
            EXPECT_TRUE(CheckEveryCut(before, ops, rule, [&](const CrashImage& crash, const Cut&) {
                return EveryFileWhole(before.image, crash);
            }));
            break;
        case Outcome::FirstLossAt: {
            const auto failing = FailingCuts(before, ops, rule, [&](const CrashImage& crash, const Cut&) {
                return EveryFileWhole(before.image, crash);
            });
            ASSERT_FALSE(failing.empty()) << "no cut loses a file";
            EXPECT_EQ(failing.front(), c.cut);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CrashModel, CrashModelScript, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             return std::string(info.param.name) + "_" + RuleName(info.param.rule) + "_" +
                                    std::to_string(info.index);
                         });

// What a test sees when a cut loses a file: where the power went, under which
// rule, the calls around the cut and the image.
TEST(CrashModel, FailureNamesCutRuleCallAndImage) {
    const Disk disk(kFileInA);
    RecordingPosix os(disk.root);
    const BeforeImage before = ReadBefore(os.Roots());
    MoveByCopy(os, disk);
    const auto result = CheckEveryCut(before, os, CrashRule::FsyncRule, [&](const CrashImage& crash, const Cut&) {
        return EveryFileWhole(before, crash);
    });
    ASSERT_FALSE(result);
    using ::testing::HasSubstr;
    EXPECT_THAT(result.message(), HasSubstr("lost, with no whole copy left: A/x \"payload\""));
    EXPECT_THAT(result.message(), HasSubstr("power cut after operation #6 of 6 under FsyncRule"));
    EXPECT_THAT(result.message(), HasSubstr("#6 fsync folder A\n  ---- power cut ----"));
    EXPECT_THAT(result.message(), HasSubstr("crash image:\n  A/\n  B/\n"));
}

// Without an fsync, a journal may hold any prefix of the renames made since.
TEST(CrashModel, OrderedJournalOffersEveryUncommittedPrefix) {
    const Disk disk(Files{{"a.txt", "aa"}});
    RecordingPosix os(disk.root);
    const BeforeImage before = ReadBefore(os.Roots());
    ASSERT_EQ(os.Rename((disk / "a.txt").c_str(), (disk / "b.txt").c_str()), 0);
    ASSERT_EQ(os.Rename((disk / "b.txt").c_str(), (disk / "c.txt").c_str()), 0);
    std::set<std::string> names;
    EXPECT_TRUE(
        ForEachCrash(before, os.Operations(), CrashRule::OrderedJournal, [&](const CrashImage& crash, const Cut& cut) {
            if (cut.Last()) {
                for (const auto& [path, entry] : crash) names.insert(path);
            }
            return true;
        }));
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// On a FAT stick a rename between folders writes two blocks, in either order or
// one without the other: the file may be in both folders or in neither.
TEST(CrashModel, FolderBlocksAnyOrderMixesFolders) {
    const Disk disk(Files{{"A/x", "xx"}, {"B/", ""}});
    RecordingPosix os(disk.root);
    const BeforeImage before = ReadBefore(os.Roots());
    ASSERT_EQ(os.Rename((disk / "A/x").c_str(), (disk / "B/x").c_str()), 0);
    std::set<std::string> places;
    EXPECT_TRUE(ForEachCrash(
        before, os.Operations(), CrashRule::FolderBlocksAnyOrder, [&](const CrashImage& crash, const Cut& cut) {
            if (cut.Last()) {
                places.insert(std::string(crash.contains("A/x") ? "A" : "-") + (crash.contains("B/x") ? "B" : "-"));
            }
            return true;
        }));
    EXPECT_EQ(places, (std::set<std::string>{"--", "A-", "-B", "AB"}));
}

// A real copy through the recorder: its data is synced before the name is made,
// so under rules that keep names in order the target is never seen torn.
TEST(CrashModel, RecordsCopyFileNoReplace) {
    const Disk disk(Files{{"source.txt", "payload"}, {"out/", ""}});
    RecordingPosix os(disk.root);
    const BeforeImage before = ReadBefore(os.Roots());
    ASSERT_TRUE(CopyFileNoReplace(disk / "source.txt", disk / "out/copy.txt", os));
    const std::vector<CrashOp> ops = os.Operations();
    SCOPED_TRACE("trace:\n" + DescribeTrace(ops, os.Roots()));
    EXPECT_TRUE(ReplaysToDisk(before, ops));

    const auto synced = std::ranges::find_if(
        ops, [](const CrashOp& op) { return op.kind == Kind::FsyncFile && op.bytes == "payload"; });
    ASSERT_NE(synced, ops.end()) << "no fsync of the copied bytes";
    const std::string target = before.roots[0].path + "/out/copy.txt";
    const auto named = std::find_if(synced, ops.end(), [&](const CrashOp& op) {
        return (op.kind == Kind::Rename || op.kind == Kind::Link) && op.to == target;
    });
    EXPECT_NE(named, ops.end()) << "no name made for the target after the fsync";

    for (const CrashRule rule : {CrashRule::MetadataKept, CrashRule::OrderedJournal}) {
        EXPECT_TRUE(CheckEveryCut(before, ops, rule, [&](const CrashImage& crash, const Cut&) {
            return crash.contains("out/copy.txt") ? Holds(crash, "out/copy.txt", "payload")
                                                  : ::testing::AssertionSuccess();
        }));
    }
    for (const CrashRule rule : kEveryCrashRule) {
        EXPECT_TRUE(CheckEveryCut(before, ops, rule,
                                  [&](const CrashImage& crash, const Cut&) { return EveryFileWhole(before, crash); }));
    }
}

// Calls from several threads are recorded in one order the model can replay.
TEST(CrashModel, RecorderKeepsOneOrderAcrossThreads) {
    const Disk disk;
    RecordingPosix os(disk.root);
    const BeforeImage before = ReadBefore(os.Roots());
    constexpr int kThreads = 4;
    constexpr int kFiles = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string folder = disk / ("t" + std::to_string(t));
            ASSERT_EQ(os.Mkdir(folder.c_str(), 0755), 0);
            for (int f = 0; f < kFiles; ++f) {
                const std::string name = folder + "/f" + std::to_string(f);
                Put(os, name, name, true);
                ASSERT_EQ(os.Rename(name.c_str(), (name + ".done").c_str()), 0);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<CrashOp> ops = os.Operations();
    EXPECT_TRUE(ReplaysToDisk(before, ops));
    EXPECT_EQ(std::ranges::count(ops, Kind::FsyncFile, &CrashOp::kind), kThreads * kFiles);
    EXPECT_TRUE(CheckLastCut(before, ops, CrashRule::MetadataKept, [&](const CrashImage& crash, const Cut&) {
        for (int t = 0; t < kThreads; ++t) {
            for (int f = 0; f < kFiles; ++f) {
                const std::string name = "t" + std::to_string(t) + "/f" + std::to_string(f);
                if (auto held = Holds(crash, name + ".done", disk / name); !held) return held;
            }
        }
        return ::testing::AssertionSuccess();
    }));
}

}  // namespace
}  // namespace varnel::testing
