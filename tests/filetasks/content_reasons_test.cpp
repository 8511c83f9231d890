// A content task's row that fails at any step shows "×" with the reason the system
// gave for that step, logs the same reason, and leaves the file byte for byte,
// with its mode, as it was.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content_run.h"
#include "filetasks/content_replace.h"
#include "filetasks/content_rewrite.h"
#include "filetasks/content_text.h"
#include "platform/mapped_file.h"
#include "runs/rename_step.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/file_rewrites.h"
#include "support/lazy_mount.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using Call = testing::FaultyPosix::Call;

TEST(ContentReasons, AFailedRowShowsAndLogsTheSystemsReasonAndKeepsTheFile) {
    struct Case {
        const char* step;
        Call call;
        int error;
        int passing = 0;  // calls of that kind that pass first
    };
    const Case cases[] = {
        {"open", Call::Open, EACCES},
        {"open", Call::Open, EMFILE},
        {"status", Call::Stat, EACCES},
        {"status", Call::Stat, EIO},
        {"status before the rewrite", Call::Stat, EOVERFLOW, 1},
        {"status of the open file", Call::Fstat, EIO},
        {"temporary file", Call::Open, ENOSPC, 1},
        {"temporary file", Call::Open, EROFS, 1},
        {"write", Call::Write, ENOSPC},
        {"write", Call::Write, EDQUOT},
        {"write", Call::Write, EIO},
        {"sync", Call::Fsync, EIO},
        {"sync", Call::Fsync, ENOSPC},
        {"close", Call::Close, EIO},
        {"rename", Call::Rename, EROFS},
        {"rename", Call::Rename, EBUSY},
        {"rename", Call::Rename, EACCES},
    };
    const std::string original = "keep these bytes\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + ": " + SystemErrorReason(c.error));
        testing::TempDir dir;
        dir.Write("a.txt", original);
        ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
        testing::ContentRun run(dir);
        run.AddRow(dir.Path() + "/", "a.txt");
        testing::FaultyPosix os;
        if (c.passing > 0) {
            os.FailAfter(c.call, c.error, c.passing);
        } else {
            os.Fail(c.call, c.error);
        }
        RunRows rows = run.Rows();
        RunContentRows(
            *run.run, rows,
            [](const ContentRow&, std::string_view, ContentSink& out) -> std::expected<bool, Error> {
                if (auto written = out.Write("new bytes\n"); !written) return std::unexpected(written.error());
                return true;
            },
            os);
        const std::string reason = SystemErrorReason(c.error);
        EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + reason);
        ASSERT_EQ(run.run->FailureReasons().size(), 1u);
        EXPECT_EQ(run.run->FailureReasons().front(), reason);
        EXPECT_EQ(dir.Read("a.txt"), original);
        EXPECT_EQ(fs::status(dir / "a.txt").permissions(), fs::perms(0640));
        EXPECT_TRUE(run.run->TakeRecord().Entries<ContentEntry>().empty());
    }
}

// An undo that may not look at the rewritten file says "权限不足", not that the
// file changed since; root's undo then gives back every byte.
TEST(ContentReasons, AnUndoThatMayNotLookAtTheFileSaysPermission) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directory(dir / "locked");
    dir.Write("locked/a.txt", "old bytes\n");
    testing::ContentRun run(dir);
    run.AddRow(dir / "locked/", "a.txt");
    RunRows rows = run.Rows();
    RunContentRows(*run.run, rows,
                   [](const ContentRow&, std::string_view, ContentSink& out) -> std::expected<bool, Error> {
                       if (auto written = out.Write("new bytes\n"); !written) return std::unexpected(written.error());
                       return true;
                   });
    ASSERT_EQ(run.Status(0), kStatusDone);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0700), 0);
    UndoRecord record = run.run->TakeRecord();
    const testing::ChildOutcome outcome = testing::RunInChild([&] {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        UndoRecord mine = record;
        const UndoOutcome refused = ReplayUndoRecord(mine, EveryUndoKindHooks());
        if (refused.failedPaths != std::vector<std::string>{dir / "locked/a.txt"}) return 3;
        return refused.failureReasons.front() == "权限不足" ? 0 : 4;
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(dir.Read("locked/a.txt"), "new bytes\n");
    EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
    EXPECT_EQ(dir.Read("locked/a.txt"), "old bytes\n");
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// A mapped file's status as each case has it once one of its pages could not be
// read: what the file says now decides why its bytes are not what it holds.
class StatusAfterAFault : public PosixApi {
public:
    enum class Now {
        AsItIs,        // the real answer
        AsOpened,      // the file as it was when it was opened
        WrittenAgain,  // its old size, another modification time
        NotConnected,  // the share is gone
    };
    explicit StatusAfterAFault(Now now) : m_now(now) {}

    // The first status read is the mapped file's, as it is opened; every later one
    // of that descriptor comes after the fault.
    int Fstat(int fd, struct stat* out) override {
        if (m_file < 0 || fd != m_file || m_now == Now::AsItIs) {
            const int result = PosixApi::Fstat(fd, out);
            if (result == 0 && m_file < 0) {
                m_file = fd;
                m_opened = *out;
            }
            return result;
        }
        if (m_now == Now::NotConnected) {
            errno = ENOTCONN;
            return -1;
        }
        *out = m_opened;
        if (m_now == Now::WrittenAgain) ++out->st_mtim.tv_sec;
        return 0;
    }

private:
    Now m_now;
    int m_file = -1;
    struct stat m_opened {};
};

// A page of a mapped file that cannot be read reads as zeros: whatever the edit
// made of them (no text, nothing to do) is thrown away, and the row says why the
// bytes were not there, as the file tells after the fault.
TEST(ContentReasons, AnEditOfPagesThatCouldNotBeReadFailsWithWhyNotWhatTheZerosSeemed) {
    using Now = StatusAfterAFault::Now;
    const struct {
        const char* what;
        Now now;
        const char* reason;
    } cases[] = {
        {"the file stayed as it was: the medium failed", Now::AsOpened, "读写出错"},
        {"another program cut it short", Now::AsItIs, "文件在编辑时被其他程序截短"},
        {"cut and written again to its old size", Now::WrittenAgain, "文件在编辑时被其他程序改变"},
        {"the share is gone", Now::NotConnected, "共享或设备已断开连接"},
    };
    std::string text;
    while (text.size() < (std::size_t{1} << 20)) text += "甲乙丙 foo\n";
    // Cut at a page's end, every page after the first fails.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (const auto& c : cases) {
        // Two names: the file is rewritten in place, not replaced.
        for (const auto& [judged, twoNames] : {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
            SCOPED_TRACE(std::string(c.what) + (judged ? ", the text judged" : ", nothing to do") +
                         (twoNames ? ", two names" : ""));
            testing::TempDir dir;
            dir.Write("big.txt", text);
            std::vector<std::string> names{"big.txt"};
            if (twoNames) {
                fs::create_hard_link(dir / "big.txt", dir / "other.txt");
                names.push_back("other.txt");
            }
            StatusAfterAFault os(c.now);
            auto mapped = MappedFile::Open(dir / "big.txt", os, 0);
            ASSERT_TRUE(mapped);
            const std::string_view bytes = mapped->Bytes();
            UndoSpool spool(dir / "spool");
            const auto rewritten = testing::RewriteFileStreamed(
                dir / "big.txt", bytes, &*mapped,
                [&](ContentSink& out) -> std::expected<bool, Error> {
                    // The pages past the first fail from here on.
                    if (::truncate((dir / "big.txt").c_str(), static_cast<off_t>(page)) != 0) {
                        return std::unexpected(Error{errno, "", {}});
                    }
                    if (!judged) return std::count(bytes.begin(), bytes.end(), 'x') != 0;
                    return EditFileText(
                        bytes, out,
                        [](std::string_view all, TextEncoding, TextWriter& w) -> std::expected<bool, Error> {
                            if (auto put = w.Append(all); !put) return std::unexpected(put.error());
                            if (auto put = w.Append("!"); !put) return std::unexpected(put.error());
                            return true;
                        });
                },
                &spool, os);
            ASSERT_FALSE(rewritten);
            EXPECT_EQ(FailureReason(rewritten.error()), c.reason);
            EXPECT_EQ(dir.Read("big.txt"), text.substr(0, page));
            EXPECT_EQ(Names(dir.Path()), names);
        }
    }
}

// A replace in a file larger than what is read whole (so mapped) on a medium whose
// reads fail past 40 MB: the row says 读写出错, not that the zeros where the pages
// failed make the file no text, and the file is left as it was, every byte.
TEST(ContentReasons, AReplaceInAFileTheMediumFailsToReadSaysSoAndKeepsTheFile) {
    constexpr long long kFailFrom = 40LL << 20;
    testing::LazyMount mount(kFailFrom);
    if (!mount.unavailable.empty()) GTEST_SKIP() << "no failing medium to read from: " << mount.unavailable;
    std::string text;
    text.reserve(MappedFile::kMapFrom + (std::size_t{1} << 20));
    while (text.size() < MappedFile::kMapFrom + (std::size_t{1} << 20)) text += "甲乙丙 foo\n";
    // Put on the medium while it is off, faster than written through it.
    ASSERT_TRUE(mount.CutPower());
    std::ofstream(mount.image + "/big.txt", std::ios::binary) << text;
    ASSERT_TRUE(mount.Mount());
    const std::string path = mount.path + "/big.txt";
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    testing::TempDir cache;
    testing::ContentRun run(cache);
    run.AddRow(mount.path + "/", "big.txt");
    RunRows rows = run.Rows();
    ContentReplaceParams params;
    params.findText = "foo";
    params.replaceText = "bar";
    params.globalMatch = true;
    RunContentReplaceTask(*run.run, rows, params);
    EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " 读写出错");
    EXPECT_EQ(run.run->FailureReasons(), std::vector<std::string>{"读写出错"});
    EXPECT_TRUE(run.run->TakeRecord().Entries<ContentEntry>().empty());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Names(mount.path), std::vector<std::string>{"big.txt"});
    ASSERT_TRUE(mount.Recover());
    std::ifstream in(path, std::ios::binary);
    std::string back(text.size() + 1, '\0');
    in.read(back.data(), static_cast<std::streamsize>(back.size()));
    back.resize(static_cast<std::size_t>(in.gcount()));
    EXPECT_TRUE(back == text);
}

}  // namespace
}  // namespace varnel
