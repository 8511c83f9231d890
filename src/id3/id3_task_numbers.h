// The numbers of the MP3 tag tasks, by which the task table, the task box, the
// runners' registry and the settings know them. The current task's number is
// stored in the settings, so a number never changes; a new tag task takes a number
// no task of any family uses.
#pragma once

namespace varnel {

inline constexpr int kTaskId3Read = 25;
inline constexpr int kTaskId3Write = 26;
inline constexpr int kTaskId3Convert = 27;
inline constexpr int kTaskId3Copy = 28;

}  // namespace varnel
