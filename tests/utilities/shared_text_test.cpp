#include "utilities/shared_text.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// A record's entries hold one folder text: copies share it, and each reads as the
// string it was made from, whatever it was made of.
TEST(SharedText, CopiesShareOneTextThatReadsAsAString) {
    const std::string folder = "/home/用户/照片/";
    const std::vector<SharedText> made = {SharedText(folder), SharedText(folder.c_str()),
                                          SharedText(std::string_view(folder)),
                                          SharedText(std::filesystem::path(folder)), SharedText(std::string(folder))};
    for (const SharedText& text : made) {
        EXPECT_EQ(text, folder);
        EXPECT_EQ(text.str(), folder);
        EXPECT_EQ(text + "a.jpg", folder + "a.jpg");
        EXPECT_EQ(text.size(), folder.size());
        EXPECT_EQ(text.back(), '/');
        EXPECT_EQ(text.rfind('/', text.size() - 2), folder.rfind('/', folder.size() - 2));
        EXPECT_TRUE(text.starts_with("/home/"));
        const std::string& asString = text;
        EXPECT_EQ(asString, folder);
    }
    const SharedText copy = made[0];
    EXPECT_EQ(copy.data(), made[0].data());
    EXPECT_NE(made[1].data(), made[0].data());
    // One made of nothing is the empty text.
    EXPECT_TRUE(SharedText().empty());
    EXPECT_EQ(SharedText() + "x", "x");
}

}  // namespace
}  // namespace varnel
