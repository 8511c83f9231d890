// A copy, move or folder chain that fails says why with the reason the system gave
// at the step that failed: never another step's reason, a stale errno, or a
// generic text; and a tree that did not go whole is never reported as done.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/copy_move.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Call = testing::FaultyPosix::Call;

// Puts a file where the chain is about to make a folder, as another program
// might between the look and the mkdir.
struct FileAppears : PosixApi {
    std::string at;
    int Mkdir(const char* path, mode_t mode) override {
        if (at == path) std::ofstream(at) << "x";
        return PosixApi::Mkdir(path, mode);
    }
};

TEST(TransferReasons, AFolderChainStopsWithTheReasonOfTheLevelThatFailed) {
    for (const int error : {EACCES, ENOSPC, EROFS, ENAMETOOLONG, EDQUOT, EEXIST, EIO}) {
        SCOPED_TRACE(SystemErrorReason(error));
        TempDir dir;
        testing::FaultyPosix os;
        os.FailOn(Call::Mkdir, error, dir / "a/b");
        std::vector<std::string> created;
        const auto made = MakeFolderChain(dir / "a/b/c/f.txt", created, os);
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().code, error);
        EXPECT_EQ(made.error().path, dir / "a/b");
        EXPECT_EQ(FailureReason(made.error()), SystemErrorReason(error));
        EXPECT_EQ(created, std::vector<std::string>{dir / "a"});
        EXPECT_FALSE(fs::exists(dir / "a/b"));
    }
}

TEST(TransferReasons, AFolderChainThroughAFileOrALinkSaysSo) {
    struct Case {
        const char* what;
        std::string path;  // below the work folder
        std::string stopsAt;
        int error;
    };
    TempDir dir;
    dir.Write("file", "x");
    fs::create_symlink(dir / "missing", dir / "dangling");
    const Case cases[] = {
        {"a level that is a file", "file/below/f", "file", ENOTDIR},
        {"a level that is a dangling link", "dangling/below/f", "dangling", EEXIST},
        {"a level whose name is too long", std::string(300, 'n') + "/f", std::string(300, 'n'), ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> created;
        errno = EEXIST;  // a stale errno never stands in for the reason
        const auto made = MakeFolderChain(dir / c.path, created);
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().code, c.error);
        EXPECT_EQ(made.error().path, dir / c.stopsAt);
        EXPECT_TRUE(created.empty());
    }
    // A file put where a folder was about to be made.
    FileAppears os;
    os.at = dir / "late";
    std::vector<std::string> created;
    const auto made = MakeFolderChain(dir / "late/below/f", created, os);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().code, ENOTDIR);
    EXPECT_EQ(dir.Read("late"), "x");
    const auto relative = MakeFolderChain("relative/f", created);
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error().code, EINVAL);
}

// A normal user's chain through a folder only root may write: "权限不足", named at
// the first level it could not make.
TEST(TransferReasons, AFolderChainANormalUserMayNotMakeSaysPermission) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directory(dir / "locked");
    const testing::ChildOutcome outcome = testing::RunInChild([&] {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        std::vector<std::string> created;
        const auto made = MakeFolderChain(dir / "locked/a/b/f", created);
        if (made) return 3;
        if (made.error().code != EACCES || made.error().path != dir / "locked/a") return 4;
        return FailureReason(made.error()) == "权限不足" && created.empty() ? 0 : 5;
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir / "locked/a"));
}

// A share whose server is gone answers every look below its mount point with the
// failure (ENOTCONN, or EIO from a failing disk), while a mkdir of the mount point
// is answered by the folder above it: EEXIST. A folder chain, a copy or move onto
// the share, and a move from it name the failure, never a taken name; nothing
// else is touched.
TEST(TransferReasons, ADeadShareIsNamedNeverATakenName) {
    struct Case {
        const char* what;
        const char* source;  // below the work folder; "share/..." lies on the share
        const char* target;
        bool copy;
        const char* stopsAt;  // the path the failure names
    };
    const Case cases[] = {
        {"a file copied onto it", "f.txt", "share/dst/f.txt", true, "share"},
        {"a file moved onto it", "f.txt", "share/dst/f.txt", false, "share"},
        {"a folder moved onto it", "src", "share/dst/src", false, "share"},
        {"a folder copied onto it", "src", "share/dst/src", true, "share"},
        {"a file moved from it", "share/g.txt", "out/g.txt", false, "share/g.txt"},
    };
    for (const int error : {ENOTCONN, EIO}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + SystemErrorReason(error));
            TempDir dir;
            dir.Write("f.txt", "content");
            fs::create_directories(dir / "src");
            dir.Write("src/f.txt", "content");
            fs::create_directories(dir / "share");
            dir.Write("share/g.txt", "on the share");
            const auto before = testing::FullTreeListing(dir.Path());
            testing::FaultyPosix os;
            os.ShareGone(dir / "share", error);
            std::vector<std::string> created;
            if (std::string(c.target).starts_with("share/")) {
                const auto chain = MakeFolderChain(dir / c.target, created, os);
                ASSERT_FALSE(chain.has_value());
                EXPECT_EQ(chain.error().code, error);
                EXPECT_EQ(chain.error().path, dir / c.stopsAt);
            }
            std::vector<std::string> failed;
            std::vector<Error> why;
            EXPECT_FALSE(CopyOrMovePath(dir / c.source, dir / c.target, c.copy, created, failed, os, nullptr, &why));
            ASSERT_EQ(why.size(), 1u);
            EXPECT_EQ(why.front().code, error);
            EXPECT_EQ(FailureReason(why.front()), SystemErrorReason(error));
            EXPECT_EQ(why.front().path, dir / c.stopsAt);
            EXPECT_TRUE(created.empty());
            EXPECT_EQ(testing::FullTreeListing(dir.Path()), before);
        }
    }
}

// A folder the system refuses to rename for another reason than another file
// system (EXDEV) is not copied instead: the refusal is the reason, and the
// folder stays whole where it was.
TEST(TransferReasons, AFolderRenameRefusedIsNotCopiedInstead) {
    for (const int error : {EACCES, EBUSY, ENOSPC, EDQUOT}) {
        SCOPED_TRACE(SystemErrorReason(error));
        TempDir dir;
        fs::create_directories(dir / "src/sub");
        dir.Write("src/sub/f.txt", "content");
        fs::create_directories(dir / "out");
        const auto before = testing::FullTreeListing(dir.Path());
        testing::FaultyPosix os;
        os.Fail(Call::Renameat2, error);
        std::vector<std::string> created;
        std::vector<std::string> failed;
        std::vector<Error> why;
        EXPECT_FALSE(CopyOrMovePath(dir / "src", dir / "out/src", false, created, failed, os, nullptr, &why));
        ASSERT_EQ(why.size(), 1u);
        EXPECT_EQ(why.front().code, error);
        EXPECT_EQ(failed, std::vector<std::string>{dir / "src"});
        EXPECT_EQ(testing::FullTreeListing(dir.Path()), before);
    }
}

// Each way a copy or move fails, at each step: the failed path and the reason of
// that step, in the same order; nothing reported as done.
TEST(TransferReasons, CopiesAndMovesCarryTheReasonOfTheStepThatFailed) {
    struct Case {
        const char* what;
        bool folder;  // the source is a folder "src" holding "f.txt", else the file "f.txt"
        bool copy;
        testing::FaultyPosix::Fault fault;
        const char* failAt;  // the target path whose call fails ("" for every call)
        int error;           // the errno the failure carries
        int passing = 0;     // calls of that kind that pass first
    };
    const Case cases[] = {
        {"file copy, new folder refused", false, true, {Call::Mkdir, EACCES}, "out/new", EACCES},
        {"file copy, no space for a new folder", false, true, {Call::Mkdir, ENOSPC}, "out/new", ENOSPC},
        {"file copy, read-only file system", false, true, {Call::Mkdir, EROFS}, "out/new", EROFS},
        {"file copy, name too long", false, true, {Call::Mkdir, ENAMETOOLONG}, "out/new", ENAMETOOLONG},
        {"file copy, disk full while writing", false, true, {Call::Write, ENOSPC}, "", ENOSPC},
        {"file copy, the copy's size unreadable", false, true, {Call::Fstat, EIO}, "", EIO, 1},
        {"file move, rename refused", false, false, {Call::Renameat2, EACCES}, "", EACCES},
        {"file move, new folder refused", false, false, {Call::Mkdir, EACCES}, "out/new", EACCES},
        {"folder copy, disk full while writing", true, true, {Call::Write, ENOSPC}, "", ENOSPC},
        {"folder copy, folder refused", true, true, {Call::Mkdir, EACCES}, "out/new/src", EACCES},
        {"folder copy, listing fails", true, true, {Call::Readdir, EIO}, "", EIO},
        {"folder move, renames refused", true, false, {Call::Renameat2, EROFS}, "", EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "out");
        const std::string source = c.folder ? dir / "src" : dir / "f.txt";
        if (c.folder) {
            fs::create_directory(dir / "src");
            dir.Write("src/f.txt", "content");
        } else {
            dir.Write("f.txt", "content");
        }
        const std::string target = dir / ("out/new/" + fs::path(source).filename().string());
        testing::FaultyPosix os;
        if (*c.failAt != '\0') {
            os.FailOn(c.fault.call, c.fault.error, dir / c.failAt);
        } else if (c.passing > 0) {
            os.FailAfter(c.fault.call, c.fault.error, c.passing);
        } else {
            os.Fail(c.fault);
        }
        std::vector<std::string> created;
        std::vector<std::string> failed;
        std::vector<Error> why;
        EXPECT_FALSE(CopyOrMovePath(source, target, c.copy, created, failed, os, nullptr, &why));
        ASSERT_FALSE(failed.empty());
        ASSERT_EQ(why.size(), failed.size());
        EXPECT_EQ(why.front().code, c.error);
        EXPECT_EQ(FailureReason(why.front()), SystemErrorReason(c.error));
        // The source keeps its content wherever it did not arrive whole.
        const std::string kept = c.folder ? "src/f.txt" : "f.txt";
        if (fs::exists(dir / kept)) {
            EXPECT_EQ(dir.Read(kept), "content");
        }
        if (fs::exists(target) && !c.folder) {
            EXPECT_EQ(dir.Read("out/new/f.txt"), "content");
        }
        EXPECT_TRUE(fs::exists(dir / kept) || fs::exists(target + (c.folder ? "/f.txt" : "")));
    }
}

}  // namespace
}  // namespace varnel
