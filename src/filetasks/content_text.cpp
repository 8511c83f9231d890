#include "filetasks/content_text.h"

#include <cerrno>

#include "jobs/work_stop.h"
#include "utilities/codec.h"
#include "utilities/utf8_text.h"

namespace varnel {

namespace {

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

std::size_t Utf8LengthAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

}  // namespace

std::expected<std::string, Error> EncodeFileText(std::string_view utf8, TextEncoding encoding) {
    const std::string_view bom = BomOfEncoding(encoding);
    if (encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom) {
        if (IsValidUtf8(utf8)) {
            std::string out;
            out.reserve(bom.size() + utf8.size());
            return out.append(bom).append(utf8);
        }
    }
    auto body = EncodeToCodec(utf8, CodecOfEncoding(encoding));
    if (!body) return std::unexpected(Error{EILSEQ, "文本含有文件编码无法表示的字符", {}});
    return std::string(bom) + *body;
}

std::size_t EncodedCharLength(std::size_t utf8Length, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom: return utf8Length;
        case TextEncoding::Gbk: return utf8Length == 1 ? 1 : utf8Length == 4 ? 4 : 2;
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
        case TextEncoding::Utf16LeNoBom:
        case TextEncoding::Utf16BeNoBom: return utf8Length == 4 ? 4 : 2;
    }
    return utf8Length;
}

std::size_t Utf8OffsetOfBytePosition(std::string_view utf8, TextEncoding encoding, std::int64_t bytePosition) {
    std::size_t at = 0;
    std::int64_t bytes = 0;
    while (at < utf8.size()) {
        const std::size_t length = Utf8LengthAt(utf8, at);
        bytes += static_cast<std::int64_t>(EncodedCharLength(length, encoding));
        if (bytes > bytePosition) break;
        at += length;
    }
    return at;
}

std::size_t Utf8OffsetOfCharacter(std::string_view utf8, std::int64_t count) {
    std::size_t at = 0;
    for (std::int64_t i = 1; i < count && at < utf8.size(); ++i) at += Utf8LengthAt(utf8, at);
    return at;
}

std::size_t OffsetOfLine(std::string_view text, std::int64_t line, bool atLineStart) {
    if (line < 1) return 0;
    std::size_t start = 0;
    for (std::int64_t current = 1;; ++current) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (current == line) return atLineStart ? start : (end == std::string_view::npos ? text.size() : end);
        if (end == std::string_view::npos) return text.size();
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        if (start >= text.size()) return text.size();
    }
}

namespace {

// A UTF-8 piece of at most `limit` bytes from the start of `text`, cut before a
// character (a lead byte), or all of a shorter text.
std::size_t Utf8Cut(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) return text.size();
    std::size_t cut = limit;
    while (cut > 0 && limit - cut < 4 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut == 0 ? limit : cut;
}

// What the piecewise check found: whether the text is valid UTF-8 without NUL or
// control bytes, and whether all of it is 7-bit.
struct Utf8Check {
    bool valid = true;
    bool sevenBit = true;
};

// A large UTF-8 file is checked a piece at a time, so that the sink can let go of
// what is behind, and nothing looks through all of it again at once: whether it is
// 7-bit is found on the way. A NUL byte, valid UTF-8 as it is, says UTF-16 or no
// text at all, and a control byte no text holds leaves the encoding in doubt:
// DecodeFileText tells which. The user's stop between pieces ends the check.
std::expected<Utf8Check, Error> CheckUtf8Piecewise(std::string_view text, ContentSink& sink) {
    constexpr std::size_t kPiece = std::size_t{16} << 20;
    Utf8Check check;
    while (!text.empty()) {
        const std::size_t cut = Utf8Cut(text, kPiece);
        const std::string_view piece = text.substr(0, cut);
        if (piece.find('\0') != std::string_view::npos || HoldsControlBytes(piece) || !IsValidUtf8(piece)) {
            return Utf8Check{false, false};
        }
        check.sevenBit = check.sevenBit && IsSevenBit(piece);
        text.remove_prefix(cut);
        sink.Consumed(text.data());
        if (!WorkGoesOn()) return std::unexpected(StoppedError({}));
    }
    return check;
}

bool IsUtf8(TextEncoding encoding) { return encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom; }

constexpr std::size_t kEncodeChunk = std::size_t{1} << 20;

}  // namespace

TextWriter::TextWriter(ContentSink& sink, TextEncoding encoding, std::string_view source)
    : m_sink(sink), m_encoding(encoding), m_source(source) {
    if (!IsUtf8(encoding)) m_encoder.emplace(CodecOfEncoding(encoding));
    if (auto written = m_sink.Write(BomOfEncoding(encoding)); !written) m_failure = written.error();
}

std::expected<void, Error> TextWriter::Append(std::string_view utf8) {
    if (m_failure) return std::unexpected(*m_failure);
    if (utf8.empty()) return {};
    if (IsUtf8(m_encoding)) {
        const bool ofSource = !m_source.empty() && utf8.data() >= m_source.data() &&
                              utf8.data() + utf8.size() <= m_source.data() + m_source.size();
        if (!ofSource && !IsValidUtf8(utf8)) {
            m_failure = Error{EILSEQ, "文本含有文件编码无法表示的字符", {}};
            return std::unexpected(*m_failure);
        }
        if (auto written = m_sink.Write(utf8); !written) {
            m_failure = written.error();
            return std::unexpected(*m_failure);
        }
        if (ofSource) m_sink.Consumed(utf8.data() + utf8.size());
        return {};
    }
    m_pending.append(utf8);
    if (m_pending.size() >= kEncodeChunk) return Encode(Utf8Cut(m_pending, m_pending.size() - 1));
    return {};
}

std::expected<void, Error> TextWriter::Encode(std::size_t upTo) {
    auto encoded = m_encoder->Encode(std::string_view(m_pending).substr(0, upTo));
    if (!encoded) {
        m_failure = Error{EILSEQ, "文本含有文件编码无法表示的字符", {}};
        return std::unexpected(*m_failure);
    }
    m_pending.erase(0, upTo);
    if (auto written = m_sink.Write(*encoded); !written) {
        m_failure = written.error();
        return std::unexpected(*m_failure);
    }
    return {};
}

std::expected<void, Error> TextWriter::Finish() {
    if (m_failure) return std::unexpected(*m_failure);
    if (m_encoder && !m_pending.empty()) return Encode(m_pending.size());
    return {};
}

std::expected<bool, Error> EditFileText(std::string_view bytes, ContentSink& sink, const TextEdit& edit) {
    std::string_view text;
    TextEncoding encoding = TextEncoding::Utf8;
    std::optional<DecodedText> decoded;
    const bool bom = bytes.starts_with(kBomUtf8);
    const auto utf8 = CheckUtf8Piecewise(bom ? bytes.substr(kBomUtf8.size()) : bytes, sink);
    if (!utf8) return std::unexpected(utf8.error());
    if (utf8->valid) {
        text = bom ? bytes.substr(kBomUtf8.size()) : bytes;
        // Valid UTF-8 may still read as plausibly as UTF-16: the judgement decides.
        const auto judged = DetectValidUtf8Encoding(text, bom, utf8->sevenBit);
        if (!judged) return std::unexpected(judged.error());
        encoding = *judged;
    } else {
        auto read = DecodeFileText(bytes);
        if (!read) return std::unexpected(read.error());
        decoded = std::move(*read);
        text = decoded->text;
        encoding = decoded->encoding;
    }
    TextWriter out(sink, encoding, text);
    auto changed = edit(text, encoding, out);
    if (!changed || !*changed) return changed;
    if (auto finished = out.Finish(); !finished) return std::unexpected(finished.error());
    return true;
}

}  // namespace varnel
