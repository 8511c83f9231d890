// Telling whether a file changed since its status was taken (another program
// wrote it, or put another file at its path), and the errors every guarded write
// gives when it did, or when a link or another folder took the place of what was
// listed.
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
// "文件已被替换为链接": a file listed as no link has a symbolic link at its name now.
Error ReplacedByLinkError(const std::string& path);
// "所在文件夹已被替换": the folder a file was listed in is not the one at its path now.
Error FolderReplacedError(const std::string& path);

}  // namespace varnel
