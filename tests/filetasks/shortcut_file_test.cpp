/*
 * These tests check how shortcut files are read and written: the path extension rules, reading
 * .lnk files built by the lnk_fixtures helpers, edits that keep unrelated blocks, round trips, and
 * .url files. Each test works in its own TempDir and checks the resulting bytes on disk or the
 * fields read back. Write failures are injected through FaultyPosix to show that a failed create
 * or edit leaves no partial file and keeps the old one unchanged. The last test runs exiftool,
 * when it is installed, on a file written here.
 */
#include "filetasks/shortcut_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lnk_fixtures.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::TempDir;
using namespace lnk_fixtures;

// Used to check that a whole fixture block still appears unchanged somewhere in the rewritten
// bytes, wherever the writer placed it.
bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// For links, a path without an extension gets ".lnk", and any existing extension is kept. For
// properties, ".lnk" and ".url" are kept in any letter case (".URL", ".Lnk"), while any other
// extension gets ".lnk" appended, so "/a/b.txt" becomes "/a/b.txt.lnk". A dot in a folder name, as
// in "/a.b/c", does not count as an extension.
TEST(ShortcutPaths, ExtensionRules) {
    struct Case {
        const char* in;
        const char* forLink;
        const char* forProperties;
    };
    const Case cases[] = {
        {"/a/b", "/a/b.lnk", "/a/b.lnk"},
        {"/a.b/c", "/a.b/c.lnk", "/a.b/c.lnk"},
        {"/a/b.lnk", "/a/b.lnk", "/a/b.lnk"},
        {"/a/b.txt", "/a/b.txt", "/a/b.txt.lnk"},
        {"/a/page.URL", "/a/page.URL", "/a/page.URL"},
        {"/a/x.Lnk", "/a/x.Lnk", "/a/x.Lnk"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustShortcutPathForLink(c.in), c.forLink) << c.in;
        EXPECT_EQ(AdjustShortcutPathForProperties(c.in), c.forProperties) << c.in;
    }
    // Surrounding spaces are trimmed before ".lnk" is added.
    EXPECT_EQ(AdjustShortcutPathForLink("  /a/b  "), "/a/b.lnk");
}

TEST(ShortcutRead, FixturesFromOtherWriters) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* target;
    };
    const std::string gbkDescription = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
    // The network case joins the share and the remaining path with one backslash: "\\server\share"
    // plus "docs\a.txt" gives "\\server\share\docs\a.txt". The last case has no terminal block and
    // still reads.
    const Case cases[] = {
        {"windows.lnk", WindowsLink(), "C:\\Windows\\notepad.exe"},
        {"network.lnk", Header(kLinkInfo | kUnicode) + NetworkLinkInfo("\\\\server\\share", "docs\\a.txt") + Terminal(),
         "\\\\server\\share\\docs\\a.txt"},
        {"ansi.lnk",
         Header(kLinkInfo | kName | kArgs) + LocalLinkInfoAnsi("D:\\\xD2\xF4\xC0\xD6.mp3") + U16(4) + gbkDescription +
             U16(2) + "-q" + Terminal(),
         "D:\\音乐.mp3"},
        {"noterminal.lnk", Header(kLinkInfo) + LocalLinkInfoAnsi("/srv/x"), "/srv/x"},
    };
    for (const Case& c : cases) {
        dir.Write(c.name, c.bytes);
        EXPECT_EQ(GetShortcutTarget(dir / c.name), c.target) << c.name;
    }

    // The Windows fixture carries every optional string, and fullName repeats the path that was
    // passed in.
    ShortcutProperties p;
    std::string path = dir / "windows.lnk";
    ASSERT_TRUE(ReadShortcutProperties(path, p));
    EXPECT_EQ(p.workingDirectory, "C:\\Windows");
    EXPECT_EQ(p.relativePath, "..\\Windows\\notepad.exe");
    EXPECT_EQ(p.iconLocation, "%SystemRoot%\\system32\\shell32.dll,2");
    EXPECT_EQ(p.windowStyle, 3);
    EXPECT_EQ(p.description, "Edit text");
    EXPECT_EQ(p.arguments, "/A x.txt");
    EXPECT_EQ(p.hotkey, "Ctrl+Shift+E");
    EXPECT_EQ(p.fullName, path);

    // ReadShortcutProperties takes the path by reference and rewrites it to the adjusted name,
    // which the next check confirms.
    path = dir / "ansi";  // no extension: ".lnk" is added
    dir.Write("ansi.lnk", cases[2].bytes);
    ASSERT_TRUE(ReadShortcutProperties(path, p));
    EXPECT_EQ(path, dir / "ansi.lnk");
    EXPECT_EQ(p.description, "中文");
    EXPECT_EQ(p.arguments, "-q");
}

// Plain text, a file cut at byte 100, a directory named like a link and a missing file each give
// an empty target. ShortcutTargetExists returns nullopt for them, which is distinct from false for
// a readable link whose target is absent.
TEST(ShortcutRead, NotAShortcutGivesNothing) {
    TempDir dir;
    dir.Write("plain.lnk", "just text, not a link");
    dir.Write("short.lnk", WindowsLink().substr(0, 100));  // cut inside the item list
    std::filesystem::create_directory(dir / "folder.lnk");
    for (const char* name : {"plain.lnk", "short.lnk", "folder.lnk", "missing.lnk"}) {
        EXPECT_EQ(GetShortcutTarget(dir / name), "") << name;
        EXPECT_EQ(ShortcutTargetExists(dir / name), std::nullopt) << name;
    }
}

// A link with only an item list names no file, so the read fails. The preset fields must survive,
// which shows the reader fills p only on success.
TEST(ShortcutRead, EmptyTargetLeavesOtherFields) {
    TempDir dir;
    // A link to a virtual item: only an item list, no LinkInfo.
    dir.Write("virtual.lnk", Header(kIdList | kName | kUnicode) + IdList() + WideCounted("Control Panel") + Terminal());
    ShortcutProperties p;
    p.description = "before";
    p.windowStyle = 7;
    std::string path = dir / "virtual.lnk";
    EXPECT_FALSE(ReadShortcutProperties(path, p));
    EXPECT_EQ(p.description, "before");
    EXPECT_EQ(p.windowStyle, 7);
}

// After the edit, each listed fixture block is checked to still appear in the file exactly as it
// was.
TEST(ShortcutWrite, PropertyChangeKeepsEveryOtherPartByteForByte) {
    TempDir dir;
    dir.Write("w.lnk", WindowsLink());
    std::string path = dir / "w.lnk";
    ShortcutProperties p;
    ASSERT_TRUE(ReadShortcutProperties(path, p));
    p.description = "新的说明";
    p.windowStyle = 0;
    ASSERT_TRUE(WriteShortcutProperties(path, p));
    const std::string after = dir.Read("w.lnk");
    for (const std::string& part : {IdList(), LocalLinkInfoAnsi("C:\\Windows\\notepad.exe"), TrackerBlock(),
                                    PropertyStoreBlock(), UnknownBlock()}) {
        EXPECT_TRUE(Contains(after, part));
    }
    ShortcutProperties again;
    ASSERT_TRUE(ReadShortcutProperties(path, again));
    EXPECT_EQ(again.description, "新的说明");
    EXPECT_EQ(again.windowStyle, 1);  // 0 would hide the window
    EXPECT_EQ(again.hotkey, "Ctrl+Shift+E");
    EXPECT_EQ(again.targetPath, "C:\\Windows\\notepad.exe");

    // A new target drops the item list and the tracker; the other blocks stay.
    again.targetPath = dir / "new target.txt";
    ASSERT_TRUE(WriteShortcutProperties(path, again));
    const std::string moved = dir.Read("w.lnk");
    EXPECT_FALSE(Contains(moved, IdList()));
    EXPECT_FALSE(Contains(moved, TrackerBlock()));
    EXPECT_TRUE(Contains(moved, PropertyStoreBlock()));
    EXPECT_TRUE(Contains(moved, UnknownBlock()));
    EXPECT_EQ(GetShortcutTarget(path), dir / "new target.txt");
    // The result follows the file system at each call: false before the target file is written,
    // true after.
    EXPECT_EQ(ShortcutTargetExists(path), false);
    dir.Write("new target.txt", "x");
    EXPECT_EQ(ShortcutTargetExists(path), true);
}

// The target, description and arguments use non-ASCII text, spaces and quotes, to check that they
// survive the write and read unchanged.
TEST(ShortcutWrite, RoundTripOfOwnFiles) {
    TempDir dir;
    ShortcutProperties p;
    p.targetPath = dir / "音乐 文件.mp3";
    p.workingDirectory = dir.Path();
    p.relativePath = ".\\音乐 文件.mp3";
    p.iconLocation = "";
    p.windowStyle = 7;
    p.description = "说明 \"quoted\"";
    p.arguments = "--one 'two'";
    p.hotkey = "Alt+Ctrl+F5";
    std::string path = dir / "new";
    ASSERT_TRUE(WriteShortcutProperties(path, p));
    EXPECT_EQ(path, dir / "new.lnk");
    ShortcutProperties r;
    ASSERT_TRUE(ReadShortcutProperties(path, r));
    EXPECT_EQ(r.targetPath, p.targetPath);
    EXPECT_EQ(r.workingDirectory, p.workingDirectory);
    EXPECT_EQ(r.relativePath, p.relativePath);
    // An empty iconLocation is written as the target path plus ",0".
    EXPECT_EQ(r.iconLocation, p.targetPath + ",0");
    EXPECT_EQ(r.windowStyle, 7);
    EXPECT_EQ(r.description, p.description);
    EXPECT_EQ(r.arguments, p.arguments);
    EXPECT_EQ(r.hotkey, "Alt+Ctrl+F5");
    EXPECT_EQ(r.fullName, path);

    // Created without the optional texts: only target and show command.
    ASSERT_TRUE(CreateLnkShortcut(dir / "made", dir.Path()));
    ShortcutProperties m;
    std::string made = dir / "made.lnk";
    ASSERT_TRUE(ReadShortcutProperties(made, m));
    EXPECT_EQ(m.targetPath, dir.Path());
    EXPECT_EQ(m.description, "");
    EXPECT_EQ(m.arguments, "");
    EXPECT_EQ(m.workingDirectory, "");
    // CreateLnkShortcut writes only ",0" as the icon location, without the target, and a show
    // command of 1.
    EXPECT_EQ(m.iconLocation, ",0");
    EXPECT_EQ(m.windowStyle, 1);
}

// An existing file is refused with EEXIST and keeps its contents. Failures injected while writing
// leave the directory as it was.
TEST(ShortcutWrite, CreateNeverReplacesAndFailedWritesLeaveNoFile) {
    TempDir dir;
    dir.Write("taken.lnk", "mine");
    const auto taken = CreateLnkShortcut(dir / "taken.lnk", "/bin");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, EEXIST);
    EXPECT_EQ(taken.error().message, "无法创建文件: 目标已存在");
    EXPECT_EQ(dir.Read("taken.lnk"), "mine");

    // Write, fsync and close fail in turn with ENOSPC. Each time the code and message pass through
    // unchanged, and only taken.lnk remains, so a failure at any of the three stages removes the
    // output.
    for (auto call :
         {testing::FaultyPosix::Call::Write, testing::FaultyPosix::Call::Fsync, testing::FaultyPosix::Call::Close}) {
        testing::FaultyPosix os;
        os.Fail(call, ENOSPC);
        const auto made = CreateLnkShortcut(dir / "full.lnk", "/bin", nullptr, nullptr, nullptr, os);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().code, ENOSPC);
        EXPECT_EQ(made.error().message, "写入失败: 磁盘空间不足");
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 1u);  // only taken.lnk: no half file, no temporary left
    }
    // A property write that fails keeps the old file whole.
    dir.Write("w.lnk", WindowsLink());
    // Here the failure happens while an existing file is rewritten, and its old bytes must remain
    // exactly.
    testing::FaultyPosix os;
    os.Fail(testing::FaultyPosix::Call::Write, ENOSPC);
    ShortcutProperties p;
    std::string path = dir / "w.lnk";
    ASSERT_TRUE(ReadShortcutProperties(path, p));
    p.description = "changed";
    const auto written = WriteShortcutProperties(path, p, os);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOSPC);
    EXPECT_EQ(written.error().message, "写入失败: 磁盘空间不足");
    EXPECT_EQ(dir.Read("w.lnk"), WindowsLink());
}

// Only a URL key inside the [InternetShortcut] section counts, so "URL=wrong" in [Other] is
// ignored. A missing key or a missing file gives an empty string.
TEST(ShortcutUrl, InternetShortcuts) {
    TempDir dir;
    dir.Write("a.url",
              "[Other]\r\nURL=wrong\r\n[InternetShortcut]\r\nURL=https://example.org/a?b=1\r\nIconIndex=0\r\n");
    dir.Write("none.url", "[InternetShortcut]\nIconIndex=0\n");
    EXPECT_EQ(GetInternetShortcutUrl(dir / "a.url"), "https://example.org/a?b=1");
    EXPECT_EQ(GetInternetShortcutUrl(dir / "none.url"), "");
    EXPECT_EQ(GetInternetShortcutUrl(dir / "missing.url"), "");

    ShortcutProperties p;
    std::string path = dir / "a.url";
    ASSERT_TRUE(ReadShortcutProperties(path, p));
    EXPECT_EQ(p.targetPath, "https://example.org/a?b=1");
    // The write replaces only that one value: IconIndex and the other section's URL line stay.
    p.targetPath = "https://example.org/new";
    ASSERT_TRUE(WriteShortcutProperties(path, p));
    EXPECT_EQ(GetInternetShortcutUrl(path), "https://example.org/new");
    EXPECT_TRUE(Contains(dir.Read("a.url"), "IconIndex=0"));
    EXPECT_TRUE(Contains(dir.Read("a.url"), "URL=wrong"));
    // A URL containing a newline is refused with kInvalidInput, so the text after the newline
    // cannot become a line of its own.
    p.targetPath = "https://x\nInjected=1";
    const auto injected = WriteShortcutProperties(path, p);
    ASSERT_FALSE(injected);
    EXPECT_EQ(injected.error().code, Error::kInvalidInput);
    EXPECT_EQ(injected.error().message, "网址不能含有换行");
}

// An edited Internet shortcut stays in the encoding and line ends it had: a GBK
// file with a Chinese name and CR LF stays GBK with CR LF, not UTF-8 with LF.
TEST(ShortcutUrl, AnEditKeepsTheFilesEncodingAndLineEnds) {
    TempDir dir;
    // "[InternetShortcut]" with a GBK comment "书签" (CA E9 C7 A9).
    const std::string gbkBefore = "[InternetShortcut]\r\n;\xCA\xE9\xC7\xA9\r\nURL=http://a/\r\n";
    const std::string gbkAfter = "[InternetShortcut]\r\n;\xCA\xE9\xC7\xA9\r\nURL=http://b/\r\n";
    const struct {
        const char* name;
        std::string before;
        std::string url;
        std::optional<std::string> after;  // nothing: the write fails and the file stays
    } cases[] = {
        {"gbk.url", gbkBefore, "http://b/", gbkAfter},
        {"u8.url", "[InternetShortcut]\nURL=http://a/\n;书签\n", "http://b/甲",
         "[InternetShortcut]\nURL=http://b/甲\n;书签\n"},
        {"bom.url", "\xEF\xBB\xBF[InternetShortcut]\r\nURL=x\r\n", "y", "\xEF\xBB\xBF[InternetShortcut]\r\nURL=y\r\n"},
        {"gbk-emoji.url", gbkBefore, "http://b/😀", std::nullopt},
    };
    // When the write should succeed, the bytes on disk must equal the expected text exactly. The
    // UTF-8 case keeps its comment after the URL and its LF line ends, and the BOM case keeps its
    // BOM. In the GBK case with an emoji, the write fails with EILSEQ and the original bytes stay.
    for (const auto& c : cases) {
        dir.Write(c.name, c.before);
        std::string path = dir / c.name;
        ShortcutProperties p;
        ASSERT_TRUE(ReadShortcutProperties(path, p)) << c.name;
        p.targetPath = c.url;
        const auto written = WriteShortcutProperties(path, p);
        EXPECT_EQ(written.has_value(), c.after.has_value()) << c.name;
        if (!written) {
            EXPECT_EQ(written.error().code, EILSEQ) << c.name;
            EXPECT_EQ(written.error().message, "文本含有文件编码无法表示的字符") << c.name;
        }
        EXPECT_EQ(dir.Read(c.name), c.after.value_or(c.before)) << c.name;
    }
}

// What exiftool reads from a file we wrote, as "Tag: value" lines.
std::string Exiftool(const std::string& path) {
    // -S prints short "Tag: value" lines, and stderr is discarded. If popen fails, the pipe is
    // null and the result is empty. The unique_ptr closes the pipe with pclose.
    const std::string command =
        "exiftool -S -LocalBasePath -Description -WorkingDirectory -CommandLineArguments "
        "-IconFileName -RunWindow '" +
        path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

TEST(ShortcutWrite, ExiftoolReadsWhatWeWrite) {
    // The test is skipped when exiftool cannot be found on the PATH.
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    ShortcutProperties p;
    p.targetPath = "/srv/共享/song.mp3";
    p.workingDirectory = "/srv/共享";
    p.windowStyle = 3;
    p.description = "说明";
    p.arguments = "--play";
    std::string path = dir / "x.lnk";
    ASSERT_TRUE(WriteShortcutProperties(path, p));
    const std::string out = Exiftool(path);
    EXPECT_TRUE(Contains(out, "LocalBasePath: /srv/共享/song.mp3")) << out;
    EXPECT_TRUE(Contains(out, "Description: 说明")) << out;
    EXPECT_TRUE(Contains(out, "WorkingDirectory: /srv/共享")) << out;
    EXPECT_TRUE(Contains(out, "CommandLineArguments: --play")) << out;
    // No icon was set, so the icon file name read back is the target path.
    EXPECT_TRUE(Contains(out, "IconFileName: /srv/共享/song.mp3")) << out;
    // Window style 3 is what exiftool reports as Show Maximized.
    EXPECT_TRUE(Contains(out, "RunWindow: Show Maximized")) << out;
}

}  // namespace
}  // namespace varnel
