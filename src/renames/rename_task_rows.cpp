/*
 * Provides the fixed table of TaskDefinition rows for the rename tasks, one row for each task
 * number in rename_task_numbers.h, in number order. The table is built at compile time and handed
 * out read-only as a span.
 */
#include "renames/rename_task_rows.h"

#include <array>

#include "renames/rename_task_numbers.h"

namespace varnel {

namespace {

// Every row uses this same flags value.
constexpr std::string_view kNoFlags = "";

// std::to_array deduces the row count from the initializer list, so adding a task needs only a new
// row. That row's first field must be a number that no other task uses.
constexpr auto kRows = std::to_array<TaskDefinition>({
    {kTaskCommonRename, 100, "文件改名 > 常用", "CommonRenamePanel", "批量常用", kNoFlags, true},
    {kTaskReplace, 200, "文件改名 > 替换", "ReplacePanel", "批量替换", kNoFlags, true},
    {kTaskRegexRename, 300, "文件改名 > 正则", "RegexRenamePanel", "批量正则", kNoFlags, true},
    {kTaskDelete, 400, "文件改名 > 删除", "DeletePanel", "批量删除", kNoFlags, true},
    {kTaskConvert, 500, "文件改名 > 转换", "ConvertPanel", "批量转换", kNoFlags, true},
    {kTaskClearChars, 600, "文件改名 > 清除", "ClearCharsPanel", "批量清除", kNoFlags, true},
    {kTaskInsert, 700, "文件改名 > 插入", "InsertPanel", "批量插入", kNoFlags, true},
    {kTaskPinyinCase, 800, "文件改名 > 拼音", "PinyinCasePanel", "批量拼音", kNoFlags, true},
    {kTaskExtractElement, 900, "文件改名 > 提取 > 元素区间", "ExtractElementPanel", "批量提取元素区间", kNoFlags, true},
    {kTaskExtractPosition, 1000, "文件改名 > 提取 > 指定位置", "ExtractPositionPanel", "批量提取位置", kNoFlags, true},
    {kTaskExtractLine, 1100, "文件改名 > 提取 > 指定行号", "ExtractLinePanel", "批量提取行", kNoFlags, true},
    {kTaskRegexExtract, 1200, "文件改名 > 提取 > 正则匹配", "RegexExtractPanel", "批量正则提取", kNoFlags, true},
    {kTaskNameList, 1300, "文件改名 > 列表", "NameListPanel", "批量列表", kNoFlags, true},
    {kTaskFontName, 1400, "文件改名 > 字体", "FontNamePanel", "批量字体", kNoFlags, true},
});

}  // namespace

// The span views a static array, so it stays valid for the program's whole run and needs no
// copying.
std::span<const TaskDefinition> RenameTaskRows() { return kRows; }

}  // namespace varnel
