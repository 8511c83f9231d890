// The text codings of MP3 tags: single-byte texts are GBK when every byte from
// 0x80 pairs with the next inside GB2312's area (both bytes 0xA1 or above), as
// older Chinese tools wrote them, else ISO-8859-1, as the format says; ID3v1
// texts are written so that they read back the same. The program holds every
// text as UTF-8. Safe on any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace varnel {

// Whether every byte is ASCII: such a text reads the same in every single-byte coding.
bool IsAsciiText(std::string_view text);

// Single-byte tag text as UTF-8: GBK when its bytes lie in GB2312's area, else
// ISO-8859-1. The one place of that guess.
std::string DecodeSingleByteText(std::string_view bytes);

// The GBK bytes of a text; nothing when GBK cannot hold one of its characters.
std::optional<std::string> EncodeGbk(std::string_view utf8);

// The bytes a single-byte tag text is stored as: ISO-8859-1 where those bytes
// read back as the text (every reader takes them so), else GBK where its bytes
// lie in GB2312's area; nothing when neither holds it. DecodeSingleByteText reads
// them back.
std::optional<std::string> SingleByteForm(std::string_view utf8);

// The whole number a text starts with (0 when none), limited to 0 .. 2^31-1.
long LeadingWholeNumber(std::string_view text);

// A tag's display text: "label<separator>value" for each non-empty value, joined by blanks.
std::string FormatTagEntries(std::initializer_list<std::pair<const char*, std::string_view>> entries,
                             std::string_view separator);

}  // namespace varnel
