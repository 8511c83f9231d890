/*
 * Checks the meta-value helpers against tables. The first helpers give the folder path and folder
 * name at a directory level of a path. Others format sequence numbers with zero padding, a fixed
 * width and Chinese numeral forms, and FormatSequenceValue picks a form from option fields. Each
 * directory row goes through both the returning functions and the Into variants, which write into
 * a reused buffer, so the two forms must agree.
 */
#include "naming/meta_values.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(MetaValues, DirectoryLevels) {
    // One row: the path, the level asked for, the separator and the expected folder and name.
    // Level 1 is the nearest folder, and a negative level behaves as 1, so -5 gives /a/b.
    struct Case {
        const char* path;
        int level;
        const char* separator;
        const char* folder;
        const char* name;
    };
    // Level 0 joins every level. Folders come nearest first, as /a/b|/a|/, but names come root
    // first, as a|b. An empty separator gives |, and a level past the root yields empty text.
    const Case cases[] = {
        {"/a/b/f.txt", 1, "", "/a/b", "b"},
        {"/a/b/f.txt", 2, "", "/a", "a"},
        {"/a/b/f.txt", 3, "", "/", ""},
        {"/a/b/f.txt", 4, "", "", ""},
        {"/a/b/f.txt", 0, "", "/a/b|/a|/", "a|b"},
        {"/a/b/f.txt", 0, " > ", "/a/b > /a > /", "a > b"},
        {"/a/b/f.txt", -5, "", "/a/b", "b"},
        // A folder path that ends in "/" is itself the folder at level 1.
        {"/a/b/", 1, "", "/a/b", "b"},
        {"/a/b/", 3, "", "/", ""},
        {"/f.txt", 1, "", "/", ""},
        {"/f.txt", 0, "", "/", ""},
        {"/", 1, "", "/", ""},
        {"/", 2, "", "", ""},
        // A colon is a character of a Linux name.
        {"/mnt/c:d/x", 1, "", "/mnt/c:d", "c:d"},
        {"/mnt/c:d/x", 0, ",", "/mnt/c:d,/mnt,/", "mnt,c:d"},
        // Doubled slashes name no folder; a bare name lies in none.
        {"/a//b/f", 0, "", "/a//b|/a/|/a|/", "a|b"},
        {"/a//b/f", 2, "", "/a/", "a"},
        {"f.txt", 1, "", "", ""},
        {"f.txt", 0, "", "", ""},
        {"sub/f.txt", 0, "", "sub", "sub"},
    };
    // Into one buffer each, as a run writes them row after row: what the last case
    // left never shows through.
    std::string folder = "/left/over/from/a/longer/path";
    // Both buffers start out longer than any expected result, so an Into call that kept a tail of
    // the old text would fail the comparison.
    std::string name = folder;
    for (const Case& c : cases) {
        // The streamed path and level name the failing row.
        EXPECT_EQ(GetDirectoryPathAtLevel(c.path, c.level, c.separator), c.folder) << c.path << " " << c.level;
        EXPECT_EQ(GetDirectoryNameAtLevel(c.path, c.level, c.separator), c.name) << c.path << " " << c.level;
        DirectoryPathAtLevelInto(folder, c.path, c.level, c.separator);
        DirectoryNameAtLevelInto(name, c.path, c.level, c.separator);
        EXPECT_EQ(folder, c.folder) << c.path << " " << c.level;
        EXPECT_EQ(name, c.name) << c.path << " " << c.level;
    }
}

TEST(MetaValues, SequenceNumbers) {
    // zeros is the count of zeros put in front. With uniform, the width is fixed at zeros+1 digits
    // and higher digits are dropped, so 1234 with 2 gives 234. A negative count acts as 0, and a
    // minus sign stays in front of the padding.
    struct Case {
        std::int64_t n;
        int zeros;
        bool uniform;
        const char* text;
    };
    const Case cases[] = {
        {7, 2, false, "007"}, {12, 2, false, "0012"}, {123, 2, false, "00123"}, {1234, 2, false, "001234"},
        {7, 2, true, "007"},  {12, 2, true, "012"},   {123, 2, true, "123"},    {1234, 2, true, "234"},
        {7, 0, false, "7"},   {1234, 0, true, "4"},   {-5, 2, false, "-005"},   {5, -3, false, "5"},
    };
    for (const Case& c : cases) {
        // The last three flags stay off here; the checks below turn them on.
        EXPECT_EQ(FormatSequenceNumber(c.n, c.zeros, c.uniform, false, false, false), c.text)
            << c.n << " " << c.zeros << " " << c.uniform;
    }
    // The number of zeros stops at 255.
    EXPECT_EQ(FormatSequenceNumber(5, 1000, true, false, false, false), std::string(255, '0') + "5");
    // With the fourth flag set, 123 comes out in Chinese numerals and the padding does not show.
    // The sixth flag switches to the formal characters, and the fifth flag appends 元整.
    EXPECT_EQ(FormatSequenceNumber(123, 2, true, true, false, false), "一百二十三");
    EXPECT_EQ(FormatSequenceNumber(123, 2, true, true, false, true), "壹佰贰拾叁");
    EXPECT_EQ(FormatSequenceNumber(123, 0, false, true, true, true), "壹佰贰拾叁元整");
}

TEST(MetaValues, SequenceValueByRow) {
    // With letters, 28 counts a..z and then aa, so 27 is aa and 28 is ab. Without letters,
    // upperCase selects Chinese numerals instead, and zeroDigits 1 puts one zero before 28.
    EXPECT_EQ(FormatSequenceValue(28, {.letters = true}), "ab");
    EXPECT_EQ(FormatSequenceValue(28, {.letters = true, .upperCase = true}), "AB");
    EXPECT_EQ(FormatSequenceValue(28, {.zeroDigits = 1}), "028");
    EXPECT_EQ(FormatSequenceValue(28, {.upperCase = true}), "二十八");
    // uniform with the default zeroDigits keeps one digit, so 3, 13 and 123 all end in 3.
    for (std::int64_t row : {3, 13, 123}) {
        EXPECT_EQ(FormatSequenceValue(row, {.uniform = true}), "3") << row;
    }
}

}  // namespace
}  // namespace varnel
