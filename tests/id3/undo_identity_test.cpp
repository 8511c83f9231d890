// Undo of every kind that changes a file where it is (times, attributes, shortcut
// fields, tags, content), with the user changing the file between the run and the
// undo: whatever the user left is kept byte for byte and stat for stat and named in
// the outcome with its reason; a file nobody touched comes back exactly.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "filelist/row_store.h"
#include "filetasks/attributes_task.h"
#include "filetasks/content_replace.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/file_times_task.h"
#include "filetasks/shortcut_file.h"
#include "filetasks/shortcut_task.h"
#include "id3/id3_task_numbers.h"
#include "id3/id3v2_tag.h"
#include "id3/tag_run.h"
#include "id3_fixtures.h"
#include "platform/dos_attributes.h"
#include "platform/paths_on_disk.h"
#include "runs/rename_step.h"
#include "runs/run_context.h"
#include "runs/task_table.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

using testing::TempDir;

// Everything about one object a user could tell apart: its bytes, its inode and
// links, its mode and owner, its times to the nanosecond and its extended attributes.
struct ObjectState {
    // The whole content as read by StateOf, compared byte for byte.
    std::string bytes;
    ino_t inode = 0;
    nlink_t links = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    // Times are kept as timespec so Same can compare them to the nanosecond.
    timespec modified{};
    timespec accessed{};
    timespec changed{};
    std::map<std::string, std::string> xattrs;
};

// Uses stat rather than lstat, so for a symbolic link it describes the target. A failed stat is
// reported with the path but does not stop the function, which still returns whatever it could
// gather.
ObjectState StateOf(const std::string& path) {
    ObjectState state;
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    state.inode = info.st_ino;
    state.links = info.st_nlink;
    state.mode = info.st_mode;
    state.owner = info.st_uid;
    state.group = info.st_gid;
    state.modified = info.st_mtim;
    state.accessed = info.st_atim;
    state.changed = info.st_ctim;
    // O_NOATIME keeps this read from moving the access time that the tests compare. Linux refuses
    // it to a caller who does not own the file, so a plain open is the fallback.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME);
    const int readable = fd >= 0 ? fd : ::open(path.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t got; (got = ::read(readable, buffer, sizeof buffer)) > 0;) state.bytes.append(buffer, got);
    ::close(readable);
    char names[4096];
    // listxattr fills the buffer with names, each ending in a NUL. The loop steps over each name
    // and its terminator; for "user.note" alone, at goes from 0 to 10 and stops.
    const ssize_t length = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[256];
        const ssize_t size = ::getxattr(path.c_str(), names + at, value, sizeof value);
        // A negative size from getxattr becomes an empty value instead of a negative length.
        state.xattrs[names + at] = std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    }
    return state;
}

// Two times are equal only when both the seconds and the nanoseconds match.
bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// `now` is `was` as far as anyone could tell; the change time and the inode only
// when asked (undo may set times back, and a rewrite gives a new inode).
void ExpectSameObject(const ObjectState& was, const ObjectState& now, bool inodeAndChangeTime, bool accessTime,
                      const std::string& what) {
    // Bytes, mode, owner, link count, modification time and extended attributes are always
    // compared. Access time, inode and change time are only compared when the caller asks.
    EXPECT_EQ(now.bytes, was.bytes) << what;
    EXPECT_EQ(now.mode, was.mode) << what;
    EXPECT_EQ(now.owner, was.owner) << what;
    EXPECT_EQ(now.group, was.group) << what;
    EXPECT_EQ(now.links, was.links) << what;
    EXPECT_TRUE(Same(now.modified, was.modified)) << what;
    EXPECT_EQ(now.xattrs, was.xattrs) << what;
    // Optional because only some kinds put the access time back after the run changes it.
    if (accessTime) {
        EXPECT_TRUE(Same(now.accessed, was.accessed)) << what;
    }
    // Needed because setting times back moves the change time, and a rewriting task leaves a new
    // inode behind.
    if (inodeAndChangeTime) {
        EXPECT_EQ(now.inode, was.inode) << what;
        EXPECT_TRUE(Same(now.changed, was.changed)) << what;
    }
}

// One execute run over a single listed file, with its own spool.
struct OneRun {
    // Members are built in declaration order, so the spool and control exist before run takes a
    // reference to control and a pointer to spool. Run is also destroyed first. The result of
    // TryBegin is not checked.
    OneRun(const TempDir& dir, int task) : spool(dir / ".spool") {
        control.TryBegin(TaskKind::Execute);
        run = std::make_unique<RunContext>(RunMode::Execute, task, RunSettings{}, control, &spool);
    }
    // Each name becomes a row under the directory path with a trailing slash. The returned RunRows
    // covers every row in the store, so it should be called once per OneRun.
    RunRows Rows(const TempDir& dir, const std::vector<std::string>& names) {
        for (const std::string& name : names) store.AppendRow(dir.Path() + "/", name, {}, 0);
        return RunRows(store, store.RowIds());
    }
    UndoSpool spool;
    RowStore store;
    RunControl control;
    std::unique_ptr<RunContext> run;
};

// One kind of in-place change: how to make the starting file, which task number the run carries,
// and how to execute it over the rows.
struct Kind {
    const char* what;
    int task;
    // Makes the file `name` the run starts from.
    std::function<void(const TempDir&, const std::string& name)> make;
    std::function<void(RunContext&, RunRows&)> execute;
    // The run keeps the file's inode, so an untouched file must come back with it.
    bool keepsInode;
    // The undo puts the access time back too.
    bool accessTime;
    // The listed name is a symbolic link to "target" beside it.
    bool throughLink = false;
};

// The target path contains "/old/" so the shortcut task's find text has something to replace. The
// description is what the task overwrites with "new words".
void MakeLnk(const TempDir& dir, const std::string& name) {
    const std::string description = "old words";
    ASSERT_TRUE(CreateLnkShortcut(dir / name, "/data/old/target.txt", &description));
}

// An audio payload with a version 2 tag whose title the tag task replaces.
void MakeTagged(const TempDir& dir, const std::string& name) {
    dir.Write(name, testing::MpegAudio(700));
    Id3v2Tag tag;
    tag.title = "old title";
    ASSERT_TRUE(WriteId3v2Tag(dir / name, tag));
}

// The callback only sets the v2 title. Returning {} yields an expected holding an empty string,
// which is success.
TagTaskParams NewTitle() {
    return {TagVersions::Version2, false,
            [](Id3TagPair& tags, const TagRowContext&) -> std::expected<std::string, Error> {
                tags.v2.title = "new title";
                return {};
            }};
}

// Six kinds. Only "times" and "attributes" keep the inode, only "times" restores the access time,
// and only "tags through a link" goes through a symbolic link.
std::vector<Kind> Kinds() {
    const auto plain = [](const TempDir& dir, const std::string& name) { dir.Write(name, "plain content\n"); };
    FileTimesParams times;
    times.groups[1].setTime = true;
    times.groups[1].units = {2001, 2, 3, 4, 5, 6};
    ShortcutTaskParams shortcut;
    shortcut.target.changeTarget = true;
    shortcut.target.findText = "/old/";
    shortcut.target.replaceText = "/new/";
    shortcut.description = "new words";
    ContentReplaceParams replace;
    // "plain" matches the text written by the plain maker, so the content task changes every plain
    // file. No replacement text is set.
    replace.findText = "plain";
    const auto tags = [](RunContext& run, RunRows& rows) { RunTagTask(run, rows, NewTitle()); };
    // Fields in order: what, task, make, execute, keepsInode, accessTime, and, last, throughLink.
    return {
        {"times", kTaskFileTimes, plain,
         [times](RunContext& run, RunRows& rows) { RunFileTimesTask(run, rows, times); }, true, true},
        {"attributes", kTaskAttributes, plain,
         [](RunContext& run, RunRows& rows) { RunAttributesTask(run, rows, AttributesParams{kAttributeReadOnly}); },
         true, false},
        {"shortcut", kTaskShortcutProperties, MakeLnk,
         [shortcut](RunContext& run, RunRows& rows) { RunShortcutPropertiesTask(run, rows, shortcut); }, false, false},
        {"tags", kTaskId3Write, MakeTagged, tags, false, false},
        {"tags through a link", kTaskId3Write, MakeTagged, tags, false, false, true},
        {"content", kTaskContentReplace, plain,
         [replace](RunContext& run, RunRows& rows) { RunContentReplaceTask(run, rows, replace); }, false, false},
    };
}

// What the user does between the run and the undo, to the listed name; where
// the user's object is afterwards (nothing: under the name; "": nowhere).
struct UserChange {
    const char* what;
    // A change with no apply ("changes nothing") takes the branch where the first row must also
    // come back exactly.
    std::function<void(const TempDir&, const std::string& name)> apply;  // empty: nothing
    // Unset means the user's object stays under the listed name. "away" means it moved there, and
    // "" means it no longer exists.
    std::optional<std::string> movedTo{};
};

std::vector<UserChange> UserChanges() {
    return {
        {"edits it in place",
         [](const TempDir& dir, const std::string& name) {
             // Appending keeps the inode but changes the bytes and the modification time.
             const int fd = ::open((dir / name).c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "user", 4), 4);
             ::close(fd);
         }},
        {"replaces it by a rename",
         [](const TempDir& dir, const std::string& name) {
             // The new file has its own inode, and mode 0600 differs from the 0640 the test sets,
             // so content, mode and inode all change.
             dir.Write("incoming", "the user's own file");
             ::chmod((dir / "incoming").c_str(), 0600);
             ASSERT_EQ(::rename((dir / "incoming").c_str(), (dir / name).c_str()), 0);
         }},
        {"replaces it by a copy of the same bytes",
         [](const TempDir& dir, const std::string& name) {
             // Copies the bytes and permission bits, so the object differs only in inode and
             // times. The test still expects the undo to report it as changed.
             struct stat info {};
             ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
             dir.Write("incoming", dir.Read(name));
             ::chmod((dir / "incoming").c_str(), info.st_mode & 07777);
             ASSERT_EQ(::rename((dir / "incoming").c_str(), (dir / name).c_str()), 0);
         }},
        {"deletes it and makes a new one",
         [](const TempDir& dir, const std::string& name) {
             // Removing first means the new file gets a different inode as well as new content.
             ASSERT_EQ(::unlink((dir / name).c_str()), 0);
             dir.Write(name, "made again");
         }},
        {"changes its mode",
         [](const TempDir& dir, const std::string& name) { ASSERT_EQ(::chmod((dir / name).c_str(), 0604), 0); }},
        {"marks it read-only",
         [](const TempDir& dir, const std::string& name) { ASSERT_EQ(::chmod((dir / name).c_str(), 0444), 0); }},
        {"changes its times",
         [](const TempDir& dir, const std::string& name) {
             // Access time then modification time, both far from the test's own starting times.
             // With flags 0 a symbolic link is followed, so through a link the target changes.
             const timespec mine[2] = {{1'200'000'000, 5}, {1'200'000'000, 6}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), mine, 0), 0);
         }},
        {"renames it away",
         [](const TempDir& dir, const std::string& name) {
             // The listed name is left empty, and the user's object is found at "away".
             ASSERT_EQ(::rename((dir / name).c_str(), (dir / "away").c_str()), 0);
         },
         "away"},
        {"deletes it",
         [](const TempDir& dir, const std::string& name) { ASSERT_EQ(::unlink((dir / name).c_str()), 0); }, ""},
        {"changes nothing", {}},
    };
}

// One replay with the hooks for every undo kind, so any kind's record can be passed in.
UndoOutcome UndoEveryKind(UndoRecord& record) {
    UndoHooks hooks = EveryUndoKindHooks();
    return ReplayUndoRecord(record, hooks);
}

// Each run has a second row the user leaves alone: it comes back exactly
// whatever happened to the first.
TEST(UndoIdentity, TheUsersObjectIsKeptAndAnUntouchedOneComesBackExactly) {
    // Each of the six kinds is paired with each of the ten user changes, with a fresh directory
    // for every pair.
    for (const Kind& kind : Kinds()) {
        for (const UserChange& change : UserChanges()) {
            const std::string what = std::string(kind.what) + ", the user " + change.what;
            TempDir dir;
            // The extension is chosen from the task, giving shortcut tasks ".lnk", both tag kinds
            // ".mp3", and the rest ".txt".
            const std::string extension = kind.task == kTaskShortcutProperties ? ".lnk"
                                          : kind.task == kTaskId3Write         ? ".mp3"
                                                                               : ".txt";
            const std::vector<std::string> names = {"f" + extension, "g" + extension};
            const std::string& name = names[0];
            // The object the run changes: through a link, the link's target.
            const auto objectOf = [&](const std::string& listed) {
                // Through a link, "f.mp3" is the symbolic link and "target-f.mp3" is the file the
                // run actually rewrites.
                return kind.throughLink ? "target-" + listed : listed;
            };
            // Filesystems without user extended attributes make setxattr fail. The flag stays true
            // only if every object accepted one; otherwise the xattr checks are skipped.
            bool xattrs = true;
            std::vector<ObjectState> before;
            for (const std::string& listed : names) {
                const std::string object = objectOf(listed);
                kind.make(dir, object);
                if (kind.throughLink) {
                    ASSERT_EQ(::symlink(object.c_str(), (dir / listed).c_str()), 0);
                }
                // A fixed mode and fixed times give known starting values that differ from every
                // value the user changes set.
                ASSERT_EQ(::chmod((dir / object).c_str(), 0640), 0);
                xattrs = ::setxattr((dir / object).c_str(), "user.note", "kept", 4, 0) == 0 && xattrs;
                const timespec old[2] = {{1'000'000'000, 111}, {1'000'000'100, 222}};
                ASSERT_EQ(::utimensat(AT_FDCWD, (dir / object).c_str(), old, 0), 0);
                // Taken after all setup, one entry per listed name, in the order of names.
                before.push_back(StateOf(dir / object));
            }

            OneRun run(dir, kind.task);
            RunRows rows = run.Rows(dir, names);
            kind.execute(*run.run, rows);
            // Both rows must be done and nothing may have failed before the user acts, so any
            // later failure comes from the undo.
            for (std::size_t row = 0; row < names.size(); ++row) {
                ASSERT_EQ(rows.Preview(row), std::string(kStatusDone)) << what;
            }
            ASSERT_TRUE(run.run->FailedPaths().empty()) << what;
            UndoRecord record = run.run->TakeRecord();

            // Only the first name is touched; "g" stays as the run left it.
            if (change.apply) change.apply(dir, name);
            // For a deleted object this path is not used, because kept is false.
            const std::string users = change.movedTo ? dir / *change.movedTo : dir / name;
            const bool kept = !change.movedTo || !change.movedTo->empty();
            // Captured before the undo so the undo can be shown to leave the user's object
            // entirely alone.
            const ObjectState usersState = kept ? StateOf(users) : ObjectState{};
            const UndoOutcome outcome = UndoEveryKind(record);
            // The untouched row must come back exactly. Inode and change time are left out of
            // ExpectSameObject because rewriting kinds give a new inode and setting times moves
            // the change time.
            for (std::size_t row = 1; row < names.size(); ++row) {
                const std::string object = objectOf(names[row]);
                ExpectSameObject(before[row], StateOf(dir / object), false, kind.accessTime, what + ", " + object);
                if (kind.keepsInode) {
                    EXPECT_EQ(StateOf(dir / object).inode, before[row].inode) << what;
                }
                if (xattrs) {
                    EXPECT_EQ(StateOf(dir / object).xattrs.at("user.note"), "kept") << what;
                }
            }
            if (change.apply) {
                // Strict on inode, change time and access time, because the undo must not touch
                // what the user left in any way.
                if (kept) ExpectSameObject(usersState, StateOf(users), true, true, what);
                if (change.movedTo) {
                    // A moved or deleted object must not be recreated under the listed name.
                    EXPECT_FALSE(PathExists(dir / name)) << what;
                }
                // Exactly one failure, named by the listed path. Through a link that is the
                // symbolic link's name, not the target's.
                EXPECT_EQ(outcome.failedPaths, std::vector<std::string>{dir / name}) << what;
                const std::string reason = outcome.failureReasons.empty() ? "" : outcome.failureReasons[0];
                // The reason constant is only required while something is still under the name.
                // For a moved or deleted object any non-empty reason will do.
                if (!change.movedTo) {
                    EXPECT_EQ(reason, kUndoChangedReason) << what;
                }
                EXPECT_FALSE(reason.empty()) << what;
                // The second row is still restored even though the first one fails.
                EXPECT_EQ(outcome.restored, names.size() - 1) << what;
            } else {
                EXPECT_TRUE(outcome.failedPaths.empty())
                    << what << ": " << ::testing::PrintToString(outcome.failureReasons);
                const std::string object = objectOf(name);
                ExpectSameObject(before[0], StateOf(dir / object), false, kind.accessTime, what);
                if (kind.keepsInode) {
                    EXPECT_EQ(StateOf(dir / object).inode, before[0].inode) << what;
                }
                // The undo must leave the listed name a symbolic link, not replace it with a
                // regular file.
                if (kind.throughLink) {
                    struct stat link {};
                    ASSERT_EQ(::lstat((dir / name).c_str(), &link), 0);
                    EXPECT_TRUE(S_ISLNK(link.st_mode)) << what;
                }
                if (xattrs) {
                    EXPECT_EQ(StateOf(dir / object).xattrs.at("user.note"), "kept") << what;
                }
            }
        }
    }
}

// One file under two listed names: the run changes it twice, and its undo takes
// both changes back, the later first, to exactly what the file was.
TEST(UndoIdentity, AFileListedUnderTwoNamesComesBackExactly) {
    // Each kind runs over one file reached by two names, a hard link or, for the link kind, a
    // symbolic link, so the run changes the same object twice.
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        const std::string extension = kind.task == kTaskShortcutProperties ? ".lnk"
                                      : kind.task == kTaskId3Write         ? ".mp3"
                                                                           : ".txt";
        const std::string object = "f" + extension;
        kind.make(dir, object);
        ASSERT_EQ(::chmod((dir / object).c_str(), 0640), 0);
        const timespec old[2] = {{1'000'000'000, 111}, {1'000'000'100, 222}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / object).c_str(), old, 0), 0);
        const std::string second = "second" + extension;
        if (kind.throughLink) {
            ASSERT_EQ(::symlink(object.c_str(), (dir / second).c_str()), 0);
        } else {
            // The shared inode makes before.links 2, and ExpectSameObject then checks that the
            // count is still 2 after the undo.
            ASSERT_EQ(::link((dir / object).c_str(), (dir / second).c_str()), 0);
        }
        // Taken after the second name exists, so the link count already includes it.
        const ObjectState before = StateOf(dir / object);

        OneRun run(dir, kind.task);
        RunRows rows = run.Rows(dir, {object, second});
        kind.execute(*run.run, rows);
        ASSERT_TRUE(run.run->FailedPaths().empty());
        UndoRecord record = run.run->TakeRecord();
        // No user change here, so every recorded step must replay without a failure.
        const UndoOutcome outcome = UndoEveryKind(record);
        EXPECT_TRUE(outcome.failedPaths.empty())
            << ::testing::PrintToString(outcome.failedPaths) << ::testing::PrintToString(outcome.failureReasons);
        ExpectSameObject(before, StateOf(dir / object), false, kind.accessTime, kind.what);
        if (!kind.throughLink) {
            // After the undo, both names must still share one inode, so a rewriting kind must not
            // split the hard link.
            EXPECT_EQ(StateOf(dir / second).inode, StateOf(dir / object).inode);
        }
    }
}

}  // namespace
}  // namespace varnel
