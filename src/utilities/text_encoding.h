// Whether a file's bytes are text, and in which encoding: the one judgement every
// reader of a user's text makes (the content tasks, the name makers that read a
// file's content, the preview), so that a file is text to all of them or to none.
// A binary file is refused with its reason, never read or rewritten as text. No
// state; safe on any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "utilities/error.h"

namespace varnel {

enum class TextEncoding { Utf8, Utf8Bom, Gbk, Utf16Le, Utf16Be, Utf16LeNoBom, Utf16BeNoBom };

struct DecodedText {
    TextEncoding encoding = TextEncoding::Utf8;
    std::string text;  // UTF-8, without the BOM
};

// The reason a file with NUL bytes that is no UTF-16 text is refused.
Error NotTextError();

// UTF-16 without a BOM: the bytes decode as UTF-16 throughout in one byte order (no
// NUL character, no control character but tab and line ends, no unpaired surrogate,
// no private-use character or noncharacter), some of them are ASCII (whose high
// bytes are the NULs of the file), and the other characters keep to the one script
// of a text besides Latin, punctuation and symbols, which random bytes never do. `whole`
// false: the bytes are the head of a file, whose last character may be cut.
// Nothing for anything else.
std::optional<TextEncoding> DetectUtf16WithoutBom(std::string_view bytes, bool whole = true);

// A BOM decides; then NUL bytes: UTF-16 without BOM (DetectUtf16WithoutBom), else
// the file is no text (NotTextError); then valid UTF-8 (which plain ASCII is);
// anything else is GBK. `whole` as above.
std::expected<TextEncoding, Error> DetectTextEncoding(std::string_view bytes, bool whole = true);

// The whole file decoded as DetectTextEncoding finds it. A file that is none of the
// encodings (a broken UTF-16 file, a UTF-8 BOM before other bytes) fails.
std::expected<DecodedText, Error> DecodeFileText(std::string_view bytes);

// The text of a file for reading (a name from its content, a preview): decoded as
// DetectTextEncoding finds it, a byte the encoding does not hold shown as U+FFFD;
// `whole` false: the head of a file, cut before a character its end would split.
// A file that is no text fails with the reason.
std::expected<std::string, Error> DecodeTextForReading(std::string_view bytes, bool whole = true);

// The file's BOM in `encoding` ("" where it has none), and the codec of its body.
std::string_view BomOfEncoding(TextEncoding encoding);
const char* CodecOfEncoding(TextEncoding encoding);
bool IsUtf16Encoding(TextEncoding encoding);

// How many bytes at the start of `body` (the bytes after the BOM) make whole
// characters of `encoding`: a character cut by the end of the bytes is left for
// later.
std::size_t WholeCharactersLength(std::string_view body, TextEncoding encoding);

}  // namespace varnel
