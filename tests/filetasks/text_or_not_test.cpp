// Every content task meets the same files and tells text from bytes the same way: a
// binary (NULs that are no UTF-16 text) is refused untouched with its reason, every
// text file is edited in its own encoding, and undo gives its bytes back.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_run.h"
#include "filetasks/content_convert.h"
#include "filetasks/content_insert.h"
#include "filetasks/content_replace.h"
#include "filetasks/content_text.h"
#include "runs/rename_step.h"
#include "support/temp_dir.h"
#include "support/text_or_not_files.h"
#include "support/undo_kinds.h"
#include "utilities/text_converter.h"

namespace varnel {
namespace {

using testing::Binaries;
using testing::Binary;
using testing::Text;
using testing::Texts;

// A content task over one file, and what it makes of a text.
struct Task {
    const char* what;
    std::function<void(RunContext&, RunRows&)> run;
    std::function<std::string(const std::string&)> expected;
};

std::vector<Task> Tasks() {
    ContentInsertParams insert;
    insert.insertType = InsertType::Head;
    insert.insertText = "头 ";
    ContentReplaceParams replace;
    replace.findText = "\r\n";
    replace.replaceText = "\n";
    ConvertOptions convert;
    convert.width = WidthConversion::HalfToFull;
    return {
        {"insert", [=](RunContext& run, RunRows& rows) { RunContentInsertTask(run, rows, insert); },
         [](const std::string& text) { return "头 " + text; }},
        {"replace", [=](RunContext& run, RunRows& rows) { RunContentReplaceTask(run, rows, replace); },
         [](const std::string& text) {
             std::string out;
             for (std::size_t at = 0; at < text.size(); ++at) {
                 if (text.compare(at, 2, "\r\n") != 0) out += text[at];
             }
             return out;
         }},
        {"convert", [=](RunContext& run, RunRows& rows) { RunContentConvertTask(run, rows, convert); },
         [=](const std::string& text) { return ConvertText(text, convert).value(); }},
    };
}

TEST(TextOrNot, EveryContentTaskRefusesABinaryUntouchedWithItsReason) {
    ConvertOptions bytewise;
    bytewise.tradSimp = ScriptConversion::GbkSimplifiedToBig5;
    std::vector<Task> tasks = Tasks();
    tasks.push_back({"convert GBK to Big5",
                     [=](RunContext& run, RunRows& rows) { RunContentConvertTask(run, rows, bytewise); },
                     {}});
    for (const Binary& binary : Binaries()) {
        for (const Task& task : tasks) {
            SCOPED_TRACE(binary.what + " through " + task.what);
            testing::TempDir dir;
            dir.Write("file.bin", binary.bytes);
            testing::ContentRun run(dir);
            run.AddRow(dir.Path() + "/", "file.bin");
            RunRows rows = run.Rows();
            task.run(*run.run, rows);
            EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " 文件含有空字节，不是文本文件");
            EXPECT_EQ(dir.Read("file.bin"), binary.bytes);
            EXPECT_TRUE(run.run->TakeRecord().Entries<ContentEntry>().empty());
        }
    }
}

TEST(TextOrNot, EveryContentTaskEditsATextInItsOwnEncodingAndUndoGivesItBack) {
    for (const Text& text : Texts()) {
        const std::string before = testing::EncodedText(text.text, text.encoding);
        for (const Task& task : Tasks()) {
            SCOPED_TRACE(text.what + " through " + task.what);
            testing::TempDir dir;
            dir.Write("file.txt", before);
            const auto mtime = std::filesystem::last_write_time(dir / "file.txt");
            testing::ContentRun run(dir);
            run.AddRow(dir.Path() + "/", "file.txt");
            RunRows rows = run.Rows();
            task.run(*run.run, rows);
            EXPECT_EQ(run.Status(0), kStatusDone);
            EXPECT_EQ(dir.Read("file.txt"), testing::EncodedText(task.expected(text.text), text.encoding));
            EXPECT_TRUE(run.Undo().failedPaths.empty());
            EXPECT_EQ(dir.Read("file.txt"), before);
            EXPECT_EQ(std::filesystem::last_write_time(dir / "file.txt"), mtime);
        }
    }
}

}  // namespace
}  // namespace varnel
