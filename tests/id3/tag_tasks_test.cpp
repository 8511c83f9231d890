// The four tag tasks on files of a temporary folder: the change each makes, what
// mutagen reads back from the files written, and one round trip of each through
// the dispatcher (preview touches nothing, execute changes, undo brings back every
// byte and time).
#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "id3/id3_task_numbers.h"
#include "id3/id3_text.h"
#include "id3/tag_convert.h"
#include "id3/tag_copy.h"
#include "id3/tag_run.h"
#include "id3/tag_to_name.h"
#include "id3/tag_write.h"
#include "id3_fixtures.h"
#include "mutagen_check.h"
#include "runs/task_table.h"
#include "support/dispatched_run.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// Test helper that owns one temporary folder. Add writes MPEG audio first and then appends a tag
// for each version whose marker is set, so a pair without markers gives a bare audio file. Read
// fills both versions from whatever tags the file holds.
struct Files {
    void Add(const std::string& name, const Id3TagPair& tags, std::size_t audio = 600) {
        dir.Write(name, MpegAudio(audio));
        if (!tags.v1.marker.empty()) {
            EXPECT_TRUE(WriteId3v1Tag(dir / name, tags.v1));
        }
        if (!tags.v2.marker.empty()) {
            EXPECT_TRUE(WriteId3v2Tag(dir / name, tags.v2));
        }
    }
    Id3TagPair Read(const std::string& name) {
        Id3TagPair tags;
        ReadId3v1Tag(dir / name, tags.v1);
        ReadId3v2Tag(dir / name, tags.v2);
        return tags;
    }
    TempDir dir;
};

// A version gets its marker only when its title or artist is non-empty. For example, Tags("Song",
// "") gives an ID3v1 tag and no ID3v2 tag, so Files::Add writes only the 128-byte ID3v1 block.
// Tags("", "") gives neither tag.
Id3TagPair Tags(std::string v1Title, std::string v2Title, std::string v1Artist = {}, std::string v2Artist = {}) {
    Id3TagPair tags;
    if (!v1Title.empty() || !v1Artist.empty()) {
        tags.v1.marker = "TAG";
        tags.v1.title = std::move(v1Title);
        tags.v1.artist = std::move(v1Artist);
    }
    if (!v2Title.empty() || !v2Artist.empty()) {
        tags.v2.marker = "ID3";
        tags.v2.title = std::move(v2Title);
        tags.v2.artist = std::move(v2Artist);
    }
    return tags;
}

// The change of one task on a pair, as the worker makes it for row `row` of `path`.
std::expected<std::string, Error> Write(Id3TagPair& tags, const TagEditParams& params,
                                        const std::string& path = "/x/a.mp3", std::int64_t row = 1) {
    // The flag is kept on so that codes such as #主名 expand. The atomic lives on this function's
    // stack, so meta must not be used after WriteTagsOfFile returns.
    std::atomic<bool> on(true);
    MetaEnvironment meta;
    meta.symbolsEnabled = &on;
    return WriteTagsOfFile(tags, TagRowContext{path, row}, params, meta);
}

// Each case applies one panel setting to the same old pair and compares the whole of both tags.
// Any field the case does not name must therefore keep its old value.
TEST(TagWrite, FieldsAsThePanelGivesThem) {
    struct Case {
        const char* what;
        TagEditParams params;
        std::int64_t row;
        Id3v1Tag v1;  // the fields expected after the change (marker aside)
        Id3v2Tag v2;
    };
    // Builds the parameters with both versions ticked by default, then lets the case set its
    // fields. Passing false for v1 is how "only ID3v2 chosen" leaves old1 untouched.
    const auto params = [](auto set, bool v1 = true, bool v2 = true) {
        TagEditParams p;
        p.writeV1 = v1;
        p.writeV2 = v2;
        set(p);
        return p;
    };
    // The old year "1999" makes clearing visible. The composer "c" exists only in ID3v2, so the
    // seven-field case can show that ID3v1 gains no composer.
    Id3v1Tag old1;
    old1.title = "old";
    old1.year = "1999";
    Id3v2Tag old2;
    old2.title = "old";
    old2.year = "1999";
    old2.composer = "c";
    const auto v1With = [&](auto set) {
        Id3v1Tag t = old1;
        set(t);
        return t;
    };
    const auto v2With = [&](auto set) {
        Id3v2Tag t = old2;
        set(t);
        return t;
    };
    // An empty genre and an empty year act differently. year = "" clears the field, while genre =
    // "" leaves both old tags as they were. A genre above the table, such as 200, becomes 147. An
    // entry such as "17.Rock" keeps only its number.
    const Case cases[] = {
        {"-1 is a text like any other", params([](TagEditParams& p) { p.title = "-1"; }), 1,
         v1With([](Id3v1Tag& t) { t.title = "-1"; }), v2With([](Id3v2Tag& t) { t.title = "-1"; })},
        {"an unticked field keeps each file's value", params([](TagEditParams& p) { p.artist = "A"; }), 1,
         v1With([](Id3v1Tag& t) { t.artist = "A"; }), v2With([](Id3v2Tag& t) { t.artist = "A"; })},
        {"a ticked empty field clears", params([](TagEditParams& p) { p.year = ""; }), 1,
         v1With([](Id3v1Tag& t) { t.year = ""; }), v2With([](Id3v2Tag& t) { t.year = ""; })},
        {"genre 200 is clamped to the table", params([](TagEditParams& p) { p.genre = "200"; }), 1,
         v1With([](Id3v1Tag& t) { t.genre = "147"; }), v2With([](Id3v2Tag& t) { t.genre = "147"; })},
        {"a genre entry gives its number", params([](TagEditParams& p) { p.genre = "17.Rock"; }), 1,
         v1With([](Id3v1Tag& t) { t.genre = "17"; }), v2With([](Id3v2Tag& t) { t.genre = "17"; })},
        {"no genre chosen", params([](TagEditParams& p) { p.genre = ""; }), 1, old1, old2},
        {"* is the row number", params([](TagEditParams& p) { p.track = "*"; }), 7,
         v1With([](Id3v1Tag& t) { t.track = "7"; }), v2With([](Id3v2Tag& t) { t.track = "7"; })},
        {"CD* on row 2", params([](TagEditParams& p) { p.track = "CD*"; }), 2,
         v1With([](Id3v1Tag& t) { t.track = "CD2"; }), v2With([](Id3v2Tag& t) { t.track = "CD2"; })},
        {"meta-variables in the title; the copyright is written as typed", params([](TagEditParams& p) {
             p.title = "#主名";
             p.copyright = "(c) #主名";
         }),
         1, v1With([](Id3v1Tag& t) { t.title = "song"; }), v2With([](Id3v2Tag& t) {
             t.title = "song";
             t.copyright = "(c) #主名";
         })},
        {"ID3v1 takes only its seven fields", params([](TagEditParams& p) {
             // The composer goes only to ID3v2. The comment reaches both versions.
             p.composer = "new";
             p.comment = "n";
         }),
         1, v1With([](Id3v1Tag& t) { t.comment = "n"; }), v2With([](Id3v2Tag& t) {
             t.composer = "new";
             t.comment = "n";
         })},
        {"only ID3v2 chosen", params([](TagEditParams& p) { p.title = "T"; }, false, true), 1, old1,
         v2With([](Id3v2Tag& t) { t.title = "T"; })},
    };
    // Each case starts from fresh copies of old1 and old2, so one case's changes never leak into
    // the next.
    for (const Case& c : cases) {
        Id3TagPair tags{old1, old2};
        ASSERT_TRUE(Write(tags, c.params, "/music/song.mp3", c.row).has_value()) << c.what;
        EXPECT_EQ(tags.v1, c.v1) << c.what;
        EXPECT_EQ(tags.v2, c.v2) << c.what;
    }
    // Both the entry numbered 0 and a text without a number yield empty genre text.
    EXPECT_EQ(TagGenreNumberText("0.NO"), "");
    EXPECT_EQ(TagGenreNumberText("x"), "");
}

// Checks the bytes with an independent reader. Genre byte 255 is the last byte of the file,
// because the ID3v1 block is the final 128 bytes.
TEST(TagWrite, NoGenreIsStoredAs255AndEveryFieldReadsBackInMutagen) {
    if (!HasMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    TempDir dir;
    dir.Write("a.mp3", MpegAudio(900));
    Id3TagPair tags;
    TagEditParams p;
    p.title = "歌名";
    p.artist = "Band";
    p.album = "-1";
    p.year = "2011";
    p.track = "*";
    p.genre = "";
    p.comment = "注释";
    p.composer = "Composer";
    p.lyrics = "la\r\nla";
    p.link = "http://example.org/";
    p.writeV2 = true;
    // Write only fills the pair in memory. The two calls below put the tags on disk. Row 3 turns
    // the track "*" into "3".
    ASSERT_TRUE(Write(tags, p, dir / "a.mp3", 3).has_value());
    ASSERT_TRUE(WriteId3v1Tag(dir / "a.mp3", tags.v1));
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tags.v2));
    // mutagen reads single-byte frames as Latin-1. Re-encoding them to Latin-1 and decoding as GBK
    // recovers the Chinese text. That is how the ID3v1 title and the ID3v2 title are compared as
    // text.
    const std::string out = Python(dir, R"(
import sys
from mutagen.id3 import ID3, ParseID3v1
t = ID3(sys.argv[1], v2_version=3, translate=False)
def gbk(s): return s.encode("latin-1").decode("gbk")
print("TIT2", str(t["TIT2"]))
for k in ["TPE1", "TALB", "TYER", "TRCK", "TCOM"]: print(k, str(t[k]))
print("TCON" in t)
print("COMM", t.getall("COMM")[0].text[0])
print("USLT", repr(t.getall("USLT")[0].text))
print("WXXX", t.getall("WXXX")[0].url)
data = open(sys.argv[1], "rb").read()
print("genre byte", data[-1])
v1 = ParseID3v1(data[-128:], v2_version=4)
print("v1", gbk(str(v1["TIT2"])), str(v1["TALB"]), str(v1["TDRC"]), str(v1["TRCK"]), "TCON" in v1)
)",
                                   dir / "a.mp3");
    // Each expected line must be followed by a newline. This way a prefix match, such as "TRCK 3"
    // inside "TRCK 30", cannot pass.
    for (const char* line :
         {"TIT2 歌名", "TPE1 Band", "TALB -1", "TYER 2011", "TRCK 3", "TCOM Composer", "False", "COMM 注释",
          "USLT 'la\\r\\nla'", "WXXX http://example.org/", "genre byte 255", "v1 歌名 -1 2011 3 False"}) {
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << out;
    }
}

// Each file exercises one path through TagToNameOfFile. README shows that a name without an
// extension gets none. bare.mp3 has no tag. v1only.mp3 has only an ID3v1 tag, so it fails when
// reading version 2 unless complement fills the gaps. dirty, slash and dots check how tag text is
// cleaned for use as a file name.
TEST(TagToName, NamesFromTags) {
    Files files;
    Id3TagPair both = Tags("Song", "Song2", "Band", "Band2");
    both.v1.genre = "17";
    both.v2.originalArtist = "Orig";
    files.Add("song.mp3", both);
    files.Add("README", Tags("Song", ""));
    files.Add("bare.mp3", {});
    Id3TagPair v1Only = Tags("Old", "", "A", "");
    files.Add("v1only.mp3", v1Only);
    files.Add("dirty.mp3", Tags("", "a/b\tc . .", "", "Band"));
    files.Add("slash.mp3", Tags("../../etc/passwd", ""));
    files.Add("dots.mp3", Tags(". . .", ""));
    struct Case {
        const char* file;
        const char* expression;
        bool useV1;
        bool complement;
        // For a failing case this holds the expected error message instead of a name.
        const char* name;  // or, when it fails, why
        bool fails = false;
    } cases[] = {
        {"song.mp3", "#歌名 - #歌手", true, false, "Song - Band.mp3"},
        {"song.mp3", "#ST - #SI", true, false, "Song - Band.mp3"},
        {"song.mp3", "#歌名 - #歌手", false, false, "Song2 - Band2.mp3"},
        {"song.mp3", "#流派", true, false, "17.mp3"},
        {"song.mp3", "#歌名 #原创", true, false, "Song #原创.mp3"},
        {"song.mp3", "#歌名 #原创", false, false, "Song2 Orig.mp3"},
        {"README", "#歌名", true, false, "Song"},
        {"bare.mp3", "#歌名 - #歌手", true, false, "标签中没有歌名", true},
        {"v1only.mp3", "#歌名", false, false, "标签中没有歌名", true},
        {"v1only.mp3", "#歌名 #歌手", false, true, "Old A.mp3"},
        {"dirty.mp3", "#歌名 #歌手", false, false, "a／bc Band.mp3"},
        {"slash.mp3", "#歌名", true, false, "..／..／etc／passwd.mp3"},
        {"dots.mp3", "#歌名", true, false, "标签中没有歌名", true},
        {"song.mp3", " ", true, false, "由标签得到的名称为空", true},
    };
    for (const Case& c : cases) {
        // The expression goes through LongTagCodes first. This is why the "#ST - #SI" case expects
        // the same name as the long codes.
        TagToNameParams p{LongTagCodes(c.expression), c.useV1, c.complement};
        auto name = TagToNameOfFile(files.dir / c.file, p);
        // A failing case must give no name, and its message must match exactly.
        if (c.fails) {
            ASSERT_FALSE(name.has_value()) << c.file << " " << c.expression;
            EXPECT_EQ(name.error().message, c.name) << c.file << " " << c.expression;
            continue;
        }
        ASSERT_TRUE(name.has_value()) << c.file << " " << c.expression << ": " << name.error().message;
        EXPECT_EQ(*name, c.name) << c.file << " " << c.expression;
    }
    // The control character is dropped, the slash becomes a full-width slash, and the trailing
    // dots and spaces are trimmed. As a result, no tag text can add a path separator to a name;
    // the slash.mp3 case gives "..／..／etc／passwd.mp3".
    EXPECT_EQ(TagTextForName("x\x01/y. . "), "x／y");
    // A value is never read as a code: the title "#歌手" stays as it is.
    files.Add("codes.mp3", Tags("#歌手", "", "B", ""));
    // Called without LongTagCodes. The title text "#歌手" is substituted as it stands and never
    // expanded again.
    EXPECT_EQ(*TagToNameOfFile(files.dir / "codes.mp3", {"#歌名-#歌手", true, false}), "#歌手-B.mp3");
}

TEST(TagConvert, GbkTagToTraditionalAndConversionsThatCannotBeStored) {
    ConvertOptions traditional;
    traditional.tradSimp = ScriptConversion::SimplifiedToTraditional;
    Id3TagPair tags = Tags("简体中文", "头发");
    // Both versions are converted. The ID3v1 title stays within GBK, which holds these traditional
    // characters.
    auto changed = ConvertTagsOfFile(tags, {traditional, true, true});
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(tags.v1.title, "簡體中文");
    EXPECT_EQ(tags.v2.title, "頭髮");

    ConvertOptions upper;
    upper.letters = LetterConversion::Upper;
    // Letter case changes only ASCII letters; the emoji passes through as it is.
    EXPECT_EQ(ConvertTagText("abc 😀", upper).value_or("?"), "ABC 😀");
    ConvertOptions utf16;
    utf16.codec = CodecConversion::AnsiToUnicode;
    EXPECT_FALSE(ConvertTagText("Song", utf16).has_value());  // NUL bytes
    ConvertOptions base64;
    base64.codec = CodecConversion::EncodeBase64;
    // Base64 is taken of the single-byte form of the text. That is why the emoji below, which has
    // no such form, fails.
    EXPECT_EQ(ConvertTagText("歌", base64).value_or("?"), "uOg=");
    EXPECT_FALSE(ConvertTagText("😀", base64).has_value());  // no single-byte form
    // A tag whose single-byte text is really UTF-8 is mended by "Utf8转Ansi".
    ConvertOptions fromUtf8;
    fromUtf8.codec = CodecConversion::Utf8ToAnsi;
    EXPECT_EQ(ConvertTagText(DecodeSingleByteText("歌名"), fromUtf8).value_or("?"), "歌名");

    // A row whose conversion fails keeps its tag and fails.
    Id3TagPair song = Tags("Song", "");
    // The pair is copied before the call, so a failed conversion can be shown to leave the ID3v1
    // title untouched.
    const Id3TagPair before = song;
    EXPECT_FALSE(ConvertTagsOfFile(song, {utf16, true, false}).has_value());
    EXPECT_EQ(song.v1.title, before.v1.title);
}

TEST(TagCopy, ModesAndALongTitleThatId3v1CannotHold) {
    Id3TagPair tags = Tags("A", "", "", "B2");
    // Complement fills each empty field from the other version in both directions. The ID3v1 title
    // "A" goes to ID3v2, and the ID3v2 artist "B2" goes to ID3v1.
    CopyTagFields(tags, TagCopyMode::Complement);
    EXPECT_EQ(tags.v1.title, "A");
    EXPECT_EQ(tags.v2.title, "A");
    EXPECT_EQ(tags.v1.artist, "B2");

    Id3TagPair swapped = Tags("one", "two", "x", "y");
    const Id3TagPair original = swapped;
    // Exchange swaps the versions. Applying it twice must give back the original pair exactly.
    CopyTagFields(swapped, TagCopyMode::Exchange);
    EXPECT_EQ(swapped.v1.title, "two");
    CopyTagFields(swapped, TagCopyMode::Exchange);
    EXPECT_EQ(swapped, original);

    // Sixteen Chinese characters are 32 GBK bytes: copied whole, never cut (the
    // row's ID3v1 write then fails).
    const std::string title = "一二三四五六七八九十甲乙丙丁戊己";
    Id3TagPair chinese = Tags("", title);
    chinese.v2.year = "2009-10-01";
    // The copy itself raises no complaint and moves the whole 32-byte title. The year is also
    // copied whole. Only building the 128-byte block afterwards refuses the title.
    EXPECT_EQ(CopyTagsOfFile(chinese, TagCopyMode::V2ToV1), "");
    EXPECT_EQ(chinese.v1.title, title);
    EXPECT_EQ(chinese.v1.year, "2009-10-01");
    EXPECT_EQ(chinese.v2.title, title);
    EXPECT_FALSE(BuildId3v1Block(chinese.v1).has_value());
}

// The four tasks through the dispatcher over a folder of tagged files.
struct TagRoundTrip : ::testing::Test, testing::DispatchedRun {
    TagRoundTrip() {
        fs::create_directories(work);
        // Each task number is bound to its runner and parameter type. The dispatcher can only run
        // tasks registered here.
        tasks.RegisterRunner<TagToNameParams>(
            kTaskId3Read,
            [](RunContext& run, RunRows& rows, const TagToNameParams& p) { RunTagToNameTask(run, rows, p); });
        tasks.RegisterRunner<TagEditParams>(kTaskId3Write, [](RunContext& run, RunRows& rows, const TagEditParams& p) {
            RunTagWriteTask(run, rows, p);
        });
        tasks.RegisterRunner<TagConvertParams>(
            kTaskId3Convert,
            [](RunContext& run, RunRows& rows, const TagConvertParams& p) { RunTagConvertTask(run, rows, p); });
        tasks.RegisterRunner<TagCopyMode>(kTaskId3Copy, [](RunContext& run, RunRows& rows, const TagCopyMode& mode) {
            RunTagCopyTask(run, rows, mode);
        });
        // a.mp3 has both versions. b.mp3 has only an ID3v2 title of 16 Chinese characters, which
        // is 32 GBK bytes and too long for ID3v1. c.mp3 has no tag.
        Add("a.mp3", Tags("简体", "头发", "Band", "Band"));
        Add("b.mp3", Tags("", "一二三四五六七八九十甲乙丙丁戊己"));
        // Mode 0600 on a.mp3 is not the default, so undo must restore the mode as well as the
        // bytes.
        Add("c.mp3", {});
        ::chmod((work + "/a.mp3").c_str(), 0600);
        // Times of the past, which a rewrite would lose.
        const timespec past[2] = {{1000000000, 5}, {1000000000, 7}};
        // The access and modification times differ in their nanoseconds (5 and 7). Undo must
        // therefore put back both fields to sub-second precision.
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            ::utimensat(AT_FDCWD, (work + "/" + name).c_str(), past, 0);
    }
    void Add(const std::string& name, const Id3TagPair& tags) {
        const std::string path = work + "/" + name;
        std::ofstream(path, std::ios::binary) << MpegAudio(700);
        if (!tags.v1.marker.empty()) {
            ASSERT_TRUE(WriteId3v1Tag(path, tags.v1));
        }
        if (!tags.v2.marker.empty()) {
            ASSERT_TRUE(WriteId3v2Tag(path, tags.v2));
        }
        // Appends the list row after the file exists. Row order follows the order of the Add
        // calls.
        store.AppendRow(work + "/", name, {}, 0);
    }
    Id3TagPair Read(const std::string& name) {
        Id3TagPair tags;
        ReadId3v1Tag(work + "/" + name, tags.v1);
        ReadId3v2Tag(work + "/" + name, tags.v2);
        return tags;
    }

    // Preview leaves the folder as it was; execute changes it (the caller checks
    // how); undo brings every byte, mode and time back.
    template <typename Check>
    void PreviewExecuteUndo(int task, const TaskParameters& parameters, Check check) {
        // The copy taken before the preview is the reference for both the preview check and the
        // check after undo.
        testing::CopyTreeAside(work, dir / "before");
        // The last argument is false for preview and true for execute. The preview must leave the
        // tree identical.
        host.Run(dispatcher, task, parameters, false);
        testing::ExpectSameTree(dir / "before", work);
        host.Run(dispatcher, task, parameters, true);
        check();
        // The execute run must have left exactly one undo record in history. It is replayed with
        // hooks for every undo kind, and no path may fail.
        auto record = TakeUndoRecord(history);
        ASSERT_TRUE(record.has_value());
        UndoHooks hooks = EveryUndoKindHooks();
        EXPECT_TRUE(ReplayUndoRecord(*record, hooks).failedPaths.empty());
        testing::ExpectSameTree(dir / "before", work);
    }
    std::vector<std::string> Column(ListColumn column) { return testing::ColumnCells(store, column); }
    // The two titles as mutagen reads them ("-" for a tag without one).
    std::string MutagenTitles(const std::string& name) {
        // Returns empty without mutagen. Callers also guard with HasMutagen, so the comparison is
        // skipped rather than failed.
        if (!HasMutagen()) return "";
        return Python(dir, R"(
import sys
from mutagen.id3 import ID3, ParseID3v1
def gbk(f): return str(f).encode("latin-1").decode("gbk") if f.encoding == 0 else str(f)
data = open(sys.argv[1], "rb").read()
v1 = ParseID3v1(data[-128:], v2_version=4)
print(gbk(ID3(sys.argv[1], translate=False).get("TIT2", "-")), gbk(v1["TIT2"]) if v1 and "TIT2" in v1 else "-")
)",
                      work + "/" + name);
    }

    testing::NoticeRecorder notices;
    testing::TempDir dir;
    const std::string work = dir / "work";
};

TEST_F(TagRoundTrip, NamesFromTags) {
    // Only a.mp3 has an ID3v1 title and artist. b.mp3 has no ID3v1 tag and c.mp3 has no tag, so
    // their names stay unchanged.
    PreviewExecuteUndo(kTaskId3Read, TaskParameters::Of(TagToNameParams{"#歌名 - #歌手", true, false}), [&] {
        EXPECT_EQ(Column(ListColumn::Name), (std::vector<std::string>{"简体 - Band.mp3", "b.mp3", "c.mp3"}));
    });
}

// writeV1 is not set here, yet ID3v1 is written. b.mp3 gets the ID3v1 title "b" from its base
// name, and c.mp3 gets track "3" as row 3. a.mp3's artist is an unticked field, so it keeps
// "Band".
TEST_F(TagRoundTrip, Write) {
    TagEditParams p;
    p.title = "#主名";
    p.track = "*";
    p.writeV2 = true;
    PreviewExecuteUndo(kTaskId3Write, TaskParameters::Of(p), [&] {
        EXPECT_EQ(Column(ListColumn::Preview), (std::vector<std::string>{"√", "√", "√"}));
        EXPECT_EQ(Read("b.mp3").v1.title, "b");
        EXPECT_EQ(Read("c.mp3").v2.track, "3");
        EXPECT_EQ(Read("a.mp3").v2.artist, "Band");
        if (HasMutagen()) {
            EXPECT_EQ(MutagenTitles("b.mp3"), "b b\n");
        }
    });
}

// The two new files become rows 4 and 5, at column indexes 3 and 4. Their track numbers therefore
// come out as "4" and "5".
TEST_F(TagRoundTrip, InPlaceWritesKeepTheFileAndUndoPutsBackEveryByte) {
    // pad.mp3 (with a second name) has room in its tag for the new fields; the
    // tag of grow.mp3 has none and is moved by a rewrite, and undo moves it back.
    const auto make = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(work + "/" + name, std::ios::binary) << bytes;
        store.AppendRow(work + "/", name, {}, 0);
        const timespec past[2] = {{1000000000, 5}, {1000000000, 7}};
        ::utimensat(AT_FDCWD, (work + "/" + name).c_str(), past, 0);
    };
    // The TIT2 frame holds text encoding byte 0 and the text "x". The 500 zero bytes of padding
    // inside the tag leave room for the new title, so the file can be written in place.
    make("pad.mp3", TagV2(3, 0, FrameV23("TIT2", std::string("\0x", 2)) + std::string(500, '\0')) + MpegAudio(700) +
                        Id3v1Block("x", 1, 17));
    // Zero bytes an older writer left after the tag: the rewrite drops them, undo puts them back.
    make("grow.mp3", TagV2(3, 0, FrameV23("TIT2", std::string("\0x", 2))) + std::string(50, '\0') + MpegAudio(700));
    // The hard link shares pad.mp3's inode. An in-place write is the only way the link can see the
    // new tag.
    ASSERT_EQ(::link((work + "/pad.mp3").c_str(), (work + "/pad-link.mp3").c_str()), 0);
    const auto inode = [&](const std::string& name) {
        struct stat info {};
        ::stat((work + "/" + name).c_str(), &info);
        return info.st_ino;
    };
    const ino_t pad = inode("pad.mp3");
    const ino_t grow = inode("grow.mp3");

    TagEditParams p;
    p.title = "#主名";
    p.track = "*";
    p.writeV2 = true;
    PreviewExecuteUndo(kTaskId3Write, TaskParameters::Of(p), [&] {
        EXPECT_EQ(Column(ListColumn::Preview)[3], "√");
        EXPECT_EQ(Column(ListColumn::Preview)[4], "√");
        // pad.mp3 and its link keep their inode, while grow.mp3 gets a new one from its rewrite.
        // The link reads track "4" because pad.mp3 is row 4.
        EXPECT_EQ(inode("pad.mp3"), pad);
        EXPECT_EQ(inode("pad-link.mp3"), pad);
        EXPECT_NE(inode("grow.mp3"), grow);
        EXPECT_EQ(Read("pad-link.mp3").v2.title, "pad");
        EXPECT_EQ(Read("pad-link.mp3").v1.track, "4");
        EXPECT_EQ(Read("grow.mp3").v2.title, "grow");
        if (HasMutagen()) {
            EXPECT_EQ(MutagenTitles("pad-link.mp3"), "pad pad\n");
        }
    });
    // After undo, pad.mp3 still has its first inode, so the undo of an in-place write is also made
    // in place.
    EXPECT_EQ(inode("pad.mp3"), pad);
    EXPECT_EQ(inode("pad-link.mp3"), pad);
}

TEST_F(TagRoundTrip, Convert) {
    TagConvertParams p;
    p.options.tradSimp = ScriptConversion::SimplifiedToTraditional;
    // Only ID3v2 is converted, so a.mp3's ID3v1 title stays simplified while its ID3v2 title
    // becomes traditional.
    p.convertV1 = false;
    p.convertV2 = true;
    PreviewExecuteUndo(kTaskId3Convert, TaskParameters::Of(p), [&] {
        EXPECT_EQ(Read("a.mp3").v1.title, "简体");
        EXPECT_EQ(Read("a.mp3").v2.title, "頭髮");
        if (HasMutagen()) {
            EXPECT_EQ(MutagenTitles("a.mp3"), "頭髮 简体\n");
        }
    });
    // Traditional characters lie outside GB2312's area: in ID3v1 they would read
    // back as Latin-1, so the row fails and the file stays as it was.
    p.convertV1 = true;
    // With ID3v1 chosen, a.mp3's row fails with a reason and the tree stays byte-identical. No
    // undo is needed for a failed row.
    p.convertV2 = false;
    testing::CopyTreeAside(work, dir / "before-v1");
    host.Run(dispatcher, kTaskId3Convert, TaskParameters::Of(p), true);
    EXPECT_TRUE(Column(ListColumn::Preview)[0].starts_with("×")) << Column(ListColumn::Preview)[0];
    testing::ExpectSameTree(dir / "before-v1", work);
}

// Tags without a character the conversion changes have nothing to do: the row says
// so and the file keeps every byte and its times.
TEST_F(TagRoundTrip, TagsWithNothingToConvertAreLeftAlone) {
    TagConvertParams p;
    p.options.tradSimp = ScriptConversion::SimplifiedToTraditional;
    // Version 2 only: ID3v1 cannot hold the traditional characters a.mp3 gets.
    p.convertV1 = false;
    p.convertV2 = true;
    const std::string b = dir.Read("work/b.mp3");
    const auto bTime = fs::last_write_time(work + "/b.mp3");
    // Runs preview and then execute. b.mp3's title has no character the conversion changes, so
    // both runs mark its row "○" and leave its bytes and modification time as they were.
    for (const bool execute : {false, true}) {
        host.Run(dispatcher, kTaskId3Convert, TaskParameters::Of(p), execute);
        EXPECT_EQ(Column(ListColumn::Preview)[1], "○");
        EXPECT_TRUE(dir.Read("work/b.mp3") == b);
        EXPECT_EQ(fs::last_write_time(work + "/b.mp3"), bTime);
    }
    // a.mp3 does change, showing that the "○" on row 2 is specific to that row.
    EXPECT_EQ(Column(ListColumn::Preview)[0], "√");
}

TEST_F(TagRoundTrip, Copy) {
    // A title too long for ID3v1 fails its row in the preview already, with the
    // reason; the file without tags has nothing to copy.
    const std::vector<std::string> failed = {"× 歌名超出 Id3v1 的 30 字节", "× Id3v1 标签的文字项目都为空"};
    // The preview alone already fails b.mp3 and c.mp3 with their reasons, before any file is
    // written.
    host.Run(dispatcher, kTaskId3Copy, TaskParameters::Of(TagCopyMode::V2ToV1), false);
    EXPECT_EQ(Column(ListColumn::Preview)[1], failed[0]);
    EXPECT_EQ(Column(ListColumn::Preview)[2], failed[1]);
    const std::string b = dir.Read("work/b.mp3");
    // On execute, only a.mp3 is copied. b.mp3 keeps every byte, because its row fails before
    // anything is written.
    PreviewExecuteUndo(kTaskId3Copy, TaskParameters::Of(TagCopyMode::V2ToV1), [&] {
        EXPECT_EQ(Column(ListColumn::Preview), (std::vector<std::string>{"√", failed[0], failed[1]}));
        EXPECT_EQ(Read("a.mp3").v1.title, "头发");
        EXPECT_TRUE(dir.Read("work/b.mp3") == b);
        if (HasMutagen()) {
            EXPECT_EQ(MutagenTitles("a.mp3"), "头发 头发\n");
        }
    });
}

TEST_F(TagRoundTrip, AReadOnlyFileFailsWithItsReasonAndKeepsEveryByte) {
    // No owner write bit: read-only to its owner, even to root.
    ::chmod((work + "/b.mp3").c_str(), 0444);
    const std::string before = dir.Read("work/b.mp3");
    TagEditParams p;
    p.title = "新";
    p.writeV2 = true;
    host.Run(dispatcher, kTaskId3Write, TaskParameters::Of(p), true);
    // One failed row does not stop the run. a.mp3 and c.mp3 are written, and b.mp3 shows the
    // read-only reason.
    EXPECT_EQ(Column(ListColumn::Preview), (std::vector<std::string>{"√", "× 文件只读", "√"}));
    EXPECT_TRUE(dir.Read("work/b.mp3") == before);
    EXPECT_EQ(Read("a.mp3").v2.title, "新");
}

TEST_F(TagRoundTrip, NeitherVersionTouchesNoRow) {
    // The write task is given neither version: writeV1 is turned off and writeV2 is left unset.
    // The convert task below has convertV1 turned off and convertV2 left unset.
    TagEditParams write;
    write.writeV1 = false;
    host.Run(dispatcher, kTaskId3Write, TaskParameters::Of(write), true);
    TagConvertParams convert;
    convert.convertV1 = false;
    host.Run(dispatcher, kTaskId3Convert, TaskParameters::Of(convert), true);
    // Neither run marks any row, and neither leaves an undo record in history.
    EXPECT_EQ(Column(ListColumn::Preview), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(history.empty());
}

}  // namespace
}  // namespace varnel
