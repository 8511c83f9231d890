#include "filetasks/content_undo.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/atomic_write.h"
#include "platform/descriptor_writes.h"
#include "platform/file_reading.h"
#include "platform/file_times.h"
#include "platform/user_file_rewrite.h"
#include "platform/write_journal.h"
#include "undo/written_file_match.h"
#include "utilities/codec.h"

namespace varnel {

namespace {

using Undone = std::expected<void, Error>;

constexpr std::size_t kContentShownBytes = 50;

// Whether a status read after an identity shows the same object, not changed in
// between. Where inode numbers do not last, the kernel may have forgotten the
// file between the two looks and shown it under another number: the bytes,
// checked next, tell it there.
bool SameStatus(const PathIdentity& identity, const struct stat& status) {
    return identity.device == status.st_dev && (identity.inode == status.st_ino || !identity.inodeNumbersLast) &&
           identity.size == static_cast<std::int64_t>(status.st_size) &&
           identity.changed.tv_sec == status.st_ctim.tv_sec && identity.changed.tv_nsec == status.st_ctim.tv_nsec;
}

// Puts a file's old content back by the atomic rewrite, copied from the spool
// chunk by chunk, so that a file of any size is never held whole, if the file
// is still as `checked` found it just before the rename. Only for a file the
// rename keeps whole (ReplacementKeepsFile).
std::expected<void, Error> RestoreContentStreamed(const ContentEntry& entry, const ExaminedFile& checked,
                                                  PosixApi& os) {
    auto replacement = FileReplacement::Begin(entry.path, os, true, &DefaultWriteJournal());
    if (!replacement) return std::unexpected(replacement.error());
    replacement->ExpectUnchanged(checked);
    std::expected<void, Error> written;
    if (!entry.originalBytes.Empty()) {
        const auto copied = ReadFileInChunks(
            entry.originalBytes.Path(),
            [&](std::string_view chunk) {
                if (written) written = WriteToDescriptor(replacement->Fd(), chunk, replacement->Target(), os);
            },
            os);
        if (written && !copied) written = std::unexpected(copied.error());
    }
    if (!written) {
        replacement->Abandon();
        return written;
    }
    return replacement->Commit();
}

Undone ContentBytes(const ContentEntry& e, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    // A file edited since the run keeps the user's newer content. The file's
    // state is read before its content is checked, and the old content goes
    // back only while that state still holds: a write by another program after
    // the check is caught before anything is put back, not overwritten.
    // Its identity first: a mode or times set since, or another file of the
    // same bytes, are the user's too. Times alone that moved after the run's
    // own write (a cloud drive stamping its upload) are told by the bytes.
    const auto identity = ReadObjectIdentity(e.path, os);
    if (!identity) return std::unexpected(identity.error());
    if (!undo.Undone().AsLeft(e.identity, *identity) &&
        !StillAsWritten(e.identity, *identity, e.path, {e.writtenSize, e.writtenDigest}, os)) {
        return std::unexpected(UndoChangedError(e.path));
    }
    struct stat checked {};
    if (os.Stat(e.path.c_str(), &checked) != 0) return std::unexpected(MakeSystemError(errno, e.path));
    if (!SameStatus(*identity, checked) || !StillHoldsWrittenContent(e, os) || !S_ISREG(checked.st_mode)) {
        return std::unexpected(UndoChangedError(e.path));
    }
    // Checked to hold what the run wrote: where the file system may move its
    // times alone, those bytes tell it until the old content is in.
    ExaminedFile examined(checked);
    if (TimesMayMoveAloneAt(e.path, os)) examined.digest = e.writtenDigest;
    const auto kept = [&](std::expected<void, Error> put) -> Undone {
        if (!put && put.error().code == Error::kChangedMeanwhile) return std::unexpected(UndoChangedError(e.path));
        return put;
    };
    if (ReplacementKeepsFile(e.path, checked, os)) {
        // The replaced file itself comes back where the spool still holds it.
        if (e.keptObject) {
            auto linked = LinkFileOver(e.originalBytes.Path(), e.path, examined, os);
            if (linked || linked.error().code == Error::kChangedMeanwhile) return kept(std::move(linked));
        }
        return kept(RestoreContentStreamed(e, examined, os));
    }
    auto bytes = e.originalBytes.ReadAll();
    if (!bytes) return std::unexpected(bytes.error());
    // What the run wrote, to put back should an in-place restore fail half
    // way (written in place under the journal).
    auto now = ReadWholeFile(e.path, os);
    if (!now) return std::unexpected(now.error());
    auto replaced = WriteInPlaceJournalled(e.path, examined, 0, *now, *bytes, true, DefaultWriteJournal(), os);
    if (!replaced) return kept(std::unexpected(replaced.error().error));
    return {};
}

// The old content, then the modification time it had: the file is as before the run.
Undone RestoreContent(const ContentEntry& e, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    Undone put = ContentBytes(e, undo);
    if (!put) return put;
    if (e.oldModified) {
        const auto handle = OpenFileForTimes(e.path, os);
        const auto set = handle ? WriteFileTimestamps(handle->Get(), timespec{0, UTIME_OMIT}, *e.oldModified, os)
                                : std::expected<void, Error>(std::unexpected(handle.error()));
        if (!set) return std::unexpected(MakeSystemError(set.error().code, e.path, "无法设置文件时间"));
    }
    undo.Undone().NoteObjectAt(e.path, os);
    return {};
}

// The first bytes of a former content, up to its first zero byte, as text.
std::string ContentStartText(const ContentEntry& entry) {
    auto bytes = entry.originalBytes.ReadPrefix(kContentShownBytes);
    if (!bytes) return {};
    std::string text = std::move(*bytes);
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return DecodeTextFile(text);
}

}  // namespace

bool StillHoldsWrittenContent(const ContentEntry& entry, PosixApi& os) {
    return HoldsWrittenContent(entry.path, {entry.writtenSize, entry.writtenDigest}, os);
}

void RegisterContentUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<ContentEntry> content;
    content.restore = RestoreContent;
    content.titles = [](const ContentEntry&) { return std::vector<std::string>{"路径", "原内容"}; };
    content.cells = [](const ContentEntry& e) { return std::vector<std::string>{e.path, ContentStartText(e)}; };
    families.Register(std::move(content));
}

}  // namespace varnel
