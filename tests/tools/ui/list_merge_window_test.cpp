/*
 * Drives ListMergeWindow through its public methods. Each test uses a settings file in its own
 * temporary folder, a RowStore and dialog callbacks that return whatever savePath and folder hold
 * at the time of the call. The tests read the messages recorded by the RecordingNotifier member,
 * and set its answer to decide confirmation questions.
 */
#include "tools/ui/list_merge_window.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include "support/panel_test.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::Q;
using testing::TempDir;

struct MergeTest : ::testing::Test {
    // The store is pointed at s.ini before any window is built on it.
    MergeTest() { store.SetFile(dir / "s.ini"); }
    ListMergeDialogs Dialogs() {
        // The lambdas read the fields only when called, so a test can change savePath or folder
        // after the window exists.
        return {[this](QWidget*) { return savePath; }, [this](const std::string&) { return folder; }};
    }
    TempDir dir;
    SettingsStore store;
    RowStore rows;
    testing::RecordingNotifier notifier;
    std::string savePath;
    std::string folder;
};

// The help names each button by the caption it carries.
TEST_F(MergeTest, TheHelpNamesTheButtonsByTheirCaptions) {
    ListMergeWindow window(store, rows, nullptr, Dialogs());
    window.ShowHelp();
    ASSERT_EQ(notifier.messages.size(), 1u);
    const QString help = Q(notifier.messages[0].c_str());
    for (const char* quoted : {"“+”", "“-”", "“×”", "“合并”", "“递增保存”"}) {
        EXPECT_TRUE(help.contains(Q(quoted))) << quoted;
        // mid(1, size - 2) strips the two quote marks. What is left must equal the text of some
        // push button in the window.
        const QString caption = Q(quoted).mid(1, Q(quoted).size() - 2);
        bool found = false;
        for (const QPushButton* button : window.findChildren<QPushButton*>())
            found = found || button->text() == caption;
        EXPECT_TRUE(found) << quoted;
    }
}

TEST_F(MergeTest, GroupsMergeIntoTheTemplate) {
    ListMergeWindow window(store, rows, nullptr, Dialogs());
    EXPECT_EQ(window.Template()->text(), Q("<node label=\"*\" src=\"*\"/>"));
    // Generating before any group exists only reports one message.
    window.Generate();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "请先添加 组，每组对应次序位置的 *");

    window.Template()->setText(Q("a*b*c"));
    // Adding a group switches the editor to the new, empty group, so text typed afterwards belongs
    // to group 2.
    window.AddGroup();
    window.GroupBox()->setPlainText(Q("x\ny"));
    window.AddGroup();
    EXPECT_TRUE(window.GroupBox()->toPlainText().isEmpty());
    window.GroupBox()->setPlainText(Q("1"));
    EXPECT_EQ(window.GroupList()->item(1)->text(), Q("组 2"));
    // Line i of the result fills the first star from line i of group 1 and the second star from
    // line i of group 2. A missing line leaves its star empty, giving "axb1c" and then "aybc".
    window.Generate();
    EXPECT_EQ(window.ResultBox()->toPlainText(), Q("axb1c\naybc"));

    // Selecting row 0 brings back group 1's text. With that text cleared, generating gives an
    // empty result.
    window.GroupList()->setCurrentRow(0);
    EXPECT_EQ(window.GroupBox()->toPlainText(), Q("x\ny"));
    window.GroupBox()->clear();
    window.Generate();
    EXPECT_TRUE(window.ResultBox()->toPlainText().isEmpty());
}

// After the only group is deleted nothing is current, and text typed into the editor creates no
// group.
TEST_F(MergeTest, DeletingTheOnlyGroupLeavesNoneCurrent) {
    ListMergeWindow window(store, rows, nullptr, Dialogs());
    window.AddGroup();
    window.GroupBox()->setPlainText(Q("x"));
    window.DeleteCurrentGroup();
    EXPECT_EQ(window.GroupList()->count(), 0);
    EXPECT_EQ(window.Groups().current, -1);
    EXPECT_TRUE(window.GroupBox()->toPlainText().isEmpty());
    window.GroupBox()->setPlainText(Q("typed"));
    EXPECT_TRUE(window.Groups().groups.empty());
}

TEST_F(MergeTest, ReadsTheListsNamesAndKeepsItsSection) {
    // Each row is the temp folder path with a trailing slash plus a file name. ReadListNames puts
    // only the names, one per line, into the current group.
    for (const char* name : {"一.mp3", "two.mp3"}) rows.AppendRow(dir.Path() + "/", name, {}, 0);
    {
        ListMergeWindow window(store, rows, nullptr, Dialogs());
        window.AddGroup();
        window.ReadListNames();
        EXPECT_EQ(window.GroupBox()->toPlainText(), Q("一.mp3\ntwo.mp3"));
        window.Template()->setText(Q("<li>*</li>"));
        // Once the window closes, a fresh store on the same file must rebuild the template and the
        // single group.
        window.close();
    }
    SettingsStore reread;
    reread.SetFile(dir / "s.ini");
    ListMergeWindow window(reread, rows, nullptr, Dialogs());
    EXPECT_EQ(window.Template()->text(), Q("<li>*</li>"));
    ASSERT_EQ(window.GroupList()->count(), 1);
    EXPECT_EQ(window.GroupBox()->toPlainText(), Q("一.mp3\ntwo.mp3"));
}

TEST_F(MergeTest, NumberedSaveAsksOnceBeforeReplacingAndReportsFailures) {
    ListMergeWindow window(store, rows, nullptr, Dialogs());
    folder = dir.Path();
    // 2.txt already exists, so writing the three result lines as 1.txt to 3.txt would replace it.
    dir.Write("2.txt", "keep");
    window.ResultBox()->setPlainText(Q("一\ntwo\nthree"));
    notifier.answer = kAnswerCancel;
    // With Cancel the single question, which counts one existing file, stops everything: 2.txt
    // keeps its text and 1.txt is not written.
    window.SaveNumbered();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("已有 1 个"), std::string::npos);
    EXPECT_EQ(dir.Read("2.txt"), "keep");
    EXPECT_EQ(dir.Read("1.txt"), "");

    notifier.answer = kAnswerOk;
    // With OK the question is asked again and then an OK message follows, so the list reaches
    // three, and each line lands in its numbered file.
    window.SaveNumbered();
    ASSERT_EQ(notifier.messages.size(), 3u);
    EXPECT_EQ(notifier.messages[2], "OK");
    EXPECT_EQ(dir.Read("1.txt"), "一");
    EXPECT_EQ(dir.Read("2.txt"), "two");
    EXPECT_EQ(dir.Read("3.txt"), "three");

    folder = dir / "missing";
    // A missing folder makes all three writes fail. One message reports the count and includes the
    // path of 1.txt.
    window.SaveNumbered();
    ASSERT_EQ(notifier.messages.size(), 4u);
    EXPECT_NE(notifier.messages[3].find("3 个文件保存失败"), std::string::npos);
    EXPECT_NE(notifier.messages[3].find(dir / "missing/1.txt"), std::string::npos);

    savePath = dir / "result.txt";
    // SaveResult writes the whole result to savePath. Into a missing folder it reports a message
    // that starts with the failure text.
    window.SaveResult();
    EXPECT_EQ(notifier.messages.back(), "保存成功");
    EXPECT_EQ(dir.Read("result.txt"), "一\ntwo\nthree");
    savePath = dir / "missing/result.txt";
    window.SaveResult();
    EXPECT_EQ(notifier.messages.back().rfind("保存失败", 0), 0u);
}

}  // namespace
}  // namespace varnel
