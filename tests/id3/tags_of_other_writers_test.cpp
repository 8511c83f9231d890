// Tags as other programs write them, read as mutagen reads them and never lost
// on a write: an extended-header flag without an extended header, iTunes'
// version 2.2 frames and version 2.2 names padded to four bytes inside a
// version 2.3 tag, genre texts that start with digits, Latin-1 and GBK texts. A
// tag whose frames do not account for all of it is refused whole, the file left
// byte for byte as it was. Mutagen's part is skipped where it is not installed.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "id3/genre_names.h"
#include "id3/id3_tag_pair.h"
#include "id3/id3_task_numbers.h"
#include "id3/id3_text.h"
#include "id3/id3v1_tag.h"
#include "id3/id3v2_tag.h"
#include "id3/tag_file.h"
#include "id3/tag_run.h"
#include "id3/tag_write.h"
#include "id3_fixtures.h"
#include "mutagen_check.h"
#include "runs/task_table.h"
#include "support/dispatched_run.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

const std::string kAudio = MpegFrames(6);

std::string Text(std::string_view text) { return '\0' + std::string(text); }

// The fixtures, as their writers laid them out.
std::map<std::string, std::string> ForeignFixtures() {
    return {
        // Version 2.4 with the extended-header flag set and the frames right after the header.
        {"flag-without-extended-header.mp3",
         TagV2(4, 0x40,
               FrameV24("TIT2", Text("Old Title")) + FrameV24("TALB", Text("Album")) +
                   FrameV24("TPE1", Text("Artist")) + FrameV24("TRCK", Text("3/9")) + FrameV24("TDRC", Text("2004")) +
                   FrameV24("TCON", Text("(17)")) + FrameV24("PRIV", std::string("one\0\x01\x02", 6)) +
                   FrameV24("PRIV", std::string("two\0\x03\x04", 6)) + std::string(40, '\0')) +
             kAudio},
        // iTunes' version 2.2: grouping, movement name and number, compilation, sort names.
        {"itunes-v22.mp3",
         TagV2(2, 0,
               FrameV22("TT2", Text("Old Title")) + FrameV22("TP1", Text("Tacocat")) +
                   FrameV22("TAL", Text("Lost Time")) + FrameV22("GP1", Text("Grouping")) +
                   FrameV22("MVN", Text("Movement")) + FrameV22("MVI", Text("2")) + FrameV22("TCP", Text("1")) +
                   FrameV22("TS2", Text("Sort Band")) + FrameV22("TCO", Text("Rock")) +
                   FrameV22("COM", std::string("\0engiTunNORM\0 00000A", 19)) +
                   FrameV22("COM", Text(std::string("eng\0"
                                                    "0",
                                                    5))) +
                   std::string(30, '\0')) +
             kAudio},
        // iTunes 12: version 2.2 names padded with a zero byte in a version 2.3 tag.
        {"padded-names.mp3",
         TagV2(3, 0,
               FrameV23("TIT2", Text("Old Title")) + FrameV23(std::string("TP1\0", 4), Text("Tacocat")) +
                   FrameV23(std::string("TAL\0", 4), Text("Lost Time")) +
                   FrameV23(std::string("COM\0", 4), Text(std::string("eng\0"
                                                                      "0",
                                                                      5))) +
                   std::string(30, '\0')) +
             kAudio},
    };
}

// Fields as mutagen reads them: title, artist, album, the undescribed comment, grouping.
constexpr const char* kMutagenFields = R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
def text(key): return str(t[key]) if key in t else ""
comments = [str(f) for f in t.getall("COMM") if f.desc == ""]
print("|".join([text("TIT2"), text("TPE1"), text("TALB"), comments[0] if comments else "", text("GRP1")]))
)";

struct ForeignTags : ::testing::Test {
    ForeignTags() {
        fs::create_directories(work);
        run.tasks.RegisterRunner<TagEditParams>(
            kTaskId3Write,
            [](RunContext& run, RunRows& rows, const TagEditParams& p) { RunTagWriteTask(run, rows, p); });
    }
    void Add(const std::string& name, const std::string& bytes) {
        std::ofstream(work + "/" + name, std::ios::binary) << bytes;
        run.store.AppendRow(work + "/", name, {}, 0);
    }
    static TagEditParams TitleOnly() {
        TagEditParams title;
        title.title = "新标题";
        title.writeV1 = false;
        title.writeV2 = true;
        return title;
    }

    TempDir dir;
    const std::string work = dir / "work";
    DispatchedRun run;
};

TEST_F(ForeignTags, ReadAsMutagenReadsThemAndAWriteChangesOnlyItsField) {
    const auto fixtures = ForeignFixtures();
    for (const auto& [name, bytes] : fixtures) Add(name, bytes);
    struct Expected {
        const char* title;
        const char* artist;
        const char* album;
        const char* comment;
        const char* genre;
    };
    const std::map<std::string, Expected> expected = {
        {"flag-without-extended-header.mp3", {"Old Title", "Artist", "Album", "", "17"}},
        {"itunes-v22.mp3", {"Old Title", "Tacocat", "Lost Time", "0", "17"}},
        {"padded-names.mp3", {"Old Title", "Tacocat", "Lost Time", "0", ""}},
    };
    const bool mutagen = HasMutagen();
    std::map<std::string, std::string> framesBefore;
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        Id3TagPair tags;
        const Id3TagReads reads = ReadId3TagPair(work + "/" + name, tags, false, true);
        ASSERT_EQ(reads.v2, TagReadResult::Found);
        EXPECT_EQ(reads.v2Unaccounted, "");
        EXPECT_EQ(tags.v2.title, want.title);
        EXPECT_EQ(tags.v2.artist, want.artist);
        EXPECT_EQ(tags.v2.album, want.album);
        EXPECT_EQ(tags.v2.comment, want.comment);
        EXPECT_EQ(tags.v2.genre, want.genre);
        if (!mutagen) continue;
        const std::string grouping = name == "itunes-v22.mp3" ? "Grouping" : "";
        EXPECT_EQ(Python(dir, kMutagenFields, work + "/" + name), std::string(want.title) + "|" + want.artist + "|" +
                                                                      want.album + "|" + want.comment + "|" + grouping +
                                                                      "\n");
        framesBefore[name] = Python(dir, kMutagenFrameSummary, work + "/" + name);
    }

    // A preview touches nothing; a title write shows √, keeps every other frame and
    // the audio; undo gives back every byte.
    CopyTreeAside(work, dir / "before");
    run.Run(kTaskId3Write, TaskParameters::Of(TitleOnly()), false);
    ExpectSameTree(dir / "before", work);
    run.Run(kTaskId3Write, TaskParameters::Of(TitleOnly()), true);
    for (const std::string& status : ColumnCells(run.store, ListColumn::Preview)) EXPECT_EQ(status, "√");
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        const std::string file = dir.Read("work/" + name);
        EXPECT_TRUE(file.ends_with(kAudio));
        Id3v2Tag after;
        ASSERT_EQ(ReadId3v2Tag(work + "/" + name, after), TagReadResult::Found);
        EXPECT_EQ(after.title, "新标题");
        EXPECT_EQ(after.artist, want.artist);
        EXPECT_EQ(after.album, want.album);
        EXPECT_EQ(after.comment, want.comment);
        EXPECT_EQ(after.genre, want.genre);
        if (!mutagen) continue;
        const std::string frames = Python(dir, kMutagenFrameSummary, work + "/" + name);
        EXPECT_EQ(Without(frames, "TIT2"), Without(framesBefore.at(name), "TIT2"));
        EXPECT_NE(frames.find("TIT2 [('text', ['新标题'])]"), std::string::npos) << frames;
    }
    // The padded names stay as the tag had them.
    const std::string padded = dir.Read("work/padded-names.mp3");
    for (const auto& id : {std::string("TP1\0", 4), std::string("TAL\0", 4), std::string("COM\0", 4)}) {
        EXPECT_NE(padded.find(id), std::string::npos);
    }
    auto record = TakeUndoRecord(run.history);
    ASSERT_TRUE(record.has_value());
    UndoHooks hooks = EveryUndoKindHooks();
    EXPECT_TRUE(ReplayUndoRecord(*record, hooks).failedPaths.empty());
    ExpectSameTree(dir / "before", work);
}

TEST_F(ForeignTags, TagsTheReaderCannotAccountForAreRefusedWhole) {
    const std::string title = FrameV23("TIT2", Text("Title"));
    struct Case {
        const char* name;
        std::string tag;
        const char* reason;
    };
    const Case cases[] = {
        {"v22-unknown.mp3", TagV2(2, 0, FrameV22("TT2", Text("Title")) + FrameV22("XYZ", "data")),
         "标签中的帧 XYZ 无法以 Id3v2.3 保存"},
        {"v22-encrypted-meta.mp3",
         TagV2(2, 0, FrameV22("TT2", Text("Title")) + FrameV22("CRM", std::string("o\0d\0x", 5))),
         "标签中的帧 CRM 无法以 Id3v2.3 保存"},
        {"frame-past-the-tag.mp3", TagV2(3, 0, title + "TPE1" + BigEndian32(500) + std::string(2, '\0') + "Art"),
         "标签中有无法读取的数据"},
        {"junk-in-padding.mp3", TagV2(3, 0, title + std::string(20, '\0') + "old frame text" + std::string(8, '\0')),
         "标签中有无法读取的数据"},
        {"extended-header-too-long.mp3", TagV2(4, 0x40, Syncsafe32(5000) + std::string(2, '\0') + title),
         "标签的扩展头无效"},
        {"compressed-without-length.mp3",
         TagV2(4, 0, FrameV24("TIT2", Text("Title")) + FrameV24("TXXX", "zipped", 0x0008) + std::string(10, '\0')),
         "标签中的帧 TXXX 无法以 Id3v2.3 保存"},
    };
    for (const Case& c : cases) Add(c.name, c.tag + kAudio);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work + "/" + c.name;
        Id3TagPair tags;
        const Id3TagReads reads = ReadId3TagPair(path, tags, false, true);
        EXPECT_EQ(reads.v2, TagReadResult::Found);
        EXPECT_EQ(reads.v2Unaccounted, c.reason);
        Id3v2Tag changed = tags.v2;
        changed.title = "New";
        const auto saved = WriteId3v2Tag(path, changed);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().message, c.reason);
        EXPECT_TRUE(dir.Read(std::string("work/") + c.name) == c.tag + kAudio);
    }
    // The preview says so, and the run leaves every file as it was.
    CopyTreeAside(work, dir / "before");
    for (const bool execute : {false, true}) {
        run.Run(kTaskId3Write, TaskParameters::Of(TitleOnly()), execute);
        const std::vector<std::string> status = ColumnCells(run.store, ListColumn::Preview);
        for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(status[i], std::string("× ") + cases[i].reason);
        ExpectSameTree(dir / "before", work);
    }
}

TEST(ForeignTagTexts, GenreNumbersAndTextsAsMutagenReadsThem) {
    // "(N)", "(N)text" and a bare "N" are genre numbers; any other text is text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(17)", "Rock"}, {"(17)Rock", "Rock"},       {"17", "Rock"},   {"(80)", "Folk"},
        {"80s", "80s"},   {"2000s Pop", "2000s Pop"}, {"Rock", "Rock"}, {"Indie Pop", "Indie Pop"},
    };
    TempDir dir;
    for (const auto& [text, genre] : cases) {
        SCOPED_TRACE(text);
        dir.Write("g.mp3", TagV2(3, 0, FrameV23("TCON", Text(text))) + kAudio);
        Id3v2Tag tag;
        ASSERT_EQ(ReadId3v2Tag(dir / "g.mp3", tag), TagReadResult::Found);
        const std::string shown = GenreDisplayText(tag.genre);
        EXPECT_EQ(IsGenreNumberText(tag.genre) ? shown.substr(shown.find('.') + 1) : shown, genre);
        if (HasMutagen()) {
            EXPECT_EQ(Python(dir, "import sys\nfrom mutagen.id3 import ID3\nprint(ID3(sys.argv[1])['TCON'].genres[0])",
                             dir / "g.mp3"),
                      genre + "\n");
        }
    }
}

TEST(ForeignTagTexts, SingleByteTextsAreGbkOnlyInsideGb2312sArea) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"GBK", "\xB5\xCB\xC0\xF6\xBE\xFD", "邓丽君"},
        {"GBK among ASCII", "Live \xB5\xCB\xC0\xF6\xBE\xFD 1983", "Live 邓丽君 1983"},
        {"Latin-1 a followed by e",
         "Janelle Mon\xE1"
         "e",
         "Janelle Monáe"},
        {"Latin-1 at the end", "Caf\xE9", "Café"},
        {"Latin-1 before ASCII", "\xC6r\xF8", "Ærø"},
        {"Latin-1 in a word", "na\xEFve", "naïve"},
        {"ASCII", "Mixed ASCII 123 (x)", "Mixed ASCII 123 (x)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeSingleByteText(c.bytes), c.text);
        // Written back as the same bytes, so every reader takes them the same.
        EXPECT_EQ(SingleByteForm(c.text).value_or("?"), c.bytes);
        // The same in an ID3v2 frame of encoding 0 and in an ID3v1 field.
        dir.Write("t.mp3", TagV2(3, 0, FrameV23("TIT2", Text(c.bytes))) + kAudio + Id3v1Block(c.bytes, 1, 255));
        Id3TagPair tags;
        const Id3TagReads reads = ReadId3TagPair(dir / "t.mp3", tags, true, true);
        ASSERT_EQ(reads.v1, TagReadResult::Found);
        EXPECT_EQ(tags.v2.title, c.text);
        EXPECT_EQ(tags.v1.title, c.text);
    }
    // A character GBK holds only outside GB2312's area would read back as Latin-1:
    // a single-byte tag cannot hold it.
    EXPECT_EQ(SingleByteForm("簡體"), std::nullopt);
    EXPECT_EQ(SingleByteForm("Ærø 邓丽君"), std::nullopt);
}

}  // namespace
}  // namespace varnel
