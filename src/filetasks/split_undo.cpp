#include "filetasks/split_undo.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/kept_metadata.h"
#include "platform/descriptor_writes.h"
#include "platform/file_reading.h"
#include "platform/folder_sync.h"
#include "platform/no_replace_rename.h"
#include "platform/owned_fd.h"

namespace varnel {

namespace {

// Writes a removed file again with its mode, owner (where this user may give it
// away) and times, never over a path that exists now; a file that cannot be
// written whole, or not given its mode and times, is removed again.
std::expected<void, Error> RestoreRemovedFile(const std::string& path, const SpooledBytes& bytes,
                                              const RemovedFileState& state, PosixApi& os) {
    OwnedFd file(os.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), os);
    if (!file.IsOpen()) return std::unexpected(MakeSystemError(errno, path, "无法还原文件"));
    const int fd = file.Get();
    std::expected<void, Error> written;
    const auto copied = ReadFileInChunks(
        bytes.Path(),
        [&](std::string_view chunk) {
            if (written) written = WriteToDescriptor(fd, chunk, path, os);
        },
        os);
    if (written && !copied) written = std::unexpected(copied.error());
    // The owner first: giving a file away clears its set-id bits.
    if (written && (state.owner != ::geteuid() || state.group != ::getegid()) &&
        os.Fchown(fd, state.owner, state.group) != 0 && !MetadataNotHeld(errno)) {
        written = std::unexpected(MakeSystemError(errno, path, "无法设置文件所有者"));
    }
    if (written && os.Fchmod(fd, state.mode) != 0 && !MetadataNotHeld(errno)) {
        written = std::unexpected(MakeSystemError(errno, path, "无法设置文件权限"));
    }
    const timespec times[2] = {state.accessed, state.modified};
    if (written && os.Futimens(fd, times) != 0) {
        written = std::unexpected(MakeSystemError(errno, path, "无法设置文件时间"));
    }
    if (written && os.Fsync(fd) != 0) written = std::unexpected(MakeSystemError(errno, path, "写入失败"));
    if (auto closed = file.Close(path); !closed && written) written = std::unexpected(closed.error());
    if (!written) os.Unlink(path.c_str());
    return written;
}

// A removed symbolic link made again with its target, then given its owner
// (where this user may give it) and times the way a copied link is.
std::expected<void, Error> RemakeLink(const std::string& path, const std::string& target, const RemovedFileState& state,
                                      UndoSteps& undo) {
    PosixApi& os = undo.Os();
    if (os.Symlink(target.c_str(), path.c_str()) != 0) {
        return std::unexpected(MakeSystemError(errno, path, "无法还原链接"));
    }
    undo.NoteCopied(path);
    struct stat was {};
    was.st_mode = S_IFLNK | state.mode;
    was.st_uid = state.owner;
    was.st_gid = state.group;
    was.st_atim = state.accessed;
    was.st_mtim = state.modified;
    return KeepMetadata(path, was, path, -1, os);
}

// The removed source under its name again, never over a path that exists now:
// the very object kept in the spool where it can be linked back; else a link
// row's link made again, or a regular file's bytes copied, which the outcome
// reports as a copy.
std::expected<void, Error> BringBackSource(const SplitEntry& entry, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    const std::string& path = entry.sourcePath;
    if (!entry.sourceBytes.Empty() && entry.sourceIdentity.known) {
        const auto kept = ReadPathIdentity(entry.sourceBytes.Path(), os);
        if (kept && IsSameObject(entry.sourceIdentity, *kept)) {
            if (os.Link(entry.sourceBytes.Path().c_str(), path.c_str()) == 0) return {};
            if (errno == EEXIST) return std::unexpected(MakeSystemError(EEXIST, path, "无法还原文件"));
        }
    }
    if (entry.sourceLinkTarget) return RemakeLink(path, *entry.sourceLinkTarget, entry.sourceState, undo);
    auto copied = RestoreRemovedFile(path, entry.sourceBytes, entry.sourceState, os);
    if (copied) undo.NoteCopied(path);
    return copied;
}

// The split's source first: its pieces are the only copy of the data until the
// source is back.
void UndoSplit(SplitEntry& entry, UndoSteps& undo) {
    if (!entry.sourceBytes.Empty() || entry.sourceLinkTarget) {
        if (auto restored = BringBackSource(entry, undo); !restored) {
            undo.Fail(entry.sourcePath, restored.error());
            return;
        }
        // Durable under its name before the pieces and the kept copy go.
        if (auto durable = MakeNameDurable(entry.sourcePath, undo.Os()); !durable) {
            undo.Fail(entry.sourcePath, durable.error());
            return;
        }
        // Back on disk: the kept copy is not needed any more.
        entry.sourceBytes = {};
        entry.sourceLinkTarget.reset();
    }
    const bool pieces =
        undo.RemoveAllCreated(entry.pieceFiles, {}, [&entry](const std::string& path) -> const WrittenContent* {
            const auto written = entry.pieceContents.find(path);
            return written != entry.pieceContents.end() ? &written->second : nullptr;
        });
    const bool folders = undo.RemoveAllCreated(entry.createdFolders);
    if (pieces && folders) undo.Report(entry.sourcePath, {});
}

}  // namespace

void RegisterSplitUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<SplitEntry> splits;
    splits.replay = [](std::vector<SplitEntry>& entries, UndoRecord&, UndoSteps& undo) {
        for (std::size_t i = entries.size(); i-- > 0;) UndoSplit(entries[i], undo);
    };
    splits.titles = [](const SplitEntry&) { return std::vector<std::string>{"父文件", "分割的子文件数量"}; };
    splits.cells = [](const SplitEntry& e) {
        return std::vector<std::string>{e.sourcePath, std::to_string(e.pieceFiles.size()) + " 个"};
    };
    families.Register(std::move(splits));
}

}  // namespace varnel
