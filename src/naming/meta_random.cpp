/*
 * Produces random texts for the random meta-variables: digits, Chinese numerals, letters, mixes of
 * digits and letters, and hanzi. It also gives the character for a GBK code text. Each generator
 * settles its length through RandomTextLength and draws from the engine it is given. The ASCII
 * generators can widen their result to full-width forms after generating. ThreadRandomEngine
 * supplies a per-thread engine when no engine is injected.
 */
#include "naming/meta_random.h"

#include <algorithm>

#include "naming/char_classes.h"
#include "utilities/char_forms.h"
#include "utilities/chinese_numerals.h"
#include "utilities/common_hanzi.h"
#include "utilities/text_converter.h"
#include "utilities/utf8_text.h"

namespace varnel {

namespace {

// Both bounds are inclusive: Draw(engine, 0, 9) gives one of ten values.
int Draw(MetaRandomEngine& engine, int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }

char DrawChar(MetaRandomEngine& engine, char low, char high) { return static_cast<char>(Draw(engine, low, high)); }

std::string Widened(std::string text, bool fullWidth) { return fullWidth ? ToFullWidth(text) : text; }

template <typename NextChar>
std::string Generate(std::int32_t length, bool fullWidth, NextChar next) {
    std::string text;
    // RandomTextLength bounds the count before the loop, so the text holds at most kMetaCountLimit
    // characters before widening.
    for (std::int32_t i = RandomTextLength(length); i > 0; --i) text += next();
    return Widened(std::move(text), fullWidth);
}

enum class CharClass { Digit, Lower, Upper };

// k is a draw from 1 to 3, and each exclusion falls back to another class. With digits excluded, 1
// and 2 both give Lower and 3 gives Upper, so lower case comes out twice as often. With all three
// excluded, 1 and 2 give Upper and 3 gives Lower.
CharClass PickClass(int k, const RandomMixOptions& o) {
    switch (k) {
        case 1:
            if (!o.noDigits) return CharClass::Digit;
            return o.noLowerCase ? CharClass::Upper : CharClass::Lower;
        case 2:
            if (!o.noLowerCase) return CharClass::Lower;
            return o.noDigits ? CharClass::Upper : CharClass::Digit;
        default:
            if (!o.noUpperCase) return CharClass::Upper;
            return o.noDigits ? CharClass::Lower : CharClass::Digit;
    }
}

// Three bytes per character: every character of both lists lies in U+4E00..U+9FFF.
constexpr std::size_t kHanziBytes = 3;

}  // namespace

MetaRandomEngine& ThreadRandomEngine() {
    // Seeded once per thread from random_device on first use, so threads never share engine state.
    thread_local MetaRandomEngine engine{std::random_device{}()};
    return engine;
}

std::int32_t RandomTextLength(std::int32_t length) {
    // A length of 0 or -3 gives 8, and a length above kMetaCountLimit gives that limit.
    if (length < 1) return 8;
    return std::min(length, kMetaCountLimit);
}

std::string RandomDigits(MetaRandomEngine& engine, std::int32_t length, bool fullWidth) {
    return Generate(length, fullWidth, [&] { return DrawChar(engine, '0', '9'); });
}

std::string RandomChineseDigits(MetaRandomEngine& engine, std::int32_t length, bool capital) {
    std::string text;
    for (std::int32_t i = RandomTextLength(length); i > 0; --i) {
        // Each draw from 0 to 9 becomes its Chinese numeral, with capital passed inverted as the
        // second argument.
        text += NumberToChineseNumerals(Draw(engine, 0, 9), !capital);
    }
    return text;
}

std::string RandomLowerLetters(MetaRandomEngine& engine, std::int32_t length, bool fullWidth) {
    return Generate(length, fullWidth, [&] { return DrawChar(engine, 'a', 'z'); });
}

std::string RandomUpperLetters(MetaRandomEngine& engine, std::int32_t length, bool fullWidth) {
    return Generate(length, fullWidth, [&] { return DrawChar(engine, 'A', 'Z'); });
}

std::string RandomLetters(MetaRandomEngine& engine, std::int32_t length, bool fullWidth) {
    return Generate(length, fullWidth, [&] {
        // All three draws happen for every character, so each character takes three values from
        // the engine whichever case is kept.
        const int coin = Draw(engine, 0, 1);
        const char upper = DrawChar(engine, 'A', 'Z');
        const char lower = DrawChar(engine, 'a', 'z');
        return coin == 0 ? upper : lower;
    });
}

std::string RandomDigitsAndLetters(MetaRandomEngine& engine, const RandomMixOptions& options) {
    return Generate(options.length, options.fullWidth, [&] {
        switch (PickClass(Draw(engine, 1, 3), options)) {
            case CharClass::Digit: return DrawChar(engine, '0', '9');
            case CharClass::Lower: return DrawChar(engine, 'a', 'z');
            case CharClass::Upper: break;
        }
        return DrawChar(engine, 'A', 'Z');
    });
}

std::string RandomHanzi(MetaRandomEngine& engine, const RandomHanziOptions& options) {
    std::string pool;
    if (!options.noCommon) pool += CommonHanzi();
    if (!options.noLessCommon) pool += LessCommonHanzi();
    // With both lists excluded the pool is empty, and the result is "" whatever the length.
    if (pool.empty()) return {};
    const int count = static_cast<int>(pool.size() / kHanziBytes);
    std::string text;
    for (std::int32_t i = RandomTextLength(options.length); i > 0; --i) {
        // Draws a character index and cuts its three bytes: index 5 starts at byte 15.
        text += pool.substr(static_cast<std::size_t>(Draw(engine, 0, count - 1)) * kHanziBytes, kHanziBytes);
    }
    if (!options.traditional) return text;
    auto traditional = TextConverter::ConvertToTraditional(text);
    // When the conversion fails, the simplified text is returned.
    return traditional ? std::move(*traditional) : text;
}

std::string CharFromCodeText(std::string_view codeText) {
    const std::optional<GbkCode> code = ParseCodeText(codeText);
    // Unparsable text and code 0 both give "", and so does a code with no character.
    if (!code || *code == 0) return {};
    const std::optional<char32_t> c = CharOfGbkCode(*code);
    std::string text;
    if (c) AppendUtf8(text, *c);
    return text;
}

}  // namespace varnel
