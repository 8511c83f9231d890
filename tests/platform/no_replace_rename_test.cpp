#include "platform/no_replace_rename.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/folder_names.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// A file system that takes the roads a no-replace rename falls back on: one that
// refuses the no-replace flag, and one whose links fail as well.
struct RoadPosix : PosixApi {
    bool flagRefused = false;  // renameat2 with a flag answers EINVAL
    int linkError = 0;         // link(2) fails with this, when set

    int Renameat2(const char* from, const char* to, unsigned int flags) override {
        if (flagRefused && flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return PosixApi::Renameat2(from, to, flags);
    }
    int Link(const char* from, const char* to) override {
        if (linkError != 0) {
            errno = linkError;
            return -1;
        }
        return PosixApi::Link(from, to);
    }
};

// On every road the rename says the same: the errno as the code (EEXIST for a
// taken name, which callers decide by), the target as the path and the system's
// reason as the message; a refused rename leaves both names as they were and no
// claim behind.
TEST(NoReplaceRename, EveryRoadTellsTheSameFailureAndLeavesBothNames) {
    const struct {
        const char* what;
        bool flagRefused;
        int linkError;
    } roads[] = {
        {"the no-replace flag", false, 0},
        {"a link and an unlink", true, 0},
        {"a claimed name", true, EPERM},
        {"a look right before a plain rename", true, EIO},
    };
    const struct {
        const char* what;
        const char* from;  // "file" or "folder" is there before; anything else is missing
        const char* to;
        int error;  // 0: the rename succeeds
        std::set<std::string> after;
    } cases[] = {
        {"a file to a free name", "file", "new", 0, {"new", "folder", "taken"}},
        {"a file to a taken name", "file", "taken", EEXIST, {"file", "folder", "taken"}},
        {"a file onto a folder", "file", "folder", EEXIST, {"file", "folder", "taken"}},
        {"a folder to a free name", "folder", "new", 0, {"file", "new", "taken"}},
        {"a folder onto a folder holding a file", "folder", "full", EEXIST, {"file", "folder", "full", "taken"}},
        {"a missing source", "gone", "new", ENOENT, {"file", "folder", "taken"}},
    };
    for (const auto& road : roads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.what) + ": " + c.what);
            TempDir dir;
            dir.Write("file", "the file");
            dir.Write("taken", "the user's");
            fs::create_directory(dir / "folder");
            dir.Write("folder/inner", "inside");
            if (std::string(c.to) == "full") {
                fs::create_directory(dir / "full");
                dir.Write("full/kept", "kept");
            }
            RoadPosix os;
            os.flagRefused = road.flagRefused;
            os.linkError = road.linkError;
            const auto renamed = RenameNoReplace((dir / c.from).c_str(), (dir / c.to).c_str(), os);
            EXPECT_EQ(renamed.has_value() ? 0 : renamed.error().code, c.error);
            if (!renamed) {
                EXPECT_EQ(renamed.error().path, dir / c.to);
                EXPECT_EQ(renamed.error().message, SystemErrorReason(c.error));
            }
            EXPECT_EQ(testing::Names(dir.Path()), c.after);
            EXPECT_EQ(dir.Read("taken"), "the user's");
            const std::string file = c.error == 0 && std::string(c.from) == "file" ? c.to : "file";
            EXPECT_EQ(dir.Read(file), "the file");
            const std::string folder = c.error == 0 && std::string(c.from) == "folder" ? c.to : "folder";
            EXPECT_EQ(dir.Read(folder + "/inner"), "inside");
        }
    }
}

}  // namespace
}  // namespace varnel
