#include "filetasks/shortcut_undo.h"

#include <cerrno>
#include <vector>

#include "platform/file_times.h"
#include "platform/paths_on_disk.h"
#include "platform/user_file_rewrite.h"
#include "undo/written_file_match.h"

namespace varnel {

namespace {

// The old bytes and times back, only onto the object the run left, unchanged since.
std::expected<void, Error> RestoreShortcutBytesAndTimes(const ShortcutEntry& entry, PosixApi& os,
                                                        UndoneObjects* undone) {
    if (!entry.originalBytes && !entry.oldProperties) {
        return std::unexpected(Error{EINVAL, "没有原来的快捷方式属性", entry.path});
    }
    if (!PathExists(entry.path, os)) return std::unexpected(MakeSystemError(ENOENT, entry.path, "快捷方式已不存在"));
    // Only the object the run left there, unchanged since: a mode or times the
    // user set, or another file put under the name, stay the user's.
    const auto object = ReadObjectIdentity(entry.path, os);
    // Times alone that moved after the run's own write (a cloud drive stamping
    // its upload) are told by the bytes.
    const bool asLeft =
        object &&
        ((undone != nullptr ? undone->AsLeft(entry.identity, *object) : MatchesIdentity(entry.identity, *object)) ||
         (!entry.written.digest.empty() && StillAsWritten(entry.identity, *object, entry.path, entry.written, os)));
    if (!asLeft) {
        return std::unexpected(Error{Error::kInvalidInput, kUndoChangedReason, entry.path});
    }
    std::string path = entry.path;
    if (entry.originalBytes) {
        // A shortcut changed since the run keeps the user's change.
        // Its size first: a file of another size is not read at all.
        if (!HoldsWrittenContent(path, entry.written, os)) {
            return std::unexpected(Error{Error::kInvalidInput, kUndoChangedReason, entry.path});
        }
        const auto now = ReadShortcutFile(path, os);
        if (!now) return std::unexpected(now.error());
        if (auto put = ReplaceFileContent(path, *entry.originalBytes, *now, os); !put) {
            return std::unexpected(put.error().error);
        }
    } else if (auto saved = WriteShortcutProperties(path, *entry.oldProperties, os); !saved) {
        return std::unexpected(saved.error());
    }
    if (!entry.oldModified || !entry.oldAccessed) return {};
    const auto handle = OpenFileForTimes(path, os);
    const auto timesBack = handle ? WriteFileTimestamps(handle->Get(), *entry.oldAccessed, *entry.oldModified, os)
                                  : std::expected<void, Error>(std::unexpected(handle.error()));
    if (!timesBack) {
        return std::unexpected(MakeSystemError(timesBack.error().code, entry.path, "无法还原快捷方式的时间"));
    }
    return {};
}

}  // namespace

std::expected<void, Error> RestoreShortcutEntry(const ShortcutEntry& entry, PosixApi& os, UndoneObjects* undone) {
    auto restored = RestoreShortcutBytesAndTimes(entry, os, undone);
    if (restored && undone != nullptr) undone->NoteObjectAt(entry.path, os);
    return restored;
}

void RegisterShortcutUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<ShortcutEntry> shortcuts;
    shortcuts.restore = [](const ShortcutEntry& entry, UndoSteps& undo) {
        return RestoreShortcutEntry(entry, undo.Os(), &undo.Undone());
    };
    shortcuts.titles = [](const ShortcutEntry&) {
        return std::vector<std::string>{"快捷路径", "原目标路径", "原图标位置", "原描述信息", "原附加参数"};
    };
    shortcuts.cells = [](const ShortcutEntry& entry) {
        if (!entry.oldProperties) return std::vector<std::string>{entry.path};
        const ShortcutProperties& old = *entry.oldProperties;
        return std::vector<std::string>{entry.path, old.targetPath, old.iconLocation, old.description, old.arguments};
    };
    families.Register(std::move(shortcuts));
}

}  // namespace varnel
