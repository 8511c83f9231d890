/*
 * Tests the numbered system folders: their names, their paths read from the XDG user-dirs file and
 * the base-directory variables, and redirection. Redirection rewrites a user-dirs entry for
 * folders the file knows and keeps the other folders in the program's own ini store. The fixture
 * points HOME and the XDG variables into a temporary folder and writes a user-dirs file there.
 * Results are checked against what the xdg-user-dir tool prints for the same files, so these tests
 * need that tool on PATH.
 */
#include "dirtree/system_folders.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/xdg_user_dirs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// What the freedesktop tool `xdg-user-dir` reads from the same file.
std::string XdgUserDir(const TempDir& dir, const std::string& name) {
    // HOME and XDG_CONFIG_HOME are set on the command itself as well, so the tool reads the
    // fixture's files.
    const std::string command =
        "HOME='" + (dir / "home") + "' XDG_CONFIG_HOME='" + (dir / "config") + "' xdg-user-dir " + name;
    std::string output;
    // If popen fails, the output stays empty, and the comparison with the expected path fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
        ::pclose(pipe);
    }
    // Only one trailing newline, the one the tool prints, is removed.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

class SystemFoldersTest : public ::testing::Test {
protected:
    SystemFoldersTest() {
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "config");
        env.Set("HOME", dir / "home");
        env.Set("XDG_CONFIG_HOME", dir / "config");
        env.Set("XDG_DATA_HOME", dir / "data");
        env.Set("XDG_CACHE_HOME", dir / "cache");
        // The file has a comment line, a $HOME-relative desktop, an absolute documents folder and
        // a music entry. Pictures is left out on purpose.
        dir.Write("config/user-dirs.dirs",
                  "# written by hand\n"
                  "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                  "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
                  "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    }
    TempDir dir;
    ScopedEnv env;
};

TEST_F(SystemFoldersTest, PathsComeFromUserDirsAndTheBaseFolders) {
    SystemFolders folders(dir / "config/Varnel/Varnel注册表.ini");
    // 23 is the last named index; 24 and beyond give an empty name.
    EXPECT_EQ(SystemFolderName(1), "桌面");
    EXPECT_EQ(SystemFolderName(23), "应用程序数据");
    EXPECT_EQ(SystemFolderName(24), "");
    EXPECT_EQ(folders.Path(1), XdgUserDir(dir, "DESKTOP"));
    EXPECT_EQ(folders.Path(1), dir / "home/桌面");
    EXPECT_EQ(folders.Path(2), "/srv/docs");
    EXPECT_EQ(folders.Path(8), XdgUserDir(dir, "MUSIC"));
    EXPECT_EQ(folders.Path(9), std::nullopt);  // pictures: not in the file
    // Folders with no user-dirs key come from the base directories: fonts and applications under
    // XDG_DATA_HOME, autostart under XDG_CONFIG_HOME, and the cache folder itself.
    EXPECT_EQ(folders.Path(4), dir / "data/fonts");
    EXPECT_EQ(folders.Path(7), dir / "config/autostart");
    EXPECT_EQ(folders.Path(11), dir / "cache");
    EXPECT_EQ(folders.Path(15), dir / "data/applications");
    for (int undefined : {3, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22}) {
        EXPECT_EQ(folders.Path(undefined), std::nullopt) << undefined;
    }
    // Indices start at 1, so 0 has no folder.
    EXPECT_EQ(folders.Path(0), std::nullopt);
}

TEST_F(SystemFoldersTest, RedirectingRewritesUserDirsAsTheFreedesktopToolReadsIt) {
    SystemFolders folders(dir / "config/Varnel/Varnel注册表.ini");
    // (No backslash here: the tool prints with an echo that would take it as an escape.)
    const std::string odd = dir / "home/a \"b\" $c `d`";
    std::filesystem::create_directories(odd);
    ASSERT_TRUE(folders.Redirect(8, odd).has_value());
    ASSERT_TRUE(folders.Redirect(9, "/srv/pictures").has_value());
    EXPECT_EQ(XdgUserDir(dir, "MUSIC"), odd);
    EXPECT_EQ(folders.Path(8), odd);
    EXPECT_EQ(XdgUserDir(dir, "PICTURES"), "/srv/pictures");
    // The other lines stay as they were.
    const std::string text = dir.Read("config/user-dirs.dirs");
    EXPECT_TRUE(text.starts_with("# written by hand\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n")) << text;
    // The path is under HOME, so it is written as $HOME/…. The quote, dollar sign and backtick
    // each get a backslash.
    EXPECT_NE(text.find("XDG_MUSIC_DIR=\"$HOME/a \\\"b\\\" \\$c \\`d\\`\"\n"), std::string::npos) << text;
}

// The user's file is written as any of their files: one kept under a second name
// (a dotfiles folder) stays one file that both names show changed, and one marked
// read-only is refused with why and left as it was.
TEST_F(SystemFoldersTest, RedirectingKeepsTheUserDirsFileWholeAndRespectsItsMark) {
    const std::string file = dir / "config/user-dirs.dirs";
    std::filesystem::create_directories(dir / "dotfiles");
    // A second name for the same file, as a dotfiles folder would keep it.
    std::filesystem::create_hard_link(file, dir / "dotfiles/user-dirs.dirs");
    const auto inode = [](const std::string& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_ino;
    };
    const ino_t before = inode(file);
    ASSERT_TRUE(WriteUserDir("PICTURES", "/srv/pictures").has_value());
    // The same inode means the file was rewritten in place and not replaced by a new file, so the
    // hard link still shows the change.
    EXPECT_EQ(inode(file), before);
    EXPECT_EQ(dir.Read("dotfiles/user-dirs.dirs"), dir.Read("config/user-dirs.dirs"));
    EXPECT_NE(dir.Read("config/user-dirs.dirs").find("XDG_PICTURES_DIR=\"/srv/pictures\""), std::string::npos);

    const std::string kept = dir.Read("config/user-dirs.dirs");
    // Making the file read-only must make the next write fail with the 文件只读 reason, leaving the
    // contents unchanged.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const auto refused = WriteUserDir("MUSIC", "/srv/music");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(FailureReason(refused.error()), "文件只读");
    EXPECT_EQ(dir.Read("config/user-dirs.dirs"), kept);
}

TEST_F(SystemFoldersTest, OtherFoldersAreRedirectedInTheProgramsOwnStore) {
    const std::string store = dir / "config/Varnel/Varnel注册表.ini";
    SystemFolders folders(store);
    // Indices 3 and 4 have no user-dirs key, so their redirections go to the ini store.
    ASSERT_TRUE(folders.Redirect(3, "/srv/favorites").has_value());
    ASSERT_TRUE(folders.Redirect(4, "/srv/fonts").has_value());
    EXPECT_EQ(folders.Path(3), "/srv/favorites");
    EXPECT_EQ(folders.Path(4), "/srv/fonts");
    // A fresh object over the same store reads the redirection back, so it was written to the file
    // and not just kept in memory.
    EXPECT_EQ(SystemFolders(store).Path(3), "/srv/favorites");
    // Index 24 has no folder, so redirecting it is refused.
    EXPECT_FALSE(folders.Redirect(24, "/srv").has_value());
}

TEST_F(SystemFoldersTest, MissingUserDirsFileGivesOnlyTheDesktop) {
    std::filesystem::remove(dir / "config/user-dirs.dirs");
    SystemFolders folders(dir / "config/Varnel/Varnel注册表.ini");
    // Without the file, the desktop falls back to HOME/Desktop; every other user-dirs folder is
    // undefined.
    EXPECT_EQ(folders.Path(1), dir / "home/Desktop");
    EXPECT_EQ(folders.Path(2), std::nullopt);
    // Redirecting makes the file, in the tool's format.
    ASSERT_TRUE(folders.Redirect(2, dir / "home/文档").has_value());
    EXPECT_EQ(XdgUserDir(dir, "DOCUMENTS"), dir / "home/文档");
}

TEST(UserDirsTextTest, ReadsTheFileFormat) {
    const std::string home = "/home/ann";
    struct Case {
        const char* text;
        std::optional<std::string> folder;
    };
    // Spaces around the key and '=' are allowed, and a trailing slash is dropped. Escaped quotes
    // and backslashes are undone. Relative paths, and a variable that only starts with HOME, give
    // nothing. Commented lines are ignored. With CRLF endings and a repeated key, the last line
    // wins. A longer key does not match.
    const Case cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Music\"", "/home/ann/Music"},
        {"  XDG_MUSIC_DIR = \"/srv/m/\"", "/srv/m"},
        {"XDG_MUSIC_DIR=\"$HOME\"", "/home/ann"},
        {"XDG_MUSIC_DIR=\"$HOME/a\\\"b\\\\c\"", "/home/ann/a\"b\\c"},
        {"XDG_MUSIC_DIR=\"relative\"", std::nullopt},
        {"XDG_MUSIC_DIR=\"$HOMEX/a\"", std::nullopt},
        {"# XDG_MUSIC_DIR=\"/srv/m\"", std::nullopt},
        {"XDG_MUSIC_DIR=\"/first\"\r\nXDG_MUSIC_DIR=\"/second\"\r\n", "/second"},
        {"XDG_MUSICS_DIR=\"/srv\"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FindUserDirInText(c.text, "MUSIC", home), c.folder) << c.text;
    // A path under home is written back as $HOME/…, and the other lines are kept.
    EXPECT_EQ(SetUserDirInText("A=1\nXDG_MUSIC_DIR=\"/old\"\n", "MUSIC", "/home/ann/M", home),
              "A=1\nXDG_MUSIC_DIR=\"$HOME/M\"\n");
    // Home itself is written as "$HOME/". A missing key is appended on a new line, after a newline
    // is added to text that lacks a final one.
    EXPECT_EQ(SetUserDirInText("A=1", "MUSIC", "/home/ann", home), "A=1\nXDG_MUSIC_DIR=\"$HOME/\"\n");
}

}  // namespace
}  // namespace varnel
