/*
 * Registers how file time changes are undone and listed. The restore reopens the recorded path and
 * checks that the object is the one the run left, either by identity or by its unchanged written
 * bytes. Only then does it put back the access and modification times through the same handle, and
 * it notes the identity left afterwards. Titles and cells give the undo list's columns, with each
 * recorded time shown as local date-time text.
 */
#include "filetasks/file_times_undo.h"

#include "platform/file_times.h"
#include "undo/written_file_match.h"
#include "utilities/local_time.h"
#include "utilities/ole_date.h"

namespace varnel {

namespace {

// The times go back only onto the object the run gave its times, through the
// handle whose object was checked.
std::expected<void, Error> WriteTimes(const FileTimesEntry& entry, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    const auto handle = OpenFileForTimes(entry.path, os);
    if (!handle) return std::unexpected(handle.error());
    const auto now = ReadOpenIdentity(handle->Get(), os);
    if (!now) return std::unexpected(now.error());
    // Passes when the undo's own record matches the recorded identity to the one read now, or when
    // the file still holds the bytes the run wrote. Anything else counts as changed, and nothing
    // is written.
    if (!undo.Undone().AsLeft(entry.identity, *now) &&
        !(entry.written && StillAsWritten(entry.identity, *now, entry.path, *entry.written, os))) {
        return std::unexpected(UndoChangedError(entry.path));
    }
    if (auto written = WriteFileTimestamps(handle->Get(), entry.accessed, entry.modified, os); !written) {
        return std::unexpected(MakeSystemError(written.error().code, entry.path, "无法设置文件时间"));
    }
    // Read after the write, because the identity includes the times just set. Later entries for
    // the same object then match what this restore left.
    if (auto left = ReadOpenIdentity(handle->Get(), os)) undo.Undone().Note(*left);
    return {};
}

// A recorded time as a local date-time; "" when it was not recorded.
std::string TimeText(const std::optional<timespec>& when) {
    // Only whole seconds are shown. A time that cannot be turned into a local date gives "" just
    // as an absent one does.
    const auto local = when ? UnixTimeToLocalOleDate(when->tv_sec) : std::nullopt;
    return local ? OleDateToText(*local) : std::string();
}

}  // namespace

void RegisterTimeUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<FileTimesEntry> times;
    times.restore = WriteTimes;
    times.titles = [](const FileTimesEntry&) {
        return std::vector<std::string>{"路径", "原创建时间", "原修改时间", "原访问时间"};
    };
    times.cells = [](const FileTimesEntry& e) {
        return std::vector<std::string>{e.path, TimeText(e.created), TimeText(e.modified), TimeText(e.accessed)};
    };
    times.imagePath = [](const FileTimesEntry& e) { return e.path; };
    families.Register(std::move(times));
}

}  // namespace varnel
