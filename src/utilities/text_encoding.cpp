#include "utilities/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "utilities/codec.h"
#include "utilities/common_hanzi.h"
#include "utilities/utf8_text.h"

namespace varnel {

namespace {

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16Le = "\xFF\xFE";
constexpr std::string_view kBomUtf16Be = "\xFE\xFF";

// The script a UTF-16 text is written in besides Latin, Greek, Cyrillic,
// punctuation and symbols and the characters past the BMP (kShared), which go with
// any: Chinese and Japanese are one script, Korean another; any other character's
// script is its 256-character block. Random bytes read as UTF-16 spread over many
// scripts; a text keeps to one.
constexpr int kShared = -1;
constexpr int kHan = 0x100;
constexpr int kHangul = 0x101;

int ScriptOf(std::uint16_t unit) {
    if (unit < 0x0500 || (unit >= 0x1E00 && unit < 0x1F00) || (unit >= 0x2000 && unit < 0x2C00) ||
        (unit >= 0x3000 && unit < 0x3040) || (unit >= 0xFE10 && unit < 0xFE70) || unit >= 0xFF00) {
        return kShared;
    }
    if ((unit >= 0x1100 && unit < 0x1200) || (unit >= 0x3130 && unit < 0x3190) || (unit >= 0xA960 && unit < 0xA980) ||
        (unit >= 0xAC00 && unit < 0xD7B0)) {
        return kHangul;
    }
    if ((unit >= 0x2E80 && unit < 0x2FE0) || (unit >= 0x3040 && unit < 0x3400) || (unit >= 0x4E00 && unit < 0xA000)) {
        return kHan;
    }
    return unit >> 8;
}

// Characters no text holds: NUL, the control characters but tab and line ends, the
// private use area (where bytes that are no text land), the noncharacters.
bool IsNeverText(std::uint16_t unit) {
    if (unit < 0x20) return unit != '\t' && unit != '\n' && unit != '\r';
    return (unit >= 0x7F && unit <= 0x9F) || (unit >= 0xE000 && unit < 0xF900) || (unit >= 0xFDD0 && unit <= 0xFDEF) ||
           unit >= 0xFFFE;
}

bool IsHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Common Chinese characters and the punctuation of CJK text (its own, the full-width
// forms, the general punctuation such as quotes and dashes): what a Chinese text is
// made of, and what random bytes seldom are.
bool IsChineseTextCharacter(char32_t c) {
    return IsCommonHanzi(c) || (c >= 0x3000 && c < 0x3040) || (c >= 0xFF00 && c < 0xFFF0) ||
           (c >= 0x2010 && c < 0x2060);
}

// What a UTF-16 reading of the bytes in one byte order holds.
struct Utf16Evidence {
    std::size_t characters = 0;  // a surrogate pair is one
    std::size_t latin = 0;       // characters below U+0100: their high bytes are NULs
    std::size_t chinese = 0;     // IsChineseTextCharacter
    bool Plausible() const { return latin * 2 > characters || (latin + chinese) * 4 >= characters * 3; }
    std::size_t Weight() const { return latin + chinese; }
};

// How the bytes read as UTF-16 in one byte order: nothing when they are no text,
// else what they hold.
std::optional<Utf16Evidence> Utf16EvidenceOf(std::string_view bytes, bool little, bool whole) {
    const auto unitAt = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint16_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    Utf16Evidence evidence;
    int script = kShared;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint16_t unit = unitAt(i * 2);
        if (IsNeverText(unit) || IsLowSurrogate(unit)) return std::nullopt;
        ++evidence.characters;
        if (IsHighSurrogate(unit)) {
            if (i + 1 == units) {
                if (whole) return std::nullopt;
                break;  // the pair is cut by the end of the head
            }
            if (!IsLowSurrogate(unitAt(++i * 2))) return std::nullopt;
            continue;
        }
        if (unit < 0x100) ++evidence.latin;
        if (IsChineseTextCharacter(unit)) ++evidence.chinese;
        const int own = ScriptOf(unit);
        if (own == kShared || own == script) continue;
        if (script != kShared) return std::nullopt;
        script = own;
    }
    return evidence;
}

// The plausible UTF-16 readings without BOM, the weightier first: none, one or two.
struct Utf16Readings {
    std::optional<TextEncoding> best;
    bool two = false;
};

Utf16Readings Utf16ReadingsOf(std::string_view bytes, bool whole) {
    if (bytes.empty() || (whole && bytes.size() % 2 != 0)) return {};
    const std::optional<Utf16Evidence> little = Utf16EvidenceOf(bytes, true, whole);
    const std::optional<Utf16Evidence> big = Utf16EvidenceOf(bytes, false, whole);
    const bool littleFits = little && little->Plausible();
    const bool bigFits = big && big->Plausible();
    if (!littleFits && !bigFits) return {};
    if (littleFits && bigFits) {
        return {little->Weight() >= big->Weight() ? TextEncoding::Utf16LeNoBom : TextEncoding::Utf16BeNoBom, true};
    }
    return {littleFits ? TextEncoding::Utf16LeNoBom : TextEncoding::Utf16BeNoBom, false};
}

// The bytes GBK is weighed on: a head is enough to tell a Chinese text from others.
constexpr std::size_t kWeighedBytes = std::size_t{64} << 10;

// GBK as the judgement weighs it (the bytes are no UTF-8 and hold no NUL or
// control byte): they decode, and half their characters beyond ASCII or more are
// those of a Chinese text or GBK's symbols (its rows before the characters).
bool IsPlausibleGbk(std::string_view bytes, bool whole) {
    if (!whole || bytes.size() > kWeighedBytes) {
        bytes = bytes.substr(0, std::min(bytes.size(), kWeighedBytes));
        bytes = bytes.substr(0, WholeCharactersLength(bytes, TextEncoding::Gbk));
    }
    const auto text = DecodeFromCodec(bytes, kCodecGbk);
    if (!text) return false;
    std::size_t wide = 0;
    std::size_t chinese = 0;
    for (std::size_t pos = 0; pos < text->size();) {
        const Utf8Step step = DecodeUtf8At(*text, pos);
        pos += step.length;
        if (step.codePoint < 0x80) continue;
        ++wide;
        const bool symbol = step.codePoint < 0x2E80 || (step.codePoint >= 0x3000 && step.codePoint < 0x3400) ||
                            step.codePoint >= 0xFE30;
        const bool privateUse = step.codePoint >= 0xE000 && step.codePoint < 0xF900;
        if ((symbol && !privateUse) || IsChineseTextCharacter(step.codePoint)) ++chinese;
    }
    return chinese * 2 >= wide;
}

std::expected<DecodedText, Error> DecodeBody(std::string_view body, TextEncoding encoding) {
    auto text = DecodeFromCodec(body, CodecOfEncoding(encoding));
    if (!text) return std::unexpected(Error{EILSEQ, "无法识别文件的文本编码", {}});
    return DecodedText{encoding, std::move(*text)};
}

}  // namespace

Error NotTextError() { return Error{EILSEQ, "文件含有空字节，不是文本文件", {}}; }

Error UnsureEncodingError() { return Error{EILSEQ, "无法判断文件的文本编码", {}}; }

bool HoldsControlBytes(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x01 && byte <= 0x06) || (byte >= 0x0E && byte <= 0x1A) || (byte >= 0x1C && byte <= 0x1F) ||
            byte == 0x7F) {
            return true;
        }
    }
    return false;
}

std::optional<TextEncoding> DetectUtf16WithoutBom(std::string_view bytes, bool whole) {
    const Utf16Readings readings = Utf16ReadingsOf(bytes, whole);
    if (readings.two) return std::nullopt;
    return readings.best;
}

bool IsSevenBit(std::string_view bytes) {
    return std::ranges::all_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::expected<TextJudgement, Error> JudgeText(std::string_view bytes, bool whole) {
    if (bytes.starts_with(kBomUtf8)) {
        if (bytes.find('\0') != std::string_view::npos) return std::unexpected(NotTextError());
        return TextJudgement{TextEncoding::Utf8Bom, true};
    }
    if (bytes.starts_with(kBomUtf16Le)) return TextJudgement{TextEncoding::Utf16Le, true};
    if (bytes.starts_with(kBomUtf16Be)) return TextJudgement{TextEncoding::Utf16Be, true};
    const Utf16Readings wide = Utf16ReadingsOf(bytes, whole);
    if (bytes.find('\0') != std::string_view::npos) {
        // Written as UTF-8 or GBK, such a file would lose half its bytes' meaning;
        // any other file with a NUL, a stray one in 8-bit text among them, is no text.
        if (!wide.best) return std::unexpected(NotTextError());
        return TextJudgement{*wide.best, !wide.two};
    }
    const std::string_view checked = whole ? bytes : bytes.substr(0, WholeCharactersLength(bytes, TextEncoding::Utf8));
    const bool utf8 = IsValidUtf8(checked);
    const bool control = HoldsControlBytes(bytes);
    // Bytes that are all 7-bit text are ASCII, as every detector says: a UTF-16
    // reading of them has only a few chance characters behind it in a short file
    // ("ab", "0\n"), and no more than chance in a long one.
    if (!control && IsSevenBit(bytes)) {
        return TextJudgement{TextEncoding::Utf8, true};
    }
    const bool gbk = !utf8 && !control && IsPlausibleGbk(bytes, whole);
    const int readings = (utf8 && !control ? 1 : 0) + (gbk ? 1 : 0) + (wide.best ? 1 : 0) + (wide.two ? 1 : 0);
    const TextEncoding best = utf8 ? TextEncoding::Utf8 : wide.best ? *wide.best : TextEncoding::Gbk;
    return TextJudgement{best, readings == 1};
}

std::expected<TextEncoding, Error> DetectTextEncoding(std::string_view bytes, bool whole) {
    const auto judged = JudgeText(bytes, whole);
    if (!judged) return std::unexpected(judged.error());
    if (!judged->sure) return std::unexpected(UnsureEncodingError());
    return judged->encoding;
}

std::expected<TextEncoding, Error> GuessTextEncoding(std::string_view bytes, bool whole) {
    const auto judged = JudgeText(bytes, whole);
    if (!judged) return std::unexpected(judged.error());
    return judged->encoding;
}

std::expected<TextEncoding, Error> DetectValidUtf8Encoding(std::string_view bytes, bool bom, bool sevenBit) {
    if (bom) return TextEncoding::Utf8Bom;
    if (sevenBit || IsSevenBit(bytes)) {
        return TextEncoding::Utf8;  // 7-bit text is ASCII (see JudgeText)
    }
    // A UTF-16 reading of 8-bit text mostly fails within its first characters.
    if (Utf16ReadingsOf(bytes, true).best) return std::unexpected(UnsureEncodingError());
    return TextEncoding::Utf8;
}

std::expected<DecodedText, Error> DecodeFileText(std::string_view bytes) {
    auto encoding = DetectTextEncoding(bytes);
    if (!encoding) return std::unexpected(encoding.error());
    const std::string_view body = bytes.substr(BomOfEncoding(*encoding).size());
    // UTF-8 needs no conversion, only the check; a large file is then held once
    // more, not twice more through UTF-16.
    if (*encoding == TextEncoding::Utf8) return DecodedText{*encoding, std::string(body)};
    if (*encoding == TextEncoding::Utf8Bom && IsValidUtf8(body)) return DecodedText{*encoding, std::string(body)};
    auto decoded = DecodeBody(body, *encoding);
    // A NUL character after a UTF-16 BOM is no text either.
    if (decoded && decoded->text.find('\0') != std::string::npos) return std::unexpected(NotTextError());
    return decoded;
}

std::expected<std::string, Error> DecodeTextForReading(std::string_view bytes, bool whole) {
    const auto encoding = GuessTextEncoding(bytes, whole);
    if (!encoding) return std::unexpected(encoding.error());
    std::string_view body = bytes.substr(BomOfEncoding(*encoding).size());
    if (!whole) body = body.substr(0, WholeCharactersLength(body, *encoding));
    if (!IsUtf16Encoding(*encoding)) return DecodeTextFile(body);
    auto decoded = DecodeFromCodec(body, CodecOfEncoding(*encoding), CodecMode::Lenient);
    if (!decoded) return std::unexpected(Error{EILSEQ, "无法识别文件的文本编码", {}});
    if (decoded->find('\0') != std::string::npos) return std::unexpected(NotTextError());
    return std::move(*decoded);
}

std::string_view BomOfEncoding(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8Bom: return kBomUtf8;
        case TextEncoding::Utf16Le: return kBomUtf16Le;
        case TextEncoding::Utf16Be: return kBomUtf16Be;
        default: return {};
    }
}

const char* CodecOfEncoding(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Gbk: return kCodecGbk;
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16LeNoBom: return "UTF-16LE";
        case TextEncoding::Utf16Be:
        case TextEncoding::Utf16BeNoBom: return "UTF-16BE";
        default: return "UTF-8";
    }
}

bool IsUtf16Encoding(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
           encoding == TextEncoding::Utf16LeNoBom || encoding == TextEncoding::Utf16BeNoBom;
}

std::size_t WholeCharactersLength(std::string_view body, TextEncoding encoding) {
    if (IsUtf16Encoding(encoding)) {
        std::size_t length = body.size() - body.size() % 2;
        if (length < 2) return length;
        const bool little = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16LeNoBom;
        const auto high = static_cast<unsigned char>(body[little ? length - 1 : length - 2]);
        return high >= 0xD8 && high <= 0xDB ? length - 2 : length;  // a pair cut in two waits
    }
    if (encoding == TextEncoding::Gbk) {
        // Only a walk from the start tells a lead byte from a trail byte: a lead byte
        // at the very end waits for its trail byte.
        std::size_t pos = 0;
        while (pos < body.size()) {
            const auto lead = static_cast<unsigned char>(body[pos]);
            if (lead < 0x81 || lead > 0xFE) {
                ++pos;
            } else if (pos + 1 == body.size()) {
                return pos;
            } else {
                const auto trail = static_cast<unsigned char>(body[pos + 1]);
                pos += (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
            }
        }
        return body.size();
    }
    // UTF-8: a sequence cut off by the end waits.
    for (std::size_t back = 1; back <= 3 && back <= body.size(); ++back) {
        const auto byte = static_cast<unsigned char>(body[body.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? body.size() - back : body.size();
    }
    return body.size();
}

}  // namespace varnel
