// Changing the content of a user's own file (a row's file, a tag, an undo putting
// old bytes back) with the guards every such change takes: a file marked
// read-only or not this user's to write is refused, one another program changed
// since it was read is left alone, and the new content either replaces the file
// by a rename that keeps it the same file to everyone, or is written where it lies
// under the write journal, so that a crash half way is put right at the next
// start. Safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/examined_file.h"
#include "platform/file_reach.h"
#include "platform/posix_api.h"
#include "platform/write_journal.h"
#include "utilities/error.h"

namespace varnel {

// Why an in-place write failed; leftChanged: the file holds neither the old nor
// the new content (a write that failed and could not be put back).
struct ReplaceFailure {
    Error error;
    bool leftChanged = false;
};

// Fails with Error::kReadOnly ("文件只读") for a file its owner marked read-only
// (no owner write bit) or that this user may not write; `info` is its status.
std::expected<void, Error> CheckWritable(const std::string& path, const struct stat& info,
                                         PosixApi& os = SystemPosix());
// The same for the file open as `fd` (O_PATH will do), asked of the open file
// itself rather than of its path; `mode` is its st_mode, `owner` its owner, and
// `flagsClear` says its status reported neither the immutable nor the append-only
// flag (and could have); `user` is this process's real user id, read once by a
// run over many files. Where the status settles it (that user owns the file or
// is root, the owner's write bit is set, no such flag) the system is not asked
// again: a run over many files saves a call per file.
std::expected<void, Error> CheckWritableOpen(int fd, const std::string& path, mode_t mode, uid_t owner, bool flagsClear,
                                             uid_t user, PosixApi& os = SystemPosix());

// Whether a new file renamed over `path` (status `info`, a regular file) would be
// the same file to everyone else: one name only, an owner and group this user can
// give it, and a folder this user may write. Otherwise a new content is written in
// place.
bool ReplacementKeepsFile(const std::string& path, const struct stat& info, PosixApi& os = SystemPosix());

// Called once the journal holds the write and before its first byte (to give the
// synced copy of the old bytes a second owner); its failure writes nothing.
using BeforeInPlaceWrite = std::function<std::expected<void, Error>(const JournalEntry& entry)>;

// Asked where the file's status `now` is no longer the one the write was planned
// on: whether the file is still as the caller left it with an earlier write of its
// own, whose times a file system stamped afterwards (a cloud drive's write cache
// does, a while after the writer closed the file). True lets the write go on.
using StillOwnFile = std::function<bool(const struct stat& now)>;

// Writes `bytes` over the file `at` reaches (by path, a link is followed) where it lies, from
// `offset`: the same inode, so every name sees the new bytes and the mode, owner
// and extended attributes stay. `previous` are the bytes there now (to the file's
// end with `endsFile`, and then the file ends after `bytes`; otherwise as many as
// `bytes`). The journal records the write before its first byte, so a crash is
// put right at the next start; a write that fails puts `previous`, the old length
// and the access and modification times the file had at `start` back; where that
// fails too (leftChanged) the journal keeps the record, and the next start puts
// the old bytes back. Nothing
// is written, and the call fails, when the file is no longer as `start` found it
// (StillAsExamined; unless `stillOwn` says it is still the caller's own write).
std::expected<void, ReplaceFailure> WriteInPlaceJournalled(const FileReach& at, const ExaminedFile& start,
                                                           std::uint64_t offset, std::string_view previous,
                                                           std::string_view bytes, bool endsFile, WriteJournal& journal,
                                                           PosixApi& os = SystemPosix(),
                                                           const BeforeInPlaceWrite& beforeWrite = {},
                                                           const StillOwnFile& stillOwn = {});

// Replaces the content `previous` of the user's regular file at `path` (a link is
// followed), read when its status was `start`, by `bytes`, with the guards every
// change to a user's file takes: a file its owner marked read-only or this user may
// not write is refused ("文件只读"); one that changed since `start` is left as it is
// (Error::kChangedMeanwhile, also when another program writes it before the rename);
// one a rename keeps whole (ReplacementKeepsFile) gets a synced temporary, named in
// the journal before it is made, renamed over it; any other (several names, an
// owner this user cannot give back, a folder this user may not write) is written in
// place under the journal, and a write that fails half way puts `previous` and
// the file's times back. Where `start` holds no digest and the file system may
// move the file's times alone, that of `previous` is taken. Failed, it leaves the
// file as it was.
std::expected<void, ReplaceFailure> ReplaceUserFileContent(const std::string& path, const ExaminedFile& start,
                                                           std::string_view previous, std::string_view bytes,
                                                           PosixApi& os = SystemPosix(),
                                                           WriteJournal& journal = DefaultWriteJournal());
// The same as one error: a write that failed and could not be put back says so.
std::expected<void, Error> RewriteUserFile(const std::string& path, const ExaminedFile& start,
                                           std::string_view previous, std::string_view bytes,
                                           PosixApi& os = SystemPosix(), WriteJournal& journal = DefaultWriteJournal());

// ReplaceUserFileContent for the file as it is now: a non-regular file is refused.
std::expected<void, ReplaceFailure> ReplaceFileContent(const std::string& path, std::string_view bytes,
                                                       std::string_view previous, PosixApi& os = SystemPosix(),
                                                       WriteJournal& journal = DefaultWriteJournal());

// Puts the file named `source` (another name of a file on the same file system)
// at `path` (a link is followed) in place of the file there, while that is still
// as `expected` found it: a temporary second name beside `path`, noted in the
// journal before it is made, is renamed over it. Fails, leaving `path` alone,
// where the link cannot be made (another file system) or the file changed
// (Error::kChangedMeanwhile; StillAsExamined).
std::expected<void, Error> LinkFileOver(const std::string& source, const std::string& path,
                                        const ExaminedFile& expected, PosixApi& os = SystemPosix(),
                                        WriteJournal& journal = DefaultWriteJournal());

}  // namespace varnel
