// The two lists of the characters of modern Chinese, the common and the less common
// ones, as UTF-8 texts of three bytes per character: the random Chinese characters
// draw from them, and the judgement of a text's encoding weighs a reading by how
// many of its characters they hold.
#pragma once

#include <string_view>

namespace varnel {

inline constexpr int kCommonHanziCount = 2500;
inline constexpr int kLessCommonHanziCount = 1000;

std::string_view CommonHanzi();
std::string_view LessCommonHanzi();

// Whether the character is on either list.
bool IsCommonHanzi(char32_t codePoint);

}  // namespace varnel
