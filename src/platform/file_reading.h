// Reading the files a user hands the program (a row's file, a list, a tag source)
// through PosixApi: opened without ever waiting and refused unless regular, read
// whole, in chunks or only their start, with every read checked. Safe on any
// thread.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/file_reach.h"
#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// Opens a file the user handed the program (a row's file, a list, a tag source)
// for reading, without ever waiting: the open is non-blocking, so a named pipe
// with no writer or a device cannot hold the thread, and anything that is not a
// regular file (folder, pipe, socket, device) is refused at once with the reason.
// The descriptor returned reads as usual (blocking); `info`, when given, receives
// its fstat. With followLinks false a link at `path` is refused, not followed (for
// a copy, which takes a link as the link it is).
std::expected<OwnedFd, Error> OpenUserFileForReading(const std::string& path, PosixApi& os = SystemPosix(),
                                                     struct stat* info = nullptr, bool followLinks = true);

// The same for the file `at` reaches: held, a link at its name is refused
// (ReplacedByLinkError), never followed.
std::expected<OwnedFd, Error> OpenReachedFileForReading(const FileReach& at, PosixApi& os = SystemPosix(),
                                                        struct stat* info = nullptr);

// What the file of `mode` is, when it is not a regular file: the reason
// OpenUserFileForReading gives ("是命名管道，不是普通文件", ...).
Error NotARegularFileError(mode_t mode, const std::string& path);

// Every reader below opens through OpenUserFileForReading. `info`, when given,
// receives the status of the file read, taken when it was opened: what a guarded
// rewrite of it (RewriteUserFile) compares with.
std::expected<std::string, Error> ReadWholeFile(const std::string& path, PosixApi& os = SystemPosix(),
                                                struct stat* info = nullptr);

// Reads the file from its first byte to its last, handing each chunk (at most 64 KiB)
// to `consume` in order, so that a large file is never held whole. The user's stop
// (WorkGoesOn) ends the read after a chunk with Error::kStopped.
std::expected<void, Error> ReadFileInChunks(const std::string& path,
                                            const std::function<void(std::string_view)>& consume,
                                            PosixApi& os = SystemPosix());
// The same while `consume` returns true: reading stops at the first chunk it
// declines, so a caller that needs only the start of a file reads only that.
std::expected<void, Error> ReadFileInChunksWhile(const std::string& path,
                                                 const std::function<bool(std::string_view)>& consume,
                                                 PosixApi& os = SystemPosix());
// The same from a descriptor the caller opened (through OpenUserFileForReading), read
// from where it stands; `path` names the file in the error.
std::expected<void, Error> ReadOpenFileInChunksWhile(int fd, const std::string& path,
                                                     const std::function<bool(std::string_view)>& consume,
                                                     PosixApi& os = SystemPosix());

// At most the first `limit` bytes of the file (all of a shorter one): a preview or
// a sniff never reads more than it needs.
std::expected<std::string, Error> ReadFileHead(const std::string& path, std::size_t limit,
                                               PosixApi& os = SystemPosix());

}  // namespace varnel
