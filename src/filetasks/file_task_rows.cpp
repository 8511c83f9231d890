/*
 * Keeps a fixed table of the file tasks' definitions and hands it out as a read-only span. Each
 * row pairs a task number from file_task_numbers.h with a second, ascending number, a menu path, a
 * panel name, a title, a comma-separated text and a false flag; kNoFlags and kNoPreview name two
 * of those texts that several rows share.
 */
#include "filetasks/file_task_rows.h"

#include <array>

#include "filetasks/file_task_numbers.h"

namespace varnel {

namespace {

constexpr std::string_view kNoFlags = "";
constexpr std::string_view kNoPreview = ",真,";

// std::to_array takes its size from the list, so adding a row needs no count changed anywhere.
constexpr auto kRows = std::to_array<TaskDefinition>({
    {kTaskContentInsert, 1600, "内容编辑 > 纯文本 > 插入", "ContentInsertPanel", "批量内容插入", kNoPreview, false},
    {kTaskContentReplace, 1700, "内容编辑 > 纯文本 > 替换", "ContentReplacePanel", "批量内容替换", kNoPreview, false},
    {kTaskContentConvert, 1800, "内容编辑 > 纯文本 > 转换", "ContentConvertPanel", "批量内容转换", kNoPreview, false},
    {kTaskWriteElement, 1900, "内容编辑 > 纯文本 > 元素", "WriteElementPanel", "批量写入元素", kNoFlags, false},
    {kTaskFileTimes, 2000, "综合任务 > 时间", "FileTimesPanel", "批量时间", kNoPreview, false},
    {kTaskAttributes, 2100, "综合任务 > 属性", "AttributesPanel", "批量属性", kNoPreview, false},
    {kTaskShortcutProperties, 2200, "综合任务 > 快捷", "ShortcutPropertiesPanel", "批量快捷方式", kNoPreview, false},
    {kTaskPathTransfer, 2300, "综合任务 > 路径", "PathTransferPanel", "批量路径", ",真,真", false},
    {kTaskCreate, 2400, "综合任务 > 创建", "CreatePanel", "批量创建", ",真,真", false},
    {kTaskSplit, 2800, "综合任务 > 分割", "SplitPanel", "批量分割", "真,真,真", false},
    {kTaskDownload, 2900, "更多扩展 > 下载", "DownloadPanel", "批量下载", ",真,真", false},
});

}  // namespace

// The span views a namespace-scope array, so it stays valid for the whole program.
std::span<const TaskDefinition> FileTaskRows() { return kRows; }

}  // namespace varnel
