/*
 * Checks GetFontFaceName, which reads a font file's family name. It is tested against fontconfig
 * for installed DejaVu fonts, against fonts whose name table is rebuilt to hold chosen entries,
 * and against files that are not fonts or cannot be opened. The byte helpers read and write
 * big-endian integers as the TrueType format stores them. FontWithFamilyNames uses them to append
 * a new name table and repoint the table directory at it. The tests need the DejaVu fonts and
 * fontconfig installed.
 */
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/font_face_name.h"
#include "support/command_output.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::CommandOutput;

TEST(FontFaceName, MatchesFontconfigForDejaVu) {
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf"}) {
        const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
        SCOPED_TRACE(path);
        const std::string families = CommandOutput("fc-scan --format '%{family}' '" + path + "'");
        ASSERT_FALSE(families.empty()) << "fonts-dejavu-core and fontconfig are needed";
        const std::string name = GetFontFaceName(path);
        ASSERT_FALSE(name.empty());
        // fontconfig lists every family name of the face, separated by commas.
        const std::string listed = "," + families + ",";
        EXPECT_NE(listed.find("," + name + ","), std::string::npos) << name << " / " << families;
    }
}

// One name record before encoding: platform, encoding and language IDs, with the string already in
// the bytes it is stored as.
struct NameEntry {
    std::uint16_t platform;
    std::uint16_t encoding;
    std::uint16_t language;
    std::string utf16be;  // the stored bytes
};

// Writes each UTF-16 code unit as two bytes, high byte first.
std::string Utf16BigEndian(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

// Writes the low 16 bits of value, big-endian, at at and at+1. The string must already hold those
// bytes, because operator[] does not grow it.
void PutU16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value & 0xFF);
}
void PutU32(std::string& out, std::size_t at, std::uint32_t value) {
    PutU16(out, at, value >> 16);
    PutU16(out, at + 2, value & 0xFFFF);
}
// Casting each byte to unsigned char keeps bytes above 0x7F from sign-extending into the result.
std::uint32_t GetU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

// A real font whose name table is replaced by one holding only `entries` (all of
// them family names): the new table is appended and the directory points to it.
std::string FontWithFamilyNames(const std::vector<NameEntry>& entries) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(in)), {});
    // The new table is a 6-byte header (format, record count, offset of the string storage)
    // followed by one 12-byte record per entry; the format field stays zero.
    std::string table(6 + 12 * entries.size(), '\0');
    PutU16(table, 2, static_cast<std::uint32_t>(entries.size()));
    PutU16(table, 4, static_cast<std::uint32_t>(table.size()));
    std::string strings;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t r = 6 + 12 * i;
        PutU16(table, r, entries[i].platform);
        PutU16(table, r + 2, entries[i].encoding);
        PutU16(table, r + 4, entries[i].language);
        // Every record gets name ID 1, the family name.
        PutU16(table, r + 6, 1);
        PutU16(table, r + 8, static_cast<std::uint32_t>(entries[i].utf16be.size()));
        // Each offset is relative to the string storage, which begins right after the records.
        PutU16(table, r + 10, static_cast<std::uint32_t>(strings.size()));
        strings += entries[i].utf16be;
    }
    table += strings;
    while (font.size() % 4 != 0) font.push_back('\0');
    // The table count sits in bytes 4 and 5. Directory records follow from byte 12, 16 bytes each:
    // the tag first, then the checksum, the offset at +8 and the length at +12. The old name table
    // stays in the file but is no longer referenced.
    const std::size_t tableCount = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (std::size_t i = 0; i < tableCount; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (font.compare(record, 4, "name") == 0) {
            PutU32(font, record + 8, static_cast<std::uint32_t>(font.size()));
            PutU32(font, record + 12, static_cast<std::uint32_t>(table.size()));
        }
    }
    EXPECT_EQ(GetU32(font, 0), 0x00010000u);  // a TrueType font
    return font + table;
}

TEST(FontFaceName, ChineseNameFirstThenEnglishThenAnyOther) {
    const NameEntry english{3, 1, 0x0409, Utf16BigEndian(u"Plain Face")};
    const NameEntry chinese{3, 1, 0x0804, Utf16BigEndian(u"宋体样例")};
    const NameEntry japanese{3, 1, 0x0411, Utf16BigEndian(u"明朝見本")};
    // This entry's bytes are plain single-byte text rather than UTF-16, and the expectation below
    // reads them as "Mac Face".
    const NameEntry mac{1, 0, 0, "Mac Face"};
    testing::TempDir dir;
    dir.Write("both.ttf", FontWithFamilyNames({english, japanese, chinese}));
    dir.Write("english.ttf", FontWithFamilyNames({japanese, english}));
    dir.Write("mac.ttf", FontWithFamilyNames({mac, japanese}));
    dir.Write("japanese.ttf", FontWithFamilyNames({japanese}));
    // In both.ttf and english.ttf the chosen entry is not the first one, so the choice follows the
    // entry's language rather than its order in the table.
    EXPECT_EQ(GetFontFaceName(dir / "both.ttf"), "宋体样例");
    EXPECT_EQ(GetFontFaceName(dir / "english.ttf"), "Plain Face");
    EXPECT_EQ(GetFontFaceName(dir / "mac.ttf"), "Mac Face");
    EXPECT_EQ(GetFontFaceName(dir / "japanese.ttf"), "明朝見本");
}

TEST(FontFaceName, NotAFontOrUnreadableGivesEmpty) {
    testing::TempDir dir;
    // The first four bytes equal the TrueType version checked above, but no valid table directory
    // follows.
    constexpr char kFake[] = "\x00\x01\x00\x00 not really a font";
    dir.Write("fake.ttf", std::string(kFake, sizeof kFake - 1));
    dir.Write("empty.ttf", "");
    EXPECT_EQ(GetFontFaceName(dir / "fake.ttf"), "");
    EXPECT_EQ(GetFontFaceName(dir / "empty.ttf"), "");
    EXPECT_EQ(GetFontFaceName(dir / "missing.ttf"), "");
    // Passing a directory instead of a file also gives the empty name.
    EXPECT_EQ(GetFontFaceName(dir.Path()), "");

    // FaultyPosix makes Open fail with EACCES, so a real font that cannot be opened must also give
    // the empty name.
    testing::FaultyPosix faulty;
    faulty.Fail(testing::FaultyPosix::Call::Open, EACCES);
    EXPECT_EQ(GetFontFaceName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", faulty), "");
}

}  // namespace
}  // namespace varnel
