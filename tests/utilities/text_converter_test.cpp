/*
 * Tests the TextConverter codecs (Base64, hex escapes, URL escapes, GBK, UTF-16, Big5 and script
 * conversion) and ConvertText, which applies a codec and then character steps to the part of a
 * name a scope picks. Where an outside reference exists, expected values come from running the
 * system base64 and iconv tools through RunTool, so these tests need both tools and a POSIX shell.
 * RunTool passes bytes through files in a temporary directory, and Iconv builds on it for charset
 * conversions. Failures are checked as std::expected errors with a code and, in places, an exact
 * message.
 */
#include "utilities/text_converter.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/expected_text.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using namespace std::string_literals;

// The output of a command-line tool fed with the given bytes.
std::string RunTool(const std::string& command, const std::string& input) {
    testing::TempDir dir;
    // Input and output go through files, not command arguments, so any byte, NUL included, reaches
    // the tool unchanged through the shell's redirection.
    dir.Write("in", input);
    // The tool reads stdin and writes stdout, so it never sees the file names: the shell opens
    // both files from the single-quoted paths.
    const std::string line = command + " < '" + (dir / "in") + "' > '" + (dir / "out") + "'";
    // A nonzero exit is recorded as a failure but does not stop the test, so the caller still gets
    // whatever the tool wrote; the full command is printed for reproduction.
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return dir.Read("out");
}

// from and to are iconv charset names such as "UTF-8", "GBK" or "BIG5", pasted into the command
// unquoted.
std::string Iconv(const std::string& bytes, const std::string& from, const std::string& to) {
    return RunTool("iconv -f " + from + " -t " + to, bytes);
}

// All 256 byte values in order, 0x00 to 0xFF, so one round trip covers NUL, high bytes and every
// character that needs escaping.
std::string EveryByte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

using testing::Value;

// Only scope and letters are set; every other field keeps its default, which the NothingChosen
// test shows leaves the text as it is.
ConvertOptions Letters(ConvertScope scope, LetterConversion letters) {
    ConvertOptions options;
    options.scope = scope;
    options.letters = letters;
    return options;
}

TEST(Base64, MatchesCoreutils) {
    // Lengths 0 to 4 cover every padding case: one byte gives two '=', two bytes one, three none,
    // four start a second group. The "s suffix keeps the embedded NUL, which a plain literal would
    // end at.
    const std::string inputs[] = {"", "a", "ab", "abc", "abcd", "批量更名.txt", "a\0b"s, EveryByte()};
    for (const std::string& input : inputs) {
        const std::string encoded = TextConverter::EncodeBase64(input);
        // -w0 turns off the tool's line wrapping, so even the 256-byte input must match as one
        // unbroken run.
        EXPECT_EQ(encoded, RunTool("base64 -w0", input));
        EXPECT_EQ(Value(TextConverter::DecodeBase64(encoded)), input);
    }
}

TEST(Base64, DecodingSkipsLineBreaksAndRejectsBadText) {
    // CR LF and bare LF between groups are dropped before decoding, so YWJj, ZGVm and Zw== join
    // into abc, def and g.
    EXPECT_EQ(Value(TextConverter::DecodeBase64("YWJj\r\nZGVm\nZw==\n")), "abcdefg");
    EXPECT_EQ(Value(TextConverter::DecodeBase64("YWI=")), "ab");
    // Each bad case fails for its own reason: three characters, too little padding, three pad
    // signs, data after '=', padding in the middle, a sign outside the alphabet, an '=' after a
    // full group, and non-ASCII bytes.
    for (const char* bad : {"YWJ", "YQ=", "Y===", "YQ=a", "YWI=YQ==", "YW!j", "YWJj=", "中文"}) {
        auto out = TextConverter::DecodeBase64(bad);
        ASSERT_FALSE(out) << bad;
        EXPECT_EQ(out.error().code, Error::kConversion);
        // The message is compared byte for byte, so rewording it in the converter breaks this
        // test.
        EXPECT_EQ(out.error().message, "不是有效的 Base64 文本");
    }
}

TEST(QuotedPrintable, EncodesEveryByte) {
    EXPECT_EQ(TextConverter::EncodeHexEscapes(""), "");
    // Every byte is escaped, letters too: 'a' becomes =61 and '=' itself =3D, always with
    // uppercase hex digits.
    EXPECT_EQ(TextConverter::EncodeHexEscapes("a\0\xFF="s), "=61=00=FF=3D");
    // The second argument turns the escape sign from '=' into '%', shown here on the three UTF-8
    // bytes of 中.
    EXPECT_EQ(TextConverter::EncodeHexEscapes("中", true), "%E4%B8%AD");
    EXPECT_EQ(TextConverter::DecodeHexEscapes(TextConverter::EncodeHexEscapes(EveryByte())), EveryByte());
}

TEST(QuotedPrintable, DecodesAsMailReadersDo) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // Soft line breaks, an '=' then optional blanks then LF or CRLF, vanish; an '=' not followed
    // by two hex digits of either case stays as written, as =ZZ and the trailing =4 show.
    const Case cases[] = {
        {"=41=4a=4A", "AJJ"},
        {"plain text", "plain text"},
        {"a=\r\nb", "ab"},
        {"a=\nb", "ab"},
        {"a= \t\r\nb", "ab"},
        {"=ZZ=4", "=ZZ=4"},
        // A "=" that ends the data is a soft break on the last line, which needs
        // no line end of its own; blanks after it were added in transport.
        {"100=", "100"},
        {"=", ""},
        {"a=\nb=", "ab"},
        {"abc= \t", "abc"},
        {"x=\r\n", "x"},
        // A lone CR is no line end, and "=" before anything else stays.
        {"a=\rb", "a=\rb"},
        {"a = b=3", "a = b=3"},
        {"=3D=00", "=\0"s},
        {"=E4=B8=AD.txt", "中.txt"},
    };
    // The input text is streamed with each failure, since the expected strings alone do not show
    // which case broke.
    for (const Case& c : cases) EXPECT_EQ(TextConverter::DecodeHexEscapes(c.text), c.expected) << c.text;
}

TEST(Url, EncodesEveryByteAndDecodesEitherCase) {
    // UrlEncodeAll escapes even letters and '/', so every input byte becomes three characters with
    // uppercase hex.
    EXPECT_EQ(TextConverter::UrlEncodeAll("a b/中\n"), "%61%20%62%2F%E4%B8%AD%0A");
    EXPECT_EQ(TextConverter::UrlDecode(TextConverter::UrlEncodeAll(EveryByte())), EveryByte());
    struct Case {
        const char* text;
        const char* expected;
    };
    // Decoding takes either hex case, leaves '+' alone instead of turning it into a space, and
    // keeps a '%' lacking two hex digits: in %G1%%41 only %41 decodes, to A.
    const Case cases[] = {
        {"%e4%B8%ad", "中"}, {"a+b", "a+b"}, {"100%", "100%"}, {"%4", "%4"}, {"%G1%%41", "%G1%A"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextConverter::UrlDecode(c.text), c.expected) << c.text;
}

TEST(Codecs, MatchIconv) {
    // The "s suffix keeps the NUL and the emoji after it; eleven single-unit characters and a
    // surrogate pair give the 2 * 11 + 4 bytes asserted below.
    const std::string utf8 = "批量更名 abc ①\0😀"s;
    const std::string gbkText = "批量更名 abc ①";  // GBK has no emoji
    const std::string gbk = Iconv(gbkText, "UTF-8", "GBK");
    const std::string utf16 = Iconv(utf8, "UTF-8", "UTF-16LE");
    // An empty result means iconv failed, and comparing against it would prove nothing.
    ASSERT_FALSE(gbk.empty());
    ASSERT_EQ(utf16.size(), 2 * 11u + 4u);

    // The Ansi functions are compared with GBK output, so these cases hold only while the
    // converter's ANSI code page is GBK.
    EXPECT_EQ(Value(TextConverter::ConvertUtf8ToAnsi(gbkText)), gbk);
    EXPECT_EQ(Value(TextConverter::ConvertAnsiToUtf8(gbk)), gbkText);
    EXPECT_EQ(Value(TextConverter::ConvertUtf8ToUtf16(utf8)), utf16);
    EXPECT_EQ(Value(TextConverter::ConvertUtf16ToUtf8(utf16)), utf8);
    // GBK goes straight to UTF-16LE through iconv, so the ANSI and UTF-16 pair is checked without
    // passing through UTF-8.
    const std::string gbkAsUtf16 = Iconv(gbk, "GBK", "UTF-16LE");
    EXPECT_EQ(Value(TextConverter::ConvertAnsiToUtf16(gbk)), gbkAsUtf16);
    EXPECT_EQ(Value(TextConverter::ConvertUtf16ToAnsi(gbkAsUtf16)), gbk);
}

TEST(Codecs, Big5MatchesIconv) {
    // One traditional text in Big5 and GBK and its simplified form in GBK: the plain functions
    // keep the script, the Simplified ones also change it, in each direction.
    const std::string big5 = Iconv("繁體中文 abc", "UTF-8", "BIG5");
    const std::string gbkTraditional = Iconv("繁體中文 abc", "UTF-8", "GBK");
    const std::string gbkSimplified = Iconv("繁体中文 abc", "UTF-8", "GBK");
    EXPECT_EQ(Value(TextConverter::ConvertBig5ToGbk(big5)), gbkTraditional);
    EXPECT_EQ(Value(TextConverter::ConvertBig5ToGbkSimplified(big5)), gbkSimplified);
    EXPECT_EQ(Value(TextConverter::ConvertGbkToBig5(gbkTraditional)), big5);
    EXPECT_EQ(Value(TextConverter::ConvertGbkSimplifiedToBig5(gbkSimplified)), big5);
}

TEST(Codecs, InvalidInputAndUnmappableCharactersFail) {
    struct Case {
        const char* what;
        std::expected<std::string, Error> result;
    };
    // Every call runs while the array is built and the loop only inspects results. "a\0b" is three
    // bytes, no whole UTF-16 unit; D800 then 'a' is an unpaired high surrogate; 0xFF never occurs
    // in UTF-8; ED A0 80 encodes a surrogate; the emoji has no GBK code; D6 lacks its trail byte;
    // 简 has no Big5 form.
    const Case cases[] = {
        {"odd UTF-16 length", TextConverter::ConvertUtf16ToAnsi("a\0b"s)},
        {"lone surrogate", TextConverter::ConvertUtf16ToUtf8("\x00\xD8"
                                                             "a\0"s)},
        {"invalid UTF-8", TextConverter::ConvertUtf8ToAnsi("a\xFF")},
        {"surrogate in UTF-8", TextConverter::ConvertUtf8ToUtf16("\xED\xA0\x80")},
        {"emoji to GBK", TextConverter::ConvertUtf8ToAnsi("😀")},
        {"truncated GBK", TextConverter::ConvertAnsiToUtf8("a\xD6")},
        {"simplified to Big5", TextConverter::ConvertGbkToBig5(Iconv("简", "UTF-8", "GBK"))},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result) << c.what;
        EXPECT_EQ(c.result.error().code, Error::kConversion) << c.what;
    }
}

TEST(Script, SimplifiedAndTraditional) {
    EXPECT_EQ(Value(TextConverter::ConvertToTraditional("简体中文 发展 abc")), "簡體中文 發展 abc");
    EXPECT_EQ(Value(TextConverter::ConvertToSimplified("簡體中文 發展 abc")), "简体中文 发展 abc");
    // Invalid bytes stay where they are.
    EXPECT_EQ(Value(TextConverter::ConvertToTraditional("简\xFF体")), "簡\xFF體");
}

// With no step chosen, every scope must hand back the input unchanged, even names with an empty
// extension, a leading dot, no text at all, or invalid bytes and a NUL.
TEST(ConvertText, NothingChosenLeavesEveryByte) {
    for (ConvertScope scope :
         {ConvertScope::WholeText, ConvertScope::WholeName, ConvertScope::MainName, ConvertScope::Extension}) {
        for (const std::string& text : {"a.b.c"s, "a."s, ".cfg"s, ""s, "\xD6\xD0\xFF.t\0xt"s}) {
            ConvertOptions options;
            options.scope = scope;
            EXPECT_EQ(Value(ConvertText(text, options)), text);
        }
    }
}

TEST(ConvertText, ScopesAndReassembly) {
    using S = ConvertScope;
    struct Case {
        const char* name;
        S scope;
        const char* expected;
    };
    // The extension is the text after the last dot, so "tar" belongs to the main name; a leading
    // dot or a final dot with nothing after gives no extension, and the dot stays where it was
    // when the parts are joined again.
    const Case cases[] = {
        {"archive.tar.gz", S::WholeName, "ARCHIVE.TAR.GZ"},
        {"archive.tar.gz", S::MainName, "ARCHIVE.TAR.gz"},
        {"archive.tar.gz", S::Extension, "archive.tar.GZ"},
        // A hidden file's leading dot starts no extension.
        {".cfg", S::MainName, ".CFG"},
        {".cfg", S::Extension, ".cfg"},
        {".config.json", S::MainName, ".CONFIG.json"},
        {".config.json", S::Extension, ".config.JSON"},
        {"a.", S::MainName, "A."},
        {"a.", S::Extension, "a."},
        {"readme", S::MainName, "README"},
        {"readme", S::Extension, "readme"},
        {"", S::MainName, ""},
    };
    for (const Case& c : cases) {
        // The scope is streamed as an int because the enum class has no output operator.
        EXPECT_EQ(Value(ConvertText(c.name, Letters(c.scope, LetterConversion::Upper))), c.expected)
            << c.name << " scope " << static_cast<int>(c.scope);
    }
}

TEST(ConvertText, LettersTitleCase) {
    // A word starts after a space or '-': its first letter goes up and the rest down, so x2
    // becomes X2; with MainName the extension keeps its own case.
    EXPECT_EQ(
        Value(ConvertText("hELLO wORLD-x2", Letters(ConvertScope::WholeName, LetterConversion::WordsUpperRestLower))),
        "Hello World-X2");
    EXPECT_EQ(Value(ConvertText("hELLO wORLD-x2.TXT",
                                Letters(ConvertScope::MainName, LetterConversion::WordsUpperRestLower))),
              "Hello World-X2.TXT");
}

TEST(ConvertText, CodecResultsKeepZeroBytes) {
    ConvertOptions options;
    options.codec = CodecConversion::AnsiToUnicode;
    options.scope = ConvertScope::WholeName;
    // AnsiToUnicode yields UTF-16LE, so each ASCII byte gains a zero byte; the "s literal keeps
    // those NULs. With MainName only abc is widened and .txt stays one byte per character.
    EXPECT_EQ(Value(ConvertText("abc.txt", options)), "a\0b\0c\0.\0t\0x\0t\0"s);
    options.scope = ConvertScope::MainName;
    EXPECT_EQ(Value(ConvertText("abc.txt", options)), "a\0b\0c\0.txt"s);
}

TEST(ConvertText, GbkNamesToUtf8AndBack) {
    const std::string gbkName = "\xD6\xD0\xCE\xC4.txt";  // 中文.txt in GBK
    ConvertOptions options;
    options.scope = ConvertScope::WholeName;
    options.codec = CodecConversion::AnsiToUtf8;
    EXPECT_EQ(Value(ConvertText(gbkName, options)), "中文.txt");
    options.codec = CodecConversion::Utf8ToAnsi;
    EXPECT_EQ(Value(ConvertText("中文.txt", options)), gbkName);
    options.codec = CodecConversion::UnicodeToUtf8;
    // UnicodeToUtf8 reads UTF-16LE input, here the two code units 2D 4E and 87 65.
    EXPECT_EQ(Value(ConvertText("\x2D\x4E\x87\x65"s, options)), "中文");
}

TEST(ConvertText, CodecRunsFirst) {
    ConvertOptions options;
    options.codec = CodecConversion::EncodeUrl;
    options.letters = LetterConversion::Lower;
    // The codec runs before the letter step, so Lower changes the hex digits of the escapes: E4
    // becomes e4 while %41 has no letter to lower. Upper on %61%62 changes nothing for the same
    // reason.
    EXPECT_EQ(Value(ConvertText("AB中", options)), "%41%42%e4%b8%ad");
    options.letters = LetterConversion::Upper;
    EXPECT_EQ(Value(ConvertText("ab", options)), "%61%62");
}

TEST(ConvertText, CharacterStepsKeepTheCodecsEncoding) {
    ConvertOptions options;
    // Lowering the bytes 2D 4E of 中 in UTF-16LE one by one would make 2D 6E.
    options.codec = CodecConversion::Utf8ToUnicode;
    options.letters = LetterConversion::Lower;
    // After the UTF-16 codec the letter step works on whole UTF-16 characters, so A and B are
    // lowered and 中 keeps both its bytes.
    EXPECT_EQ(Value(ConvertText("AB中", options)), "a\0b\0\x2D\x4E"s);

    // Resetting to defaults clears the letter step set above, so only the codec, width and script
    // steps apply.
    options = {};
    options.codec = CodecConversion::Utf8ToAnsi;
    options.width = WidthConversion::HalfToFull;
    options.tradSimp = ScriptConversion::SimplifiedToTraditional;
    // Width and script steps act on the GBK output as GBK, so the expectation is the fully
    // converted text encoded to GBK by iconv.
    EXPECT_EQ(Value(ConvertText("a简", options)), Iconv("ａ簡", "UTF-8", "GBK"));
}

TEST(ConvertText, GbkBytesAreConvertedAsGbk) {
    // 0x81 0x61 is one GBK character whose second byte is "a".
    const std::string gbk = "\x81\x61x.txt";
    // Upper must skip the trail byte 0x61 of the GBK pair and change only the standalone x and the
    // extension.
    EXPECT_EQ(Value(ConvertText(gbk, Letters(ConvertScope::WholeName, LetterConversion::Upper))), "\x81\x61X.TXT");
    ConvertOptions options;
    options.tradSimp = ScriptConversion::SimplifiedToTraditional;
    // The GBK input is read as GBK and the script step writes its result back in GBK.
    EXPECT_EQ(Value(ConvertText(Iconv("简体文件", "UTF-8", "GBK"), options)), Iconv("簡體文件", "UTF-8", "GBK"));
    // Bytes that are neither UTF-8 nor GBK: only the valid characters change.
    EXPECT_EQ(Value(ConvertText("ab\xFF", Letters(ConvertScope::WholeName, LetterConversion::Upper))), "AB\xFF");
}

TEST(ConvertText, ScriptChoices) {
    using S = ScriptConversion;
    const std::string big5 = Iconv("繁體", "UTF-8", "BIG5");
    struct Case {
        S choice;
        std::string text;
        std::string expected;
    };
    // GbkTraditionalToBig5 takes 繁體 in UTF-8 or GBK alike, and GbkSimplifiedToBig5 also changes
    // the script before writing Big5.
    const Case cases[] = {
        {S::Big5ToGbkTraditional, big5, Iconv("繁體", "UTF-8", "GBK")},
        {S::Big5ToGbkSimplified, big5, Iconv("繁体", "UTF-8", "GBK")},
        {S::GbkTraditionalToBig5, "繁體", big5},
        {S::GbkTraditionalToBig5, Iconv("繁體", "UTF-8", "GBK"), big5},
        {S::GbkSimplifiedToBig5, "繁体", big5},
        {S::TraditionalToSimplified, "簡體中文.txt", "简体中文.txt"},
        {S::SimplifiedToTraditional, "简体中文.txt", "簡體中文.txt"},
    };
    for (const Case& c : cases) {
        ConvertOptions options;
        options.tradSimp = c.choice;
        EXPECT_EQ(Value(ConvertText(c.text, options)), c.expected) << static_cast<int>(c.choice);
    }
}

TEST(ConvertText, DigitsInAName) {
    ConvertOptions options;
    options.scope = ConvertScope::MainName;
    options.digits = DigitConversion::ToCapitalNumerals;
    // With MainName the 12 becomes capital numerals while the 4 in mp4 is left alone.
    EXPECT_EQ(Value(ConvertText("第12集.mp4", options)), "第壹拾贰集.mp4");
    options.digits = DigitConversion::NumeralsToDigits;
    // The digit-by-digit year 二〇〇六 reads as 2006 and 十二 as the number 12.
    EXPECT_EQ(Value(ConvertText("二〇〇六年十二月.txt", options)), "2006年12月.txt");
}

TEST(ConvertText, FailuresAreReported) {
    ConvertOptions toGbk;
    toGbk.codec = CodecConversion::Utf8ToAnsi;
    ConvertOptions fromBase64;
    fromBase64.codec = CodecConversion::DecodeBase64;
    ConvertOptions toBig5;
    toBig5.tradSimp = ScriptConversion::GbkTraditionalToBig5;
    // A copy of toGbk with only the scope changed, so the emoji failing in the main name alone
    // must be reported as well.
    ConvertOptions toGbkMain = toGbk;
    toGbkMain.scope = ConvertScope::MainName;
    struct Case {
        const char* text;
        ConvertOptions options;
    };
    const Case cases[] = {
        {"😀.txt", toGbk},
        {"😀.txt", toGbkMain},
        {"not base64!", fromBase64},
        {"简", toBig5},
    };
    for (const Case& c : cases) {
        auto out = ConvertText(c.text, c.options);
        ASSERT_FALSE(out) << c.text;
        EXPECT_EQ(out.error().code, Error::kConversion) << c.text;
        EXPECT_FALSE(out.error().message.empty());
    }
}

TEST(ConvertText, OptionsOutsideTheirListsAreRefused) {
    ConvertOptions codec;
    // These cast values must be refused with kInvalidInput and the same message for each of the
    // three fields, not a conversion error.
    codec.codec = static_cast<CodecConversion>(13);
    ConvertOptions scope;
    scope.scope = static_cast<ConvertScope>(4);
    ConvertOptions width;
    width.width = static_cast<WidthConversion>(-1);
    for (const ConvertOptions& options : {codec, scope, width}) {
        auto out = ConvertText("a.txt", options);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().code, Error::kInvalidInput);
        EXPECT_EQ(out.error().message, "转换选项无效");
    }
}

}  // namespace
}  // namespace varnel
