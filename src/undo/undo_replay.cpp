/*
 * Puts one history record back on disk and turns what came of it into text. ReplayUndoRecord picks
 * the record's first kind in the replay order and hands it to that kind's family through an
 * UndoSteps that fills the outcome. It then flushes the folder syncs those steps batched and
 * releases the record's spooled data. UndoReplayCount gives the total that progress runs to,
 * counting the same kind. TakeUndoRecord lifts one record out of the history, and the text
 * functions word an outcome or a failure list.
 */
#include "undo/undo_replay.h"

#include "platform/folder_sync.h"

namespace varnel {

UndoOutcome ReplayUndoRecord(UndoRecord& record, const UndoHooks& hooks, PosixApi& os) {
    UndoOutcome outcome;
    outcome.kind = FirstUndoKind(record, UndoOrder::Replay);
    // A record with nothing to undo returns an outcome with no kind and keeps its spooled data.
    if (!outcome.kind) return outcome;
    UndoSteps undo(os, outcome, {hooks.readd, hooks.readdRead, hooks.listAttributes, hooks.progress});
    {
        // What undo puts back is synced a folder at a time when it is done.
        FolderSyncBatch syncs;
        const FolderSyncScope scope(syncs);
        hooks.families.Replay(record, *outcome.kind, undo);
        // A failed flush counts as one more failure of this undo, reported under the path its
        // error names.
        if (auto synced = syncs.Flush(); !synced) undo.Fail(synced.error().path, synced.error());
    }
    // Released once the replay is over, whether or not some entries failed.
    ReleaseSpooledData(record);
    return outcome;
}

std::size_t UndoReplayCount(const UndoRecord& record) {
    const std::optional<UndoKind> kind = FirstUndoKind(record, UndoOrder::Replay);
    if (!kind) return 0;
    return record.Count(*kind) + record.CountBeside(*kind);
}

std::optional<UndoRecord> TakeUndoRecord(std::vector<UndoRecord>& history, int number) {
    if (history.empty()) return std::nullopt;
    // 0 means the newest: with three records it becomes 3, the last element.
    if (number == 0) number = static_cast<int>(history.size());
    if (number < 1 || static_cast<std::size_t>(number) > history.size()) return std::nullopt;
    const auto at = history.begin() + (number - 1);
    // Moved out first, because erase shifts every later record down one place.
    UndoRecord record = std::move(*at);
    history.erase(at);
    return record;
}

std::string UndoStatusText(const UndoOutcome& outcome) {
    const std::string restored = "还原 " + std::to_string(outcome.restored) + " 项";
    std::string text = outcome.failedPaths.empty() ? std::string(kUndoDoneText) + "，" + restored
                                                   : "撤销结束，" + restored + "，" +
                                                         std::to_string(outcome.failedPaths.size()) + " 项未能撤销";
    if (!outcome.copiedPaths.empty()) {
        text += "（" + std::to_string(outcome.copiedPaths.size()) + " 个已删除的文件只能以副本还原）";
    }
    return text;
}

std::string UndoProgressText(std::size_t done, std::size_t total) {
    return "正在撤销… " + std::to_string(done) + " / " + std::to_string(total);
}

std::string UndoFailureMessage(const std::vector<std::string>& failedPaths, const std::vector<std::string>& reasons) {
    std::string message = "\n下列 " + std::to_string(failedPaths.size()) +
                          " 项未能撤销（文件已不存在、已被更改，或原位置已被占用；您可以将其导入再行处理）：\n\n";
    message += PathsWithReasons(failedPaths, reasons);
    message += '\n';
    return message;
}

}  // namespace varnel
