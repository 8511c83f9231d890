/*
 * Checks task definitions against one another, keeps them ordered by number and builds the task
 * box from their item paths, and keeps a runner per task number. TaskTable::Enter joins the new
 * rows to those entered, refusing the whole call at the first conflict so the table stays as it
 * was, then rebuilds the box as a tree whose groups come in place order. TaskRegistry keeps, per
 * number, the runner and the parameter type it takes; once the table has rows, only their numbers
 * can get a runner. ParsePanelFlags reads up to three comma-separated flags.
 */
#include "runs/task_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace varnel {

namespace {

constexpr std::string_view kCaptionSeparator = " > ";

// The captions of an item path, from its group down.
std::vector<std::string_view> Captions(std::string_view path) {
    // "A > B" gives "A" and "B"; "A" gives itself; a trailing " > " adds an empty caption, which
    // RowConflict refuses.
    std::vector<std::string_view> captions;
    while (true) {
        const std::size_t separator = path.find(kCaptionSeparator);
        captions.push_back(path.substr(0, separator));
        if (separator == std::string_view::npos) return captions;
        path.remove_prefix(separator + kCaptionSeparator.size());
    }
}

// True when the item of `inner` sits somewhere below the item of `outer`.
bool IsBelow(std::string_view inner, std::string_view outer) {
    // The separator must follow the prefix, so "A > Bc" is not below "A > B".
    return inner.starts_with(outer) && inner.substr(outer.size()).starts_with(kCaptionSeparator);
}

bool SameRow(const TaskDefinition& a, const TaskDefinition& b) {
    return a.number == b.number && a.place == b.place && a.itemPath == b.itemPath && a.panelName == b.panelName &&
           a.section == b.section && a.flags == b.flags && a.renamesFiles == b.renamesFiles;
}

Error Refused(const TaskDefinition& row, std::string_view why) {
    return Error{Error::kInvalidInput,
                 "任务 " + std::to_string(row.number) + "（" + std::string(row.itemPath) + "）" + std::string(why),
                 {}};
}

// Why the row cannot join the others; nothing when it can.
std::optional<Error> RowConflict(const TaskDefinition& row, std::span<const TaskDefinition> others) {
    if (row.number <= 0) return Refused(row, "的编号无效");
    if (row.place <= 0) return Refused(row, "的位置无效");
    if (std::ranges::count(Captions(row.itemPath), std::string_view()) > 0) return Refused(row, "的项目路径无效");
    // The others hold the entered rows and those earlier in this call; a row whose number is
    // entered but whose fields differ is refused as a taken number.
    for (const TaskDefinition& other : others) {
        if (other.number == row.number) return Refused(row, "的编号已被占用");
        if (other.place == row.place) return Refused(row, "的位置已被占用");
        if (other.itemPath == row.itemPath) return Refused(row, "的项目已被占用");
        // An item cannot be a task and also a group holding another task.
        if (IsBelow(row.itemPath, other.itemPath) || IsBelow(other.itemPath, row.itemPath)) {
            return Refused(row, "的项目与任务 " + std::to_string(other.number) + " 的项目相互包含");
        }
    }
    return std::nullopt;
}

// One item of the task box and the items below it.
struct BoxNode {
    std::string_view caption;
    int number = 0;
    std::vector<BoxNode> children;
};

void Flatten(const std::vector<BoxNode>& nodes, int depth, std::vector<TaskBoxEntry>& entries) {
    for (const BoxNode& node : nodes) {
        entries.push_back({depth, node.caption, node.number});
        Flatten(node.children, depth + 1, entries);
    }
}

// The task box of the rows: taken in the order of their places, each row's item
// and any group above it not yet made are appended where they belong, so an item
// comes where the smallest place below it puts it.
std::vector<TaskBoxEntry> MakeTaskBox(std::span<const TaskDefinition> rows) {
    std::vector<const TaskDefinition*> byPlace;
    for (const TaskDefinition& row : rows) byPlace.push_back(&row);
    // Places are distinct once RowConflict has passed, so the order is fixed even though this sort
    // is not stable.
    std::ranges::sort(byPlace, {}, &TaskDefinition::place);
    std::vector<BoxNode> groups;
    for (const TaskDefinition* row : byPlace) {
        std::vector<BoxNode>* level = &groups;
        for (std::string_view caption : Captions(row->itemPath)) {
            auto found = std::ranges::find(*level, caption, &BoxNode::caption);
            // A group takes the smallest number of the tasks below it: task 5 "G > A" at place 1
            // makes G with 5, then task 3 "G > B" at place 2 lowers it to 3.
            if (found == level->end()) found = level->insert(level->end(), BoxNode{caption, row->number, {}});
            found->number = std::min(found->number, row->number);
            level = &found->children;
        }
    }
    std::vector<TaskBoxEntry> entries;
    Flatten(groups, 0, entries);
    return entries;
}

}  // namespace

std::expected<void, Error> TaskTable::Enter(std::span<const TaskDefinition> rows) {
    std::vector<TaskDefinition> joined = m_rows;
    for (const TaskDefinition& row : rows) {
        // A row entered already with the same fields is skipped, so the same rows can be entered
        // again.
        const TaskDefinition* entered = Find(row.number);
        if (entered != nullptr && SameRow(*entered, row)) continue;
        // Returning here leaves m_rows and m_box untouched.
        if (std::optional<Error> conflict = RowConflict(row, joined)) return std::unexpected(std::move(*conflict));
        joined.push_back(row);
    }
    std::ranges::sort(joined, {}, &TaskDefinition::number);
    m_box = MakeTaskBox(joined);
    m_rows = std::move(joined);
    return {};
}

const TaskDefinition* TaskTable::Find(int number) const {
    const auto found = std::ranges::find(m_rows, number, &TaskDefinition::number);
    return found == m_rows.end() ? nullptr : &*found;
}

PanelFlags ParsePanelFlags(std::string_view flags) {
    // Only an exact "真" is true; missing parts stay false and parts past the third are ignored:
    // "真,,真" gives true, false, true.
    std::array<bool, 3> disabled{};
    for (std::size_t part = 0; part < disabled.size(); ++part) {
        const std::size_t comma = flags.find(',');
        disabled[part] = flags.substr(0, comma) == "真";
        if (comma == std::string_view::npos) break;
        flags.remove_prefix(comma + 1);
    }
    return {disabled[0], disabled[1], disabled[2]};
}

bool TaskRegistry::Enter(int number, TaskRunner runner, std::type_index params) {
    // Numbers must be positive; with an empty table any such number is taken, and entering a
    // number again replaces its runner.
    if (number <= 0 || (!m_table.Rows().empty() && m_table.Find(number) == nullptr)) return false;
    m_runners[number] = Entry{std::move(runner), params};
    return true;
}

TaskRunner TaskRegistry::Runner(int number) const {
    const auto found = m_runners.find(number);
    return found == m_runners.end() ? TaskRunner() : found->second.runner;
}

bool TaskRegistry::HasRunner(int number) const {
    const auto found = m_runners.find(number);
    // An entry whose runner is empty counts as no runner.
    return found != m_runners.end() && static_cast<bool>(found->second.runner);
}

bool TaskRegistry::TakesParameters(int number, const TaskParameters& params) const {
    const auto found = m_runners.find(number);
    if (found == m_runners.end()) return false;
    // Empty parameters suit every task that has an entry; otherwise their type must be the one
    // entered.
    return params.Empty() || params.Type() == found->second.params;
}

}  // namespace varnel
