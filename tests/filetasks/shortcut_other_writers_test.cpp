// Shortcuts as other writers leave them: a target given only by its relative path
// (with or without a working folder), a last extra data block that runs past the
// file's end, and links that name no file (only an item list). Each reads as
// exiftool reads it; the task changes the first like any other shortcut (undo
// gives back every byte) and refuses the others with their reason, the file
// untouched.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "content_run.h"
#include "filetasks/shortcut_file.h"
#include "filetasks/shortcut_task.h"
#include "lnk_fixtures.h"
#include "runs/rename_step.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

using namespace lnk_fixtures;

// "说明 0" in UTF-16, with its count.
const std::string kChineseDescription = U16(4) + std::string(
                                                     "\xF4\x8B\x0E\x66 \0"
                                                     "0\0",
                                                     8);
constexpr const char* kRelativeTarget = "..\\text\\plain\\readme 00.txt";

// Builds the fixtures by the published layout.
std::string RelativeOnlyLink() {
    return Header(kName | kRelative | kUnicode) + kChineseDescription + WideCounted(kRelativeTarget) + Terminal();
}
std::string WorkingFolderAndRelativeLink() {
    return Header(kName | kRelative | kWorking | kUnicode) + kChineseDescription + WideCounted(kRelativeTarget) +
           WideCounted("C:\\Users\\me\\Documents") + TrackerBlock() + Terminal();
}
// A property store block that claims 12 bytes more than the file holds.
std::string DamagedLastBlockLink() {
    return Header(kLinkInfo | kName | kUnicode) + LocalLinkInfoAnsi("C:\\Windows\\notepad.exe") +
           WideCounted("Edit text") + TrackerBlock() + U32(0x20) + U32(0xA0000009) + std::string(12, '\x5A');
}
std::string ItemListOnlyLink() {
    return Header(kIdList | kName | kUnicode) + IdList() + WideCounted("Control Panel") + Terminal();
}

std::string Exiftool(const std::string& path, const std::string& tags) {
    const std::string command = "exiftool -S " + tags + " '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

bool HasExiftool() { return std::system("command -v exiftool >/dev/null 2>&1") == 0; }

TEST(ShortcutOtherWriters, ATargetGivenByItsRelativePathIsReadAndChanged) {
    testing::TempDir dir;
    dir.Write("relative.lnk", RelativeOnlyLink());
    dir.Write("working.lnk", WorkingFolderAndRelativeLink());
    for (const char* name : {"relative.lnk", "working.lnk"}) {
        SCOPED_TRACE(name);
        std::string path = dir / name;
        ShortcutProperties p;
        ASSERT_TRUE(LoadShortcutProperties(path, p).has_value());
        EXPECT_EQ(p.targetPath, kRelativeTarget);
        EXPECT_EQ(p.relativePath, kRelativeTarget);
        EXPECT_EQ(p.description, "说明 0");
        EXPECT_EQ(GetShortcutTarget(path), kRelativeTarget);
        if (HasExiftool()) {
            EXPECT_EQ(Exiftool(path, "-Description -RelativePath"),
                      std::string("Description: 说明 0\nRelativePath: ") + kRelativeTarget + "\n");
        }
    }
    EXPECT_EQ(Exiftool(dir / "working.lnk", "-WorkingDirectory"),
              HasExiftool() ? "WorkingDirectory: C:\\Users\\me\\Documents\n" : "");

    // A description change keeps every other byte; undo gives back the files.
    ShortcutTaskParams params;
    params.description = "新说明";
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "relative.lnk");
    run.AddRow(dir.Path(), "working.lnk");
    RunRows rows = run.Rows();
    RunShortcutPropertiesTask(*run.run, rows, params);
    for (const std::size_t row : {0u, 1u}) {
        ASSERT_EQ(run.Status(row), kStatusDone);
        std::string path = dir / (row == 0 ? "relative.lnk" : "working.lnk");
        ShortcutProperties now;
        ASSERT_TRUE(ReadShortcutProperties(path, now));
        EXPECT_EQ(now.description, "新说明");
        EXPECT_EQ(now.targetPath, kRelativeTarget);
        if (HasExiftool()) {
            EXPECT_EQ(Exiftool(path, "-Description -RelativePath"),
                      std::string("Description: 新说明\nRelativePath: ") + kRelativeTarget + "\n");
        }
    }
    UndoRecord record = run.run->TakeRecord();
    UndoHooks hooks = EveryUndoKindHooks();
    EXPECT_TRUE(ReplayUndoRecord(record, hooks).failedPaths.empty());
    EXPECT_EQ(dir.Read("relative.lnk"), RelativeOnlyLink());
    EXPECT_EQ(dir.Read("working.lnk"), WorkingFolderAndRelativeLink());
}

TEST(ShortcutOtherWriters, DamagedOrFilelessShortcutsAreReadAsFarAsTheyHoldAndNeverWritten) {
    testing::TempDir dir;
    dir.Write("damaged.lnk", DamagedLastBlockLink());
    dir.Write("control-panel.lnk", ItemListOnlyLink());

    // What precedes the damaged block reads, as exiftool reads it.
    std::string path = dir / "damaged.lnk";
    ShortcutProperties p;
    ASSERT_TRUE(LoadShortcutProperties(path, p).has_value());
    EXPECT_EQ(p.targetPath, "C:\\Windows\\notepad.exe");
    EXPECT_EQ(p.description, "Edit text");
    if (HasExiftool()) {
        EXPECT_EQ(Exiftool(path, "-LocalBasePath"), "LocalBasePath: C:\\Windows\\notepad.exe\n");
    }
    EXPECT_EQ(CheckShortcutWrite(path).error().message, kDamagedShortcutText);
    p.description = "changed";
    EXPECT_EQ(WriteShortcutProperties(path, p).error().message, kDamagedShortcutText);
    EXPECT_EQ(dir.Read("damaged.lnk"), DamagedLastBlockLink());

    path = dir / "control-panel.lnk";
    EXPECT_EQ(LoadShortcutProperties(path, p).error().message, kNoFileTargetText);

    // The task says why in its preview and in its run, and leaves both files.
    ShortcutTaskParams params;
    params.description = "x";
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        testing::ContentRun run(dir, mode);
        run.AddRow(dir.Path(), "damaged.lnk");
        run.AddRow(dir.Path(), "control-panel.lnk");
        RunRows rows = run.Rows();
        RunShortcutPropertiesTask(*run.run, rows, params);
        EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + kDamagedShortcutText);
        EXPECT_EQ(run.Status(1), std::string(kStatusFailed) + " " + kNoFileTargetText);
        EXPECT_EQ(dir.Read("damaged.lnk"), DamagedLastBlockLink());
        EXPECT_EQ(dir.Read("control-panel.lnk"), ItemListOnlyLink());
    }
}

}  // namespace
}  // namespace varnel
