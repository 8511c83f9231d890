// Permanent deletion of a file or a folder with everything in it. A symbolic link
// is removed itself and never followed, and the deletion never enters another
// file system (a folder mounted inside is left alone and reported), so it deletes
// exactly the tree that lies under the path. Stops at the first failure and
// reports it; what was deleted before stays deleted. Safe on any thread.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include <sys/stat.h>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

std::expected<void, Error> DeletePathTree(const std::string& path, PosixApi& os = SystemPosix());

// The same for a folder that must be a known one: the folder at `path` (never a
// link) is opened, and deleted with everything in it only when `isIt` knows it
// by that descriptor and its fstat, so that a folder another put under its name
// stays. True when it was deleted, false when nothing or something else is there.
std::expected<bool, Error> DeleteKnownFolderTree(const std::string& path,
                                                 const std::function<bool(int fd, const struct stat&)>& isIt,
                                                 PosixApi& os = SystemPosix());

}  // namespace varnel
