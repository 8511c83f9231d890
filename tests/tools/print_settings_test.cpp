/*
 * Tests print settings: saving them to and loading them from a file with a [打印设置] section, and the
 * colours each scheme yields. The typed texts are checked in a set order. Also tested are the
 * choices needed before printing and the rebuilt statistics list.
 */
#include "tools/print_settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::TempDir;

TEST(PrintSettingsTest, MissingFileKeepsTheDesignValues) {
    TempDir dir;
    const PrintSettings design;
    // Without a file, the values passed in come back whole.
    EXPECT_EQ(LoadPrintSettings(dir / kPrintSettingsFileName, design), design);
}

TEST(PrintSettingsTest, FileRoundTrip) {
    TempDir dir;
    const std::string file = dir / kPrintSettingsFileName;
    PrintSettings settings;
    settings.title = "文件清单";
    settings.header = "左|中|右";
    settings.footer = "第一部|第二部";
    settings.notes = "备注";
    settings.pageNumberPosition = 5;
    settings.paper = 3;
    // The empty font size and orientation 0 must come back empty and 0 as well.
    settings.fontSize = "";
    settings.rowsPerPage = "40";
    settings.serialColumn = true;
    settings.centring = true;
    settings.orientation = 0;
    settings.colourScheme = 3;
    settings.colours = {1, 2, 3, MakeColour(1, 2, 3), 0xffffff, 0};
    ASSERT_TRUE(SavePrintSettings(file, settings).has_value());
    EXPECT_EQ(LoadPrintSettings(file, PrintSettings{}), settings);
    const std::string text = dir.Read(kPrintSettingsFileName);
    EXPECT_NE(text.find("[打印设置]"), std::string::npos);
    EXPECT_NE(text.find("自定义列=真"), std::string::npos);
    // 197121 is 1 + 2·256 + 3·65536, with red in the low byte, so it is the number the fourth
    // colour, MakeColour(1, 2, 3), is saved as.
    EXPECT_NE(text.find("列标=197121"), std::string::npos);  // Windows colour numbers
    EXPECT_NE(text.find("纸张方向=0"), std::string::npos);

    // Schemes 0 to 2 must each come back after their own save.
    for (int scheme : {0, 1, 2}) {
        settings.colourScheme = scheme;
        ASSERT_TRUE(SavePrintSettings(file, settings).has_value());
        EXPECT_EQ(LoadPrintSettings(file, PrintSettings{}).colourScheme, scheme);
    }
}

TEST(PrintSettingsTest, MissingKeysOfAnExistingFileReadEmpty) {
    TempDir dir;
    // With the file present, keys it lacks read as empty text or 0.
    dir.Write(kPrintSettingsFileName, "[打印设置]\n标题=T\n纸张方向=1\n");
    const PrintSettings loaded = LoadPrintSettings(dir / kPrintSettingsFileName, PrintSettings{});
    EXPECT_EQ(loaded.title, "T");
    EXPECT_EQ(loaded.paper, 0);
    EXPECT_EQ(loaded.fontSize, "");
    EXPECT_EQ(loaded.orientation, 1);
    EXPECT_EQ(loaded.colours[kRowTitle], 0u);
    EXPECT_EQ(loaded.colourScheme, 0);
}

TEST(PrintSettingsTest, ColourSchemes) {
    PrintSettings settings;
    settings.colours = {1, 2, 3, 4, 5, 6};
    // Scheme 0 gives no colours, and 1 gives a fixed pair whatever is stored. Scheme 2 gives the
    // first three stored colours and 3 the last three; the first field repeats the scheme.
    EXPECT_EQ(ColourSchemeOf(settings), (ReportColourScheme{0, 0, 0, 0}));
    settings.colourScheme = 1;
    EXPECT_EQ(ColourSchemeOf(settings),
              (ReportColourScheme{1, MakeColour(222, 223, 206), MakeColour(239, 239, 222), 0}));
    settings.colourScheme = 2;
    EXPECT_EQ(ColourSchemeOf(settings), (ReportColourScheme{2, 1, 2, 3}));
    settings.colourScheme = 3;
    EXPECT_EQ(ColourSchemeOf(settings), (ReportColourScheme{3, 4, 5, 6}));
}

TEST(PrintSettingsTest, ChecksInOrder) {
    struct Case {
        const char* statistics;
        const char* formula;
        const char* header;
        const char* footer;
        std::optional<PrintSettingsProblem> problem;
        const char* fontSize = "";
    };
    const PrintSettingsProblem statistics{"统计行保留位数的设置范围为-3到3之间！", 2, "统计行保留位数"};
    const PrintSettingsProblem formula{"新增列保留位数的设置范围为-3到3之间！", 1, "新增列保留位数"};
    const PrintSettingsProblem header{"页眉中设置的“|”不能多于3个！", 0, "页眉"};
    const PrintSettingsProblem footer{"页脚中设置的“|”不能多于3个！", 0, "页脚"};
    // Font sizes from 10 to 300 pass, and so does 300.9. Text that is no number is refused here,
    // unlike the decimals, as are 9, -30, 2000000000 and 1e300.
    const PrintSettingsProblem fontSize{"字体大小的设置范围为10到300之间（单位为0.1毫米）！", 0, "字体大小"};
    // Only the first problem comes back, in the order statistics decimals, formula decimals,
    // header, footer, font size. The fourth case breaks three checks and gets the statistics
    // problem. Decimals must be whole numbers from -3 to 3, yet text that is no number passes.
    // Header and footer take at most three "|".
    const Case cases[] = {
        {"", "", "", "", std::nullopt},
        {"3", "-3", "a|b|c|d", "a|b|c|d", std::nullopt},
        {"abc", "x", "", "", std::nullopt},
        {"4", "4", "a|b|c|d|e", "", statistics},
        {"-4", "", "", "", statistics},
        {"3.5", "", "", "", statistics},
        {"0", "4", "", "", formula},
        {"0", "0", "a|b|c|d|e", "a|b|c|d|e", header},
        {"0", "0", "", "||||", footer},
        {"0", "0", "", "||||", footer, "0"},
        {"", "", "", "", std::nullopt, "10"},
        {"", "", "", "", std::nullopt, "300.9"},
        {"", "", "", "", fontSize, "2000000000"},
        {"", "", "", "", fontSize, "1e300"},
        {"", "", "", "", fontSize, "9"},
        {"", "", "", "", fontSize, "-30"},
        {"", "", "", "", fontSize, "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckPrintTexts(c.statistics, c.formula, c.header, c.footer, c.fontSize), c.problem)
            << c.statistics << " " << c.formula << " " << c.header << " " << c.footer << " " << c.fontSize;
    }
    // An empty line is one empty part, and empty parts between separators are kept.
    EXPECT_EQ(SplitLineParts(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitLineParts("a||b"), (std::vector<std::string>{"a", "", "b"}));

    // Having no column chosen is refused. The Count mode needs no statistics column, and the
    // Statistics mode needs at least one.
    EXPECT_EQ(CheckPrintChoices({}, {}), (PrintSettingsProblem{"没有选择要进行打印的列！", 1, ""}));
    EXPECT_EQ(CheckPrintChoices({0}, {SummaryMode::Count, {}}), std::nullopt);
    EXPECT_EQ(CheckPrintChoices({0}, {SummaryMode::Statistics, {}}),
              (PrintSettingsProblem{"没有选择要进行统计的列！", 2, ""}));
    EXPECT_EQ(CheckPrintChoices({0}, {SummaryMode::Statistics, {"a"}}), std::nullopt);
}

TEST(PrintSettingsTest, RebuildStatisticsList) {
    const std::vector<CheckItem> print{{"名称", true}, {"大小", false}, {"类型", true}};
    // Only checked print columns are taken, so unchecked 大小 is left out, and formula columns
    // follow them. With false every item comes unchecked; with true the two taken columns come
    // checked.
    EXPECT_EQ(RebuildStatisticsList(print, {"两倍"}, false),
              (std::vector<CheckItem>{{"名称", false}, {"类型", false}, {"两倍", false}}));
    EXPECT_EQ(RebuildStatisticsList(print, {}, true), (std::vector<CheckItem>{{"名称", true}, {"类型", true}}));
}

}  // namespace
}  // namespace varnel
