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

#include <string>

#include "platform/posix_api.h"
#include "undo/undo_record.h"

namespace varnel {

// Whether `now` (read from `path`, a link followed) is the object `recorded`
// describes with only its modification and change times moved, on a file
// system whose inode numbers do not last, and the file at `path` holds exactly
// `written`.
bool StillAsWritten(const PathIdentity& recorded, const PathIdentity& now, const std::string& path,
                    const WrittenContent& written, PosixApi& os = SystemPosix());

}  // namespace varnel
