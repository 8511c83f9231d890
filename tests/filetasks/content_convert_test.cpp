/*
 * Tests the content conversion in two layers: ConvertTextOfFile on byte strings that In builds
 * from UTF-8 in a chosen encoding, and RunContentConvertTask over the rows of a ContentRun set up
 * on a temporary folder. Character steps (letter case, traditional to simplified) must keep each
 * file's own encoding. Encoding steps return no value where characters would be lost, or where
 * UTF-16 would be read as narrow text. The runner writes only rows whose bytes change, marks each
 * row's status, leaves failed rows untouched, and records only the files it wrote.
 */
#include "filetasks/content_convert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content_run.h"
#include "filetasks/content_text.h"
#include "filetasks/content_undo.h"
#include "runs/rename_step.h"
#include "support/converted_text.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::ConvertTextOfFile;

// The encoder's result is dereferenced directly, so every call here passes text that the chosen
// encoding can hold (GBK and both UTF-16 orders all hold "甲").
std::string In(std::string_view utf8, TextEncoding encoding) { return *EncodeFileText(utf8, encoding); }

TEST(ContentConvert, CharacterStepsKeepEachFilesEncoding) {
    ConvertOptions upper;
    upper.letters = LetterConversion::Upper;
    ConvertOptions simplified;
    simplified.tradSimp = ScriptConversion::TraditionalToSimplified;
    // Seven encodings, with and without BOM, so each one's marker and byte order must come back
    // out of the conversion unchanged.
    for (const TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Gbk, TextEncoding::Utf16Le,
                                 TextEncoding::Utf16Be, TextEncoding::Utf16LeNoBom, TextEncoding::Utf16BeNoBom}) {
        // The "\r\n" and the CJK character must survive uppercasing byte for byte; only the ASCII
        // letters change.
        EXPECT_EQ(ConvertTextOfFile(In("abc 甲\r\n", e), upper), In("ABC 甲\r\n", e)) << int(e);
        // Default options change nothing, so the output must equal the input in every encoding.
        EXPECT_EQ(ConvertTextOfFile(In("abc", e), ConvertOptions{}), In("abc", e)) << int(e);
    }
    // The script step is checked on UTF-16 only, where a byte-wise conversion would break the
    // two-byte units.
    EXPECT_EQ(ConvertTextOfFile(In("漢語", TextEncoding::Utf16Le), simplified), In("汉语", TextEncoding::Utf16Le));
}

TEST(ContentConvert, EncodingStepsHandleBomsAndRefuseLosses) {
    struct Case {
        CodecConversion codec;
        std::string before;
        std::optional<std::string> after;  // nothing: the conversion fails
    };
    // In the second case the UTF-8 BOM is dropped on the way to GBK. The emoji has no GBK form, so
    // that case fails rather than writing a substitute.
    const Case cases[] = {
        {CodecConversion::AnsiToUtf8, In("甲乙", TextEncoding::Gbk), "甲乙"},
        {CodecConversion::Utf8ToAnsi, "\xEF\xBB\xBF甲", In("甲", TextEncoding::Gbk)},
        {CodecConversion::Utf8ToUnicode, "甲a", In("甲a", TextEncoding::Utf16Le)},
        {CodecConversion::UnicodeToUtf8, In("甲a", TextEncoding::Utf16Le), "甲a"},
        {CodecConversion::Utf8ToAnsi, "😀", std::nullopt},
        {CodecConversion::DecodeBase64, "YQBi", std::nullopt},  // "a\0b": a NUL in a text file
        // UTF-16 read as ANSI or UTF-8 would be NUL-laden nonsense.
        {CodecConversion::AnsiToUtf8, In("甲a", TextEncoding::Utf16Le), std::nullopt},
        {CodecConversion::AnsiToUtf8, In("甲a", TextEncoding::Utf16Be), std::nullopt},
        {CodecConversion::Utf8ToAnsi, In("ab\r\n", TextEncoding::Utf16LeNoBom), std::nullopt},
        {CodecConversion::AnsiToUnicode, In("ab", TextEncoding::Utf16Le), std::nullopt},
        {CodecConversion::Utf8ToUnicode, In("ab", TextEncoding::Utf16BeNoBom), std::nullopt},
    };
    for (const Case& c : cases) {
        ConvertOptions options;
        options.codec = c.codec;
        // The result is compared on presence first, and on its bytes only when both sides hold a
        // value.
        auto result = ConvertTextOfFile(c.before, options);
        EXPECT_EQ(result.has_value(), c.after.has_value()) << int(c.codec);
        if (result && c.after) {
            EXPECT_EQ(*result, *c.after) << int(c.codec);
        }
    }
}

// One converting row and one failing row in the same run show that a failure stays on its own row.
TEST(ContentConvert, RunnerConvertsEveryListedFileAndFailedRowsStayUntouched) {
    testing::TempDir dir;
    dir.Write("a.txt", "abc");
    // The emoji has no ANSI form, so Utf8ToAnsi fails for this row and its file must keep its
    // UTF-8 bytes.
    dir.Write("b.txt", "😀 x");
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "a.txt");
    run.AddRow(dir.Path(), "b.txt");
    ConvertOptions options;
    options.codec = CodecConversion::Utf8ToAnsi;
    options.letters = LetterConversion::Upper;
    RunRows rows = run.Rows();
    RunContentConvertTask(*run.run, rows, options);
    // "abc" is ASCII, so after uppercasing its GBK bytes equal "ABC".
    EXPECT_EQ(dir.Read("a.txt"), "ABC");
    EXPECT_EQ(dir.Read("b.txt"), "😀 x");
    EXPECT_EQ(run.Status(0), "√");
    EXPECT_TRUE(run.Status(1).starts_with("×"));
    EXPECT_EQ(ConvertOptionOfIndex(0), 0);
    EXPECT_EQ(ConvertOptionOfIndex(1), 0);  // the separator line converts nothing
    // Past the separator, list indexes and option numbers differ: index 3 gives option 2.
    EXPECT_EQ(ConvertOptionOfIndex(3), 2);
}

// A row whose content comes out the same was not written and says so ("○", not
// "√"): with the default options, and with a step that finds nothing to change,
// for a file replaced whole and for one with two names (written where it lies).
// Nothing fails, nothing is recorded, the file keeps its bytes and its time.
TEST(ContentConvert, ARowTheConversionLeavesTheSameShowsNothingToDo) {
    // The loop runs once with default options, where no row changes, and once with Upper, where
    // only lower.txt changes.
    ConvertOptions upper;
    upper.letters = LetterConversion::Upper;
    for (const ConvertOptions& options : {ConvertOptions{}, upper}) {
        testing::TempDir dir;
        dir.Write("same.txt", "ABC 中文\n");
        dir.Write("linked.txt", "XYZ\n");
        // The second name makes linked.txt a file with two names, which the conversion writes
        // where it lies instead of replacing it whole.
        ASSERT_EQ(::link((dir / "linked.txt").c_str(), (dir / "second.txt").c_str()), 0);
        dir.Write("lower.txt", "abc\n");
        // Setting an old modification time lets the stat check below catch any write that left the
        // bytes the same.
        const timespec old[2] = {{1'300'000'000, 0}, {1'300'000'000, 0}};
        for (const char* name : {"same.txt", "linked.txt"}) {
            ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), old, 0), 0);
        }
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "same.txt");
        run.AddRow(dir.Path(), "linked.txt");
        run.AddRow(dir.Path(), "lower.txt");
        RunRows rows = run.Rows();
        RunContentConvertTask(*run.run, rows, options);
        EXPECT_EQ(run.Status(0), kStatusNothing);
        EXPECT_EQ(run.Status(1), kStatusNothing);
        // Under Upper, lower.txt is the only file whose bytes change, so it is the only row marked
        // done.
        EXPECT_EQ(run.Status(2), options == upper ? kStatusDone : kStatusNothing);
        EXPECT_EQ(dir.Read("same.txt"), "ABC 中文\n");
        EXPECT_EQ(dir.Read("linked.txt"), "XYZ\n");
        for (const char* name : {"same.txt", "linked.txt"}) {
            struct stat info {};
            ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mtim.tv_sec, old[1].tv_sec) << name;
        }
        EXPECT_TRUE(run.run->FailedPaths().empty());
        // Under Upper the record holds one entry, for lower.txt; unchanged rows add none.
        EXPECT_EQ(run.run->Record().Entries<ContentEntry>().size(), options == upper ? 1u : 0u);
    }
}

}  // namespace
}  // namespace varnel
