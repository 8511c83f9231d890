// Making a file or link under a fresh temporary name beside a path: one the
// program's own writes put in place of the path later (its folder recorded in the
// write journal first, so that a start after a crash removes what is left), or
// one a user's file steps aside under for a moment. Safe on any thread.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/posix_api.h"
#include "platform/write_journal.h"
#include "utilities/error.h"

namespace varnel {

// Calls `make` with fresh temporary paths beside `path` until one is not taken:
// make returns 0, or -1 with errno set, and EEXIST means "try another name" (a
// make wraps one system call, which answers that way). The temporary path made,
// or the failure: its code the errno, its path `path`, its message the system's
// reason alone (a caller words what failed itself). The folder is recorded in
// `journal` before the first name is tried, so that a start after a crash removes
// what is left there; a journal that cannot be written costs that, never the
// temporary (the cache may be full or read-only while the user's folder is not).
std::expected<std::string, Error> MakeAtTemporaryPath(const std::string& path,
                                                      const std::function<int(const std::string&)>& make,
                                                      WriteJournal& journal = DefaultWriteJournal());
// Removes a temporary that MakeAtTemporaryPath made and that is not wanted any
// more (the write or copy it held failed). One that cannot be removed (the
// medium went away, EIO, EROFS) stays recorded in `journal` until it is gone
// (WriteJournal::KeepTemporary), so that a later try or the next start removes
// exactly it. The unlink's failure, or none (a temporary already gone is none).
std::expected<void, Error> DiscardTemporary(const std::string& temporary, PosixApi& os = SystemPosix(),
                                            WriteJournal& journal = DefaultWriteJournal());
// Makes a folder under a fresh temporary path beside `path`, as
// MakeAtTemporaryPath makes a file (mode 0700), and records it by its mark
// (WriteJournal::NoteTemporaryTree), so that a start after a crash removes it with
// all it holds. The folder made and its mark, or the failure (a folder whose mark
// cannot be read is removed again: it could not be told from another later).
struct TemporaryTree {
    std::string path;
    FolderMark mark;
};
std::expected<TemporaryTree, Error> MakeTemporaryTree(const std::string& path, PosixApi& os = SystemPosix(),
                                                      WriteJournal& journal = DefaultWriteJournal());
// DiscardTemporary for such a folder: it goes with all it holds, while it is still
// the folder of its mark; one that cannot go (the medium went away) stays
// recorded with its mark until it is gone.
std::expected<void, Error> DiscardTemporaryTree(const TemporaryTree& tree, PosixApi& os = SystemPosix(),
                                                WriteJournal& journal = DefaultWriteJournal());
// The same for a name the user's own file steps aside under for a moment (a
// change of spelling on a case-insensitive file system): ".varnel-<12 random
// letters>.aside", recorded nowhere, a name no start ever removes.
std::expected<std::string, Error> MakeAtStepAsidePath(const std::string& path,
                                                      const std::function<int(const std::string&)>& make);

}  // namespace varnel
