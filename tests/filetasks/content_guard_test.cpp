// A content rewrite keeps what another program did meanwhile, never writes a file
// the user may not or should not write, and keeps owner, mode and identity.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "content_run.h"
#include "filetasks/content_rewrite.h"
#include "platform/mapped_file.h"
#include "support/file_rewrites.h"
#include "support/folder_names.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::RewriteFileContent;
using testing::RewriteFileStreamed;
using testing::SortedNames;

// Opens in append mode so the bytes already there stay and the line goes at the end; the temporary
// stream is flushed and closed when the statement ends, so the line is in the file before the
// caller's next step.
void Append(const std::string& path, const std::string& line) {
    std::ofstream(path, std::ios::app | std::ios::binary) << line;
}

// Each case rewrites a file of c.size 'a' bytes to c.size 'b' bytes and appends a line from
// outside half way through. The rewrite must fail with kChangedMeanwhile, the file must hold the
// old bytes plus that line, no extra name may appear in the folder, and the journal must be left
// absent or empty.
TEST(ContentGuard, AnotherProgramsAppendDuringARewriteFailsTheRowAndIsKept) {
    const struct {
        const char* what;
        std::size_t size;
        // Adds a second hard link to the same file; the existing case title ties two names to a
        // rewrite in place.
        bool twoNames;
        bool mapped;
    } cases[] = {
        {"one name, read", 4000, false, false},
        {"one name, mapped", 300000, false, true},
        {"two names, written in place", 4000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        testing::TempDir cache;
        // TempDir's operator/ yields something convertible to std::string, so the full path can be
        // handed to Append and to RewriteFileStreamed.
        const std::string path = dir / "log.txt";
        const std::string before(c.size, 'a');
        dir.Write("log.txt", before);
        // other.txt and log.txt are then one inode, and the expected folder listing at the end
        // includes both names.
        if (c.twoNames) fs::create_hard_link(path, dir / "other.txt");
        // The cases marked mapped pass 0 as the last argument, the others MappedFile::kMapFrom;
        // the source then gives the bytes the rewrite treats as the file's current content.
        auto source = MappedFile::Open(path, SystemPosix(), c.mapped ? 0 : MappedFile::kMapFrom);
        ASSERT_TRUE(source);
        // Spool and journal live in a second TempDir, so the listing of dir at the end sees only
        // the file's own names.
        UndoSpool spool(cache / "undo");
        WriteJournal journal(cache / "journal");
        // Half way through the new content, another program appends a line.
        const auto rewritten = RewriteFileStreamed(
            path, source->Bytes(), &*source,
            [&](ContentSink& out) -> std::expected<bool, Error> {
                // Half the new content goes out before the append, so the change from outside
                // lands while the rewrite is under way, not before it starts; 4000 gives two
                // writes of 2000, 300000 two of 150000.
                if (auto w = out.Write(std::string(c.size / 2, 'b')); !w) return std::unexpected(w.error());
                Append(path, "appended line\n");
                if (auto w = out.Write(std::string(c.size / 2, 'b')); !w) return std::unexpected(w.error());
                return true;
            },
            &spool, SystemPosix(), journal);
        // The rewrite must return an error, not a result with a failure flag.
        ASSERT_FALSE(rewritten);
        EXPECT_EQ(rewritten.error().code, Error::kChangedMeanwhile);
        EXPECT_EQ(FailureReason(rewritten.error()), "文件在编辑时被其他程序改变");
        // Old bytes plus the appended line: the rewrite neither replaced the file nor cut off what
        // the other program wrote.
        EXPECT_TRUE(dir.Read("log.txt") == before + "appended line\n");
        std::vector<std::string> names{"log.txt"};
        if (c.twoNames) names.push_back("other.txt");
        // Only the original names remain, so no temporary file was left behind.
        EXPECT_EQ(SortedNames(dir.Path()), names);
        // Either no journal folder was made or it holds nothing.
        EXPECT_TRUE(!fs::exists(cache / "journal") || SortedNames(cache / "journal").empty());
    }
}

// Two rows go through RunContentRows: the edit appends "more" to changing.txt after its bytes were
// read, and locked.txt is 0444. Both must fail with their own reason in the status, stay with
// their content as the expectations give it, leave no undo entry, and appear in FailedPaths in row
// order.
TEST(ContentGuard, TheRowOfAFileChangedMeanwhileOrReadOnlyFailsWithItsReason) {
    testing::TempDir dir;
    dir.Write("changing.txt", "abc");
    dir.Write("locked.txt", "abc");
    ::chmod((dir / "locked.txt").c_str(), 0444);
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "changing.txt");
    run.AddRow(dir.Path(), "locked.txt");
    RunRows rows = run.Rows();
    RunContentRows(*run.run, rows,
                   [&](const ContentRow& row, std::string_view bytes, ContentSink& out) -> std::expected<bool, Error> {
                       // The append happens inside the edit, after the row's bytes were taken, so
                       // the file on disk no longer matches what the edit was given.
                       if (row.path.ends_with("changing.txt")) Append(row.path, "more");
                       // Writes the old bytes plus "d", so the new content differs from the old
                       // and a rewrite is actually attempted.
                       if (!out.Write(bytes) || !out.Write("d")) return std::unexpected(Error{EIO, "write", row.path});
                       return true;
                   });
    EXPECT_EQ(run.Status(0), "× 文件在编辑时被其他程序改变");
    EXPECT_EQ(run.Status(1), "× 文件只读");
    // "more" from outside is kept and the edit's "d" was never written.
    EXPECT_EQ(dir.Read("changing.txt"), "abcmore");
    EXPECT_EQ(dir.Read("locked.txt"), "abc");
    // A failed row records no content entry, so undo has nothing to replay for either file.
    EXPECT_TRUE(run.run->Record().Entries<ContentEntry>().empty());
    EXPECT_EQ(run.run->FailedPaths(), (std::vector<std::string>{dir / "changing.txt", dir / "locked.txt"}));
}

// What a permission case looks at: who owns the file, its mode and identity.
struct FileState {
    // Owner, group, mode, inode and content are compared together through the defaulted
    // operator==.
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    // A changed inode shows the file was replaced by a new one rather than written in place.
    ino_t inode = 0;
    std::string content;
    bool operator==(const FileState&) const = default;
};

// The stat result is not checked: info starts zeroed, so a failed stat yields zero fields, and an
// unreadable file yields empty content. The mode is masked with 07777 so only permission, set-id
// and sticky bits are compared, not the file type bits.
FileState StateOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    std::ifstream in(path, std::ios::binary);
    return {info.st_uid, info.st_gid, info.st_mode & 07777, info.st_ino,
            std::string(std::istreambuf_iterator<char>(in), {})};
}

// What the child saw: the rewrite's error code (0: done) and the file afterwards,
// then whether undo brought it back.
struct ChildReport {
    // 0 when the rewrite returned a value without failure, EIO when it returned a value with
    // failure set, otherwise the error's own code.
    int code = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    // Whether the file held exactly the new content right after the rewrite, as the child saw it.
    bool contentNew = false;
    // Stays false unless the rewrite produced an undo entry and replaying it reported no failed
    // paths.
    bool undone = false;
};

// Serves both as the owner of the user's files and as every id the child drops to for Who::User.
constexpr uid_t kNobody = 65534;

// Runs only as root. Each case gives a file and its folder an owner and mode, then forks a child
// that drops to kNobody for Who::User (or stays root), rewrites the file, replays the undo, and
// sends a ChildReport through a pipe. The parent checks that owner, group and mode never change,
// that the content changes only on success, and that the inode stays the same where sameInode is
// set.
TEST(ContentGuard, PermissionsOwnerAndSpecialBitsAsANormalUserAndAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the files of other users";
    enum class Who { User, Root };
    const struct {
        const char* what;
        Who who;
        uid_t owner;
        mode_t mode;
        mode_t folderMode;
        uid_t folderOwner;
        int code;        // 0: rewritten
        // The inode is compared only when this is true; cases with false may replace the file with
        // a new inode.
        bool sameInode;  // written in place
    } cases[] = {
        {"a user's own 0444 file", Who::User, kNobody, 0444, 0777, 0, Error::kReadOnly, true},
        {"root's 0644 file the user may not write", Who::User, 0, 0644, 0777, 0, Error::kReadOnly, true},
        {"root's 0666 file keeps its owner", Who::User, 0, 0666, 0777, 0, 0, true},
        {"a user's file in a 0555 folder", Who::User, kNobody, 0644, 0555, 0, 0, true},
        {"a user's file in the user's folder", Who::User, kNobody, 0640, 0755, kNobody, 0, false},
        {"root's 0444 file", Who::Root, 0, 0444, 0755, 0, Error::kReadOnly, true},
        {"another user's 6755 file keeps its special bits", Who::Root, 1234, 06755, 0755, 0, 0, false},
        {"root's file in a 0555 folder", Who::Root, 0, 0644, 0555, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir top;
        // The top folder must be searchable by the dropped user so the child can reach the cache
        // and the folder inside it.
        ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
        const std::string cache = top / "cache";
        const std::string folder = top / "folder";
        fs::create_directory(cache);
        fs::create_directory(folder);
        // The cache belongs to whoever runs the rewrite, so the child can create its spool and
        // journal there.
        const uid_t runner = c.who == Who::User ? kNobody : 0;
        ASSERT_EQ(::chown(cache.c_str(), runner, runner), 0);
        const std::string path = folder + "/file.txt";
        const std::string before = "old content\n";
        const std::string after = "the new content\n";
        // The file is written while the folder still has its default mode, before the folder's
        // owner and mode are set at 176–177; a 0555 folder would stop file.txt from being created.
        std::ofstream(path) << before;
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        // Taken by the parent as root, before the child does anything, as the reference for every
        // later check.
        const FileState start = StateOf(path);

        // The child has its own address space, so its result comes back as the raw bytes of a
        // ChildReport, which holds only plain fields.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Runs in the child only; exit code 2 means the ids could not be dropped, which the
        // parent's exit check at 219 turns into a failure.
        if (child == 0) {
            ::close(fds[0]);
            // A normal user's ids, as setpriv --reuid --regid --clear-groups gives.
            if (c.who == Who::User && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                       ::setresuid(kNobody, kNobody, kNobody) != 0)) {
                ::_exit(2);
            }
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);  // undo's journal too
            // Written only after the inner block below has ended, so UndoSpool and WriteJournal
            // are destroyed before ::_exit, which runs no destructors.
            ChildReport report;
            {
                UndoSpool spool(cache + "/undo");
                WriteJournal journal(cache + "/journal");
                // The rewrite runs with the child's ids, and its error code decides report.code on
                // the next line.
                auto rewritten = RewriteFileContent(path, before, after, &spool, SystemPosix(), journal);
                report.code = rewritten ? (rewritten->failure ? EIO : 0) : rewritten.error().code;
                // The child reads the file's state itself, right after the rewrite and before any
                // undo.
                const FileState now = StateOf(path);
                report.owner = now.owner;
                report.group = now.group;
                report.mode = now.mode;
                report.inode = now.inode;
                report.contentNew = now.content == after;
                // Undo replays in the same process and with the same ids that did the rewrite.
                if (rewritten && rewritten->entry) {
                    UndoRecord record;
                    record.Entries<ContentEntry>().push_back(*rewritten->entry);
                    report.undone = ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty();
                }
            }
            (void)!::write(fds[1], &report, sizeof report);
            ::_exit(0);
        }
        ::close(fds[1]);
        ChildReport report;
        // A short read means the child ended before writing its report.
        ASSERT_EQ(::read(fds[0], &report, sizeof report), static_cast<ssize_t>(sizeof report));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Any exit code other than 0 fails the case, including code 2 when the ids could not be
        // dropped.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        EXPECT_EQ(report.code, c.code);
        // Owner and mode stay whatever was done; the content is new only when done.
        EXPECT_EQ(report.owner, start.owner);
        EXPECT_EQ(report.group, start.group);
        EXPECT_EQ(report.mode, start.mode);
        // New content is expected exactly when the expected code is 0, and old content in every
        // other case.
        EXPECT_EQ(report.contentNew, c.code == 0);
        if (c.sameInode) {
            EXPECT_EQ(report.inode, start.inode);
        }
        // After a successful rewrite and its undo, the parent as root checks that the old content
        // is back and that owner, mode and, where required, the inode are unchanged.
        if (c.code == 0) {
            EXPECT_TRUE(report.undone);
            const FileState end = StateOf(path);
            EXPECT_EQ(end.content, before);
            EXPECT_EQ(end.owner, start.owner);
            EXPECT_EQ(end.mode, start.mode);
            if (c.sameInode) {
                EXPECT_EQ(end.inode, start.inode);
            }
        } else {
            // A refused rewrite must leave every compared field as it was at the start, content
            // and inode included.
            EXPECT_EQ(StateOf(path), start);
        }
        // Only file.txt may remain, so no temporary or backup file stays in the folder.
        EXPECT_EQ(SortedNames(folder), std::vector<std::string>{"file.txt"});
        ::chmod(folder.c_str(), 0755);
    }
}

}  // namespace
}  // namespace varnel
