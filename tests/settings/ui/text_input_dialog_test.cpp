/*
 * Tests of the text input dialog give it a Scripted set of services, so file choosers and message
 * boxes answer from fields the test sets, and every message the dialog shows is recorded in
 * `asked`. Each test builds a dialog from InputDialogParams and those services, then calls its
 * actions directly, clicks its buttons (found by object name) or sends keys. It then checks the
 * edit box, the Confirmed flag and the CR LF text the dialog gives back. File reads run on a
 * worker, so ReadAndWait spins the event loop until the read shows its effect.
 */
#include "settings/ui/text_input_dialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "jobs/user_notifier.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"

namespace varnel {
namespace {

using testing::TempDir;

// Services that answer from the test instead of opening dialogs.
struct Scripted {
    // What chooseTextFile returns; an empty string acts as a cancelled chooser, as the last step
    // of the read test uses it.
    std::string textFile;
    std::vector<std::string> files;
    std::string saveFile;
    // Returned by every question; kAnswerNo keeps an edited dialog open when it is closed,
    // kAnswerYes lets it close.
    int answer = kAnswerNo;
    // Each message text, in order; tests compare its size before and after a step to tell whether
    // a question was put.
    std::vector<std::string> asked;

    // The lambdas capture `this` and read the fields at call time, so a Scripted must outlive
    // every dialog given its services, and fields set after the dialog is built still count.
    InputDialogServices Services() {
        InputDialogServices s;
        s.chooseTextFile = [this](QWidget*) { return textFile; };
        s.chooseFiles = [this](QWidget*) { return files; };
        s.chooseSaveFile = [this](QWidget*) { return saveFile; };
        s.ask = [this](QWidget*, const std::string& text, unsigned) {
            asked.push_back(text);
            return answer;
        };
        return s;
    }
};

// Dereferenced by every caller without a null check, so the dialog must name its edit box exactly
// this.
QPlainTextEdit* InputOf(TextInputDialog& dialog) {
    return dialog.findChild<QPlainTextEdit*>(QString::fromUtf8("编辑框输入区"));
}

// The guard of every wait: generous, for a loaded machine under the sanitizers.
using testing::kPatienceMs;

// 读入文本 with the scripted file, waiting for the read to end: the text changed,
// or a message said why not. The file is read on a worker: nothing of it is here
// before the dialog's loop runs again.
void ReadAndWait(TextInputDialog& dialog, const Scripted& script) {
    const QString before = InputOf(dialog)->toPlainText();
    const std::size_t asked = script.asked.size();
    dialog.ReadTextFile();
    // Unchanged text and messages right after ReadTextFile returns show the read did not finish on
    // the calling thread.
    EXPECT_EQ(InputOf(dialog)->toPlainText(), before);
    EXPECT_EQ(script.asked.size(), asked);
    // Ends when the text differs or a new message arrives, so the scripted file must either fail
    // or hold text other than what the box shows; otherwise the wait runs to kPatienceMs and
    // fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return InputOf(dialog)->toPlainText() != before || script.asked.size() > asked; },
                                kPatienceMs));
}

TEST(TextInputDialog, ChosenFilesBecomeLines) {
    testing::TestApplication();
    Scripted script;
    // One line per chosen file, joined with CR LF on output; spaces and non-ASCII characters pass
    // through.
    script.files = {"/tmp/a.txt", "/tmp/空 格.mp3", "/tmp/c"};
    TextInputDialog dialog(InputDialogParams{}, script.Services());
    dialog.InsertChosenFiles();
    dialog.Confirm();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(dialog.GetInputDialogText(), "/tmp/a.txt\r\n/tmp/空 格.mp3\r\n/tmp/c");

    InputDialogParams params;
    params.initialText = "已有";
    TextInputDialog more(params, script.Services());
    // Set after `more` is built, which works because the chooser reads `files` only when called;
    // the result goes on a new line after the existing "已有".
    script.files = {"/x"};
    more.InsertChosenFiles();
    more.Confirm();
    EXPECT_EQ(more.GetInputDialogText(), "已有\r\n/x");
}

TEST(TextInputDialog, ReadingAFileReplacesTheTextAndAFailedReadKeepsIt) {
    testing::TestApplication();
    TempDir dir;
    dir.Write("gbk.txt", "\xC4\xE3\xBA\xC3\r\nok");  // 你好 in GBK
    Scripted script;
    InputDialogParams params;
    params.initialText = "typed";
    TextInputDialog dialog(params, script.Services());

    // A missing file: the message holds the failure text and the path, and "typed" stays.
    script.textFile = dir / "missing.txt";
    ReadAndWait(dialog, script);
    EXPECT_EQ(InputOf(dialog)->toPlainText(), QString("typed"));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_NE(script.asked[0].find("读入文本失败！"), std::string::npos);
    EXPECT_NE(script.asked[0].find(dir / "missing.txt"), std::string::npos);

    script.textFile = dir / "gbk.txt";
    ReadAndWait(dialog, script);
    // The read decodes the GBK bytes and shows the file's CR LF as one line break.
    EXPECT_EQ(InputOf(dialog)->toPlainText(), QString::fromUtf8("你好\nok"));
    // Undo restores "typed", so the read replaced the text through the box's undo history.
    InputOf(dialog)->undo();  // the read can be taken back
    EXPECT_EQ(InputOf(dialog)->toPlainText(), QString("typed"));

    // No ReadAndWait here: a cancelled choice changes nothing, so its wait could only time out.
    script.textFile.clear();  // cancelled: nothing changes
    dialog.ReadTextFile();
    EXPECT_EQ(InputOf(dialog)->toPlainText(), QString("typed"));
}

// A file too large for the box (made sparse: no disk is used) is refused with the
// reason before it is read; what the user typed stays.
TEST(TextInputDialog, AFileTooLargeForTheBoxIsRefusedUnread) {
    testing::TestApplication();
    TempDir dir;
    dir.Write("huge.txt", "text");
    // Extends the file to one byte past kMaxTextBoxFileBytes; the refusal must come from the size
    // alone, since reading it would be slow.
    std::filesystem::resize_file(dir / "huge.txt", std::uintmax_t{kMaxTextBoxFileBytes} + 1);
    Scripted script;
    InputDialogParams params;
    params.initialText = "typed";
    TextInputDialog dialog(params, script.Services());
    script.textFile = dir / "huge.txt";
    ReadAndWait(dialog, script);
    EXPECT_EQ(InputOf(dialog)->toPlainText(), QString("typed"));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_NE(script.asked[0].find("读入文本失败！"), std::string::npos);
    EXPECT_NE(script.asked[0].find("文件过大"), std::string::npos) << script.asked[0];
}

// What is not a regular file is refused unread, and the message says what it is:
// a pipe no one writes, a link to an endless device, a folder. What the user
// typed stays, and nothing on disk changes.
TEST(TextInputDialog, APipeADeviceOrAFolderIsRefusedWithWhatItIs) {
    testing::TestApplication();
    TempDir dir;
    // A pipe with no writer would block a read, and /dev/zero never ends one, so each must be
    // refused by its type.
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
    std::filesystem::create_directory(dir / "folder.txt");
    // A snapshot of the folder, compared after all cases to show the refused reads created or
    // removed nothing.
    const auto before = testing::TreeState(dir.Path());
    const struct {
        const char* name;
        std::string reason;
    } cases[] = {
        {"pipe.txt", "是命名管道，不是普通文件"},
        {"zero.txt", "是设备，不是普通文件"},
        {"folder.txt", "是文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script per case so `asked` starts empty and its single message belongs to this
        // case.
        Scripted script;
        InputDialogParams params;
        params.initialText = "typed";
        TextInputDialog dialog(params, script.Services());
        script.textFile = dir / c.name;
        ReadAndWait(dialog, script);
        EXPECT_EQ(InputOf(dialog)->toPlainText(), QString("typed"));
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_NE(script.asked[0].find("读入文本失败！"), std::string::npos) << script.asked[0];
        EXPECT_NE(script.asked[0].find(c.reason), std::string::npos) << script.asked[0];
    }
    EXPECT_EQ(testing::TreeState(dir.Path()), before);
}

TEST(TextInputDialog, ClosingAfterEditsAsksWithoutEditsDoesNot) {
    testing::TestApplication();
    Scripted script;
    InputDialogParams params;
    params.initialText = "第一行\r\n第二行";

    // The CR LF of initialText shown as line breaks must not count as an edit, so closing asks
    // nothing and, unconfirmed, the dialog gives "".
    TextInputDialog unchanged(params, script.Services());
    unchanged.show();
    EXPECT_FALSE(unchanged.IsModified());  // CR LF shown as line breaks is no edit
    unchanged.close();
    EXPECT_TRUE(script.asked.empty());
    EXPECT_FALSE(unchanged.isVisible());
    EXPECT_FALSE(unchanged.Confirmed());
    EXPECT_EQ(unchanged.GetInputDialogText(), "");

    TextInputDialog edited(params, script.Services());
    edited.show();
    InputOf(edited)->appendPlainText("第三行");
    script.answer = kAnswerNo;
    edited.close();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0], "您已经对文档做了修改，请问真的要放弃吗？");
    EXPECT_TRUE(edited.isVisible());           // No keeps it open
    // The edited dialog has now asked twice; a third question comes with the Yes close below.
    QTest::keyClick(&edited, Qt::Key_Escape);  // Esc asks the same
    EXPECT_EQ(script.asked.size(), 2u);
    EXPECT_TRUE(edited.isVisible());
    script.answer = kAnswerYes;
    edited.close();
    EXPECT_FALSE(edited.isVisible());
    EXPECT_FALSE(edited.Confirmed());

    // 取消 gives the text up without the question.
    TextInputDialog cancelled(params, script.Services());
    cancelled.show();
    InputOf(cancelled)->appendPlainText("x");
    cancelled.findChild<QPushButton*>(QString::fromUtf8("按钮取消"))->click();
    // Still three after the edited dialog's two No answers and one Yes, so 取消 closed the dialog
    // without asking.
    EXPECT_EQ(script.asked.size(), 3u);
    EXPECT_FALSE(cancelled.isVisible());
}

TEST(TextInputDialog, ConfirmGivesTheTextWithCrLf) {
    testing::TestApplication();
    Scripted script;
    InputDialogParams params;
    params.initialText = "a\r\nb";
    // Clicked without show: confirming needs no visible window and gives the CR LF text back
    // unchanged.
    TextInputDialog same(params, script.Services());
    same.findChild<QPushButton*>(QString::fromUtf8("按钮确认"))->click();
    EXPECT_TRUE(same.Confirmed());
    EXPECT_EQ(same.GetInputDialogText(), "a\r\nb");

    TextInputDialog byKey(params, script.Services());
    byKey.show();
    // Making the dialog active and focusing the box lets the Ctrl+Return key event reach it; that
    // shortcut confirms and hides.
    QApplication::setActiveWindow(&byKey);
    InputOf(byKey)->setFocus();
    QTest::keyClick(InputOf(byKey), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(byKey.Confirmed());
    EXPECT_FALSE(byKey.isVisible());
}

TEST(TextInputDialog, SaveWritesTheTextAndSaysHowItWent) {
    testing::TestApplication();
    TempDir dir;
    Scripted script;
    InputDialogParams params;
    params.initialText = "一\r\n二";
    TextInputDialog dialog(params, script.Services());
    script.saveFile = dir / "out.txt";
    dialog.SaveTextAs();
    // Written with LF line breaks: "一\r\n二" becomes "一\n二" on disk.
    EXPECT_EQ(dir.Read("out.txt"), "一\n二");
    script.saveFile = dir / "no such folder/out.txt";
    dialog.SaveTextAs();
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[0], "写出成功！");
    // The first save reported success, the second (no such folder) a failure whose text goes on
    // after a CR LF.
    EXPECT_TRUE(script.asked[1].starts_with("写出失败！\r\n")) << script.asked[1];
    EXPECT_FALSE(dialog.Confirmed());  // the dialog stays
}

TEST(TextInputDialog, SizeAndMetaButton) {
    testing::TestApplication();
    Scripted script;
    TextInputDialog designed(InputDialogParams{}, script.Services());
    // Default params give the designed size, and the meta button stays hidden without a metaMenu.
    EXPECT_EQ(designed.size(), QSize(TextInputDialog::kDesignedWidth, TextInputDialog::kDesignedHeight));
    EXPECT_TRUE(designed.findChild<QPushButton*>(QString::fromUtf8("按钮元"))->isHidden());

    InputDialogParams params;
    params.clientWidth = 300;
    params.inputHeight = 200;
    QWidget* target = nullptr;
    params.metaMenu = [&target](QWidget* insertTarget) { target = insertTarget; };
    TextInputDialog sized(params, script.Services());
    // A clientWidth of 300 gives a width of 310; the height is the 200 input height plus room for
    // the rest, kept below the designed height plus 100.
    EXPECT_EQ(sized.width(), 310);
    EXPECT_GT(sized.height(), 200);
    EXPECT_LT(sized.height(), TextInputDialog::kDesignedHeight + 100);
    auto* meta = sized.findChild<QPushButton*>(QString::fromUtf8("按钮元"));
    EXPECT_FALSE(meta->isHidden());
    meta->click();
    // The meta button passes the edit box to metaMenu as the insert target.
    EXPECT_EQ(target, InputOf(sized));
}

TEST(TextInputDialog, ShowWaitsForTheUserAndGivesTheResult) {
    testing::TestApplication();
    // ShowTextInputDialog runs a modal loop; this zero timer fires inside it, finds the dialog as
    // the active modal widget and confirms it, and "新的\n文本" comes back as "新的\r\n文本".
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TextInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        InputOf(*dialog)->setPlainText("新的\n文本");
        dialog->Confirm();
    });
    InputDialogParams params;
    params.initialText = "旧";
    const InputDialogResult result = ShowTextInputDialog(params);
    EXPECT_TRUE(result.confirmed);
    EXPECT_EQ(result.text, "新的\r\n文本");
}

}  // namespace
}  // namespace varnel
