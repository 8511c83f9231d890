#include "utilities/text_encoding.h"

#include <string>

#include <gtest/gtest.h>

#include "support/text_or_not_files.h"

namespace varnel {
namespace {

// Random bytes with NULs are never taken for UTF-16: not one of thousands, short
// or long, with one NUL or many.
TEST(TextEncoding, RandomBytesWithNulsAreNoText) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        const std::size_t size = 32 + seed % 4 * 64;
        for (const std::size_t nuls : {std::size_t{1}, std::size_t{2}, size / 8}) {
            const std::string bytes = testing::RandomBytes(seed, size, nuls);
            const auto judged = DetectTextEncoding(bytes);
            ASSERT_FALSE(judged) << "seed " << seed << ", " << nuls << " NULs: taken for text";
            EXPECT_EQ(judged.error().message, "文件含有空字节，不是文本文件");
        }
    }
}

// Random bytes without NULs are no text a writer may touch either: never sure.
TEST(TextEncoding, RandomBytesWithoutNulsAreNeverSure) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        const std::string bytes = testing::RandomBytes(seed, 16 + seed % 8 * 32, 0);
        const auto judged = JudgeText(bytes);
        ASSERT_TRUE(judged);
        ASSERT_FALSE(judged->sure) << "seed " << seed << ": taken for " << static_cast<int>(judged->encoding);
    }
}

// Where the encoding cannot be told, a writer gets the reason and a reader a guess.
TEST(TextEncoding, ADoubtfulTextIsRefusedToWritersAndGuessedForReaders) {
    for (const testing::Binary& doubtful : testing::Doubtful()) {
        SCOPED_TRACE(doubtful.what);
        const auto detected = DetectTextEncoding(doubtful.bytes);
        ASSERT_FALSE(detected);
        EXPECT_EQ(detected.error().message, "无法判断文件的文本编码");
        EXPECT_FALSE(DecodeFileText(doubtful.bytes));
        EXPECT_TRUE(GuessTextEncoding(doubtful.bytes));
        EXPECT_TRUE(DecodeTextForReading(doubtful.bytes));
    }
    // Valid UTF-8 checked piece by piece is judged the same way.
    // "ÀÍ" in UTF-8 reads as two common Chinese characters in UTF-16 LE.
    EXPECT_FALSE(DetectValidUtf8Encoding("\xC3\x80\xC3\x8D", false));
    EXPECT_EQ(DetectValidUtf8Encoding("ab", false), TextEncoding::Utf8);
    EXPECT_EQ(DetectValidUtf8Encoding("abc\n", false), TextEncoding::Utf8);
}

// Short 7-bit texts read as CJK characters in UTF-16 by chance ("0\n" is 《 in
// UTF-16 BE): every detector calls them ASCII, and so does the judgement.
TEST(TextEncoding, ShortSevenBitTextIsAscii) {
    for (const char* text : {"ab", "hi", "0\n", "ok\r\n", "\t1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DetectTextEncoding(text), TextEncoding::Utf8);
    }
    // A control byte no text holds still leaves it in doubt.
    EXPECT_FALSE(DetectTextEncoding("ab\x1a"));
}

TEST(TextEncoding, TextsInEveryEncodingAreTheirOwn) {
    for (const testing::Text& text : testing::Texts()) {
        SCOPED_TRACE(text.what);
        const std::string bytes = testing::EncodedText(text.text, text.encoding);
        EXPECT_EQ(DetectTextEncoding(bytes), text.encoding);
        const auto decoded = DecodeFileText(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->text, text.text);
        // The head of the file, cut inside a character, judges the same.
        EXPECT_EQ(DetectTextEncoding(bytes.substr(0, bytes.size() - 3), false), text.encoding);
        EXPECT_EQ(DecodeTextForReading(bytes), text.text);
    }
    for (const testing::Binary& binary : testing::Binaries()) {
        SCOPED_TRACE(binary.what);
        EXPECT_FALSE(DetectTextEncoding(binary.bytes));
        EXPECT_FALSE(DetectTextEncoding(binary.bytes, false));
        EXPECT_FALSE(DecodeTextForReading(binary.bytes));
    }
}

TEST(TextEncoding, Utf16WithoutBomIsTextThroughout) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<TextEncoding> judged;
    };
    using std::string_literals::operator""s;
    const Case cases[] = {
        {"Latin", "a\0b\0\r\0\n\0"s, TextEncoding::Utf16LeNoBom},
        {"Latin, big-endian", "\0a\0b\0\n"s, TextEncoding::Utf16BeNoBom},
        {"Han with U+4E00, whose low byte is NUL", testing::EncodedText("一二三\n", TextEncoding::Utf16LeNoBom),
         TextEncoding::Utf16LeNoBom},
        {"a pair of surrogates", testing::EncodedText("a😀b", TextEncoding::Utf16LeNoBom), TextEncoding::Utf16LeNoBom},
        {"a NUL character", "a\0\0\0b\0"s, std::nullopt},
        {"a control character", "a\0\x01\0b\0"s, std::nullopt},
        {"a lone high surrogate", "a\0\x00\xD8\x62\0"s, std::nullopt},
        {"a lone low surrogate", "a\0\x00\xDC\x62\0"s, std::nullopt},
        {"a noncharacter", "a\0\xFF\xFF"s, std::nullopt},
        {"an odd length", "a\0b"s, std::nullopt},
        {"Latin, Han and Hangul", "a\0\x01\x4E\x01\xAC"s, std::nullopt},
        {"the private use area", "a\0\xF5\xE8"s, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectUtf16WithoutBom(c.bytes), c.judged) << c.what;
    }
}

}  // namespace
}  // namespace varnel
