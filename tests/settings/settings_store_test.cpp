/*
 * Drives SettingsStore through its usual order of calls: SetFile, then SelectSection, then reads
 * and writes against that section. Writes are held in the store until Flush rewrites the file, and
 * a store with no file on disk reads every key as its fallback. The tests cover fallbacks, keeping
 * unchanged lines and bytes, refusing bad keys and sections, exact numbers and dates (some through
 * SettingsBinder), two stores sharing one file, GBK input saved as UTF-8, and a write failure
 * injected through FaultyPosix. Each test works in its own TempDir.
 */
#include "settings/settings_store.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "settings/ini_document.h"
#include "settings/settings_binder.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::TempDir;

// The file mixes a comment line, CRLF endings, non-ASCII names, names with spaces, a trailing
// space before CRLF, an "=" inside a value and a duplicated key, so one parse meets each of these
// at once.
TEST(SettingsStore, ReadsFallBackToTheCurrentValue) {
    TempDir dir;
    dir.Write("s.ini",
              "; a comment\r\n"
              "[过滤参数]\r\n"
              "过滤文本 = *.txt|*.doc \r\n"
              "公式=a=b\r\n"
              "真值=真\r\n"
              "假值=假\r\n"
              "一=1\r\n"
              "空=\r\n"
              "英文=true\r\n"
              "重复=first\r\n"
              "重复=second\r\n"
              "Mixed Case Key=ascii\r\n"
              "[带 空格 的节]\r\n"
              "带 空格 的键=内容\r\n"
              "#完整路径.大写=真\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        const char* expected;
    };
    // The fallback is returned only where the section or the key is absent. A trailing space is
    // trimmed from "*.txt|*.doc ", and the lower-case "mixed case key" still finds "Mixed Case
    // Key".
    const Case cases[] = {
        {"过滤参数", "过滤文本", "x", "*.txt|*.doc"},
        {"过滤参数", "公式", "x", "a=b"},    // "=" inside a value
        {"过滤参数", "重复", "x", "first"},  // the first duplicate wins
        {"过滤参数", "mixed case key", "x", "ascii"},
        {"过滤参数", "缺少", "默认", "默认"},
        {"没有的节", "过滤文本", "默认", "默认"},
        {"带 空格 的节", "带 空格 的键", "x", "内容"},
        {"带 空格 的节", "#完整路径.大写", "x", "真"},  // "#" starts a key, not a comment
    };
    SettingsStore store;
    store.SetFile(dir / "s.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // Reads go to whichever section was selected last, so the section is selected again before
        // each case.
        store.SelectSection(c.section);
        EXPECT_EQ(store.ReadText(c.key, c.fallback), c.expected);
    }

    struct BoolCase {
        const char* key;
        bool fallback;
        bool expected;
    };
    // Only 真 reads as true. "1", "true" and an empty value all read as false rather than as the
    // fallback; the fallback is used only for the absent key 缺少.
    const BoolCase bools[] = {
        {"真值", false, true}, {"假值", true, false}, {"一", true, false},    {"空", true, false},
        {"英文", true, false}, {"缺少", true, true},  {"缺少", false, false},
    };
    store.SelectSection("过滤参数");
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.ReadBool(c.key, c.fallback), c.expected);
    }

    // none.ini does not exist, so every read gives its fallback, and ReadNumber with no fallback
    // gives 0.
    SettingsStore missing;
    missing.SetFile(dir / "none.ini");
    missing.SelectSection("过滤参数");
    EXPECT_EQ(missing.ReadText("过滤文本", "默认"), "默认");
    EXPECT_EQ(missing.ReadNumber("数字", 7), 7);
    EXPECT_EQ(missing.ReadNumber("数字"), 0);
}

TEST(SettingsStore, RewriteKeepsEverythingItDidNotChange) {
    TempDir dir;
    dir.Write("s.ini",
              "; kept comment\n"
              "[甲]\n"
              "a=1\n"
              "\n"
              "[未知节]\n"
              "x=y\n");
    {
        SettingsStore store;
        store.SetFile(dir / "s.ini");
        store.SelectSection("甲");
        EXPECT_TRUE(store.WriteText("a", "2"));
        EXPECT_TRUE(store.WriteText("b", " 前后空格 "));
        // 乙 is not in the file, so it is added after the last section with an empty line before
        // it, while b is placed straight after a, ahead of the blank line.
        store.SelectSection("乙");
        EXPECT_TRUE(store.WriteBool("开", true));
        ASSERT_TRUE(store.Flush());
    }
    // The comment line, the blank line and the unknown section 未知节 come back exactly as they were
    // read.
    EXPECT_EQ(dir.Read("s.ini"),
              "; kept comment\n"
              "[甲]\n"
              "a=2\n"
              "b=\" 前后空格 \"\n"
              "\n"
              "[未知节]\n"
              "x=y\n"
              "\n"
              "[乙]\n"
              "开=真\n");
    SettingsStore reader;
    reader.SetFile(dir / "s.ini");
    reader.SelectSection("甲");
    EXPECT_EQ(reader.ReadText("b"), " 前后空格 ");
}

TEST(SettingsStore, ValueBytesSurviveARewrite) {
    // A CR before the line end belongs to the value; so does a lone CR inside it.
    TempDir dir;
    // The last line has no line feed, so its final CR is the only one dropped: it reads as "x" and
    // is rewritten as "x\n", while "v\r" and "a\rb" keep every CR.
    const std::string original = "[节]\nk=v\r\r\nlone=a\rb\nlast=x\r";
    dir.Write("s.ini", original);
    SettingsStore store;
    store.SetFile(dir / "s.ini");
    store.SelectSection("节");
    EXPECT_EQ(store.ReadText("k"), "v\r");
    EXPECT_EQ(store.ReadText("lone"), "a\rb");
    EXPECT_EQ(store.ReadText("last"), "x");
    store.SelectSection("其他");
    EXPECT_TRUE(store.WriteText("新", "1"));
    ASSERT_TRUE(store.Flush());
    // The section's other lines are written back byte for byte; only the unterminated last line
    // changes, by losing its CR and gaining a line feed.
    EXPECT_EQ(dir.Read("s.ini"), "[节]\nk=v\r\r\nlone=a\rb\nlast=x\n\n[其他]\n新=1\n");
    SettingsStore reader;
    reader.SetFile(dir / "s.ini");
    reader.SelectSection("节");
    EXPECT_EQ(reader.ReadText("k"), "v\r");
    EXPECT_EQ(reader.ReadText("lone"), "a\rb");
    // Written back unchanged, the document stays byte for byte the same.
    const IniDocument parsed = IniDocument::Parse(dir.Read("s.ini"));
    EXPECT_EQ(parsed.Serialize(), dir.Read("s.ini"));
}

// Each kind of line break in a value becomes ";;;", so "一\r\n二\n三\r四" is stored as
// "一;;;二;;;三;;;四". A key that is empty, holds "=" or a line feed, or starts with ";" is refused
// with false, and so is any write under a section name that holds "]".
TEST(SettingsStore, NeverWritesALineBreakOrABadKey) {
    TempDir dir;
    SettingsStore store;
    store.SetFile(dir / "s.ini");
    store.SelectSection("节");
    EXPECT_TRUE(store.WriteText("多行", "一\r\n二\n三\r四"));
    EXPECT_FALSE(store.WriteText("a=b", "x"));
    EXPECT_FALSE(store.WriteText("a\nb", "x"));
    EXPECT_FALSE(store.WriteText("", "x"));
    EXPECT_FALSE(store.WriteText(";comment", "x"));
    store.SelectSection("bad]section");
    EXPECT_FALSE(store.WriteText("k", "x"));
    // Flush still succeeds after the refused writes, and only the one accepted key reaches the
    // file.
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(dir.Read("s.ini"), "[节]\n多行=一;;;二;;;三;;;四\n");
}

TEST(SettingsStore, NumbersAndDatesRoundTrip) {
    TempDir dir;
    SettingsStore store;
    store.SetFile(dir / "s.ini");
    store.SelectSection("数");
    const double numbers[] = {0, 1, -1, 2.5, 60, 1e-7, 123456.789, -0.001};
    for (double n : numbers) {
        store.WriteNumber("n", n);
        ASSERT_TRUE(store.Flush());
        // A fresh store reads each value, so the number must come back from the file's text and
        // not from the writer's memory.
        SettingsStore reader;
        reader.SetFile(dir / "s.ini");
        reader.SelectSection("数");
        // Exact equality: the written text must turn back into the same double, including values
        // such as 1e-7, 123456.789 and -0.001.
        EXPECT_EQ(reader.ReadNumber("n", 99), n);
    }
    // 45293.5 is written as "2024-01-02 12:00:00"; the half in the fraction shows as noon.
    store.WriteDateTime("d", 45293.5);
    store.WriteText("damaged", "abc");
    ASSERT_TRUE(store.Flush());
    EXPECT_NE(dir.Read("s.ini").find("d=2024-01-02 12:00:00"), std::string::npos);
    SettingsStore reader;
    reader.SetFile(dir / "s.ini");
    reader.SelectSection("数");
    EXPECT_DOUBLE_EQ(reader.ReadDateTime("d", 1), 45293.5);
    EXPECT_EQ(reader.ReadNumber("damaged", 5), 0);  // a damaged number reads as 0
    // Unlike ReadNumber, ReadDateTime falls back to the given 5 for text that is no date.
    EXPECT_EQ(reader.ReadDateTime("damaged", 5), 5);
}

// A number read and saved again unchanged keeps the file's digits, even those a
// double cannot hold; a changed number is written afresh.
TEST(SettingsStore, NumbersWrittenBackUnchangedKeepTheirDigits) {
    TempDir dir;
    // These values have more digits than a double keeps, leading zeros, or a trailing zero in the
    // fraction.
    dir.Write("s.ini", "[数]\r\nbig=89012345678967888\r\nzeros=007\r\nfraction=0.10\r\nchanged=5\r\n");
    SettingsStore store;
    store.SetFile(dir / "s.ini");
    store.SelectSection("数");
    // Writing back the very number just read keeps the file's text, while "changed" is written as
    // 6 because 5 + 1 differs from the number that was read.
    for (const char* key : {"big", "zeros", "fraction"}) store.WriteNumber(key, store.ReadNumber(key));
    store.WriteNumber("changed", store.ReadNumber("changed") + 1);
    ASSERT_TRUE(store.Flush());
    const std::string text = dir.Read("s.ini");
    for (const char* line : {"big=89012345678967888", "zeros=007", "fraction=0.10", "changed=6"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// Whole numbers the program writes keep every digit, also past what a double
// holds, and read back exactly; a fraction or exponent reads as its whole part,
// and a number past the range saturates.
TEST(SettingsStore, WholeNumbersKeepEveryDigit) {
    TempDir dir;
    struct Holder {
        std::int64_t big = 0;
        int small = 0;
    };
    const struct {
        std::int64_t value;
        const char* line;
    } numbers[] = {
        {89012345678967888, "n=89012345678967888"},
        {89012345678967889, "n=89012345678967889"},
        {-9007199254740993, "n=-9007199254740993"},
        {std::numeric_limits<std::int64_t>::max(), "n=9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "n=-9223372036854775808"},
        {0, "n=0"},
    };
    // Each value is saved through a SettingsBinder built with true, which writes the int64 field,
    // and loaded through one built with false into a fresh Holder. The list includes both int64
    // limits and -9007199254740993, which is one past 2^53, where doubles stop holding every whole
    // number.
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.line);
        SettingsStore store;
        store.SetFile(dir / "s.ini");
        Holder held{n.value, 7};
        SettingsBinder save(store, true);
        save.Section("数");
        save.Number("n", held.big);
        ASSERT_TRUE(store.Flush());
        EXPECT_NE(dir.Read("s.ini").find(n.line), std::string::npos) << dir.Read("s.ini");
        SettingsStore reader;
        reader.SetFile(dir / "s.ini");
        Holder read;
        SettingsBinder load(reader, false);
        load.Section("数");
        load.Number("n", read.big);
        EXPECT_EQ(read.big, n.value);
    }
    // Integer reads keep the whole part and drop the fraction toward zero: 12.9e1 gives 129 and
    // -3.7 gives -3. "huge" saturates to the int64 maximum, "x" gives 0 rather than its fallback,
    // and only the absent key gives 5.
    dir.Write("s.ini", "[数]\r\nf=12.9e1\r\nneg=-3.7\r\nhuge=99999999999999999999\r\nint=3000000000\r\nbad=x\r\n");
    SettingsStore reader;
    reader.SetFile(dir / "s.ini");
    reader.SelectSection("数");
    EXPECT_EQ(reader.ReadInteger("f"), 129);
    EXPECT_EQ(reader.ReadInteger("neg"), -3);
    EXPECT_EQ(reader.ReadInteger("huge"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(reader.ReadInteger("bad", 5), 0);
    EXPECT_EQ(reader.ReadInteger("missing", 5), 5);
    // 3000000000 is above the int maximum of 2147483647, so loading it into an int field clamps it
    // to that maximum.
    int clamped = 0;
    SettingsBinder load(reader, false);
    load.Number("int", clamped);
    EXPECT_EQ(clamped, std::numeric_limits<int>::max());
}

// 1e19, 1e999 (beyond any double), -1e19 and year 99999 are all outside what a date holds, so each
// read gives the default 7. Writing 1e19 stores the latest moment, 9999-12-31 23:59:59.999.
TEST(SettingsStore, DatesOutsideTheRangeReadAsTheDefaultAndSaveClamped) {
    TempDir dir;
    dir.Write("s.ini", "[日]\nbig=1e19\ninf=1e999\nneg=-1e19\nyear=99999-01-01\n");
    SettingsStore store;
    store.SetFile(dir / "s.ini");
    store.SelectSection("日");
    for (const char* key : {"big", "inf", "neg", "year"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.ReadDateTime(key, 7), 7);
    }
    store.WriteDateTime("big", 1e19);
    ASSERT_TRUE(store.Flush());
    EXPECT_NE(dir.Read("s.ini").find("big=9999-12-31 23:59:59.999\n"), std::string::npos);
}

// Both stores hold a pending key for the same section. The second Flush keeps the key the first
// one saved, and the first store's later Flush keeps the second's key, so neither save overwrites
// the whole file with its own view of it.
TEST(SettingsStore, TwoStoresKeepEachOthersKeys) {
    TempDir dir;
    SettingsStore first;
    SettingsStore second;
    first.SetFile(dir / "s.ini");
    second.SetFile(dir / "s.ini");
    first.SelectSection("共");
    second.SelectSection("共");
    first.WriteText("甲", "1");
    second.WriteText("乙", "2");
    ASSERT_TRUE(first.Flush());
    ASSERT_TRUE(second.Flush());
    first.WriteText("丙", "3");
    ASSERT_TRUE(first.Flush());

    SettingsStore reader;
    reader.SetFile(dir / "s.ini");
    reader.SelectSection("共");
    EXPECT_EQ(reader.ReadText("甲"), "1");
    EXPECT_EQ(reader.ReadText("乙"), "2");
    EXPECT_EQ(reader.ReadText("丙"), "3");
    // A store sees what another wrote after it first read the file.
    EXPECT_EQ(first.ReadText("乙"), "2");
}

TEST(SettingsStore, ReadsGbkFileAndWritesUtf8) {
    TempDir dir;
    dir.Write("utf8.ini", "[设置]\r\n单击=真\r\n文本格式=txt,日志\r\n");
    // The GBK copy is made with the iconv command through the shell, so this case needs iconv on
    // the path.
    const std::string command = "iconv -f UTF-8 -t GBK '" + (dir / "utf8.ini") + "' > '" + (dir / "gbk.ini") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    SettingsStore store;
    store.SetFile(dir / "gbk.ini");
    store.SelectSection("设置");
    EXPECT_TRUE(store.ReadBool("单击"));
    EXPECT_EQ(store.ReadText("文本格式"), "txt,日志");
    store.WriteText("新", "值");
    ASSERT_TRUE(store.Flush());
    // The saved file is UTF-8 with bare line feeds: the CRLF endings of the GBK input are not
    // kept.
    EXPECT_EQ(dir.Read("gbk.ini"), "[设置]\n单击=真\n文本格式=txt,日志\n新=值\n");
}

// The store takes the FaultyPosix object in its constructor. Fail(Write, ENOSPC) makes write calls
// fail with that code until Fail(None, 0) clears it. Flush then returns an error carrying the code
// and leaves the old file in place.
TEST(SettingsStore, FailedSaveIsReportedAndKeepsTheFile) {
    TempDir dir;
    dir.Write("s.ini", "[节]\nk=old\n");
    testing::FaultyPosix os;
    SettingsStore store(os);
    store.SetFile(dir / "s.ini");
    store.SelectSection("节");
    store.WriteText("k", "new");
    os.Fail(testing::FaultyPosix::Call::Write, ENOSPC);
    const auto saved = store.Flush();
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().code, ENOSPC);
    EXPECT_EQ(dir.Read("s.ini"), "[节]\nk=old\n");
    EXPECT_TRUE(store.HasPendingChanges());  // nothing is dropped: a later save may succeed
    os.Fail(testing::FaultyPosix::Call::None, 0);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(dir.Read("s.ini"), "[节]\nk=new\n");
}

}  // namespace
}  // namespace varnel
