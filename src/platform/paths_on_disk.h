// Whether a path names something on disk (anything, or a folder), and making a
// folder with whatever parents it lacks, through PosixApi. Safe on any thread.
#pragma once

#include <expected>
#include <string>

#include <sys/types.h>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// Creates the folder and any missing parents; an existing folder is fine.
std::expected<void, Error> EnsureDirectory(const std::string& path, mode_t mode, PosixApi& os = SystemPosix());

bool PathExists(const std::string& path, PosixApi& os = SystemPosix());
// An existing folder, or a link to one.
bool FolderExists(const std::string& path, PosixApi& os = SystemPosix());

}  // namespace varnel
