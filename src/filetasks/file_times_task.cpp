#include "filetasks/file_times_task.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "filetasks/file_times_undo.h"
#include "platform/file_times.h"
#include "platform/user_file_rewrite.h"
#include "runs/listed_objects.h"
#include "runs/ordered_finisher.h"
#include "runs/rename_step.h"
#include "runs/transfer_undo.h"
#include "undo/written_file_match.h"
#include "utilities/local_time.h"
#include "utilities/ole_date.h"

namespace varnel {

namespace {

constexpr const char* kGroupLabels[kTimeGroupCount] = {"创建时间 ", "修改时间 ", "访问时间 "};
constexpr ListColumn kGroupColumns[kTimeGroupCount] = {ListColumn::Created, ListColumn::Modified, ListColumn::Accessed};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string FormatTime(const timespec& time, const TimeFormat& format) {
    const auto ole = UnixTimeToLocalOleDate(time.tv_sec);
    return ole ? FormatDateTimeByRule(*ole, format) : std::string();
}

timespec Omitted() { return {0, UTIME_OMIT}; }

}  // namespace

int TimeUnitFromText(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return kKeepTimeUnit;
    if (text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return INT_MIN;
    if (error != std::errc{}) return INT_MIN;
    // A fraction is cut off; anything else after the number makes it no number.
    std::string_view rest(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (!rest.empty()) {
        if (rest.front() != '.') return INT_MIN;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9') return INT_MIN;
        }
    }
    if (value < INT_MIN + 1 || value > INT_MAX) return INT_MIN;
    return static_cast<int>(value);
}

std::optional<timespec> ComposeGroupTime(const TimeGroupParams& group, const std::optional<timespec>& current) {
    std::optional<CivilTime> base;
    if (current) {
        if (const auto ole = UnixTimeToLocalOleDate(current->tv_sec))
            base = OleDateToCivil(*ole, CivilRounding::Second);
    }
    int* parts[6] = {};
    CivilTime made = base.value_or(CivilTime{});
    parts[0] = &made.year;
    parts[1] = &made.month;
    parts[2] = &made.day;
    parts[3] = &made.hour;
    parts[4] = &made.minute;
    parts[5] = &made.second;
    for (std::size_t i = 0; i < 6; ++i) {
        if (group.units[i] == kKeepTimeUnit) {
            if (!base) return std::nullopt;
        } else {
            *parts[i] = group.units[i];
        }
    }
    made.millisecond = 0;
    const auto ole = CivilToOleDate(made);
    if (!ole) return std::nullopt;
    const auto seconds = LocalOleDateToUnixTime(*ole);
    if (!seconds) return std::nullopt;
    const bool keepsSecond = group.units[5] == kKeepTimeUnit && base.has_value();
    return timespec{static_cast<time_t>(*seconds), keepsSecond ? current->tv_nsec : 0};
}

namespace {

// A group whose six units are all given makes the same time for every file: worked
// out once per run, with the text the list shows of it.
struct FixedTime {
    std::optional<timespec> time;
    std::string shown;
};
using FixedTimes = std::array<std::optional<FixedTime>, kTimeGroupCount>;

FixedTimes FixedTimesOf(const FileTimesParams& params) {
    FixedTimes fixed;
    for (std::size_t g = 0; g < kTimeGroupCount; ++g) {
        const TimeGroupParams& group = params.groups[g];
        if (!group.setTime) continue;
        bool allGiven = true;
        for (const int unit : group.units) allGiven = allGiven && unit != kKeepTimeUnit;
        if (!allGiven) continue;
        FixedTime& made = fixed[g].emplace();
        made.time = ComposeGroupTime(group, std::nullopt);
        if (made.time) made.shown = FormatTime(*made.time, params.listTimeFormat);
    }
    return fixed;
}

// What every row of one run shares: the times worked out once, the folder held
// open, the user whose rights decide, the texts reused from row to row.
struct TimesRun {
    TimesRun(const FileTimesParams& params, PosixApi& os)
        : params(params), fixed(FixedTimesOf(params)), objects(os), os(os), user(os.Getuid()) {}
    const FileTimesParams& params;
    const FixedTimes fixed;
    ListedObjects objects;
    PosixApi& os;
    const uid_t user;
    const std::string done = kStatusDone;
    const std::string doneWithoutCreation = std::string(kStatusDone) + " " + kCreationTimeNotSettable;
    const std::string unchangedWithoutCreation = std::string(kStatusNothing) + " " + kCreationTimeNotSettable;

    // The row's folder held for *at() calls, checked to be the one listed.
    std::expected<int, Error> FolderOf(const PropertyRow& row) { return objects.Folder(row.place); }
};

// What one row's file came to; what it means for the list and the undo record is
// decided on the run thread (FinishTimes).
struct TimesOutcome {
    enum class Kind { LeftAlone, Failed, Previewed, Unchanged, Written };
    Kind kind = Kind::LeftAlone;
    std::string reason;  // Failed
    std::array<std::optional<timespec>, kTimeGroupCount> made;
    bool creationAsked = false;
    FileTimestamps before;                  // Previewed, Written
    PathIdentity identity;                  // Written: the object as the write left it
    std::optional<WrittenContent> written;  // and its bytes, where its times may move
};

// The file's part of a row: its times read, checked, worked out and, in an execute
// run, written. Touches nothing but the file, so that it may run on a helper
// thread. `folder` is the row's held folder, or why it could not be held.
TimesOutcome SetTimesOfFile(const PropertyRow& row, const std::expected<int, Error>& folder, bool execute,
                            const TimesRun& each) {
    const FileTimesParams& params = each.params;
    PosixApi& os = each.os;
    TimesOutcome outcome;
    // A row left as it is says why: a folder, a path that cannot be reached, a
    // file marked read-only or that this user may not write (its times are part
    // of what the mark keeps).
    const auto leave = [&outcome](std::string reason) {
        outcome.kind = TimesOutcome::Kind::Failed;
        outcome.reason = std::move(reason);
        return outcome;
    };
    if (row.isFolder) return leave(kFolderTimesNotSettable);
    if (!folder) return leave(FailureReason(folder.error()));
    // The file listed, never what a link put at its name since leads to.
    const auto handle = OpenListedFileAt(*folder, row.place, O_PATH, 0, os);
    if (!handle) return leave(FailureReason(handle.error()));
    const int fd = handle->Get();
    const auto now = ReadFileTimestamps(fd, os);
    if (!now) return leave(FailureReason(MakeSystemError(now.error().code, row.path, "无法读取文件时间")));
    if (now->isFolder) return leave(kFolderTimesNotSettable);
    if (auto writable = CheckWritableOpen(fd, row.path, now->mode, now->owner, now->writeFlagsClear, each.user, os);
        !writable) {
        return leave(FailureReason(writable.error()));
    }
    outcome.before = *now;

    const std::optional<timespec> currents[kTimeGroupCount] = {now->created, now->modified, now->accessed};
    for (std::size_t g = 0; g < kTimeGroupCount; ++g) {
        if (!params.groups[g].setTime) continue;
        outcome.made[g] = each.fixed[g] ? each.fixed[g]->time : ComposeGroupTime(params.groups[g], currents[g]);
        if (!outcome.made[g]) {
            outcome.kind = TimesOutcome::Kind::Failed;
            outcome.reason = kInvalidDateText;
            return outcome;
        }
    }
    if (!execute) {
        outcome.kind = TimesOutcome::Kind::Previewed;
        return outcome;
    }

    const auto& modified = outcome.made[static_cast<std::size_t>(TimeGroup::Modified)];
    const auto& accessed = outcome.made[static_cast<std::size_t>(TimeGroup::Accessed)];
    outcome.creationAsked = outcome.made[static_cast<std::size_t>(TimeGroup::Created)].has_value();
    if (!modified && !accessed) {
        // Only the creation time was asked for, and that cannot be done here.
        if (outcome.creationAsked) {
            outcome.kind = TimesOutcome::Kind::Failed;
            outcome.reason = kCreationTimeNotSettable;
        }
        return outcome;
    }
    // Times the file already has are not written again: the row says nothing
    // changed, and the status change time stays.
    const auto same = [](const std::optional<timespec>& made, const timespec& current) {
        return !made || (made->tv_sec == current.tv_sec && made->tv_nsec == current.tv_nsec);
    };
    if (same(modified, now->modified) && same(accessed, now->accessed)) {
        outcome.kind = TimesOutcome::Kind::Unchanged;
        return outcome;
    }
    if (auto written = WriteFileTimestamps(fd, accessed.value_or(Omitted()), modified.value_or(Omitted()), os);
        !written) {
        // A time the file system clamped may have been stored: the old ones go back.
        (void)WriteFileTimestamps(fd, now->accessed, now->modified, os);
        outcome.kind = TimesOutcome::Kind::Failed;
        outcome.reason = FailureReason(MakeSystemError(written.error().code, row.path, "无法设置文件时间"));
        return outcome;
    }
    outcome.kind = TimesOutcome::Kind::Written;
    // The object given its times, as it is now: undo writes the old times back
    // only while it is still that, unchanged. A transfer's copy is recorded by path.
    if (!row.transfer) {
        outcome.identity = ReadOpenIdentity(fd, os).value_or(PathIdentity{});
        if (const auto reach = PathOfHandle(fd, os))
            outcome.written = ContentLeftWhereTimesMove(outcome.identity, *reach, os);
    }
    return outcome;
}

// The row's part: its cells, its failure, its undo entry. On the run thread.
void FinishTimes(RunContext& run, RunRows& rows, const PropertyRow& row, TimesOutcome& outcome, TimesRun& each) {
    const FileTimesParams& params = each.params;
    const FixedTimes& fixed = each.fixed;
    switch (outcome.kind) {
        case TimesOutcome::Kind::LeftAlone: return;
        case TimesOutcome::Kind::Failed: return FailPropertyRow(run, rows, row, outcome.reason);
        case TimesOutcome::Kind::Previewed: {
            std::string text = row.transferText;
            for (std::size_t g = 0; g < kTimeGroupCount; ++g) {
                if (!outcome.made[g]) continue;
                if (!text.empty()) text += '|';
                text += kGroupLabels[g];
                text += fixed[g] ? fixed[g]->shown : FormatTime(*outcome.made[g], params.listTimeFormat);
            }
            rows.SetCell(row.index, ListColumn::Preview, text);
            return;
        }
        case TimesOutcome::Kind::Unchanged:
            // A copy the row made is its work even where its times were right.
            if (row.transfer) break;
            rows.SetCell(row.index, ListColumn::Preview,
                         outcome.creationAsked ? each.unchangedWithoutCreation : kStatusNothing);
            return;
        case TimesOutcome::Kind::Written: break;
    }
    if (row.transfer) {
        RefreshTransferIdentity(run.Record(), row.path, each.os);
    } else {
        const FileTimestamps& before = outcome.before;
        run.Record().Entries<FileTimesEntry>().push_back(FileTimesEntry{
            row.path, before.created, before.modified, before.accessed, outcome.identity, outcome.written});
    }
    for (const TimeGroup which : {TimeGroup::Modified, TimeGroup::Accessed}) {
        const auto g = static_cast<std::size_t>(which);
        if (!outcome.made[g]) continue;
        if (fixed[g]) {
            rows.SetCell(row.index, kGroupColumns[g], fixed[g]->shown);
        } else {
            rows.SetCell(row.index, kGroupColumns[g], FormatTime(*outcome.made[g], params.listTimeFormat));
        }
    }
    rows.SetCell(row.index, ListColumn::Preview, outcome.creationAsked ? each.doneWithoutCreation : each.done);
}

void ChangeTimes(RunContext& run, RunRows& rows, const PropertyRow& row, TimesRun& each) {
    const std::expected<int, Error> folder = row.isFolder ? std::expected<int, Error>(-1) : each.FolderOf(row);
    TimesOutcome outcome = SetTimesOfFile(row, folder, run.IsExecute(), each);
    FinishTimes(run, rows, row, outcome, each);
}

}  // namespace

void RunFileTimesTask(RunContext& run, RunRows& rows, const FileTimesParams& params, PosixApi& os) {
    TimesRun each(params, os);
    if (!run.IsExecute() || run.Settings().transferMode) {
        ForEachPropertyRow(
            run, rows, [&](const PropertyRow& row) { ChangeTimes(run, rows, row, each); }, os);
        return;
    }
    // An execute spends its time in a handful of calls per file, each file on its
    // own: the files are done on helper threads, a few dozen rows to a hand-over
    // (one per row would cost as much as the row), while their rows' cells,
    // failures and undo entries still follow in list order on this thread. The
    // folder held open changes only once the rows handed over in it are finished,
    // so that no helper uses a descriptor that was closed.
    struct Handed {
        PropertyRow row;
        std::expected<int, Error> folder = -1;
    };
    constexpr std::size_t kRowsPerHandOver = 64;
    OrderedFinisher finisher;
    std::vector<Handed> batch;
    std::string handedFolder;
    ListedFolder handedListed;
    const auto handOver = [&] {
        if (batch.empty()) return;
        finisher.Hand(
            [handed = std::move(batch), &each]() mutable {
                std::vector<TimesOutcome> outcomes;
                outcomes.reserve(handed.size());
                for (const Handed& h : handed) outcomes.push_back(SetTimesOfFile(h.row, h.folder, true, each));
                return std::make_pair(std::move(handed), std::move(outcomes));
            },
            [&](std::pair<std::vector<Handed>, std::vector<TimesOutcome>> done) {
                for (std::size_t i = 0; i < done.first.size(); ++i) {
                    FinishTimes(run, rows, done.first[i].row, done.second[i], each);
                }
            });
        batch.clear();
        finisher.TakeFinished();
    };
    ForEachPropertyRow(
        run, rows,
        [&](const PropertyRow& row) {
            // A folder row is left as it is, its reason shown in its turn.
            if (row.isFolder) {
                batch.push_back(Handed{row, -1});
                if (batch.size() == kRowsPerHandOver) handOver();
                return;
            }
            if (row.place.folder != handedFolder || !(row.place.listedFolder == handedListed)) {
                handOver();
                finisher.Drain();
                handedFolder = row.place.folder;
                handedListed = row.place.listedFolder;
            }
            batch.push_back(Handed{row, each.FolderOf(row)});
            if (batch.size() == kRowsPerHandOver) handOver();
        },
        os);
    handOver();
    finisher.Drain();
}

}  // namespace varnel
