// The write journal: what a process that died during a write leaves recorded is
// put right at the next start, and nothing else is touched.
#include "platform/write_journal.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/atomic_write.h"
#include "platform/hash_calculator.h"
#include "platform/temporary_files.h"
#include "support/faulty_posix.h"
#include "support/metadata_tree.h"
#include "support/temp_dir.h"
#include "utilities/path_routines.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs `body` in a child, which must end by ::_exit so that it dies without
// cleaning up, as a killed process would: no destructor runs, its locks go with it.
void DieAfter(const std::function<void()>& body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

// The bytes of an in-place write: `fresh` over `old` at `offset`, ending the file
// where the lengths differ.
InPlaceWrite WriteOf(const std::string& path, std::uint64_t offset, std::string_view old, std::string_view fresh,
                     std::uint64_t oldSize) {
    const struct stat info = StatOf(path);
    InPlaceWrite write;
    write.path = path;
    write.device = info.st_dev;
    write.inode = info.st_ino;
    write.offset = offset;
    write.oldSize = oldSize;
    write.newSize = old.size() == fresh.size() ? oldSize : offset + fresh.size();
    write.oldBytes = old;
    write.newBytes = fresh;
    return write;
}

TEST(WriteJournal, AWriteKilledAtAnyMomentLeavesTheOldOrTheNewBytesAfterTheNextStart) {
    const std::string head = "ID3-old-head";
    const std::string body(5000, 'b');
    const struct {
        const char* what;
        std::uint64_t offset;  // where the write goes (0: the head, else the tail)
        std::string old;
        std::string fresh;
        std::size_t written;  // bytes of `fresh` on disk when the writer died
        bool cut;             // whether the file had been cut to its new length
        bool endsNew;         // the file holds the new bytes afterwards
        bool restored;        // the replay wrote the old bytes back
    } cases[] = {
        {"nothing written yet", 0, head, "ID3-NEW-HEAD", 0, false, false, false},
        {"a head half written", 0, head, "ID3-NEW-HEAD", 6, false, false, true},
        {"a head fully written", 0, head, "ID3-NEW-HEAD", 12, false, true, false},
        {"a longer tail half written", head.size() + body.size(), "TAG-old", "TAG-new-and-longer", 9, false, false,
         true},
        {"a longer tail fully written", head.size() + body.size(), "TAG-old", "TAG-new-and-longer", 18, false, true,
         false},
        {"a shorter tail written, not yet cut", head.size() + body.size(), "TAG-old-and-longer", "TAG-new", 7, false,
         false, true},
        {"a shorter tail written and cut", head.size() + body.size(), "TAG-old-and-longer", "TAG-new", 7, true, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string journalFolder = dir / "journal";
        const std::string path = dir / "song.mp3";
        const bool atHead = c.offset == 0;
        const std::string before = atHead ? c.old + body : head + body + c.old;
        const std::string after = atHead ? c.fresh + body : head + body + c.fresh;
        dir.Write("song.mp3", before);
        ::link(path.c_str(), (dir / "second name.mp3").c_str());
        DieAfter([&] {
            WriteJournal journal(journalFolder);
            const InPlaceWrite write = WriteOf(path, c.offset, c.old, c.fresh, before.size());
            auto entry = journal.BeginInPlace(write);
            if (!entry) ::_exit(3);
            const int fd = ::open(path.c_str(), O_WRONLY);
            (void)!::pwrite(fd, c.fresh.data(), c.written, static_cast<off_t>(c.offset));
            if (c.cut) (void)!::ftruncate(fd, static_cast<off_t>(write.newSize));
            ::fsync(fd);
            ::_exit(0);
        });
        ASSERT_FALSE(Names(journalFolder).empty());  // the dead writer's record is there
        const ino_t inode = StatOf(path).st_ino;

        const JournalReplay replay = ReplayWriteJournal(journalFolder);
        EXPECT_EQ(dir.Read("song.mp3"), c.endsNew ? after : before);
        EXPECT_EQ(dir.Read("second name.mp3"), dir.Read("song.mp3"));
        EXPECT_EQ(StatOf(path).st_ino, inode);
        EXPECT_EQ(replay.restored, c.restored ? std::vector<std::string>{path} : std::vector<std::string>{});
        EXPECT_TRUE(replay.left.empty());
        EXPECT_EQ(JournalReplayNotice(replay).find(path) != std::string::npos, c.restored);
        EXPECT_TRUE(Names(journalFolder).empty());
        // A second start finds nothing more to do.
        EXPECT_TRUE(ReplayWriteJournal(journalFolder).Empty());
    }
}

TEST(WriteJournal, ARunningWritersRecordIsNotReplayedAndGoesWhenTheWriteIsOver) {
    TempDir dir;
    dir.Write("a.txt", "old bytes");
    WriteJournal journal(dir / "journal");
    auto entry = journal.BeginInPlace(WriteOf(dir / "a.txt", 0, "old bytes", "new bytes", 9));
    ASSERT_TRUE(entry) << entry.error().message;
    ::truncate((dir / "a.txt").c_str(), 3);  // torn, as it is in the middle of a write
    EXPECT_TRUE(ReplayWriteJournal(dir / "journal").Empty());
    EXPECT_EQ(dir.Read("a.txt"), "old");
    EXPECT_EQ(Names(dir / "journal").size(), 2u);  // the record and the copy of the old bytes
    EXPECT_TRUE(fs::exists(entry->KeptCopy()));
    entry->Close();
    EXPECT_TRUE(Names(dir / "journal").empty());
    // The journal keeps copies of the user's bytes: only the user may look.
    EXPECT_EQ(StatOf(dir / "journal").st_mode & 07777, 0700u);
}

TEST(WriteJournal, OnlyTheTemporariesItNamesAreRemoved) {
    TempDir dir;
    dir.Write("doc.txt", "old");
    dir.Write("keep.txt", "the user's");
    dir.Write(".varnel-notnamed0000.part", "someone else's");
    const std::string journalFolder = dir / "journal";
    DieAfter([&] {
        WriteJournal journal(journalFolder);
        // A replacement under way, its temporary half written.
        auto replacement = FileReplacement::Begin(dir / "doc.txt", SystemPosix(), true, &journal);
        if (!replacement) ::_exit(3);
        (void)!::write(replacement->Fd(), "ne", 2);
        // A name given but never made, and a name not of a temporary.
        auto unmade = journal.NoteTemporary(dir / ".varnel-nevermade000.part");
        auto other = journal.NoteTemporary(dir / "keep.txt");
        if (!unmade || !other) ::_exit(3);
        ::_exit(0);
    });
    EXPECT_EQ(Names(dir.Path()).size(), 5u);  // with the half-written temporary

    const JournalReplay replay = ReplayWriteJournal(journalFolder);
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{".varnel-notnamed0000.part", "doc.txt", "journal", "keep.txt"}));
    EXPECT_EQ(dir.Read("doc.txt"), "old");
    EXPECT_EQ(dir.Read("keep.txt"), "the user's");
    ASSERT_EQ(replay.removed.size(), 1u);
    EXPECT_TRUE(replay.removed[0].ends_with(".part"));
    EXPECT_NE(JournalReplayNotice(replay).find(replay.removed[0]), std::string::npos);
    EXPECT_TRUE(Names(journalFolder).empty());
}

TEST(WriteJournal, AFileReplacedMeanwhileOrACopyThatIsNotWholeIsLeftAlone) {
    enum class After { Replaced, CopyDamaged, CopyGone };
    for (const After after : {After::Replaced, After::CopyDamaged, After::CopyGone}) {
        SCOPED_TRACE(static_cast<int>(after));
        TempDir dir;
        const std::string journalFolder = dir / "journal";
        dir.Write("a.txt", "old content");
        std::string copy;
        DieAfter([&] {
            WriteJournal journal(journalFolder);
            auto entry = journal.BeginInPlace(WriteOf(dir / "a.txt", 0, "old content", "new content", 11));
            if (!entry) ::_exit(3);
            (void)!::truncate((dir / "a.txt").c_str(), 4);
            ::_exit(0);
        });
        for (const std::string& name : Names(journalFolder)) {
            if (name.ends_with(".old")) copy = journalFolder + "/" + name;
        }
        ASSERT_FALSE(copy.empty());
        std::string expected = "old ";
        if (after == After::Replaced) {
            // The user saved another file under the name: it is theirs.
            dir.Write("a.txt.new", "the user's own");
            fs::rename(dir / "a.txt.new", dir / "a.txt");
            expected = "the user's own";
        } else if (after == After::CopyDamaged) {
            ::truncate(copy.c_str(), 5);
        } else {
            fs::remove(copy);
        }
        const JournalReplay replay = ReplayWriteJournal(journalFolder);
        EXPECT_EQ(dir.Read("a.txt"), expected);
        EXPECT_TRUE(replay.restored.empty());
        EXPECT_EQ(replay.left.size(), after == After::Replaced ? 0u : 1u);
        EXPECT_TRUE(Names(journalFolder).empty());
    }
}

// The old bytes written back count only once they are closed without error: a
// close that fails leaves the record, and the next start finds the file whole.
TEST(WriteJournal, AWriteBackWhoseCloseFailsKeepsItsRecordForTheNextStart) {
    TempDir dir;
    const std::string journalFolder = dir / "journal";
    const std::string path = dir / "a.txt";
    dir.Write("a.txt", "old content");
    DieAfter([&] {
        WriteJournal journal(journalFolder);
        auto entry = journal.BeginInPlace(WriteOf(path, 0, "old content", "NEW CONTENT", 11));
        if (!entry) ::_exit(3);
        std::ofstream(path, std::ios::in | std::ios::out) << "NEW C";
        ::_exit(0);
    });
    const std::vector<std::string> records = Names(journalFolder);
    ASSERT_EQ(records.size(), 2u);

    testing::FaultyPosix os;
    os.FailOnce(testing::FaultyPosix::Call::Close, EIO);
    const JournalReplay failed = ReplayWriteJournal(journalFolder, os);
    EXPECT_TRUE(failed.restored.empty());
    ASSERT_EQ(failed.left.size(), 1u);
    EXPECT_EQ(failed.left[0].first, path);
    EXPECT_EQ(failed.left[0].second, SystemErrorReason(EIO));
    EXPECT_EQ(dir.Read("a.txt"), "old content");
    EXPECT_EQ(Names(journalFolder), records);

    const JournalReplay next = ReplayWriteJournal(journalFolder);
    EXPECT_TRUE(next.Empty());
    EXPECT_EQ(dir.Read("a.txt"), "old content");
    EXPECT_TRUE(Names(journalFolder).empty());
}

TEST(WriteJournal, ARecordCutShortOrForeignIsDroppedUntouched) {
    TempDir dir;
    dir.Write("a.txt", "content");
    fs::create_directory(dir / "journal");
    const std::string path = dir / "a.txt";
    const std::string cut =
        "varnel write journal 1\nkind 8:in-place\npath " + std::to_string(path.size()) + ":" + path + "\ndevice 1:";
    std::ofstream(dir / "journal/1-1.journal") << cut;
    std::ofstream(dir / "journal/1-2.journal") << "something else\n";
    std::ofstream(dir / "journal/1-3.journal.old") << "a copy without its record";
    const JournalReplay replay = ReplayWriteJournal(dir / "journal");
    EXPECT_TRUE(replay.Empty());
    EXPECT_EQ(dir.Read("a.txt"), "content");
    EXPECT_TRUE(Names(dir / "journal").empty());
    // No folder, nothing to do.
    EXPECT_TRUE(ReplayWriteJournal(dir / "none").Empty());
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// Answers as the system does after a remount or a re-plug: every regular file
// under other device and inode numbers (`shift`) and, with `fuse`, the file
// system as FUSE gives it (its type, no identity); `otherFileSystem` gives it the
// identity of another one.
struct RemountedPosix : PosixApi {
    RemountedPosix(unsigned shift, bool fuse, bool otherFileSystem = false)
        : m_shift(shift), m_fuse(fuse), m_other(otherFileSystem) {}
    int Fstat(int fd, struct stat* out) override {
        const int result = PosixApi::Fstat(fd, out);
        if (result == 0 && S_ISREG(out->st_mode)) {
            out->st_dev += m_shift;
            out->st_ino += m_shift;
        }
        return result;
    }
    int Fstatfs(int fd, struct statfs* out) override {
        const int result = PosixApi::Fstatfs(fd, out);
        if (m_fuse) {
            out->f_type = 0x65735546;
            out->f_fsid = {};
        }
        if (m_other) out->f_fsid.__val[0] ^= 1;
        return result;
    }
    unsigned m_shift;
    bool m_fuse;
    bool m_other;
};

// A torn write on a file that comes back under other numbers (a FUSE mount, a
// re-plugged stick, a btrfs volume) is put right when the file is known by what
// lasts; a file that cannot be known for it is left alone, named at every start
// with the copy of its old bytes, until it goes. The writes are torn where a
// power cut tears them: at a sector's end.
TEST(WriteJournal, ATornWriteIsPutRightOnAFileThatCameBackUnderOtherNumbers) {
    const std::string head(1024, 'h');
    const std::string body(69632, 'b');
    const std::string tail = "TAG-old";
    enum class Then { Nothing, Unrelated, UnrelatedSize, OtherHead };
    const struct {
        const char* what;
        bool atHead;   // the write: a new head of the same length, or a longer tail
        bool fuse;     // the file system as FUSE gives it, when written and after
        bool whole;    // the writer finished
        bool otherFs;  // another file system's identity afterwards
        Then then;     // what the user put at the path afterwards
        bool restored;
        bool kept;
    } cases[] = {
        {"a tail half written", false, false, false, false, Then::Nothing, true, false},
        {"a head half written", true, false, false, false, Then::Nothing, true, false},
        {"a tail half written through FUSE", false, true, false, false, Then::Nothing, true, false},
        {"a head half written through FUSE", true, true, false, false, Then::Nothing, true, false},
        {"a tail fully written", false, false, true, false, Then::Nothing, false, false},
        {"another file system now", false, false, false, true, Then::Nothing, false, true},
        {"an unrelated file with other bytes before the write", false, true, false, false, Then::Unrelated, false,
         true},
        {"an unrelated file of a length no torn write leaves", false, true, false, false, Then::UnrelatedSize, false,
         true},
        {"a file whose written bytes start neither old nor new", true, true, false, false, Then::OtherHead, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string journalFolder = dir / "journal";
        const std::string path = dir / "song.mp3";
        const std::string fresh = c.atHead ? std::string(head.size(), 'N') : std::string(1500, 'T');
        const std::uint64_t offset = c.atHead ? 0 : head.size() + body.size();
        const std::string before = head + body + tail;
        const std::string after = c.atHead ? fresh + body + tail : head + body + fresh;
        dir.Write("song.mp3", before);
        DieAfter([&] {
            RemountedPosix os(0, c.fuse);
            WriteJournal journal(journalFolder, os);
            auto entry = journal.BeginInPlace(WriteOf(path, offset, c.atHead ? head : tail, fresh, before.size()));
            if (!entry) ::_exit(3);
            const int fd = ::open(path.c_str(), O_WRONLY);
            (void)!::pwrite(fd, fresh.data(), c.whole ? fresh.size() : 512, static_cast<off_t>(offset));
            ::fsync(fd);
            ::_exit(0);
        });
        std::string user = dir.Read("song.mp3");
        if (c.then == Then::Unrelated) user[offset - 1] = 'x';
        if (c.then == Then::UnrelatedSize) user = "the user's own";
        if (c.then == Then::OtherHead) user.replace(0, 12, "XXXXXXXXXXXX");
        if (c.then != Then::Nothing) {
            dir.Write("new.mp3", user);
            fs::rename(dir / "new.mp3", path);
        }
        const std::vector<std::string> records = Names(journalFolder);
        ASSERT_EQ(records.size(), 2u);

        RemountedPosix remounted(1000, c.fuse, c.otherFs);
        const JournalReplay replay = ReplayWriteJournal(journalFolder, remounted);
        EXPECT_TRUE(dir.Read("song.mp3") == (c.restored ? before : c.whole ? after : user));
        EXPECT_EQ(replay.restored, c.restored ? std::vector<std::string>{path} : std::vector<std::string>{});
        if (!c.kept) {
            EXPECT_TRUE(replay.left.empty());
            EXPECT_TRUE(Names(journalFolder).empty());
            continue;
        }
        // Kept, with its copy, and named with the reason and where the old bytes are.
        EXPECT_EQ(Names(journalFolder), records);
        const std::string copy = journalFolder + "/" + records[1];
        ASSERT_EQ(replay.left.size(), 1u);
        EXPECT_EQ(replay.left[0].first, path);
        EXPECT_NE(replay.left[0].second.find("无法确认是写入时的同一文件"), std::string::npos);
        EXPECT_NE(replay.left[0].second.find(copy), std::string::npos);
        EXPECT_NE(JournalReplayNotice(replay).find(copy), std::string::npos);
        // The next start says it again, and the one after the file has gone from
        // the file system it was written on says nothing. Gone while another file
        // system lies there, it may still come back with that one.
        const JournalReplay again = ReplayWriteJournal(journalFolder, remounted);
        EXPECT_EQ(again.left, replay.left);
        EXPECT_TRUE(dir.Read("song.mp3") == user);
        fs::remove(path);
        if (c.otherFs) {
            const JournalReplay elsewhere = ReplayWriteJournal(journalFolder, remounted);
            ASSERT_EQ(elsewhere.left.size(), 1u);
            EXPECT_NE(elsewhere.left[0].second.find("未挂载"), std::string::npos);
            EXPECT_EQ(Names(journalFolder), records);
        }
        RemountedPosix back(1000, c.fuse);
        EXPECT_TRUE(ReplayWriteJournal(journalFolder, back).Empty());
        EXPECT_TRUE(Names(journalFolder).empty());
    }
}

// One field of a record as the journal writes it.
std::string Field(const std::string& key, const std::string& value) {
    return key + " " + std::to_string(value.size()) + ":" + value + "\n";
}

// Records written before the journal kept what lasts of a file still replay as
// they did: by device and inode number alone.
TEST(WriteJournal, ARecordOfTheFirstFormReplaysByDeviceAndInode) {
    for (const bool remounted : {false, true}) {
        SCOPED_TRACE(remounted);
        TempDir dir;
        const std::string path = dir / "a.txt";
        dir.Write("a.txt", "NEW Ccontent");  // "old content" torn by "NEW CONTENT"
        fs::create_directory(dir / "journal");
        const struct stat info = StatOf(path);
        std::ofstream(dir / "journal/7-1.journal")
            << "varnel write journal 1\n" + Field("kind", "in-place") + Field("path", path) +
                   Field("device", std::to_string(info.st_dev)) + Field("inode", std::to_string(info.st_ino)) +
                   Field("offset", "0") + Field("old-size", "11") + Field("new-size", "11") +
                   Field("old-length", "11") + Field("new-length", "11") +
                   Field("old-digest", HashCalculator::ComputeSha1("old content")) +
                   Field("new-digest", HashCalculator::ComputeSha1("NEW CONTENT")) + "end\n";
        std::ofstream(dir / "journal/7-1.journal.old") << "old content";
        RemountedPosix os(remounted ? 1000 : 0, false);
        const JournalReplay replay = ReplayWriteJournal(dir / "journal", os);
        EXPECT_EQ(dir.Read("a.txt"), remounted ? "NEW Ccontent" : "old content");
        EXPECT_EQ(replay.restored.size(), remounted ? 0u : 1u);
        EXPECT_TRUE(replay.left.empty());
        EXPECT_TRUE(Names(dir / "journal").empty());
    }
}

// The names a process gives its temporaries, made through MakeAtTemporaryPath.
std::vector<std::string> TemporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : Names(folder)) {
        if (name.starts_with(".varnel-") && name.ends_with(".part")) names.push_back(name);
    }
    return names;
}

int MakeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return -1;
    (void)!::write(fd, "half", 4);
    ::close(fd);
    return 0;
}

// A killed process's temporaries in users' folders are removed at the next start:
// those bearing its token in the folders it recorded, and nothing else.
TEST(WriteJournal, ADeadProcesssTemporariesGoFromTheFoldersItRecordedAndNothingElse) {
    TempDir dir;
    const std::string journalFolder = dir / "journal";
    for (const char* folder : {"a", "b", "c"}) fs::create_directory(dir / folder);
    dir.Write("a/user.txt", "the user's");
    std::string aside;
    DieAfter([&] {
        WriteJournal journal(journalFolder);
        const auto first = MakeAtTemporaryPath(dir / "a/copy one.txt", MakeFile, journal);
        const auto second = MakeAtTemporaryPath(dir / "a/copy two.txt", MakeFile, journal);
        const auto link = MakeAtTemporaryPath(
            dir / "b/link", [](const std::string& at) { return ::symlink("target", at.c_str()); }, journal);
        // A user's file stepping aside for a change of spelling, even one named
        // in a record of its own by mistake, is never removed.
        const auto stepped = MakeAtStepAsidePath(dir / "a/USER.txt", [&](const std::string& at) {
            return ::rename((dir / "a/user.txt").c_str(), at.c_str());
        });
        if (!first || !second || !link || !stepped || !journal.NoteTemporary(*stepped)) ::_exit(3);
        ::_exit(0);
    });
    const std::vector<std::string> made = TemporariesIn(dir / "a");
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(TemporariesIn(dir / "b").size(), 1u);
    const std::string token = made[0].substr(8, 6);
    std::string otherToken = token;
    otherToken[0] = token[0] == 'a' ? 'b' : 'a';
    const std::vector<std::string> others{".varnel-" + otherToken + "abcdef.part", ".varnel-foo.part"};
    for (const std::string& name : others) dir.Write("a/" + name, "someone else's");
    fs::create_directory(dir / ("a/.varnel-" + token + "folder.part"));
    dir.Write("c/.varnel-" + token + "123456.part", "in a folder never recorded");
    std::vector<std::string> expected{dir / ("a/" + made[0]), dir / ("a/" + made[1]),
                                      dir / ("b/" + TemporariesIn(dir / "b")[0])};
    std::vector<std::string> kept = Names(dir / "a");
    std::erase_if(kept, [&](const std::string& name) { return name == made[0] || name == made[1]; });

    JournalReplay replay = ReplayWriteJournal(journalFolder);
    std::ranges::sort(replay.removed);
    EXPECT_EQ(replay.removed, expected);
    for (const std::string& path : expected) EXPECT_NE(JournalReplayNotice(replay).find(path), std::string::npos);
    EXPECT_EQ(Names(dir / "a"), kept);
    EXPECT_TRUE(Names(dir / "b").empty());
    EXPECT_EQ(Names(dir / "c").size(), 1u);
    EXPECT_EQ(kept.size(), 4u);  // the user's file aside, the other token's, the user's own, the folder
    EXPECT_TRUE(Names(journalFolder).empty());
    EXPECT_TRUE(Names(TemporariesFolderOf(journalFolder)).empty());
    EXPECT_TRUE(ReplayWriteJournal(journalFolder).Empty());
}

// A running process's record of folders is its own: a start leaves it and its
// temporaries alone; it records each folder once, and its normal end takes the
// record away, so that nothing is left to look through.
TEST(WriteJournal, ALiveProcesssTemporariesAreLeftAndItsRecordGoesAtItsNormalEnd) {
    TempDir dir;
    const std::string journalFolder = dir / "journal";
    const std::string records = TemporariesFolderOf(journalFolder);
    {
        WriteJournal journal(journalFolder);
        const auto made = MakeAtTemporaryPath(dir / "one.txt", MakeFile, journal);
        ASSERT_TRUE(made);
        EXPECT_EQ(GetFileNameOfPath(*made).substr(8, 6), journal.TemporaryToken());
        ASSERT_EQ(Names(records).size(), 1u);
        const std::string record = records + "/" + Names(records)[0];
        const auto recorded = fs::file_size(record);
        ASSERT_TRUE(MakeAtTemporaryPath(dir / "two.txt", MakeFile, journal));
        EXPECT_EQ(fs::file_size(record), recorded);

        EXPECT_TRUE(ReplayWriteJournal(journalFolder).Empty());
        EXPECT_EQ(TemporariesIn(dir.Path()).size(), 2u);
        EXPECT_TRUE(fs::exists(record));
        EXPECT_EQ(StatOf(records).st_mode & 07777, 0700u);
        for (const std::string& name : TemporariesIn(dir.Path())) fs::remove(dir / name);
    }
    EXPECT_TRUE(Names(records).empty());
}

// A temporary its maker could not remove (the medium went away, an I/O error, a
// file system turned read-only) outlives the normal end in the record, narrowed
// to its folder: the next start removes exactly it and nothing else, not the
// temporaries removed in time nor another process's, and then drops the record.
// One that can be removed again before the end (a temporary made in its folder,
// an undo that asks, the end itself) leaves no record behind.
// A temporary folder (a folder moved across file systems is copied into one)
// goes the same way, with all it holds.
TEST(WriteJournal, ATemporaryThatCouldNotBeRemovedStaysRecordedUntilItIsGone) {
    enum class Again { Never, ByAnotherTemporaryThere, WhenAsked, AtTheEnd };
    for (const bool folder : {false, true}) {
        for (const int error : {EIO, EROFS, ENOTCONN}) {
            for (const Again again :
                 {Again::Never, Again::ByAnotherTemporaryThere, Again::WhenAsked, Again::AtTheEnd}) {
                SCOPED_TRACE(std::string(folder ? "a folder, " : "a file, ") + SystemErrorReason(error) +
                             ", tried again: " + std::to_string(static_cast<int>(again)));
                TempDir dir;
                const std::string journalFolder = dir / "journal";
                const std::string records = TemporariesFolderOf(journalFolder);
                for (const char* folder : {"card", "disk"}) fs::create_directory(dir / folder);
                dir.Write("card/user.txt", "the user's");
                dir.Write("card/.varnel-zzzzzzabcdef.part", "another process's");
                std::string left;
                testing::FaultyPosix os;
                {
                    WriteJournal journal(journalFolder, os);
                    std::optional<TemporaryTree> tree;
                    if (folder) {
                        const auto made = MakeTemporaryTree(dir / "card/big", os, journal);
                        ASSERT_TRUE(made);
                        tree = *made;
                        left = made->path;
                        fs::create_directory(left + "/sub");
                        std::ofstream(left + "/sub/part.iso") << "copied so far";
                    } else {
                        const auto made = MakeAtTemporaryPath(dir / "card/big.iso", MakeFile, journal);
                        ASSERT_TRUE(made);
                        left = *made;
                    }
                    const auto gone = MakeAtTemporaryPath(dir / "card/small.txt", MakeFile, journal);
                    const auto elsewhere = MakeAtTemporaryPath(dir / "disk/f.txt", MakeFile, journal);
                    ASSERT_TRUE(gone && elsewhere);
                    os.FailOn(folder ? testing::FaultyPosix::Call::Open : testing::FaultyPosix::Call::Unlink, error,
                              left);
                    const auto discarded =
                        folder ? DiscardTemporaryTree(*tree, os, journal) : DiscardTemporary(left, os, journal);
                    ASSERT_FALSE(discarded.has_value());
                    EXPECT_EQ(discarded.error().code, error);
                    EXPECT_TRUE(DiscardTemporary(*gone, os, journal).has_value());
                    EXPECT_TRUE(DiscardTemporary(*elsewhere, os, journal).has_value());
                    EXPECT_TRUE(DiscardTemporary(*elsewhere, os, journal).has_value()) << "gone already is no failure";
                    // Still unreachable: asking again removes nothing.
                    EXPECT_EQ(journal.RemoveLeftTemporaries(dir / "card", os), 0u);
                    EXPECT_TRUE(fs::exists(left));
                    // The medium is back, except where it never comes back before the end.
                    if (again != Again::Never) os.Fail(testing::FaultyPosix::Call::None, 0);
                    switch (again) {
                        case Again::ByAnotherTemporaryThere: {
                            EXPECT_TRUE(MakeAtTemporaryPath(dir / "disk/g.txt", MakeFile, journal));
                            EXPECT_TRUE(fs::exists(left)) << "a temporary in another folder tells nothing of this one";
                            const auto next = MakeAtTemporaryPath(dir / "card/next.txt", MakeFile, journal);
                            ASSERT_TRUE(next);
                            EXPECT_FALSE(fs::exists(left));
                            for (const std::string& folder : {dir / "card", dir / "disk"}) {
                                for (const std::string& name : TemporariesIn(folder)) {
                                    if (name != ".varnel-zzzzzzabcdef.part") fs::remove(folder + "/" + name);
                                }
                            }
                            break;
                        }
                        case Again::WhenAsked:
                            EXPECT_EQ(journal.RemoveLeftTemporaries(dir / "disk", os), 0u);
                            EXPECT_EQ(journal.RemoveLeftTemporaries(dir / "card/", os), 1u);
                            EXPECT_FALSE(fs::exists(left));
                            break;
                        case Again::Never:
                        case Again::AtTheEnd: break;
                    }
                }
                EXPECT_EQ(dir.Read("card/user.txt"), "the user's");
                if (again != Again::Never) {
                    EXPECT_FALSE(fs::exists(left));
                    EXPECT_TRUE(Names(records).empty());
                    EXPECT_TRUE(ReplayWriteJournal(journalFolder).Empty());
                    continue;
                }
                ASSERT_TRUE(fs::exists(left));
                ASSERT_EQ(Names(records).size(), 1u);
                std::ifstream in(records + "/" + Names(records)[0]);
                const std::string record{std::istreambuf_iterator<char>(in), {}};
                EXPECT_NE(record.find(dir / "card/"), std::string::npos);
                EXPECT_EQ(record.find(dir / "disk/"), std::string::npos) << "narrowed to the folder still holding one";

                JournalReplay replay = ReplayWriteJournal(journalFolder);
                EXPECT_EQ(replay.removed, std::vector<std::string>{left});
                EXPECT_FALSE(fs::exists(left));
                EXPECT_EQ(Names(dir / "card"), (std::vector<std::string>{".varnel-zzzzzzabcdef.part", "user.txt"}));
                EXPECT_TRUE(Names(records).empty());
                EXPECT_TRUE(ReplayWriteJournal(journalFolder).Empty());
            }
        }
    }
}

// A temporary left where the medium is still gone at the next start keeps its
// record for the start after, which removes it once the folder can be reached.
TEST(WriteJournal, ALeftTemporaryWaitsForAStartThatCanReachItsFolder) {
    TempDir dir;
    const std::string journalFolder = dir / "journal";
    fs::create_directory(dir / "share");
    std::string left;
    {
        testing::FaultyPosix os;
        WriteJournal journal(journalFolder, os);
        const auto made = MakeAtTemporaryPath(dir / "share/f.dat", MakeFile, journal);
        ASSERT_TRUE(made);
        left = *made;
        os.ShareGone(dir / "share");
        EXPECT_FALSE(DiscardTemporary(left, os, journal).has_value());
    }
    testing::FaultyPosix gone;
    gone.ShareGone(dir / "share");
    EXPECT_TRUE(ReplayWriteJournal(journalFolder, gone).removed.empty());
    EXPECT_TRUE(fs::exists(left));
    EXPECT_EQ(ReplayWriteJournal(journalFolder).removed, std::vector<std::string>{left});
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(Names(TemporariesFolderOf(journalFolder)).empty());
}

// A killed process's temporary folder goes at the next start with all it holds,
// known by what was recorded of it as it was made: a folder put under its name
// afterwards stays with what it holds, a link there is never followed (it goes
// as the process's temporary links go, the folder it leads to stays), and the
// folder the finished move named stays.
TEST(WriteJournal, ADeadProcesssTemporaryFolderGoesWithAllItHoldsAndNothingElse) {
    enum class Then { Nothing, FolderPutThere, LinkPutThere, MovedIntoPlace };
    const struct {
        const char* what;
        Then then;
    } cases[] = {
        {"left as the process left it", Then::Nothing},
        {"another folder under its name", Then::FolderPutThere},
        {"a link to the user's folder under its name", Then::LinkPutThere},
        {"the move finished", Then::MovedIntoPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string journalFolder = dir / "journal";
        for (const char* folder : {"dst", "user"}) fs::create_directory(dir / folder);
        dir.Write("user/own.txt", "the user's");
        DieAfter([&] {
            WriteJournal journal(journalFolder);
            const auto made = MakeTemporaryTree(dir / "dst/moved", SystemPosix(), journal);
            if (!made) ::_exit(3);
            fs::create_directory(made->path + "/sub");
            std::ofstream(made->path + "/sub/copied.txt") << "copied";
            ::_exit(0);
        });
        const std::vector<std::string> made = TemporariesIn(dir / "dst");
        ASSERT_EQ(made.size(), 1u);
        const std::string tree = dir / ("dst/" + made[0]);
        switch (c.then) {
            case Then::Nothing: break;
            case Then::FolderPutThere:
                fs::rename(tree, dir / "aside");
                fs::create_directory(tree);
                dir.Write("dst/" + made[0] + "/own.txt", "put there");
                break;
            case Then::LinkPutThere:
                fs::rename(tree, dir / "aside");
                fs::create_directory_symlink(dir / "user", tree);
                break;
            case Then::MovedIntoPlace: fs::rename(tree, dir / "dst/moved"); break;
        }
        const JournalReplay replay = ReplayWriteJournal(journalFolder);
        const bool removed = c.then == Then::Nothing || c.then == Then::LinkPutThere;
        EXPECT_EQ(replay.removed, removed ? std::vector<std::string>{tree} : std::vector<std::string>{});
        EXPECT_TRUE(replay.left.empty());
        EXPECT_EQ(dir.Read("user/own.txt"), "the user's");
        switch (c.then) {
            case Then::Nothing: EXPECT_TRUE(Names(dir / "dst").empty()); break;
            case Then::FolderPutThere: EXPECT_EQ(dir.Read("dst/" + made[0] + "/own.txt"), "put there"); break;
            case Then::LinkPutThere: EXPECT_EQ(dir.Read("aside/sub/copied.txt"), "copied"); break;
            case Then::MovedIntoPlace: EXPECT_EQ(dir.Read("dst/moved/sub/copied.txt"), "copied"); break;
        }
        EXPECT_TRUE(Names(TemporariesFolderOf(journalFolder)).empty());
        EXPECT_TRUE(ReplayWriteJournal(journalFolder).Empty());
    }
}

// What a killed process left on a medium that is not mounted at the next start
// (a share not mounted yet, a card not put back) keeps its record, with the copy
// of the old bytes, for the start that finds the medium again, which puts it
// right then; a start never acts on what is at those paths meanwhile. Gone from
// the medium while it is mounted (the user removed the folder), it is done with.
TEST(WriteJournal, WhatWasLeftOnAMediumNotMountedWaitsForTheStartThatFindsIt) {
    for (const bool removedByTheUser : {false, true}) {
        SCOPED_TRACE(removedByTheUser ? "the folder removed by the user" : "the medium taken away and put back");
        TempDir dir;
        // The medium: a tmpfs holding the folder bound at "card", which keeps what it
        // holds while it is not bound there.
        const testing::ScopedTmpfs medium(dir / "medium");
        if (!medium.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the mount privilege)";
        fs::create_directories(medium.path + "/card/music");
        testing::ScopedBindMount card(medium.path + "/card", dir / "card");
        if (!card.mounted) GTEST_SKIP() << "cannot bind a folder here (needs root and the mount privilege)";
        const std::string journalFolder = dir / "journal";
        const std::string path = dir / "card/music/song.mp3";
        dir.Write("card/music/song.mp3", "old content");
        const struct stat before = StatOf(path);
        DieAfter([&] {
            WriteJournal journal(journalFolder);
            auto entry = journal.BeginInPlace(WriteOf(path, 0, "old content", "NEW CONTENT", 11));
            const auto file = MakeAtTemporaryPath(dir / "card/music/copy.mp3", MakeFile, journal);
            const auto tree = MakeTemporaryTree(dir / "card/music/album", SystemPosix(), journal);
            if (!entry || !file || !tree) ::_exit(3);
            std::ofstream(tree->path + "/track.mp3") << "copied";
            std::ofstream(path, std::ios::in | std::ios::out) << "NEW C";
            ::_exit(0);
        });
        ASSERT_EQ(TemporariesIn(dir / "card/music").size(), 2u);
        const std::vector<std::string> records = Names(journalFolder);
        ASSERT_EQ(records.size(), 2u);
        const std::vector<std::string> temporaries = Names(TemporariesFolderOf(journalFolder));
        ASSERT_EQ(temporaries.size(), 1u);

        if (removedByTheUser) {
            fs::remove_all(dir / "card/music");
            const JournalReplay replay = ReplayWriteJournal(journalFolder);
            EXPECT_TRUE(replay.Empty());
            EXPECT_TRUE(Names(journalFolder).empty());
            EXPECT_TRUE(Names(TemporariesFolderOf(journalFolder)).empty());
            continue;
        }
        ASSERT_TRUE(card.Unmount());
        // A folder of that name on the disk beneath, as a desktop may make one.
        fs::create_directories(dir / "card/music");
        for (int start = 0; start < 2; ++start) {
            const JournalReplay replay = ReplayWriteJournal(journalFolder);
            EXPECT_TRUE(replay.restored.empty());
            EXPECT_TRUE(replay.removed.empty());
            ASSERT_EQ(replay.left.size(), 1u);
            EXPECT_EQ(replay.left[0].first, path);
            EXPECT_NE(replay.left[0].second.find("未挂载"), std::string::npos) << replay.left[0].second;
            EXPECT_NE(replay.left[0].second.find(journalFolder + "/" + records[1]), std::string::npos);
            EXPECT_EQ(Names(journalFolder), records);
            EXPECT_EQ(Names(TemporariesFolderOf(journalFolder)), temporaries);
        }
        fs::remove(dir / "card/music");
        ASSERT_TRUE(card.Mount());
        const JournalReplay replay = ReplayWriteJournal(journalFolder);
        EXPECT_EQ(replay.restored, std::vector<std::string>{path});
        EXPECT_EQ(replay.removed.size(), 2u);
        EXPECT_TRUE(replay.left.empty());
        EXPECT_EQ(dir.Read("card/music/song.mp3"), "old content");
        const struct stat after = StatOf(path);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(Names(dir / "card/music"), std::vector<std::string>{"song.mp3"});
        EXPECT_TRUE(Names(journalFolder).empty());
        EXPECT_TRUE(Names(TemporariesFolderOf(journalFolder)).empty());
    }
}

// A record its writer left for the next start after the write failed carries a
// mark after its end: the old bytes and times go back even where the whole new
// bytes reached the file. A record without the mark (a writer killed, or one
// written before the mark was kept), or with a mark cut short, reads as it always
// did: whole new bytes are the write's, finished.
TEST(WriteJournal, AWriteMarkedFailedGetsItsOldBytesBackAndAnUnmarkedOneReadsAsBefore) {
    enum class Mark { None, Failed, CutShort };
    const struct {
        const char* what;
        Mark mark;
        bool oldBytesBack;  // the file holds the old bytes again when the process dies
        bool restored;
    } cases[] = {
        {"no mark, the whole new bytes written", Mark::None, false, false},
        {"marked failed, the whole new bytes written", Mark::Failed, false, true},
        {"a mark cut short", Mark::CutShort, false, false},
        {"marked failed, the old bytes already back", Mark::Failed, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string journalFolder = dir / "journal";
        const std::string path = dir / "a.txt";
        dir.Write("a.txt", "old content");
        const struct timespec times[2] = {{1000000000, 5}, {1100000000, 7}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        DieAfter([&] {
            WriteJournal journal(journalFolder);
            auto entry = journal.BeginInPlace(WriteOf(path, 0, "old content", "NEW CONTENT", 11));
            if (!entry) ::_exit(3);
            std::ofstream(path, std::ios::in | std::ios::out) << "NEW CONTENT";
            if (c.oldBytesBack) std::ofstream(path, std::ios::in | std::ios::out) << "old content";
            if (c.mark != Mark::None) entry->LeaveForReplay();
            ::_exit(0);
        });
        const std::vector<std::string> records = Names(journalFolder);
        ASSERT_EQ(records.size(), 2u);
        const std::string record = journalFolder + "/" + records[0];
        std::ifstream in(record);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const std::string mark = Field("outcome", "failed") + "end\n";
        EXPECT_EQ(text.ends_with("end\n" + mark), c.mark != Mark::None);
        if (c.mark == Mark::CutShort) fs::resize_file(record, text.size() - 2);

        const JournalReplay replay = ReplayWriteJournal(journalFolder);
        EXPECT_EQ(replay.restored, c.restored ? std::vector<std::string>{path} : std::vector<std::string>{});
        EXPECT_TRUE(replay.left.empty());
        // The times first: the read below may move the access time.
        if (c.restored) {
            const struct stat info = StatOf(path);
            EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
            EXPECT_EQ(info.st_atim.tv_nsec, times[0].tv_nsec);
            EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
            EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
        }
        const bool old = c.restored || c.oldBytesBack;
        EXPECT_EQ(dir.Read("a.txt"), old ? "old content" : "NEW CONTENT");
        EXPECT_TRUE(Names(journalFolder).empty());
    }
}

// The user's task does not fail because the cache cannot be written: the
// temporary is made, only unknown to a start after a crash.
TEST(WriteJournal, ATemporaryIsMadeWhereTheJournalCannotBeWritten) {
    for (const bool unsynced : {false, true}) {
        SCOPED_TRACE(unsynced);
        TempDir dir;
        dir.Write("cache", "a file where the journal's folder would be");
        testing::FaultyPosix os;
        if (unsynced) os.Fail(testing::FaultyPosix::Call::Fsync, EIO);
        WriteJournal journal(unsynced ? dir / "journal" : dir / "cache/journal", os);
        const auto made = MakeAtTemporaryPath(dir / "file.txt", MakeFile, journal);
        ASSERT_TRUE(made);
        EXPECT_TRUE(fs::exists(*made));
    }
}

}  // namespace
}  // namespace varnel
