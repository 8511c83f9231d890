/*
 * Tests the ID3v2 reader and writer, and the frames the writer builds from an Id3v2Tag. Reading
 * accepts version 2.2, 2.3 and 2.4 tags with unsynchronisation, extended headers, footers and
 * several text encodings. Writing always produces a version 2.3 tag: it replaces only the frames
 * of fields that changed, keeps or converts every other frame, and reuses the old tag's room when
 * the new frames fit. Further cases cover the field rules for year, genre and comments, headers
 * that are refused and never overwritten, empty records, display text and a mutation fuzz run of
 * the reader.
 */
#include "id3/id3v2_tag.h"

#include <cerrno>
#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "id3/id3v2_frames.h"
#include "id3/tag_file.h"
#include "id3_fixtures.h"
#include "support/mutation_fuzz.h"
#include "support/temp_dir.h"
#include "support/written_id3v2_frames.h"

namespace varnel {
namespace {

using namespace varnel::testing;

const std::string kGbkSong("\xB8\xE8", 2);  // 歌

// An empty file gets a version 3 header, one TIT2 frame and padding. The frame is the id, a 4-byte
// size of 3 and two flag bytes, then encoding 0 and "AB", 13 bytes in all. With 126 padding bytes
// the file is 10 + 13 + 126 = 149 bytes.
TEST(Id3v2Tag, WorkedExampleByteForByte) {
    Id3v2Tag tag;
    tag.title = "AB";
    TempDir dir;
    dir.Write("a.mp3", "");
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag));
    const std::string bytes = dir.Read("a.mp3");
    const std::string expected = std::string("ID3\x03\x00\x00\x00\x00\x00\x17", 10) +
                                 std::string(
                                     "TIT2\x00\x00\x00\x03\x00\x00\x00"
                                     "AB",
                                     13) +
                                 std::string(126, '\0');
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 149u);
}

// Frames are written in a fixed order that is not the order of the fields. The year goes into both
// TDRC and TYER, and the genre number goes as "(17)". COMM and USLT carry the language "chi" and
// an empty description. The ASCII comment uses encoding 0, while the lyrics, not ASCII, use
// encoding 1 with a BOM before both the empty description and the text.
TEST(Id3v2Tag, FramesWrittenInOrderWithTheirContents) {
    Id3v2Tag tag;
    tag.title = "t";
    tag.year = "2009";
    tag.genre = "17";
    tag.comment = "c";
    tag.link = "http://x";
    tag.lyrics = "歌";
    const std::string frames = WrittenId3v2Frames(tag);
    const std::string expected = FrameV23("WXXX", std::string("\0\0http://x", 10)) +
                                 FrameV23("COMM", std::string("\0chi\0c", 6)) +
                                 FrameV23("USLT", std::string("\x01"
                                                              "chi\xFF\xFE\0\0\xFF\xFE\x4C\x6B",
                                                              12)) +
                                 FrameV23("TDRC", std::string("\0"
                                                              "2009",
                                                              5)) +
                                 FrameV23("TYER", std::string("\0"
                                                              "2009",
                                                              5)) +
                                 FrameV23("TCON", std::string("\0(17)", 5)) + FrameV23("TIT2", std::string("\0t", 2));
    EXPECT_EQ(frames, expected);
    // Any text that is not ASCII goes as UTF-16 with a byte-order mark.
    Id3v2Tag wide;
    wide.title = "é😀";
    // é becomes the two bytes E9 00, and the emoji, being outside the 16-bit range, takes a
    // four-byte surrogate pair.
    EXPECT_EQ(WrittenId3v2Frames(wide), FrameV23("TIT2", std::string("\x01\xFF\xFE\xE9\x00\x3D\xD8\x00\xDE", 9)));
    // A link holds ISO-8859-1 only: other characters go percent-encoded.
    Id3v2Tag link;
    link.link = "http://例.cn/é";
    // As the expected bytes show, é is also written as its two UTF-8 bytes, percent-encoded, and
    // so is the Chinese character.
    EXPECT_EQ(WrittenId3v2Frames(link), FrameV23("WXXX", std::string("\0\0http://%E4%BE%8B.cn/%C3%A9", 28)));
}

// A tag read as a file's first bytes.
Id3v2Tag Parsed(const std::string& bytes) {
    TempDir dir;
    dir.Write("a.mp3", bytes);
    Id3v2Tag tag;
    EXPECT_EQ(ReadId3v2Tag(dir / "a.mp3", tag), TagReadResult::Found);
    return tag;
}

TEST(Id3v2Tag, ReadsTheShapesOtherProgramsWrite) {
    const std::string utf16Title = std::string(
        "\x01\xFF\xFE"
        "A\0B\0",
        7);
    struct Case {
        const char* what;
        std::string tag;
        std::string title;
        std::string artist;
    };
    const std::string v23Body = FrameV23("TIT2", std::string("\0Title", 6)) + FrameV23("TPE1", std::string("\0"
                                                                                                           "Art",
                                                                                                           4));
    // The picture data holds FF D8, FF E0 and FF 00. Unsynchronise adds a zero after the last two
    // pairs only, since D8 is below E0, so the reader must remove exactly those zeros.
    const std::string picture = std::string("\0image/jpeg\0\3\0", 14) + std::string("\xFF\xD8\xFF\xE0\xFF\x00", 6);
    // Traced cases: in 2.4 the UTF-8 artist "a\0b" reads as "a", the text before its first
    // terminator. A 131-byte title gives the syncsafe size bytes 00 00 01 03, which read as a
    // plain size would be 259, so the reader must pick the syncsafe reading. A frame whose
    // declared 1000 bytes run past the tag is dropped while the artist before it is kept. The id
    // TIT2 inside a comment's text is not taken for a frame.
    const Case cases[] = {
        {"2.2",
         TagV2(2, 0,
               FrameV22("TT2", std::string("\0Title", 6)) + FrameV22("TP1", std::string("\0"
                                                                                        "Art",
                                                                                        4))),
         "Title", "Art"},
        {"2.3", TagV2(3, 0, v23Body + std::string(50, '\0')), "Title", "Art"},
        {"2.3 unsynchronised",
         TagV2(3, 0x80, Unsynchronise(FrameV23("APIC", picture) + FrameV23("TIT2", std::string("\0\xFF\xFF", 3)))),
         "\xC3\xBF\xC3\xBF", ""},
        {"2.3 extended header", TagV2(3, 0x40, BigEndian32(6) + std::string(6, '\0') + v23Body), "Title", "Art"},
        {"2.4 UTF-8 with a footer",
         TagV2(4, 0x10,
               FrameV24("TIT2", "\x03歌名") + FrameV24("TPE1", std::string("\x03"
                                                                           "a\0b",
                                                                           4))) +
             "3DI\x04" + std::string(6, '\0'),
         "歌名", "a"},
        {"2.4 extended header, frame unsynchronised",
         TagV2(4, 0x40,
               Syncsafe32(6) + std::string("\x01\0", 2) +
                   FrameV24("TIT2", Unsynchronise(std::string("\x00\xFF", 2)) + "", 0x0002)),
         "\xC3\xBF", ""},
        // As some writers did: plain sizes in a version 2.4 tag. The picture's size
        // (200) read as a syncsafe number would end it early.
        {"2.4 with plain frame sizes",
         TagV2(4, 0,
               FrameV23("APIC", picture + std::string(180, 'p')) + FrameV23("TIT2", "\x03歌名") +
                   FrameV23("TPE1", std::string("\x03"
                                                "Art",
                                                4)) +
                   std::string(30, '\0')),
         "歌名", "Art"},
        {"2.4 syncsafe sizes that read as plain ones too",
         TagV2(4, 0,
               FrameV24("TIT2", "\x03" + std::string(130, 't')) + FrameV24("TPE1", std::string("\x03"
                                                                                               "Art",
                                                                                               4))),
         std::string(130, 't'), "Art"},
        {"UTF-16 big-endian", TagV2(3, 0, FrameV23("TIT2", std::string("\x02\0A\0B", 5))), "AB", ""},
        {"UTF-16 with a BOM", TagV2(3, 0, FrameV23("TIT2", utf16Title)), "AB", ""},
        {"GBK", TagV2(3, 0, FrameV23("TIT2", std::string(1, '\0') + kGbkSong)), "歌", ""},
        {"Latin-1 that is no GBK", TagV2(3, 0, FrameV23("TIT2", std::string("\0Caf\xE9", 5))), "Café", ""},
        {"compressed frame skipped",
         TagV2(3, 0,
               FrameV23("TIT2", std::string("\0\0\0\5xx", 6), 0x0080) + FrameV23("TPE1", std::string("\0"
                                                                                                     "Art",
                                                                                                     4))),
         "", "Art"},
        {"frame larger than the tag",
         TagV2(3, 0,
               FrameV23("TPE1", std::string("\0"
                                            "Art",
                                            4)) +
                   BigEndian32(0) + "TIT2" + BigEndian32(1000) + std::string(2, '\0')),
         "", "Art"},
        {"letters inside a text are no frame",
         TagV2(3, 0,
               FrameV23("COMM", std::string("\0engTIT2\0\0\0\3\0\0\0x", 16)) +
                   FrameV23("TIT2", std::string("\0real", 5))),
         "real", ""},
    };
    // Each tag is followed by 20 audio bytes, so the reader must stop at the tag's declared end
    // rather than at the end of the file.
    for (const Case& c : cases) {
        const Id3v2Tag tag = Parsed(c.tag + MpegAudio(20));
        EXPECT_EQ(tag.marker, "ID3") << c.what;
        EXPECT_EQ(tag.title, c.title) << c.what;
        EXPECT_EQ(tag.artist, c.artist) << c.what;
    }
}

TEST(Id3v2Tag, FieldRules) {
    // Year from TYER before TDRC; genre numbers out of TCON; comments by description.
    struct Case {
        const char* what;
        std::string frames;
        std::string Id3v2Tag::*field;
        std::string value;
    };
    // Traced genre cases: "(17)Rock", "17", "Rock" and "(80)s" give a number. "classic rock"
    // matches table entry 1 despite case and the blank. "Indie Pop", "(RX)", "80s", "17 " and
    // "(17" are kept as written. For comments, an empty description wins over the iTunNORM one
    // that comes before it.
    const Case cases[] = {
        {"TYER first",
         FrameV23("TDRC", std::string("\0"
                                      "2001",
                                      5)) +
             FrameV23("TYER", std::string("\0"
                                          "1999",
                                          5)),
         &Id3v2Tag::year, "1999"},
        {"TDRC alone",
         FrameV23("TDRC", std::string("\0"
                                      "2001-02",
                                      8)),
         &Id3v2Tag::year, "2001-02"},
        {"(17)", FrameV23("TCON", std::string("\0(17)", 5)), &Id3v2Tag::genre, "17"},
        {"(17)Rock", FrameV23("TCON", std::string("\0(17)Rock", 9)), &Id3v2Tag::genre, "17"},
        {"17",
         FrameV23("TCON", std::string("\0"
                                      "17",
                                      3)),
         &Id3v2Tag::genre, "17"},
        {"a name of the table", FrameV23("TCON", std::string("\0Rock", 5)), &Id3v2Tag::genre, "17"},
        {"a name in other case and blanks", FrameV23("TCON", std::string("\0classic rock", 13)), &Id3v2Tag::genre, "1"},
        {"a name the table lacks", FrameV23("TCON", std::string("\0Indie Pop", 10)), &Id3v2Tag::genre, "Indie Pop"},
        {"a remix", FrameV23("TCON", std::string("\0(RX)", 5)), &Id3v2Tag::genre, "(RX)"},
        {"a text that starts with digits",
         FrameV23("TCON", std::string("\0"
                                      "80s",
                                      4)),
         &Id3v2Tag::genre, "80s"},
        {"digits and a blank",
         FrameV23("TCON", std::string("\0"
                                      "17 ",
                                      4)),
         &Id3v2Tag::genre, "17 "},
        {"an open parenthesis", FrameV23("TCON", std::string("\0(17", 4)), &Id3v2Tag::genre, "(17"},
        {"(80)s", FrameV23("TCON", std::string("\0(80)s", 6)), &Id3v2Tag::genre, "80"},
        {"UTF-16 genre",
         FrameV23("TCON", std::string("\x01\xFF\xFE(\0"
                                      "2\0)\0",
                                      9)),
         &Id3v2Tag::genre, "2"},
        {"comment in eng", FrameV23("COMM", std::string("\0eng\0text", 9)), &Id3v2Tag::comment, "text"},
        {"comment after its description", FrameV23("COMM", std::string("\0engdesc\0text", 13)), &Id3v2Tag::comment,
         "text"},
        {"the undescribed comment wins",
         FrameV23("COMM", std::string("\0engiTunNORM\0 0001", 18)) + FrameV23("COMM", std::string("\0eng\0mine", 9)),
         &Id3v2Tag::comment, "mine"},
        {"UTF-16 comment",
         FrameV23("COMM", std::string("\x01"
                                      "eng\xFF\xFE\0\0\xFF\xFEh\0i\0",
                                      14)),
         &Id3v2Tag::comment, "hi"},
        {"lyrics", FrameV23("USLT", std::string("\0chi\0la la", 10)), &Id3v2Tag::lyrics, "la la"},
        {"link", FrameV23("WXXX", std::string("\0\0http://a", 10)), &Id3v2Tag::link, "http://a"},
        {"encoded by", FrameV23("TENC", std::string("\0enc", 4)), &Id3v2Tag::encodedBy, "enc"},
    };
    // Each case wraps its frames in a version 2.3 tag and compares one field, chosen through a
    // member pointer.
    for (const Case& c : cases) EXPECT_EQ(Parsed(TagV2(3, 0, c.frames)).*c.field, c.value) << c.what;
}

TEST(Id3v2Tag, LongGenreTextIsReadInOnePass) {
    // 200 KB of genre text: read in one pass, a number near its end is not
    // searched for (a byte-by-byte search took a minute), and the text is kept.
    const std::string text = std::string(200 * 1024, 'x') + "(17)";
    const Id3v2Tag named = Parsed(TagV2(3, 0, FrameV23("TCON", '\0' + text)));
    EXPECT_EQ(named.genre, text);
    // 204800 nines inside parentheses read as 2147483647, the largest 32-bit int, rather than
    // overflowing.
    const Id3v2Tag number =
        Parsed(TagV2(3, 0, FrameV23("TCON", std::string("\0(", 2) + std::string(200 * 1024, '9') + ")")));
    EXPECT_EQ(number.genre, "2147483647");
}

// Headers the reader refuses give Unreadable, and a write to such a file is refused with every
// byte kept. Only the Absent cases, where there is no ID3v2 tag, may be written. In every case the
// tag read stays at its defaults.
TEST(Id3v2Tag, UntrustedHeadersReadAsUnreadableAndAreNeverWritten) {
    TempDir dir;
    const std::string audio = MpegAudio(400);
    const std::string good = TagV2(3, 0, FrameV23("TIT2", std::string("\0x", 2)));
    struct Case {
        const char* what;
        std::string bytes;
        TagReadResult read;
    };
    std::string badSize = good;
    // Byte 8 is the third size byte. Syncsafe bytes keep their top bit clear, so 0x80 makes the
    // size unreadable.
    badSize[8] = '\x80';
    std::string badVersion = good;
    badVersion[3] = 5;
    const Case cases[] = {
        {"size byte from 0x80", badSize + audio, TagReadResult::Unreadable},
        {"version 5", badVersion + audio, TagReadResult::Unreadable},
        {"size beyond the file", TagV2(3, 0, "", 100000) + audio, TagReadResult::Unreadable},
        {"truncated tag", good.substr(0, good.size() - 1), TagReadResult::Unreadable},
        {"no tag", audio, TagReadResult::Absent},
        {"empty file", "", TagReadResult::Absent},
        {"only an ID3v1 tag", Id3v1Block("x", 1, 1), TagReadResult::Absent},
    };
    Id3v2Tag title;
    title.title = "new";
    for (const Case& c : cases) {
        dir.Write("f.mp3", c.bytes);
        Id3v2Tag tag;
        EXPECT_EQ(ReadId3v2Tag(dir / "f.mp3", tag), c.read) << c.what;
        EXPECT_EQ(tag, Id3v2Tag{}) << c.what;
        const bool written = WriteId3v2Tag(dir / "f.mp3", title).has_value();
        EXPECT_EQ(written, c.read == TagReadResult::Absent) << c.what;
        if (!written) {
            EXPECT_EQ(dir.Read("f.mp3"), c.bytes) << c.what;
        }
    }
    // A missing file gives ENOENT and the write does not create it.
    const auto missingWritten = WriteId3v2Tag(dir / "missing.mp3", title);
    ASSERT_FALSE(missingWritten);
    EXPECT_EQ(missingWritten.error().code, ENOENT);
    EXPECT_EQ(missingWritten.error().message, "无法打开文件: 文件或文件夹不存在");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.mp3"));
}

// The old tag holds a title, a picture larger than 200 KB, a TXXX, a described comment, an
// undescribed comment and 500 zero bytes. The write sets a new title and adds an artist. It clears
// the comment, which removes only the undescribed COMM, and must keep the picture, TXXX and
// described comment byte for byte.
TEST(Id3v2Tag, WriteKeepsOtherFramesAndTheAudio) {
    TempDir dir;
    const std::string audio = MpegAudio(3000);
    std::string picture = std::string("\0image/jpeg\0\3\0", 14);
    for (int i = 0; i < 200 * 1024; ++i) picture += static_cast<char>(i * 31);  // larger than any first read
    const std::string keptPicture = FrameV23("APIC", picture);
    const std::string keptText = FrameV23("TXXX", std::string("\0key\0value", 10));
    const std::string keptComment = FrameV23("COMM", std::string("\0engiTunNORM\0 01", 16));
    const std::string old = TagV2(3, 0,
                                  FrameV23("TIT2", std::string("\0old", 4)) + keptPicture + keptText + keptComment +
                                      FrameV23("COMM", std::string("\0eng\0old comment", 16)) + std::string(500, '\0'));
    dir.Write("a.mp3", old + audio);

    Id3v2Tag tag;
    ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", tag), TagReadResult::Found);
    EXPECT_EQ(tag.title, "old");
    EXPECT_EQ(tag.comment, "old comment");
    tag.title = "new";
    tag.comment.clear();
    tag.artist = "歌";
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag));

    // The new frames fit the old tag: written in its place, the rest padding.
    const std::string file = dir.Read("a.mp3");
    const std::string frames = FrameV23("TPE1", std::string("\x01\xFF\xFE\x4C\x6B", 5)) +
                               FrameV23("TIT2", std::string("\0new", 4)) + keptPicture + keptText + keptComment;
    // The new frames plus the header are smaller than the old tag, so the write takes the in-place
    // path and the padding fills out the old size.
    ASSERT_LT(frames.size() + 10, old.size());
    EXPECT_TRUE(file == TagV2(3, 0, frames + std::string(old.size() - 10 - frames.size(), '\0')) + audio);
    Id3v2Tag back;
    ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", back), TagReadResult::Found);
    EXPECT_EQ(back.title, "new");
    EXPECT_EQ(back.artist, "歌");
    EXPECT_EQ(back.comment, " 01");  // the described comment is all that is left

    // Writing again over the file's own tag: the zero bytes it left are not piled up.
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", back));
    EXPECT_TRUE(dir.Read("a.mp3") == file);
    ASSERT_TRUE(PutBackId3v2Tag(dir / "a.mp3", Id3v2Tag{}, Id3v2Room{}));  // no marker: the tag is removed
    EXPECT_TRUE(dir.Read("a.mp3") == audio);
}

// UTF-16 with a byte-order mark, as frames hold it.
std::string Utf16(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return bytes;
}

TEST(Id3v2Tag, WriteReplacesOnlyTheFramesOfTheFieldsItChanges) {
    TempDir dir;
    const std::string audio = MpegAudio(500);
    // An empty description: the mark followed by a two-byte UTF-16 terminator.
    const std::string none = Utf16(u"") + std::string(2, '\0');
    const std::string title = FrameV23("TIT2", "\x01" + Utf16(u"月亮代表我的心"));
    // The artist holds two values split by a UTF-16 terminator, and only the first is read.
    const std::string artist = FrameV23("TPE1", "\x01" + Utf16(u"邓丽君") + std::string(2, '\0') + Utf16(u"Teresa"));
    const std::string genre = FrameV23("TCON", std::string("\0Pop", 4));
    const std::string german = FrameV23("COMM", std::string("\x01"
                                                            "deu",
                                                            4) +
                                                    none + Utf16(u"Schön"));
    const std::string chinese = FrameV23("COMM", std::string("\x01"
                                                             "chi",
                                                             4) +
                                                     none + Utf16(u"中文"));
    const std::string described = FrameV23("COMM", std::string("\0engiTunNORM\0 01", 16));
    const std::string english = FrameV23("USLT", std::string("\0eng\0words", 10));
    const std::string lyrics = FrameV23("USLT", std::string("\x01"
                                                            "chi",
                                                            4) +
                                                    none + Utf16(u"歌词"));
    const std::string others = FrameV23("TXXX", std::string("\0key\0value", 10)) +
                               FrameV23("APIC", std::string("\0image/png\0\3\0\x89PNG", 17)) +
                               FrameV23("PRIV", std::string("owner\0\xFF\x00", 8)) + FrameV23("XYZW", "?");
    // When read, the comment comes from the first undescribed COMM (deu) and the lyrics from the
    // first USLT (eng). The genre "Pop" is found by name as 13.
    const std::string old = title + artist + genre + german + chinese + described + english + lyrics + others;
    dir.Write("a.mp3", TagV2(3, 0, old) + audio);

    Id3v2Tag tag;
    ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", tag), TagReadResult::Found);
    EXPECT_EQ(tag.artist, "邓丽君");
    EXPECT_EQ(tag.genre, "13");  // by its name
    EXPECT_EQ(tag.comment, "Schön");
    EXPECT_EQ(tag.lyrics, "words");

    struct Step {
        const char* what;
        std::string Id3v2Tag::*field;
        std::string value;
        std::string frames;  // the tag's frames after the write
    };
    // The steps change the same tag one after another. The changed field's new frame goes in front
    // of all earlier frames, and the frame it replaces is dropped. All other frames keep their
    // order. The deu comment is rewritten as ASCII and keeps its language, while the chi comment
    // stays. Setting the genre drops the TCON "Pop" frame.
    const Step steps[] = {
        {"an album added", &Id3v2Tag::album, "测试专辑", FrameV23("TALB", "\x01" + Utf16(u"测试专辑")) + old},
        {"the comment shown replaced in its language", &Id3v2Tag::comment, "Neu",
         FrameV23("COMM", std::string("\0deu\0Neu", 8)) + FrameV23("TALB", "\x01" + Utf16(u"测试专辑")) + title +
             artist + genre + chinese + described + english + lyrics + others},
        {"a genre set", &Id3v2Tag::genre, "17",
         FrameV23("TCON", std::string("\0(17)", 5)) + FrameV23("COMM", std::string("\0deu\0Neu", 8)) +
             FrameV23("TALB", "\x01" + Utf16(u"测试专辑")) + title + artist + chinese + described + english + lyrics +
             others},
    };
    for (const Step& step : steps) {
        tag.*step.field = step.value;
        ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag)) << step.what;
        const std::string file = dir.Read("a.mp3");
        ASSERT_GT(file.size(), audio.size());
        // The body is everything between the 10-byte header and the audio at the end. Trailing
        // zeros are then cut, so only the frames are compared and not the padding.
        const std::string body = file.substr(10, file.size() - audio.size() - 10);
        EXPECT_TRUE(body.substr(0, body.find_last_not_of('\0') + 1) == step.frames) << step.what;
        EXPECT_TRUE(file.substr(file.size() - audio.size()) == audio) << step.what;
        Id3v2Tag back;
        ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", back), TagReadResult::Found);
        // A full read-back must give the same record that was written, field for field.
        EXPECT_EQ(back, tag) << step.what;
    }
}

TEST(Id3v2Tag, ConvertsFramesOfOtherVersionsToTheWrittenOne) {
    TempDir dir;
    const std::string audio = MpegAudio(100);
    // The 2.2 frames TT2, PIC and GP1 must come out as TIT2, APIC and GRP1. PIC's image format
    // "PNG" becomes the MIME type "image/png" with a terminator.
    const std::string v22 =
        TagV2(2, 0,
              FrameV22("TT2", std::string("\0a", 2)) + FrameV22("PIC", std::string("\0PNG\3\0png", 9)) +
                  FrameV22("GP1", std::string("\0grp", 4)));
    // TXXX in UTF-8 must become UTF-16, and its flag 0x4000 moves to 0x8000, where version 2.3
    // keeps the same flag. The PRIV frame has the frame unsynchronisation flag, so FF 00 01 loses
    // its inserted zero and the flag is dropped.
    const std::string v24 = TagV2(4, 0,
                                  FrameV24("TIT2", std::string("\x03"
                                                               "a",
                                                               2)) +
                                      FrameV24("TXXX", std::string("\x03k\0v", 4), 0x4000) +
                                      FrameV24("PRIV", std::string("\xFF\x00\x01", 3), 0x0002) + std::string(20, '\0'));
    // A chapter's times and offsets, then its title: a frame longer than 127
    // bytes, whose size reads otherwise as a version 2.3 size.
    const std::string chapter = std::string("c\0", 2) + std::string(8, '\0') + std::string(8, '\xFF');
    const std::string longTitle(200, 'x');
    std::string longTitleUtf16 = "\x01\xFF\xFE";
    for (const char c : longTitle) longTitleUtf16 += std::string{c, '\0'};
    // TXXX (0x0009) is compressed and has a data length, so it becomes 2.3's 0x0080 with a 4-byte
    // big-endian size of 300. GEOB (0x0045) has a group byte 'g', an encryption byte 'e' and a
    // data length. It becomes 0x0060 with the encryption byte first, then the group byte, and no
    // length. The nested TIT2 inside CHAP is converted too, and its size is written again.
    const std::string v24Packed =
        TagV2(4, 0,
              FrameV24("TIT2", std::string("\x03"
                                           "a",
                                           2)) +
                  FrameV24("TXXX", Syncsafe32(300) + "zipped", 0x0009) +      // compressed, with its length
                  FrameV24("GEOB", "ge" + Syncsafe32(5) + "crypt", 0x0045) +  // grouped, encrypted
                  FrameV24("CHAP", chapter + FrameV24("TIT2", "\x03" + longTitle)) + std::string(2000, '\0'));
    // The 2.2 tag is too short for the new frames (the file is rewritten); the 2.4
    // ones hold them (written in their place). UTF-8 texts go as UTF-16; extra
    // bytes of compressed and encrypted frames go in the order of version 2.3.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {v22, FrameV23("APIC", std::string("\0image/png\0\3\0png", 16)) + FrameV23("GRP1", std::string("\0grp", 4)),
         false},
        {v24,
         FrameV23("TXXX", std::string("\x01\xFF\xFEk\0\0\0\xFF\xFEv\0", 11), 0x8000) +
             FrameV23("PRIV", std::string("\xFF\x01", 2)),
         true},
        {v24Packed,
         FrameV23("TXXX", BigEndian32(300) + "zipped", 0x0080) + FrameV23("GEOB", "egcrypt", 0x0060) +
             FrameV23("CHAP", chapter + FrameV23("TIT2", longTitleUtf16)),
         true},
    };
    for (const auto& [old, kept, inPlace] : cases) {
        dir.Write("a.mp3", old + audio);
        Id3v2Tag tag;
        tag.title = "b";
        ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag));
        const std::string frames = FrameV23("TIT2", std::string("\0b", 2)) + kept;
        // In place means a version 2.3 tag padded to the old tag's total size. Otherwise the file
        // starts with BuildId3v2TagBytes of the frames, the same bytes a full rewrite produces.
        const std::string written = inPlace ? TagV2(3, 0, frames + std::string(old.size() - 10 - frames.size(), '\0'))
                                            : BuildId3v2TagBytes(frames);
        EXPECT_EQ(dir.Read("a.mp3"), written + audio);
    }
}

TEST(Id3v2Tag, ChangedTextReplacesItsCompressedFramesToo) {
    // A compressed composer is not read; left beside a new composer, other players
    // would show its old text. Written with another field, it stays as it was.
    TempDir dir;
    const std::string audio = MpegAudio(100);
    // Flag 0x0080 with a 4-byte size marks the frame compressed, so the reader leaves composer
    // empty.
    const std::string compressed = FrameV23("TCOM", BigEndian32(4) + "zlib", 0x0080);
    const std::string title = FrameV23("TIT2", std::string("\0a", 2));
    struct Case {
        std::string Id3v2Tag::*field;
        std::string frames;  // after the write
    };
    // Changing the title keeps the compressed TCOM after the new TIT2. Changing the composer drops
    // the compressed TCOM, and its new frame goes in front of the old title.
    const Case cases[] = {
        {&Id3v2Tag::title, FrameV23("TIT2", std::string("\0new", 4)) + compressed},
        {&Id3v2Tag::composer, FrameV23("TCOM", std::string("\0new", 4)) + title},
    };
    for (const Case& c : cases) {
        dir.Write("a.mp3", TagV2(3, 0, title + compressed + std::string(100, '\0')) + audio);
        Id3v2Tag tag;
        ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", tag), TagReadResult::Found);
        EXPECT_EQ(tag.composer, "");
        tag.*c.field = "new";
        ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag));
        const std::string file = dir.Read("a.mp3");
        const std::string body = file.substr(10, file.size() - audio.size() - 10);
        EXPECT_TRUE(body.substr(0, body.find_last_not_of('\0') + 1) == c.frames);
    }
}

// A record with every field empty is refused with kInvalidInput and the file is unchanged.
// PutBackId3v2Tag with the "ID3" marker writes an empty tag instead, the bytes BuildId3v2TagBytes
// gives for no frames.
TEST(Id3v2Tag, EmptyRecordIsRefusedUnlessPutBack) {
    TempDir dir;
    dir.Write("a.mp3", MpegAudio(50));
    const auto written = WriteId3v2Tag(dir / "a.mp3", Id3v2Tag{});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, Error::kInvalidInput);
    EXPECT_EQ(written.error().message, "Id3v2 标签的项目都为空");
    EXPECT_EQ(dir.Read("a.mp3"), MpegAudio(50));
    // A tag that was there, empty, is put back as it was.
    Id3v2Tag empty;
    empty.marker = "ID3";
    EXPECT_TRUE(PutBackId3v2Tag(dir / "a.mp3", empty, Id3v2Room{}));
    EXPECT_EQ(dir.Read("a.mp3"), BuildId3v2TagBytes("") + MpegAudio(50));
}

TEST(Id3v2Tag, DisplayText) {
    Id3v2Tag tag;
    tag.title = "S";
    tag.genre = "17";
    tag.lyrics = "la";
    tag.encodedBy = "e";
    // A genre number is shown as its table name, and a genre name that is not a number is shown as
    // written.
    EXPECT_EQ(FormatId3v2Text(tag), "歌名:S 流派:17.Rock 歌词:la 编码:e");
    tag.genre = "Indie Pop";
    EXPECT_EQ(FormatId3v2Text(tag), "歌名:S 流派:Indie Pop 歌词:la 编码:e");
}

// The seeds cover a 2.2 tag, an unsynchronised 2.3 tag, a 2.3 extended header, and a 2.4 tag with
// an extended header and footer (flags 0x50) whose TIT2 has grouping, unsynchronisation and a data
// length (0x0043). Apart from running without a crash, the only check on a mutated file is that a
// Found read carries the "ID3" marker.
TEST(Id3v2TagFuzz, ReaderStaysInsideItsBytes) {
    FuzzOptions options;
    options.seeds = {
        TagV2(2, 0, FrameV22("TT2", std::string("\0a", 2)) + FrameV22("PIC", std::string("\0PNG\3\0png", 9))),
        TagV2(3, 0x80,
              Unsynchronise(FrameV23("TIT2", std::string("\0\xFF\xFF", 3)) +
                            FrameV23("COMM", std::string("\x01"
                                                         "eng\xFF\xFE\0\0\xFF\xFEh\0",
                                                         12)))),
        TagV2(3, 0x40, BigEndian32(6) + std::string(6, '\0') + FrameV23("TCON", std::string("\0(17)Rock", 9))),
        TagV2(4, 0x50,
              Syncsafe32(6) + std::string("\x01\0", 2) +
                  FrameV24("TIT2",
                           std::string("\x03"
                                       "a",
                                       2),
                           0x0043) +
                  FrameV24("WXXX", std::string("\x02\0d\0\0x", 7))) +
            "3DI\x04" + std::string(6, '\0'),
    };
    // Frame ids, the UTF-16 mark, an unsynchronised FF 00 pair and a run of 7F size bytes, which
    // the fuzzer can splice into the seeds.
    options.dictionary = {"ID3",
                          "TIT2",
                          "COMM",
                          "USLT",
                          "TCON",
                          "WXXX",
                          "TYER",
                          std::string("\xFF\xFE", 2),
                          std::string("\xFF\x00", 2),
                          std::string(4, '\x7F')};
    options.maxLength = 2048;
    MutationFuzzer fuzzer(options);
    TempDir dir;
    fuzzer.Run([&dir](std::string_view bytes) {
        dir.Write("a.mp3", std::string(bytes));
        Id3v2Tag tag;
        if (ReadId3v2Tag(dir / "a.mp3", tag) == TagReadResult::Found) {
            EXPECT_EQ(tag.marker, "ID3");
        }
    });
}

}  // namespace
}  // namespace varnel
