// The numbers of the rename tasks, by which the task table, the task box, the
// runners' registry and the settings know them. The current task's number is
// stored in the settings, so a number never changes; a new rename task takes a
// number no task of any family uses.
#pragma once

namespace varnel {

inline constexpr int kTaskCommonRename = 1;
inline constexpr int kTaskReplace = 2;
inline constexpr int kTaskRegexRename = 3;
inline constexpr int kTaskDelete = 4;
inline constexpr int kTaskConvert = 5;
inline constexpr int kTaskClearChars = 6;
inline constexpr int kTaskInsert = 7;
inline constexpr int kTaskPinyinCase = 8;
inline constexpr int kTaskExtractElement = 9;
inline constexpr int kTaskExtractPosition = 10;
inline constexpr int kTaskExtractLine = 11;
inline constexpr int kTaskRegexExtract = 12;
inline constexpr int kTaskNameList = 13;
inline constexpr int kTaskFontName = 14;

}  // namespace varnel
