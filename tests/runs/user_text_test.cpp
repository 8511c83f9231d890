#include "runs/user_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renames/rename_task_numbers.h"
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

std::vector<ThreeTexts> ExpandRows(const RunSettings& settings, const ThreeTexts& params,
                                   const std::vector<Row>& rows) {
    RunControl control;
    const RunContext run(RunMode::FullPreview, kTaskCommonRename, settings, control);
    const UserTextExpander user(run);
    UserTexts texts(user, params, &ThreeTexts::first, &ThreeTexts::second, &ThreeTexts::plain);
    std::vector<ThreeTexts> expanded;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto forRow = texts.ForRow(rows[row].folder, rows[row].name, row);
        EXPECT_TRUE(forRow.has_value());
        if (forRow) expanded.push_back(**forRow);
    }
    return expanded;
}

// Each row gets its own values in every text holding a "#", through row after row
// of the same run, whether its texts read only the name or the folder too; a text
// without one is left as typed.
TEST(UserTexts, EachRowExpandsItsOwnValues) {
    // A name may hold a folder part of its own: it is read with the row's folder.
    const std::vector<Row> rows = {
        {"photo.jpg", "/trip/"}, {"scan.png", "/papers/"}, {"a.b.c", "/x/"}, {"sub/f.txt", "/top/"}};
    RunSettings settings;
    settings.meta.directoryName.level = 1;
    struct Case {
        ThreeTexts typed;
        std::vector<std::vector<std::string>> rows;  // first, second and plain of each row
    };
    const Case cases[] = {
        {{"#主名_a", "b#扩展名", "plain #"},
         {{"photo_a", "bjpg", "plain #"},
          {"scan_a", "bpng", "plain #"},
          {"a.b_a", "bc", "plain #"},
          {"f_a", "btxt", "plain #"}}},
        {{"#主名", "#目录名-", "plain"},
         {{"photo", "trip-", "plain"}, {"scan", "papers-", "plain"}, {"a.b", "x-", "plain"}, {"f", "sub-", "plain"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.first + " " + c.typed.second);
        const std::vector<ThreeTexts> expanded = ExpandRows(settings, c.typed, rows);
        ASSERT_EQ(expanded.size(), c.rows.size());
        for (std::size_t row = 0; row < rows.size(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(expanded[row].first, c.rows[row][0]);
            EXPECT_EQ(expanded[row].second, c.rows[row][1]);
            EXPECT_EQ(expanded[row].plain, c.rows[row][2]);
        }
    }
    // The folder's levels all come from the row's folder and the name's own part.
    settings.meta.directoryName = {0, "+"};
    EXPECT_EQ(ExpandRows(settings, {"#目录名", "", ""}, {{"sub/f.txt", "/top/"}}).at(0).first, "top+sub");
}

// With the run's switch off, every text is taken as typed.
TEST(UserTexts, WithTheSwitchOffTextsAreTakenAsTyped) {
    RunSettings settings;
    settings.metaSymbols = false;
    const ThreeTexts typed{"#主名_a", "#目录名", "plain"};
    const std::vector<ThreeTexts> expanded =
        ExpandRows(settings, typed, {{"photo.jpg", "/pictures/"}, {"scan.png", "/papers/"}});
    ASSERT_EQ(expanded.size(), 2U);
    for (const ThreeTexts& row : expanded) {
        EXPECT_EQ(row.first, typed.first);
        EXPECT_EQ(row.second, typed.second);
    }
}

}  // namespace
}  // namespace varnel
