// Telling whether a file changed since its status was taken (another program
// wrote it, or put another file at its path), and the error every guarded write
// gives when it did.
#pragma once

#include <string>

#include <sys/stat.h>

#include "utilities/error.h"

namespace varnel {

// Whether the file changed since `start` was taken of it: another file at the
// path, another size, modification or change time.
bool ChangedSince(const struct stat& start, const struct stat& now);
// "文件在编辑时被其他程序改变".
Error ChangedMeanwhileError(const std::string& path);

}  // namespace varnel
