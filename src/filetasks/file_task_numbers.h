// The numbers of the file tasks (content, times, attributes, shortcuts, split,
// path, create, download), by which the task table, the task box, the runners'
// registry and the settings know them. The current task's number is stored in the
// settings, so a number never changes; a new file task takes a number no task of
// any family uses.
#pragma once

namespace varnel {

inline constexpr int kTaskContentInsert = 15;
inline constexpr int kTaskContentReplace = 16;
inline constexpr int kTaskContentConvert = 17;
inline constexpr int kTaskSplit = 18;
inline constexpr int kTaskFileTimes = 19;
inline constexpr int kTaskAttributes = 20;
inline constexpr int kTaskShortcutProperties = 21;
inline constexpr int kTaskWriteElement = 22;
inline constexpr int kTaskPathTransfer = 23;
inline constexpr int kTaskCreate = 24;
inline constexpr int kTaskDownload = 111;

}  // namespace varnel
