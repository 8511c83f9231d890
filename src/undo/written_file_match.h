// Whether a file a run wrote is still as the run left it, although its times
// have moved since: a file system served by a program (FUSE) may stamp its own
// times on a file a while after the writer closed it (a cloud drive's write
// cache stamps the time of its upload). There the run's own write is told from
// another program's change by the bytes: the file is still the object the run
// left, of the size it left, and holds exactly what the run wrote. Where the
// kernel keeps the file (inode numbers that last), times set since are another
// program's, as before. A file the run did not write has no such digest, and
// nothing here loosens the check of one.
#pragma once

#include <optional>
#include <string>

#include "platform/posix_api.h"
#include "undo/undo_record.h"

namespace varnel {

// Whether `now` is the object `recorded` describes with only its modification
// and change times moved, on a file system whose inode numbers do not last:
// what the bytes must then tell.
bool OnlyTimesMovedWhereTheyMay(const PathIdentity& recorded, const PathIdentity& now);

// Whether `now` (read from `path`, a link followed) is the object `recorded`
// describes with only its modification and change times moved, on a file
// system whose inode numbers do not last, and the file at `path` holds exactly
// `written`.
bool StillAsWritten(const PathIdentity& recorded, const PathIdentity& now, const std::string& path,
                    const WrittenContent& written, PosixApi& os = SystemPosix());

// What a write of the run left in a file that the same run writes again (a tag
// of each version, the parts of an undo): the object as it was left and the
// bytes it held. A later write takes the file for the run's own while its times
// alone have moved and it holds exactly those bytes, where the file system may
// stamp its own times on it a while after the writer closed it.
struct OwnWrite {
    PathIdentity identity;
    WrittenContent content;
};

// What the file at `path` (a link followed) holds now, just after the run wrote
// it; nothing where the file system keeps its files' numbers (times set there
// since are another program's) or the file cannot be read.
std::optional<OwnWrite> NoteOwnWrite(const std::string& path, PosixApi& os = SystemPosix());

// What a run leaves in the file at `path` whose identity `left` it read just
// after its change: where inode numbers do not last (times may move after the
// run, as a cloud drive's write cache stamps them), the bytes it holds, which its
// undo tells the file by (StillAsWritten); nothing elsewhere or unreadable.
std::optional<WrittenContent> ContentLeftWhereTimesMove(const PathIdentity& left, const std::string& path,
                                                        PosixApi& os = SystemPosix());

// Whether the file at `path` (a link followed) is still as `own` left it, its
// times aside (StillAsWritten).
bool StillOwnWrite(const OwnWrite& own, const std::string& path, PosixApi& os = SystemPosix());

}  // namespace varnel
