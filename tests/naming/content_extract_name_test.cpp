/*
 * Checks the name makers that read a file's content: text between two markers, a
 * regular-expression match, a stretch by byte widths or by characters, and a chosen line, each
 * with an optional template. Every case writes a fresh fixture file and compares the name made
 * from it; when nothing usable is found, the file keeps its own name. The tests cover cleaning and
 * the 255-byte cut, the size limit, UTF-8 with a BOM, GBK, UTF-16, and reads that cross a chunk
 * boundary. Binaries are refused with a message by the Try forms and by the regex maker, while the
 * plain makers fall back to the old name. The last test runs every reader in a child process
 * against pipes, sockets, folders, endless devices and a huge sparse file.
 */
#include "naming/content_extract_name.h"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "naming/list_font_name.h"
#include "support/child_probe.h"
#include "support/temp_dir.h"
#include "support/text_or_not_files.h"
#include "utilities/codec.h"
#include "utilities/utf8_text.h"

namespace varnel {
namespace {

// A UTF-8 byte order mark; the cases show that it never reaches a name or a count.
const std::string kBom = "\xEF\xBB\xBF";

// value() throws if the text cannot be encoded, which would end the test instead of producing a
// wrong fixture.
std::string InGbk(const std::string& utf8) { return EncodeToCodec(utf8, kCodecGbk).value(); }

// A fixture file in a temporary folder; its full path.
struct Fixture {
    // Each Fixture owns its own temporary folder, so a case's files cannot leak into another case.
    testing::TempDir dir;
    std::string Put(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        return dir / name;
    }
};

// Cleaning drops CR, LF and tab but keeps spaces, drops other control and separator characters and
// bytes that form no valid UTF-8, and cuts the result to 255 bytes.
TEST(ContentExtract, CleaningTheFoundText) {
    struct Case {
        std::string text;
        std::string cleaned;
    };
    const Case cases[] = {
        {"My Page", "My Page"},
        {"\r\n  My\tPage\r\n", "  MyPage"},
        {"a\x7F\xC2\x85"
         "b\xE2\x80\xA8"
         "c",
         "abc"},  // DEL, NEL, line separator
        {"bad\xFFtext", "badtext"},
        {std::string(300, 'x'), std::string(255, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanExtractedText(c.text), c.cleaned) << c.text;
    // A cut never splits a character: 85 of 100 three-byte characters fit.
    std::string han;
    for (int i = 0; i < 100; ++i) han += "中";
    // The arithmetic: one byte for x plus 84 characters of three bytes each gives 253, and one
    // more character would reach 256, which is past 255.
    const std::string cut = CleanExtractedText("x" + han);
    EXPECT_EQ(cut.size(), 253u);
}

ElementExtractParams Elements(NamePart scope, const char* e1, const char* e2, bool caseSensitive) {
    ElementExtractParams p;
    p.scope = scope;
    p.element1 = e1;
    p.element2 = e2;
    p.caseSensitive = caseSensitive;
    return p;
}

// The scope decides what the found text replaces: the main name (keeping .htm), the whole name, or
// the extension (page.a takes the first bracketed stretch).
TEST(ContentExtract, ElementsOfPages) {
    struct Case {
        std::string content;
        ElementExtractParams params;
        std::string expected;
    };
    // Main-name scope keeps the .htm extension, which is why found titles end in .htm.
    const auto main = NamePart::MainName;
    const Case cases[] = {
        {"<html><head><title>My Page</title></head>", Elements(main, "<title>", "</title>", false), "My Page.htm"},
        {kBom + "<title>中文标题</title>", Elements(main, "<title>", "</title>", false), "中文标题.htm"},
        {InGbk("<title>中文标题</title>"), Elements(main, "<title>", "</title>", false), "中文标题.htm"},
        {kBom + InGbk("<p>前言<title>中文标题</title>"), Elements(main, "<title>", "</title>", false), "中文标题.htm"},
        // Markers in the page's own case; 区分大小写 checked means case-sensitive.
        {"<TITLE>Up</TITLE>", Elements(main, "<title>", "</title>", true), "page.htm"},
        {"<TITLE>Up</TITLE>", Elements(main, "<title>", "</title>", false), "Up.htm"},
        {"<title>Up</title>", Elements(main, "<title>", "</title>", true), "Up.htm"},
        // Nothing found, or an empty stretch, keeps the name (no ".htm" file).
        {"<html>no title</html>", Elements(main, "<title>", "</title>", false), "page.htm"},
        {"<title></title>", Elements(NamePart::WholeName, "<title>", "</title>", false), "page.htm"},
        {"<title>Only a start", Elements(main, "<title>", "</title>", false), "page.htm"},
        {"<title>x</title>", Elements(main, "", "</title>", false), "page.htm"},
        // Line breaks inside the stretch go.
        {"<title>\r\n  Two\r\n  Lines\r\n</title>", Elements(NamePart::WholeName, "<title>", "</title>", false),
         "  Two  Lines"},
        {"[a][b]", Elements(NamePart::Extension, "[", "]", false), "page.a"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(MakeElementName(f.Put("page.htm", c.content), c.params), c.expected) << c.content;
    }
}

// Each question mark in the pattern receives the found text, so ab yields [ab]-ab; a page without
// a match, and a missing file, both keep their names.
TEST(ContentExtract, ElementsThroughTheTemplate) {
    Fixture f;
    ElementExtractParams p = Elements(NamePart::MainName, "<title>", "</title>", false);
    p.useTemplate = true;
    p.pattern = "[?]-?";
    EXPECT_EQ(MakeElementName(f.Put("page.htm", "<title>ab</title>"), p), "[ab]-ab.htm");
    EXPECT_EQ(MakeElementName(f.Put("none.htm", "no title"), p), "none.htm");
    EXPECT_EQ(MakeElementName(f.dir / "missing.htm", p), "missing.htm");
}

RegexExtractParams Regex(const char* expression) {
    RegexExtractParams p;
    p.expression = expression;
    return p;
}

// The flags come from the same settings as the expression; "<error>" stands for an error result,
// so the comparison fails instead of the test crashing.
std::string RegexName(const std::string& path, const RegexExtractParams& p) {
    RegexObject regex;
    EXPECT_TRUE(regex.Compile(p.expression, RegexExtractFlags(p)).has_value()) << p.expression;
    return MakeRegexExtractName(path, p, regex).value_or("<error>");
}

// The marker and expression tasks read files up to 513,023 bytes; a larger one
// keeps its name.
TEST(ContentExtract, FilesPastTheSizeLimitKeepTheirNames) {
    // The fits file is exactly kMaxExtractFileBytes long and the over file is one byte longer, so
    // the limit itself is the boundary being tested.
    Fixture f;
    const std::string head = "<title>Found</title>id=42 ";
    const std::string fits = f.Put("fits.htm", head + std::string(kMaxExtractFileBytes - head.size(), ' '));
    const std::string over = f.Put("over.htm", head + std::string(kMaxExtractFileBytes + 1 - head.size(), ' '));
    const ElementExtractParams element = Elements(NamePart::MainName, "<title>", "</title>", false);
    EXPECT_EQ(MakeElementName(fits, element), "Found.htm");
    EXPECT_EQ(MakeElementName(over, element), "over.htm");
    RegexExtractParams regex = Regex("id=(\\d+)");
    regex.scope = NamePart::MainName;
    // Main-name scope replaces only the main name with the whole match id=42 and keeps .htm.
    EXPECT_EQ(RegexName(fits, regex), "id=42.htm");
    EXPECT_EQ(RegexName(over, regex), "over.htm");
}

// Match indexes count from 1, and 0 behaves like 1; an index past the last match, a missing group,
// or no match keeps the name. With the submatch option set, the group index defaults to 1.
TEST(ContentExtract, RegularExpressionMatches) {
    struct Case {
        RegexExtractParams params;
        std::string expected;
    };
    auto with = [](const char* expression, auto&& change) {
        RegexExtractParams p = Regex(expression);
        change(p);
        return p;
    };
    const Case cases[] = {
        {Regex("id=\\d+"), "id=42"},
        {with("id=\\d+", [](auto& p) { p.global = true, p.matchIndex = 2; }), "id=77"},
        // Without global matching only the first match counts, whatever the index.
        {with("id=\\d+", [](auto& p) { p.matchIndex = 5; }), "id=42"},
        {with("id=\\d+", [](auto& p) { p.global = true, p.matchIndex = 3; }), "data.txt"},
        {with("id=\\d+", [](auto& p) { p.global = true, p.matchIndex = 0; }), "id=42"},
        {with("id=(\\d+)", [](auto& p) { p.takeSubmatch = true; }), "42"},
        {with("id=(\\d+)", [](auto& p) { p.global = true, p.matchIndex = 2, p.takeSubmatch = true; }), "77"},
        {with("(id)=(\\d+)", [](auto& p) { p.takeSubmatch = true, p.submatchIndex = 2; }), "42"},
        // A group the expression does not have keeps the name.
        {with("id=\\d+", [](auto& p) { p.takeSubmatch = true; }), "data.txt"},
        {with("(id)=\\d+", [](auto& p) { p.takeSubmatch = true, p.submatchIndex = 2; }), "data.txt"},
        {Regex("NAME=(\\w+)"), "data.txt"},
        {with("NAME=\\w+", [](auto& p) { p.ignoreCase = true; }), "name=Foo"},
        {with("^second.*$", [](auto& p) { p.multiline = true; }), "second line"},
        {Regex("^second.*$"), "data.txt"},
        {Regex("nothing"), "data.txt"},
        {with("\\d+", [](auto& p) { p.useTemplate = true, p.pattern = "No.?"; }), "No.42"},
    };
    Fixture f;
    // The content holds two id matches, a lower-case name= that only a case-insensitive search
    // finds, and a second line that ^ matches only in multiline mode.
    const std::string path = f.Put("data.txt", "id=42; id=77; name=Foo\r\nsecond line\r\n");
    for (const Case& c : cases) EXPECT_EQ(RegexName(path, c.params), c.expected) << c.params.expression;
}

PositionExtractParams Positions(bool byBytes, std::int64_t start, std::int64_t end, bool endIsCount = false) {
    PositionExtractParams p;
    p.byBytes = byBytes;
    p.start = start;
    p.end = end;
    p.endIsCount = endIsCount;
    return p;
}

// Positions count from 1 and both ends are inclusive unless the end is a count. A start past the
// end keeps the name, an end past the file stops at the file's end, and "a\r\nb" gives "ab"
// because cleaning drops the line break.
TEST(ContentExtract, PositionsInBytesAndCharacters) {
    struct Case {
        std::string content;
        PositionExtractParams params;
        std::string expected;
    };
    const std::string digits = "0123456789abcdef";
    const Case cases[] = {
        {digits, Positions(true, 1, 10), "0123456789"},
        {digits, Positions(true, 1, 10, true), "0123456789"},
        {digits, Positions(true, 11, 3, true), "abc"},
        {digits, Positions(true, 5, 3), "a.txt"},
        {digits, Positions(true, 0, 2), "012"},  // the count is end - start + 1 before the start moves to 1
        {digits, Positions(true, 15, 100), "ef"},
        {digits, Positions(true, 40, 50), "a.txt"},
        // A double-byte character counts 2 in bytes; a position inside one moves to its start.
        {"第一章开始abc", Positions(true, 3, 6), "一章"},
        {"第一章开始abc", Positions(true, 2, 3), "第"},
        {"第一章开始abc", Positions(false, 2, 3), "一章"},
        {"第一章开始abc", Positions(false, 5, 2, true), "始a"},
        {InGbk("第一章开始abc"), Positions(false, 2, 3), "一章"},
        {kBom + "第一章", Positions(false, 1, 1), "第"},
        {"a\r\nb", Positions(true, 1, 4), "ab"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(MakePositionName(f.Put("a.txt", c.content), c.params), c.expected) << c.content;
    }
}

// A character cut by the end of a read chunk comes whole, in either encoding.
TEST(ContentExtract, PositionsPastTheFirstChunk) {
    Fixture f;
    std::string utf8 = "ab";
    // Character n is a for 1, b for 2, and for n of 3 or more the loop's i is n minus 3; an odd i
    // gives 文, so characters 21846 to 21848 read 文中文.
    for (int i = 0; i < 30000; ++i) utf8 += i % 2 ? "文" : "中";
    // Character 21847 takes bytes 65534 to 65536, across the first 64 KiB chunk.
    EXPECT_EQ(MakePositionName(f.Put("u.txt", utf8), Positions(false, 21846, 3, true)), "文中文");
    std::string han = "a";
    // Here character n is the loop's i plus 2, so 32768 is i 32766, which is even and gives 中.
    for (int i = 0; i < 40000; ++i) han += i % 2 ? "文" : "中";
    // In GBK character 32769 takes bytes 65535 and 65536.
    EXPECT_EQ(MakePositionName(f.Put("g.txt", InGbk(han)), Positions(false, 32768, 3, true)), "中文中");
}

LineExtractParams Line(std::int64_t line, bool emptyToNext = false) {
    LineExtractParams p;
    p.line = line;
    p.emptyToNext = emptyToNext;
    return p;
}

LineExtractParams Cut(LineExtractParams p, CutDirection direction, bool byBytes, std::int64_t start,
                      std::int64_t count) {
    p.cut = true;
    p.direction = direction;
    p.cutByBytes = byBytes;
    p.cutStart = start;
    p.cutCount = count;
    return p;
}

// Lines count from 1, and 0 acts as 1. Surrounding blanks are trimmed, including the ideographic
// space, so a line holding only blanks counts as empty. An empty line keeps the name unless
// emptyToNext moves on to the next non-empty line, and a line past the end keeps it even then. The
// cut options take characters, or widths in bytes mode, from the left, the right or the middle,
// and a count of 0 keeps the name.
TEST(ContentExtract, Lines) {
    struct Case {
        std::string content;
        LineExtractParams params;
        std::string expected;
    };
    const std::string book = kBom + "  first line  \r\nsecond\r\n\r\n \t　\r\nfifth\r\n";
    const Case cases[] = {
        {book, Line(0), "first line"},
        {book, Line(1), "first line"},
        {book, Line(2), "second"},
        {book, Line(3), "book.txt"},
        {book, Line(3, true), "fifth"},
        {book, Line(4, true), "fifth"},
        {book, Line(6), "book.txt"},
        {book, Line(6, true), "book.txt"},
        {"\n\n  \nthird", Line(0, true), "third"},
        {"one\nlast", Line(2), "last"},
        {"", Line(1), "book.txt"},
        {InGbk("第一章开始\r\n正文"), Line(2), "正文"},
        {std::string(300, 'x') + "\nnext", Line(1), std::string(255, 'x')},
        {std::string(100000, ' ') + "far\nnext", Line(1), "far"},
        {"第一章开始", Cut(Line(1), CutDirection::Middle, false, 3, 2), "章开"},
        {"第一章开始", Cut(Line(1), CutDirection::Left, true, 0, 4), "第一"},
        {"第一章开始", Cut(Line(1), CutDirection::Right, false, 0, 2), "开始"},
        {"第一章开始", Cut(Line(1), CutDirection::Left, false, 0, 0), "book.txt"},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(MakeLineName(f.Put("book.txt", c.content), c.params), c.expected) << c.content.substr(0, 40);
    }
}

// Positions and expressions read a file in its own encoding, UTF-16 with or
// without BOM included, positions counting its characters; a binary keeps its
// name and says why.
TEST(ContentExtract, TextOrNot) {
    // Group 2 is the word after "line", so on the Latin sample it yields "one".
    RegexExtractParams wordAfterLine = Regex("(line)\\s+(\\w+)");
    wordAfterLine.takeSubmatch = true;
    wordAfterLine.submatchIndex = 2;
    RegexObject regex;
    ASSERT_TRUE(regex.Compile(wordAfterLine.expression, RegexExtractFlags(wordAfterLine)));
    for (const testing::Text& text : testing::Texts()) {
        SCOPED_TRACE(text.what);
        Fixture f;
        const std::string path = f.Put("a.txt", testing::EncodedText(text.text, text.encoding));
        // Sample texts fall into three groups: one starting "line", one starting 第一行, and the
        // rest, which are checked against their own characters.
        const bool latin = text.text.starts_with("line");
        if (!latin && !text.text.starts_with("第一行")) {
            // Any other text: its second and third characters, and its first line.
            std::size_t second = 0;
            std::size_t fourth = 0;
            // After the first character, second holds the byte offset where character 2 starts;
            // after the third, fourth holds the offset where character 4 starts. The substring
            // between them is characters 2 and 3.
            for (std::size_t at = 0, count = 0; at < text.text.size() && count < 3; ++count) {
                at += DecodeUtf8At(text.text, at).length;
                (count == 0 ? second : fourth) = at;
            }
            EXPECT_EQ(TryMakePositionName(path, Positions(false, 2, 2, true)),
                      text.text.substr(second, fourth - second));
            // When there is no CR LF, find returns npos and the whole text is the expected first
            // line.
            EXPECT_EQ(TryMakeLineName(path, Line(1)), text.text.substr(0, text.text.find("\r\n")));
            continue;
        }
        // In widths: an ASCII character 1, any other 2.
        EXPECT_EQ(TryMakePositionName(path, Positions(true, 1, latin ? 8 : 6)), latin ? "line one" : "第一行");
        EXPECT_EQ(TryMakePositionName(path, Positions(false, 2, 2, true)), latin ? "in" : "一行");
        if (latin) {
            EXPECT_EQ(MakeRegexExtractName(path, wordAfterLine, regex), "one");
        }
        EXPECT_EQ(TryMakeLineName(path, Line(2)), latin ? "line two" : "第二行，一二三");
    }
    for (const testing::Binary& binary : testing::Binaries()) {
        SCOPED_TRACE(binary.what);
        Fixture f;
        const std::string path = f.Put("a.bin", binary.bytes);
        const auto position = TryMakePositionName(path, Positions(true, 1, 10));
        ASSERT_FALSE(position);
        // The message says that the file contains null bytes and is not a text file.
        EXPECT_EQ(position.error().message, "文件含有空字节，不是文本文件");
        // The plain form swallows that error and returns the file's own name.
        EXPECT_EQ(MakePositionName(path, Positions(true, 1, 10)), "a.bin");
        const auto matched = MakeRegexExtractName(path, Regex("."), regex);
        ASSERT_FALSE(matched);
        EXPECT_EQ(matched.error().message, "文件含有空字节，不是文本文件");
        EXPECT_FALSE(TryMakeLineName(path, Line(1)));
        EXPECT_FALSE(TryMakeElementName(path, {NamePart::WholeName, "a", "b"}));
    }
}

// Main-name scope keeps .txt, the template wraps the line in its marks, and a missing file keeps
// its name.
TEST(ContentExtract, LinesWithTheNamePartAndTemplate) {
    Fixture f;
    const std::string path = f.Put("book.txt", "Title\n");
    LineExtractParams p = Line(1);
    p.scope = NamePart::MainName;
    EXPECT_EQ(MakeLineName(path, p), "Title.txt");
    p.useTemplate = true;
    p.pattern = "《?》";
    EXPECT_EQ(MakeLineName(path, p), "《Title》.txt");
    EXPECT_EQ(MakeLineName(f.dir / "missing.txt", p), "missing.txt");
}

// Every name task that reads a row's content, handed what a folder may hold
// besides a text: a named pipe with no writer, a socket, a folder, a link to an
// endless device, and a sparse 256 MB file without a line break. Each runs in a
// child so that a reader that blocks ends in the hang guard, and its peak memory
// stays far below the file's size; the name is made all the same.
TEST(ContentExtract, NeverBlockNorHoldAHugeFileWhole) {
    testing::TempDir dir;
    const std::string fifo = dir / "pipe.txt";
    // mkfifo creates a named pipe with no writer, so a plain blocking open on it would wait
    // forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = dir / "sock.txt";
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled and one byte is left unused, so sun_path ends with a null even
    // if the path is long.
    socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    std::filesystem::create_directory(dir / "folder.txt");
    // zero.txt is a link to /dev/zero, which never ends and never holds a line break.
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.txt").c_str()), 0);
    dir.Write("huge.txt", "");
    // 256 << 20 is 268,435,456 bytes of holes, which cost no disk space but read as zeros.
    std::filesystem::resize_file(dir / "huge.txt", std::uintmax_t{256} << 20);
    const std::vector<std::string> paths = {fifo, socketPath, dir / "folder.txt", dir / "zero.txt", dir / "huge.txt"};

    LineExtractParams farLine;
    farLine.line = 1000000;  // never reached: the whole file is looked through
    PositionExtractParams farPosition;
    farPosition.start = 1;
    // An end of 2^40 lies far past every file here, so the position reader has to stop at the real
    // end or at the limit.
    farPosition.end = 1LL << 40;
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> tasks = {
        {"element",
         [](const std::string& path) {
             return MakeElementName(path, {NamePart::WholeName, "<a>", "</a>"});
         }},
        {"position", [&](const std::string& path) { return MakePositionName(path, farPosition); }},
        {"line", [&](const std::string& path) { return MakeLineName(path, farLine); }},
        {"regex",
         [](const std::string& path) {
             RegexExtractParams params = Regex("x+");
             RegexObject regex;
             if (!regex.Compile(params.expression, RegexExtractFlags(params))) return std::string("<error>");
             return MakeRegexExtractName(path, params, regex).value_or("<error>");
         }},
        {"font", [](const std::string& path) { return MakeFontName(path, {}); }},
    };
    for (const auto& [task, make] : tasks) {
        for (const std::string& path : paths) {
            SCOPED_TRACE(std::string(task) + " " + path);
            // The child exits with 1 when the maker returns an empty name, so a blank name fails
            // just as a crash or hang does.
            const auto outcome = testing::RunInChild([&] { return make(path).empty() ? 1 : 0; });
            EXPECT_TRUE(outcome.exited) << "the task waited on the file or ended abnormally";
            EXPECT_EQ(outcome.exitCode, 0);
#if !defined(__SANITIZE_ADDRESS__)  // its quarantine of freed blocks is no measure of what a reader holds
            // The allowance of 64 MiB above the child's starting size is a quarter of the sparse
            // file, so holding the whole file would fail this check.
            EXPECT_LT(outcome.peakKilobytes, outcome.startKilobytes + 64 * 1024);
#endif
        }
    }
    ::close(socketFd);
}

}  // namespace
}  // namespace varnel
