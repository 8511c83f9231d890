// Tag writes as other players read the files afterwards (mutagen, id3v2, and
// ffmpeg where installed): one field on tags mutagen wrote, and a table of values
// over hand-made files of every tag layout (versions 2.2 to 2.4, extended headers,
// unsynchronisation, footers, APEv2 and ID3v1 tags, pictures, frames nobody
// knows). What was written reads back, nothing else changes, the audio keeps its
// every byte, and undo gives back the file. Skipped where the tools are not
// installed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "id3/genre_names.h"
#include "id3/id3_task_numbers.h"
#include "id3/id3_text.h"
#include "id3/id3v2_tag.h"
#include "id3/tag_convert.h"
#include "id3/tag_copy.h"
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

// Makes the fixtures in the folder given: tags of versions 2.3 and 2.4 saved by
// mutagen over MPEG-like audio, the 2.4 one given a footer.
constexpr const char* kMakeFixtures = R"(
import os, sys
from mutagen.id3 import ID3, TIT2, TPE1, TCON, TDRC, COMM, USLT, APIC, TXXX, PRIV
d = sys.argv[1]
audio = bytes([0xFF, 0xFB]) + bytes((0x10 + i * 7) % 200 for i in range(3000))
png = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 40
def make(name, frames, version, **options):
    path = os.path.join(d, name)
    open(path, "wb").write(audio)
    t = ID3()
    for f in frames: t.add(f)
    t.save(path, v2_version=version, **options)
    return path
make("v23.mp3", [TIT2(encoding=1, text="月亮代表我的心"), TPE1(encoding=1, text="邓丽君"), TCON(encoding=0, text="Pop"),
                 TDRC(encoding=0, text="1983"),
                 COMM(encoding=1, lang="chi", desc="", text="中文注释"), COMM(encoding=0, lang="deu", desc="", text="Deutsch"),
                 USLT(encoding=1, lang="chi", desc="", text="中文歌词"), USLT(encoding=0, lang="eng", desc="", text="English words"),
                 APIC(encoding=0, mime="image/png", type=3, desc="", data=png), TXXX(encoding=1, desc="mood", text="calm"),
                 PRIV(owner="owner", data=b"\xff\x00\x01")], 3)
path = make("v24.mp3", [TIT2(encoding=3, text="Grüße aus Köln"), TPE1(encoding=3, text=["Artist One", "Артист"]),
                        TDRC(encoding=3, text="2011-05-03"), TXXX(encoding=3, desc="key", text="wert ✓"),
                        COMM(encoding=3, lang="eng", desc="", text="note ✓"), TCON(encoding=3, text="Rock"),
                        APIC(encoding=3, mime="image/png", type=3, desc="Cover ✓", data=png)],
            4, padding=lambda info: 0)
data = bytearray(open(path, "rb").read())
size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
data[5] |= 0x10
footer = b"3DI" + bytes(data[3:10])
open(path, "wb").write(bytes(data[:10 + size]) + footer + bytes(data[10 + size:]))
)";

// The frames of a version 2.3 tag as they lie: identifier, flags and content in hex.
constexpr const char* kRawFramesV23 = R"(
import sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"ID3\x03", data[:4]
size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
at, end = 10, 10 + size
while at + 10 <= end and data[at] != 0:
    n = int.from_bytes(data[at + 4:at + 8], "big")
    print(data[at:at + 4].decode("latin-1"), data[at + 8:at + 10].hex(), data[at + 10:at + 10 + n].hex())
    at += 10 + n
)";

// A hand-made version 2.2 tag, which mutagen cannot write.
std::string V22Tag() {
    // The frames carry explicit lengths because their contents hold NUL bytes, which a plain C
    // string would cut off. Adjacent literals are split wherever a digit or hex letter follows an
    // escape: "\x01\xFF\xFE" "B" keeps B out of the hex escape, and "\0" "1999" keeps 1 out of the
    // octal one. TP1 holds "Band" as UTF-16 after the FF FE byte order mark, and the 64 zero bytes
    // are padding inside the tag.
    return TagV2(2, 0,
                 FrameV22("TT2", std::string("\0Old Song", 9)) +
                     FrameV22("TP1", std::string("\x01\xFF\xFE"
                                                 "B\0a\0n\0d\0",
                                                 11)) +
                     FrameV22("TAL", std::string("\0Old Album", 10)) +
                     FrameV22("COM", std::string("\0eng\0two-two", 12)) + FrameV22("TCO", std::string("\0(17)", 5)) +
                     FrameV22("TYE", std::string("\0"
                                                 "1999",
                                                 5)) +
                     std::string(64, '\0'));
}

// ID3v1.0: a comment of 30 bytes, whose last byte is no track; genre byte 0.
std::string Id3v10Block() {
    // The comment field of an ID3v1 block starts at byte 97, after "TAG" (3), title, artist and
    // album (30 each) and year (4).
    std::string block = Id3v1Block("Old Title", 0, 0);
    // The text is exactly 30 bytes, so it fills bytes 97 to 126. Byte 125 is then '!' and not
    // zero, so a reader that follows the ID3v1.1 rule (byte 125 zero, byte 126 not) finds no track
    // here.
    block.replace(97, 30, "Thirty bytes of comment text!!");
    return block;
}

// A fixture shared by the tag task tests. It holds a temporary folder whose "work" subfolder holds
// the files, and a run with the write, convert and copy tasks registered. Tests write files into
// work, list them with List, and then run a task through WriteThenUndo or RunThenUndo.
struct TagPeers : ::testing::Test {
    TagPeers() {
        // The work folder has to exist before any test writes its files into it or lists them.
        fs::create_directories(work);
        // Each registration ties a task number to a lambda that hands the typed parameters to the
        // matching task function, so run.Run(task, parameters, ...) reaches that function.
        run.tasks.RegisterRunner<TagEditParams>(
            kTaskId3Write,
            [](RunContext& run, RunRows& rows, const TagEditParams& p) { RunTagWriteTask(run, rows, p); });
        run.tasks.RegisterRunner<TagConvertParams>(
            kTaskId3Convert,
            [](RunContext& run, RunRows& rows, const TagConvertParams& p) { RunTagConvertTask(run, rows, p); });
        run.tasks.RegisterRunner<TagCopyMode>(
            kTaskId3Copy,
            [](RunContext& run, RunRows& rows, const TagCopyMode& mode) { RunTagCopyTask(run, rows, mode); });
    }
    // Adds the file as a row of the run's store. The folder is passed with a trailing '/', and the
    // other arguments are left empty and zero.
    void List(const std::string& name) { run.store.AppendRow(work + "/", name, {}, 0); }
    // Runs the write task; undo of it is then checked to give back the folder.
    void WriteThenUndo(const TagEditParams& params, const std::function<void()>& check) {
        // Before the caller's check, every cell of the Preview column must read "√", one per
        // listed row.
        RunThenUndo(kTaskId3Write, TaskParameters::Of(params), [&] {
            for (const std::string& status : ColumnCells(run.store, ListColumn::Preview)) EXPECT_EQ(status, "√");
            check();
        });
    }
    // Runs a tag task; undo of it is then checked to give back the folder.
    void RunThenUndo(int task, const TaskParameters& parameters, const std::function<void()>& check) {
        // The folder as it was goes to dir/before, and undo is later compared against it. Callers
        // remove dir/before after each case, since every call copies into the same place.
        CopyTreeAside(work, dir / "before");
        run.Run(task, parameters, true);
        check();
        // An ASSERT failing here returns from this helper only, so the undo steps below are
        // skipped for this case and the calling test goes on.
        auto record = TakeUndoRecord(run.history);
        ASSERT_TRUE(record.has_value());
        // Hooks for every kind of undo step, so the record replays whatever steps the task put in
        // it.
        UndoHooks hooks = EveryUndoKindHooks();
        EXPECT_TRUE(ReplayUndoRecord(*record, hooks).failedPaths.empty());
        // After the replay, every file in work must match the copy taken before the run.
        ExpectSameTree(dir / "before", work);
    }
    // Maps each file name in work to the frame summary the mutagen script prints for it.
    std::map<std::string, std::string> Summaries() {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(work)) {
            out[entry.path().filename()] = Python(dir, kMutagenFrameSummary, entry.path());
        }
        return out;
    }

    TempDir dir;
    // This relies on dir being declared, and so built, before work. The path is derived from it.
    const std::string work = dir / "work";
    DispatchedRun run;
};

TEST_F(TagPeers, WriteOfOneFieldChangesThatFieldOnly) {
    // The fixtures below are made by mutagen itself, so the test cannot run without it.
    if (!HasMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    // The fixture script prints nothing when it succeeds, so anything in its output fails the test
    // here.
    ASSERT_EQ(Python(dir, kMakeFixtures, work), "");
    // A version 2.2 file is written by hand because mutagen writes only 2.3 and 2.4.
    std::ofstream(work + "/v22.mp3", std::ios::binary) << V22Tag() + MpegAudio(2000);
    for (const char* name : {"v22.mp3", "v23.mp3", "v24.mp3"}) List(name);
    const std::map<std::string, std::string> before = Summaries();
    // The raw frames of the 2.3 file as they lie, kept to compare byte for byte after the write.
    const std::string rawBefore = Python(dir, kRawFramesV23, work + "/v23.mp3");
    // Checks that the fixture holds the second value of TPE1. Without it, the later equality
    // checks could pass on a tag that lost the value before the write ever ran.
    ASSERT_NE(before.at("v24.mp3").find("Артист"), std::string::npos) << before.at("v24.mp3");

    // Only the album is set, and only the ID3v2 tag is written, so TALB is the one frame allowed
    // to differ.
    TagEditParams album;
    album.album = "测试专辑";
    album.writeV1 = false;
    album.writeV2 = true;
    WriteThenUndo(album, [&] {
        const std::map<std::string, std::string> after = Summaries();
        for (const auto& [name, summary] : before) {
            SCOPED_TRACE(name);
            // Every frame mutagen reads is as it was, the album aside.
            EXPECT_EQ(Without(after.at(name), "TALB"), Without(summary, "TALB"));
            EXPECT_NE(after.at(name).find("TALB [('text', ['测试专辑'])]"), std::string::npos) << after.at(name);
            // id3v2 reads the new tag too, every text in it.
            const std::string listed = RunCommand("id3v2 -l '" + work + "/" + name + "' 2>&1");
            // The new album must show up in id3v2's listing as well as in mutagen's.
            EXPECT_NE(listed.find("TALB (Album/Movie/Show title): 测试专辑\n"), std::string::npos) << listed;
        }
        // The frames of the version 2.3 tag lie byte for byte as they were.
        EXPECT_EQ(Without(Python(dir, kRawFramesV23, work + "/v23.mp3"), "TALB"), rawBefore);
        const std::string v24 = RunCommand("id3v2 -l '" + work + "/v24.mp3' 2>&1");
        // The original frames of the 2.4 file must still appear in id3v2's listing, worded as that
        // tool prints them.
        for (const char* line : {"TIT2 (Title/songname/content description): Grüße aus Köln", "TYER (Year): 2011",
                                 "COMM (Comments): ()[eng]: note ✓", "TCON (Content type): Rock (17)"}) {
            EXPECT_NE(v24.find(line), std::string::npos) << line << "\n" << v24;
        }
    });
}

TEST_F(TagPeers, Id3v1WriteOfOneFieldKeepsEveryOtherByte) {
    if (!HasMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    const std::string audio = MpegAudio(1000);
    // v10.mp3 holds an ID3v1.0 block whose comment fills all 30 bytes.
    std::ofstream(work + "/v10.mp3", std::ios::binary) << audio + Id3v10Block();
    // v11.mp3 is built as track 7 with its comment replaced by "note", so it tests the block's
    // layout with a track.
    std::string v11 = Id3v1Block("Track Seven", 7, 255);
    v11.replace(97, 4, "note");
    std::ofstream(work + "/v11.mp3", std::ios::binary) << audio + v11;
    for (const char* name : {"v10.mp3", "v11.mp3"}) List(name);
    // Mutagen parses the last 128 bytes as ID3v1, turns them into version 2.4 frames and prints
    // them sorted as "key value".
    constexpr const char* kV1 = R"(
import sys
from mutagen.id3 import ParseID3v1
t = ParseID3v1(open(sys.argv[1], "rb").read()[-128:], v2_version=4)
print("\n".join(sorted(k + " " + str(v) for k, v in t.items())))
)";
    const std::string v10Before = Python(dir, kV1, work + "/v10.mp3");
    const std::string v11Before = Python(dir, kV1, work + "/v11.mp3");

    TagEditParams artist;
    // Only the artist is set, and the expected bytes below come from the ID3v1 block alone.
    artist.artist = "Band";
    WriteThenUndo(artist, [&] {
        for (const auto& [name, block] : {std::pair{"v10.mp3", Id3v10Block()}, std::pair{"v11.mp3", v11}}) {
            SCOPED_TRACE(name);
            std::string expected = block;
            // The artist field is bytes 33 to 62. "Band" (4 bytes) padded with 26 NULs fills its
            // 30 bytes.
            expected.replace(33, 30, std::string("Band") + std::string(26, '\0'));
            // The whole file is compared: the audio is unchanged, and within the block only the
            // artist bytes differ.
            EXPECT_TRUE(dir.Read(std::string("work/") + name) == audio + expected);
        }
        // And mutagen reads every other field as before.
        for (const auto& [name, before] : {std::pair{"v10.mp3", v10Before}, std::pair{"v11.mp3", v11Before}}) {
            const std::string after = Python(dir, kV1, work + "/" + name);
            // Mutagen must read every ID3v1 field except TPE1 as it did before, and TPE1 as the
            // new artist.
            EXPECT_EQ(Without(after, "TPE1"), Without(before, "TPE1")) << name;
            EXPECT_NE(after.find("TPE1 Band\n"), std::string::npos) << after;
        }
    });
}

TEST(TagPeerTitles, EveryScriptReadsBackTheSameInMutagenAndId3v2) {
    if (!HasMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    // command -v prints nothing when id3v2 is missing, and the id3v2 checks below are then left
    // out.
    const bool id3v2 = !RunCommand("command -v id3v2").empty();
    TempDir dir;
    // The titles cover ASCII, Latin-1 letters, Cyrillic, CJK and characters outside the Basic
    // Multilingual Plane.
    const char* titles[] = {"Plain ASCII", "Café au lait", "Кино", "月亮代表我的心", "🎵 emoji"};
    for (const char* title : titles) {
        SCOPED_TRACE(title);
        // a.mp3 is rewritten as bare audio each round, so each title starts from a file with no
        // tag.
        dir.Write("a.mp3", MpegAudio(500));
        Id3v2Tag tag;
        tag.title = title;
        tag.comment = title;
        ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag));
        Id3v2Tag back;
        // The title and comment must come back unchanged through this library's own reader before
        // any other reader is asked.
        ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", back), TagReadResult::Found);
        EXPECT_EQ(back.title, title);
        EXPECT_EQ(back.comment, title);
        // Mutagen must print the title and then the first comment, each on its own line, both
        // equal to the title.
        EXPECT_EQ(Python(dir, R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
print(t["TIT2"].text[0])
print(t.getall("COMM")[0].text[0])
)",
                         dir / "a.mp3"),
                  std::string(title) + "\n" + title + "\n");
        if (id3v2) {
            const std::string listed = RunCommand("id3v2 -l '" + (dir / "a.mp3") + "' 2>&1");
            EXPECT_NE(listed.find(std::string("TIT2 (Title/songname/content description): ") + title + "\n"),
                      std::string::npos)
                << listed;
        }
    }
}

// Every file of a folder as other players see it, one "file NAME" line and then
// its lines sorted: the ID3v2 frames as mutagen reads them (upgraded to version
// 2.4 names, the text encoding aside) and a "val" line with the text of each field
// a write may set; frames mutagen does not know, as they lie; the ID3v1 fields as
// their bytes read in GBK; the APEv2 items; a digest of every byte between the
// tags (the APEv2 tag included); and the MPEG stream mutagen finds.
constexpr const char* kPlayerView = R"(
import hashlib, os, sys
from mutagen.id3 import ID3, ID3NoHeaderError
from mutagen.apev2 import APEv2, APENoHeaderError
from mutagen.mp3 import MP3
folder = sys.argv[1]
def flat(text): return text.replace("\\", "\\\\").replace("\n", "\\n")
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    data = open(path, "rb").read()
    lines = []
    try:
        t = ID3(path, load_v1=False)
        for f in t.values():
            fields = {k: v for k, v in vars(f).items() if k != "encoding"}
            for k, v in fields.items():
                if isinstance(v, bytes): fields[k] = "%d bytes %s" % (len(v), hashlib.sha256(v).hexdigest()[:16])
            if "sub_frames" in fields:
                fields["sub_frames"] = sorted(s.HashKey + " " + repr(sorted((k, v) for k, v in vars(s).items() if k != "encoding"))
                                              for s in f.sub_frames.values())
            lines.append("v2 " + f.HashKey + " " + repr(sorted(fields.items())))
            key = f.HashKey
            if f.FrameID == "TCON":
                lines.append("val TCON " + " | ".join(f.genres))
            elif f.FrameID.startswith("T") and f.FrameID != "TXXX":
                lines.append("val " + key + " " + flat(" | ".join(str(x) for x in f.text)))
            elif f.FrameID in ("COMM", "USLT") and f.desc == "":
                lines.append("val " + key + " " + flat(f.text if isinstance(f.text, str) else " | ".join(f.text)))
            elif f.FrameID == "WXXX" and f.desc == "":
                lines.append("val " + key + " " + f.url)
        for raw in t.unknown_frames:
            content = raw[10:]
            if t.version[1] == 4:
                # As it lies in version 2.4: a data length, unsynchronised.
                if raw[9] & 0x01: content = content[4:]
                if raw[9] & 0x02 or data[5] & 0x80: content = content.replace(b"\xff\x00", b"\xff")
            lines.append("v2 unknown " + raw[:4].decode("latin-1") + " " + content.hex())
    except ID3NoHeaderError:
        pass
    start = 0
    if data[:3] == b"ID3":
        start = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
        if data[3] == 4 and data[5] & 0x10: start += 10
        while start < len(data) and data[start] == 0: start += 1
    end = len(data)
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        end -= 128
        block = data[-128:]
        fields = [(label, block[a:b].split(b"\0")[0].decode("gbk", "replace"))
                  for label, a, b in (("title", 3, 33), ("artist", 33, 63), ("album", 63, 93), ("year", 93, 97))]
        track = block[125] == 0 and block[126] != 0
        fields.append(("comment", block[97:125 if track else 127].split(b"\0")[0].decode("gbk", "replace")))
        fields.append(("track", str(block[126]) if track else ""))
        fields.append(("genre", str(block[127]) if block[127] != 255 else ""))
        # An empty field is no field.
        lines += ["v1 %s %s" % field for field in fields if field[1]]
    try:
        ape = APEv2(path)
        for k in sorted(ape.keys()): lines.append("ape %s %s" % (k, str(ape[k])))
    except APENoHeaderError:
        pass
    lines.append("audio %d %s" % (end - start, hashlib.sha256(data[start:end]).hexdigest()))
    try:
        info = MP3(path).info
        lines.append("mpeg %d %d %d" % (info.bitrate, info.sample_rate, info.channels))
    except Exception as e:
        lines.append("mpeg none " + type(e).__name__)
    print("file " + name)
    for line in sorted(lines): print(line)
)";

// The lines of each file of a player view.
std::map<std::string, std::vector<std::string>> ViewByFile(const std::string& view) {
    // Splits a player view into its files. Each "file NAME" line opens a list for NAME, and each
    // following line goes into that list.
    std::map<std::string, std::vector<std::string>> files;
    // The pointer stays valid while later files are inserted, because std::map never moves its
    // nodes.
    std::vector<std::string>* current = nullptr;
    std::size_t at = 0;
    while (at < view.size()) {
        // When no newline is left, find returns npos and min clamps it to the size, so a last line
        // without a newline is still read.
        const std::size_t end = std::min(view.find('\n', at), view.size());
        const std::string line = view.substr(at, end - at);
        // The next line starts past the newline. After a final "\n", at equals the size and the
        // loop ends without adding an empty line.
        at = end + 1;
        if (line.starts_with("file ")) {
            current = &files[line.substr(5)];
        } else if (current != nullptr) {
            current->push_back(line);
        } else {
            // Lines before the first "file" line, such as a Python traceback, are gathered under
            // "(script)" so a test can report them.
            files["(script)"].push_back(line);
        }
    }
    return files;
}

// The frame or field a view line is of: "TIT2", "COMM::chi", "title".
std::string LineKey(const std::string& line) {
    // The key is the second word of a line: "val TIT2 New Title" gives "TIT2" and "v1 title X"
    // gives "title".
    const std::size_t first = line.find(' ');
    // A line with no space is its own key.
    if (first == std::string::npos) return line;
    const std::size_t second = line.find(' ', first + 1);
    // With no second space, the key runs to the end of the line.
    return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// Whether a view line belongs to one of `keys`; a key ending in ':' stands for
// every frame whose key begins with it ("COMM::": comments without a description).
bool LineOf(const std::string& line, const std::vector<std::string>& keys) {
    // Only frame, value and ID3v1 lines can be filtered out. The audio, ape and mpeg lines are
    // always kept, so comparisons always include them.
    if (!line.starts_with("v2 ") && !line.starts_with("val ") && !line.starts_with("v1 ")) return false;
    const std::string key = LineKey(line);
    for (const std::string& k : keys) {
        // "COMM::" matches "COMM::chi" and "COMM::eng" by prefix, while "TIT2" must match exactly.
        if (k.ends_with(':') ? key.starts_with(k) : key == k) return true;
    }
    return false;
}

// Keeps, in order, the lines that belong to none of the keys, so two views can be compared with
// the fields a task may change left out.
std::vector<std::string> WithoutKeys(const std::vector<std::string>& lines, const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (!LineOf(line, keys)) out.push_back(line);
    }
    return out;
}

// Keeps, in order, the lines that begin with the prefix.
std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
}

// A field of the write task: what it sets, and where players show it.
struct ViewField {
    // The field of the task's parameters. A field counts as set when its optional holds a value,
    // and an empty string asks for the field to be cleared.
    std::optional<std::string> TagEditParams::*param;
    const char* v2Key;    // the mutagen frame key (after the upgrade to version 2.4)
    const char* v1Label;  // nullptr: ID3v1 has no such field
};
// Thirteen fields. Seven of them, title to comment, also have an ID3v1 field. The keys ending in
// ':' match by prefix through LineOf.
constexpr ViewField kViewFields[] = {
    {&TagEditParams::title, "TIT2", "title"},       {&TagEditParams::artist, "TPE1", "artist"},
    {&TagEditParams::album, "TALB", "album"},       {&TagEditParams::year, "TDRC", "year"},
    {&TagEditParams::track, "TRCK", "track"},       {&TagEditParams::genre, "TCON", "genre"},
    {&TagEditParams::comment, "COMM::", "comment"}, {&TagEditParams::originalArtist, "TOPE", nullptr},
    {&TagEditParams::composer, "TCOM", nullptr},    {&TagEditParams::lyrics, "USLT::", nullptr},
    {&TagEditParams::link, "WXXX:", nullptr},       {&TagEditParams::copyright, "TCOP", nullptr},
    {&TagEditParams::encodedBy, "TENC", nullptr},
};

// What mutagen shows for a field the task wrote with `value`: a genre entry as
// its name, a text as the view flattens it.
std::string ShownV2(const ViewField& field, const std::string& value) {
    // A genre value such as "17.Rock" is turned into its number's name. Only the part after the
    // first '.' is kept, since mutagen's genres list shows the bare name.
    if (field.param == &TagEditParams::genre) {
        const std::string number = TagGenreNumberText(value);
        const std::string name = GenreName(number);
        // With no '.', find returns npos, npos + 1 wraps to 0, and the whole name is kept.
        return name.substr(name.find('.') + 1);
    }
    // Escapes the text the same way as flat() in the view script: a backslash becomes two and a
    // newline becomes "\n". So "a\nb" is compared as the four characters a, \, n, b.
    std::string out;
    for (const char c : value) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string ShownV1(const ViewField& field, const std::string& value) {
    // The view prints the genre byte as a decimal number, so the expected text is the genre's
    // number, e.g. "17" for "17.Rock".
    if (field.param == &TagEditParams::genre) return TagGenreNumberText(value);
    if (field.param == &TagEditParams::track) {
        // Only the leading number counts, so "3/12" is expected as track 3.
        const long track = LeadingWholeNumber(value);
        // One byte holds the track, and the view prints a track only when it is not zero, so 0 or
        // anything above 255 means no track line is expected.
        return track > 0 && track <= 255 ? std::to_string(track) : std::string();
    }
    return value;
}

// What ffmpeg makes of every file of a folder: per file, the digest of the audio
// it decodes ("MD5=...") and the tags it reads, in its metadata file form. Empty
// where ffmpeg is not installed.
std::map<std::string, std::vector<std::string>> FfmpegViews(const std::string& folder) {
    // For each file, prints "file NAME" and then runs ffmpeg on the file's first audio stream.
    // That writes the stream's MD5 line and the metadata file to standard output, and -v fatal
    // keeps other messages out. ViewByFile then splits the output by file.
    return ViewByFile(RunCommand("cd '" + folder +
                                 "' && for f in *; do echo \"file $f\"; ffmpeg -nostdin -v fatal -i \"$f\" "
                                 "-map 0:a:0 -f md5 - -map_metadata 0 -f ffmetadata - 2>&1; done"));
}

// A line of ffmpeg's metadata file: its special characters escaped.
std::string FfmpegMetadataLine(const std::string& key, const std::string& value) {
    // In ffmpeg's metadata file, '=', ';', '#', '\\' and newline are escaped with a backslash. So
    // title "a=b" is expected as the line "title=a\=b".
    std::string line = key + "=";
    for (const char c : value) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') line += '\\';
        line += c;
    }
    return line;
}

// The fixtures: MPEG audio with the tag layouts players meet.
std::map<std::string, std::string> PlayerFixtures() {
    using namespace std::string_literals;
    std::string picture = "\x89PNG\r\n\x1a\n";
    // The values run 0 to 250 and repeat, so this part holds no 0xFF byte and unsynchronisation
    // leaves it alone.
    for (int i = 0; i < 3000; ++i) picture += static_cast<char>(i % 251);
    picture += "\xFF\xE0\xFF\x00\xFF"s;  // bytes unsynchronisation changes
    // APIC content: text encoding 0, the MIME type ended by NUL, picture type 3, the description
    // "Cover" ended by NUL, then the picture data.
    const std::string apic = "\0image/png\0\3Cover\0"s + picture;
    // The 0xFF 0xE0 pair inside this frame, unknown to mutagen, makes unsynchronisation change its
    // bytes, which the view compares as they lie.
    const std::string unknown = "\x01\x02\xFF\xE0 unknown"s;
    // Each replace swaps a span for text of the same length (9 bytes of artist at 33, 10 bytes of
    // comment at 97), so the block stays 128 bytes.
    const std::string v1 = [] {
        std::string block = Id3v1Block("Old v1 Title", 4, 13);
        block.replace(33, 9, "v1 Artist");
        block.replace(97, 10, "v1 comment");
        return block;
    }();
    // zlib's "\0zip\0compressed value" (21 bytes) and "\0Zipped Composer" (16).
    const std::string zippedText =
        "\x78\x9C\x63\xA8\xCA\x2C\x60\x48\xCE\xCF\x2D\x28\x4A\x2D\x2E\x4E\x4D\x51\x28\x4B\xCC\x29\x4D\x05\x00\x50\xE0\x07\xC6"s;
    // Used with frame flag 0x0080 in version 2.3, where the content begins with a 4-byte size (16,
    // as above) and the rest is the zlib data.
    const std::string zippedComposer =
        "\x78\x9C\x63\x88\xCA\x2C\x28\x48\x4D\x51\x70\xCE\xCF\x2D\xC8\x2F\x4E\x2D\x02\x00\x2D\x93\x05\xD5"s;
    // A chapter whose title frame is longer than 127 bytes, where a version 2.4
    // size differs from a version 2.3 one.
    const std::string chapter = "ch1\0"s + BigEndian32(0) + BigEndian32(1000) + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s +
                                FrameV24("TIT2", "\x03" + std::string(200, 'c')) +
                                FrameV24("TIT3",
                                         "\x03"
                                         "Sub ✓");
    // The APEv2 tag must come through every task untouched, item by item.
    const std::string ape = ApeV2Tag({{"Title", "APE title"}, {"Artist", "APE artist"}, {"Comment", "keep me"}});
    // The title in UTF-16 after the FF FE byte order mark, little-endian.
    const std::string utf16Title = "\x01\xFF\xFE"s + "O\0l\0d\0 \0T\0i\0t\0l\0e\0"s;

    // The frames include two comments without a description (chi and eng) and one with the
    // description "iTunNORM", and two lyrics frames, one with the description "verse". So a write
    // must replace one of each kind and keep the rest.
    const std::string v23Frames = FrameV23("TIT2", utf16Title) + FrameV23("TPE1", "\0Old Artist"s) +
                                  FrameV23("TYER",
                                           "\0"
                                           "1999"s) +
                                  FrameV23("TCON", "\0(13)Pop"s) + FrameV23("COMM", "\0chi\0old comment"s) +
                                  FrameV23("COMM", "\0eng\0"s + "kept") +
                                  FrameV23("COMM", "\0engiTunNORM\0"s + " 000001") +
                                  FrameV23("USLT", "\0eng\0old words"s) + FrameV23("USLT", "\0chiverse\0"s + "kept") +
                                  FrameV23("WXXX", "\0home\0http://kept/"s) + FrameV23("APIC", apic) +
                                  FrameV23("TXXX", "\0mood\0calm"s) + FrameV23("PRIV", "owner\0\xFF\x00\x01"s) +
                                  FrameV23("XTST", unknown) + FrameV23("TXXX", BigEndian32(21) + zippedText, 0x0080) +
                                  FrameV23("TCOM", BigEndian32(16) + zippedComposer, 0x0080);
    // Version 2.4 frames, each unsynchronised on its own when `unsync` says so.
    const auto v24Frames = [&](bool unsync) {
        // When unsync is set, each frame's content is unsynchronised and its frame flag 0x0002 is
        // set, as version 2.4 does it frame by frame.
        const auto frame = [&](std::string_view id, const std::string& content, std::uint16_t flags = 0) {
            return unsync ? FrameV24(id, Unsynchronise(content), flags | 0x0002) : FrameV24(id, content, flags);
        };
        // TALB sets the data length flag 0x0001, with syncsafe length 6 for "\x03Album". The
        // second compressed TXXX uses 0x0009, compression plus data length, with length 21. The
        // literals are split where a hex digit would join an escape.
        return frame("TIT2", "\x03Grüße") + frame("TPE1", "\x03One\0Артист"s) +
               frame("TDRC",
                     "\x03"
                     "2011-05-03") +
               frame("TCON", "\x03Rock") +
               frame("COMM",
                     "\x03"
                     "eng\0note ✓"s) +
               frame("COMM",
                     "\x03"
                     "deu"
                     "Beschreibung\0kept"s) +
               frame("TALB",
                     Syncsafe32(6) +
                         "\x03"
                         "Album",
                     0x0001) +
               frame("APIC", "\x03image/png\0\3Bild ✓\0"s + picture) + frame("TXXX", "\x03key\0wert ✓"s) +
               frame("XTST", unknown) + frame("TXXX", Syncsafe32(21) + zippedText, 0x0009) + frame("CHAP", chapter);
    };
    // Version 2.2 frames with 3-letter identifiers, among them a track "1/9" and a PIC frame with
    // image format "PNG".
    const std::string v22Frames = FrameV22("TT2", "\0Old Song"s) +
                                  FrameV22("TP1",
                                           "\x01\xFF\xFE"
                                           "B\0a\0n\0d\0"s) +
                                  FrameV22("COM", "\0eng\0two-two"s) + FrameV22("COM", "\0engnote\0kept"s) +
                                  FrameV22("TCO", "\0(17)"s) +
                                  FrameV22("TYE",
                                           "\0"
                                           "1999"s) +
                                  FrameV22("TRK",
                                           "\0"
                                           "1/9"s) +
                                  FrameV22("PIC", "\0PNG\3\0"s + picture);
    // A version 2.3 extended header: its size (6), flags, the padding size.
    const std::string v23Extended = BigEndian32(6) + std::string(2, '\0') + BigEndian32(0);
    // A version 2.4 extended header: its syncsafe size (6), one flag byte, no flags.
    const std::string v24Extended = Syncsafe32(6) + "\x01\x00"s;
    // The unsynchronised frames are built once because both the tag and its footer need their
    // size.
    const std::string v24Unsync = v24Frames(true);
    // The footer repeats header bytes 3 to 9 (version, flags, size) after "3DI". Flags 0x90 mark
    // unsynchronisation (0x80) and a footer (0x10), and the size is that of the unsynchronised
    // frames.
    const std::string v24Footer = "3DI" + TagV2(4, 0x90, "", static_cast<std::int64_t>(v24Unsync.size())).substr(3, 7);

    // Fourteen files: no tag, ID3v1 only, APEv2 with and without ID3v1, and ID3v2 of versions 2.2
    // to 2.4 with padding, none, an extended header, unsynchronisation, zeros after the tag, a
    // footer and plain sizes. The last file's tag is larger than its audio.
    return {
        {"none.mp3", MpegFrames(8)},
        {"v1.mp3", MpegFrames(8, 1) + v1},
        {"ape.mp3", MpegFrames(8, 2) + ape},
        {"ape_v1.mp3", MpegFrames(8, 3) + ape + v1},
        {"v22.mp3", TagV2(2, 0, v22Frames + std::string(64, '\0')) + MpegFrames(8, 4)},
        {"v23.mp3", TagV2(3, 0, v23Frames + std::string(500, '\0')) + MpegFrames(8, 5) + v1},
        {"v23_no_padding.mp3", TagV2(3, 0, v23Frames) + MpegFrames(8, 6) + ape},
        {"v23_extended.mp3", TagV2(3, 0x40, v23Extended + v23Frames) + MpegFrames(8, 7)},
        {"v23_unsync.mp3", TagV2(3, 0x80, Unsynchronise(v23Frames)) + MpegFrames(8, 8)},
        {"v23_zeros_after.mp3", TagV2(3, 0, v23Frames) + std::string(300, '\0') + MpegFrames(8, 9)},
        {"v24.mp3", TagV2(4, 0x40, v24Extended + v24Frames(false) + std::string(200, '\0')) + MpegFrames(8, 10) + v1},
        {"v24_footer_unsync.mp3", TagV2(4, 0x90, v24Unsync) + v24Footer + MpegFrames(8, 11) + ape + v1},
        // Version 2.4 frames with plain sizes, as some writers gave them.
        {"v24_plain_sizes.mp3",
         TagV2(4, 0,
               FrameV23("TIT2", "\x03Plain"s) + FrameV23("APIC", "\x03image/png\0\3Bild\0"s + picture) +
                   FrameV23("TXXX", "\x03key\0wert ✓"s) + std::string(100, '\0')) +
             MpegFrames(8, 13)},
        {"tag_larger_than_audio.mp3",
         TagV2(3, 0, v23Frames + FrameV23("APIC", "\0image/jpeg\0\4\0"s + picture + picture + picture)) +
             MpegFrames(2, 12)},
    };
}

// The values of one write task, field by field.
struct ValueSet {
    // Shown by SCOPED_TRACE to name the set in failures.
    const char* what;
    bool writeV1 = false;
    bool writeV2 = false;
    // Each pair names a field of the parameters and the value to give it. Fields left out stay as
    // a new TagEditParams has them.
    std::vector<std::pair<std::optional<std::string> TagEditParams::*, std::string>> values;

    TagEditParams Params() const {
        TagEditParams params;
        params.writeV1 = writeV1;
        params.writeV2 = writeV2;
        // An empty string still gives the optional a value, which is how a set asks for a field to
        // be cleared rather than left alone.
        for (const auto& [field, value] : values) params.*field = value;
        return params;
    }
};

std::vector<ValueSet> PlayerValueSets() {
    using P = TagEditParams;
    // Each "长" is 3 bytes in UTF-8, so the title is 6000 bytes, far beyond any ID3v1 field.
    std::string longTitle;
    for (int i = 0; i < 2000; ++i) longTitle += "长";
    // 3000 lines of lyrics, each ending in a newline, which the view escapes as "\n".
    std::string longLyrics;
    for (int i = 0; i < 3000; ++i) longLyrics += "第" + std::to_string(i) + "行 line\n";
    // Six sets. The 28-byte comment of the ID3v1 set fills bytes 97 to 124 exactly, leaving room
    // for the track byte.
    return {
        {"ASCII in both versions",
         true,
         true,
         {{&P::title, "New Title"},
          {&P::artist, "New Artist"},
          {&P::album, "New Album"},
          {&P::year, "2009"},
          {&P::track, "3/12"},
          {&P::genre, "17.Rock"},
          {&P::comment, "new comment"},
          {&P::originalArtist, "Original"},
          {&P::composer, "Composer"},
          {&P::lyrics, "line one\nline two"},
          {&P::link, "http://example.org/a"},
          {&P::copyright, "(c) 2009"},
          {&P::encodedBy, "Encoder"}}},
        {"Chinese in both versions",
         true,
         true,
         {{&P::title, "月亮代表我的心"},
          {&P::artist, "邓丽君"},
          {&P::album, "中文专辑"},
          {&P::track, "7"},
          {&P::genre, "13.Pop"},
          {&P::comment, "中文注释"},
          {&P::composer, "翁清溪"},
          {&P::lyrics, "你问我爱你有多深\n我爱你有几分"}}},
        {"ID3v1 only",
         true,
         false,
         {{&P::title, "Only v1 Title"},
          {&P::year, "1987"},
          {&P::track, "9"},
          {&P::genre, "13.Pop"},
          {&P::comment, "twenty-eight bytes of commen"}}},
        {"characters beyond the BMP",
         false,
         true,
         {{&P::title, "𝄞 Music 🎵"},
          {&P::artist, "𠀀𠀁 Ext-B"},
          {&P::album, "Ünïcödé"},
          {&P::comment, "😀 note"},
          {&P::lyrics, "🎶\n𝄢"}}},
        {"fields cleared",
         false,
         true,
         {{&P::title, ""},
          {&P::album, "Only Album"},
          {&P::year, ""},
          {&P::genre, ""},
          {&P::comment, ""},
          {&P::lyrics, ""}}},
        {"very long values",
         false,
         true,
         {{&P::title, longTitle},
          {&P::genre, "147.Synthpop"},
          {&P::comment, std::string(5000, 'c')},
          {&P::lyrics, longLyrics}}},
    };
}

TEST_F(TagPeers, EveryWrittenFieldReadsBackInOtherPlayersAndNothingElseChanges) {
    if (!HasMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    // Both ffmpeg tools must be found. Otherwise every ffmpeg check below is left out.
    const bool ffmpeg = !RunCommand("command -v ffprobe && command -v ffmpeg").empty();
    for (const auto& [name, bytes] : PlayerFixtures()) {
        std::ofstream(work + "/" + name, std::ios::binary) << bytes;
        List(name);
    }
    // The player view of every fixture before any write. Each value set is compared with it,
    // because undo after each set gives back the same files.
    const auto before = ViewByFile(Python(dir, kPlayerView, work));
    // Any line before the first "file" line means the view script failed, and its first line is
    // shown.
    ASSERT_EQ(before.count("(script)"), 0u) << before.at("(script)")[0];
    const auto decodedBefore = ffmpeg ? FfmpegViews(work) : std::map<std::string, std::vector<std::string>>{};
    for (const ValueSet& values : PlayerValueSets()) {
        SCOPED_TRACE(values.what);
        const TagEditParams params = values.Params();
        // A preview touches nothing.
        CopyTreeAside(work, dir / "preview");
        // false runs the task as a preview, which must leave every byte of the folder as it was.
        run.Run(kTaskId3Write, TaskParameters::Of(params), false);
        ExpectSameTree(dir / "preview", work);
        // The preview copy is removed so the next set copies into an empty place.
        std::filesystem::remove_all(dir / "preview");

        // The view keys this set writes. Only these may differ from the view before.
        std::vector<std::string> v2Keys;
        std::vector<std::string> v1Keys;
        for (const ViewField& field : kViewFields) {
            // A field the set leaves unset is not written, so its lines must read as before.
            if (!(params.*field.param)) continue;
            if (params.writeV2) v2Keys.push_back(field.v2Key);
            if (params.writeV1 && field.v1Label != nullptr) v1Keys.push_back(field.v1Label);
        }
        WriteThenUndo(params, [&] {
            const auto after = ViewByFile(Python(dir, kPlayerView, work));
            const auto decodedAfter = ffmpeg ? FfmpegViews(work) : std::map<std::string, std::vector<std::string>>{};
            for (const auto& [name, was] : before) {
                SCOPED_TRACE(name);
                ASSERT_EQ(after.count(name), 1u);
                const std::vector<std::string>& now = after.at(name);
                // Every frame and field the write did not set, the APEv2 tag and
                // the audio read exactly as before.
                std::vector<std::string> keys = v2Keys;
                keys.insert(keys.end(), v1Keys.begin(), v1Keys.end());
                // Everything else must be identical, including the audio digest, the APEv2 items
                // and the MPEG stream line, which WithoutKeys never drops.
                EXPECT_EQ(WithoutKeys(now, keys), WithoutKeys(was, keys));
                for (const ViewField& field : kViewFields) {
                    const auto& value = params.*field.param;
                    if (!value) continue;
                    SCOPED_TRACE(field.v2Key);
                    const std::string key = field.v2Key;
                    if (params.writeV2) {
                        // For a prefix key, "val COMM::" matches every comment without a
                        // description, in any language.
                        const std::vector<std::string> shown = Only(now, "val " + key);
                        const std::vector<std::string> shownBefore = Only(was, "val " + key);
                        if (key.ends_with(':')) {
                            // A comment, lyrics or link without a description: the
                            // first one is the field's, the others stay.
                            const std::size_t expected =
                                shownBefore.size() + (value->empty() ? 0 : 1) - (shownBefore.empty() ? 0 : 1);
                            EXPECT_EQ(shown.size(), expected) << ::testing::PrintToString(now);
                        } else {
                            // A frame with an exact key is there once when written, and gone when
                            // cleared.
                            EXPECT_EQ(shown.size(), value->empty() ? 0u : 1u) << ::testing::PrintToString(now);
                        }
                        if (!value->empty()) {
                            const std::string text = ShownV2(field, *value);
                            // The text after "val KEY ".
                            EXPECT_TRUE(std::ranges::any_of(
                                shown,
                                [&](const std::string& line) { return line.substr(line.find(' ', 4) + 1) == text; }))
                                << text << "\n"
                                << ::testing::PrintToString(shown);
                        }
                    }
                    if (params.writeV1 && field.v1Label != nullptr) {
                        const std::string shownV1 = ShownV1(field, *value);
                        // The trailing space keeps one label from matching another that begins
                        // with it. The lines must be exactly the expected one, or none when
                        // ShownV1 gives nothing.
                        const std::vector<std::string> lines = Only(now, std::string("v1 ") + field.v1Label + " ");
                        EXPECT_EQ(lines, shownV1.empty()
                                             ? std::vector<std::string>{}
                                             : std::vector{std::string("v1 ") + field.v1Label + " " + shownV1});
                    }
                }
                if (ffmpeg) {
                    // ffmpeg decodes the same audio, and reads the new texts.
                    const auto& decoded = decodedAfter.at(name);
                    // ffmpeg must decode the same audio before and after the write, and find
                    // exactly one stream to digest.
                    EXPECT_EQ(Only(decoded, "MD5="), Only(decodedBefore.at(name), "MD5="));
                    EXPECT_EQ(Only(decoded, "MD5=").size(), 1u) << ::testing::PrintToString(decoded);
                    for (const auto& [key, value] :
                         {std::pair{"title", params.title}, std::pair{"artist", params.artist},
                          std::pair{"album", params.album}, std::pair{"track", params.track}}) {
                        // Only values that are set, not empty, and written to ID3v2 are looked for
                        // in ffmpeg's metadata.
                        if (!value || value->empty() || !params.writeV2) continue;
                        const std::string line = FfmpegMetadataLine(key, *value);
                        EXPECT_NE(std::ranges::find(decoded, line), decoded.end()) << line << "\n"
                                                                                   << ::testing::PrintToString(decoded);
                    }
                }
            }
        });
        // The undo copy is removed so the next set's RunThenUndo copies into an empty place.
        std::filesystem::remove_all(dir / "before");
    }
}

// The copy and convert tasks over the same files: what they may change aside,
// every frame, field, APEv2 item and audio byte reads as before, copied and
// converted texts read back in mutagen, and undo gives back every file.
TEST_F(TagPeers, CopyAndConvertChangeOnlyTheirFields) {
    if (!HasMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    for (const auto& [name, bytes] : PlayerFixtures()) {
        std::ofstream(work + "/" + name, std::ios::binary) << bytes;
        List(name);
    }
    const auto before = ViewByFile(Python(dir, kPlayerView, work));
    // All seven ID3v1 fields, in the labels the view prints.
    const std::vector<std::string> v1Keys = {"title", "artist", "album", "year", "comment", "track", "genre"};
    // The version 2.4 keys of the seven fields ID3v1 also has, which copy tasks can move between
    // the tags.
    const std::vector<std::string> v2Common = {"TIT2", "TPE1", "TALB", "TDRC", "COMM::", "TRCK", "TCON"};
    std::vector<std::string> v2All = v2Common;
    for (const char* key : {"TOPE", "TCOM", "USLT::", "WXXX:", "TCOP", "TENC"}) v2All.push_back(key);
    // a is taken by value, so each call returns a new list and leaves its arguments unchanged.
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The text of a view line ("v1 title X", "val TIT2 X"): X.
    const auto textOf = [](const std::vector<std::string>& lines,
                           const std::string& prefix) -> std::optional<std::string> {
        for (const std::string& line : lines) {
            if (line.starts_with(prefix)) return line.substr(prefix.size());
        }
        return std::nullopt;
    };
    // Upper case over both tags, so the convert case may change every field the write task knows.
    TagConvertParams upper;
    upper.options.letters = LetterConversion::Upper;
    upper.convertV1 = true;
    upper.convertV2 = true;
    struct Case {
        const char* what;
        int task;
        TaskParameters parameters;
        // Lines of these keys are left out of the comparison, and everything else must read as
        // before.
        std::vector<std::string> keys;  // what the task may change
        // Checks a file's view after the run against its view before.
        std::function<void(const std::vector<std::string>& was, const std::vector<std::string>& now)> check;
    };
    const Case cases[] = {
        {"v1 copied to v2", kTaskId3Copy, TaskParameters::Of(TagCopyMode::V1ToV2), v2Common,
         [&](const auto& was, const auto& now) {
             // Checked only where the file had both an ID3v1 title and an ID3v2 title before the
             // copy.
             const auto title = textOf(was, "v1 title ");
             if (title && textOf(was, "val TIT2 ")) {
                 EXPECT_EQ(textOf(now, "val TIT2 "), title);
             }
         }},
        {"v2 copied to v1", kTaskId3Copy, TaskParameters::Of(TagCopyMode::V2ToV1), v1Keys,
         [&](const auto& was, const auto& now) {
             // Where the copy went through (its year fits), ID3v1 holds the title.
             if (textOf(now, "v1 title ") != textOf(was, "v1 title ")) {
                 EXPECT_EQ(textOf(now, "v1 title "), textOf(was, "val TIT2 "));
             }
         }},
        {"v1 and v2 exchanged", kTaskId3Copy, TaskParameters::Of(TagCopyMode::Exchange), join(v1Keys, v2Common),
         [](const auto&, const auto&) {}},
        {"v1 and v2 completed", kTaskId3Copy, TaskParameters::Of(TagCopyMode::Complement), join(v1Keys, v2Common),
         [](const auto&, const auto&) {}},
        {"both converted to upper case", kTaskId3Convert, TaskParameters::Of(upper), join(v1Keys, v2All),
         [&](const auto& was, const auto& now) {
             // A file without either tag fails: an empty tag is never written, and
             // neither is the other tag of its row.
             const auto holds = [&](const char* prefix) {
                 return std::ranges::any_of(was, [&](const std::string& line) { return line.starts_with(prefix); });
             };
             if (!holds("v1 ") || !holds("v2 ")) {
                 EXPECT_EQ(now, was);
                 return;
             }
             for (const char* prefix : {"val TIT2 ", "v1 title "}) {
                 const auto title = textOf(was, prefix);
                 if (!title) continue;
                 std::string expected = *title;
                 // The cast keeps bytes above 127 from reaching toupper as negative values. In the
                 // C locale, only a to z change, so multi-byte UTF-8 text keeps its bytes.
                 for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                 EXPECT_EQ(textOf(now, prefix), expected) << prefix;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs on the fixtures as they were, because undo after each case gives back
        // every file.
        RunThenUndo(c.task, c.parameters, [&] {
            const auto after = ViewByFile(Python(dir, kPlayerView, work));
            for (const auto& [name, was] : before) {
                SCOPED_TRACE(name);
                ASSERT_EQ(after.count(name), 1u);
                EXPECT_EQ(WithoutKeys(after.at(name), c.keys), WithoutKeys(was, c.keys));
                // Beyond the comparison, the case's own check holds copied or converted text up
                // against the file's view before.
                c.check(was, after.at(name));
            }
        });
        // The undo copy is removed so the next case's RunThenUndo copies into an empty place.
        std::filesystem::remove_all(dir / "before");
    }
}

}  // namespace
}  // namespace varnel
