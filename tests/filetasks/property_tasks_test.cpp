/*
 * Runs the file-times, attributes and shortcut-properties tasks over list rows built on temporary
 * folders, then checks each row's status cell, the file's real times, mode and extended attribute
 * as the system reports them, the run's failed paths and its undo record, and finally replays
 * undo. The helpers at the top build UTC timestamps, set and compare times to the nanosecond, and
 * format a time the way the list shows it, so expected cell texts are worked out the same way the
 * task writes them. Several tests run the same rows as a preview and as an execute, or as one
 * many-row run against one-row runs, and compare the outcomes. Failures of the system are staged
 * by handing the task a PosixApi subclass or a FaultyPosix in place of the plain system calls.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "content_run.h"
#include "filetasks/attributes_task.h"
#include "filetasks/file_times_task.h"
#include "filetasks/shortcut_file.h"
#include "filetasks/shortcut_task.h"
#include "lnk_fixtures.h"
#include "platform/dos_attributes.h"
#include "runs/rename_step.h"
#include "settings/main_settings.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/undo_manager.h"
#include "utilities/attribute_names.h"
#include "utilities/ole_date.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Builds a time_t from calendar fields read as UTC through timegm, so the result does not depend
// on the process time zone. tm_year counts from 1900 and tm_mon from 0, hence the offsets:
// Utc(2010, 3, 4, ...) sets tm_year 110 and tm_mon 2.
time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return ::timegm(&parts);
}

// utimensat takes the access time first and the modification time second; flags 0 means a symlink
// path is followed to its target. The ASSERT inside this void helper returns only from the helper,
// so the calling test carries on after a failure.
void SetTimes(const std::string& path, timespec accessed, timespec modified) {
    const timespec times[2] = {accessed, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// stat follows links. On failure the EXPECT records the error and the zero-filled struct is still
// returned, so callers always get a value to compare.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Both seconds and nanoseconds must match, since these tests check times to the nanosecond and a
// rewrite that drops the nanoseconds must show as a difference.
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Turns seconds since the epoch into a fractional day count (seconds / 86400) plus a fixed day
// offset, rounds it through civil time to whole seconds and formats it with the list's default
// time format, so an expected cell text is produced the way the task produces it.
std::string Shown(time_t seconds) {
    return FormatDateTimeByRule(
        *CivilToOleDate(OleDateToCivil(25569.0 + static_cast<double>(seconds) / 86400.0, CivilRounding::Second)),
        DefaultListTimeFormat());
}

// Builds one ticked time group; the six units run year, month, day, hour, minute, second, as
// Units({2015, 3, 4, 5, 6, 7}) matching Utc(2015, 3, 4, 5, 6, 7) in the tests below shows.
TimeGroupParams Units(std::array<int, 6> units) {
    TimeGroupParams group;
    group.setTime = true;
    group.units = units;
    return group;
}

// Short alias so unit arrays read as one row; a unit set to E keeps that part of the file's
// current time, as the year-only change below shows.
constexpr int E = kKeepTimeUnit;

// Blank text means keep, surrounding spaces are dropped, a fraction is cut off ("12.9" gives 12)
// and a leading plus is accepted; text that is not a number or does not fit gives INT_MIN, which
// the invalid-units test shows failing the row.
TEST(FileTimesTask, UnitBoxTexts) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"", E},          {"  ", E},       {"2010", 2010},          {" 7 ", 7}, {"12.9", 12}, {"+3", 3},
                 {"abc", INT_MIN}, {"1x", INT_MIN}, {"99999999999", INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(TimeUnitFromText(c.text), c.value) << c.text;
}

// Only group 1, the modification time, is ticked: 2015-03-04 05:06:07.123456789 becomes 2010-03-04
// 05:06:07 with the same 123456789 nanoseconds, while the unticked access time stays exactly as
// set.
TEST(FileTimesTask, OnlyTheYearOfTheModificationTimeChanges) {
    // Pins the process time zone to UTC so the times the task composes and shows line up with
    // values built by Utc().
    testing::ScopedTimeZone zone("UTC0");
    testing::TempDir dir;
    dir.Write("a.txt", "a");
    const timespec accessed{Utc(2016, 7, 8, 9, 10, 11), 5};
    const timespec modified{Utc(2015, 3, 4, 5, 6, 7), 123456789};
    SetTimes(dir / "a.txt", accessed, modified);

    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "a.txt");
    FileTimesParams params;
    params.groups[1] = Units({2010, E, E, E, E, E});
    RunRows rows = run.Rows();
    RunFileTimesTask(*run.run, rows, params);

    EXPECT_EQ(run.Status(0), kStatusDone);
    const struct stat info = StatOf(dir / "a.txt");
    EXPECT_TRUE(SameTime(info.st_mtim, {Utc(2010, 3, 4, 5, 6, 7), 123456789}));
    EXPECT_TRUE(SameTime(info.st_atim, accessed));  // not ticked: not touched
    EXPECT_EQ(run.store.GetCellText(0, ListColumn::Modified), Shown(Utc(2010, 3, 4, 5, 6, 7)));
    ASSERT_EQ(run.run->Record().Entries<FileTimesEntry>().size(), 1u);
    // The undo entry holds the modification time from before the run, nanoseconds included, which
    // is what undo writes back.
    EXPECT_TRUE(SameTime(run.run->Record().Entries<FileTimesEntry>()[0].modified, modified));
}

// A file that already has the times asked for is not written again: its row says
// nothing changed (not √), nothing is recorded for undo, and its status change
// time stays. One time that differs makes it a change.
TEST(FileTimesTask, TimesAlreadySetChangeNothingAndTheRowSaysSo) {
    // The times carry zero nanoseconds because a time composed from all six units has none (the
    // undo test shows a fully given time landing on tv_nsec 0), so an exact match with the file's
    // current time is possible.
    testing::ScopedTimeZone zone("UTC0");
    const timespec accessed{Utc(2016, 7, 8, 9, 10, 11), 0};
    const timespec modified{Utc(2015, 3, 4, 5, 6, 7), 0};
    const struct {
        const char* what;
        bool modifiedTicked;
        std::array<int, 6> modifiedUnits;
        bool accessedTicked;
        std::array<int, 6> accessedUnits;
        bool changes;
    } cases[] = {
        {"the modification time it has", true, {2015, 3, 4, 5, 6, 7}, false, {}, false},
        {"both times it has", true, {2015, E, E, E, E, E}, true, {2016, 7, 8, 9, 10, 11}, false},
        {"its own access time, another modification time",
         true,
         {2014, E, E, E, E, E},
         true,
         {2016, E, E, E, E, E},
         true},
    };
    // In the third case the access year 2016 equals the file's own, yet the modification year 2014
    // differs, so the row still counts as a change and gets one undo entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        dir.Write("a.txt", "a");
        SetTimes(dir / "a.txt", accessed, modified);
        // The status change time moves on any metadata write, including one that rewrites the same
        // times, so an unchanged st_ctim afterwards shows the file was not written at all.
        const struct stat before = StatOf(dir / "a.txt");
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "a.txt");
        FileTimesParams params;
        if (c.modifiedTicked) params.groups[1] = Units(c.modifiedUnits);
        if (c.accessedTicked) params.groups[2] = Units(c.accessedUnits);
        RunRows rows = run.Rows();
        RunFileTimesTask(*run.run, rows, params);
        const struct stat after = StatOf(dir / "a.txt");
        EXPECT_EQ(run.Status(0), c.changes ? kStatusDone : kStatusNothing);
        EXPECT_EQ(run.run->Record().Entries<FileTimesEntry>().size(), c.changes ? 1u : 0u);
        if (!c.changes) {
            EXPECT_TRUE(SameTime(after.st_ctim, before.st_ctim));
        }
        EXPECT_TRUE(run.run->FailedPaths().empty());
    }
}

// Each case holds one unit that makes no date: month 13, 31 February, hour 25, year 10000, and
// INT_MIN, which is what TimeUnitFromText returns for text that is not a number.
TEST(FileTimesTask, InvalidUnitsFailTheRowAndWriteNothing) {
    testing::ScopedTimeZone zone("UTC0");
    const struct {
        const char* what;
        std::array<int, 6> units;
    } cases[] = {
        {"month 13", {2020, 13, 1, 0, 0, 0}},       {"31 February", {2021, 2, 31, E, E, E}},
        {"hour 25", {E, E, E, 25, E, E}},           {"year 10000", {10000, E, E, E, E, E}},
        {"not a number", {E, INT_MIN, E, E, E, E}},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        dir.Write("a.txt", "a");
        const timespec before{Utc(2015, 3, 4, 5, 6, 7), 1};
        SetTimes(dir / "a.txt", before, before);
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "a.txt");
        FileTimesParams params;
        params.groups[1] = Units(c.units);
        params.groups[2] = Units({2001, 1, 1, 1, 1, 1});  // valid, but the row fails as a whole
        RunRows rows = run.Rows();
        RunFileTimesTask(*run.run, rows, params);
        // The failed status carries the invalid-date text as its reason, after the failed mark and
        // a space.
        EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + kInvalidDateText) << c.what;
        const struct stat info = StatOf(dir / "a.txt");
        // Neither time moves even though group 2 is valid on its own: the row is judged as a whole
        // before anything is written.
        EXPECT_TRUE(SameTime(info.st_mtim, before) && SameTime(info.st_atim, before)) << c.what;
        EXPECT_EQ(run.run->FailedPaths(), (std::vector<std::string>{dir / "a.txt"})) << c.what;
        EXPECT_TRUE(run.run->Record().Entries<FileTimesEntry>().empty()) << c.what;
    }
    // A unit kept from a time the file system does not record makes no date.
    EXPECT_FALSE(ComposeGroupTime(Units({E, 1, 1, 0, 0, 0}), std::nullopt));
    // With all six units given, a date comes out even without a time to keep units from.
    EXPECT_TRUE(ComposeGroupTime(Units({2000, 1, 1, 0, 0, 0}), std::nullopt));
}

// A preview composes the new times and shows them in the row without writing: creation is given in
// full, while the access time keeps 2015-03-04 and takes hour, minute and second 0, giving
// 2015-03-04 00:00:00.
TEST(FileTimesTask, PreviewShowsTheNewTimesAndTouchesNothing) {
    testing::ScopedTimeZone zone("UTC0");
    testing::TempDir dir;
    dir.Write("a.txt", "a");
    const timespec before{Utc(2015, 3, 4, 5, 6, 7), 1};
    SetTimes(dir / "a.txt", before, before);
    testing::ContentRun run(dir, RunMode::FullPreview);
    run.AddRow(dir.Path(), "a.txt");
    FileTimesParams params;
    params.groups[0] = Units({2001, 2, 3, 4, 5, 6});
    params.groups[2] = Units({E, E, E, 0, 0, 0});
    RunRows rows = run.Rows();
    RunFileTimesTask(*run.run, rows, params);
    // Each ticked time appears with its label, joined by '|', creation before access, that is in
    // group order.
    EXPECT_EQ(run.Status(0),
              "创建时间 " + Shown(Utc(2001, 2, 3, 4, 5, 6)) + "|访问时间 " + Shown(Utc(2015, 3, 4, 0, 0, 0)));
    const struct stat info = StatOf(dir / "a.txt");
    EXPECT_TRUE(SameTime(info.st_mtim, before) && SameTime(info.st_atim, before));
}

// The creation time cannot be written on this system; when another ticked time can be, the row is
// done with a note and the modification time is still set to 2002.
TEST(FileTimesTask, CreationTimeCannotBeSetAndTheRowSaysSo) {
    testing::ScopedTimeZone zone("UTC0");
    testing::TempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "b");
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "a.txt");
    FileTimesParams params;
    params.groups[0] = Units({2001, 2, 3, 4, 5, 6});
    params.groups[1] = Units({2002, 2, 3, 4, 5, 6});
    RunRows rows = run.Rows();
    RunFileTimesTask(*run.run, rows, params);
    EXPECT_EQ(run.Status(0), std::string(kStatusDone) + " " + kCreationTimeNotSettable);
    EXPECT_EQ(StatOf(dir / "a.txt").st_mtim.tv_sec, Utc(2002, 2, 3, 4, 5, 6));
    EXPECT_TRUE(run.run->FailedPaths().empty());

    // Asked for the creation time only: nothing can be done, the row fails.
    testing::ContentRun only(dir);
    only.AddRow(dir.Path(), "b.txt");
    // With the modification time unticked only the creation time is asked for, so nothing can be
    // done: the row fails with the same note, is logged as failed and leaves nothing for undo.
    params.groups[1].setTime = false;
    RunRows onlyRows = only.Rows();
    RunFileTimesTask(*only.run, onlyRows, params);
    EXPECT_EQ(only.Status(0), std::string(kStatusFailed) + " " + kCreationTimeNotSettable);
    EXPECT_EQ(only.run->FailedPaths().size(), 1u);
    EXPECT_TRUE(only.run->Record().Entries<FileTimesEntry>().empty());
}

// A row the task leaves alone says why, in preview and execute alike, and an
// execute logs it: a folder (the task sets the times of files), a path that is
// gone. Nothing is changed and nothing is recorded.
TEST(FileTimesTask, AFolderOrAMissingRowIsLeftAloneWithItsReason) {
    // Both modes give the same row texts; only the execute adds the rows to the run's failed
    // paths, as the count below checks.
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        testing::TempDir dir;
        fs::create_directory(dir / "sub");
        // A fixed time with 7 nanoseconds, so any rewrite of the folder's times would show in the
        // comparison.
        const timespec before{1'300'000'000, 7};
        SetTimes(dir / "sub", before, before);
        testing::ContentRun run(dir, mode);
        RowFacts facts;
        facts.isFolder = true;
        // The row is marked as a folder through its facts, and its reason is the folder note
        // rather than a system error.
        run.store.AppendRow(dir.Path(), "sub", facts, 0);
        run.AddRow(dir.Path(), "missing.txt");
        FileTimesParams params;
        params.groups[1] = Units({2010, E, E, E, E, E});
        RunRows rows = run.Rows();
        RunFileTimesTask(*run.run, rows, params);
        EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + kFolderTimesNotSettable);
        // A path that is gone fails with the system's own text for ENOENT.
        EXPECT_EQ(run.Status(1), std::string(kStatusFailed) + " " + SystemErrorReason(ENOENT));
        EXPECT_TRUE(SameTime(StatOf(dir / "sub").st_mtim, before));
        EXPECT_EQ(run.run->FailedPaths().size(), mode == RunMode::Execute ? 2u : 0u);
        EXPECT_TRUE(run.run->Record().Entries<FileTimesEntry>().empty());
    }
}

// A read-only file keeps its times and its row says so ("× 文件只读"), logged by an
// execute with that reason; the writable file beside it changes.
TEST(FileTimesTask, AReadOnlyFileKeepsItsTimesAndItsRowSaysWhy) {
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        testing::TempDir dir;
        dir.Write("locked.txt", "x");
        dir.Write("open.txt", "x");
        const timespec before{1'300'000'000, 7};
        SetTimes(dir / "locked.txt", before, before);
        SetTimes(dir / "open.txt", before, before);
        // Mode 0444 takes every write bit away, which the task reads as read-only.
        ASSERT_EQ(::chmod((dir / "locked.txt").c_str(), 0444), 0);
        testing::ContentRun run(dir, mode);
        run.AddRow(dir.Path(), "locked.txt");
        run.AddRow(dir.Path(), "open.txt");
        FileTimesParams params;
        params.groups[1] = Units({2010, E, E, E, E, E});
        RunRows rows = run.Rows();
        RunFileTimesTask(*run.run, rows, params);
        EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " 文件只读");
        // The writable file's row holds a preview text in preview and the done mark in execute;
        // either way it is not empty.
        EXPECT_NE(run.Status(1), "");
        EXPECT_TRUE(SameTime(StatOf(dir / "locked.txt").st_mtim, before));
        if (mode == RunMode::Execute) {
            EXPECT_EQ(run.run->FailedPaths(), (std::vector<std::string>{dir / "locked.txt"}));
        } else {
            EXPECT_TRUE(run.run->FailedPaths().empty());
        }
        // In execute only open.txt is changed, so the record holds exactly one entry; a preview
        // records nothing.
        EXPECT_EQ(run.run->Record().Entries<FileTimesEntry>().size(), mode == RunMode::Execute ? 1u : 0u);
    }
}

// A file whose mode lets its owner write but which this user may not write (as a
// normal user, root's 0644 file) keeps its times and its row says why; the user's
// own file beside it changes. The check asks the system about the file itself.
TEST(FileTimesTask, AFileThisUserMayNotWriteKeepsItsTimesAndItsRowSaysWhy) {
    // Only root can make a file owned by another user, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
    constexpr uid_t kNobody = 65534;
    testing::TempDir dir;
    // The temporary folder gets 0755 so the unprivileged child can reach both files inside it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    dir.Write("roots.txt", "x");
    dir.Write("mine.txt", "x");
    const timespec before{1'300'000'000, 7};
    SetTimes(dir / "roots.txt", before, before);
    SetTimes(dir / "mine.txt", before, before);
    // roots.txt stays owned by root with its owner's write bit set, so the mode alone would
    // suggest it is writable while nobody may not write it.
    ASSERT_EQ(::chmod((dir / "roots.txt").c_str(), 0644), 0);
    // mine.txt is given to nobody, so the child, once it runs as nobody, owns it and may set its
    // times.
    ASSERT_EQ(::chown((dir / "mine.txt").c_str(), kNobody, kNobody), 0);
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "roots.txt");
    run.AddRow(dir.Path(), "mine.txt");
    // The ids are dropped in a child process so the test process keeps root; supplementary groups
    // and the group id are set before the user id because after the user id is dropped the process
    // may no longer change them.
    const auto outcome = testing::RunInChild([&] {
        // A normal user's ids, as setpriv --reuid --regid --clear-groups gives.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            // Each nonzero exit code marks which check failed in the child: 2 the id change, 3 the
            // file of root, 4 the user's own file, 5 the failed-path and undo counts.
            return 2;
        }
        FileTimesParams params;
        params.groups[1] = Units({2010, E, E, E, E, E});
        RunRows rows = run.Rows();
        RunFileTimesTask(*run.run, rows, params);
        if (!run.Status(0).starts_with(std::string(kStatusFailed) + " ") ||
            !SameTime(StatOf(dir / "roots.txt").st_mtim, before)) {
            return 3;
        }
        if (run.Status(1) != kStatusDone || SameTime(StatOf(dir / "mine.txt").st_mtim, before)) return 4;
        // One row failed (roots.txt) and one was recorded (mine.txt).
        return run.run->FailedPaths().size() == 1 && run.run->Record().Entries<FileTimesEntry>().size() == 1 ? 0 : 5;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
}

// The times start with nonzero nanoseconds, and the run sets both times from full units, which
// leaves tv_nsec 0, so undo must put the nanoseconds back itself.
TEST(FileTimesTask, UndoRestoresBothTimesToTheNanosecond) {
    testing::TempDir dir;
    fs::create_directory(dir / "tree");
    dir.Write("tree/a.txt", "a");
    dir.Write("tree/b.txt", "b");
    SetTimes(dir / "tree/a.txt", {1'000'000'000, 123456789}, {1'100'000'000, 987654321});
    SetTimes(dir / "tree/b.txt", {1'000'000'001, 1}, {1'100'000'001, 999999999});
    // A copy of the tree taken before the run, compared with the tree after undo by
    // ExpectSameTree.
    testing::CopyTreeAside(dir / "tree", dir / "before");
    const struct stat atStart = StatOf(dir / "tree/a.txt");

    testing::ContentRun run(dir);
    run.AddRow(dir / "tree", "a.txt");
    run.AddRow(dir / "tree", "b.txt");
    FileTimesParams params;
    params.groups[1] = Units({2011, 1, 2, 3, 4, 5});
    params.groups[2] = Units({2012, 1, 2, 3, 4, 5});
    RunRows rows = run.Rows();
    RunFileTimesTask(*run.run, rows, params);
    ASSERT_EQ(run.Status(1), kStatusDone);
    EXPECT_EQ(StatOf(dir / "tree/b.txt").st_mtim.tv_nsec, 0);

    EXPECT_TRUE(run.Undo().failedPaths.empty());
    const struct stat after = StatOf(dir / "tree/a.txt");
    // The access time is checked separately to the nanosecond against the stat taken before the
    // run.
    EXPECT_TRUE(SameTime(after.st_atim, atStart.st_atim));
    testing::ExpectSameTree(dir / "before", dir / "tree");
}

// Every name of a tree with what tells one object and its times apart: type and
// mode, inode, owner, the modification time and a file's access time to the
// nanosecond (nothing is read, so no access time moves; a link's own access time
// moves whenever it is followed).
std::map<std::string, std::string> TimesListing(const std::string& folder) {
    // lstat describes a link itself, not its target, and a name lstat cannot read is skipped.
    // Folders carry only mode, inode and owner. Keys are paths relative to the folder in a sorted
    // map, so two listings compare as wholes.
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        std::string line = std::to_string(info.st_mode) + " ino " + std::to_string(info.st_ino) + " owner " +
                           std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
        if (!S_ISDIR(info.st_mode)) {
            line += " m " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        }
        if (S_ISREG(info.st_mode)) {
            line += " a " + std::to_string(info.st_atim.tv_sec) + "." + std::to_string(info.st_atim.tv_nsec);
        }
        listing[entry.path().lexically_relative(folder).string()] = line;
    }
    return listing;
}

// A run over rows of two folders taken in turn, with a read-only file, a folder, a
// missing file and a link among them, gives each row just what that row worked on
// by itself gives: the same cells, the same times on disk and the same undo entry.
// Undo then gives back every time, mode and owner, and leaves alone a file changed
// since the run.
TEST(FileTimesTask, ARunOfManyRowsGivesEachWhatItsRowAloneGives) {
    // The rows alternate between folders a and b and include a read-only file, a folder, a missing
    // file and a link, so that the per-folder work of a many-row run is compared with rows handled
    // one at a time.
    testing::ScopedTimeZone zone("UTC0");
    const struct {
        const char* folder;
        const char* name;
        mode_t mode;  // 0: not a regular file of its own
    } rows[] = {
        {"a", "x.txt", 0644}, {"b", "y.txt", 0600},    {"a", "z.txt", 0640}, {"b", "locked.txt", 0444},
        {"a", "sub", 0},      {"b", "missing.txt", 0}, {"a", "link.txt", 0}, {"b", "w.txt", 0664},
    };
    // Both trees are built the same way: link.txt points to ../target.txt outside the listed
    // folders, and each regular file gets its own nanoseconds (101, 102, ... for access, a
    // thousand times that for modification), so a time put on the wrong file would show.
    const auto makeTree = [&](const testing::TempDir& dir) {
        fs::create_directories(dir / "a/sub");
        fs::create_directories(dir / "b");
        dir.Write("target.txt", "t");
        fs::create_symlink("../target.txt", dir / "a/link.txt");
        SetTimes(dir / "target.txt", {Utc(2003, 1, 1, 0, 0, 0), 11}, {Utc(2004, 1, 1, 0, 0, 0), 22});
        long nanoseconds = 100;
        for (const auto& row : rows) {
            if (row.mode == 0) continue;
            dir.Write(std::string(row.folder) + "/" + row.name, row.name);
            const std::string path = dir / (std::string(row.folder) + "/" + row.name);
            ++nanoseconds;
            SetTimes(path, {Utc(2016, 7, 8, 9, 10, 11), nanoseconds}, {Utc(2015, 3, 4, 5, 6, 7), nanoseconds * 1000});
            ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        }
        // Only root can give a file away; under root, w.txt belongs to nobody, and the listings
        // then also check that its owner comes through the run and undo unchanged.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown((dir / "b/w.txt").c_str(), 65534, 65534), 0);
        }
    };
    const auto addRow = [&](testing::ContentRun& run, const testing::TempDir& dir, std::size_t i) {
        RowFacts facts;
        facts.isFolder = std::string(rows[i].name) == "sub";
        run.store.AppendRow(dir / rows[i].folder, rows[i].name, facts, 0);
    };
    FileTimesParams params;
    params.groups[1] = Units({2010, E, E, E, E, E});  // worked out per file, nanoseconds kept
    params.groups[2] = Units({2012, 1, 2, 3, 4, 5});  // the same for every file
    // The preview text for a file modified at 2015-03-04 05:06:07: the year becomes 2010 and the
    // rest is kept, while the access time becomes 2012-01-02 03:04:05 outright.
    const std::string previewed =
        "修改时间 " + Shown(Utc(2010, 3, 4, 5, 6, 7)) + "|访问时间 " + Shown(Utc(2012, 1, 2, 3, 4, 5));
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        testing::TempDir whole;
        testing::TempDir single;
        makeTree(whole);
        makeTree(single);
        const auto before = TimesListing(whole.Path());

        // One run over all eight rows of the first tree.
        testing::ContentRun wholeRun(whole, mode);
        for (std::size_t i = 0; i < std::size(rows); ++i) addRow(wholeRun, whole, i);
        RunRows wholeRows = wholeRun.Rows();
        RunFileTimesTask(*wholeRun.run, wholeRows, params);

        // Each row of the other tree by a run of its own, with its own spool.
        std::vector<FileTimesEntry> singleEntries;
        // Each row of the second tree gets a run of its own over a fresh spool folder, and its
        // cells must equal the many-row run's cells for the same row.
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            testing::TempDir spoolDir;
            testing::ContentRun singleRun(spoolDir, mode);
            addRow(singleRun, single, i);
            RunRows singleRows = singleRun.Rows();
            RunFileTimesTask(*singleRun.run, singleRows, params);
            for (const ListColumn column : {ListColumn::Preview, ListColumn::Modified, ListColumn::Accessed}) {
                EXPECT_EQ(wholeRun.store.GetCellText(i, column), singleRun.store.GetCellText(0, column))
                    << rows[i].name << " column " << ColumnIndex(column);
            }
            for (const FileTimesEntry& entry : singleRun.run->Record().Entries<FileTimesEntry>()) {
                singleEntries.push_back(entry);
            }
        }
        EXPECT_EQ(wholeRun.Status(0), mode == RunMode::Execute ? std::string(kStatusDone) : previewed);
        EXPECT_EQ(wholeRun.Status(3), FailedStatus("文件只读"));
        EXPECT_EQ(wholeRun.Status(4), FailedStatus(kFolderTimesNotSettable));
        // Every file has the same times in both trees (their inodes differ).
        auto wholeNow = TimesListing(whole.Path());
        auto singleNow = TimesListing(single.Path());
        // Cuts each listing line at " owner ", dropping mode and inode, because the two trees hold
        // different inodes; owner and times are what must agree.
        const auto times = [](const std::string& text) { return text.substr(text.find(" owner ")); };
        // The link's target is compared as well, so whatever a row does through the link must be
        // the same in both runs.
        EXPECT_EQ(times(wholeNow["target.txt"]), times(singleNow["target.txt"]));
        for (const auto& row : rows) {
            if (row.mode == 0) continue;
            const std::string name = std::string(row.folder) + "/" + row.name;
            EXPECT_EQ(times(wholeNow[name]), times(singleNow[name])) << name;
        }
        // The rows left alone are logged in their order, each with its reason.
        const std::vector<std::string> leftAlone = {whole / "b/locked.txt", whole / "a/sub", whole / "b/missing.txt"};
        EXPECT_EQ(wholeRun.run->FailedPaths(), mode == RunMode::Execute ? leftAlone : std::vector<std::string>{});
        const auto& wholeEntries = wholeRun.run->Record().Entries<FileTimesEntry>();
        ASSERT_EQ(wholeEntries.size(), mode == RunMode::Execute ? 5u : 0u);
        ASSERT_EQ(wholeEntries.size(), singleEntries.size());
        // Entries are matched by position and by path relative to their own tree, which also
        // checks that the many-row run records them in list order.
        for (std::size_t i = 0; i < wholeEntries.size(); ++i) {
            EXPECT_EQ(fs::path(wholeEntries[i].path).lexically_relative(whole.Path()),
                      fs::path(singleEntries[i].path).lexically_relative(single.Path()));
            EXPECT_TRUE(SameTime(wholeEntries[i].modified, singleEntries[i].modified)) << wholeEntries[i].path;
            EXPECT_TRUE(SameTime(wholeEntries[i].accessed, singleEntries[i].accessed)) << wholeEntries[i].path;
            EXPECT_TRUE(wholeEntries[i].identity.known) << wholeEntries[i].path;
        }
        if (mode != RunMode::Execute) {
            EXPECT_EQ(TimesListing(whole.Path()), before);  // a preview touches nothing
            continue;
        }

        // Changed since the run: undo leaves it as the user left it.
        {
            std::ofstream out(whole / "a/z.txt", std::ios::binary | std::ios::app);
            out << "more";
        }
        const auto changed = TimesListing(whole.Path())["a/z.txt"];
        const UndoOutcome undone = wholeRun.Undo();
        EXPECT_EQ(undone.failedPaths, (std::vector<std::string>{whole / "a/z.txt"}));
        auto after = TimesListing(whole.Path());
        EXPECT_EQ(after["a/z.txt"], changed);
        after.erase("a/z.txt");
        auto expected = before;
        expected.erase("a/z.txt");
        EXPECT_EQ(after, expected);
    }
}

// Hundreds of rows of one folder, then a few of another, with failing, read-only
// and missing files scattered among them: every row ends as it would alone, the
// failures and undo entries come in list order, and undo gives every time back.
TEST(FileTimesTask, ManyRowsKeepTheirOrderInCellsFailuresAndUndo) {
    testing::ScopedTimeZone zone("UTC0");
    testing::TempDir dir;
    fs::create_directories(dir / "tree/many");
    fs::create_directories(dir / "tree/few");
    enum class Kind { Done, BadDate, ReadOnly, Missing };
    struct Row {
        std::string folder;
        std::string name;
        Kind kind;
    };
    std::vector<Row> table;
    // 330 rows, the first 300 in folder many and the rest in folder few. The checks are taken in
    // order, so missing wins over read-only, and read-only over bad date: i = 58 gives 58 % 11 ==
    // 3 and is missing although 58 % 7 == 2 as well; i = 2 is read-only, i = 1 a bad date, i = 0
    // done.
    for (int i = 0; i < 330; ++i) {
        const Kind kind = i % 11 == 3  ? Kind::Missing
                          : i % 7 == 2 ? Kind::ReadOnly
                          : i % 5 == 1 ? Kind::BadDate
                                       : Kind::Done;
        table.push_back({i < 300 ? "many" : "few", "f" + std::to_string(i) + ".txt", kind});
    }
    long nanoseconds = 0;
    for (const Row& row : table) {
        if (row.kind == Kind::Missing) continue;
        const std::string path = dir / ("tree/" + row.folder + "/" + row.name);
        dir.Write("tree/" + row.folder + "/" + row.name, row.name);
        // Day 31 is no date in February: those rows fail; every other file is in January.
        const int month = row.kind == Kind::BadDate ? 2 : 1;
        // Inside a braced list the elements are evaluated left to right, so both times of a file
        // get the same freshly incremented nanoseconds and each file's value differs from every
        // other.
        SetTimes(path, {Utc(2016, 7, 8, 9, 10, 11), ++nanoseconds}, {Utc(2015, month, 4, 5, 6, 7), nanoseconds});
        if (row.kind == Kind::ReadOnly) {
            // A read-only file is in January, so it fails for being read-only, not for its date.
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
    }
    const auto before = TimesListing(dir / "tree");

    testing::ContentRun run(dir);
    for (const Row& row : table) run.AddRow(dir / ("tree/" + row.folder), row.name);
    FileTimesParams params;
    // Only the day is set, to 31, keeping year, month and time: a January file on the 4th ends on
    // 31 January, a February file fails because 31 February is no date.
    params.groups[1] = Units({E, E, 31, E, E, E});
    RunRows rows = run.Rows();
    RunFileTimesTask(*run.run, rows, params);

    std::vector<std::string> failed;
    std::vector<std::string> written;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string path = dir / ("tree/" + table[i].folder + "/" + table[i].name);
        switch (table[i].kind) {
            case Kind::Done:
                EXPECT_EQ(run.Status(i), kStatusDone) << path;
                // For example Utc(2015, 1, 4, 5, 6, 7) becomes Utc(2015, 1, 31, 5, 6, 7), with the
                // file's own nanoseconds kept.
                EXPECT_EQ(StatOf(path).st_mtim.tv_sec, Utc(2015, 1, 31, 5, 6, 7)) << path;
                written.push_back(path);
                break;
            case Kind::BadDate:
                EXPECT_EQ(run.Status(i), FailedStatus(kInvalidDateText)) << path;
                failed.push_back(path);
                break;
            case Kind::ReadOnly:
                EXPECT_EQ(run.Status(i), FailedStatus("文件只读")) << path;
                failed.push_back(path);
                break;
            case Kind::Missing:
                EXPECT_EQ(run.Status(i), FailedStatus(SystemErrorReason(ENOENT))) << path;
                failed.push_back(path);
                break;
        }
    }
    // The failed paths mix three reasons yet must come in exactly the list's order.
    EXPECT_EQ(run.run->FailedPaths(), failed);
    std::vector<std::string> recorded;
    for (const FileTimesEntry& entry : run.run->Record().Entries<FileTimesEntry>()) {
        recorded.push_back(entry.path);
        EXPECT_TRUE(entry.identity.known) << entry.path;
        // Each entry holds the time from before the run, the 4th of January, and an identity for
        // the file.
        EXPECT_EQ(entry.modified.tv_sec, Utc(2015, 1, 4, 5, 6, 7)) << entry.path;
    }
    EXPECT_EQ(recorded, written);

    EXPECT_TRUE(run.Undo().failedPaths.empty());
    // Undo gives back every time to the nanosecond, so the whole listing equals the one taken
    // before the run.
    EXPECT_EQ(TimesListing(dir / "tree"), before);
}

// In transfer mode each row's copy gets the times and the original keeps its own;
// a row whose copy fails (its name is taken in the transfer folder) fails alone,
// and the rows after it still get theirs. Undo takes the copies away.
TEST(FileTimesTask, InTransferModeTheCopiesGetTheTimes) {
    // In transfer mode the row's file is copied into the transfer folder and the copy takes the
    // new times.
    testing::ScopedTimeZone zone("UTC0");
    FileTimesParams params;
    params.groups[1] = Units({2010, 1, 2, 3, 4, 5});
    const std::string newTime = Shown(Utc(2010, 1, 2, 3, 4, 5));
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        testing::TempDir dir;
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        fs::create_directories(dir / "out");
        // Two rows share the name x.txt, so the second row's copy finds out/x.txt already taken
        // and fails, while b/y.txt after it still succeeds.
        const char* names[] = {"a/x.txt", "b/x.txt", "b/y.txt"};
        const timespec before{Utc(2015, 3, 4, 5, 6, 7), 9};
        for (const char* name : names) {
            dir.Write(name, name);
            SetTimes(dir / name, before, before);
        }
        RunSettings settings;
        settings.transferMode = true;
        settings.transferFolder = dir / "out/";
        testing::ContentRun run(dir, mode, settings);
        run.AddRow(dir / "a", "x.txt");
        run.AddRow(dir / "b", "x.txt");
        run.AddRow(dir / "b", "y.txt");
        RunRows rows = run.Rows();
        RunFileTimesTask(*run.run, rows, params);

        // The originals keep their times in both modes.
        for (const char* name : names) EXPECT_TRUE(SameTime(StatOf(dir / name).st_mtim, before)) << name;
        if (mode != RunMode::Execute) {
            // The preview names the copy's destination after the transfer prefix, then '|' and the
            // time it would get; no copy is made.
            EXPECT_EQ(run.Status(0), kTransferPreviewPrefix + (dir / "out/") + "x.txt|修改时间 " + newTime);
            EXPECT_EQ(run.Status(2), kTransferPreviewPrefix + (dir / "out/") + "y.txt|修改时间 " + newTime);
            EXPECT_FALSE(fs::exists(dir / "out/x.txt"));
            continue;
        }
        EXPECT_EQ(run.Status(0), kStatusDone);
        EXPECT_NE(run.Status(1).find(kStatusFailed), std::string::npos);
        EXPECT_EQ(run.Status(2), kStatusDone);
        EXPECT_EQ(StatOf(dir / "out/x.txt").st_mtim.tv_sec, Utc(2010, 1, 2, 3, 4, 5));
        EXPECT_EQ(StatOf(dir / "out/y.txt").st_mtim.tv_sec, Utc(2010, 1, 2, 3, 4, 5));
        // out/x.txt holds a/x.txt's bytes, so the failing second row did not overwrite the first
        // row's copy.
        EXPECT_EQ(dir.Read("out/x.txt"), "a/x.txt");
        EXPECT_EQ(run.run->FailedPaths(), (std::vector<std::string>{dir / "b/x.txt"}));
        // Undo removes both copies, leaving no failures.
        EXPECT_TRUE(run.Undo().failedPaths.empty());
        EXPECT_FALSE(fs::exists(dir / "out/x.txt"));
        EXPECT_FALSE(fs::exists(dir / "out/y.txt"));
    }
}

// The system, with the list's first row taken out by the user while its file is
// being copied.
struct RowLeavesDuringCopy : PosixApi {
    // Holds the store by reference, so the store must outlive this object.
    explicit RowLeavesDuringCopy(RowStore& store) : store(store) {}
    // Every open and openat passes through Leave before the real call, so the row is deleted just
    // as the file is about to be opened.
    int Open(const char* path, int flags, mode_t mode) override {
        Leave(path);
        return PosixApi::Open(path, flags, mode);
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        Leave(path);
        return PosixApi::Openat(dirFd, path, flags, mode);
    }
    void Leave(std::string_view path) {
        // The left flag makes the deletion happen once, on the first open whose path ends with
        // listed/a.txt, whether the path is absolute or relative to a folder descriptor.
        if (!left && path.ends_with("listed/a.txt")) {
            left = true;
            store.DeleteRow(0);
        }
    }
    RowStore& store;
    bool left = false;
};

// A row that leaves the list while its copy is made gets no times: not the copy's,
// and not those of a file of its name in the program's working folder.
TEST(FileTimesTask, ARowThatLeavesDuringItsTransferTouchesNoOtherFile) {
    testing::ScopedTimeZone zone("UTC0");
    testing::TempDir dir;
    // working holds a file with the same name as the listed one; the process's current folder is
    // set to it during the run, so a bare a.txt would land on that file.
    for (const char* folder : {"listed", "working", "out"}) fs::create_directories(dir / folder);
    const timespec before{Utc(2015, 3, 4, 5, 6, 7), 9};
    for (const char* name : {"listed/a.txt", "working/a.txt"}) {
        dir.Write(name, name);
        SetTimes(dir / name, before, before);
    }
    FileTimesParams params;
    params.groups[1] = Units({2010, 1, 2, 3, 4, 5});
    RunSettings settings;
    settings.transferMode = true;
    settings.transferFolder = dir / "out/";
    testing::ContentRun run(dir, RunMode::Execute, settings);
    run.AddRow(dir / "listed", "a.txt");
    RunRows rows = run.Rows();
    RowLeavesDuringCopy os(run.store);
    const fs::path was = fs::current_path();
    fs::current_path(dir / "working");
    // The task is given the system wrapper that deletes the row during the copy.
    RunFileTimesTask(*run.run, rows, params, os);
    fs::current_path(was);
    // The row did leave during the run, so the checks below test that case.
    EXPECT_TRUE(os.left);
    for (const char* name : {"listed/a.txt", "working/a.txt"}) {
        EXPECT_TRUE(SameTime(StatOf(dir / name).st_mtim, before)) << name;
    }
    // No file was given times, so nothing is recorded for undo.
    EXPECT_TRUE(run.run->Record().Entries<FileTimesEntry>().empty());
}

// Reads up to 64 bytes of user.DOSATTRIB; any failure of getxattr, a missing attribute included,
// gives nullopt. The bytes come back raw, text or binary.
std::optional<std::string> DosXattr(const std::string& path) {
    char value[64];
    const ssize_t size = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    if (size < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// Some file systems refuse user extended attributes; the probe writes a 3-byte value, without its
// terminating zero, and reports whether that worked.
bool XattrsWork(const testing::TempDir& dir) {
    dir.Write("probe", "");
    return ::setxattr((dir / "probe").c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
}

TEST(AttributesTask, TheTickedSetReplacesTheOldOne) {
    testing::TempDir dir;
    if (!XattrsWork(dir)) GTEST_SKIP() << "no extended attributes here";
    const struct {
        const char* what;
        std::uint32_t attributes;
        const char* shown;
        bool writable;
    } cases[] = {
        {"nothing", 0, "", true},
        {"read-only and archive", kAttributeReadOnly | kAttributeArchive, "只读,存档", false},
    };
    // The same folder is reused by each case, so a.txt is rewritten with mode 0640 and a stored
    // hidden-and-system value, and sub is made anew.
    for (const auto& c : cases) {
        dir.Write("a.txt", "a");
        ::chmod((dir / "a.txt").c_str(), 0640);
        ASSERT_EQ(::setxattr((dir / "a.txt").c_str(), "user.DOSATTRIB", "0x6", 3, 0), 0);  // hidden, system
        fs::create_directory(dir / "sub");
        {
            // The preview shows the ticked set as attribute words and leaves the stored value
            // untouched.
            testing::ContentRun preview(dir, RunMode::FullPreview);
            preview.AddRow(dir.Path(), "a.txt");
            RunRows rows = preview.Rows();
            RunAttributesTask(*preview.run, rows, AttributesParams{c.attributes});
            EXPECT_EQ(preview.Status(0), c.shown) << c.what;
            EXPECT_EQ(DosXattr(dir / "a.txt"), "0x6") << c.what;
        }
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "a.txt");
        RowFacts facts;
        facts.isFolder = true;
        run.store.AppendRow(dir.Path(), "sub", facts, 0);
        RunRows rows = run.Rows();
        RunAttributesTask(*run.run, rows, AttributesParams{c.attributes});
        // a.txt is done in both cases, even with nothing ticked, because its stored value held
        // other bits; the folder holds none, so with nothing ticked it has nothing to change.
        EXPECT_EQ(run.Status(0), kStatusDone) << c.what;
        EXPECT_EQ(run.Status(1), c.attributes == 0 ? kStatusNothing : kStatusDone) << c.what;
        EXPECT_EQ(run.store.GetCellText(0, ListColumn::Attributes), c.shown) << c.what;
        // Read-only is shown by the owner's write bit: cleared when read-only is ticked, kept
        // otherwise.
        EXPECT_EQ(((StatOf(dir / "a.txt").st_mode & S_IWUSR) != 0), c.writable) << c.what;
        // A folder keeps its folder bit and, read-only or not, its owner's write bit.
        const std::string folderWords = FormatAttributeNames(kAttributeDirectory | c.attributes);
        EXPECT_EQ(run.store.GetCellText(1, ListColumn::Attributes), folderWords) << c.what;
        EXPECT_TRUE(StatOf(dir / "sub").st_mode & S_IWUSR) << c.what;

        EXPECT_TRUE(run.Undo().failedPaths.empty()) << c.what;
        // Undo brings back the mode 0640 and the exact stored value of a.txt, and leaves the
        // folder with no stored value at all.
        EXPECT_EQ(StatOf(dir / "a.txt").st_mode & 07777, 0640u) << c.what;
        EXPECT_EQ(DosXattr(dir / "a.txt"), "0x6") << c.what;
        EXPECT_EQ(DosXattr(dir / "sub"), std::nullopt) << c.what;
        // sub is removed so the next case starts from a new folder.
        fs::remove(dir / "sub");
    }
}

// Samba keeps its own binary form in the same attribute, with the creation time
// inside. It is left as it is while the ticked bits are ones the mode gives; when a
// bit must be stored over it, undo still writes the old bytes back exactly.
TEST(AttributesTask, AnotherProgramsStoredValueIsKeptOrGivenBackByteForByte) {
    testing::TempDir dir;
    if (!XattrsWork(dir)) GTEST_SKIP() << "no extended attributes here";
    const std::string blob(
        "\x04\x00\x04\x00\x04\x00\x00\x00\x51\x00\x00\x00\x20\x00\x00\x00"
        "\x80\x3e\xd5\xde\xb1\x9d\x01\x00\xff",
        25);
    const struct {
        const char* what;
        std::uint32_t attributes;
        bool blobStays;
        mode_t mode;
    } cases[] = {
        {"nothing ticked", 0, true, 0640},
        {"read-only, which the mode holds", kAttributeReadOnly, true, 0440},
        {"archive, which must be stored", kAttributeArchive, false, 0640},
        {"hidden and system", kAttributeHidden | kAttributeSystem, false, 0640},
    };
    for (const auto& c : cases) {
        dir.Write("a.txt", "a");
        ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
        ASSERT_EQ(::setxattr((dir / "a.txt").c_str(), "user.DOSATTRIB", blob.data(), blob.size(), 0), 0);
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "a.txt");
        RunRows rows = run.Rows();
        RunAttributesTask(*run.run, rows, AttributesParams{c.attributes});
        // Nothing ticked on a file without attributes changes nothing, and says so.
        const bool changes = c.mode != 0640 || !c.blobStays;
        EXPECT_EQ(run.Status(0), changes ? kStatusDone : kStatusNothing) << c.what;
        EXPECT_EQ(StatOf(dir / "a.txt").st_mode & 07777, c.mode) << c.what;
        EXPECT_EQ(DosXattr(dir / "a.txt") == blob, c.blobStays) << c.what;
        // Reading the attributes back gives the ticked set exactly once the normal flag is masked
        // off.
        EXPECT_EQ(GetAttributesOfFile(dir / "a.txt").value_or(0) & ~kAttributeNormal, c.attributes) << c.what;

        EXPECT_TRUE(run.Undo().failedPaths.empty()) << c.what;
        // In every case undo leaves the other program's value byte for byte and the mode 0640.
        EXPECT_EQ(DosXattr(dir / "a.txt"), blob) << c.what;
        EXPECT_EQ(StatOf(dir / "a.txt").st_mode & 07777, 0640u) << c.what;
        fs::remove(dir / "a.txt");
    }
}

// A stored value that cannot be read (a disk error, a permission) is not "none":
// the row fails with the reason and the file keeps its mode and its value, as no
// undo could give back a value never read.
TEST(AttributesTask, AStoredValueThatCannotBeReadLeavesTheFileAlone) {
    testing::TempDir dir;
    if (!XattrsWork(dir)) GTEST_SKIP() << "no extended attributes here";
    const struct {
        const char* what;
        std::optional<std::string> stored;
        std::uint32_t attributes;
    } cases[] = {
        {"another program's value, nothing ticked", "0x21", 0},
        {"another program's value, archive ticked", "0x21", kAttributeArchive | kAttributeReadOnly},
        {"no value, hidden ticked", std::nullopt, kAttributeHidden},
    };
    for (const auto& c : cases) {
        dir.Write("a.txt", "a");
        ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
        if (c.stored) {
            ASSERT_EQ(::setxattr((dir / "a.txt").c_str(), "user.DOSATTRIB", c.stored->data(), c.stored->size(), 0), 0);
        }
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "a.txt");
        RunRows rows = run.Rows();
        testing::FaultyPosix os;
        // Every getxattr call through this wrapper fails with EIO, while the real attribute stays
        // readable to DosXattr.
        os.Fail(testing::FaultyPosix::Call::Getxattr, EIO);
        RunAttributesTask(*run.run, rows, AttributesParams{c.attributes}, os);
        // The row fails with the EIO reason and is logged, even when nothing is ticked and there
        // is no value to keep.
        EXPECT_EQ(run.Status(0), FailedStatus(SystemErrorReason(EIO))) << c.what;
        EXPECT_EQ(run.run->FailedPaths(), std::vector<std::string>{dir / "a.txt"}) << c.what;
        // Mode and stored value are as before, including the case with no value at all.
        EXPECT_EQ(StatOf(dir / "a.txt").st_mode & 07777, 0640u) << c.what;
        EXPECT_EQ(DosXattr(dir / "a.txt"), c.stored) << c.what;

        // Nothing was recorded, so the undo touches nothing either.
        EXPECT_TRUE(run.Undo().failedPaths.empty()) << c.what;
        EXPECT_EQ(StatOf(dir / "a.txt").st_mode & 07777, 0640u) << c.what;
        EXPECT_EQ(DosXattr(dir / "a.txt"), c.stored) << c.what;
        fs::remove(dir / "a.txt");
    }
}

TEST(AttributesTask, UndoGivesBackTheWholeModeBitForBit) {
    testing::TempDir dir;
    fs::create_directory(dir / "tree");
    dir.Write("tree/odd", "x");
    // Group and other write bits, set-gid and sticky: the attribute word knows none of them.
    ASSERT_EQ(::chmod((dir / "tree/odd").c_str(), 02673), 0);
    testing::CopyTreeAside(dir / "tree", dir / "before");
    testing::ContentRun run(dir);
    run.AddRow(dir / "tree", "odd");
    RunRows rows = run.Rows();
    // Ticking read-only clears every write bit of the mode, as the 0222 mask below checks.
    RunAttributesTask(*run.run, rows, AttributesParams{kAttributeReadOnly});
    ASSERT_EQ(run.Status(0), kStatusDone);
    EXPECT_EQ(StatOf(dir / "tree/odd").st_mode & 0222, 0u);
    EXPECT_TRUE(run.Undo().failedPaths.empty());
    // Undo puts back the exact mode, special bits included, not one rebuilt from attribute bits.
    EXPECT_EQ(StatOf(dir / "tree/odd").st_mode & 07777, 02673u);
    testing::ExpectSameTree(dir / "before", dir / "tree");
}

// The reader is handed a modifiable copy of the path; when reading fails the EXPECT records it and
// default properties come back.
ShortcutProperties ReadShortcut(const std::string& path) {
    std::string p = path;
    ShortcutProperties properties;
    EXPECT_TRUE(ReadShortcutProperties(p, properties)) << path;
    return properties;
}

// A shortcut to `target` with a description and an extra block the codec does not know.
void MakeLink(const std::string& path, const std::string& target) {
    // The description is passed by pointer; the ASSERT returns only from this helper.
    const std::string description = "old";
    ASSERT_TRUE(CreateLnkShortcut(path, target, &description));
}

TEST(ShortcutTask, FieldsAndMetaVariables) {
    testing::TempDir dir;
    MakeLink(dir / "Music.lnk", "/old/a/old.mp3");
    struct Case {
        const char* what;
        ShortcutTaskParams params;
        std::function<void(const ShortcutProperties&)> check;
        std::string preview;
    };
    // A meta variable in the description, which for Music.lnk expands to Music, the name without
    // its extension.
    ShortcutTaskParams description;
    description.description = "#主名";
    ShortcutTaskParams icon;
    // The icon location expands a meta variable to the shortcut's full path, followed by ",2".
    icon.iconLocation = "#完整路径,2";
    ShortcutTaskParams plain;
    plain.target.changeTarget = true;
    plain.target.findText = "/old";
    plain.target.replaceText = "/new";
    // With count 1 only the first match is replaced: /old/a/old.mp3 becomes /new/a/old.mp3, while
    // the unlimited replace also turns "/old.mp3" into "/new.mp3".
    ShortcutTaskParams once = plain;
    once.target.count = 1;
    ShortcutTaskParams regex = plain;
    regex.target.useRegex = true;
    // Case-blind, ^/OLD/(\w) matches "/old/a" and captures "a"; the replacement repeats the
    // capture, giving /new/aa/old.mp3.
    regex.target.findText = "^/OLD/(\\w)";
    regex.target.replaceText = "/new/$1$1";
    regex.target.ignoreCase = true;
    ShortcutTaskParams style;
    style.windowStyle = 7;
    style.arguments = "--x";
    const std::string lnk = dir / "Music.lnk";
    const Case cases[] = {
        {"description", description, [](const ShortcutProperties& p) { EXPECT_EQ(p.description, "Music"); },
         "[描述信息：Music]"},
        {"icon", icon, [lnk](const ShortcutProperties& p) { EXPECT_EQ(p.iconLocation, lnk + ",2"); },
         "[图标位置：" + lnk + ",2]"},
        {"plain, all", plain, [](const ShortcutProperties& p) { EXPECT_EQ(p.targetPath, "/new/a/new.mp3"); },
         "[目标路径：/new/a/new.mp3]"},
        {"plain, once", once, [](const ShortcutProperties& p) { EXPECT_EQ(p.targetPath, "/new/a/old.mp3"); },
         "[目标路径：/new/a/old.mp3]"},
        {"regex", regex, [](const ShortcutProperties& p) { EXPECT_EQ(p.targetPath, "/new/aa/old.mp3"); },
         "[目标路径：/new/aa/old.mp3]"},
        {"style and arguments", style,
         [](const ShortcutProperties& p) {
             EXPECT_EQ(p.windowStyle, 7);
             EXPECT_EQ(p.arguments, "--x");
         },
         "[附加参数：--x][窗口风格：最小化]"},
    };
    // Each case starts from the file the previous case's undo gave back, first previewing without
    // a single byte changing, then executing.
    for (const Case& c : cases) {
        const std::string before = dir.Read("Music.lnk");
        testing::ContentRun preview(dir, RunMode::FullPreview);
        preview.AddRow(dir.Path(), "Music.lnk");
        RunRows previewRows = preview.Rows();
        RunShortcutPropertiesTask(*preview.run, previewRows, c.params);
        EXPECT_EQ(preview.Status(0), c.preview) << c.what;
        EXPECT_EQ(dir.Read("Music.lnk"), before) << c.what;

        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "Music.lnk");
        RunRows rows = run.Rows();
        RunShortcutPropertiesTask(*run.run, rows, c.params);
        ASSERT_EQ(run.Status(0), kStatusDone) << c.what;
        const ShortcutProperties now = ReadShortcut(lnk);
        c.check(now);
        // Only the ticked fields changed.
        if (!c.params.target.changeTarget) {
            EXPECT_EQ(now.targetPath, "/old/a/old.mp3") << c.what;
        }
        // The description is optional: only when it is set may it change.
        if (!c.params.description) {
            EXPECT_EQ(now.description, "old") << c.what;
        }

        // The record is taken out of the run and replayed with the hooks of every undo kind, and
        // must give back the old target and description.
        UndoRecord record = run.run->TakeRecord();
        UndoHooks hooks = EveryUndoKindHooks();
        EXPECT_TRUE(ReplayUndoRecord(record, hooks).failedPaths.empty()) << c.what;
        EXPECT_EQ(ReadShortcut(lnk).targetPath, "/old/a/old.mp3") << c.what;
        EXPECT_EQ(ReadShortcut(lnk).description, "old") << c.what;
    }
    // Window style 2 is described as out of range even when the shortcut already holds that value.
    EXPECT_EQ(DescribeShortcutChanges(ShortcutProperties{.windowStyle = 2}, ShortcutTaskParams{.windowStyle = 2}),
              "[窗口风格：超出范围]");
}

TEST(ShortcutTask, ANonShortcutRowFailsAndNoFileAppears) {
    testing::TempDir dir;
    dir.Write("a.txt", "text");
    dir.Write("broken.lnk", "not a link");
    ShortcutTaskParams params;
    params.description = "x";
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "a.txt");
    run.AddRow(dir.Path(), "broken.lnk");
    RunRows rows = run.Rows();
    RunShortcutPropertiesTask(*run.run, rows, params);
    // A file that is no shortcut and a .lnk file that cannot be read fail with different reasons;
    // neither gets a shortcut made beside it or a byte changed.
    EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + kNotShortcutText);
    EXPECT_EQ(run.Status(1), std::string(kStatusFailed) + " " + kUnreadableShortcutText);
    EXPECT_FALSE(fs::exists(dir / "a.txt.lnk"));
    EXPECT_EQ(dir.Read("a.txt"), "text");
    EXPECT_EQ(dir.Read("broken.lnk"), "not a link");
    EXPECT_EQ(run.run->FailedPaths().size(), 2u);
    EXPECT_TRUE(run.run->Record().Entries<ShortcutEntry>().empty());
}

TEST(ShortcutTask, AReadOnlyShortcutFailsUntouchedAndAHardLinkedOneKeepsItsNames) {
    testing::TempDir dir;
    MakeLink(dir / "locked.lnk", "/data/a");
    MakeLink(dir / "linked.lnk", "/data/b");
    dir.Write("locked.url", "[InternetShortcut]\r\nURL=http://example.invalid/\r\n");
    ASSERT_EQ(::chmod((dir / "locked.lnk").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((dir / "locked.url").c_str(), 0444), 0);
    // A second name for the same inode as linked.lnk.
    fs::create_hard_link(dir / "linked.lnk", dir / "other name.lnk");
    const std::string lockedLnk = dir.Read("locked.lnk");
    const std::string lockedUrl = dir.Read("locked.url");
    const ino_t inode = StatOf(dir / "linked.lnk").st_ino;
    ShortcutTaskParams params;
    params.description = "new";
    // The address is what an Internet shortcut holds: a description alone changes nothing.
    params.target.changeTarget = true;
    params.target.findText = "example.invalid";
    params.target.replaceText = "example.test";
    testing::ContentRun run(dir);
    for (const char* name : {"locked.lnk", "locked.url", "linked.lnk"}) run.AddRow(dir.Path(), name);
    RunRows rows = run.Rows();
    RunShortcutPropertiesTask(*run.run, rows, params);
    // Both read-only shortcuts fail with the read-only reason and keep every byte.
    EXPECT_EQ(run.Status(0), "× 文件只读");
    EXPECT_EQ(run.Status(1), "× 文件只读");
    EXPECT_EQ(run.Status(2), "√");
    EXPECT_EQ(dir.Read("locked.lnk"), lockedLnk);
    EXPECT_EQ(dir.Read("locked.url"), lockedUrl);
    std::string path = dir / "other name.lnk";
    ShortcutProperties seen;
    // The other name of the hard link shows the new description and linked.lnk keeps its inode, so
    // the shortcut was written in its own file and not replaced by a new one.
    ASSERT_TRUE(ReadShortcutProperties(path, seen));
    EXPECT_EQ(seen.description, "new");
    EXPECT_EQ(StatOf(dir / "linked.lnk").st_ino, inode);
    // Only the hard-linked shortcut is recorded for undo.
    EXPECT_EQ(run.run->Record().Count(&kShortcutUndoKind), 1u);
}

// A shortcut the change would leave as it is has nothing to do: an Internet
// shortcut given a description (it holds none), a link given the description it
// has. The row says so; the file keeps every byte and its times; undo has nothing.
TEST(ShortcutTask, NothingToChangeLeavesTheShortcutAlone) {
    testing::TempDir dir;
    MakeLink(dir / "same.lnk", "/data/a");
    dir.Write("site.url", "[InternetShortcut]\r\nURL=http://example.invalid/\r\n");
    for (const char* name : {"same.lnk", "site.url"}) SetTimes(dir / name, {1'000'000'000, 5}, {1'000'000'000, 7});
    const std::string link = dir.Read("same.lnk");
    const std::string site = dir.Read("site.url");
    ShortcutTaskParams params;
    params.description = "old";
    // The same unchanged files are run in preview and then in execute, so the execute too must
    // leave their bytes and modification time.
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        testing::ContentRun run(dir, mode);
        for (const char* name : {"same.lnk", "site.url"}) run.AddRow(dir.Path(), name);
        RunRows rows = run.Rows();
        RunShortcutPropertiesTask(*run.run, rows, params);
        EXPECT_EQ(run.Status(0), kStatusNothing);
        EXPECT_EQ(run.Status(1), kStatusNothing);
        EXPECT_TRUE(run.run->FailedPaths().empty());
        EXPECT_TRUE(run.run->Record().Entries<ShortcutEntry>().empty());
    }
    EXPECT_EQ(dir.Read("same.lnk"), link);
    EXPECT_EQ(dir.Read("site.url"), site);
    for (const char* name : {"same.lnk", "site.url"}) {
        EXPECT_TRUE(SameTime(StatOf(dir / name).st_mtim, timespec{1'000'000'000, 7})) << name;
    }
}

TEST(ShortcutTask, UnknownExtraBlocksSurviveAChange) {
    testing::TempDir dir;
    MakeLink(dir / "x.lnk", "/data/file");
    // An extra data block of a kind the codec does not know, before the terminal block.
    std::string bytes = dir.Read("x.lnk");
    // The file must end in four zero bytes; the extra block is put in front of them.
    ASSERT_GE(bytes.size(), 4u);
    ASSERT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
    std::string block = std::string("\x10\0\0\0", 4) + std::string("\x77\x77\x00\xA0", 4) + "UNKNOWN!";
    bytes.insert(bytes.size() - 4, block);
    dir.Write("x.lnk", bytes);
    ShortcutTaskParams params;
    params.arguments = "-v";
    testing::ContentRun run(dir);
    run.AddRow(dir.Path(), "x.lnk");
    RunRows rows = run.Rows();
    RunShortcutPropertiesTask(*run.run, rows, params);
    ASSERT_EQ(run.Status(0), kStatusDone);
    // After a change to the arguments the inserted block is still found in the file verbatim.
    EXPECT_NE(dir.Read("x.lnk").find(block), std::string::npos);
    EXPECT_EQ(ReadShortcut(dir / "x.lnk").arguments, "-v");
}

// A target change rewrites a shortcut from its properties: undo gives back the file
// exactly as it was, whatever it held that the properties do not describe.
TEST(ShortcutTask, UndoGivesBackTheOriginalBytes) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"windows.lnk", lnk_fixtures::WindowsLink()},
        {"gbk.url",
         "[InternetShortcut]\r\nURL=C:\\Windows\\page.htm\r\n"
         "IconFile=C:\\\xD6\xD0\xCE\xC4.ico\r\nIconIndex=0\r\n"},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        dir.Write(c.name, c.bytes);
        ::chmod((dir / c.name).c_str(), 0604);
        // Mode 0604 and fixed times with nanoseconds, so undo must give back mode and modification
        // time along with the bytes.
        SetTimes(dir / c.name, {1'000'000'000, 5}, {1'000'000'000, 7});
        ShortcutTaskParams params;
        params.target.changeTarget = true;
        params.target.findText = "Windows";
        params.target.replaceText = "Other";
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), c.name);
        RunRows rows = run.Rows();
        RunShortcutPropertiesTask(*run.run, rows, params);
        ASSERT_EQ(run.Status(0), kStatusDone) << c.name;
        // The change really rewrote the file before undo is tried.
        ASSERT_NE(dir.Read(c.name), c.bytes) << c.name;

        UndoRecord record = run.run->TakeRecord();
        UndoHooks hooks = EveryUndoKindHooks();
        EXPECT_TRUE(ReplayUndoRecord(record, hooks).failedPaths.empty()) << c.name;
        EXPECT_EQ(dir.Read(c.name), c.bytes) << c.name;
        dir.Write("expected", c.bytes);
        // A second byte comparison through the system's cmp, which exits 0 only when the two files
        // are identical.
        EXPECT_EQ(std::system(("cmp '" + dir / "expected" + "' '" + dir / c.name + "'").c_str()), 0) << c.name;
        const struct stat after = StatOf(dir / c.name);
        EXPECT_EQ(after.st_mode & 07777, 0604u) << c.name;
        EXPECT_TRUE(SameTime(after.st_mtim, timespec{1'000'000'000, 7})) << c.name;
    }
}

// The undo manager shows a shortcut's old target, icon, description and arguments.
TEST(ShortcutTask, TheUndoManagerShowsTheOldProperties) {
    // The shortcut undo kind is registered in a registry of its own and a record is built by hand,
    // without running the task.
    UndoFamilyRegistry families;
    RegisterShortcutUndoKind(families);
    UndoRecord record;
    record.Entries<ShortcutEntry>().push_back(ShortcutEntry(
        {"/l.lnk", std::make_shared<ShortcutProperties>(ShortcutProperties{
                       .targetPath = "/t", .iconLocation = "/i,1", .description = "d", .arguments = "-a"})}));
    EXPECT_EQ(DescribeUndoRecord(record).kindName, "快捷方式");
    EXPECT_EQ(UndoDetailLayoutOf(record, families).titles,
              (std::vector<std::string>{"快捷路径", "原目标路径", "原图标位置", "原描述信息", "原附加参数"}));
    // The cells follow the titles: the shortcut's path first, then its old target, icon location,
    // description and arguments.
    EXPECT_EQ(UndoDetailCells(record, &kShortcutUndoKind, 0, families),
              (std::vector<std::string>{"/l.lnk", "/t", "/i,1", "d", "-a"}));
}

TEST(ShortcutTask, UndoNeverMakesAShortcutThatIsGone) {
    testing::TempDir dir;
    ShortcutEntry entry{dir / "gone.lnk", std::make_shared<ShortcutProperties>()};
    // Restoring an entry whose shortcut no longer exists fails and makes no file, even from
    // default properties.
    EXPECT_FALSE(RestoreShortcutEntry(entry));
    EXPECT_FALSE(fs::exists(dir / "gone.lnk"));
}

}  // namespace
}  // namespace varnel
