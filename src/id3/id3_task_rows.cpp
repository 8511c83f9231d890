/*
 * Keeps the four MP3 tag task rows in a constant array and hands them out as a span over it.
 */
#include "id3/id3_task_rows.h"

#include <array>

#include "id3/id3_task_numbers.h"

namespace varnel {

namespace {

constexpr std::string_view kNoFlags = "";
// Shared by the three write-side tasks; the read task uses kNoFlags instead.
constexpr std::string_view kNoPreview = ",真,";

constexpr auto kRows = std::to_array<TaskDefinition>({
    {kTaskId3Read, 1500, "文件改名 > 标签 > MP3音频", "Id3ReadPanel", "批量Id3读出", kNoFlags, true},
    {kTaskId3Write, 2500, "综合任务 > 标签 > MP3音频 > 写入", "Id3WritePanel", "批量Id3写入", kNoPreview, false},
    {kTaskId3Convert, 2600, "综合任务 > 标签 > MP3音频 > 转换", "Id3ConvertPanel", "批量Id3转换", kNoPreview, false},
    {kTaskId3Copy, 2700, "综合任务 > 标签 > MP3音频 > 复制", "Id3CopyPanel", "批量Id3复制", kNoPreview, false},
});

}  // namespace

// The span points into static storage, so it stays valid for the life of the program.
std::span<const TaskDefinition> Id3TaskRows() { return kRows; }

}  // namespace varnel
