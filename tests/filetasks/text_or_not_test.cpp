// Every content task meets the same files and tells text from bytes the same way: a
// binary (NULs that are no UTF-16 text) is refused untouched with its reason, every
// text file is edited in its own encoding, a text whose encoding cannot be told is
// refused untouched, and undo gives its bytes back. The judgement agrees with
// libmagic and uchardet on every file it is sure of.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_run.h"
#include "filetasks/content_convert.h"
#include "filetasks/content_insert.h"
#include "filetasks/content_replace.h"
#include "filetasks/content_text.h"
#include "platform/text_file_stream.h"
#include "runs/rename_step.h"
#include "support/command_output.h"
#include "support/temp_dir.h"
#include "support/text_or_not_files.h"
#include "support/undo_kinds.h"
#include "utilities/text_converter.h"

namespace varnel {
namespace {

using testing::Binaries;
using testing::Binary;
using testing::Doubtful;
using testing::Text;
using testing::Texts;

// A content task over one file, and what it makes of a text.
struct ContentTask {
    const char* what;
    std::function<void(RunContext&, RunRows&)> run;
    std::function<std::string(const std::string&)> expected;
};

std::vector<ContentTask> Tasks() {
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
    std::vector<ContentTask> tasks = Tasks();
    tasks.push_back({"convert GBK to Big5",
                     [=](RunContext& run, RunRows& rows) { RunContentConvertTask(run, rows, bytewise); },
                     {}});
    for (const Binary& binary : Binaries()) {
        for (const ContentTask& task : tasks) {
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
        for (const ContentTask& task : Tasks()) {
            SCOPED_TRACE(text.what + " through " + task.what);
            testing::TempDir dir;
            dir.Write("file.txt", before);
            const auto mtime = std::filesystem::last_write_time(dir / "file.txt");
            testing::ContentRun run(dir);
            run.AddRow(dir.Path() + "/", "file.txt");
            RunRows rows = run.Rows();
            task.run(*run.run, rows);
            const std::string after = task.expected(text.text);
            EXPECT_EQ(run.Status(0), after == text.text ? kStatusNothing : kStatusDone);
            EXPECT_EQ(dir.Read("file.txt"), testing::EncodedText(after, text.encoding));
            EXPECT_TRUE(run.Undo().failedPaths.empty());
            EXPECT_EQ(dir.Read("file.txt"), before);
            EXPECT_EQ(std::filesystem::last_write_time(dir / "file.txt"), mtime);
        }
    }
}

TEST(TextOrNot, EveryContentTaskRefusesATextOfDoubtfulEncodingUntouched) {
    for (const Binary& doubtful : Doubtful()) {
        for (const ContentTask& task : Tasks()) {
            SCOPED_TRACE(doubtful.what + " through " + task.what);
            testing::TempDir dir;
            dir.Write("file.txt", doubtful.bytes);
            testing::ContentRun run(dir);
            run.AddRow(dir.Path() + "/", "file.txt");
            RunRows rows = run.Rows();
            task.run(*run.run, rows);
            EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " 无法判断文件的文本编码");
            EXPECT_EQ(dir.Read("file.txt"), doubtful.bytes);
            EXPECT_TRUE(run.run->TakeRecord().Entries<ContentEntry>().empty());
        }
    }
}

// What reads a file's text to show it or to make a name of it: the text of every
// text file, a guess for a doubtful one, a refusal for a binary.
TEST(TextOrNot, ReadersReadTheSameTextsAndRefuseTheSameBinaries) {
    const auto readWhole = [](const std::string& path) -> std::expected<std::string, Error> {
        std::string text;
        auto read = ReadTextFileWhile(path, [&](std::string_view piece) {
            text += piece;
            return true;
        });
        if (!read) return std::unexpected(read.error());
        return text;
    };
    testing::TempDir dir;
    for (const Text& text : Texts()) {
        SCOPED_TRACE(text.what);
        const std::string bytes = testing::EncodedText(text.text, text.encoding);
        dir.Write("file.txt", bytes);
        EXPECT_EQ(DecodeTextForReading(bytes), text.text);
        EXPECT_EQ(readWhole(dir.Path() + "/file.txt"), text.text);
    }
    for (const Binary& binary : Binaries()) {
        SCOPED_TRACE(binary.what);
        dir.Write("file.bin", binary.bytes);
        EXPECT_FALSE(DecodeTextForReading(binary.bytes));
        EXPECT_FALSE(readWhole(dir.Path() + "/file.bin"));
    }
    for (const Binary& doubtful : Doubtful()) {
        SCOPED_TRACE(doubtful.what);
        dir.Write("file.txt", doubtful.bytes);
        EXPECT_TRUE(DecodeTextForReading(doubtful.bytes));
        EXPECT_TRUE(readWhole(dir.Path() + "/file.txt"));
    }
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// libmagic (file --mime-encoding) names what it finds: us-ascii, utf-8, utf-16le or
// utf-16be (only by a BOM), iso-8859-1 or unknown-8bit for other 8-bit text (GBK
// among it), binary for the rest (UTF-16 without BOM among it). uchardet gives the
// second opinion on GBK, which libmagic does not name. Every file the judgement is
// sure of, or refuses as no text, is judged alike by them; the rest no writer touches.
TEST(TextOrNot, TheJudgementAgreesWithLibmagicAndUchardetOrRefuses) {
    if (Trimmed(testing::CommandOutput("file --mime-encoding -b /dev/null 2>/dev/null")).empty()) {
        GTEST_SKIP() << "file(1) is not installed";
    }
    const bool uchardet = !testing::CommandOutput("command -v uchardet").empty();
    std::vector<Binary> files;
    for (const Text& text : Texts()) files.push_back({text.what, testing::EncodedText(text.text, text.encoding)});
    for (const Binary& binary : Binaries()) files.push_back(binary);
    for (const Binary& doubtful : Doubtful()) files.push_back(doubtful);
    // Real files of this machine: texts, scripts and programs.
    for (const char* folder : {"/etc", "/usr/share/common-licenses", "/usr/bin", "/usr/share/i18n/locales"}) {
        std::error_code error;
        std::size_t taken = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (taken == 25) break;
            if (!entry.is_regular_file(error) || entry.file_size(error) > (std::size_t{256} << 10)) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad() || bytes.empty()) continue;
            files.push_back({entry.path().string(), std::move(bytes)});
            ++taken;
        }
    }
    testing::TempDir dir;
    for (const Binary& file : files) {
        SCOPED_TRACE(file.what);
        dir.Write("file", file.bytes);
        const std::string path = dir.Path() + "/file";
        const std::string magic = Trimmed(testing::CommandOutput("file --mime-encoding -b '" + path + "'"));
        const auto judged = JudgeText(file.bytes);
        if (!judged) {
            EXPECT_EQ(magic, "binary");
            continue;
        }
        if (!judged->sure) {
            EXPECT_FALSE(DetectTextEncoding(file.bytes));
            continue;
        }
        switch (judged->encoding) {
            case TextEncoding::Utf8: EXPECT_TRUE(magic == "us-ascii" || magic == "utf-8") << magic; break;
            case TextEncoding::Utf8Bom: EXPECT_EQ(magic, "utf-8"); break;
            case TextEncoding::Utf16Le: EXPECT_EQ(magic, "utf-16le"); break;
            case TextEncoding::Utf16Be: EXPECT_EQ(magic, "utf-16be"); break;
            case TextEncoding::Utf16LeNoBom:
            case TextEncoding::Utf16BeNoBom: EXPECT_EQ(magic, "binary"); break;
            case TextEncoding::Gbk:
                EXPECT_TRUE(magic == "iso-8859-1" || magic == "unknown-8bit") << magic;
                if (uchardet) {
                    EXPECT_EQ(Trimmed(testing::CommandOutput("uchardet '" + path + "'")), "GB18030");
                }
                break;
        }
    }
}

}  // namespace
}  // namespace varnel
