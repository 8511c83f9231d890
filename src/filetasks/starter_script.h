// The lines of a starter script, a shell script that opens each of its paths with
// the default application: written by the path task's 创建Bat and by a list export.
// Pure except for the mount point lookup. Safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/posix_api.h"

namespace varnel {

// One line of a starter script: opens path with its default application. A
// relative path is written from "./", so no name is ever taken for an option.
std::string FormatStarterLine(std::string_view path);
// The first line of a starter script.
inline constexpr std::string_view kStarterScriptHeader = "#!/bin/sh\n";
// What a script of mount-relative paths runs first: it goes to the root of the
// file system it is run from, so it works from any folder there.
inline constexpr std::string_view kStarterScriptToMountRoot = "cd -- \"$(stat -c %m -- .)\" || exit 1\n";
// The lines a starter script opens with.
std::string StarterScriptHeader(bool relativePaths);

// The path relative to the mount point that holds it ("" parts dropped).
std::string PathRelativeToMountPoint(const std::string& path, PosixApi& os = SystemPosix());

}  // namespace varnel
