/*
 * Tests of the text, rewrite and row layers of content tasks. DecodeFileText and EncodeFileText
 * must round-trip every encoding byte for byte, and the offset helpers must clamp and never split
 * a character. RewriteFileContent runs against PosixApi subclasses that inject full disks and
 * failing syncs, truncates, closes or renames, and it must keep modes, links, attributes and
 * inodes and leave nothing behind. ReplayUndoRecord then restores only what was written.
 * RunContentRows must keep row order with rewrites in flight, let a repeated file see its earlier
 * result, honour a stop, and handle preview and transfer modes.
 */
#include "filetasks/content_rewrite.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "content_run.h"
#include "support/faulty_posix.h"
#include "support/file_rewrites.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "utilities/codec.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::RewriteFileContent;

// Sorted names of a folder, dot files included; directory_iterator never yields "." or "..".
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each byte string must decode to the given encoding and text and then encode back to the same
// bytes.
TEST(ContentText, EachEncodingIsRecognisedAndWrittenBackByteForByte) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    };
    const Case cases[] = {
        {"plain ascii\r\n", TextEncoding::Utf8, "plain ascii\r\n"},
        {"甲乙丙\n", TextEncoding::Utf8, "甲乙丙\n"},
        {"\xEF\xBB\xBF甲\r\n", TextEncoding::Utf8Bom, "甲\r\n"},
        {"\xBC\xD7\xD2\xD2\xB1\xFB", TextEncoding::Gbk, "甲乙丙"},
        {std::string("\xFF\xFE\x32\x75\x0A\x00", 6), TextEncoding::Utf16Le, "甲\n"},
        {std::string("\xFE\xFF\x75\x32\x00\x0A", 6), TextEncoding::Utf16Be, "甲\n"},
        {"", TextEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        auto decoded = DecodeFileText(c.bytes);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(decoded->encoding, c.encoding) << c.text;
        EXPECT_EQ(decoded->text, c.text);
        EXPECT_EQ(EncodeFileText(decoded->text, decoded->encoding), c.bytes) << c.text;
    }
    // A text the file's encoding cannot hold fails instead of writing "?".
    EXPECT_FALSE(EncodeFileText("😀", TextEncoding::Gbk));
    EXPECT_TRUE(EncodeFileText("😀", TextEncoding::Utf16Le));
    // Odd UTF-16 is no text.
    EXPECT_FALSE(DecodeFileText(std::string("\xFF\xFE\x32", 3)));
}

TEST(ContentText, LinesCountEveryKindOfLineEnd) {
    struct Case {
        std::string text;
        int line;
        bool atStart;
        std::size_t offset;
    };
    const Case cases[] = {
        {"a\r\nbb\r\n", 2, true, 3},
        {"a\r\nbb\r\n", 2, false, 5},
        {"a\nbb\n", 2, true, 2},
        {"a\nbb\n", 2, false, 4},
        {"a\rbb\r", 2, true, 2},
        {"a\rbb\r", 2, false, 4},
        {"a\r\nbb", 2, false, 5},
        {"a\r\nbb\r\n", 3, true, 7},
        {"a\r\nbb\r\n", 9, false, 7},
        {"a\nbb", 0, false, 0},
        {"", 1, true, 0},
        {"\n\nx", 3, true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OffsetOfLine(c.text, c.line, c.atStart), c.offset)
            << ::testing::PrintToString(c.text) << " line " << c.line << " start " << c.atStart;
    }
}

// The byte position counts bytes of the encoded text and the result is a UTF-8 offset. In GBK, 4
// bytes cover 甲乙, which is 6 UTF-8 bytes. In UTF-16LE, "a" takes bytes 0–1 and 😀 bytes 2–5, so 4
// falls inside the pair and gives 1. Positions past the end clamp to the size and negative ones to
// 0.
TEST(ContentText, PositionsNeverSplitACharacter) {
    // 甲乙丙: 2 bytes a character in GBK and UTF-16, 3 in UTF-8.
    EXPECT_EQ(Utf8OffsetOfBytePosition("甲乙丙", TextEncoding::Gbk, 4), 6u);
    EXPECT_EQ(Utf8OffsetOfBytePosition("甲乙丙", TextEncoding::Gbk, 3), 3u);  // inside 乙: before it
    EXPECT_EQ(Utf8OffsetOfBytePosition("甲乙丙", TextEncoding::Utf8, 4), 3u);
    EXPECT_EQ(Utf8OffsetOfBytePosition("甲乙丙", TextEncoding::Utf16Le, 2), 3u);
    EXPECT_EQ(Utf8OffsetOfBytePosition("a😀b", TextEncoding::Utf16Le, 4), 1u);  // inside the surrogate pair
    EXPECT_EQ(Utf8OffsetOfBytePosition("ab", TextEncoding::Utf8, 99), 2u);
    EXPECT_EQ(Utf8OffsetOfBytePosition("ab", TextEncoding::Utf8, -5), 0u);
    // Characters count from 1: the 3rd of 甲乙丙 starts at byte 6, the 1st at 0. 0 also gives 0, and
    // 9 clamps to the size, 9.
    EXPECT_EQ(Utf8OffsetOfCharacter("甲乙丙", 3), 6u);
    EXPECT_EQ(Utf8OffsetOfCharacter("甲乙丙", 1), 0u);
    EXPECT_EQ(Utf8OffsetOfCharacter("甲乙丙", 0), 0u);
    EXPECT_EQ(Utf8OffsetOfCharacter("甲乙丙", 9), 9u);
}

TEST(ContentRewrite, KeepsModeLinksAndAttributesAndWritesNothingUnchanged) {
    testing::TempDir dir;
    dir.Write("target.txt", "old");
    ASSERT_EQ(::chmod((dir / "target.txt").c_str(), 0640), 0);
    // The attribute part is checked only when the filesystem accepted setxattr.
    const bool xattrs = ::setxattr((dir / "target.txt").c_str(), "user.tag", "blue", 4, 0) == 0;
    ASSERT_EQ(::symlink("target.txt", (dir / "link.txt").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "target.txt").c_str(), &before), 0);

    // The same content: no write, no new inode, no entry.
    UndoSpool spool(dir / ".spool");
    // Goes through the symlink; identical old and new content must report no change and no entry
    // and must keep the target's inode.
    auto same = RewriteFileContent(dir / "link.txt", "old", "old", &spool);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->changed);
    EXPECT_FALSE(same->entry);
    struct stat now {};
    ASSERT_EQ(::stat((dir / "target.txt").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);

    auto changed = RewriteFileContent(dir / "link.txt", "old", "new!", &spool);
    ASSERT_TRUE(changed) << changed.error().message;
    ASSERT_TRUE(changed->entry);
    // The entry keeps the spooled old bytes and the size written, 4 for "new!".
    EXPECT_EQ(changed->entry->originalBytes.ReadAll(), "old");
    EXPECT_EQ(changed->entry->writtenSize, 4);
    // The link itself is left a symlink; only its target was rewritten.
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(dir.Read("target.txt"), "new!");
    ASSERT_EQ(::stat((dir / "target.txt").c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    if (xattrs) {
        char value[8] = {};
        EXPECT_EQ(::getxattr((dir / "target.txt").c_str(), "user.tag", value, sizeof value), 4);
        EXPECT_STREQ(value, "blue");
    }
    // Only the spool folder was added: no temporary file is left next to the target.
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{".spool", "link.txt", "target.txt"}));
}

// Each of a FIFO, a folder and a missing path is refused under both the default threshold and 0,
// and so is the character device /dev/null.
TEST(ContentRewrite, RefusesWhatIsNotARegularFileWithoutOpeningIt) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // opening it would block
    fs::create_directory(dir / "folder");
    for (const char* name : {"pipe", "folder", "missing"}) {
        EXPECT_FALSE(MappedFile::Open(dir / name)) << name;
        EXPECT_FALSE(MappedFile::Open(dir / name, SystemPosix(), 0)) << name;
    }
    EXPECT_FALSE(MappedFile::Open("/dev/null"));
}

// Writes pass until `budget` bytes have gone through, then the disk is full.
class DiskFillsUp : public PosixApi {
public:
    // Counts bytes across every Write and Pwrite of the object, not per file.
    explicit DiskFillsUp(std::size_t budget) : m_budget(budget) {}
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        if (m_budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        // A request larger than what is left is cut short, so a 300000-byte write with 150000 left
        // writes 150000 and the next call gets ENOSPC.
        const size_t part = std::min(size, m_budget);
        const ssize_t written = PosixApi::Write(fd, buffer, part);
        // Only bytes actually written use up the budget; an error or 0 leaves it as it was.
        if (written > 0) m_budget -= static_cast<size_t>(written);
        return written;
    }
    // Writes in place go by offset, from the same room.
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        if (m_budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        const size_t part = std::min(size, m_budget);
        const ssize_t written = PosixApi::Pwrite(fd, buffer, part, offset);
        if (written > 0) m_budget -= static_cast<size_t>(written);
        return written;
    }

private:
    std::size_t m_budget;
};

// A 200000-byte file rewritten to 300000 bytes under three failures must keep its original bytes,
// leave no temporary file, and keep nothing in the spool.
TEST(ContentRewrite, AFailedWriteOrRenameLeavesTheOriginalByteForByte) {
    using Call = testing::FaultyPosix::Call;
    const std::string original(200000, 'o');
    const std::string updated(300000, 'n');
    struct Case {
        const char* what;
        std::function<std::unique_ptr<PosixApi>()> make;
    };
    const Case cases[] = {
        {"disk full half way", [] { return std::make_unique<DiskFillsUp>(150000); }},
        {"rename",
         [] {
             auto os = std::make_unique<testing::FaultyPosix>();
             os->Fail(Call::Rename, EXDEV);
             return os;
         }},
        {"fsync",
         [] {
             auto os = std::make_unique<testing::FaultyPosix>();
             os->Fail(Call::Fsync, EIO);
             return os;
         }},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        dir.Write("doc.txt", original);
        ASSERT_EQ(::chmod((dir / "doc.txt").c_str(), 0600), 0);
        UndoSpool spool(dir / ".spool");
        auto os = c.make();
        // The streamed message names the failing case in the output.
        EXPECT_FALSE(RewriteFileContent(dir / "doc.txt", original, updated, &spool, *os)) << c.what;
        EXPECT_EQ(dir.Read("doc.txt"), original) << c.what;
        // No temporary file stays behind, and the failed change keeps no spooled copy
        // (a write that fails before the old content is kept makes no spool at all).
        fs::create_directories(dir / ".spool");
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{".spool", "doc.txt"})) << c.what;
        EXPECT_TRUE(fs::is_empty(dir / ".spool")) << c.what;
    }
}

// After the rewrite, each case changes the file or leaves it alone, and undo must restore it only
// when it is untouched. "AFTER!" has the same 6 bytes as "after!" yet is still not overwritten, so
// more than the size decides.
TEST(ContentRewrite, UndoRestoresOnlyWhatTheRunWrote) {
    struct Case {
        const char* what;
        std::function<void(const testing::TempDir&)> afterRun;
        std::string expected;
        bool undone;
    };
    const Case cases[] = {
        {"untouched", [](const testing::TempDir&) {}, "before", true},
        {"edited to the same size", [](const testing::TempDir& d) { d.Write("a.txt", "AFTER!"); }, "AFTER!", false},
        {"edited", [](const testing::TempDir& d) { d.Write("a.txt", "user text"); }, "user text", false},
        {"removed", [](const testing::TempDir& d) { fs::remove(d / "a.txt"); }, "", false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        dir.Write("a.txt", "before");
        UndoSpool spool(dir / ".spool");
        auto rewritten = RewriteFileContent(dir / "a.txt", "before", "after!", &spool);
        ASSERT_TRUE(rewritten && rewritten->entry) << c.what;
        UndoRecord record;
        record.Entries<ContentEntry>().push_back(*rewritten->entry);
        c.afterRun(dir);
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks());
        // restored counts entries put back, 1 only in the untouched case.
        EXPECT_EQ(outcome.restored, c.undone ? 1u : 0u) << c.what;
        EXPECT_EQ(outcome.failedPaths.empty(), c.undone) << c.what;
        EXPECT_EQ(dir.Read("a.txt"), c.expected) << c.what;
    }
}

struct LinkedFile {
    ino_t inode = 0;
    nlink_t links = 0;
};

// Returns zeros when the path cannot be stat'ed.
LinkedFile LinkState(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, info.st_nlink};
}

// The file is rewritten through its second name b.txt, and both names must show the new content on
// the same inode with 2 links and the mode kept. Undo must likewise restore in place. The cases
// grow, shrink and empty the file.
TEST(ContentRewrite, AHardLinkedFileIsRewrittenAndUndoneInPlaceForEveryName) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"longer", "short text", std::string(100000, 'L')},
        {"shorter", std::string(100000, 'S'), "tiny"},
        {"emptied", "some text", ""},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        dir.Write("a.txt", c.before);
        ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
        ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
        const LinkedFile start = LinkState(dir / "a.txt");
        ASSERT_EQ(start.links, 2u);
        UndoSpool spool(dir / ".spool");
        auto rewritten = RewriteFileContent(dir / "b.txt", c.before, c.after, &spool);
        ASSERT_TRUE(rewritten && rewritten->entry) << c.what;
        for (const char* name : {"a.txt", "b.txt"}) {
            EXPECT_TRUE(dir.Read(name) == c.after) << c.what << " " << name;
            EXPECT_EQ(LinkState(dir / name).inode, start.inode) << c.what << " " << name;
            EXPECT_EQ(LinkState(dir / name).links, 2u) << c.what << " " << name;
        }
        EXPECT_EQ(fs::status(dir / "a.txt").permissions(), fs::perms(0640)) << c.what;
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{".spool", "a.txt", "b.txt"})) << c.what;

        UndoRecord record;
        record.Entries<ContentEntry>().push_back(*rewritten->entry);
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks());
        EXPECT_EQ(outcome.restored, 1u) << c.what;
        for (const char* name : {"a.txt", "b.txt"}) {
            EXPECT_TRUE(dir.Read(name) == c.before) << c.what << " " << name;
            EXPECT_EQ(LinkState(dir / name).inode, start.inode) << c.what << " " << name;
        }
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{".spool", "a.txt", "b.txt"})) << c.what;
    }
}

// Writes pass until `budget` bytes have gone through; the next write fails, and
// then the disk has room again.
class DiskFullOnce : public PosixApi {
public:
    // Unlike DiskFillsUp, the failure happens exactly once, so a later in-place restore of the old
    // content can succeed.
    explicit DiskFullOnce(std::size_t budget) : m_budget(budget) {}
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        if (!m_failed && m_budget == 0) {
            m_failed = true;
            errno = ENOSPC;
            return -1;
        }
        // After the one failure, writes pass whole and the budget is no longer touched.
        const size_t part = m_failed ? size : std::min(size, m_budget);
        const ssize_t written = PosixApi::Write(fd, buffer, part);
        if (!m_failed && written > 0) m_budget -= static_cast<size_t>(written);
        return written;
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        if (!m_failed && m_budget == 0) {
            m_failed = true;
            errno = ENOSPC;
            return -1;
        }
        const size_t part = m_failed ? size : std::min(size, m_budget);
        const ssize_t written = PosixApi::Pwrite(fd, buffer, part, offset);
        if (!m_failed && written > 0) m_budget -= static_cast<size_t>(written);
        return written;
    }

private:
    std::size_t m_budget;
    bool m_failed = false;
};

// A hard-linked file, rewritten in place, fails at a write, truncate, sync or close. Both names
// must end with the original bytes on the same inode, and nothing extra may be left in the folder.
TEST(ContentRewrite, AHardLinkedFileThatFailsMidWayGetsItsOldContentBack) {
    using Call = testing::FaultyPosix::Call;
    const std::string original(200000, 'o');
    struct Case {
        const char* what;
        std::string updated;
        std::function<std::unique_ptr<PosixApi>()> make;
    };
    // Captures the call and error by value and gives a factory that builds a fresh FaultyPosix for
    // each case.
    const auto failOnce = [](Call call, int error) {
        return [=] {
            auto os = std::make_unique<testing::FaultyPosix>();
            os->FailOnce(call, error);
            return os;
        };
    };
    const Case cases[] = {
        {"disk full half way", std::string(300000, 'n'), [] { return std::make_unique<DiskFullOnce>(150000); }},
        {"truncate", std::string(1000, 'n'), failOnce(Call::Ftruncate, EIO)},
        {"fsync", std::string(300000, 'n'), failOnce(Call::Fsync, EIO)},
        {"close", std::string(300000, 'n'), failOnce(Call::Close, EIO)},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        dir.Write("a.txt", original);
        ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
        const ino_t inode = LinkState(dir / "a.txt").inode;
        UndoSpool spool(dir / ".spool");
        auto os = c.make();
        EXPECT_FALSE(RewriteFileContent(dir / "a.txt", original, c.updated, &spool, *os)) << c.what;
        for (const char* name : {"a.txt", "b.txt"}) {
            EXPECT_TRUE(dir.Read(name) == original) << c.what << " " << name;
            EXPECT_EQ(LinkState(dir / name).inode, inode) << c.what << " " << name;
        }
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{".spool", "a.txt", "b.txt"})) << c.what;
    }
}

// Here the restore cannot succeed, because the failing writes keep failing; the call returns a
// value with failure set and still hands back an entry.
TEST(ContentRewrite, AHardLinkedFileThatCannotBeRestoredKeepsAnUndoOfItsOldContent) {
    // Every write fails from the middle of the new content on: the old content
    // cannot go back in place, so the change fails but its undo entry stays.
    const std::string original(200000, 'o');
    testing::TempDir dir;
    dir.Write("a.txt", original);
    ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
    UndoSpool spool(dir / ".spool");
    // The one budget covers both the new content and any attempt to write the old content back.
    DiskFillsUp os(150000);
    auto rewritten = RewriteFileContent(dir / "a.txt", original, std::string(300000, 'n'), &spool, os);
    ASSERT_TRUE(rewritten);
    ASSERT_TRUE(rewritten->failure);
    ASSERT_TRUE(rewritten->entry);
    UndoRecord record;
    record.Entries<ContentEntry>().push_back(*rewritten->entry);
    // Replay uses the real system calls, so the old content can now go back.
    EXPECT_EQ(ReplayUndoRecord(record, EveryUndoKindHooks()).restored, 1u);
    EXPECT_TRUE(dir.Read("a.txt") == original);
    EXPECT_TRUE(dir.Read("b.txt") == original);
}

// Five rows show each status. A change gives √. Writing back the same bytes gives ○. An edit
// returning false gives ○. A missing path and a folder give ×. Only the changed file gets an
// entry, and undo restores it.
TEST(ContentRows, RowProtocolMarksRecordsAndLogs) {
    testing::TempDir dir;
    dir.Write("change.txt", "abc");
    dir.Write("same.txt", "abc");
    dir.Write("skip.txt", "abc");
    fs::create_directory(dir / "folder");
    testing::ContentRun run(dir);
    for (const char* name : {"change.txt", "same.txt", "skip.txt", "missing.txt", "folder"})
        run.AddRow(dir.Path(), name);
    RunRows rows = run.Rows();
    RunContentRows(*run.run, rows,
                   [](const ContentRow& row, std::string_view bytes, ContentSink& out) -> std::expected<bool, Error> {
                       // false means nothing to do for this row.
                       if (row.path.ends_with("skip.txt")) return false;
                       if (!out.Write(bytes)) return std::unexpected(Error{EIO, "write", row.path});
                       if (!row.path.ends_with("same.txt") && !out.Write("d"))
                           return std::unexpected(Error{EIO, "write", row.path});
                       return true;
                   });
    EXPECT_EQ(run.Status(0), "√");
    EXPECT_EQ(run.Status(1), "○");  // the same content: nothing written, nothing changed
    EXPECT_EQ(run.Status(2), "○");
    EXPECT_TRUE(run.Status(3).starts_with("×"));
    EXPECT_TRUE(run.Status(4).starts_with("×"));
    EXPECT_EQ(run.run->FailedPaths(), (std::vector<std::string>{dir / "missing.txt", dir / "folder"}));
    ASSERT_EQ(run.run->Record().Entries<ContentEntry>().size(), 1u);  // the unchanged file keeps no entry
    EXPECT_EQ(dir.Read("change.txt"), "abcd");
    EXPECT_TRUE(run.Undo().failedPaths.empty());
    EXPECT_EQ(dir.Read("change.txt"), "abc");
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each entry of a flat folder with its type and mode, link count, owner,
// modification time, and its bytes or a link's target.
std::map<std::string, std::string> FolderState(const std::string& folder) {
    std::map<std::string, std::string> state;
    for (const std::string& name : FolderNames(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        std::string& line = state[name];
        line = std::to_string(info.st_mode) + " links " + std::to_string(info.st_nlink) + " owner " +
               std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " mtime " +
               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        line += S_ISLNK(info.st_mode) ? " -> " + fs::read_symlink(path).string() : " bytes " + Bytes(path);
    }
    return state;
}

// Appends "+" to every file (a row named "skip" has nothing to do).
std::expected<bool, Error> AppendPlus(const ContentRow& row, std::string_view bytes, ContentSink& out) {
    // A row whose path ends in "skip" returns false, so no rewrite is attempted for it.
    if (row.path.ends_with("skip")) return false;
    if (auto written = out.Write(std::string(bytes) + "+"); !written) return std::unexpected(written.error());
    return true;
}

// Many rows are finished on helpers while later ones are read; the same file met
// again (by the same path, through a link, under a second name) waits for its
// earlier rewrite and sees its result. Statuses, failures and undo entries are
// in row order, and undo brings back every byte, mode and time.
TEST(ContentRows, RowsInFlightKeepRowOrderAndARepeatedFileSeesItsEarlierRewrite) {
    testing::TempDir dir;
    const std::string files = dir / "files";
    fs::create_directory(files);
    std::vector<std::string> rowNames;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        dir.Write("files/" + name, std::string(static_cast<std::size_t>(i) + 1, 'a'));
        ::chmod((files + "/" + name).c_str(), i % 2 == 0 ? 0640 : 0604);
        expected[name] = std::string(static_cast<std::size_t>(i) + 1, 'a') + "+";
        rowNames.push_back(name);
    }
    dir.Write("files/skip", "nothing");
    dir.Write("files/twice", "t");
    fs::create_symlink("f10", files + "/link-to-f10");
    dir.Write("files/named", "n");
    fs::create_hard_link(files + "/named", files + "/second-name");
    // Each repeat follows its first row after a few others, while it may still be on its way.
    rowNames.insert(rowNames.begin() + 5, "twice");
    rowNames.insert(rowNames.begin() + 7, "twice");
    rowNames.insert(rowNames.begin() + 12, "link-to-f10");
    rowNames.insert(rowNames.begin() + 20, "named");
    rowNames.insert(rowNames.begin() + 22, "second-name");
    rowNames.insert(rowNames.begin() + 25, "missing");
    rowNames.insert(rowNames.begin() + 30, "skip");
    // Two rows reach each of these files, so they get two "+": twice, f10 (once directly and once
    // through the link), and named together with second-name, which share one inode.
    expected["twice"] = "t++";
    expected["f10"] += "+";
    expected["named"] = "n++";
    expected["second-name"] = "n++";
    expected["skip"] = "nothing";
    // Snapshot taken before the run, for the comparison after undo.
    const auto before = FolderState(files);

    testing::ContentRun run(dir);
    for (const std::string& name : rowNames) run.AddRow(files + "/", name);
    RunRows rows = run.Rows();
    RunContentRows(*run.run, rows, AppendPlus);

    std::vector<std::string> expectedEntries;
    for (std::size_t i = 0; i < rowNames.size(); ++i) {
        const std::string& name = rowNames[i];
        // Every row but missing and skip is √, the repeats included.
        const std::string status = name == "missing" ? "×" : name == "skip" ? "○" : "√";
        EXPECT_TRUE(run.Status(i).starts_with(status)) << name << ": " << run.Status(i);
        // Entries are expected in row order under the path as the row gives it, link name
        // included.
        if (status == "√") expectedEntries.push_back(files + "/" + name);
    }
    for (const auto& [name, bytes] : expected) EXPECT_EQ(dir.Read("files/" + name), bytes) << name;
    EXPECT_TRUE(fs::is_symlink(files + "/link-to-f10"));
    // Still 2 links, so second-name was not replaced by a new file.
    EXPECT_EQ(fs::hard_link_count(files + "/named"), 2u);
    EXPECT_EQ(fs::status(files + "/f3").permissions(), static_cast<fs::perms>(0604));
    EXPECT_EQ(run.run->FailedPaths(), (std::vector<std::string>{files + "/missing"}));
    std::vector<std::string> entries;
    for (const ContentEntry& entry : run.run->Record().Entries<ContentEntry>()) entries.push_back(entry.path);
    EXPECT_EQ(entries, expectedEntries);
    // FolderState has one key per entry, so an equal count means no temporary file was left.
    EXPECT_EQ(FolderNames(files).size(), before.size());  // no temporary left

    EXPECT_TRUE(run.Undo().failedPaths.empty());
    EXPECT_EQ(FolderState(files), before);
}

// A stop while rewrites are on their way: every row begun is finished whole, the
// rows after it are untouched, and no temporary file is left.
TEST(ContentRows, AStopFinishesTheRowsOnTheirWayAndLeavesNoTemporary) {
    testing::TempDir dir;
    const std::string files = dir / "files";
    fs::create_directory(files);
    testing::ContentRun run(dir);
    for (int i = 0; i < 30; ++i) {
        dir.Write("files/f" + std::to_string(i), std::string(static_cast<std::size_t>(i) + 1, 'c'));
        run.AddRow(files + "/", "f" + std::to_string(i));
    }
    RunRows rows = run.Rows();
    RunContentRows(*run.run, rows, [&](const ContentRow& row, std::string_view bytes, ContentSink& out) {
        // Row is 0-based. The stop is asked inside row 12's own edit, and the checks below show
        // that row's output is never written and its status stays empty.
        if (row.row == 12) run.control.RequestStop();
        return AppendPlus(row, bytes, out);
    });
    EXPECT_EQ(FolderNames(files).size(), 30u);
    for (int i = 0; i < 30; ++i) {
        const std::string old(static_cast<std::size_t>(i) + 1, 'c');
        EXPECT_EQ(dir.Read("files/f" + std::to_string(i)), i < 12 ? old + "+" : old) << i;
    }
    // Exactly rows 0–11 were committed.
    EXPECT_EQ(run.run->Record().Entries<ContentEntry>().size(), 12u);
    EXPECT_EQ(run.Status(11), "√");
    EXPECT_EQ(run.Status(12), "");
}

// Fails the sync of the one file of a given size, or the rename onto one path.
class FailsOneCommit : public PosixApi {
public:
    // Fails only one kind of call. Fsync gives EIO just for a descriptor whose size equals m_size,
    // and Rename gives ENOSPC just when the destination equals m_target.
    FailsOneCommit(testing::FaultyPosix::Call call, off_t size, std::string target)
        : m_call(call), m_size(size), m_target(std::move(target)) {}
    int Fsync(int fd) override {
        struct stat info {};
        // The size is read with ::fstat directly, not through PosixApi, so it is the file's real
        // size.
        if (m_call == testing::FaultyPosix::Call::Fsync && ::fstat(fd, &info) == 0 && info.st_size == m_size) {
            errno = EIO;
            return -1;
        }
        return PosixApi::Fsync(fd);
    }
    int Rename(const char* from, const char* to) override {
        if (m_call == testing::FaultyPosix::Call::Rename && m_target == to) {
            errno = ENOSPC;
            return -1;
        }
        return PosixApi::Rename(from, to);
    }

private:
    testing::FaultyPosix::Call m_call;
    off_t m_size;
    std::string m_target;
};

// Twenty files f0–f19 of 1000+i bytes each get a "+". The sync or rename of f9 alone fails, and
// only that row may fail, with the system's reason. The other 19 are done, no temporary file
// stays, and undo restores the whole folder state.
TEST(ContentRows, AFailedSyncOrRenameInTheMiddleFailsThatRowOnlyWithItsReason) {
    struct Case {
        testing::FaultyPosix::Call call;
        int error;
    };
    for (const Case& c :
         {Case{testing::FaultyPosix::Call::Fsync, EIO}, Case{testing::FaultyPosix::Call::Rename, ENOSPC}}) {
        SCOPED_TRACE(c.error);
        testing::TempDir dir;
        const std::string files = dir / "files";
        fs::create_directory(files);
        for (int i = 0; i < 20; ++i) dir.Write("files/f" + std::to_string(i), std::string(1000 + i, 'b'));
        const auto before = FolderState(files);
        // f9 grows to 1010 bytes, which no other new content has.
        FailsOneCommit os(c.call, 1010, files + "/f9");
        testing::ContentRun run(dir);
        for (int i = 0; i < 20; ++i) run.AddRow(files + "/", "f" + std::to_string(i));
        RunRows rows = run.Rows();
        RunContentRows(*run.run, rows, AppendPlus, os);
        EXPECT_EQ(run.run->FailedPaths(), (std::vector<std::string>{files + "/f9"}));
        EXPECT_EQ(run.run->FailureReasons(), (std::vector<std::string>{SystemErrorReason(c.error)}));
        EXPECT_EQ(run.Status(9), "× " + SystemErrorReason(c.error));
        // f9 keeps its 1009 old bytes.
        EXPECT_EQ(dir.Read("files/f9"), std::string(1009, 'b'));
        for (int i = 0; i < 20; ++i) {
            if (i == 9) continue;
            EXPECT_EQ(run.Status(static_cast<std::size_t>(i)), "√");
            EXPECT_EQ(dir.Read("files/f" + std::to_string(i)), std::string(1000 + i, 'b') + "+");
        }
        EXPECT_EQ(run.run->Record().Entries<ContentEntry>().size(), 19u);
        // The temporary file of the failed row was removed.
        EXPECT_EQ(FolderNames(files).size(), 20u);  // the failed row's temporary is gone
        EXPECT_TRUE(run.Undo().failedPaths.empty());
        EXPECT_EQ(FolderState(files), before);
    }
}

TEST(ContentRows, APreviewTouchesNoFileAndClearsTheStatus) {
    testing::TempDir dir;
    dir.Write("a.txt", "abc");
    testing::ContentRun run(dir, RunMode::FullPreview);
    run.AddRow(dir.Path(), "a.txt");
    // The status cell is filled first, so an empty status afterwards shows the preview cleared it.
    run.store.SetCellText(0, 1, "old status");
    RunRows rows = run.Rows();
    bool edited = false;
    RunContentRows(*run.run, rows,
                   [&](const ContentRow&, std::string_view, ContentSink& out) -> std::expected<bool, Error> {
                       edited = true;
                       return out.Write("x").has_value();
                   });
    // In FullPreview the edit is never called and the file is not touched.
    EXPECT_FALSE(edited);
    EXPECT_EQ(run.Status(0), "");
    EXPECT_EQ(dir.Read("a.txt"), "abc");
}

// With transfer mode on, the edit goes to a copy in the transfer folder while the source stays as
// it was. The run records a TransferEntry and no ContentEntry, and undo removes the copy.
TEST(ContentRows, TransferModeEditsTheCopyAndUndoRemovesIt) {
    testing::TempDir dir;
    dir.Write("a.txt", "abc");
    RunSettings settings;
    settings.transferMode = true;
    settings.transferFolder = dir / "out/";
    testing::ContentRun run(dir, RunMode::Execute, settings);
    // copyFlag is set before any row runs, so the recorded transfer is one that made a copy.
    run.run->Record().Entries<TransferEntry>().copyFlag = true;
    run.AddRow(dir.Path(), "a.txt");
    RunRows rows = run.Rows();
    RunContentRows(*run.run, rows,
                   [](const ContentRow&, std::string_view bytes, ContentSink& out) -> std::expected<bool, Error> {
                       return out.Write(std::string(bytes) + "!").has_value();
                   });
    EXPECT_EQ(dir.Read("a.txt"), "abc");
    EXPECT_EQ(dir.Read("out/a.txt"), "abc!");
    EXPECT_EQ(run.Status(0), "√");
    // No content entry: undo removes the copy instead of restoring bytes.
    EXPECT_TRUE(run.run->Record().Entries<ContentEntry>().empty());
    ASSERT_EQ(run.run->Record().Entries<TransferEntry>().size(), 1u);
    EXPECT_TRUE(run.Undo().failedPaths.empty());
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
    EXPECT_EQ(dir.Read("a.txt"), "abc");
}

}  // namespace
}  // namespace varnel
