// Whether a file's bytes are text, and in which encoding: the one judgement every
// reader and writer of a user's text makes (the content tasks, the name makers that
// read a file's content, the preview), so that a file is text to all of them or to
// none. It never guesses into damage: a binary file is refused with its reason, and
// where the bytes read as plausibly in two encodings, or in none this program
// writes, whatever would write the file refuses it, while a reader that only shows
// the text takes the best guess. No state; safe on any thread.
//
// The readings weighed, after a BOM (which decides):
// - UTF-16 without BOM, in either byte order: the bytes decode throughout (no NUL
//   character, no control character but tab and line ends, no unpaired surrogate,
//   no private-use character or noncharacter, one script besides Latin, punctuation
//   and symbols), and they carry the evidence UTF-16 leaves: NUL high bytes in more
//   than half the characters (Latin text), or else three in four characters that
//   are such Latin ones, common Chinese characters or CJK punctuation (random
//   bytes, and 8-bit text read two bytes at a time, land on rare characters).
// - UTF-8: the bytes are valid UTF-8 with no NUL and no control byte text never
//   holds (libmagic's set: the C0 controls but BEL to CR and ESC, and DEL).
// - GBK: not UTF-8, no NUL or control byte, the bytes decode as GBK, and at least
//   half of the characters that are not ASCII are common Chinese characters or
//   GBK's punctuation and symbols (Latin-1, Big5 or UTF-16 read as GBK are not).
// A NUL in bytes no UTF-16 reading explains makes them no text. Bytes that are all
// 7-bit text without NUL or control byte are ASCII, as every detector says. Otherwise
// the judgement is sure when exactly one reading remains.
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
// The reason a writer refuses a file whose encoding the judgement is not sure of.
Error UnsureEncodingError();

// The judgement: the encoding (the one reading that remains, or the best guess:
// UTF-8, then UTF-16, then GBK) and whether it is sure. Bytes with a NUL that no
// UTF-16 reading explains fail (NotTextError). `whole` false: the bytes are the head
// of a file, whose last character may be cut.
struct TextJudgement {
    TextEncoding encoding = TextEncoding::Utf8;
    bool sure = false;
};
std::expected<TextJudgement, Error> JudgeText(std::string_view bytes, bool whole = true);

// The judgement for whatever writes the file: the sure encoding, else the reason.
std::expected<TextEncoding, Error> DetectTextEncoding(std::string_view bytes, bool whole = true);
// The judgement for a reader that only shows the text: the best guess; only bytes
// that are no text fail.
std::expected<TextEncoding, Error> GuessTextEncoding(std::string_view bytes, bool whole = true);

// UTF-16 without a BOM as the judgement weighs it: the byte order of the one
// plausible reading; nothing when there is none, or two.
std::optional<TextEncoding> DetectUtf16WithoutBom(std::string_view bytes, bool whole = true);

// Whether the bytes hold a control byte no 8-bit text holds (see above; NUL aside).
bool HoldsControlBytes(std::string_view bytes);
// Whether every byte is below 0x80 (7-bit text, which is ASCII).
bool IsSevenBit(std::string_view bytes);
// The judgement of bytes a caller already found valid UTF-8 without NUL or control
// bytes (checking a large file piece by piece), after a UTF-8 BOM when `bom`: sure
// unless they read as plausibly as UTF-16, which it finds out from the first bytes
// unless the bytes are UTF-16 throughout. A caller that found them 7-bit on its way
// says so in `sevenBit`, and they are not looked through again.
std::expected<TextEncoding, Error> DetectValidUtf8Encoding(std::string_view bytes, bool bom, bool sevenBit = false);

// The whole file decoded as DetectTextEncoding finds it (for a writer). A file that
// is none of the encodings (a broken UTF-16 file, a UTF-8 BOM before other bytes)
// fails.
std::expected<DecodedText, Error> DecodeFileText(std::string_view bytes);

// The text of a file for reading (a name from its content, a preview): decoded as
// GuessTextEncoding finds it, a byte the encoding does not hold shown as U+FFFD;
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
