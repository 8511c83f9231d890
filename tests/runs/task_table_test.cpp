#include "runs/task_table.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "filetasks/file_task_numbers.h"
#include "renames/rename_task_numbers.h"
#include "support/task_rows.h"

namespace varnel {
namespace {

// The registry as the window's registrations leave it: every family's rows.
const TaskRegistry& EveryTask() {
    static const TaskRegistry registry = [] {
        TaskRegistry made;
        testing::EnterEveryTaskRow(made);
        return made;
    }();
    return registry;
}
std::span<const TaskDefinition> EveryTaskRow() { return EveryTask().Table().Rows(); }
const TaskDefinition* FindTaskDefinition(int number) { return EveryTask().Table().Find(number); }

// The item paths of a task box, built from its entries.
std::vector<std::pair<std::string, int>> TaskBoxPaths(std::span<const TaskBoxEntry> entries) {
    std::vector<std::pair<std::string, int>> paths;
    std::vector<std::string> parents;
    for (const TaskBoxEntry& entry : entries) {
        parents.resize(static_cast<std::size_t>(entry.depth));
        parents.emplace_back(entry.caption);
        std::string path;
        for (const std::string& part : parents) path += (path.empty() ? "" : " > ") + part;
        paths.emplace_back(path, entry.number);
    }
    return paths;
}

TEST(TaskTable, EveryTaskHasItsItemInTheTaskBox) {
    ASSERT_EQ(EveryTaskRow().size(), 29u);
    const auto paths = TaskBoxPaths(EveryTask().Table().BoxEntries());
    std::set<int> numbers;
    for (const TaskDefinition& task : EveryTaskRow()) {
        SCOPED_TRACE(task.number);
        EXPECT_TRUE(numbers.insert(task.number).second);
        EXPECT_EQ(FindTaskDefinition(task.number), &task);
        EXPECT_TRUE(std::ranges::count(paths, std::make_pair(std::string(task.itemPath), task.number)) == 1);
        EXPECT_EQ(task.renamesFiles, task.number <= 14 || task.number == 25);
    }
    // Every item carries a number of the table; groups carry one of a child's.
    for (const auto& [path, number] : paths) EXPECT_NE(FindTaskDefinition(number), nullptr) << path;
    EXPECT_EQ(FindTaskDefinition(29), nullptr);
    EXPECT_EQ(paths.front(), std::make_pair(std::string("文件改名"), 1));
    EXPECT_NE(std::ranges::find(paths, std::make_pair(std::string("综合任务"), 18)), paths.end());
    EXPECT_NE(std::ranges::find(paths, std::make_pair(std::string("综合任务 > 标签 > MP3音频"), 26)), paths.end());
}

TEST(TaskTable, PanelFlagsDisableTheirButtons) {
    struct Case {
        std::string_view flags;
        bool preview, scope, transfer;
    };
    const Case cases[] = {
        {"", false, false, false},         {",真,", false, true, false}, {"真,真,真", true, true, true},
        {",真,真", false, true, true},     {"真", true, false, false},   {"真,假,是", true, false, false},
        {"真,真,真,真", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flags));
        const PanelFlags flags = ParsePanelFlags(c.flags);
        EXPECT_EQ(flags.previewDisabled, c.preview);
        EXPECT_EQ(flags.scopeDisabled, c.scope);
        EXPECT_EQ(flags.transferDisabled, c.transfer);
    }
    EXPECT_EQ(FindTaskDefinition(kTaskSplit)->flags, "真,真,真");
    EXPECT_EQ(FindTaskDefinition(kTaskPathTransfer)->flags, ",真,真");
}

TEST(TaskTable, RunnersAreEnteredByTaskNumber) {
    TaskRegistry registry;
    testing::EnterEveryTaskRow(registry);
    EXPECT_FALSE(registry.Runner(1));
    EXPECT_TRUE(registry.RegisterRunner<int>(1, [](RunContext&, RunRows&, const int&) {}));
    EXPECT_FALSE(registry.RegisterRunner<int>(99, [](RunContext&, RunRows&, const int&) {}));
    EXPECT_TRUE(registry.Runner(1));
    EXPECT_FALSE(registry.Runner(99));
}

// The families' rows make the task box as the program has always shown it: the
// groups, their order and the task each item opens.
TEST(TaskTable, TheFamiliesRowsMakeTheTaskBox) {
    const std::vector<std::tuple<int, std::string_view, int>> expected = {
        {0, "文件改名", 1}, {1, "常用", 1},       {1, "替换", 2},      {1, "正则", 3},      {1, "删除", 4},
        {1, "转换", 5},     {1, "清除", 6},       {1, "插入", 7},      {1, "拼音", 8},      {1, "提取", 9},
        {2, "元素区间", 9}, {2, "指定位置", 10},  {2, "指定行号", 11}, {2, "正则匹配", 12}, {1, "列表", 13},
        {1, "字体", 14},    {1, "标签", 25},      {2, "MP3音频", 25},  {0, "内容编辑", 15}, {1, "纯文本", 15},
        {2, "插入", 15},    {2, "替换", 16},      {2, "转换", 17},     {2, "元素", 22},     {0, "综合任务", 18},
        {1, "时间", 19},    {1, "属性", 20},      {1, "快捷", 21},     {1, "路径", 23},     {1, "创建", 24},
        {1, "标签", 26},    {2, "MP3音频", 26},   {3, "写入", 26},     {3, "转换", 27},     {3, "复制", 28},
        {1, "分割", 18},    {0, "更多扩展", 111}, {1, "下载", 111},
    };
    std::vector<std::tuple<int, std::string_view, int>> shown;
    for (const TaskBoxEntry& entry : EveryTask().Table().BoxEntries()) {
        shown.emplace_back(entry.depth, entry.caption, entry.number);
    }
    EXPECT_EQ(shown, expected);
    // The families may register in any order, and again.
    TaskRegistry reversed;
    for (const auto rows : {Id3TaskRows(), FileTaskRows(), RenameTaskRows(), Id3TaskRows()}) {
        ASSERT_TRUE(reversed.EnterTasks(rows).has_value());
    }
    EXPECT_EQ(TaskBoxPaths(reversed.Table().BoxEntries()), TaskBoxPaths(EveryTask().Table().BoxEntries()));
    EXPECT_EQ(reversed.Table().Rows().size(), 29u);
}

// A task added later takes a free place between its neighbours, in a group of
// today's or a new one, and moves no other item; groups keep opening their task.
TEST(TaskTable, ANewTaskGoesWhereItsPlaceSays) {
    const std::vector<TaskDefinition> added = {
        {300, 150, "文件改名 > 新改名", "NewRenamePanel", "批量新改名", "", true},
        {301, 2850, "更多扩展 > 上传", "UploadPanel", "批量上传", ",真,真", false},
        {302, 50, "新组 > 甲", "FirstPanel", "批量甲", "", false},
    };
    TaskRegistry registry;
    testing::EnterEveryTaskRow(registry);
    ASSERT_TRUE(registry.EnterTasks(added).has_value());
    const auto paths = TaskBoxPaths(registry.Table().BoxEntries());
    const auto at = [&paths](std::string_view path) {
        return std::ranges::find(paths, std::string(path), &std::pair<std::string, int>::first) - paths.begin();
    };
    EXPECT_EQ(at("新组"), 0);
    EXPECT_EQ(paths[static_cast<std::size_t>(at("新组 > 甲"))].second, 302);
    EXPECT_EQ(at("文件改名 > 新改名"), at("文件改名 > 常用") + 1);
    EXPECT_EQ(at("文件改名 > 替换"), at("文件改名 > 新改名") + 1);
    EXPECT_EQ(at("更多扩展 > 上传"), at("更多扩展 > 下载") - 1);
    EXPECT_EQ(paths[static_cast<std::size_t>(at("文件改名"))].second, 1);
    EXPECT_EQ(paths[static_cast<std::size_t>(at("更多扩展"))].second, 111);
    EXPECT_EQ(paths.size(), 38u + 4u);
    EXPECT_EQ(registry.Table().Rows().back().number, 302);
}

// A family's rows that would clash with the table's are refused, all of them, and
// the table stays as it was.
TEST(TaskTable, ClashingRowsAreRefusedWhole) {
    const TaskDefinition fine{300, 2950, "更多扩展 > 上传", "UploadPanel", "批量上传", "", false};
    struct Case {
        const char* what;
        TaskDefinition row;
    };
    const Case cases[] = {
        {"a taken number", {kTaskSplit, 2960, "更多扩展 > 其他", "P", "S", "", false}},
        {"a taken place", {301, 2800, "更多扩展 > 其他", "P", "S", "", false}},
        {"a taken item", {301, 2960, "综合任务 > 路径", "P", "S", "", false}},
        {"an item below a task's item", {301, 2960, "综合任务 > 路径 > 其他", "P", "S", "", false}},
        {"an item holding a task's item", {301, 2960, "综合任务 > 标签 > MP3音频", "P", "S", "", false}},
        {"an empty caption", {301, 2960, "更多扩展 >  > 其他", "P", "S", "", false}},
        {"an empty path", {301, 2960, "", "P", "S", "", false}},
        {"no number", {0, 2960, "更多扩展 > 其他", "P", "S", "", false}},
        {"no place", {301, 0, "更多扩展 > 其他", "P", "S", "", false}},
        {"the fine row's number", {300, 2960, "更多扩展 > 其他", "P", "S", "", false}},
        {"the fine row's place", {301, 2950, "更多扩展 > 其他", "P", "S", "", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskRegistry registry;
        testing::EnterEveryTaskRow(registry);
        const TaskDefinition rows[] = {fine, c.row};
        const auto entered = registry.EnterTasks(rows);
        ASSERT_FALSE(entered.has_value());
        EXPECT_EQ(entered.error().code, Error::kInvalidInput);
        EXPECT_FALSE(entered.error().message.empty());
        EXPECT_EQ(registry.Table().Find(300), nullptr);
        EXPECT_EQ(registry.Table().Rows().size(), 29u);
        EXPECT_EQ(TaskBoxPaths(registry.Table().BoxEntries()), TaskBoxPaths(EveryTask().Table().BoxEntries()));
        EXPECT_FALSE(registry.RegisterRunner<int>(300, [](RunContext&, RunRows&, const int&) {}));
    }
}

// A dispatcher without a task box (a test's, a benchmark's) has no rows: it takes
// a runner for any task number.
TEST(TaskTable, ARegistryWithoutRowsTakesAnyTaskNumber) {
    TaskRegistry registry;
    EXPECT_TRUE(registry.RegisterRunner<int>(kTaskCommonRename, [](RunContext&, RunRows&, const int&) {}));
    EXPECT_TRUE(registry.RegisterRunner<int>(99, [](RunContext&, RunRows&, const int&) {}));
    EXPECT_FALSE(registry.RegisterRunner<int>(kNoTask, [](RunContext&, RunRows&, const int&) {}));
    EXPECT_TRUE(registry.HasRunner(99));
}

// The runner gets the struct its panel handed over, or a default one when the task
// has no panel; parameters of another type never reach it.
TEST(TaskTable, RunnersGetTheParametersTheyWereEnteredWith) {
    struct Params {
        std::string text = "默认";
    };
    TaskRegistry registry;
    std::vector<std::string> seen;
    ASSERT_TRUE(registry.RegisterRunner<Params>(
        1, [&seen](RunContext&, RunRows&, const Params& params) { seen.push_back(params.text); }));
    RowStore store;
    RunRows rows(store, {});
    RunControl control;
    RunContext run(RunMode::FullPreview, 1, {}, control);
    const TaskRunner runner = registry.Runner(1);
    runner(run, rows, TaskParameters::Of(Params{"面板"}));
    runner(run, rows, TaskParameters());
    runner(run, rows, TaskParameters::Of(42));
    EXPECT_EQ(seen, (std::vector<std::string>{"面板", "默认"}));
}

}  // namespace
}  // namespace varnel
