/*
 * Draws the random letters of temporary names from a generator kept per thread and seeded once,
 * and builds a .part path from a token and such letters.
 */
#include "platform/temporary_names.h"

#include <random>

#include "utilities/path_routines.h"

namespace varnel {

std::string RandomLetters(std::size_t count) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters(count, 'x');
    for (char& letter : letters) letter = kLetters[generator() % (sizeof(kLetters) - 1)];
    return letters;
}

std::string TemporaryPathBeside(const std::string& path, std::string_view token) {
    // The token is cut to twelve so that 12 - token.size() cannot wrap below zero; a 5-letter
    // token leaves 7 random letters.
    token = token.substr(0, kTemporaryNameLetters);
    return WithTrailingSlash(GetParentOfPath(path)) + ".varnel-" + std::string(token) +
           RandomLetters(kTemporaryNameLetters - token.size()) + ".part";
}

}  // namespace varnel
