// The real system calls, with the numbers a file system hands out rewritten as
// one that does not keep them would: a FUSE file system (an exFAT or FAT stick, an
// SSH share) gives another inode number to every file once the kernel has
// forgotten it, shows no birth time and, as exFAT and FAT, the modification
// time for the change time; btrfs and overlayfs keep inode numbers
// but get another anonymous device number at a remount. Forget() is that event.
// The file system's type, identity and mount line are the ones such a file system
// reports, so that what lasts there is looked up as on the real one. Every status
// call shows the same numbers, so a task's own checks agree with each other.
#pragma once

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include "support/faulty_posix.h"
#include "support/temp_dir.h"

namespace varnel::testing {

class ForgetfulPosix : public FaultyPosix {
public:
    enum class Kind {
        Fuse,   // node numbers: new inode numbers after Forget(), no birth time
        Btrfs,  // anonymous device number: a new one after Forget()
        Ext4,   // numbers that last: Forget() changes nothing
    };

    explicit ForgetfulPosix(Kind kind) : m_kind(kind) {
        m_mountInfo = m_dir / "mountinfo";
        std::ofstream(m_mountInfo) << "41 27 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                   << "45 27 0:" << kFuseMinor
                                   << " / /media/card rw,nosuid,nodev - fuse.sshfs user@host:/share rw\n";
    }

    // The kernel forgets every inode (FUSE), or the medium is mounted again (btrfs).
    void Forget() { ++m_epoch; }
    // The kernel forgets every file nothing holds open each time a descriptor
    // is closed: the soonest such a file may be forgotten (memory pressure,
    // caches dropped). A file open anywhere keeps its number, as the kernel
    // keeps its inode; one looked at by its path alone gets another number at
    // its next look after any close. (A mapping is no hold here: nothing the
    // tasks check rests on one.)
    void ForgetAtEveryClose(bool on) { m_forgetAtClose = on; }

    int Open(const char* path, int flags, mode_t mode) override {
        return Held(FaultyPosix::Open(Redirected(path), flags, mode));
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        return Held(FaultyPosix::Openat(dirFd, path, flags, mode));
    }
    int Close(int fd) override {
        Release(fd);
        return FaultyPosix::Close(fd);
    }
    int Closedir(DIR* dir) override {
        if (dir != nullptr) Release(::dirfd(dir));
        return FaultyPosix::Closedir(dir);
    }

    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        const int result = FaultyPosix::Statx(dirfd, path, flags, mask, out);
        if (result != 0) return result;
        dev_t device = makedev(out->stx_dev_major, out->stx_dev_minor);
        ino_t inode = out->stx_ino;
        Rewrite(device, inode);
        out->stx_dev_major = major(device);
        out->stx_dev_minor = minor(device);
        out->stx_ino = inode;
        // No mount is named: every look asks the file system again.
        out->stx_mask &= ~(0x1000U | 0x4000U);
        if (m_kind == Kind::Fuse) {
            // exFAT and FAT keep no change time: the modification time stands for it.
            out->stx_mask &= ~static_cast<unsigned int>(STATX_BTIME);
            out->stx_ctime = out->stx_mtime;
        }
        return 0;
    }
    int Stat(const char* path, struct stat* out) override {
        return Rewritten(FaultyPosix::Stat(Redirected(path), out), out);
    }
    int Lstat(const char* path, struct stat* out) override {
        return Rewritten(FaultyPosix::Lstat(Redirected(path), out), out);
    }
    int Fstat(int fd, struct stat* out) override { return Rewritten(FaultyPosix::Fstat(fd, out), out); }
    int Fstatat(int dirFd, const char* path, struct stat* out, int flags) override {
        return Rewritten(FaultyPosix::Fstatat(dirFd, path, out, flags), out);
    }
    int Fstatfs(int fd, struct statfs* out) override {
        const int result = FaultyPosix::Fstatfs(fd, out);
        if (result != 0) return result;
        std::memset(&out->f_fsid, 0, sizeof out->f_fsid);
        switch (m_kind) {
            case Kind::Fuse: out->f_type = 0x65735546; break;  // no identity of its own
            case Kind::Btrfs:
                out->f_type = 0x9123683E;
                out->f_fsid.__val[0] = 0x5EED;
                break;
            case Kind::Ext4:
                out->f_type = 0xEF53;
                out->f_fsid.__val[0] = 0xE4;
                break;
        }
        return 0;
    }

private:
    static constexpr unsigned kFuseMinor = 77;

    void Rewrite(dev_t& device, ino_t& inode) const {
        const unsigned epoch = m_epoch.load();
        switch (m_kind) {
            case Kind::Fuse:
                device = makedev(0, kFuseMinor);
                inode += static_cast<ino_t>(m_forgetAtClose ? NodeGeneration(inode) : epoch) << 40;
                break;
            case Kind::Btrfs: device = makedev(0, 90 + epoch); break;
            case Kind::Ext4: device = makedev(8, 1); break;
        }
    }
    // The generation of the node the kernel shows for the real inode `inode`:
    // the one it had when it was first held, while it is; the latest elsewhere.
    unsigned NodeGeneration(ino_t inode) const {
        const std::lock_guard lock(m_holdsMutex);
        const auto pinned = m_pinned.find(inode);
        return pinned != m_pinned.end() ? pinned->second.generation : m_forgets;
    }
    int Held(int fd) {
        if (fd < 0 || !m_forgetAtClose) return fd;
        struct stat info {};
        if (PosixApi::Fstat(fd, &info) != 0) return fd;
        const std::lock_guard lock(m_holdsMutex);
        m_heldBy[fd] = info.st_ino;
        Pin& pin = m_pinned.try_emplace(info.st_ino, Pin{0, m_forgets}).first->second;
        ++pin.holders;
        return fd;
    }
    void Release(int fd) {
        if (!m_forgetAtClose) return;
        const std::lock_guard lock(m_holdsMutex);
        if (const auto held = m_heldBy.find(fd); held != m_heldBy.end()) {
            const auto pin = m_pinned.find(held->second);
            if (pin != m_pinned.end() && --pin->second.holders == 0) m_pinned.erase(pin);
            m_heldBy.erase(held);
        }
        ++m_forgets;
    }
    int Rewritten(int result, struct stat* out) const {
        if (result != 0) return result;
        Rewrite(out->st_dev, out->st_ino);
        if (m_kind == Kind::Fuse) out->st_ctim = out->st_mtim;
        return result;
    }
    const char* Redirected(const char* path) const {
        return std::string_view(path) == "/proc/self/mountinfo" ? m_mountInfo.c_str() : path;
    }

    Kind m_kind;
    std::atomic<unsigned> m_epoch{0};
    std::atomic<bool> m_forgetAtClose{false};
    struct Pin {
        unsigned holders;
        unsigned generation;
    };
    mutable std::mutex m_holdsMutex;
    std::map<int, ino_t> m_heldBy;  // each open descriptor's real inode
    std::map<ino_t, Pin> m_pinned;  // the real inodes held open, with their node's generation
    unsigned m_forgets = 0;         // forgettings so far
    TempDir m_dir;
    std::string m_mountInfo;
};

}  // namespace varnel::testing
