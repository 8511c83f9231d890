#include "frame/ui/content_preview.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <map>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filelist/ui/file_list_panel.h"
#include "filelist/ui/file_list_view.h"
#include "filelist/ui/filter_bar.h"
#include "frame/ui/content_viewer_window.h"
#include "id3/id3v2_tag.h"
#include "support/menu_texts.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::TempDir;

using testing::kWaitMs;

class FakePlayer final : public SoundPlayer {
public:
    explicit FakePlayer(std::vector<std::string>& log) : m_log(log) {}
    bool Play(const std::string& path, bool loop) override {
        m_log.push_back("play " + path + (loop ? " loop" : ""));
        return true;
    }
    void Stop() override { m_log.push_back("stop"); }

private:
    std::vector<std::string>& m_log;
};

struct ContentPreviewTest : ::testing::Test {
    ContentPreviewTest() : list(globals, filters) {
        testing::TestApplication();
        ContentPreview::Services s;
        s.status = [this](std::int64_t row, std::optional<std::int64_t> size, std::optional<std::string> message) {
            statusRow = row;
            statusSize = size;
            if (message) statusMessage = *message;
        };
        s.makePlayer = [this] { return std::make_unique<FakePlayer>(played); };
        s.notice = [this](const std::string& text, const std::string&) { notices.push_back(text); };
        s.loadFileTimes = [this] { ++timesLoaded; };
        preview = std::make_unique<ContentPreview>(globals, list, s, nullptr);
    }
    // The preview stops its player on the way out, which still records.
    ~ContentPreviewTest() override { preview.reset(); }
    void AddRows(const std::vector<std::string>& names) {
        for (const std::string& name : names) globals.gListRows.AppendRow(dir.Path(), name, {}, 0);
        list.Model().SyncRowCount();
    }
    void Choose(int row) {
        list.View().setCurrentIndex(list.Model().index(row, 0));
        preview->ShowRowPreview();
    }
    void Picture(const std::string& name, int width = 40, int height = 30) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString(dir / name), "BMP"));
    }

    TempDir dir;
    ListGlobals globals;
    FilterBar filters;
    FileListPanel list;
    std::unique_ptr<ContentPreview> preview;
    std::int64_t statusRow = 0;
    std::optional<std::int64_t> statusSize;
    std::string statusMessage = "untouched";
    std::vector<std::string> played, notices;
    int timesLoaded = 0;
};

TEST_F(ContentPreviewTest, PicturesAndTextsOpenTheViewer) {
    Picture("a.bmp");
    std::string text;
    while (text.size() < 20000) text += "0123456789";
    dir.Write("long.txt", text);
    AddRows({"a.bmp", "long.txt", "other.bin"});

    QSignalSpy shown(preview.get(), &ContentPreview::pictureShown);
    Choose(0);
    ASSERT_TRUE(shown.wait(kWaitMs));
    ContentViewerWindow* viewer = preview->Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), QString::fromStdString(dir / "a.bmp"));
    EXPECT_EQ(viewer->CurrentPage(), 0);
    EXPECT_EQ(viewer->ShownPicture().size(), QSize(40, 30));
    EXPECT_EQ(statusRow, 1);
    EXPECT_EQ(statusMessage, "untouched");  // a picture leaves the message alone

    Choose(1);
    EXPECT_EQ(viewer->CurrentPage(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->ShownText().isEmpty(); }, kWaitMs));  // read on a worker
    EXPECT_EQ(viewer->ShownText().toStdString(), text.substr(0, 10000));
    EXPECT_EQ(statusSize, 20000);

    Choose(2);  // another kind hides the viewer and says where the file is
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");
    EXPECT_EQ(timesLoaded, 3);

    // Text previews can be switched off.
    globals.gMainSettings.previewText = false;
    Choose(1);
    EXPECT_FALSE(viewer->isVisible());
    preview->SetTextPreviewExtensions("");
    EXPECT_EQ(globals.gMainSettings.textPreviewExtensions, kDefaultTextPreviewExtensions);
}

// The viewer shows beside the list without taking the keyboard from it, each time
// it appears, so the arrow keys and the list's shortcuts still reach the list.
// A page's title is read on a worker and reaches the status when it comes; a
// named pipe named like a page answers at once with no title, and a newer row
// drops the read of an older one.
TEST_F(ContentPreviewTest, PageTitlesComeFromAWorkerAndANewerRowWins) {
    dir.Write("a.htm", "<html><title>第一页</title></html>");
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0644), 0);
    dir.Write("other.bin", "x");
    AddRows({"a.htm", "pipe.htm", "other.bin"});
    Choose(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return statusMessage == "标题 >> 第一页"; }, kWaitMs));
    EXPECT_EQ(statusRow, 1);
    Choose(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return statusMessage == "标题 >> "; }, kWaitMs));
    EXPECT_EQ(statusRow, 2);
    Choose(0);
    Choose(2);  // at once: the first page's read is dropped
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");
    EXPECT_EQ(statusRow, 3);
}

// An MP3's tags are read on a worker, as a page's title is: a tag may declare up
// to 256 MB (here a sparse file declares that much), and nothing of it is read on
// the window's thread. The status and the lyrics come when the read ends, and a
// newer row drops an older row's read.
TEST_F(ContentPreviewTest, AnMp3sTagsAndLyricsComeFromAWorker) {
    Id3v2Tag tag;
    tag.title = "歌名";
    tag.lyrics = "第一句";
    dir.Write("song.mp3", std::string(400, '\xFF'));
    ASSERT_TRUE(WriteId3v2Tag(dir / "song.mp3", tag));
    dir.Write("huge.mp3", std::string("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10));
    std::filesystem::resize_file(dir / "huge.mp3", std::uintmax_t{300} << 20);
    dir.Write("other.bin", "x");
    AddRows({"song.mp3", "huge.mp3", "other.bin"});
    Choose(0);
    EXPECT_EQ(statusMessage, "untouched");  // the tag is not read on this thread
    ASSERT_TRUE(QTest::qWaitFor([this] { return statusMessage.starts_with("信息 >> "); }, 60000));
    EXPECT_NE(statusMessage.find("歌名"), std::string::npos) << statusMessage;
    EXPECT_EQ(statusRow, 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !notices.empty(); }, 60000));
    EXPECT_EQ(notices.back(), dir / "song.mp3" + ">>> 包含歌词，如下： \n\n第一句");
    EXPECT_EQ(preview->CurrentLyrics(), "第一句");

    Choose(1);
    EXPECT_TRUE(preview->CurrentLyrics().empty());
    Choose(2);  // at once: the huge tag's read is dropped
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");
    EXPECT_EQ(statusRow, 3);
    EXPECT_EQ(notices.size(), 1u);
}

// A text and the summary of a shortcut, a link or a font are read on a worker,
// as a page's title is: the viewer turns to the text at once and its text comes
// when read, the status line when its read ends. A pipe no one writes, a link to
// an endless device and a sparse file of 300 MB hold nothing up, and a newer row
// drops an older row's text.
TEST_F(ContentPreviewTest, TextsAndSummariesOfShortcutsLinksAndFontsComeFromAWorker) {
    dir.Write("a.txt", "第一行");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.txt").c_str()), 0);
    dir.Write("a.url", "[InternetShortcut]\nURL=https://example.org/\n");
    ASSERT_EQ(::mkfifo((dir / "pipe.lnk").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.url").c_str()), 0);
    dir.Write("huge.ttf", "x");
    std::filesystem::resize_file(dir / "huge.ttf", std::uintmax_t{300} << 20);
    dir.Write("other.bin", "x");
    AddRows({"a.txt", "pipe.txt", "zero.txt", "a.url", "pipe.lnk", "zero.url", "huge.ttf", "other.bin"});

    Choose(0);
    ContentViewerWindow* viewer = preview->Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->CurrentPage(), 1);
    EXPECT_EQ(viewer->windowTitle(), QString::fromStdString(dir / "a.txt"));
    EXPECT_TRUE(viewer->ShownText().isEmpty());  // not read on this thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->ShownText() == QString::fromUtf8("第一行"); }, kWaitMs));
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        Choose(row);
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs * 6));
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer->windowTitle(), QString::fromStdString(dir / (row == 1 ? "pipe.txt" : "zero.txt")));
        EXPECT_TRUE(viewer->ShownText().isEmpty());
    }
    Choose(0);
    Choose(7);  // at once: the text's read is dropped
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs * 6));
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer->ShownText().isEmpty());
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");

    const struct {
        int row;
        std::string status;  // how the status line begins
    } summaries[] = {
        {3, "网址 >> https://example.org/"},
        {4, "指向 >> "},
        {5, "网址 >> "},
        {6, "名称 >> "},
    };
    for (const auto& s : summaries) {
        SCOPED_TRACE(s.row);
        statusMessage = "untouched";
        Choose(s.row);
        EXPECT_EQ(statusMessage, "untouched");  // not read on this thread
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusMessage != "untouched"; }, kWaitMs * 6));
        EXPECT_TRUE(statusMessage.starts_with(s.status)) << statusMessage;
        EXPECT_EQ(statusRow, s.row + 1);
    }
}

// The viewer's menu is worked by letters: each letter chooses one item, and the
// items read as they always have.
TEST(ContentViewerMenu, EachLetterChoosesOneItem) {
    QWidget owner;
    ContentViewerWindow viewer(&owner);
    std::map<QString, QString> owners;
    QStringList shown;
    for (QAction* item : viewer.Menu().actions()) {
        if (item->isSeparator()) continue;
        shown << testing::ShownText(*item);
        const QString key = QKeySequence::mnemonic(item->text()).toString();
        if (key.isEmpty()) continue;
        const auto [owner, fresh] = owners.emplace(key, item->text());
        EXPECT_TRUE(fresh) << key.toStdString() << " on " << owner->second.toStdString() << " and "
                           << item->text().toStdString();
    }
    EXPECT_EQ(owners.size(), 7u);  // all but 取消菜单, which Esc does
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Q.全屏\tEnter")));
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Q.取消菜单")));
}

TEST_F(ContentPreviewTest, TheViewerLeavesTheFocusOnTheList) {
    Picture("a.bmp");
    dir.Write("b.txt", "text");
    AddRows({"a.bmp", "b.txt", "other.bin"});
    list.show();
    list.activateWindow();
    list.View().setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    QSignalSpy shown(preview.get(), &ContentPreview::pictureShown);
    for (int row : {0, 1, 2, 0, 1}) {
        Choose(row);
        if (row == 0) {
            ASSERT_TRUE(shown.wait(kWaitMs));
        }
        // Whatever the window system does on showing the viewer has happened once
        // the viewer is exposed and the events it brought are handled.
        ContentViewerWindow* viewer = preview->Viewer();
        ASSERT_NE(viewer, nullptr);
        if (row != 2) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer)) << row;
        }
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &list) << row;
        EXPECT_EQ(QApplication::focusWidget(), &list.View()) << row;
    }
    EXPECT_TRUE(preview->Viewer()->isVisible());

    // A click into the viewer gives it the keyboard.
    QTest::mouseClick(preview->Viewer()->findChild<QWidget*>(QString::fromUtf8("编辑框"))->parentWidget(),
                      Qt::LeftButton);
    for (int i = 0; i < 100 && QApplication::activeWindow() != preview->Viewer(); ++i) QTest::qWait(10);
    EXPECT_EQ(QApplication::activeWindow(), preview->Viewer());
}

// A sort moves the current row: the file is the one already previewed, so only
// its number changes and the sort's own status message stays.
TEST_F(ContentPreviewTest, ARowThatOnlyMovedKeepsTheStatusMessage) {
    AddRows({"a.bin", "b.bin", "c.bin"});
    Choose(0);
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");
    statusMessage = "排序完成";
    list.Model().ApplyRowOrder({2, 1, 0});  // a.bin is the last row now
    ASSERT_EQ(list.View().currentIndex().row(), 2);
    preview->RowChanged(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusRow == 3; }, kWaitMs));
    EXPECT_EQ(statusMessage, "排序完成");

    // Another file is previewed as ever.
    list.View().setCurrentIndex(list.Model().index(0, 0));
    preview->RowChanged(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusRow == 1; }, kWaitMs));
    EXPECT_EQ(statusMessage, "位于 >> " + dir.Path() + "/");
}

// Beside a window near the screen's bottom edge the viewer still opens wholly
// inside the screen's available area.
TEST_F(ContentPreviewTest, TheViewerOpensInsideTheAvailableArea) {
    QWidget owner;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    owner.setGeometry(area.right() - 150, area.bottom() - 100, 200, 80);
    owner.show();
    ContentPreview::Services s;
    ContentPreview nearTheEdge(globals, list, s, &owner);
    dir.Write("t.txt", "text");
    AddRows({"t.txt", "other.bin"});
    const auto show = [&](int row) {
        list.View().setCurrentIndex(list.Model().index(row, 0));
        nearTheEdge.ShowRowPreview();
    };
    show(0);
    ContentViewerWindow* viewer = nearTheEdge.Viewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_TRUE(area.contains(viewer->frameGeometry()))
        << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y() << " in " << area.width() << "x"
        << area.height();
    // Left half below the edge, it comes back whole the next time it shows.
    viewer->move(viewer->x(), area.bottom() - viewer->height() / 2);
    show(1);
    ASSERT_FALSE(viewer->isVisible());
    show(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_TRUE(area.contains(viewer->frameGeometry())) << viewer->frameGeometry().y();
}

TEST_F(ContentPreviewTest, ARightClickChoosesWithoutOpening) {
    Picture("a.bmp");
    AddRows({"a.bmp"});
    preview->RowChanged(true);
    list.View().setCurrentIndex(list.Model().index(0, 0));
    preview->ShowRowPreview();
    EXPECT_EQ(preview->Viewer(), nullptr);
    EXPECT_EQ(statusRow, 1);
}

TEST_F(ContentPreviewTest, QuickRowChangesDecodeOnePicture) {
    for (int i = 0; i < 50; ++i) Picture("p" + std::to_string(i) + ".bmp");
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) names.push_back("p" + std::to_string(i) + ".bmp");
    AddRows(names);
    QSignalSpy shown(preview.get(), &ContentPreview::pictureShown);
    for (int i = 0; i < 50; ++i) {
        list.View().setCurrentIndex(list.Model().index(i, 0));
        preview->RowChanged(false);
    }
    ASSERT_TRUE(shown.wait(kWaitMs));
    QTest::qWait(ContentPreview::kPauseMs * 2);
    EXPECT_EQ(preview->PictureDecodes(), 1);
    EXPECT_EQ(preview->Viewer()->windowTitle(), QString::fromStdString(dir / "p49.bmp"));
}

TEST_F(ContentPreviewTest, AdjacentPicturesSkipOtherRows) {
    Picture("a.bmp");
    dir.Write("b.txt", "b");
    Picture("c.bmp");
    AddRows({"a.bmp", "b.txt", "c.bmp"});
    QSignalSpy shown(preview.get(), &ContentPreview::pictureShown);
    Choose(0);
    ASSERT_TRUE(shown.wait(kWaitMs));
    preview->ShowAdjacentPicture(false);
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_EQ(list.View().currentIndex().row(), 2);
    EXPECT_EQ(preview->Viewer()->windowTitle(), QString::fromStdString(dir / "c.bmp"));
    preview->ShowAdjacentPicture(false);
    EXPECT_EQ(notices.back(), "已经无法向下");
}

// A named pipe or a device named like a picture or a sound: the picture page says
// what it is at once, and no player is handed it (a player opening a pipe waits
// for a writer on the window's thread).
TEST_F(ContentPreviewTest, APipeOrDeviceNamedLikeAPictureOrSoundIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.bmp").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
    AddRows({"pipe.jpg", "zero.bmp", "pipe.mp3", "pipe.wav"});
    const struct {
        int row;
        const char* reason;
    } pictures[] = {{0, "是命名管道，不是普通文件"}, {1, "是设备，不是普通文件"}};
    QSignalSpy shown(preview.get(), &ContentPreview::pictureShown);
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.row);
        shown.clear();
        Choose(picture.row);
        const bool answered = shown.wait(kWaitMs);
        // A reader still waiting on the pipe gets its end, so that the test can end.
        if (const int writer = ::open((dir / "pipe.jpg").c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
        if (!answered) {
            ADD_FAILURE() << "the picture's decode waited on the file";
            continue;
        }
        const auto* box = preview->Viewer()->findChild<QLabel*>(QString::fromUtf8("图片框"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains(QString::fromUtf8(picture.reason))) << box->text().toStdString();
        EXPECT_TRUE(preview->Viewer()->ShownPicture().isNull());
    }
    Choose(2);
    Choose(3);
    for (const std::string& entry : played) EXPECT_FALSE(entry.starts_with("play ")) << entry;
}

// A picture larger than the preview takes is refused on the worker, from the
// size the open file has: nothing of it is decoded, and the window never waits on
// the file's disk.
TEST_F(ContentPreviewTest, APictureTooLargeIsNotDecoded) {
    Picture("big.bmp");
    std::filesystem::resize_file(dir / "big.bmp", static_cast<std::uintmax_t>(kPicturePreviewLimit) + 1);
    AddRows({"big.bmp"});
    QSignalSpy shown(preview.get(), &ContentPreview::pictureShown);
    Choose(0);
    EXPECT_EQ(shown.count(), 0);  // not decided on this thread
    ASSERT_TRUE(shown.count() > 0 || shown.wait(kWaitMs * 6));
    const auto* box = preview->Viewer()->findChild<QLabel*>(QString::fromUtf8("图片框"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QString::fromUtf8("图片太大，不作预览"))) << box->text().toStdString();
    EXPECT_TRUE(preview->Viewer()->ShownPicture().isNull());
}

TEST_F(ContentPreviewTest, SoundsPlayAndStop) {
    dir.Write("s.wav", "RIFF");
    dir.Write("m.mid", "MThd");
    AddRows({"s.wav", "m.mid", "x.bin"});
    Choose(0);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), "play " + dir / "s.wav" + " loop");
    Choose(1);  // MIDI has no player: the sound before stops, nothing plays
    EXPECT_EQ(played.back(), "stop");
    globals.gMainSettings.repeatPlayback = false;
    Choose(0);
    EXPECT_EQ(played.back(), "play " + dir / "s.wav");
    preview->StopPlaying();
    EXPECT_EQ(played.back(), "stop");
}

}  // namespace
}  // namespace varnel
