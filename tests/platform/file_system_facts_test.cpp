// The lasting identity of a file system on a card: a card plugged in again may
// come back under another device node and number (sdb1, then sdc1), and is
// still known as the same file system by the UUID udev names it by, or by its
// label where it has no UUID; without either, as before, by what its mount
// says. Another card mounted where one was, under the same mount id and device
// number, is another file system with facts of its own. The system is
// rewritten through the platform layer: udev's links, the mount table and its
// changes, the device nodes and what statfs answers.
#include "platform/file_system_facts.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/metadata_tree.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::TempDir;

constexpr std::uint64_t kXfs = 0x58465342;
constexpr std::uint64_t kFuse = 0x65735546;
constexpr std::uint64_t kVfat = 0x4d44;
constexpr unsigned int kStatxMountId = 0x1000U;
constexpr unsigned int kStatxMountIdUnique = 0x4000U;

// A system with one card in: udev's link folders, the mount table and the
// device nodes are the test's, and statfs answers for the card.
class CardSystem : public PosixApi {
public:
    CardSystem() {
        std::filesystem::create_directories(m_dir / "by-uuid");
        std::filesystem::create_directories(m_dir / "by-label");
    }

    // The card is in as `node` (its device number `rdev`), mounted as
    // `device`, with udev's link `linkName` in `links` ("by-uuid", "by-label"
    // or "" for none).
    void PlugIn(std::uint64_t type, const std::string& node, dev_t rdev, dev_t device, const std::string& links,
                const std::string& linkName) {
        for (const char* folder : {"by-uuid", "by-label"}) {
            for (const auto& entry : std::filesystem::directory_iterator(m_dir / folder)) {
                std::filesystem::remove(entry.path());
            }
        }
        if (!links.empty()) std::filesystem::create_symlink(node, m_dir / (links + "/" + linkName));
        m_nodes = {{node, rdev}};
        m_type = type;
        // A kernel file system names itself by its device; FUSE by nothing.
        m_fsid = type == kFuse ? 0 : static_cast<std::uint32_t>(rdev);
        // The kernel tells a watcher of the mount table that it changed.
        m_tableChanged = true;
        std::ofstream(m_dir / "mountinfo")
            << "41 27 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
            << "52 41 " << major(device) << ":" << minor(device) << " / /media/card rw,nosuid - "
            << (type == kFuse ? "fuseblk" : "xfs") << " " << node << " rw\n";
    }

    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        return PosixApi::Openat(dirFd, Redirected(path).c_str(), flags, mode);
    }
    int Open(const char* path, int flags, mode_t mode) override {
        return PosixApi::Open(Redirected(path).c_str(), flags, mode);
    }
    int Stat(const char* path, struct stat* out) override {
        if (Node(path, out)) return 0;
        return PosixApi::Stat(Redirected(path).c_str(), out);
    }
    // A link of udev's folders leads to the device node it names.
    int Fstatat(int dirFd, const char* path, struct stat* out, int flags) override {
        char target[256];
        const ssize_t length = ::readlinkat(dirFd, path, target, sizeof target - 1);
        if (length > 0 && (flags & AT_SYMLINK_NOFOLLOW) == 0) {
            target[length] = '\0';
            if (Node(target, out)) return 0;
            errno = ENOENT;
            return -1;
        }
        return PosixApi::Fstatat(dirFd, path, out, flags);
    }
    // The f_fsid statfs answers from now on (one a file system makes of its own).
    void GiveFileSystemId(std::uint32_t id) { m_fsid = id; }

    // One look at the mount table's changes, as poll(2) of the kernel's answers it.
    int Poll(struct pollfd* fds, nfds_t count, int) override {
        ++polls;
        if (count != 1) return 0;
        fds[0].revents = m_tableChanged ? POLLPRI | POLLERR : 0;
        return std::exchange(m_tableChanged, false) ? 1 : 0;
    }
    int Fstatfs(int fd, struct statfs* out) override {
        ++statfsCalls;
        const int result = PosixApi::Fstatfs(fd, out);
        if (result != 0) return result;
        out->f_type = static_cast<decltype(out->f_type)>(m_type);
        out->f_fsid.__val[0] = static_cast<int>(m_fsid);
        out->f_fsid.__val[1] = 0;
        return 0;
    }

private:
    std::string Redirected(std::string_view path) const {
        if (path == "/proc/self/mountinfo") return m_dir / "mountinfo";
        if (path == "/dev/disk/by-uuid") return m_dir / "by-uuid";
        if (path == "/dev/disk/by-label") return m_dir / "by-label";
        return std::string(path);
    }
    bool Node(const std::string& path, struct stat* out) const {
        const auto found = m_nodes.find(path);
        if (found == m_nodes.end()) return false;
        *out = {};
        out->st_mode = S_IFBLK | 0660;
        out->st_rdev = found->second;
        return true;
    }

    TempDir m_dir;
    std::map<std::string, dev_t> m_nodes;
    std::uint64_t m_type = 0;
    std::uint32_t m_fsid = 0;
    bool m_tableChanged = false;

public:
    int polls = 0;
    int statfsCalls = 0;
};

// What one look at a file on the card tells, as the card is in now.
FileSystemFacts Look(CardSystem& os, dev_t device, int fd) {
    // Every plug is another mount: its own mount id, never seen before.
    static std::uint64_t mountId = 0xFACE0000;
    struct statx info {};
    info.stx_mask = STATX_BASIC_STATS | 0x1000U;
    info.stx_mnt_id = ++mountId;
    info.stx_dev_major = major(device);
    info.stx_dev_minor = minor(device);
    return FileSystemFactsOf(info, fd, AT_FDCWD, "", false, os);
}

// What a look at a file of the mount with id `mountId` tells: a unique id (Linux
// 6.8 on) or one a later mount may be given again.
FileSystemFacts LookUnder(PosixApi& os, std::uint64_t mountId, bool unique, dev_t device, int fd) {
    struct statx info {};
    info.stx_mask = STATX_BASIC_STATS | (unique ? kStatxMountIdUnique : kStatxMountId);
    info.stx_mnt_id = mountId;
    info.stx_dev_major = major(device);
    info.stx_dev_minor = minor(device);
    return FileSystemFactsOf(info, fd, AT_FDCWD, "", false, os);
}

TEST(FileSystemFacts, ACardPluggedInAgainUnderAnotherDeviceIsKnownByItsUuidOrLabel) {
    struct Case {
        const char* what;
        std::uint64_t type;
        const char* links;       // udev's folder the card is named in; "": no udev
        const char* firstName;   // its name there at the first plug
        const char* secondName;  // and at the second
        bool same;               // known as the same file system
        const char* keyHas;      // what its key is made of
    };
    const Case cases[] = {
        {"xfs by UUID", kXfs, "by-uuid", "0f3c2a1e-aaaa-4bbb-8ccc-123456789abc", "0f3c2a1e-aaaa-4bbb-8ccc-123456789abc",
         true, " uuid 0f3c2a1e-aaaa-4bbb-8ccc-123456789abc"},
        {"exFAT through FUSE by UUID", kFuse, "by-uuid", "1A2B-3C4D", "1A2B-3C4D", true, " uuid 1A2B-3C4D"},
        {"a card without a UUID, by its label", kFuse, "by-label", "HOLIDAY", "HOLIDAY", true, " label HOLIDAY"},
        {"another card in the other slot", kFuse, "by-uuid", "1A2B-3C4D", "5E6F-7081", false, " uuid 1A2B-3C4D"},
        // Without udev nothing names the card: what its mount says, which the
        // device node is part of.
        {"FUSE without udev", kFuse, "", "", "", false, " mount fuseblk /dev/sdb1"},
        {"xfs without udev", kXfs, "", "", "", false, " id "},
    };
    TempDir dir;
    const int fd = ::open(dir.Path().c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardSystem os;
        const bool fuse = c.type == kFuse;
        const dev_t sdb1 = makedev(8, 17);
        const dev_t sdc1 = makedev(8, 33);
        os.PlugIn(c.type, "/dev/sdb1", sdb1, fuse ? makedev(0, 60) : sdb1, c.links, c.firstName);
        const FileSystemFacts first = Look(os, fuse ? makedev(0, 60) : sdb1, fd);
        os.PlugIn(c.type, "/dev/sdc1", sdc1, fuse ? makedev(0, 61) : sdc1, c.links, c.secondName);
        const FileSystemFacts second = Look(os, fuse ? makedev(0, 61) : sdc1, fd);
        ASSERT_NE(first.key, 0);
        ASSERT_NE(second.key, 0);
        EXPECT_EQ(first.key == second.key, c.same);
        EXPECT_NE(FileSystemKeyText(first.key).find(c.keyHas), std::string::npos) << FileSystemKeyText(first.key);
        // Known by a name, the file system is not known by its device number,
        // which the next plug may change; where it is known by nothing else, a
        // block device's number is trusted as before.
        const bool named = *c.links != '\0';
        EXPECT_EQ(first.deviceNumberLasts, !named && !fuse);
        EXPECT_EQ(first.inodeNumbersLast, !fuse);
    }
    ::close(fd);
}

// Before Linux 6.8 a mount id is given again once its mount is gone: a card
// mounted in the slot another one left gets its id and device number, and must
// not be taken for that card (its lasting identity, whether its numbers last).
TEST(FileSystemFacts, AnotherFileSystemUnderTheSameMountIdAndDeviceGetsItsOwnFacts) {
    struct Card {
        std::uint64_t type;
        const char* links;  // udev's folder the card is named in; "": none
        const char* name;
        std::uint32_t fsid;  // what statfs answers; 0 for FUSE
    };
    const struct {
        const char* what;
        Card first;
        Card second;
        bool same;  // known as the same file system
    } cases[] = {
        {"another type", {kXfs, "", "", 17}, {kVfat, "", "", 17}, false},
        {"another f_fsid", {kXfs, "", "", 17}, {kXfs, "", "", 18}, false},
        {"another UUID", {kFuse, "by-uuid", "1A2B-3C4D", 0}, {kFuse, "by-uuid", "5E6F-7081", 0}, false},
        {"another label", {kFuse, "by-label", "HOLIDAY", 0}, {kFuse, "by-label", "WORK", 0}, false},
        {"the same card again", {kFuse, "by-uuid", "1A2B-3C4D", 0}, {kFuse, "by-uuid", "1A2B-3C4D", 0}, true},
    };
    TempDir dir;
    const int fd = ::open(dir.Path().c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::uint64_t mountId = 0x5107000;
    const dev_t sdb1 = makedev(8, 17);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardSystem os;
        const auto plug = [&](const Card& card) {
            const dev_t device = card.type == kFuse ? makedev(0, 60) : sdb1;
            os.PlugIn(card.type, "/dev/sdb1", sdb1, device, card.links, card.name);
            if (card.fsid != 0) os.GiveFileSystemId(card.fsid);
            return device;
        };
        const std::uint64_t slot = ++mountId;
        const FileSystemFacts first = LookUnder(os, slot, false, plug(c.first), fd);
        const dev_t device = plug(c.second);
        const FileSystemFacts second = LookUnder(os, slot, false, device, fd);
        // What the second card's facts are, looked at under an id never seen.
        const FileSystemFacts fresh = LookUnder(os, ++mountId, false, device, fd);
        ASSERT_NE(first.key, 0);
        EXPECT_EQ(second.key, fresh.key) << FileSystemKeyText(second.key);
        EXPECT_EQ(second.inodeNumbersLast, fresh.inodeNumbersLast);
        EXPECT_EQ(second.deviceNumberLasts, fresh.deviceNumberLasts);
        EXPECT_EQ(second.inodeNumbersLast, InodeNumbersLast(c.second.type));
        EXPECT_EQ(first.key == second.key, c.same);
    }
    ::close(fd);
}

// The facts are on the path of every identity a run reads: a mount already known
// costs no statfs; a unique mount id costs no call at all, a reused one a single
// look at the mount table's changes.
TEST(FileSystemFacts, AKnownMountIsAnsweredWithoutStatfsAndAUniqueIdWithoutAnyCall) {
    TempDir dir;
    const int fd = ::open(dir.Path().c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const dev_t sdb1 = makedev(8, 17);
    std::uint64_t mountId = 0x5108000;
    for (const bool unique : {true, false}) {
        SCOPED_TRACE(unique ? "unique mount id" : "reused mount id");
        CardSystem os;
        os.PlugIn(kXfs, "/dev/sdb1", sdb1, sdb1, "by-uuid", "0f3c2a1e-aaaa-4bbb-8ccc-123456789abc");
        const std::uint64_t id = ++mountId;
        // Two mounts in turn: neither forgets the other.
        const std::uint64_t other = ++mountId;
        constexpr int kLooks = 1000;
        for (int i = 0; i < kLooks; ++i) {
            LookUnder(os, i % 2 == 0 ? id : other, unique, sdb1, fd);
        }
        EXPECT_EQ(os.statfsCalls, 2);
        EXPECT_EQ(os.polls, unique ? 0 : kLooks);
    }
    ::close(fd);
}

// The kernel itself tells of a mount and an unmount: a tmpfs mounted again where
// one was, looked at under the mount id and device the first had (as an older
// kernel may give them), has its facts read again.
TEST(FileSystemFacts, AFileSystemMountedAgainIsLookedAtAgain) {
    TempDir dir;
    std::optional<testing::ScopedTmpfs> tmpfs;
    tmpfs.emplace(dir / "slot");
    if (!tmpfs->mounted) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    struct Counting : PosixApi {
        int Fstatfs(int fd, struct statfs* out) override {
            ++calls;
            return PosixApi::Fstatfs(fd, out);
        }
        int calls = 0;
    } os;
    struct statx info {};
    ASSERT_EQ(::statx(AT_FDCWD, (dir / "slot").c_str(), 0, STATX_BASIC_STATS | kStatxMountId, &info), 0);
    const auto look = [&] {
        const int fd = ::open((dir / "slot").c_str(), O_PATH | O_CLOEXEC);
        const FileSystemFacts facts =
            LookUnder(os, info.stx_mnt_id, false, makedev(info.stx_dev_major, info.stx_dev_minor), fd);
        ::close(fd);
        return facts;
    };
    look();
    look();
    const int known = os.calls;
    tmpfs.reset();
    tmpfs.emplace(dir / "slot");
    ASSERT_TRUE(tmpfs->mounted);
    look();
    EXPECT_GT(os.calls, known);
}

}  // namespace
}  // namespace varnel
