#include "platform/marked_text_editor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/paths_on_disk.h"
#include "platform/write_journal.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/killed_child.h"
#include "support/temp_dir.h"
#include "utilities/codec.h"

namespace varnel {
namespace {

using testing::FaultyPosix;
using testing::TempDir;
using namespace std::string_literals;

std::string Gbk(std::string_view text) { return EncodeToCodec(text, kCodecGbk).value(); }

ino_t Inode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

TEST(MarkedText, FindsTheFirstStretchBetweenMarkers) {
    struct Case {
        const char* content;
        const char* start;
        std::optional<const char*> end;
        bool ignoreCase;
        const char* expected;
    };
    const Case cases[] = {
        {"a<t>x</t>b", "<t>", "</t>", false, "x"},
        {"<t>one</t><t>two</t>", "<t>", "</t>", false, "one"},
        {"#a#b#", "#", std::nullopt, false, "a"},  // the start marker also ends it
        {"<t>x", "<t>", "</t>", false, ""},
        {"</t>x<t>y", "<t>", "</t>", false, ""},  // an end marker only before the start
        {"<t></t>", "<t>", "</t>", false, ""},
        {"<TITLE>x</Title>", "<title>", "</title>", true, "x"},
        {"<TITLE>x</TITLE>", "<title>", "</title>", false, ""},
        {"<t>中文</t>", "<t>", "</t>", false, "中文"},
        {"ax", "", "x", false, ""},  // an empty marker finds nothing
        {"ax", "a", "", false, ""},
    };
    const MarkedTextEditor editor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const TextMarkers markers{c.start, c.end, c.ignoreCase};
        EXPECT_EQ(editor.GetMarkedText(c.content, markers), c.expected);
    }
}

TEST(MarkedText, ReplacesInMemory) {
    const MarkedTextEditor editor;
    std::string content = "<t>one</t><t>two</t>";
    ASSERT_TRUE(editor.ReplaceMarkedText(content, "first", {"<t>", "</t>"}));
    EXPECT_EQ(content, "<t>first</t><t>two</t>");
    ASSERT_TRUE(editor.ReplaceMarkedText(content, "", {"<T>", "</T>", true}));
    EXPECT_EQ(content, "<t></t><t>two</t>");
    EXPECT_FALSE(editor.ReplaceMarkedText(content, "x", {"<t>", "</u>"}));
    EXPECT_EQ(content, "<t></t><t>two</t>");
}

// A page with a BOM, CR LF line ends, a NUL byte, a second title and no final line end.
const std::string kPrefix = "\xEF\xBB\xBF<html>\r\n<head>\0\t<title>"s;
const std::string kSuffix = "</title>\r\n<title>second</title>\r\n</head>"s;

TEST(MarkedTextFile, ReplacementKeepsEveryByteAround) {
    TempDir dir;
    const std::string page = dir / "page.html";
    dir.Write("page.html", kPrefix + "Old title" + kSuffix);
    const MarkedTextEditor editor;
    EXPECT_EQ(editor.GetPageTitle(page), "Old title");

    for (const std::string title : {"A much longer title than before, 中文 too", "", "x"}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(editor.SetPageTitle(page, title));
        EXPECT_EQ(dir.Read("page.html"), kPrefix + title + kSuffix);
        EXPECT_EQ(editor.GetPageTitle(page), title);
    }

    std::string content;
    ASSERT_TRUE(editor.ReplaceMarkedTextInFile(page, "New", {"<title>", "</title>"}, &content));
    EXPECT_EQ(content, kPrefix.substr(3) + "New" + kSuffix);  // as text: the BOM is dropped
    EXPECT_EQ(editor.GetMarkedTextInFile(page, {"<head>", "<title>"}), "\0\t"s);
}

// A page too large to be rewritten in memory (its length made sparse: no disk is
// used) is refused with the reason before it is read, in a child that shows its
// peak memory, and is left as it was.
TEST(MarkedTextFile, APageTooLargeToRewriteIsRefusedUnread) {
    TempDir dir;
    const std::string page = dir / "huge.html";
    dir.Write("huge.html", "<html><title>Old</title>");
    const std::uintmax_t size = std::uintmax_t{kMaxMarkedTextFileBytes} + 1;
    std::filesystem::resize_file(page, size);
    const auto outcome = testing::RunInChild([&] {
        const auto set = MarkedTextEditor().SetPageTitle(page, "New");
        if (set) return 1;
        return set.error().code == EFBIG && FailureReason(set.error()) == "文件过大" ? 0 : 2;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_LT(outcome.peakKilobytes, outcome.startKilobytes + 16 * 1024);
    EXPECT_EQ(std::filesystem::file_size(page), size);
    EXPECT_EQ(MarkedTextEditor().GetPageTitle(page), "Old");
}

TEST(MarkedTextFile, AMissOrRefusalLeavesTheFileUntouched) {
    TempDir dir;
    const std::string page = dir / "page.html";
    const std::string original = "<html><TITLE>Upper</TITLE><title>open only</html>\n";
    dir.Write("page.html", original);
    const ino_t inode = Inode(page);
    const MarkedTextEditor editor;

    EXPECT_EQ(editor.GetPageTitle(page), "");  // tags are matched exactly as written
    const auto missing = editor.SetPageTitle(page, "New");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().path, page);
    EXPECT_FALSE(editor.ReplaceMarkedTextInFile(page, "x", {"", "</html>"}).has_value());
    // Not valid UTF-8: the file would stop being UTF-8.
    EXPECT_FALSE(editor.ReplaceMarkedTextInFile(page, "\xFF", {"<TITLE>", "</TITLE>"}).has_value());

    FaultyPosix os;
    os.Fail(FaultyPosix::Call::Write, ENOSPC);
    const auto full = editor.ReplaceMarkedTextInFile(page, "x", {"<TITLE>", "</TITLE>"}, nullptr, os);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().code, ENOSPC);

    EXPECT_EQ(dir.Read("page.html"), original);
    EXPECT_EQ(Inode(page), inode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    EXPECT_EQ(editor.GetPageTitle(dir / "absent.html"), "");
    EXPECT_FALSE(editor.SetPageTitle(dir / "absent.html", "x").has_value());
    EXPECT_FALSE(PathExists(dir / "absent.html"));
}

TEST(MarkedTextFile, GbkFileIsSearchedByCharacterAndKeepsItsEncoding) {
    TempDir dir;
    const std::string path = dir / "gbk.txt";
    // The trail bytes of 乕 and 乚 are "[" and "]", and that of 乤 is "a": none of
    // them is a marker.
    dir.Write("gbk.txt", Gbk("乕乚[旧文本]乤:a值a尾\r\n【甲】"));
    const MarkedTextEditor editor;

    std::string content;
    EXPECT_EQ(editor.GetMarkedTextInFile(path, {"[", "]"}, &content), "旧文本");
    EXPECT_EQ(content, "乕乚[旧文本]乤:a值a尾\r\n【甲】");
    EXPECT_EQ(editor.GetMarkedTextInFile(path, {"A", std::nullopt, true}), "值");
    EXPECT_EQ(editor.GetMarkedTextInFile(path, {"【", "】"}), "甲");

    ASSERT_TRUE(editor.ReplaceMarkedTextInFile(path, "新", {"[", "]"}, &content));
    EXPECT_EQ(dir.Read("gbk.txt"), Gbk("乕乚[新]乤:a值a尾\r\n【甲】"));
    EXPECT_EQ(content, "乕乚[新]乤:a值a尾\r\n【甲】");
    ASSERT_TRUE(editor.ReplaceMarkedTextInFile(path, "乙", {"【", "】"}));
    EXPECT_EQ(dir.Read("gbk.txt"), Gbk("乕乚[新]乤:a值a尾\r\n【乙】"));

    // GBK cannot hold the emoji; a marker it cannot hold is simply not there.
    const auto refused = editor.ReplaceMarkedTextInFile(path, "😀", {"[", "]"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, Error::kConversion);
    EXPECT_FALSE(editor.ReplaceMarkedTextInFile(path, "x", {"😀", "]"}).has_value());
    EXPECT_EQ(dir.Read("gbk.txt"), Gbk("乕乚[新]乤:a值a尾\r\n【乙】"));
}

// A page's title as every change to a user's file is written: each page keeps its
// encoding, line ends and every byte around the title; one marked read-only or
// that the user may not write is refused with why; one with two names stays one
// file that both names show changed; one another program appends to while the
// title is written keeps that and is refused.
TEST(PageTitleWrite, EveryPageTakesTheGuardedRoad) {
    TempDir dir;
    TempDir journalFolder;
    WriteJournal journal(journalFolder.Path());
    const std::string head = "\xEF\xBB\xBF<html>\r\n<head>\r\n<title>";
    const std::string tail = "</title>\r\n</head>\r\n<body>正文</body>\r\n</html>\r\n";
    const struct {
        const char* what;
        std::string before;
        std::string title;
        std::string after;
    } pages[] = {
        {"utf-8 with CR LF", head + "旧标题" + tail, "新标题", head + "新标题" + tail},
        {"gbk with CR LF", Gbk("<html>\r\n<title>旧标题</title>\r\n<p>正文</p>\r\n"), "新的标题",
         Gbk("<html>\r\n<title>新的标题</title>\r\n<p>正文</p>\r\n")},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.what);
        const std::string path = dir / "page.htm";
        dir.Write("page.htm", page.before);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(::setxattr(path.c_str(), "user.kept", "yes", 3, 0), 0);
        ASSERT_TRUE(MarkedTextEditor().SetPageTitle(path, page.title, SystemPosix(), journal));
        EXPECT_EQ(dir.Read("page.htm"), page.after);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        char value[8] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.kept", value, sizeof value), 3);
        EXPECT_EQ(MarkedTextEditor().GetPageTitle(path), page.title);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // Two names: one file afterwards, the same inode, both names show the new title.
    const std::string both = "<html><title>旧</title></html>\r\n";
    dir.Write("one.htm", both);
    std::filesystem::create_hard_link(dir / "one.htm", dir / "two.htm");
    const ino_t inode = Inode(dir / "one.htm");
    ASSERT_TRUE(MarkedTextEditor().SetPageTitle(dir / "two.htm", "新", SystemPosix(), journal));
    EXPECT_EQ(Inode(dir / "one.htm"), inode);
    EXPECT_EQ(Inode(dir / "two.htm"), inode);
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "one.htm"), 2u);
    EXPECT_EQ(dir.Read("one.htm"), "<html><title>新</title></html>\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(journalFolder.Path()), {}), 0);
}

// Appends to the page at the first open for writing after the read: another
// program's write while the new title is on its way.
class AppendingPosix : public PosixApi {
public:
    explicit AppendingPosix(std::string page) : m_page(std::move(page)) {}
    int Open(const char* path, int flags, mode_t mode) override {
        if (!m_done && (flags & (O_WRONLY | O_RDWR)) != 0) {
            m_done = true;
            if (FILE* file = std::fopen(m_page.c_str(), "ab")) {
                std::fputs("<!-- added -->", file);
                std::fclose(file);
            }
        }
        return PosixApi::Open(path, flags, mode);
    }

private:
    std::string m_page;
    bool m_done = false;
};

TEST(PageTitleWrite, RefusedPagesStayAsTheyWere) {
    TempDir dir;
    TempDir journalFolder;
    WriteJournal journal(journalFolder.Path());
    const std::string page = "<html><title>旧</title></html>\r\n";
    const MarkedTextEditor editor;

    dir.Write("locked.htm", page);
    ASSERT_EQ(::chmod((dir / "locked.htm").c_str(), 0444), 0);
    const auto locked = editor.SetPageTitle(dir / "locked.htm", "新", SystemPosix(), journal);
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().code, Error::kReadOnly);
    EXPECT_EQ(FailureReason(locked.error()), "文件只读");
    EXPECT_EQ(dir.Read("locked.htm"), page);

    for (const int names : {1, 2}) {
        SCOPED_TRACE(names);
        const std::string path = dir / "busy.htm";
        dir.Write("busy.htm", page);
        if (names == 2) std::filesystem::create_hard_link(path, dir / "busy-too.htm");
        AppendingPosix os(path);
        const auto busy = editor.SetPageTitle(path, "新", os, journal);
        ASSERT_FALSE(busy.has_value());
        EXPECT_EQ(busy.error().code, Error::kChangedMeanwhile);
        EXPECT_EQ(dir.Read("busy.htm"), page + "<!-- added -->");
        std::filesystem::remove(path);
        std::filesystem::remove(dir / "busy-too.htm");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A normal user's own read-only page and another user's page are refused with why.
TEST(PageTitleWrite, ANormalUserIsRefusedWhatTheyMayNotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string page = "<html><title>旧</title></html>\r\n";
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
    } files[] = {{"own-read-only.htm", 0444, kNobody}, {"roots.htm", 0644, 0}};
    for (const auto& f : files) {
        dir.Write(f.name, page);
        ASSERT_EQ(::chown((dir / f.name).c_str(), f.owner, f.owner), 0);
        ASSERT_EQ(::chmod((dir / f.name).c_str(), f.mode), 0);
    }
    const auto outcome = testing::RunInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        for (const auto& f : files) {
            const auto set = MarkedTextEditor().SetPageTitle(dir / f.name, "新");
            if (set || FailureReason(set.error()) != "文件只读") return 3;
        }
        return 0;
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    for (const auto& f : files) EXPECT_EQ(dir.Read(f.name), page) << f.name;
}

// Pauses (for the parent to kill) once `after` bytes went out through write or,
// for an in-place write, pwrite, or right after the rename.
class PausingPosix : public PosixApi {
public:
    enum class At { Write, Pwrite, Rename };
    PausingPosix(int pipe, At at, std::size_t after) : m_pipe(pipe), m_at(at), m_after(after) {}
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        if (m_at == At::Write && m_written >= m_after) testing::PauseForKill(m_pipe);
        const ssize_t written = PosixApi::Write(fd, buffer, std::min<size_t>(size, 1 << 16));
        if (written > 0) m_written += static_cast<std::size_t>(written);
        return written;
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        if (m_at == At::Pwrite && m_placed >= m_after) testing::PauseForKill(m_pipe);
        const ssize_t written = PosixApi::Pwrite(fd, buffer, std::min<size_t>(size, 1 << 16), offset);
        if (written > 0) m_placed += static_cast<std::size_t>(written);
        return written;
    }
    int Rename(const char* from, const char* to) override {
        const int result = PosixApi::Rename(from, to);
        if (m_at == At::Rename) testing::PauseForKill(m_pipe);
        return result;
    }

private:
    int m_pipe;
    At m_at;
    std::size_t m_after;
    std::size_t m_written = 0;
    std::size_t m_placed = 0;
};

// A process killed while it writes a title leaves, once the next start has
// replayed the journal, the old page or the new one, never a mix, and no
// temporary file beside it.
TEST(PageTitleWrite, AKilledWriteLeavesTheOldOrTheNewTitle) {
    using At = PausingPosix::At;
    const std::string body(std::size_t{1} << 20, 'x');
    const std::string before = "<html><title>旧</title>" + body + "\r\n";
    const std::string after = "<html><title>新的</title>" + body + "\r\n";
    const struct {
        const char* what;
        int names;
        At at;
        std::size_t bytes;
        bool newTitle;
    } cases[] = {
        {"one name, the temporary half written", 1, At::Write, 512 << 10, false},
        {"one name, renamed", 1, At::Rename, 0, true},
        {"two names, half written", 2, At::Pwrite, 512 << 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir journalFolder;
        const std::string path = dir / "page.htm";
        dir.Write("page.htm", before);
        if (c.names == 2) std::filesystem::create_hard_link(path, dir / "other.htm");
        testing::KillWhenPaused([&](int pipe) {
            PausingPosix os(pipe, c.at, c.bytes);
            WriteJournal journal(journalFolder.Path());
            (void)MarkedTextEditor().SetPageTitle(path, "新的", os, journal);
        });
        const JournalReplay replay = ReplayWriteJournal(journalFolder.Path());
        EXPECT_EQ(dir.Read("page.htm"), c.newTitle ? after : before);
        if (c.names == 2) {
            EXPECT_EQ(dir.Read("other.htm"), dir.Read("page.htm"));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), c.names);
        EXPECT_TRUE(replay.left.empty());
    }
}

}  // namespace
}  // namespace varnel
