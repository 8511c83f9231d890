#include "platform/text_file_stream.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

#include "platform/file_reading.h"
#include "utilities/codec.h"
#include "utilities/text_encoding.h"
#include "utilities/utf8_text.h"

namespace varnel {

namespace {

// The bytes the encoding is judged on: the first chunk the reader hands over, or the
// whole of a shorter file.
constexpr std::size_t kJudgedBytes = std::size_t{64} << 10;

// Decodes the chunks of one file in order, keeping a character cut at a chunk's end
// for the next.
class TextDecoder {
public:
    explicit TextDecoder(const std::function<bool(std::string_view)>& consume) : m_consume(consume) {}

    // False once the reader wants no more, or the file shows it is no text.
    bool Take(std::string_view chunk, bool last) {
        m_pending.append(chunk);
        if (!m_encoding) {
            if (!last && m_pending.size() < kJudgedBytes) return true;
            auto encoding = GuessTextEncoding(m_pending, last);
            if (!encoding) return Fail(encoding.error());
            m_encoding = *encoding;
            m_pending.erase(0, BomOfEncoding(*encoding).size());
        }
        const std::string_view pending = m_pending;
        const std::size_t whole = last ? pending.size() : WholeCharactersLength(pending, *m_encoding);
        auto piece = Decode(pending.substr(0, whole));
        if (!piece) return Fail(piece.error());
        // A NUL further on than the bytes judged is no text either.
        if (piece->find('\0') != std::string::npos) return Fail(NotTextError());
        m_pending.erase(0, whole);
        return piece->empty() || m_consume(*piece);
    }

    const std::optional<Error>& Failure() const { return m_failure; }

private:
    bool Fail(Error error) {
        m_failure = std::move(error);
        return false;
    }

    std::expected<std::string, Error> Decode(std::string_view bytes) const {
        switch (*m_encoding) {
            case TextEncoding::Utf8:
            case TextEncoding::Utf8Bom: return IsValidUtf8(bytes) ? std::string(bytes) : ToDisplayText(bytes);
            case TextEncoding::Gbk: {
                auto decoded = DecodeFromCodec(bytes, kCodecGbk, CodecMode::Lenient);
                return decoded ? std::move(*decoded) : ToDisplayText(bytes);
            }
            default: {
                // UTF-16 decodes throughout or is no text: a broken pair further on
                // never becomes a character of a name.
                auto decoded = DecodeFromCodec(bytes, CodecOfEncoding(*m_encoding));
                if (!decoded) return std::unexpected(Error{EILSEQ, "无法识别文件的文本编码", {}});
                return std::move(*decoded);
            }
        }
    }

    const std::function<bool(std::string_view)>& m_consume;
    std::string m_pending;
    std::optional<TextEncoding> m_encoding;
    std::optional<Error> m_failure;
};

}  // namespace

std::expected<std::optional<std::string>, Error> ReadFileIfAtMost(const std::string& path, std::size_t maxBytes,
                                                                  PosixApi& os, struct stat* opened) {
    struct stat info {};
    const auto fd = OpenUserFileForReading(path, os, &info);
    if (!fd) return std::unexpected(fd.error());
    // A file that says it is larger is not read at all; one that grows while read
    // is caught one byte past the limit.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return std::nullopt;
    std::string bytes;
    auto read = ReadOpenFileInChunksWhile(
        fd->Get(), path,
        [&](std::string_view chunk) {
            bytes.append(chunk.substr(0, maxBytes + 1 - bytes.size()));
            return bytes.size() <= maxBytes;
        },
        os);
    if (!read) return std::unexpected(std::move(read.error()));
    if (bytes.size() > maxBytes) return std::nullopt;
    if (opened) *opened = info;
    return bytes;
}

std::expected<std::string, Error> ReadWholeFileAtMost(const std::string& path, std::size_t maxBytes, PosixApi& os,
                                                      struct stat* info) {
    auto bytes = ReadFileIfAtMost(path, maxBytes, os, info);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!*bytes) return std::unexpected(MakeSystemError(EFBIG, path, "无法读取"));
    return std::move(**bytes);
}

std::expected<void, Error> ReadTextFileWhile(const std::string& path,
                                             const std::function<bool(std::string_view)>& consume, PosixApi& os) {
    TextDecoder decoder(consume);
    bool wanting = true;
    auto read = ReadFileInChunksWhile(
        path, [&](std::string_view chunk) { return wanting = decoder.Take(chunk, false); }, os);
    if (!read) return std::unexpected(std::move(read.error()));
    if (wanting) decoder.Take({}, true);
    if (decoder.Failure()) return std::unexpected(*decoder.Failure());
    return {};
}

}  // namespace varnel
