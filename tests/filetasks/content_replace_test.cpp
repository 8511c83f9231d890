/*
 * Tests of content replace, at two levels. ReplaceSubText and ReplaceCountFromText cover plain
 * search with counts and case, ReplaceTextInFile covers regex flags and how often
 * ContentRegexCache compiles. RunContentReplaceTask is run over real files through
 * testing::ContentRun, checking that each file keeps its encoding and line ends and that the √/○/×
 * statuses are right. It also checks that undo entries exist only for files that changed, that
 * undo restores them, and that a file with NUL bytes or a text its encoding cannot hold fails only
 * its own row.
 */
#include "filetasks/content_replace.h"

#include <gtest/gtest.h>

#include "content_run.h"
#include "filetasks/content_text.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

TEST(ContentReplace, PlainReplacementCountsAndCase) {
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        // Replacements to make: -1 replaces every match, 2 only the first two.
        int count;
        bool ignoreCase;
        const char* result;
    };
    // "aaa" with "aa"→"a": the match at 0 becomes "a", scanning resumes at index 2, and the last
    // "a" is kept, giving "aa". An empty search text leaves the text unchanged.
    const Case cases[] = {
        {"a-a-a-a", "a", "b", 2, false, "b-b-a-a"},
        {"a-a-a-a", "a", "b", -1, false, "b-b-b-b"},
        {"God god GOD", "god", "x", -1, true, "x x x"},
        {"God god GOD", "god", "x", -1, false, "God x GOD"},
        {"aaa", "aa", "a", -1, false, "aa"},  // no overlap, no rescanning of the replacement
        {"abc", "", "x", -1, false, "abc"},
        {"甲乙甲", "甲", "丙", 1, true, "丙乙甲"},
        {"line\r\nline\r\n", "\r\n", "\n", -1, false, "line\nline\n"},
    };
    // The streamed text and search text help identify a failing case in the output.
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceSubText(c.text, c.find, c.with, c.count, c.ignoreCase), c.result) << c.text << " " << c.find;
    }
    // "2.9" gives 2, so the fraction is dropped. "0", "-1" and a non-number all give -1, which
    // means every match.
    EXPECT_EQ(ReplaceCountFromText("2"), 2);
    EXPECT_EQ(ReplaceCountFromText("2.9"), 2);
    EXPECT_EQ(ReplaceCountFromText("0"), -1);
    EXPECT_EQ(ReplaceCountFromText("-1"), -1);
    EXPECT_EQ(ReplaceCountFromText("many"), -1);
}

TEST(ContentReplace, RegexFlagsAndTheSharedCompile) {
    ContentReplaceParams params;
    params.useRegex = true;
    params.findText = "^(\\w)x";
    params.multiline = false;
    // Without multi-line, ^ matches only at the start of the whole text, so "bx" stays whatever
    // globalMatch is.
    EXPECT_EQ(ReplaceTextInFile("ax\nbx", params, "$1y"), "ay\nbx");
    params.multiline = true;
    params.globalMatch = false;
    // With multi-line on, ^ could match both lines, but a non-global match stops after the first.
    EXPECT_EQ(ReplaceTextInFile("ax\nbx", params, "$1y"), "ay\nbx");  // first match only
    params.globalMatch = true;
    EXPECT_EQ(ReplaceTextInFile("ax\nbx", params, "$1y"), "ay\nby");
    params.ignoreCase = true;
    EXPECT_EQ(ReplaceTextInFile("aX\nbX", params, "$1y"), "ay\nby");
    // "([" is not a valid pattern, so ReplaceTextInFile returns no text instead of throwing.
    params.findText = "([";
    EXPECT_FALSE(ReplaceTextInFile("abc", params, "x"));

    // The same pattern and flags compile once; only the multi-line flag changed compiles again.
    params = ContentReplaceParams{};
    params.useRegex = true;
    params.findText = "k+";
    params.globalMatch = true;
    EXPECT_EQ(ReplaceTextInFile("akkb", params, "-"), "a-b");
    // Taken after the first use of "k+", so the pattern is already in the cache.
    const int compiled = ContentRegexCache().CompileCount();
    EXPECT_EQ(ReplaceTextInFile("kk", params, "-"), "-");
    // The same pattern and flags again: the count must not move.
    EXPECT_EQ(ContentRegexCache().CompileCount(), compiled);
    params.multiline = true;
    EXPECT_EQ(ReplaceTextInFile("k\nk", params, "-"), "-\n-");
    // Only multiline changed, and that is enough for exactly one new compile.
    EXPECT_EQ(ContentRegexCache().CompileCount(), compiled + 1);
}

// Each file is written in its own encoding with 甲 somewhere in it, and the run replaces 甲 with
// "#文件名"; the expected after-texts show that token becoming each file's own name. Every file must
// come back in the same encoding with the same line ends, marked √ if it changed or ○ if it had no
// 甲, and undo must bring every file back.
TEST(ContentReplace, EachFileKeepsItsEncodingAndLineEnds) {
    struct File {
        const char* name;
        TextEncoding encoding;
        const char* before;
        const char* after;
        const char* status;
    };
    // 甲 → #文件名: each file gets its own name; 😀 cannot go into GBK.
    const File files[] = {
        {"u8.txt", TextEncoding::Utf8, "甲\r\n乙\r\n", "u8.txt\r\n乙\r\n", "√"},
        {"bom.txt", TextEncoding::Utf8Bom, "甲\n乙\n", "bom.txt\n乙\n", "√"},
        {"gbk.txt", TextEncoding::Gbk, "甲\r\n乙\r\n", "gbk.txt\r\n乙\r\n", "√"},
        {"u16.txt", TextEncoding::Utf16Le, "甲\r\n乙", "u16.txt\r\n乙", "√"},
        {"u16be.txt", TextEncoding::Utf16Be, "乙甲", "乙u16be.txt", "√"},
        {"none.txt", TextEncoding::Gbk, "乙\r\n", "乙\r\n", "○"},  // nothing found: nothing changed
        {"le.txt", TextEncoding::Utf16LeNoBom, "a甲\r\n", "ale.txt\r\n", "√"},
        {"be.txt", TextEncoding::Utf16BeNoBom, "甲b\n", "be.txtb\n", "√"},
    };
    testing::TempDir dir;
    testing::ContentRun run(dir);
    for (const File& f : files) {
        // Dereferenced without a check: each before-text is one its encoding can hold.
        dir.Write(f.name, *EncodeFileText(f.before, f.encoding));
        run.AddRow(dir.Path(), f.name);
    }
    ContentReplaceParams params;
    params.findText = "甲";
    params.replaceText = "#文件名";
    RunRows rows = run.Rows();
    RunContentReplaceTask(*run.run, rows, params);
    for (std::size_t i = 0; i < std::size(files); ++i) {
        EXPECT_EQ(dir.Read(files[i].name), *EncodeFileText(files[i].after, files[i].encoding)) << files[i].name;
        EXPECT_EQ(run.Status(i), files[i].status) << files[i].name;
    }
    // One entry per rewritten file: 8 files less none.txt gives 7.
    EXPECT_EQ(run.run->Record().Entries<ContentEntry>().size(),
              std::size(files) - 1);  // the file without 甲 is not rewritten
    EXPECT_TRUE(run.Undo().failedPaths.empty());
    for (const File& f : files) EXPECT_EQ(dir.Read(f.name), *EncodeFileText(f.before, f.encoding)) << f.name;
}

// A file with NUL bytes that is not UTF-16 is no text: it fails and stays as it is.
TEST(ContentReplace, AFileWithNulBytesThatIsNotUtf16IsRefused) {
    // The first literal is split after its first escape so the hex escape does not swallow the
    // following hex-digit letters. Its explicit length of 15 keeps the embedded NULs, which a
    // NUL-terminated constructor would stop at.
    testing::TempDir dir;
    const std::string files[] = {
        std::string("\x7f"
                    "ELF\x02\x01\x01\0\0\0\0\0甲",
                    15),                          // U+0000 pairs
        std::string("a\0\0b", 4) + "甲",          // odd length
        std::string("\x01\0\0\x02", 4) + "甲甲",  // NULs on both sides alike
    };
    testing::ContentRun run(dir);
    for (std::size_t i = 0; i < std::size(files); ++i) {
        // The files are named "0", "1" and "2", after their index.
        dir.Write(std::to_string(i), files[i]);
        run.AddRow(dir.Path(), std::to_string(i));
    }
    ContentReplaceParams params;
    params.findText = "甲";
    params.replaceText = "乙";
    RunRows rows = run.Rows();
    RunContentReplaceTask(*run.run, rows, params);
    for (std::size_t i = 0; i < std::size(files); ++i) {
        // Only the × prefix is checked; the reason text after it is not.
        EXPECT_TRUE(run.Status(i).starts_with("×")) << i;
        EXPECT_EQ(dir.Read(std::to_string(i)), files[i]) << i;
    }
    // No entry: a refused file is never rewritten.
    EXPECT_TRUE(run.run->Record().Entries<ContentEntry>().empty());
}

// The replacement 😀 fits UTF-8 but not GBK. The GBK row fails and keeps its bytes, while the UTF-8
// row in the same run still succeeds, and only the GBK path is listed as failed.
TEST(ContentReplace, ATextTheFileCannotHoldFailsThatRowOnly) {
    testing::TempDir dir;
    const std::string gbk = *EncodeFileText("甲乙", TextEncoding::Gbk);
    dir.Write("gbk.txt", gbk);
    dir.Write("u8.txt", "甲乙");
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "gbk.txt");
    run.AddRow(dir.Path(), "u8.txt");
    ContentReplaceParams params;
    params.findText = "乙";
    params.replaceText = "😀";
    RunRows rows = run.Rows();
    RunContentReplaceTask(*run.run, rows, params);
    EXPECT_TRUE(run.Status(0).starts_with("×"));
    EXPECT_EQ(dir.Read("gbk.txt"), gbk);
    EXPECT_EQ(run.Status(1), "√");
    EXPECT_EQ(dir.Read("u8.txt"), "甲😀");
    EXPECT_EQ(run.run->FailedPaths(), std::vector<std::string>{dir / "gbk.txt"});
}

}  // namespace
}  // namespace varnel
