/*
 * Compares two stat snapshots of a path and builds the errors a guarded write returns when
 * something else took the path; all three errors share kChangedMeanwhile and differ only in their
 * message.
 */
#include "platform/file_change.h"

namespace varnel {

// Nanoseconds are compared as well as seconds, because two writes within one second leave tv_sec
// equal.
bool ChangedSince(const struct stat& start, const struct stat& now) {
    return start.st_dev != now.st_dev || start.st_ino != now.st_ino || start.st_size != now.st_size ||
           start.st_mtim.tv_sec != now.st_mtim.tv_sec || start.st_mtim.tv_nsec != now.st_mtim.tv_nsec ||
           start.st_ctim.tv_sec != now.st_ctim.tv_sec || start.st_ctim.tv_nsec != now.st_ctim.tv_nsec;
}

Error ChangedMeanwhileError(const std::string& path) {
    return Error{Error::kChangedMeanwhile, "文件在编辑时被其他程序改变", path};
}

Error ReplacedByLinkError(const std::string& path) {
    return Error{Error::kChangedMeanwhile, "文件已被替换为链接", path};
}

Error FolderReplacedError(const std::string& path) {
    return Error{Error::kChangedMeanwhile, "所在文件夹已被替换", path};
}

}  // namespace varnel
