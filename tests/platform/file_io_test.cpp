/*
 * Exercises the low-level file helpers on real files in temporary folders, and through PosixApi
 * replacements that fail or race a chosen call. Atomic writes must keep the mode, symbolic links
 * and the old content on failure. EnsureDirectory must notice a non-folder appearing where it
 * creates one. User-file readers must refuse pipes, sockets, folders and devices without blocking,
 * even when a pipe is swapped in after the type check. Whatever could hang or exhaust memory runs
 * through RunInChild, which reports exit, exit code and memory peak.
 */
#include <filesystem>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/atomic_write.h"
#include "platform/file_reading.h"
#include "platform/file_times.h"
#include "platform/mapped_file.h"
#include "platform/paths_on_disk.h"
#include "platform/text_file_stream.h"
#include "platform/user_file_rewrite.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/pipe_swap.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::FaultyPosix;
using testing::TempDir;

// Used to show that no temporary file remains beside the written file.
std::size_t EntryCount(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(AtomicWrite, ReplacesContentAndKeepsMode) {
    TempDir dir;
    dir.Write("a.ini", "old");
    ::chmod((dir / "a.ini").c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(dir / "a.ini", "new content"));
    EXPECT_EQ(dir.Read("a.ini"), "new content");
    struct stat info {};
    ::stat((dir / "a.ini").c_str(), &info);
    // 0640, set before the write, must survive the replacement.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);  // no temporary file left
}

TEST(AtomicWrite, FollowsSymbolicLinkAndKeepsIt) {
    TempDir dir;
    dir.Write("real.ini", "old");
    std::filesystem::create_symlink(dir / "real.ini", dir / "link.ini");
    // The link stays a link while its target gets the new content.
    ASSERT_TRUE(WriteFileAtomically(dir / "link.ini", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(dir.Read("real.ini"), "new");
}

TEST(AtomicWrite, AnyFailureLeavesTheOldFileAndNoTemporary) {
    // Each fault fails one system call with its errno. The write must report that errno, its
    // reason text and the target path.
    const FaultyPosix::Fault faults[] = {
        {FaultyPosix::Call::Open, EACCES},
        {FaultyPosix::Call::Write, ENOSPC},
        {FaultyPosix::Call::Fsync, EIO},
        {FaultyPosix::Call::Close, EIO},
        {FaultyPosix::Call::Rename, EXDEV},
        // A file whose mode and owner cannot be read is not replaced by one without them.
        {FaultyPosix::Call::Stat, EACCES},
        {FaultyPosix::Call::Stat, EIO},
        {FaultyPosix::Call::Stat, EOVERFLOW},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault.call));
        // A fresh folder per fault keeps a temporary left by an earlier case out of this case's
        // entry count.
        TempDir dir;
        dir.Write("a.ini", "old");
        ::chmod((dir / "a.ini").c_str(), 0640);
        FaultyPosix os;
        os.Fail(fault);
        const auto result = WriteFileAtomically(dir / "a.ini", "new", os);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, fault.error);
        EXPECT_EQ(FailureReason(result.error()), SystemErrorReason(fault.error));
        EXPECT_EQ(result.error().path, dir / "a.ini");
        EXPECT_EQ(dir.Read("a.ini"), "old");
        EXPECT_EQ(std::filesystem::status(dir / "a.ini").permissions(), std::filesystem::perms(0640));
        EXPECT_EQ(EntryCount(dir.Path()), 1u);
    }
}

TEST(AtomicWrite, RefusesToReplaceAFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    EXPECT_FALSE(WriteFileAtomically(dir / "sub", "x").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
}

TEST(Folders, EnsureDirectoryMakesParents) {
    TempDir dir;
    ASSERT_TRUE(EnsureDirectory(dir / "a/b/c", 0700));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    // A folder that already exists is success, not EEXIST.
    ASSERT_TRUE(EnsureDirectory(dir / "a/b/c", 0700));  // already there
    dir.Write("file", "x");
    // A regular file in the middle of the path gives ENOTDIR.
    EXPECT_EQ(EnsureDirectory(dir / "file/sub", 0700).error().code, ENOTDIR);
}

// A file or a dangling link put where the folder was about to be made is no folder:
// the call fails and says so, rather than reporting a folder that is not there.
TEST(Folders, EnsureDirectoryRefusesAFilePutThereMeanwhile) {
    // Just before the real mkdir on the watched path, it creates there either a regular file or a
    // link to a missing target, so mkdir meets an existing name.
    struct PutFirst : PosixApi {
        std::string at;
        bool link = false;
        int Mkdir(const char* path, mode_t mode) override {
            if (at == path) {
                if (link) {
                    std::filesystem::create_symlink(at + "-missing", at);
                } else {
                    std::ofstream(at) << "x";
                }
            }
            return PosixApi::Mkdir(path, mode);
        }
    };
    for (const bool link : {false, true}) {
        TempDir dir;
        PutFirst os;
        os.at = dir / "a";
        os.link = link;
        const auto made = EnsureDirectory(dir / "a", 0700, os);
        ASSERT_FALSE(made.has_value()) << link;
        // A dangling link reports EEXIST and a regular file ENOTDIR; either way no folder results.
        EXPECT_EQ(made.error().code, link ? EEXIST : ENOTDIR);
        EXPECT_FALSE(std::filesystem::is_directory(dir / "a"));
    }
}

TEST(Files, ReadMissingFileReportsErrno) {
    TempDir dir;
    const auto read = ReadWholeFile(dir / "missing");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, ENOENT);
}

// A named pipe with no writer, a socket, a folder and a device, each with the
// kind of name a user's list may hold, and a link to the pipe.
struct SpecialFiles {
    TempDir dir;
    std::string fifo = dir / "pipe.log";
    std::string socket = dir / "page.htm";
    std::string folder = dir / "folder.txt";
    std::string link = dir / "link.txt";
    int socketFd = -1;

    SpecialFiles() {
        ::mkfifo(fifo.c_str(), 0644);
        std::filesystem::create_directory(folder);
        ::symlink(fifo.c_str(), link.c_str());
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than sun_path holds, so the zero-initialised address keeps
        // a terminating NUL.
        socket.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    ~SpecialFiles() { ::close(socketFd); }
    // /dev/null is the device. The link leads to the pipe, so following it must be refused as
    // well.
    std::vector<std::string> All() const { return {fifo, socket, folder, link, "/dev/null"}; }
};

// Each reader, run in a child so that a blocking open ends in the hang guard
// rather than holding the test program: every kind is refused with a reason.
TEST(UserFileReaders, RefuseAnythingButARegularFileWithoutWaiting) {
    const SpecialFiles files;
    // Each reader is wrapped to the same void-or-error shape, so one loop runs them all on every
    // path.
    const std::vector<std::pair<const char*, std::function<std::expected<void, Error>(const std::string&)>>> readers = {
        {"open",
         [](const std::string& path) -> std::expected<void, Error> {
             auto fd = OpenUserFileForReading(path);
             if (!fd) return std::unexpected(fd.error());
             return {};
         }},
        {"head",
         [](const std::string& path) -> std::expected<void, Error> {
             auto head = ReadFileHead(path, 4096);
             if (!head) return std::unexpected(head.error());
             return {};
         }},
        {"whole",
         [](const std::string& path) -> std::expected<void, Error> {
             auto whole = ReadWholeFile(path);
             if (!whole) return std::unexpected(whole.error());
             return {};
         }},
        {"chunks", [](const std::string& path) { return ReadFileInChunks(path, [](std::string_view) {}); }},
        {"at most",
         [](const std::string& path) -> std::expected<void, Error> {
             auto whole = ReadWholeFileAtMost(path, 4096);
             if (!whole) return std::unexpected(whole.error());
             return {};
         }},
        {"mapped",
         [](const std::string& path) -> std::expected<void, Error> {
             auto file = MappedFile::Open(path, SystemPosix(), 0);
             if (!file) return std::unexpected(file.error());
             return {};
         }},
        {"mapped small",
         [](const std::string& path) -> std::expected<void, Error> {
             auto file = MappedFile::Open(path);
             if (!file) return std::unexpected(file.error());
             return {};
         }},
    };
    for (const auto& [name, read] : readers) {
        for (const std::string& path : files.All()) {
            SCOPED_TRACE(std::string(name) + " " + path);
            // Child exit codes: 0 means refused for not being a regular file (or EISDIR for the
            // folder), 1 means wrongly read, and 2 means refused for another reason.
            const auto outcome = testing::RunInChild([&] {
                const auto result = read(path);
                if (result) return 1;
                return result.error().message.find("不是普通文件") != std::string::npos || result.error().code == EISDIR
                           ? 0
                           : 2;
            });
            // If the child did not exit, the hang guard stopped a reader that blocked.
            EXPECT_TRUE(outcome.exited) << "the reader blocked";
            EXPECT_EQ(outcome.exitCode, 0);
        }
    }
}

// Another program swaps a pipe in between the look and the open: every reader
// refuses it at once, with what it is, instead of waiting for a writer forever.
TEST(UserFileReaders, APipeSwappedInAfterTheLookIsRefusedWithoutWaiting) {
    const std::vector<std::pair<const char*, std::function<std::expected<void, Error>(const std::string&, PosixApi&)>>>
        readers = {
            {"whole",
             [](const std::string& path, PosixApi& os) -> std::expected<void, Error> {
                 auto whole = ReadWholeFile(path, os);
                 if (!whole) return std::unexpected(whole.error());
                 return {};
             }},
            {"mapped",
             [](const std::string& path, PosixApi& os) -> std::expected<void, Error> {
                 auto file = MappedFile::Open(path, os, 0);
                 if (!file) return std::unexpected(file.error());
                 return {};
             }},
            {"mapped small",
             [](const std::string& path, PosixApi& os) -> std::expected<void, Error> {
                 auto file = MappedFile::Open(path, os);
                 if (!file) return std::unexpected(file.error());
                 return {};
             }},
        };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.Write("a.txt", "hello");
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
        // Opening a.txt through this os finds the pipe in its place, after the reader has looked
        // at the regular file.
        testing::SwapsInAPipeOnOpen os(dir / "a.txt", dir / "pipe");
        const auto outcome = testing::RunInChild(
            [&] {
                const auto result = read(dir / "a.txt", os);
                if (result) return 1;
                return result.error().message.find("是命名管道") != std::string::npos ? 0 : 2;
            },
            20);
        EXPECT_TRUE(outcome.exited) << "the reader waited for a writer";
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

TEST(UserFileReaders, OpenRegularFileReadsBlockingAndReportsItsStat) {
    TempDir dir;
    dir.Write("a.txt", "hello");
    struct stat info {};
    const auto fd = OpenUserFileForReading(dir / "a.txt", SystemPosix(), &info);
    ASSERT_TRUE(fd.has_value()) << fd.error().message;
    // The descriptor for a regular file is blocking, and the stat filled through the third
    // argument gives the 5-byte size.
    EXPECT_EQ(::fcntl(fd->Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(info.st_size, 5);
    // No pipe.log exists in this folder, so opening it fails with ENOENT.
    const auto names = OpenUserFileForReading(dir / "pipe.log");
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error().code, ENOENT);
}

// A sparse 3 GB file: the head reader reads its limit and no more, in bounded memory.
TEST(UserFileReaders, HeadOfAHugeFileStaysBounded) {
    TempDir dir;
    const std::string huge = dir / "huge.html";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
        // 3LL << 30 is 3 GiB. ftruncate writes no data, so the file is sparse.
        ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);
        ::close(fd);
    }
    const auto outcome = testing::RunInChild([&] {
        const auto head = ReadFileHead(huge, 65536);
        return head && head->size() == 65536 ? 0 : 1;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    // Reading 64 KiB may raise the peak by less than 64 MiB (64 * 1024 kilobytes).
    EXPECT_LT(outcome.peakKilobytes, outcome.startKilobytes + 64 * 1024);
    dir.Write("small.txt", "abc");
    // A limit far above the size returns just the file's three bytes.
    EXPECT_EQ(ReadFileHead(dir / "small.txt", 1 << 30).value(), "abc");
}

// A whole read with a limit: a file of the limit is read, one byte more is refused
// with the reason, and a sparse 3 GB file is refused before it is read.
TEST(UserFileReaders, AWholeReadWithALimitRefusesALargerFileUnread) {
    TempDir dir;
    dir.Write("limit.txt", std::string(1000, 'x'));
    EXPECT_EQ(ReadWholeFileAtMost(dir / "limit.txt", 1000).value(), std::string(1000, 'x'));
    const auto over = ReadWholeFileAtMost(dir / "limit.txt", 999);
    ASSERT_FALSE(over.has_value());
    // One byte over the limit gives EFBIG, with its reason text and the path.
    EXPECT_EQ(over.error().code, EFBIG);
    EXPECT_EQ(FailureReason(over.error()), "文件过大");
    EXPECT_EQ(over.error().path, dir / "limit.txt");
    dir.Write("huge.txt", "");
    std::filesystem::resize_file(dir / "huge.txt", 3ULL << 30);
    const auto outcome = testing::RunInChild([&] {
        const auto huge = ReadWholeFileAtMost(dir / "huge.txt", std::size_t{64} << 20);
        return !huge && huge.error().code == EFBIG ? 0 : 1;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    // Growth under 16 MiB against a 64 MiB limit shows the 3 GiB file was refused from its size,
    // not read up to the limit.
    EXPECT_LT(outcome.peakKilobytes, outcome.startKilobytes + 16 * 1024);
}

// Sets or clears an inode flag (immutable, append-only); false where the file
// system or this user cannot.
bool SetInodeFlag(const std::string& path, int flag, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // If reading the flags fails, done stays false and the && skips the set.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | flag) : (flags & ~flag);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// The writability check of an open file answered from its status gives what the
// system gives for the path, for each kind of file the status tells about: own
// files with and without the owner's write bit, immutable and append-only ones,
// and, as a normal user, the user's own files and another user's writable one.
TEST(CheckWritable, WhatTheStatusSettlesIsWhatTheSystemAnswers) {
    // Root is needed to give files to another user and to become that user in the child.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    // 0755 lets the child, running as nobody, reach the files inside.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        int flag;
    } files[] = {
        {"own.txt", 0644, 0, 0},
        {"own-read-only.txt", 0444, 0, 0},
        {"none.txt", 0000, 0, 0},
        {"immutable.txt", 0644, 0, FS_IMMUTABLE_FL},
        {"append.txt", 0644, 0, FS_APPEND_FL},
        {"nobodys.txt", 0644, kNobody, 0},
        {"nobodys-read-only.txt", 0444, kNobody, 0},
        {"roots-open.txt", 0666, 0, 0},
    };
    std::vector<std::string> flagged;
    for (const auto& f : files) {
        dir.Write(f.name, "x");
        ASSERT_EQ(::chown((dir / f.name).c_str(), f.owner, f.owner), 0);
        ASSERT_EQ(::chmod((dir / f.name).c_str(), f.mode), 0);
        // Only flags actually set are recorded, for clearing at the end and for the closing note.
        if (f.flag != 0 && SetInodeFlag(dir / f.name, f.flag, true)) flagged.push_back(dir / f.name);
    }
    // 0: every file answered alike; else 10 + the first file that differs.
    const auto compare = [&] {
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const std::string path = dir / files[i].name;
            const auto handle = OpenFileForTimes(path);
            // 9 marks a file that couldn't be opened or read, a setup failure rather than a
            // mismatch.
            if (!handle) return 9;
            const int fd = handle->Get();
            const auto status = ReadFileTimestamps(fd);
            struct stat info {};
            if (!status || ::stat(path.c_str(), &info) != 0) return 9;
            // The answer drawn from the open file's status and the real user id must equal the
            // path-based check given a fresh stat.
            const bool settled =
                CheckWritableOpen(fd, path, status->mode, status->owner, status->writeFlagsClear, ::getuid())
                    .has_value();
            const bool asked = CheckWritable(path, info).has_value();
            if (settled != asked) return 10 + static_cast<int>(i);
        }
        return 0;
    };
    EXPECT_EQ(compare(), 0);
    const auto asNobody = testing::RunInChild([&] {
        // Groups go before the user id, because after setresuid to nobody the process can no
        // longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        return compare();
    });
    EXPECT_TRUE(asNobody.exited);
    EXPECT_EQ(asNobody.exitCode, 0);
    // Immutable files cannot be removed even by root, so both flags are cleared before TempDir
    // cleans up.
    for (const std::string& path : flagged) {
        SetInodeFlag(path, FS_IMMUTABLE_FL, false);
        SetInodeFlag(path, FS_APPEND_FL, false);
    }
    if (flagged.size() < 2) std::cout << "[ note ] this file system keeps no immutable or append-only flag\n";
}

}  // namespace
}  // namespace varnel
