/*
 * Checks meta-variable expansion end to end. It covers how a template is split at each hash into
 * the longest known names, what a plan reports about the names it reads, and the values each name
 * gives for real files, folders, pipes, sockets and devices. Most expansion tests run twice
 * through the MetaExpansion parameter: once calling ExpandMetaVariables directly, and once through
 * a MetaTemplate plan cached per text in ExpansionFixture, so both paths must give the same
 * results. Digests are compared with md5sum, sha1sum and rhash run through popen, so those tools
 * must be on the path. FaultyPosix injects failing system calls, and child processes catch an
 * expansion that would block.
 */
#include "naming/meta_expansion.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "filelist/list_formatting.h"
#include "naming/meta_values.h"
#include "platform/hash_calculator.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "utilities/ole_date.h"
#include "utilities/path_routines.h"

namespace varnel {
namespace {

using testing::FaultyPosix;
using testing::TempDir;

// Runs the shell command and returns its output up to the first space or line break, which for
// md5sum, sha1sum and the rhash formats used here is the hex digest. A failed popen gives an empty
// string.
std::string FirstWordOf(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::array<char, 256> buffer{};
    std::string out;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
    ::pclose(pipe);
    return out.substr(0, out.find_first_of(" \n"));
}

// Uppercases byte by byte. The cast to unsigned char keeps bytes above 127, such as those of UTF-8
// text, from reaching toupper as negative values.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An environment with the section's defaults and a fixed engine. Expands through
// ExpandMetaVariables, or through one plan per text reused for every file, as a run
// expands its templates.
struct ExpansionFixture {
    // The fixed seed makes every random name draw the same sequence from run to run; the
    // constructor points env.random at this engine.
    MetaRandomEngine engine{1234};
    MetaEnvironment env;
    bool planned = false;
    // Plans are keyed by template text. std::less<> lets find look up the request's string_view
    // without building a string first.
    std::map<std::string, MetaTemplate, std::less<>> plans;
    explicit ExpansionFixture(bool throughPlans = false) : planned(throughPlans) {
        // Level 1 for both directory names, as FreshFileGivesTheDefaults expects from a fresh
        // settings file.
        env.settings.directoryPath.level = 1;
        env.settings.directoryName.level = 1;
        for (TimeFormat* t : {&env.settings.systemTime, &env.settings.creationTime, &env.settings.modificationTime,
                              &env.settings.accessTime}) {
            // The default time pattern with zero padding, so every time name gives fixed-width
            // fields such as 2-digit months.
            t->pattern = "#年/#月/#日 #时:#分:#秒";
            t->zeroPad = true;
        }
        env.random = &engine;
    }
    std::expected<std::string, Error> Run(const MetaExpansionRequest& request) {
        if (!planned) return ExpandMetaVariables(env, request);
        auto plan = plans.find(request.text);
        // The first request for a text builds its plan from that text, and later requests reuse
        // it. One plan therefore serves many files, as it does in a run.
        if (plan == plans.end()) plan = plans.emplace(std::string(request.text), request.text).first;
        return plan->second.Expand(env, request);
    }
    std::expected<std::string, Error> Expand(const std::string& path, std::string_view text, std::int64_t row = 1) {
        return Run({.path = path, .text = text, .row = row});
    }
    // Expects success. On failure it records a test failure with the error message and returns
    // "<failed>", so the comparison that follows also fails, without throwing.
    std::string Value(const std::string& path, std::string_view text, std::int64_t row = 1) {
        auto value = Expand(path, text, row);
        EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error().message);
        return value.value_or("<failed>");
    }
};

// Every expansion below runs through both paths.
class MetaExpansion : public ::testing::TestWithParam<bool> {};
// Names the two instances Direct and Planned after the path the fixture takes.
INSTANTIATE_TEST_SUITE_P(Paths, MetaExpansion, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Planned" : "Direct"; });

// At each hash the longest catalogue name wins: #随机数字字母选 beats #随机数字字母, which beats #随机数字, leaving
// 字x as text. Matching is case-sensitive, so #名称md5 stays text. A lone hash stays text. With
// withFileNames false, names needing a file, like #尺寸, stay text.
TEST(MetaTemplate, TakesTheLongestNameAtEachHash) {
    struct Case {
        const char* text;
        bool withFileNames;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"#随机数字字母选x", true, {"[#随机数字字母选]", "x"}},
        {"#随机数字字母x", true, {"[#随机数字字母]", "x"}},
        {"#随机数字字x", true, {"[#随机数字]", "字x"}},
        {"a#名称md5#名称MD5", true, {"a#名称md5", "[#名称MD5]"}},
        {"##主名#", true, {"#", "[#主名]", "#"}},
        {"#尺寸#随机数字", false, {"#尺寸", "[#随机数字]"}},
        {"#目录名/#目录路径", true, {"[#目录名]", "/", "[#目录路径]"}},
        {"no names", true, {"no names"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        for (const MetaToken& token : SplitMetaTemplate(c.text, c.withFileNames)) {
            // Pieces that carry an id are real names and are bracketed; plain text is kept as is,
            // so the expected vectors show both.
            pieces.push_back(token.id ? "[" + std::string(token.text) + "]" : std::string(token.text));
        }
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

// What a plan tells its caller: whether anything expands, and whether the file
// name alone serves as the path.
TEST(MetaTemplate, KnowsWhatItsValuesRead) {
    struct Case {
        const char* text;
        bool names;
        bool namesWithoutFile;
        bool folder;
    };
    const Case cases[] = {
        {"#主名_x", true, false, false},
        {"#文件名#扩展名#名称MD5#名称SHA1#描述", true, false, false},
        {"#递进-#随机数字-#系统时间", true, true, false},
        {"#主名/#目录名", true, false, true},
        {"#完整路径", true, false, true},
        {"#尺寸", true, false, true},
        {"#字体名称", true, true, true},
        {"no # names", false, false, false},
    };
    for (const Case& c : cases) {
        const MetaTemplate plan(c.text);
        // HasNames(false) is true only when some name needs no file, as #递进, #随机数字 and #字体名称 do.
        // NeedsFolder(true) is false when every name reads the file name alone, and true once any
        // name needs the whole path or the file itself.
        EXPECT_EQ(plan.HasNames(true), c.names) << c.text;
        EXPECT_EQ(plan.HasNames(false), c.namesWithoutFile) << c.text;
        EXPECT_EQ(plan.NeedsFolder(true), c.folder) << c.text;
    }
}

// One plan over many files, as a run uses it: each file gets its own values, a
// file that fails takes nothing into the next one, and a name read from the file
// name alone is the same as read from the whole path.
TEST(MetaTemplate, EachFileGetsItsOwnValues) {
    TempDir dir;
    dir.Write("a.txt", "1");
    dir.Write("bb.dat", "22");
    ExpansionFixture f;
    MetaTemplate plan("#主名_#尺寸.#扩展名-#递进");
    // Starts non-empty: the exact expected outputs show that ExpandInto replaces the buffer rather
    // than appending to it.
    std::string out = "left over";
    const struct {
        std::string path;
        std::int64_t row;
        const char* expected;
    } rows[] = {
        {dir / "a.txt", 1, "a_1.txt-1"},
        {dir / "missing.txt", 2, nullptr},
        {dir / "bb.dat", 3, "bb_2.dat-3"},
        {dir / "a.txt", 4, "a_1.txt-4"},
    };
    for (const auto& row : rows) {
        // The row number is what #递进 prints, which is why row 4 of the same file gives a different
        // value.
        const auto expanded = plan.ExpandInto(f.env, {.path = row.path, .row = row.row}, out);
        if (row.expected == nullptr) {
            EXPECT_FALSE(expanded) << row.path;
            continue;
        }
        ASSERT_TRUE(expanded) << row.path;
        EXPECT_EQ(out, row.expected);
    }
    // The parts of the name, alone and beside a value of another kind, as the path
    // routines cut them.
    MetaTemplate parts("#文件名|#主名|#扩展名");
    // Adding a name CRC32 puts a value of another kind beside the name parts, which must not
    // change them.
    MetaTemplate mixed("#文件名|#主名|#扩展名|#名称CRC32");
    // Hidden-file names, a name with two dots, a trailing slash, ".." and a relative path. The
    // expected values come from the path routines, so the plan must cut names exactly as they do.
    for (const char* path : {"/d/a.b.c", "/d/.bashrc", "/d/.config.json", "/d/noext", "/d/sub/", "/d/..", "x.y"}) {
        const std::string expected =
            GetFileNameOfPath(path) + "|" + GetMainNameOfPath(path) + "|" + GetExtensionOfPath(path);
        EXPECT_EQ(*parts.Expand(f.env, {.path = path}), expected) << path;
        EXPECT_EQ(*mixed.Expand(f.env, {.path = path}),
                  expected + "|" + HashCalculator::ComputeCrc32(GetFileNameOfPath(path)))
            << path;
    }
    // The parts of the whole path the same way, at every level, long values before
    // short ones in the same buffers.
    MetaTemplate paths("#完整路径|#目录路径|#目录名");
    MetaTemplate pathsMixed("#完整路径|#目录路径|#目录名|#名称CRC32");
    // The order 0, 2, 1, 7 makes shorter results follow longer ones for the same plans.
    for (const int level : {0, 2, 1, 7}) {
        // A visible separator for the path and an empty one for the name, so a wrong separator
        // shows up in the expected text.
        f.env.settings.directoryPath = {level, " > "};
        f.env.settings.directoryName = {level, ""};
        for (const char* path : {"/照片/2024/夏天/IMG_1.jpg", "/a/b", "/d/sub/", "/x", "/"}) {
            SCOPED_TRACE(std::string(path) + " at level " + std::to_string(level));
            const std::string expected = std::string(path) + "|" + GetDirectoryPathAtLevel(path, level, " > ") + "|" +
                                         GetDirectoryNameAtLevel(path, level, "");
            EXPECT_EQ(*paths.Expand(f.env, {.path = path}), expected);
            EXPECT_EQ(*pathsMixed.Expand(f.env, {.path = path}),
                      expected + "|" + HashCalculator::ComputeCrc32(GetFileNameOfPath(path)));
        }
    }
    MetaTemplate byName("#主名_x|#名称CRC32|#描述");
    // A bare name and a full path ending in it must give the same values for names read from the
    // file name. The same holds for a folder name given with a trailing slash.
    EXPECT_EQ(*byName.Expand(f.env, {.path = "IMG_1.jpg"}), *byName.Expand(f.env, {.path = "/照片/IMG_1.jpg"}));
    EXPECT_EQ(*byName.Expand(f.env, {.path = "sub/"}), *byName.Expand(f.env, {.path = "/照片/sub/"}));
}

// The file name itself contains #主名. Values put into the output are not scanned again for names,
// so it comes out literally.
TEST_P(MetaExpansion, PathPartsAreNeverReadAgain) {
    TempDir dir;
    dir.Write("a#主名.txt", "x");
    ExpansionFixture f(GetParam());
    const std::string path = dir / "a#主名.txt";
    EXPECT_EQ(f.Value(path, "#文件名"), "a#主名.txt");
    EXPECT_EQ(f.Value(path, "#主名|#扩展名"), "a#主名|txt");
    EXPECT_EQ(f.Value(path, "#完整路径"), path);
    EXPECT_EQ(f.Value(path, "#目录路径"), dir.Path());
    EXPECT_EQ(f.Value(path, "#目录名"), dir.Path().substr(dir.Path().rfind('/') + 1));
    // #名称md5 in lower case is not a name and is kept as typed.
    EXPECT_EQ(f.Value(path, "#名称md5 stays"), "#名称md5 stays");
}

// With symbolsEnabled false the text is returned unexpanded unless force is set. Switching the
// flag on expands it without force.
TEST_P(MetaExpansion, SwitchForceAndNoFile) {
    ExpansionFixture f(GetParam());
    std::atomic<bool> enabled{false};
    f.env.symbolsEnabled = &enabled;
    EXPECT_EQ(*f.Run({.path = "/x/y.txt", .text = "#文件名"}), "#文件名");
    EXPECT_EQ(*f.Run({.path = "/x/y.txt", .text = "#文件名", .force = true}), "y.txt");
    enabled = true;
    EXPECT_EQ(*f.Run({.path = "/x/y.txt", .text = "#文件名"}), "y.txt");

    // Without a file the names that need one stay; the others are expanded.
    auto noFile = f.Run({.path = "", .isFile = false, .text = "#完整路径-#随机数字-#递进", .row = 5});
    ASSERT_TRUE(noFile);
    // Worked size: the kept prefix, 8 digits at the default random length, and "-5" (2 bytes) from
    // row 5.
    ASSERT_EQ(noFile->size(), std::string("#完整路径-").size() + 8 + 2);
    EXPECT_TRUE(noFile->starts_with("#完整路径-"));
    EXPECT_TRUE(noFile->ends_with("-5"));
}

TEST_P(MetaExpansion, EachNameHasOneValuePerCall) {
    TempDir dir;
    dir.Write("f.bin", std::string(1500, 'z'));
    ExpansionFixture f(GetParam());
    const std::string twice = f.Value(dir / "f.bin", "#随机数字|#随机数字|#尺寸|#尺寸");
    // 8 digits, a bar at index 8, then the second 8 digits from index 9: both occurrences of #随机数字
    // got one draw.
    EXPECT_EQ(twice.substr(0, 8), twice.substr(9, 8));
    EXPECT_TRUE(twice.ends_with("|1500|1500"));
    // The next call draws anew.
    EXPECT_NE(f.Value(dir / "f.bin", "#随机数字"), twice.substr(0, 8));
    f.env.settings.sizeAsText = true;
    // With sizeAsText the size comes from FormatByteSize instead of the plain byte count.
    EXPECT_EQ(f.Value(dir / "f.bin", "#尺寸"), FormatByteSize(1500));
}

TEST_P(MetaExpansion, CountsOverTheWholeContent) {
    TempDir dir;
    dir.Write("crlf.txt", "one two\r\nthree\r\nfour five six\r\n");
    dir.Write("lf.txt", "one two\nthree\nfour five six\n");
    dir.Write("flat.txt", "one\ttwo\xE3\x80\x80three");
    ExpansionFixture f(GetParam());
    f.env.settings.charCount = {"O", false};
    // Worked: "one two" 7 + CRLF 2 + "three" 5 + CRLF 2 + "four five six" 13 + CRLF 2 = 31
    // characters. There are three line breaks and 4 lines. There are 3 spaces. With the flag
    // false, "O" matches the lower-case o in one, two and four, giving 3.
    EXPECT_EQ(f.Value(dir / "crlf.txt", "#字数 #行数 #空格数 #某符数"), "31 4 3 3");
    // The same text with LF breaks: 28 characters, one fewer per break.
    EXPECT_EQ(f.Value(dir / "lf.txt", "#字数 #行数 #空格数 #某符数"), "28 4 3 3");
    // 3 + tab + 3 + the three-byte UTF-8 sequence + 5 = 13, so that sequence counts as one
    // character. Neither it nor the tab counts as a space.
    EXPECT_EQ(f.Value(dir / "flat.txt", "#字数 #行数 #空格数"), "13 1 0");
    // With the flag true only a capital O matches, and the file has none.
    f.env.settings.charCount = {"O", true};
    EXPECT_EQ(f.Value(dir / "lf.txt", "#某符数"), "0");
    // An empty character counts nothing.
    f.env.settings.charCount = {"", false};
    EXPECT_EQ(f.Value(dir / "lf.txt", "#某符数"), "0");
}

TEST_P(MetaExpansion, CallersFileStaysAtItsPosition) {
    TempDir dir;
    dir.Write("open.txt", "abc def\nghi\n");
    const int fd = ::open((dir / "open.txt").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Moves the caller's offset to 5 before expanding with its descriptor.
    ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
    ExpansionFixture f(GetParam());
    auto value = f.Run({.path = dir / "open.txt", .text = "#行数,#尺寸,#内容CRC32", .fileDescriptor = fd});
    ASSERT_TRUE(value);
    // 12 bytes with two line breaks give 3 lines, and the CRC covers the whole content from byte
    // 0, not from the caller's offset.
    EXPECT_EQ(*value, "3,12," + HashCalculator::ComputeCrc32("abc def\nghi\n"));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
    // The caller's file is the caller's to close.
    EXPECT_EQ(::write(fd, "X", 1), 1);
    ::close(fd);
    // The write after expansion lands at offset 5, replacing the e, which proves the offset was
    // left where the caller put it.
    EXPECT_EQ(dir.Read("open.txt"), "abc dXf\nghi\n");
}

TEST_P(MetaExpansion, DigestsMatchTheCommonTools) {
    TempDir dir;
    const std::string name = "名字 with blank.dat";
    std::string content;
    // 200000 bytes cycling through 251 values, so many byte values are hashed, not just text.
    for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7 % 251);
    dir.Write(name, content);
    dir.Write("name.txt", name);
    const std::string path = dir / name;
    const std::string quoted = "'" + path + "'";
    // name.txt holds the file name, so the tools hash the name text for the name digests.
    const std::string nameFile = "'" + (dir / "name.txt") + "'";

    ExpansionFixture f(GetParam());
    const std::string digests =
        f.Value(path, "#名称MD5 #名称SHA1 #名称MD4 #内容MD5 #内容SHA1 #内容MD4 #内容CRC32 #内容MD2 #名称CRC32");
    std::vector<std::string> parts;
    // Splits on spaces. The <= keeps the piece after the last space, and one past the end stops
    // the loop.
    for (std::size_t start = 0; start <= digests.size();) {
        const std::size_t end = std::min(digests.find(' ', start), digests.size());
        parts.push_back(digests.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(parts.size(), 9u);
    EXPECT_EQ(parts[0], Upper(FirstWordOf("md5sum " + nameFile)));
    EXPECT_EQ(parts[1], Upper(FirstWordOf("sha1sum " + nameFile)));
    EXPECT_EQ(parts[2], Upper(FirstWordOf("rhash --printf='%{md4}\\n' " + nameFile)));
    EXPECT_EQ(parts[3], Upper(FirstWordOf("md5sum " + quoted)));
    EXPECT_EQ(parts[4], Upper(FirstWordOf("sha1sum " + quoted)));
    EXPECT_EQ(parts[5], Upper(FirstWordOf("rhash --printf='%{md4}\\n' " + quoted)));
    std::string crc = Upper(FirstWordOf("rhash --printf='%{crc32}\\n' " + quoted));
    // Drops leading zeros but keeps at least one digit, for example 00A1B2C3 becomes A1B2C3, and
    // all zeros becomes 0. The expanded CRC32 must match that form.
    crc.erase(0, std::min(crc.find_first_not_of('0'), crc.size() - 1));
    EXPECT_EQ(parts[6], crc);
    // MD2 and the name CRC32 are checked against HashCalculator instead of a tool.
    EXPECT_EQ(parts[7], HashCalculator::ComputeMd2(content));
    EXPECT_EQ(parts[8], HashCalculator::ComputeCrc32(name));

    f.env.settings.contentMd5 = {true, true};
    f.env.settings.nameSha1Lower = true;
    // A 16-digit lower-case MD5 is the middle 16 of the 32 hex digits, at offsets 8 to 23, as
    // md5sum prints them.
    EXPECT_EQ(f.Value(path, "#内容MD5"), FirstWordOf("md5sum " + quoted).substr(8, 16));
    // nameSha1Lower makes the name SHA1 match sha1sum's lower-case output unchanged.
    EXPECT_EQ(f.Value(path, "#名称SHA1"), FirstWordOf("sha1sum " + nameFile));
}

// A large file read for several digests, or a digest and counts, has them made on
// two threads at once: each must come out as the tools make it, the counts as a
// read for them alone makes them, and a read that fails halfway gives no digest.
TEST_P(MetaExpansion, DigestsOfALargeFileReadOnceForSeveral) {
    TempDir dir;
    std::string content;
    // A little over 5 MiB with a line break every tenth byte, large enough for the shared read
    // across threads.
    for (int i = 0; i < (5 << 20) + 123; ++i) content += static_cast<char>(i % 10 == 9 ? '\n' : 'a' + i * 13 % 26);
    dir.Write("large.txt", content);
    const std::string path = dir / "large.txt";
    const std::string quoted = "'" + path + "'";
    const std::string md5 = Upper(FirstWordOf("md5sum " + quoted));
    const std::string sha1 = Upper(FirstWordOf("sha1sum " + quoted));
    const std::string md4 = Upper(FirstWordOf("rhash --printf='%{md4}\\n' " + quoted));
    std::string crc = Upper(FirstWordOf("rhash --printf='%{crc32}\\n' " + quoted));
    crc.erase(0, std::min(crc.find_first_not_of('0'), crc.size() - 1));

    ExpansionFixture f(GetParam());
    // The line count and MD2 are made alone first, so each combined case can be compared with what
    // a single read gives.
    const std::string lines = f.Value(path, "#行数");
    const std::string md2 = f.Value(path, "#内容MD2");
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"#内容MD5 #内容SHA1", md5 + " " + sha1},
        {"#内容SHA1 #内容CRC32 #内容MD4", sha1 + " " + crc + " " + md4},
        {"#内容MD2 #内容MD5 #内容SHA1", md2 + " " + md5 + " " + sha1},
        {"#内容MD5 #行数", md5 + " " + lines},
        {"#内容CRC32 #行数", crc + " " + lines},
    };
    for (const auto& c : cases) EXPECT_EQ(f.Value(path, c.text), c.expected) << c.text;
    EXPECT_EQ(f.Value(path, "#内容MD5"), md5);

    FaultyPosix faulty;
    f.env.os = &faulty;
    // Makes pread fail with EIO partway through the read, after the count given as the last
    // argument.
    faulty.FailAfter(FaultyPosix::Call::Pread, EIO, 3);
    auto failed = f.Expand(path, "#内容MD5 #内容SHA1");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, EIO);
}

TEST_P(MetaExpansion, ContentOfWhatCannotBeReadFails) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    dir.Write("f.txt", "text");
    ExpansionFixture f(GetParam());
    // A folder fails for every content name, #尺寸 included, and the error carries the folder's
    // path.
    for (const char* text : {"#内容MD5", "#字数", "#尺寸", "#图片宽度"}) {
        auto folder = f.Expand(dir / "folder", text);
        ASSERT_FALSE(folder) << text;
        EXPECT_EQ(folder.error().path, dir / "folder");
        EXPECT_FALSE(f.Expand(dir / "missing.txt", text)) << text;
    }
    // The names that need no content still work on a folder.
    EXPECT_EQ(f.Value(dir / "folder", "#文件名"), "folder");

    FaultyPosix faulty;
    f.env.os = &faulty;
    // A pread failure surfaces with its errno as the error code.
    faulty.Fail(FaultyPosix::Call::Pread, EIO);
    auto unreadable = f.Expand(dir / "f.txt", "#内容CRC32");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, EIO);
    // An open failure does the same, with EACCES passed through.
    faulty.Fail(FaultyPosix::Call::Open, EACCES);
    auto closed = f.Expand(dir / "f.txt", "#行数");
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().code, EACCES);
    // A failing statx makes the time names fail.
    faulty.Fail(FaultyPosix::Call::Statx, EIO);
    EXPECT_FALSE(f.Expand(dir / "f.txt", "#修改时间"));
}

// A named pipe, a socket and devices a folder may hold (a link to one too): a name
// that needs the content fails with what the file is, without waiting, and the
// device is never opened (opening some devices does something).
TEST_P(MetaExpansion, ContentOfAPipeSocketOrDeviceFailsWithoutOpeningIt) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
    // A link to /dev/zero, which must be treated as the device it points to.
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.txt").c_str()), 0);
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (dir / "sock.txt").copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Records every path the expansion opens; each case needs the list to stay empty.
    struct OpenRecorder : PosixApi {
        std::vector<std::string> opened;
        int Open(const char* path, int flags, mode_t mode) override {
            opened.emplace_back(path);
            return PosixApi::Open(path, flags, mode);
        }
    };
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{dir / "pipe.txt", "是命名管道"},
                 {dir / "sock.txt", "是套接字"},
                 {dir / "zero.txt", "是设备"},
                 {"/dev/null", "是设备"}};
    for (const auto& c : cases) {
        for (const char* text : {"#内容MD5", "#字数", "#尺寸", "#图片宽度"}) {
            SCOPED_TRACE(c.path + " " + text);
            // Runs in a child so an open or read that blocks on the pipe shows up as a child that
            // did not exit. The codes are: 1 means the expansion succeeded, 2 means the error
            // lacked the reason, and 3 means something was opened.
            const auto outcome = testing::RunInChild([&] {
                OpenRecorder recorder;
                ExpansionFixture f(GetParam());
                f.env.os = &recorder;
                const auto expanded = f.Expand(c.path, text);
                if (expanded) return 1;
                if (expanded.error().message.find(c.reason) == std::string::npos) return 2;
                return recorder.opened.empty() ? 0 : 3;
            });
            EXPECT_TRUE(outcome.exited) << "the expansion waited on the file";
            EXPECT_EQ(outcome.exitCode, 0);
        }
    }
    ::close(socketFd);
}

TEST_P(MetaExpansion, TimesOfFilesFoldersAndReadOnlyFiles) {
    // UTC keeps the formatted times the same on any machine.
    testing::ScopedTimeZone zone("UTC");
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    dir.Write("ro.txt", "r");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    // 2001-02-03 04:05:06 UTC modified, 2002-03-04 05:06:07 accessed.
    const struct timespec times[2] = {{1015218367, 0}, {981173106, 0}};
    for (const char* name : {"folder", "ro.txt"}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
    }
    ExpansionFixture f(GetParam());
    for (const char* name : {"folder", "ro.txt"}) {
        const std::string value = f.Value(dir / name, "#修改时间|#访问时间|#创建时间");
        // Creation time is not set by utimensat, so only the prefix is checked. No '#' anywhere
        // means #创建时间 still expanded.
        EXPECT_TRUE(value.starts_with("2001/02/03 04:05:06|2002/03/04 05:06:07|")) << value;
        EXPECT_EQ(value.find('#'), std::string::npos) << value;
    }
}

TEST_P(MetaExpansion, AttributesDescriptionPicturesFontAndSequence) {
    TempDir dir;
    dir.Write(".hidden.txt", "h");
    dir.Write("plain.txt", "p");
    // A GIF header followed by little-endian 16-bit width 3 and height 2, padded with zeros.
    dir.Write("p.gif", std::string("GIF89a\x03\x00\x02\x00", 10) + std::string(20, '\0'));
    ExpansionFixture f(GetParam());
    f.env.settings.attributes = {true, ""};
    EXPECT_EQ(f.Value(dir / ".hidden.txt", "#属性"), "隐藏");
    f.env.settings.attributes = {false, ""};
    EXPECT_EQ(f.Value(dir / "plain.txt", "#属性"), "128");
    EXPECT_EQ(f.Value(dir / "plain.txt", "#描述"), GetFileTypeDescription("txt"));

    EXPECT_EQ(f.Value(dir / "p.gif", "#图片宽度x#图片高度"), "3x2");
    // A file that is no picture gives an empty width, not a failure.
    EXPECT_EQ(f.Value(dir / "plain.txt", "[#图片宽度]"), "[]");

    // The face name stored in the font; a file that is no font has none.
    EXPECT_EQ(f.Value("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "<#字体名称>"), "<DejaVu Sans>");
    EXPECT_EQ(f.Value(dir / "plain.txt", "<#字体名称>"), "<>");
    std::string asked;
    // Replaces the font reader: #字体名称 takes this hook's result and passes it the file path.
    f.env.fontFaceName = [&asked](const std::string& path) {
        asked = path;
        return std::string("Injected");
    };
    EXPECT_EQ(f.Value(dir / "plain.txt", "<#字体名称>"), "<Injected>");
    EXPECT_EQ(asked, dir / "plain.txt");

    f.env.settings.sequence = {.letters = true};
    // Row 28 with letters gives two letters, "ab", since 26 letters cover only the first rows.
    EXPECT_EQ(f.Value(dir / "plain.txt", "#递进", 28), "ab");

    // A fixed clock so the system time is known.
    f.env.now = [] { return *CivilToOleDate({2012, 3, 4, 5, 6, 7}); };
    f.env.settings.systemTime = {.pattern = "#年年#月月", .toChineseNumerals = true, .singleCharMode = true};
    EXPECT_EQ(f.Value(dir / "plain.txt", "#系统时间"), "二〇一二年三月");
}

TEST_P(MetaExpansion, RandomNamesUseTheirSettings) {
    ExpansionFixture f(GetParam());
    f.env.settings.randomDigitsLetters.length = 20;
    f.env.settings.randomDigitsLettersChoice = {
        .length = 30, .noDigits = true, .noLowerCase = true, .noUpperCase = true};
    f.env.settings.randomHanzi = {.length = 3, .noCommon = true, .noLessCommon = true};
    // No file is needed, since all three random names run without one.
    auto value = f.Run({.path = "", .isFile = false, .text = "#随机数字字母|#随机数字字母选|#随机汉字|"});
    ASSERT_TRUE(value);
    // Worked: 20 characters, a bar, 30 characters, a bar, an empty value (no hanzi with both lists
    // excluded), and the trailing bar.
    ASSERT_EQ(value->size(), 20u + 1 + 30 + 1 + 0 + 1);
    EXPECT_EQ(value->substr(0, 20).find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
    // All classes are excluded, yet letters still come out (see DigitsAndLettersLeaveClassesOut),
    // so only the absence of digits is checked.
    EXPECT_EQ(value->substr(21, 30).find_first_of("0123456789"), std::string::npos);
    EXPECT_TRUE(value->ends_with("||"));
}

}  // namespace
}  // namespace varnel
