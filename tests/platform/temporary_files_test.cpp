#include "platform/temporary_files.h"

#include <cerrno>
#include <expected>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utilities/path_routines.h"

namespace varnel {
namespace {

using testing::TempDir;

// Both makers of temporary names: one beside a path, recorded in the journal, and
// one a user's file steps aside under.
using Maker =
    std::function<std::expected<std::string, Error>(const std::string&, const std::function<int(const std::string&)>&)>;

// A taken name is tried again under another; any other refusal ends the tries at
// once and is told with its errno as the code and the path the temporary was to
// be made beside; names that stay taken give up with EEXIST, not forever.
TEST(TemporaryFiles, ATakenNameIsTriedAgainAndAnyOtherRefusalIsTold) {
    TempDir dir;
    WriteJournal journal(dir / "journal");
    const struct {
        const char* what;
        Maker make;
    } makers[] = {
        {"a temporary", [&](const auto& path, const auto& make) { return MakeAtTemporaryPath(path, make, journal); }},
        {"a step aside", [](const auto& path, const auto& make) { return MakeAtStepAsidePath(path, make); }},
    };
    const struct {
        const char* what;
        int takenTries;  // tries that find the name taken first; -1: every one
        int error;       // what the try after them answers; 0: it makes the name
    } cases[] = {
        {"a free name at once", 0, 0},              // the first name is the one made
        {"free after two taken names", 2, 0},       // the third, fresh name is made
        {"refused", 0, EACCES},                     // no second name is tried
        {"refused after a taken name", 1, ENOSPC},  // the refusal, not EEXIST, is told
        {"never free", -1, EEXIST},                 // the tries end
    };
    const std::string path = dir / "file.txt";
    for (const auto& maker : makers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(maker.what) + ": " + c.what);
            std::vector<std::string> tried;
            const auto made = maker.make(path, [&](const std::string& candidate) {
                tried.push_back(candidate);
                const bool taken = c.takenTries < 0 || static_cast<int>(tried.size()) <= c.takenTries;
                errno = taken ? EEXIST : c.error;
                return errno == 0 ? 0 : -1;
            });
            // Every name tried is a fresh one beside the path.
            EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), tried.size());
            for (const std::string& candidate : tried) {
                EXPECT_EQ(GetParentOfPath(candidate), GetParentOfPath(path)) << candidate;
                EXPECT_NE(candidate, path);
            }
            if (c.error == 0) {
                ASSERT_TRUE(made);
                EXPECT_EQ(tried.size(), static_cast<std::size_t>(c.takenTries + 1));
                EXPECT_EQ(*made, tried.back());
                continue;
            }
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error().code, c.error);
            EXPECT_EQ(made.error().path, path);
            EXPECT_EQ(made.error().message, SystemErrorReason(c.error));
            if (c.takenTries >= 0) {
                EXPECT_EQ(tried.size(), static_cast<std::size_t>(c.takenTries + 1));
            } else {
                EXPECT_GT(tried.size(), 1u);
            }
        }
    }
}

}  // namespace
}  // namespace varnel
