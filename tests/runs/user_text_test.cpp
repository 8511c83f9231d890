#include "runs/user_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runs/task_table.h"

namespace varnel {
namespace {

struct ThreeTexts {
    std::string first;
    std::string second;
    std::string plain;
};

struct Row {
    std::string name;
    std::string folder;
};

// What the rows of a run get: each row's texts, and how often the path was asked.
struct Expanded {
    std::vector<ThreeTexts> texts;
    int pathAsked = 0;
};

Expanded ExpandRows(const RunSettings& settings, const ThreeTexts& params, const std::vector<Row>& rows) {
    RunControl control;
    const RunContext run(RunMode::FullPreview, kTaskCommonRename, settings, control);
    const UserTextExpander user(run);
    UserTexts texts(user, params, &ThreeTexts::first, &ThreeTexts::second, &ThreeTexts::plain);
    Expanded expanded;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto forRow = texts.ForNamedRow(
            rows[row].name,
            [&] {
                ++expanded.pathAsked;
                return rows[row].folder + rows[row].name;
            },
            row);
        EXPECT_TRUE(forRow.has_value());
        if (forRow) expanded.texts.push_back(**forRow);
    }
    return expanded;
}

// Each row gets its own values in every text holding a "#", through row after row
// of the same run; a text without one is left as typed; the path is asked for once
// a row when a text reads the folder, and never when they read only the name.
TEST(UserTexts, EachRowExpandsItsOwnValuesAndReadsThePathOnlyWhenATextNeedsIt) {
    const std::vector<Row> rows = {{"photo.jpg", "/trip/"}, {"scan.png", "/papers/"}, {"a.b.c", "/x/"}};
    const RunSettings settings;
    {
        const Expanded byName = ExpandRows(settings, {"#主名_a", "b#扩展名", "plain #"}, rows);
        ASSERT_EQ(byName.texts.size(), 3U);
        const std::vector<std::pair<std::string, std::string>> want = {
            {"photo_a", "bjpg"}, {"scan_a", "bpng"}, {"a.b_a", "bc"}};
        for (std::size_t row = 0; row < rows.size(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(byName.texts[row].first, want[row].first);
            EXPECT_EQ(byName.texts[row].second, want[row].second);
            EXPECT_EQ(byName.texts[row].plain, "plain #");
        }
        EXPECT_EQ(byName.pathAsked, 0);
    }
    {
        const Expanded byFolder = ExpandRows(settings, {"#主名", "#目录名-", "plain"}, rows);
        ASSERT_EQ(byFolder.texts.size(), 3U);
        EXPECT_EQ(byFolder.texts[0].second, "trip-");
        EXPECT_EQ(byFolder.texts[1].second, "papers-");
        EXPECT_EQ(byFolder.texts[2].first, "a.b");
        EXPECT_EQ(byFolder.texts[2].plain, "plain");
        EXPECT_EQ(byFolder.pathAsked, 3);
    }
}

// With the run's switch off, every text is taken as typed, and no path is asked for.
TEST(UserTexts, WithTheSwitchOffTextsAreTakenAsTyped) {
    RunSettings settings;
    settings.metaSymbols = false;
    const ThreeTexts typed{"#主名_a", "#目录名", "plain"};
    const Expanded expanded = ExpandRows(settings, typed, {{"photo.jpg", "/pictures/"}, {"scan.png", "/papers/"}});
    ASSERT_EQ(expanded.texts.size(), 2U);
    for (const ThreeTexts& row : expanded.texts) {
        EXPECT_EQ(row.first, typed.first);
        EXPECT_EQ(row.second, typed.second);
    }
    EXPECT_EQ(expanded.pathAsked, 0);
}

}  // namespace
}  // namespace varnel
