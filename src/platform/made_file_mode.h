// The permissions of a file the program makes from a user's file (a piece of a
// split file): made private first, so that nobody else can open it while its
// bytes go in, and given the source's permission bits once written, never more
// than this process's umask lets a new file have. Safe on any thread.
#pragma once

#include <sys/types.h>

namespace varnel {

// The mode a new file is created with before it holds its content: owner only.
inline constexpr mode_t kPrivateFileMode = 0600;

// The permission bits a file made from a source of mode `source` takes once
// written: the source's own, less what the umask takes from every new file.
mode_t ModeMadeFrom(mode_t source);

}  // namespace varnel
