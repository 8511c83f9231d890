#include "undo/written_file_match.h"

#include <utility>

namespace varnel {

bool OnlyTimesMovedWhereTheyMay(const PathIdentity& recorded, const PathIdentity& now) {
    if (!recorded.known || !now.known || recorded.isFolder || now.isFolder) return false;
    // Where the kernel keeps the file (its inode numbers last), nothing but a
    // program moves its times: times set since are that program's.
    if (recorded.inodeNumbersLast || now.inodeNumbersLast) return false;
    // Everything else the identity holds must still agree: the file system, the
    // object where its numbers last, its birth, type and size.
    PathIdentity settled = recorded;
    settled.modified = now.modified;
    settled.changed = now.changed;
    return MatchesIdentity(settled, now);
}

bool StillAsWritten(const PathIdentity& recorded, const PathIdentity& now, const std::string& path,
                    const WrittenContent& written, PosixApi& os) {
    if (written.digest.empty() || now.size != written.size) return false;
    return OnlyTimesMovedWhereTheyMay(recorded, now) && HoldsWrittenContent(path, written, os);
}

std::optional<OwnWrite> NoteOwnWrite(const std::string& path, PosixApi& os) {
    auto identity = ReadObjectIdentity(path, os);
    if (!identity || !identity->known || identity->isFolder || identity->inodeNumbersLast) return std::nullopt;
    auto digest = FileContentDigest(path, os);
    if (!digest) return std::nullopt;
    return OwnWrite{*identity, WrittenContent{identity->size, std::move(*digest)}};
}

std::optional<WrittenContent> ContentLeftWhereTimesMove(const PathIdentity& left, const std::string& path,
                                                        PosixApi& os) {
    if (!left.known || left.isFolder || left.inodeNumbersLast) return std::nullopt;
    auto digest = FileContentDigest(path, os);
    if (!digest) return std::nullopt;
    return WrittenContent{left.size, std::move(*digest)};
}

bool StillOwnWrite(const OwnWrite& own, const std::string& path, PosixApi& os) {
    const auto now = ReadObjectIdentity(path, os);
    return now && StillAsWritten(own.identity, *now, path, own.content, os);
}

}  // namespace varnel
