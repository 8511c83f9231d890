/*
 * Tests the tree commands against a sandboxed home, config folder and disk. They check which menu
 * commands apply to each node kind, and how the new-folder, delete, label-edit, virtual-folder,
 * system-folder, drive-label, open and copy commands act. Each fixture test builds a fresh
 * DirectoryTree over the sandbox, optionally with a fault-injecting PosixApi, and rebuilds it.
 * Only then does it create TreeCommands, so every command runs on a populated tree. Results are
 * checked in three places: on the disk, in what the scripted dialogs were asked or told, and in
 * the stored virtual-folder file.
 */
#include "dirtree/tree_commands.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "dirtree/tree_sandbox.h"
#include "support/faulty_posix.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::ChildNamed;
using testing::FaultyPosix;
using testing::RecordingShell;
using testing::ScriptedDialogs;
using testing::TreeSandbox;

// Makes one character per flag, '1' when set, in the order of the array below, so a whole
// CommandFlags compares as one string and a failed case shows which positions differ.
std::string FlagText(const CommandFlags& f) {
    // This order must match the expected strings in the table; a new flag needs an entry here and
    // one more character in every expected string.
    const bool bits[] = {f.open,
                         f.openParent,
                         f.newFolder,
                         f.rename,
                         f.remove,
                         f.removeToTrash,
                         f.copyPath,
                         f.addToVirtual,
                         f.removeVirtual,
                         f.redirectVirtual,
                         f.redirectSystem,
                         f.newVirtualCaption,
                         f.renameVirtualCaption,
                         f.deleteVirtualCaption,
                         f.aboutVirtual,
                         f.aboutSystem,
                         f.aboutTree};
    std::string text;
    for (bool bit : bits) text += bit ? '1' : '0';
    return text;
}

// Each expected string reads left to right in FlagText order; for a drive under the computer,
// "11110011000000000" sets open, open parent, new folder and rename, clears both deletes, sets
// copy path and add to virtual, and clears all the rest.
TEST(CommandFlagsTest, DependOnTheKindAndTheParentsKind) {
    using enum NodeKind;
    struct Case {
        const char* what;
        NodeKind kind;
        std::optional<NodeKind> parent;
        const char* flags;  // 打开 … 关于目录树, in menu flag order
    };
    const Case cases[] = {
        {"folder", Folder, Drive, "11111111000000000"},
        {"folder under a virtual folder", Folder, Entry, "11111111000000000"},
        {"我的电脑", Computer, std::nullopt, "11000000000000001"},
        {"drive", Drive, Computer, "11110011000000000"},
        {"桌面", Desktop, std::nullopt, "11100011000000000"},
        {"系统夹", SystemFolders, std::nullopt, "00000000000000010"},
        {"虚拟夹", VirtualFolders, std::nullopt, "00100000000100100"},
        {"system folder", Entry, SystemFolders, "11100011001000000"},
        {"virtual folder", Entry, VirtualFolders, "11111111110011000"},
    };
    // The case's description is streamed into the failure message, so a mismatch names its row.
    for (const Case& c : cases) EXPECT_EQ(FlagText(ApplicableCommands(c.kind, c.parent)), c.flags) << c.what;
    // A null node gets no command at all.
    EXPECT_EQ(FlagText(GetApplicableCommands(nullptr)), "00000000000000000");
}

class TreeCommandsTest : public ::testing::Test {
protected:
    // m_os keeps ownership and only its raw pointer goes into the setup, so the fault injector
    // lives as long as the fixture; TreeCommands is made after RebuildTree from the tree, the
    // dialogs and the shell.
    void Build(std::unique_ptr<PosixApi> os = nullptr) {
        m_os = std::move(os);
        tree = std::make_unique<DirectoryTree>(sandbox.Setup(m_os.get()));
        tree->RebuildTree();
        commands = std::make_unique<TreeCommands>(*tree, dialogs, shell);
    }
    // The tests rely on child 1 of the computer root being the sandbox "disk" mount, the second
    // drive in the sandbox's list after "/".
    TreeNode* Disk() { return tree->RootOf(NodeKind::Computer)->Child(1); }
    // Re-reads the disk node's children first, so folders made or deleted since the last read are
    // seen; returns null when no child has that text.
    TreeNode* DiskFolder(const std::string& name) {
        tree->RefreshItem(*Disk(), true);
        return ChildNamed(Disk(), name);
    }
    TreeNode* Virtual(int row) { return tree->RootOf(NodeKind::VirtualFolders)->Child(row); }
    // Same file the sandbox writes in SetVirtualFolders and names in TreeFile.
    std::string StoredVirtualFolders() { return sandbox.dir.Read("config/Varnel/Varnel目录树.ini"); }

    TreeSandbox sandbox;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    std::unique_ptr<PosixApi> m_os;
    std::unique_ptr<DirectoryTree> tree;
    std::unique_ptr<TreeCommands> commands;
};

// The second call gets the "(1)" suffix because the first folder now exists; both become children
// of the disk node, hence two.
TEST_F(TreeCommandsTest, NewFolderTakesTheNextFreeNumber) {
    Build();
    TreeNode* first = commands->CreateNodeFolder(Disk());
    TreeNode* second = commands->CreateNodeFolder(Disk());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Text(), "Varnel文件夹");
    EXPECT_EQ(second->Text(), "Varnel文件夹(1)");
    EXPECT_TRUE(fs::is_directory(sandbox.Path("disk/Varnel文件夹(1)")));
    EXPECT_EQ(Disk()->ChildCount(), 2);
}

// The counter proves that a read-only failure (EROFS) ends the attempt after one Mkdir instead of
// going on to the next numbered name; one message and no new child show nothing was added.
TEST_F(TreeCommandsTest, NewFolderStopsAtAFailureOtherThanAnExistingName) {
    class CountingFaultyPosix final : public FaultyPosix {
    public:
        int Mkdir(const char* path, mode_t mode) override {
            ++calls;
            return FaultyPosix::Mkdir(path, mode);
        }
        int calls = 0;
    };
    auto faulty = std::make_unique<CountingFaultyPosix>();
    CountingFaultyPosix& os = *faulty;
    // The failure is set before Build, so every Mkdir through this PosixApi fails with it.
    os.Fail(FaultyPosix::Call::Mkdir, EROFS);
    Build(std::move(faulty));
    EXPECT_EQ(commands->CreateNodeFolder(Disk()), nullptr);
    EXPECT_EQ(os.calls, 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].starts_with("新建目录失败！")) << dialogs.messages[0];
    EXPECT_EQ(Disk()->ChildCount(), 0);

    // An undefined system folder has nowhere to make it.
    dialogs.messages.clear();
    EXPECT_EQ(commands->CreateNodeFolder(tree->RootOf(NodeKind::SystemFolders)->Child(2)), nullptr);
    // The message carries the failure title and its reason on separate lines.
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"新建目录失败！\n路径未定义！"});
}

// Both links point at the same target, one straight on the disk and one deep inside a real folder,
// so target/keep/file surviving checks both the link case and the recursive case.
TEST_F(TreeCommandsTest, DeletingALinkedFolderRemovesOnlyTheLink) {
    sandbox.MakeFolders({"target/keep", "disk/real/inner"});
    sandbox.dir.Write("target/keep/file", "x");
    fs::create_directory_symlink(sandbox.Path("target"), sandbox.Path("disk/link"));
    fs::create_directory_symlink(sandbox.Path("target"), sandbox.Path("disk/real/inner/link"));
    Build();
    TreeNode* link = DiskFolder("link");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsLink());
    EXPECT_TRUE(commands->DeleteSelectedNode(link, false));
    // symlink_status is needed because a plain exists would follow the link to the target, which
    // must still exist.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox.Path("disk/link"))));
    EXPECT_EQ(sandbox.dir.Read("target/keep/file"), "x");
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"确定要物理删除文件夹“link”吗？"});

    // A real folder goes with everything in it, but a link inside is not followed.
    EXPECT_TRUE(commands->DeleteSelectedNode(DiskFolder("real"), false));
    EXPECT_FALSE(fs::exists(sandbox.Path("disk/real")));
    EXPECT_EQ(sandbox.dir.Read("target/keep/file"), "x");
    EXPECT_EQ(Disk()->ChildCount(), 0);
}

TEST_F(TreeCommandsTest, DeleteAsksFirstAndReportsFailure) {
    sandbox.MakeFolders({"disk/a"});
    auto faulty = std::make_unique<FaultyPosix>();
    FaultyPosix& os = *faulty;
    Build(std::move(faulty));
    // Refusing the question must leave the folder and the trash alone, for both delete modes.
    dialogs.confirm = false;
    EXPECT_FALSE(commands->DeleteSelectedNode(DiskFolder("a"), true));
    EXPECT_TRUE(fs::exists(sandbox.Path("disk/a")));
    EXPECT_TRUE(shell.trashed.empty());

    dialogs.confirm = true;
    // The unlink failure only affects the non-trash delete; the trash delete later goes through
    // RecordingShell and succeeds even though the fault is still set.
    os.Fail(FaultyPosix::Call::Unlinkat, EBUSY);
    EXPECT_FALSE(commands->DeleteSelectedNode(DiskFolder("a"), false));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].starts_with("删除失败！")) << dialogs.messages[0];
    // After a failed delete the node is still found after a refresh.
    EXPECT_NE(DiskFolder("a"), nullptr);

    EXPECT_TRUE(commands->DeleteSelectedNode(DiskFolder("a"), true));
    EXPECT_EQ(shell.trashed, std::vector<std::string>{sandbox.Path("disk/a")});
    // The trash variant of the question carries the "(回收站可见)" suffix.
    EXPECT_EQ(dialogs.questions.back(), "确定要物理删除文件夹“a”吗？(回收站可见)");
}

TEST_F(TreeCommandsTest, TheRootTheHomeFolderAndWhatHoldsThemAreNeverDeleted) {
    // Entries are "name|path" joined by "||": "/", the home and the sandbox folder that holds the
    // home; each must refuse with a "不能删除" message, and row 1 uses the trash path, so both modes
    // are covered.
    sandbox.SetVirtualFolders("根目录|/||主目录|" + sandbox.Home() + "||沙盒|" + sandbox.dir.Path());
    Build();
    for (int row = 0; row < 3; ++row) {
        dialogs.messages.clear();
        EXPECT_FALSE(commands->DeleteSelectedNode(Virtual(row), row == 1)) << row;
        ASSERT_EQ(dialogs.messages.size(), 1u) << row;
        EXPECT_TRUE(dialogs.messages[0].starts_with("不能删除")) << dialogs.messages[0];
    }
    EXPECT_TRUE(fs::is_directory(sandbox.Home()));
    EXPECT_TRUE(shell.trashed.empty());
    EXPECT_EQ(tree->RootOf(NodeKind::VirtualFolders)->ChildCount(), 3);
    // A mount point and a system folder are guarded the same way.
    EXPECT_TRUE(tree->IsProtectedFolder(sandbox.Disk()));
    EXPECT_TRUE(tree->IsProtectedFolder(sandbox.Path("home/Music")));
    EXPECT_TRUE(tree->IsProtectedFolder(sandbox.Path("data")));  // holds data/fonts
    EXPECT_FALSE(tree->IsProtectedFolder(sandbox.Path("disk/a")));
}

TEST_F(TreeCommandsTest, DeletingAVirtualFolderDeletesItsFolderAndTheEntry) {
    sandbox.MakeFolders({"disk/proj/src"});
    // The middle entry points at a folder that does not exist, for the second delete below.
    sandbox.SetVirtualFolders("项目|" + sandbox.Path("disk/proj") + "||旧盘|/no/such/folder||工作|" +
                              sandbox.Path("disk"));
    Build();
    EXPECT_TRUE(commands->DeleteSelectedNode(Virtual(0), false));
    EXPECT_FALSE(fs::exists(sandbox.Path("disk/proj")));
    EXPECT_TRUE(dialogs.questions[0].starts_with("确定要物理删除虚拟子夹“项目”指向的文件夹“" +
                                                 sandbox.Path("disk/proj") + "”吗？\n\n这是一个虚拟子夹"));
    // A virtual folder whose folder is gone is only removed.
    EXPECT_TRUE(commands->DeleteSelectedNode(Virtual(0), false));
    EXPECT_EQ(tree->VirtualFolders(), (std::vector<VirtualFolderRecord>{{"工作", sandbox.Disk()}}));
    // The file is rewritten at once with just the remaining entry.
    EXPECT_EQ(StoredVirtualFolders(), "[虚拟夹]\n虚拟子夹=工作|" + sandbox.Disk() + "\n");
}

TEST_F(TreeCommandsTest, DeletingToTheTrashUsesTheUsersTrashFolder) {
    sandbox.MakeFolders({"home/Desktop/old/deep"});
    sandbox.dir.Write("home/Desktop/old/deep/f.txt", "x");
    Build();
    // SystemTreeShell instead of RecordingShell, so the move really happens; XDG_DATA_HOME points
    // at sandbox/data, so the trash is data/Trash, with files/ and info/<name>.trashinfo as in the
    // freedesktop trash layout.
    TreeCommands real(*tree, dialogs, SystemTreeShell());
    TreeNode* desktop = tree->RootOf(NodeKind::Desktop);
    tree->RefreshItem(*desktop, true);
    ASSERT_TRUE(real.DeleteSelectedNode(ChildNamed(desktop, "old"), true))
        << (dialogs.messages.empty() ? "" : dialogs.messages[0]);
    EXPECT_FALSE(fs::exists(sandbox.Path("home/Desktop/old")));
    EXPECT_EQ(sandbox.dir.Read("data/Trash/files/old/deep/f.txt"), "x");
    const std::string info = sandbox.dir.Read("data/Trash/info/old.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=")) << info;
    EXPECT_EQ(desktop->ChildCount(), 0);
}

// A rename changes both the node text and the folder on disk; the refusals below must then leave
// both folders as they are.
TEST_F(TreeCommandsTest, LabelEditsRenameFoldersSafely) {
    sandbox.MakeFolders({"disk/a", "disk/b"});
    Build();
    TreeNode* a = DiskFolder("a");
    EXPECT_TRUE(commands->FinishLabelEdit(a, "新名"));
    EXPECT_EQ(a->Text(), "新名");
    EXPECT_TRUE(fs::is_directory(sandbox.Path("disk/新名")));

    // Unchanged, empty, unsafe names and an existing name change nothing.
    for (const std::string& name : {std::string("新名"), std::string(), std::string("x/y"), std::string("."),
                                    std::string(".."), std::string("a\0b", 3), std::string("b")}) {
        EXPECT_FALSE(commands->FinishLabelEdit(a, name)) << name;
    }
    EXPECT_EQ(a->Text(), "新名");
    EXPECT_TRUE(fs::is_directory(sandbox.Path("disk/新名")));
    EXPECT_TRUE(fs::is_directory(sandbox.Path("disk/b")));
    EXPECT_EQ(dialogs.messages.size(), 5u);  // each refusal says why; unchanged and empty say nothing
    // The desktop and the drives are not edited in place.
    EXPECT_FALSE(commands->FinishLabelEdit(tree->RootOf(NodeKind::Desktop), "x"));
    EXPECT_FALSE(commands->FinishLabelEdit(Disk(), "x"));
}

TEST_F(TreeCommandsTest, VirtualFoldersAreAddedRenamedRedirectedAndSavedAtOnce) {
    // "disk/a|b" holds the "|" that separates name from path in the stored entry.
    sandbox.MakeFolders({"disk/a", "disk/b", "disk/a|b"});
    Build();
    // A new entry takes the folder's name and is saved at once.
    TreeNode* added = commands->AddSelectedToVirtualFolders(DiskFolder("a"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Text(), "a");
    EXPECT_EQ(StoredVirtualFolders(), "[虚拟夹]\n虚拟子夹=a|" + sandbox.Path("disk/a") + "\n");

    EXPECT_TRUE(commands->FinishLabelEdit(added, "甲"));
    // A caption with "|" is refused for the same reason the path below is.
    EXPECT_FALSE(commands->FinishLabelEdit(added, "甲|乙"));
    EXPECT_EQ(added->Text(), "甲");
    EXPECT_EQ(StoredVirtualFolders(), "[虚拟夹]\n虚拟子夹=甲|" + sandbox.Path("disk/a") + "\n");

    // A path with the separator cannot be stored.
    EXPECT_EQ(commands->AddSelectedToVirtualFolders(DiskFolder("a|b")), nullptr);
    EXPECT_EQ(dialogs.messages.back(), kUnstorableTextMessage);

    // Redirection takes an existing folder only.
    dialogs.answer = sandbox.Path("disk/none");
    EXPECT_FALSE(commands->RedirectVirtualFolder(added));
    // The trailing slash is accepted and dropped: the stored path below ends in "disk/b".
    dialogs.answer = sandbox.Path("disk/b") + "/";
    EXPECT_TRUE(commands->RedirectVirtualFolder(added));
    // The dialog starts from the entry's current path.
    EXPECT_EQ(dialogs.initials.back(), sandbox.Path("disk/a"));
    EXPECT_EQ(StoredVirtualFolders(), "[虚拟夹]\n虚拟子夹=甲|" + sandbox.Path("disk/b") + "\n");

    // 新建目录 on 虚拟夹 asks for a path.
    dialogs.answer = sandbox.Disk();
    // On the virtual root, new folder asks for a path and adds an entry named after its last
    // component.
    TreeNode* made = commands->CreateNodeFolder(tree->RootOf(NodeKind::VirtualFolders));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Text(), "disk");
    // Removing an entry leaves its folder on disk.
    EXPECT_TRUE(commands->RemoveVirtualFolder(added));
    EXPECT_TRUE(fs::is_directory(sandbox.Path("disk/b")));
    EXPECT_EQ(StoredVirtualFolders(), "[虚拟夹]\n虚拟子夹=disk|" + sandbox.Disk() + "\n");
}

// The save goes through a rename, so failing Rename with ENOSPC makes it fail. The entry is still
// added and one message reports the failure.
TEST_F(TreeCommandsTest, AVirtualFolderChangeThatCouldNotBeSavedIsWrittenAtExit) {
    auto faulty = std::make_unique<FaultyPosix>();
    FaultyPosix& os = *faulty;
    Build(std::move(faulty));
    std::filesystem::remove(sandbox.TreeFile());
    os.Fail(FaultyPosix::Call::Rename, ENOSPC);
    ASSERT_NE(commands->AddSelectedToVirtualFolders(Disk()), nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].starts_with("虚拟夹保存失败！")) << dialogs.messages[0];
    EXPECT_FALSE(fs::exists(sandbox.TreeFile()));
    // Call::None clears the fault, so destroying the tree can write the pending change.
    os.Fail(FaultyPosix::Call::None, 0);
    tree.reset();
    EXPECT_EQ(StoredVirtualFolders(), "[虚拟夹]\n虚拟子夹=disk|" + sandbox.Disk() + "\n");

    // Nothing changed: nothing written at exit.
    std::filesystem::remove(sandbox.TreeFile());
    Build();
    tree.reset();
    EXPECT_FALSE(fs::exists(sandbox.TreeFile()));
}

TEST_F(TreeCommandsTest, SystemFolderRedirectionWritesUserDirs) {
    sandbox.MakeFolders({"disk/music"});
    Build();
    // Child 7 of the system folders is the music folder, the one the sandbox's user-dirs.dirs
    // defines besides the desktop.
    TreeNode* music = tree->RootOf(NodeKind::SystemFolders)->Child(7);
    dialogs.answer = sandbox.Path("disk/no-such");
    EXPECT_FALSE(commands->RedirectSelectedSystemFolder(music));
    dialogs.answer = sandbox.Path("disk/music");
    // A folder that exists is taken; the dialog starts at the current home/Music, and
    // user-dirs.dirs gets the new absolute path.
    EXPECT_TRUE(commands->RedirectSelectedSystemFolder(music));
    EXPECT_EQ(dialogs.initials.front(), sandbox.Path("home/Music"));
    EXPECT_NE(sandbox.dir.Read("config/user-dirs.dirs").find("XDG_MUSIC_DIR=\"" + sandbox.Path("disk/music") + "\""),
              std::string::npos);
    EXPECT_EQ(tree->GetItemPath(music), sandbox.Path("disk/music"));
    // Not for a virtual folder's command.
    EXPECT_FALSE(commands->RedirectVirtualFolder(music));
}

TEST_F(TreeCommandsTest, DriveLabelsGoThroughTheShell) {
    Build();
    dialogs.answer = "备份";
    EXPECT_TRUE(commands->RelabelDrive(Disk()));
    // The shell gets the device from the drive list, not the mount path; the node text becomes
    // "label (mount)".
    EXPECT_EQ(shell.labels.back(), (std::pair<std::string, std::string>{"/dev/sdb1", "备份"}));
    EXPECT_EQ(Disk()->Text(), "备份 (" + sandbox.Disk() + ")");
    EXPECT_EQ(dialogs.prompts.back(), "请输入 " + sandbox.Disk() + " 的卷标名称：");
    // The dialog starts from the drive's current label from the sandbox list.
    EXPECT_EQ(dialogs.initials.back(), "数据");

    dialogs.answer = "";
    // An empty label is accepted, and the text falls back to the drive type's name.
    EXPECT_TRUE(commands->RelabelDrive(Disk()));
    EXPECT_EQ(Disk()->Text(), "固定盘 (" + sandbox.Disk() + ")");

    shell.labelWorks = false;
    dialogs.answer = "新";
    // When the shell fails the text keeps its old value and a message tells of the failure.
    EXPECT_FALSE(commands->RelabelDrive(Disk()));
    EXPECT_EQ(Disk()->Text(), "固定盘 (" + sandbox.Disk() + ")");
    EXPECT_TRUE(dialogs.messages.back().starts_with("修改卷标失败！")) << dialogs.messages.back();
}

TEST_F(TreeCommandsTest, OpenShowsFoldersAndCopiesGiveTexts) {
    Build();
    // The computer root opens "/"; OpenParentOfSelected on the disk shows the disk itself in the
    // file manager.
    EXPECT_TRUE(commands->OpenSelectedNode(Disk()));
    EXPECT_TRUE(commands->OpenSelectedNode(tree->RootOf(NodeKind::Computer)));
    EXPECT_EQ(shell.opened, (std::vector<std::string>{sandbox.Disk(), "/"}));
    EXPECT_TRUE(commands->OpenParentOfSelected(Disk()));
    EXPECT_EQ(shell.shown, std::vector<std::string>{sandbox.Disk()});
    // The system-folder root refuses silently; only the undefined child says "路径未定义！", so the list
    // holds one message.
    EXPECT_FALSE(commands->OpenSelectedNode(tree->RootOf(NodeKind::SystemFolders)));
    EXPECT_FALSE(commands->OpenSelectedNode(tree->RootOf(NodeKind::SystemFolders)->Child(2)));
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"路径未定义！"});

    // true copies the displayed text and false the path; a node with no path gives nullopt.
    EXPECT_EQ(commands->CopyNodeNameOrPath(Disk(), true), "数据 (" + sandbox.Disk() + ")");
    EXPECT_EQ(commands->CopyNodeNameOrPath(Disk(), false), sandbox.Disk());
    EXPECT_EQ(commands->CopyNodeNameOrPath(tree->RootOf(NodeKind::SystemFolders), true), "系统夹");
    EXPECT_EQ(commands->CopyNodeNameOrPath(tree->RootOf(NodeKind::SystemFolders), false), std::nullopt);
}

}  // namespace
}  // namespace varnel
