/*
 * Checks how file times pass between files and OLE dates in local time. OpenFileForTimes and
 * OpenFileForTimesAt give an owned descriptor, ReadFileTimes and WriteFileTimes turn its stamps
 * into dates and back, and ReadFileTimestamps and WriteFileTimestamps work on raw timespecs. Each
 * test sets known stamps on a file, then reads or writes through the real system or through a
 * PosixApi subclass that fails, clamps, hides the creation time or redirects a call. The fixture
 * fixes the zone at UTC+8, so every expected date is eight hours past its UTC stamp. Writes are
 * checked with stat afterwards, including that a refused write leaves every stamp as it was.
 */
#include "platform/file_times.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "utilities/ole_date.h"

namespace varnel {
namespace {

using testing::FaultyPosix;
using testing::ScopedTimeZone;
using testing::TempDir;

// Builds the expected date with milliseconds 0; the dereference takes for granted that these civil
// fields convert.
double Ole(int year, int month, int day, int hour, int minute, int second) {
    return *CivilToOleDate({year, month, day, hour, minute, second, 0});
}

// Reads a stamp straight from stat, so checks never go through the code under test; a failed stat
// leaves the zeroed struct.
struct timespec StampOf(const std::string& path, bool modified) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return modified ? info.st_mtim : info.st_atim;
}

// Access 2001-02-03 04:05:06.250 and modification 2002-03-04 05:06:07.500, both UTC.
void SetKnownTimes(const std::string& path) {
    // Access first, then modification, the order utimensat takes; the fractions let the tests see
    // that milliseconds are dropped on read.
    const struct timespec times[2] = {{981'173'106, 250'000'000}, {1'015'218'367, 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FileTimes : public ::testing::Test {
protected:
    // "a.txt" with the known times, opened for its times.
    void OpenKnownFile() {
        m_dir.Write("a.txt", "x");
        SetKnownTimes(m_path);
        auto opened = OpenFileForTimes(m_path);
        ASSERT_TRUE(opened) << opened.error().message;
        m_file = std::move(*opened);
        // m_file owns the descriptor; m_handle is its raw number for calls taking an int and stays
        // valid as long as m_file does.
        m_handle = m_file.Get();
    }

    // Constructed before the other members, so every read and write in a test sees this zone.
    ScopedTimeZone m_zone{"CST-8"};  // UTC+8, no daylight saving
    TempDir m_dir;
    // Relies on m_dir being declared above it, since members are initialised in declaration order.
    const std::string m_path = m_dir / "a.txt";
    OwnedFd m_file;
    int m_handle = -1;
};

TEST_F(FileTimes, ReadsLocalTimesWithoutMilliseconds) {
    OpenKnownFile();
    const auto times = ReadFileTimes(m_handle);
    ASSERT_TRUE(times) << times.error().message;
    // 2002-03-04 05:06:07.500 UTC plus eight hours is 13:06:07, and the .500 is not kept.
    EXPECT_EQ(times->modified, Ole(2002, 3, 4, 13, 6, 7));
    EXPECT_EQ(times->accessed, Ole(2001, 2, 3, 12, 5, 6));
}

TEST_F(FileTimes, FoldersAndReadOnlyFilesAreReadable) {
    std::filesystem::create_directory(m_dir / "sub");
    m_dir.Write("ro.txt", "x");
    ::chmod((m_dir / "ro.txt").c_str(), 0444);
    // Each name is copied into a std::string so that m_dir / name can take it.
    for (const std::string name : {"sub", "ro.txt"}) {
        SCOPED_TRACE(name);
        SetKnownTimes(m_dir / name);
        const auto handle = OpenFileForTimes(m_dir / name);
        ASSERT_TRUE(handle);
        const auto times = ReadFileTimes(handle->Get());
        ASSERT_TRUE(times);
        EXPECT_EQ(times->modified, Ole(2002, 3, 4, 13, 6, 7));
    }
}

TEST_F(FileTimes, AFailedOpenKeepsItsErrnoAndPath) {
    const auto missing = OpenFileForTimes(m_dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().path, m_dir / "missing");

    // O_PATH is enough for a folder that only anchors relative opens.
    const int folder = ::open(m_dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto missingAt = OpenFileForTimesAt(folder, "missing");
    const auto presentAt = OpenFileForTimesAt(folder, ".");
    ::close(folder);
    ASSERT_FALSE(missingAt);
    EXPECT_EQ(missingAt.error().code, ENOENT);
    // The error names the path as it was given, not joined with the folder's.
    EXPECT_EQ(missingAt.error().path, "missing");
    EXPECT_TRUE(presentAt);
}

// The handle's path under /proc reaches its object; where it reaches nothing, or
// another object, there is no path.
TEST_F(FileTimes, PathOfHandleReachesOnlyTheOpenObject) {
    OpenKnownFile();
    const auto reach = PathOfHandle(m_handle);
    ASSERT_TRUE(reach) << reach.error().message;
    struct stat viaProc {};
    struct stat direct {};
    ASSERT_EQ(::stat(reach->c_str(), &viaProc), 0);
    ASSERT_EQ(::stat(m_path.c_str(), &direct), 0);
    EXPECT_EQ(viaProc.st_ino, direct.st_ino);

    const std::string procPath = "/proc/self/fd/" + std::to_string(m_handle);
    FaultyPosix noProc;
    // Only the stat of the handle's /proc link fails, as where /proc is not mounted.
    noProc.FailOn(FaultyPosix::Call::Stat, ENOENT, procPath);
    const auto unmounted = PathOfHandle(m_handle, noProc);
    ASSERT_FALSE(unmounted);
    EXPECT_EQ(unmounted.error().code, ENOENT);

    // A /proc that is a plain folder: the path names some other object.
    class ElsewherePosix : public PosixApi {
    public:
        explicit ElsewherePosix(std::string other) : m_other(std::move(other)) {}
        // Every stat answers for other.txt, so the /proc path seems to reach another inode, which
        // PathOfHandle tells by ENOTSUP.
        int Stat(const char*, struct stat* out) override { return PosixApi::Stat(m_other.c_str(), out); }

    private:
        std::string m_other;
    };
    m_dir.Write("other.txt", "y");
    ElsewherePosix elsewhere(m_dir / "other.txt");
    const auto wrong = PathOfHandle(m_handle, elsewhere);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, ENOTSUP);
    EXPECT_FALSE(PathOfHandle(-1));
}

TEST_F(FileTimes, WritingOnlyTheModifiedTimeKeepsTheOthers) {
    OpenKnownFile();
    const auto before = ReadFileTimes(m_handle);
    ASSERT_TRUE(before);
    // 2010-05-06 07:08:09.750 at UTC+8 is 2010-05-05 23:08:09.750 UTC.
    const double wanted = *CivilToOleDate({2010, 5, 6, 7, 8, 9, 750});
    EXPECT_TRUE(WriteFileTimes(m_handle, std::nullopt, wanted, std::nullopt));

    const struct timespec modified = StampOf(m_path, true);
    EXPECT_EQ(modified.tv_sec, 1'273'100'889);  // 2010-05-05 23:08:09 UTC
    EXPECT_EQ(modified.tv_nsec, 0);             // milliseconds written as 0
    const struct timespec accessed = StampOf(m_path, false);
    EXPECT_EQ(accessed.tv_sec, 981'173'106);
    EXPECT_EQ(accessed.tv_nsec, 250'000'000);
    const auto after = ReadFileTimes(m_handle);
    ASSERT_TRUE(after);
    // An absent creation argument leaves the recorded creation time as it was, even when there is
    // none.
    EXPECT_EQ(after->created, before->created);
}

TEST_F(FileTimes, AnyValueOutOfRangeWritesNothing) {
    OpenKnownFile();
    const double good = Ole(2010, 1, 1, 0, 0, 0);
    // Year 99, one day past 9999-12-31 23:59:59, and NaN.
    const double bad[] = {Ole(99, 12, 31, 0, 0, 0), Ole(9999, 12, 31, 23, 59, 59) + 1.0,
                          std::numeric_limits<double>::quiet_NaN()};
    for (const double value : bad) {
        SCOPED_TRACE(value);
        // Each bad value is tried as creation time and as access time beside a valid modification
        // time.
        for (const auto& refused : {WriteFileTimes(m_handle, std::nullopt, good, value),
                                    WriteFileTimes(m_handle, value, good, std::nullopt)}) {
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().code, Error::kInvalidInput);
            EXPECT_EQ(refused.error().message, kTimeOutOfRange);
        }
        // Neither stamp moved, so the valid modification time was not written either: the whole
        // write is refused.
        EXPECT_EQ(StampOf(m_path, true).tv_sec, 1'015'218'367);
        EXPECT_EQ(StampOf(m_path, false).tv_sec, 981'173'106);
    }
}

TEST_F(FileTimes, CreationTimeCanOnlyBeWrittenUnchanged) {
    OpenKnownFile();
    const auto read = ReadFileTimes(m_handle);
    ASSERT_TRUE(read);
    const std::optional<double> created = read->created;
    if (!created) GTEST_SKIP() << "this file system records no creation time";
    const double modified = Ole(2010, 1, 1, 0, 0, 0);

    // A creation time other than the recorded one is refused before anything is written.
    const auto refused = WriteFileTimes(m_handle, *created - 1.0, modified, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Error::kInvalidInput);
    EXPECT_EQ(refused.error().message, kCreationTimeFixed);
    EXPECT_EQ(StampOf(m_path, true).tv_sec, 1'015'218'367);  // nothing written

    // The recorded creation time given back unchanged is accepted, so a caller may write all three
    // times it read.
    EXPECT_TRUE(WriteFileTimes(m_handle, *created, modified, std::nullopt));
    // 2010-01-01 00:00 at UTC+8.
    EXPECT_EQ(StampOf(m_path, true).tv_sec, 1'262'275'200);  // 2009-12-31 16:00 UTC
}

// A file system that records no creation time.
class NoBirthTime : public PosixApi {
public:
    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        const int result = PosixApi::Statx(dirfd, path, flags, mask, out);
        // Cleared after the real call, so the other times still come from the file.
        out->stx_mask &= ~STATX_BTIME;
        return result;
    }
};

TEST_F(FileTimes, MissingCreationTimeReadsAsNoValue) {
    OpenKnownFile();
    NoBirthTime os;
    const auto times = ReadFileTimes(m_handle, os);
    ASSERT_TRUE(times);
    EXPECT_FALSE(times->created.has_value());
    EXPECT_EQ(times->modified, Ole(2002, 3, 4, 13, 6, 7));
    // With no creation time recorded the refusal is ENOTSUP, not kInvalidInput, under the same
    // message.
    const auto refused = WriteFileTimes(m_handle, Ole(2010, 1, 1, 0, 0, 0), std::nullopt, std::nullopt, os);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ENOTSUP);
    EXPECT_EQ(refused.error().message, kCreationTimeFixed);
}

// A file system whose times end in 2038 and begin in 1901, as ext4 with small inodes.
class ClampingFileSystem : public PosixApi {
public:
    int Utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) override {
        struct timespec clamped[2] = {times[0], times[1]};
        for (auto& time : clamped) {
            // UTIME_OMIT lives in tv_nsec and makes tv_sec ignored, so such a slot passes
            // untouched.
            if (time.tv_nsec == UTIME_OMIT) continue;
            // The call still succeeds with an out-of-range second turned into the nearest one
            // held, as such a file system does silently.
            time.tv_sec = std::clamp<time_t>(time.tv_sec, INT32_MIN, INT32_MAX);
        }
        return PosixApi::Utimensat(dirfd, path, clamped, flags);
    }
};

TEST_F(FileTimes, ValueTheFileSystemCannotHoldIsAFailure) {
    OpenKnownFile();
    ClampingFileSystem os;
    // 2030 fits in signed 32-bit seconds, which end in January 2038, so nothing is clamped.
    EXPECT_TRUE(WriteFileTimes(m_handle, std::nullopt, Ole(2030, 1, 1, 0, 0, 0), std::nullopt, os));
    for (const auto& clamped : {WriteFileTimes(m_handle, std::nullopt, Ole(2100, 1, 1, 0, 0, 0), std::nullopt, os),
                                WriteFileTimes(m_handle, std::nullopt, std::nullopt, Ole(1800, 1, 1, 0, 0, 0), os)}) {
        ASSERT_FALSE(clamped);
        // EOVERFLOW although utimensat returned 0: the clamping is found after the call itself
        // succeeded.
        EXPECT_EQ(clamped.error().code, EOVERFLOW);
    }
    const timespec late{4'102'444'800, 0};  // 2100-01-01 UTC
    // The raw-timespec form, with the access time omitted, fails the same way.
    const auto exact = WriteFileTimestamps(m_handle, timespec{0, UTIME_OMIT}, late, os);
    ASSERT_FALSE(exact);
    EXPECT_EQ(exact.error().code, EOVERFLOW);
}

TEST_F(FileTimes, SystemFailuresShowInTheResult) {
    OpenKnownFile();
    FaultyPosix os;
    os.Fail(FaultyPosix::Call::Utimensat, EPERM);
    const auto refused = WriteFileTimes(m_handle, std::nullopt, Ole(2010, 1, 1, 0, 0, 0), std::nullopt, os);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EPERM);
    // A failing statx reaches both the date and the timespec readers.
    os.Fail(FaultyPosix::Call::Statx, EIO);
    const auto unread = ReadFileTimes(m_handle, os);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().code, EIO);
    const auto unreadStamps = ReadFileTimestamps(m_handle, os);
    ASSERT_FALSE(unreadStamps);
    EXPECT_EQ(unreadStamps.error().code, EIO);
    // A time asked alone needs the other one read first.
    const auto halfWritten = WriteFileTimestamps(m_handle, timespec{0, UTIME_OMIT}, timespec{1'262'304'000, 0}, os);
    ASSERT_FALSE(halfWritten);
    // EIO rather than the EPERM utimensat would give shows the other time is read before anything
    // is written.
    EXPECT_EQ(halfWritten.error().code, EIO);
    // -1 reaches the real system, which answers EBADF.
    EXPECT_EQ(ReadFileTimes(-1).error().code, EBADF);
    EXPECT_EQ(WriteFileTimes(-1, std::nullopt, 1.0, std::nullopt).error().code, EBADF);
    // None of the failed calls above changed the file.
    EXPECT_EQ(StampOf(m_path, true).tv_sec, 1'015'218'367);
}

// sshfs sets a time given to a link (AT_SYMLINK_NOFOLLOW) on the file it points to.
class LinkTimesToTarget : public PosixApi {
public:
    int Utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) override {
        // Dropping the flag makes the call follow the link.
        return PosixApi::Utimensat(dirfd, path, times, flags & ~AT_SYMLINK_NOFOLLOW);
    }
};

TEST_F(FileTimes, OwnTimesOfALinkNeverReachItsTarget) {
    m_dir.Write("a.txt", "x");
    SetKnownTimes(m_path);
    const std::string link = m_dir / "link";
    ASSERT_EQ(::symlink("a.txt", link.c_str()), 0);
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};

    LinkTimesToTarget sshfs;
    // SetOwnTimes sees that the target changed and reports ENOTSUP naming the link.
    const auto refused = SetOwnTimes(link.c_str(), times, sshfs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ENOTSUP);
    EXPECT_EQ(refused.error().path, link);
    EXPECT_EQ(StampOf(m_path, true).tv_sec, 1'015'218'367);  // the target's own time back

    // On the real system the flag is kept, so only the link's own stamps change.
    ASSERT_TRUE(SetOwnTimes(link.c_str(), times));
    struct stat own {};
    ASSERT_EQ(::lstat(link.c_str(), &own), 0);
    // lstat reads the link itself, not the file it points to.
    EXPECT_EQ(own.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(StampOf(m_path, true).tv_sec, 1'015'218'367);

    const auto missing = SetOwnTimes((m_dir / "missing").c_str(), times);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

}  // namespace
}  // namespace varnel
