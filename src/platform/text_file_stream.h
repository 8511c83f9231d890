// Reading a file only as far as a task needs it: the whole of a small file (a
// larger one is refused unread, or one byte past the limit if it grows), and the text of a
// file as UTF-8 pieces in order, ending when the reader has what it wants. Safe on
// any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// The file's bytes when it holds at most maxBytes; nothing when it holds more (a
// file whose size says so is not read at all). `info`, when given, receives the
// file's status when it was opened (for a guarded rewrite of it).
std::expected<std::optional<std::string>, Error> ReadFileIfAtMost(const std::string& path, std::size_t maxBytes,
                                                                  PosixApi& os = SystemPosix(),
                                                                  struct stat* info = nullptr);
// The same for a caller that tells the user why: a larger file fails with EFBIG
// ("文件过大"). For whatever reads a file the user chose whole into memory.
std::expected<std::string, Error> ReadWholeFileAtMost(const std::string& path, std::size_t maxBytes,
                                                      PosixApi& os = SystemPosix(), struct stat* info = nullptr);

// Hands the file's text to `consume` as UTF-8 pieces, each ending on a character
// boundary, until consume returns false or the file ends. The encoding is judged
// on the first 64 KiB read (GuessTextEncoding: a reader takes the best guess), its
// BOM dropped; a file that is no text fails with the reason, as does a NUL or a broken UTF-16 character further
// on. A byte a UTF-8 file later holds that is not UTF-8 comes as U+FFFD, so every
// piece is valid UTF-8.
std::expected<void, Error> ReadTextFileWhile(const std::string& path,
                                             const std::function<bool(std::string_view)>& consume,
                                             PosixApi& os = SystemPosix());

}  // namespace varnel
