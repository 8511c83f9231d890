#include "runs/user_text.h"

#include <string>

#include <gtest/gtest.h>

#include "runs/task_table.h"

namespace varnel {
namespace {

struct ThreeTexts {
    std::string first;
    std::string second;
    std::string plain;
};

// The texts of a row expand alike whether their plans are among those the run
// keeps or are made for the row only (more texts than are kept, two of them in
// one row), and the path is asked for only when a text reads the folder.
TEST(UserTextExpander, TheTextsOfARowExpandAlikeWhicheverPlansTheRunKeeps) {
    RunControl control;
    const RunContext run(RunMode::FullPreview, kTaskCommonRename, {}, control);
    const UserTextExpander user(run);
    const auto check = [&](const ThreeTexts& params, const std::string& first, const std::string& second) {
        ThreeTexts scratch;
        int pathAsked = 0;
        const auto forRow = user.ForNamedRow(
            params, scratch, "photo.jpg",
            [&] {
                ++pathAsked;
                return std::string("/pictures/photo.jpg");
            },
            0, &ThreeTexts::first, &ThreeTexts::second, &ThreeTexts::plain);
        ASSERT_TRUE(forRow.has_value());
        EXPECT_EQ((*forRow)->first, first);
        EXPECT_EQ((*forRow)->second, second);
        EXPECT_EQ((*forRow)->plain, params.plain);
        EXPECT_EQ(pathAsked, 0);
    };
    // Twice each: the second time from the plans made the first.
    for (int pass = 0; pass < 2; ++pass) check({"#主名_a", "b#主名", "plain"}, "photo_a", "bphoto");
    // Texts met once each, until the run keeps no more plans and beyond.
    for (int text = 0; text < 12; ++text) {
        SCOPED_TRACE(text);
        const std::string n = std::to_string(text);
        check({"#主名_" + n, n + "#主名", "plain"}, "photo_" + n, n + "photo");
    }
    check({"#主名_a", "b#主名", "plain"}, "photo_a", "bphoto");
}

}  // namespace
}  // namespace varnel
