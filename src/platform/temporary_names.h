// The names of the temporary files the program makes beside a file on its way
// there: ".varnel-<token><random letters>.part", where the token tells a later
// start which process made it (the write journal reads such names back).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel {

// The random letters (with the token) of a temporary's name, whatever the final
// name's length.
inline constexpr std::size_t kTemporaryNameLetters = 12;

// `count` lower-case letters and digits drawn at random: a name nobody else picks.
std::string RandomLetters(std::size_t count);

// A fresh temporary path in the folder of `path`, for a new file on its way there:
// ".varnel-<token><random letters>.part", twelve letters in all (the token is the
// maker's WriteJournal::TemporaryToken, which tells a later start whose it was),
// short whatever the length of the final name, so that any name a folder can hold
// can also be reached through it.
std::string TemporaryPathBeside(const std::string& path, std::string_view token);

}  // namespace varnel
