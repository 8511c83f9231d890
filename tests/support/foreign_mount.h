// A file system of a kind users keep their files on, made and mounted for one
// test: an exFAT card image through exfat-fuse, an NTFS drive image through
// ntfs-3g (each on a loop device), a FAT32 stick image through fusefat, a FUSE
// passthrough (bindfs) standing for a share the desktop mounts, a cloud drive
// (`rclone mount` of a local folder, with and without its write cache), an SSH
// share (sshfs to an sshd of the test's own on 127.0.0.1, with its own keys and
// port), a live stick's overlay (overlayfs whose lower layer is a squashfs
// image, without redirect_dir, and with it as a newer system mounts it), a
// btrfs image and an xfs image on a loop device. Needs root and
// the tools, and /dev/fuse, loop devices or the kernel's file system where the
// kind needs them; where any is missing, `unavailable` says why and the test
// skips. Nothing it starts can hold a test up: a mount is waited for at most ten
// seconds, and every mount, server and loop device goes when it goes, whatever
// the test did. On a system without udev (a container, a VM) it makes the
// /dev/disk/by-uuid link udev would make for the loop device its image is on,
// and takes it away again.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/background_program.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace varnel::testing {

enum class ForeignKind {
    ExFat,
    Ntfs,
    Fat,
    FusePassthrough,
    RcloneUncached,
    RcloneWriteCache,
    Sshfs,
    Overlay,
    OverlayRedirect,
    Btrfs,
    Xfs
};

inline const char* ForeignKindName(ForeignKind kind) {
    switch (kind) {
        case ForeignKind::ExFat: return "exfat";
        case ForeignKind::Ntfs: return "ntfs";
        case ForeignKind::Fat: return "fat";
        case ForeignKind::FusePassthrough: return "bindfs";
        case ForeignKind::RcloneUncached: return "rclone_cache_off";
        case ForeignKind::RcloneWriteCache: return "rclone_cache_writes";
        case ForeignKind::Sshfs: return "sshfs";
        case ForeignKind::Overlay: return "overlay";
        case ForeignKind::OverlayRedirect: return "overlay_redirect_dir";
        case ForeignKind::Btrfs: return "btrfs";
        case ForeignKind::Xfs: return "xfs";
    }
    return "?";
}

// Whether /proc/self/mountinfo names a mount at `point` (a path without spaces).
inline bool MountedAt(const std::string& point) {
    if (point.empty()) return false;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // "id parent major:minor root point ..."
        std::size_t at = 0;
        for (int skip = 0; skip < 4 && at != std::string::npos; ++skip) {
            at = line.find(' ', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) continue;
        if (std::string_view(line).substr(at, line.find(' ', at) - at) == point) return true;
    }
    return false;
}

class ForeignMount {
public:
    explicit ForeignMount(ForeignKind kind) : m_kind(kind) {
        if (::geteuid() != 0) {
            unavailable = "mounting needs root";
            return;
        }
        if (ThroughFuse() && ::access("/dev/fuse", R_OK | W_OK) != 0) {
            unavailable = "no /dev/fuse here";
            return;
        }
        const std::string base = m_dir.Path();
        path = base + "/mount";
        std::filesystem::create_directories(path);
        switch (kind) {
            case ForeignKind::ExFat: PrepareImage("mkfs.exfat", "mount.exfat-fuse", "exfat-fuse and exfatprogs"); break;
            case ForeignKind::Ntfs: PrepareImage("mkntfs -F -Q", "ntfs-3g", "ntfs-3g"); break;
            case ForeignKind::Fat: PrepareFat(); break;
            case ForeignKind::FusePassthrough: {
                const std::string source = base + "/source";
                std::filesystem::create_directories(source);
                if (!Has("bindfs")) {
                    unavailable = "bindfs is not installed";
                    return;
                }
                m_mountCommand = "bindfs '" + source + "' '" + path + "'";
                m_mounter = "bindfs";
                break;
            }
            case ForeignKind::RcloneUncached:
            case ForeignKind::RcloneWriteCache: PrepareRclone(); break;
            case ForeignKind::Sshfs: PrepareSshfs(); break;
            case ForeignKind::Overlay:
            case ForeignKind::OverlayRedirect: PrepareOverlay(); break;
            case ForeignKind::Btrfs:
                PrepareImage("mkfs.btrfs -q", "mount -t btrfs", "btrfs-progs (or btrfs in the kernel)");
                break;
            case ForeignKind::Xfs:
                PrepareImage("mkfs.xfs -q", "mount -t xfs", "xfsprogs (or xfs in the kernel)");
                break;
        }
        if (!unavailable.empty()) return;
        unavailable = Mount();
        m_mounted = unavailable.empty();
    }
    ~ForeignMount() {
        if (MountedAt(path) && !Unmount()) Succeeds("umount -l '" + path + "'");
        m_fuseServer.Stop();
        if (MountedAt(m_lower)) Succeeds("umount -l '" + m_lower + "'");
        for (const std::string& held : m_held) Succeeds("umount -l '" + held + "'");
        m_sshd.Stop();
        RemoveDiskLink();
        if (!m_loop.empty()) Succeeds("losetup -d " + m_loop);
        for (const std::string& loop : m_heldLoops) Succeeds("losetup -d " + loop);
    }
    ForeignMount(const ForeignMount&) = delete;
    ForeignMount& operator=(const ForeignMount&) = delete;

    ForeignKind Kind() const { return m_kind; }

    // The medium taken out and put back: unmounted, another mount taken (which
    // takes the anonymous device number the file system had, so that it gets
    // another one), then mounted again from the same image, folder or server at
    // the same place. Whether it is mounted again.
    bool Remount() {
        if (!m_mounted) return false;
        m_mounted = false;
        if (!Settle()) return false;
        if (!Unmount()) return false;
        const std::string held = m_dir.Path() + "/held" + std::to_string(m_held.size());
        std::filesystem::create_directories(held);
        if (!Succeeds("mount -t tmpfs -o size=64k tmpfs '" + held + "'")) return false;
        m_held.push_back(held);
        m_mounted = Mount().empty();
        return m_mounted;
    }

    // The share's server killed (SIGKILL), as a server dies under a user: every
    // call on the mount fails with ENOTCONN from then on, until Remount mounts it
    // again. Only for the FUSE passthrough, whose server is the bindfs this mount
    // started (found by its own arguments). Whether it is dead, within ten seconds.
    bool KillServer() {
        if (m_kind != ForeignKind::FusePassthrough || !m_mounted) return false;
        const std::string wanted = std::string("bindfs") + '\0' + m_dir.Path() + "/source" + '\0' + path + '\0';
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            const std::string arguments{std::istreambuf_iterator<char>(in), {}};
            if (!arguments.ends_with(wanted) ||
                (arguments.size() > wanted.size() && arguments[arguments.size() - wanted.size() - 1] != '/')) {
                continue;
            }
            const pid_t server = static_cast<pid_t>(std::stol(name));
            if (::kill(server, SIGKILL) != 0) return false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::kill(server, 0) == 0 && !Zombie(server)) {
                if (std::chrono::steady_clock::now() > deadline) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return true;
        }
        return false;
    }

    // Whether the file system is on a loop device of its own, which Replug can
    // let go and take again.
    bool OnLoopDevice() const { return !m_loop.empty(); }

    // The card taken out and plugged in again under another device node: unmounted,
    // its loop device let go, another loop device taken (so that the number
    // comes free for nothing else), and the image attached again under a new
    // number and mounted at the same place. Whether it is mounted again under
    // another device; false where the kind is on no loop device of its own.
    bool Replug() {
        if (!m_mounted || m_loop.empty()) return false;
        m_mounted = false;
        if (!Unmount()) return Unplugged("the card would not unmount");
        RemoveDiskLink();
        if (!Succeeds("losetup -d " + m_loop)) return Unplugged("its loop device would not detach");
        // Other tests attach and detach loop devices meanwhile, so the first free
        // one may be the card's old one again: that one is held with a filler and
        // the card tries the next.
        const std::string before = m_loop;
        m_loop.clear();
        for (int attempt = 0; attempt < 10 && m_loop.empty(); ++attempt) {
            const std::string held = m_dir.Path() + "/held-loop" + std::to_string(m_heldLoops.size());
            if (!Succeeds("truncate -s 1M '" + held + "'")) return Unplugged("no room for a filler image");
            const std::string filler = AttachLoop(held);
            if (filler.empty()) return Unplugged("no loop device for a filler");
            m_heldLoops.push_back(filler);
            const std::string next = AttachLoop(m_dir.Path() + "/image");
            if (next.empty()) return Unplugged("no loop device for the card");
            if (next == before) {
                if (!Succeeds("losetup -d " + next)) return Unplugged("the card's old device would not detach");
                continue;
            }
            m_loop = next;
        }
        if (m_loop.empty()) return Unplugged("the card kept coming back under its old device");
        m_mountCommand.replace(m_mountCommand.find(before), before.size(), m_loop);
        MakeDiskLink();
        // A device just attached may still be settling (its size read, udev's
        // probe): a refused mount is tried again for a while.
        std::string why;
        for (int attempt = 0; attempt < 20; ++attempt) {
            why = Mount();
            if (why.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_mounted = why.empty();
        return m_mounted || Unplugged(why);
    }

    // Waits until what was written through the mount has reached the medium:
    // rclone's write cache written back. Nothing to wait for elsewhere. Whether
    // it has, within ten seconds.
    bool Settle() const { return m_kind != ForeignKind::RcloneWriteCache || WrittenBack(); }

    // What the mount holds now becomes what the medium shipped with: on an
    // overlay, its read-only lower layer (the upper one is emptied). Whether the
    // mount has such a layer and it was made.
    bool ShipAsLowerLayer() {
        if (!IsOverlay() || !m_mounted) return false;
        const std::string next = m_shipped + ".next";
        if (!m_squashed) std::filesystem::create_directories(next);
        const bool copied = m_squashed
                                ? Succeeds("mksquashfs '" + path + "' '" + next + "' -noappend -quiet -no-progress")
                                : Succeeds("cp -a '" + path + "/.' '" + next + "/'");
        m_mounted = false;
        if (!copied || !Unmount()) return false;
        for (const std::string& layer : {m_shipped, m_upper, m_work}) std::filesystem::remove_all(layer);
        std::filesystem::rename(next, m_shipped);
        std::filesystem::create_directories(m_upper);
        std::filesystem::create_directories(m_work);
        m_mounted = Mount().empty();
        return m_mounted;
    }

    std::string path;         // the mount point
    std::string unavailable;  // why there is no mount, or empty

private:
    // A process that has ended and waits only for its parent to read its status.
    static bool Zombie(pid_t process) {
        std::ifstream in("/proc/" + std::to_string(process) + "/stat");
        std::string line;
        std::getline(in, line);
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    }
    static bool Succeeds(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    static bool Has(const std::string& tool) {
        return Succeeds("command -v " + tool) || Succeeds("test -x /usr/sbin/" + tool) ||
               Succeeds("test -x /sbin/" + tool);
    }
    bool IsOverlay() const { return m_kind == ForeignKind::Overlay || m_kind == ForeignKind::OverlayRedirect; }
    bool ThroughFuse() const { return !IsOverlay() && m_kind != ForeignKind::Btrfs && m_kind != ForeignKind::Xfs; }
    bool ServedInForeground() const {
        return m_kind == ForeignKind::RcloneUncached || m_kind == ForeignKind::RcloneWriteCache ||
               m_kind == ForeignKind::Sshfs;
    }

    // The names, sizes and modification times of a tree.
    static std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> Sizes(const std::string& folder) {
        std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> sizes;
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            struct stat info {};
            if (::lstat(entry->path().c_str(), &info) != 0) continue;
            sizes[std::filesystem::relative(entry->path(), folder).string()] = {
                S_ISDIR(info.st_mode) ? 0 : info.st_size,
                S_ISDIR(info.st_mode) ? 0 : info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
        }
        return sizes;
    }

    // Waits (at most ten seconds) until rclone has written back to its folder
    // what its write cache holds, as one who takes a cloud drive away does: what
    // rclone has not written back when it stops, it writes back when it starts
    // again, and then shows the time of that write as the file's modification
    // time until it reads the folder again.
    bool WrittenBack() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Sizes(path) != Sizes(m_dir.Path() + "/source")) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Mounts the file system: "" once it is there, else why not.
    std::string Mount() {
        if (ServedInForeground()) {
            if (!m_fuseServer.Start(m_serverArguments, m_serverEnvironment, m_dir.Path() + "/server.log")) {
                return m_mounter + " would not start";
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!MountedAt(path)) {
                if (!m_fuseServer.Running() || std::chrono::steady_clock::now() > deadline) {
                    const std::string log = m_fuseServer.Log();
                    m_fuseServer.Stop();
                    return m_mounter + " did not mount within 10 s: " + log;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return {};
        }
        if (IsOverlay()) {
            if (m_squashed && !Succeeds("mount -t squashfs -o loop,ro '" + m_shipped + "' '" + m_lower + "'")) {
                return "the squashfs image would not mount";
            }
            const std::string lower = m_squashed ? m_lower : m_shipped;
            if (!Succeeds(
                    "mount -t overlay overlay -o lowerdir=" + lower + ",upperdir=" + m_upper + ",workdir=" + m_work +
                    ",redirect_dir=" + (m_kind == ForeignKind::OverlayRedirect ? "on" : "off") + " '" + path + "'")) {
                if (m_squashed) Succeeds("umount '" + m_lower + "'");
                return "overlayfs would not mount (no overlay in the kernel?)";
            }
            return {};
        }
        return Succeeds(m_mountCommand) ? std::string() : m_mounter + " would not mount";
    }

    // Unmounts what Mount mounted, and lets its server end. Whether it is gone.
    bool Unmount() {
        if (ServedInForeground()) {
            const bool unmounted = Succeeds("fusermount3 -u '" + path + "' || umount '" + path + "'");
            // The server ends by itself once its mount is gone (rclone after it
            // has written back what its cache holds).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (unmounted && m_fuseServer.Running() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_fuseServer.Stop();
            return unmounted && !MountedAt(path);
        }
        if (!Succeeds("umount '" + path + "'")) return false;
        if (IsOverlay() && m_squashed) return Succeeds("umount '" + m_lower + "'");
        return true;
    }

    void PrepareImage(const std::string& make, const std::string& mount, const std::string& packages) {
        const std::string image = m_dir.Path() + "/image";
        const std::string maker = make.substr(0, make.find(' '));
        if (!Has(maker) || !Has(mount.substr(0, mount.find(' '))) || !Has("losetup")) {
            unavailable = packages + " (or losetup) not installed";
            return;
        }
        // xfs is made no smaller than 300 MB, btrfs no smaller than about 110 MB
        // (sparse files: the disk holds what is written).
        const std::string size = m_kind == ForeignKind::Xfs ? "320M" : m_kind == ForeignKind::Btrfs ? "128M" : "64M";
        if (!Succeeds("truncate -s " + size + " '" + image + "'") ||
            !Succeeds("PATH=$PATH:/usr/sbin:/sbin " + make + " '" + image + "'")) {
            unavailable = "could not make the image";
            return;
        }
        m_loop = AttachLoop(image);
        if (m_loop.empty()) {
            unavailable = "no free loop device";
            return;
        }
        MakeDiskLink();
        m_mountCommand = "PATH=$PATH:/usr/sbin:/sbin " + mount + " " + m_loop + " '" + path + "'";
        m_mounter = mount;
    }

    // A replug that failed: why, on the test's output; false.
    static bool Unplugged(const std::string& why) {
        std::fprintf(stderr, "replug failed: %s\n", why.c_str());
        return false;
    }

    // The loop device `image` is attached to; "" when none is free.
    static std::string AttachLoop(const std::string& image) {
        std::string loop = CommandOutput("losetup -f --show '" + image + "' 2>/dev/null");
        while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
        return loop;
    }

    // Stands in for udev where there is none: the link by the file system's UUID
    // to the loop device it is on. Where udev runs, it makes the link itself.
    void MakeDiskLink() {
        if (std::filesystem::exists("/run/udev/control") || !Has("blkid")) return;
        // A probe, not blkid's cache: a loop device's number comes back with another
        // image on it, and the cache would still name the one it had before.
        std::string uuid = CommandOutput("PATH=$PATH:/usr/sbin:/sbin blkid -p -o value -s UUID " + m_loop);
        while (!uuid.empty() && (uuid.back() == '\n' || uuid.back() == ' ')) uuid.pop_back();
        if (uuid.empty() || uuid.find('/') != std::string::npos) return;
        m_diskLink = std::string(kDiskLinks) + "/" + uuid;
        // Another test's RemoveDiskLink may take the folder away between its making
        // and the link's: made again then.
        std::error_code error;
        for (int attempt = 0; attempt < 20; ++attempt) {
            error.clear();
            std::filesystem::create_directories(kDiskLinks, error);
            std::filesystem::remove(m_diskLink, error);
            std::filesystem::create_symlink(m_loop, m_diskLink, error);
            if (!error) break;
        }
        if (error) m_diskLink.clear();
    }
    void RemoveDiskLink() {
        if (m_diskLink.empty()) return;
        std::error_code ignored;
        std::filesystem::remove(m_diskLink, ignored);
        m_diskLink.clear();
        // Left to udev's own where another test's link is still there.
        if (std::filesystem::is_empty(kDiskLinks, ignored)) {
            std::filesystem::remove(kDiskLinks, ignored);
            std::filesystem::remove("/dev/disk", ignored);
        }
    }
    static constexpr const char* kDiskLinks = "/dev/disk/by-uuid";

    // fusefat reads the image file itself, read-only unless asked for "rw+".
    void PrepareFat() {
        const std::string image = m_dir.Path() + "/image";
        if (!Has("mkfs.fat") || !Has("fusefat")) {
            unavailable = "fusefat and dosfstools not installed";
            return;
        }
        if (!Succeeds("truncate -s 64M '" + image + "'") ||
            !Succeeds("PATH=$PATH:/usr/sbin:/sbin mkfs.fat -F 32 '" + image + "'")) {
            unavailable = "could not make the image";
            return;
        }
        m_mountCommand = "fusefat -o rw+ '" + image + "' '" + path + "'";
        m_mounter = "fusefat";
    }

    // A local folder served as a cloud drive is: rclone's own view of it, with a
    // configuration of the test's own (empty: no remote is named, nothing goes
    // on the network) and its cache in the test's folder.
    void PrepareRclone() {
        if (!Has("rclone") || !Has("fusermount3")) {
            unavailable = "rclone (or fuse3's fusermount3) not installed";
            return;
        }
        const std::string base = m_dir.Path();
        std::filesystem::create_directories(base + "/source");
        const std::string config = base + "/rclone.conf";
        std::ofstream(config).flush();
        m_mounter = "rclone mount";
        m_serverArguments = {"rclone", "mount", base + "/source", path, "--config", config, "--cache-dir",
                             base + "/rclone-cache", "--vfs-cache-mode",
                             m_kind == ForeignKind::RcloneWriteCache ? "writes" : "off",
                             // written back while the tests go on, not 5 s after
                             "--vfs-write-back", "1s"};
        m_serverEnvironment = {"RCLONE_CONFIG=" + config};
    }

    // An sshd of the test's own on a free port of 127.0.0.1 (its own host key,
    // and the test's key as the only one it lets in), and sshfs to a folder it
    // serves.
    void PrepareSshfs() {
        if (!Has("sshfs") || !Has("ssh-keygen") || !Has("fusermount3") || ::access("/usr/sbin/sshd", X_OK) != 0) {
            unavailable = "sshfs, openssh-server (/usr/sbin/sshd) or fuse3 not installed";
            return;
        }
        const std::string base = m_dir.Path();
        if (!Succeeds("ssh-keygen -q -t ed25519 -N '' -f '" + base + "/host_key'") ||
            !Succeeds("ssh-keygen -q -t ed25519 -N '' -f '" + base + "/user_key'") ||
            !Succeeds("cp '" + base + "/user_key.pub' '" + base + "/authorized_keys'")) {
            unavailable = "ssh-keygen could not make the keys";
            return;
        }
        std::filesystem::create_directories(base + "/served");
        // sshd's privilege separation wants its empty folder.
        std::error_code ignored;
        std::filesystem::create_directories("/run/sshd", ignored);
        std::string why;
        // Another program may take the free port before sshd does: a second try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int port = FreePort();
            if (port <= 0) {
                unavailable = "no free port on 127.0.0.1";
                return;
            }
            why = StartSshd(port);
            if (why.empty()) {
                m_mounter = "sshfs";
                m_serverArguments = {"sshfs",
                                     "-f",
                                     "-o",
                                     "IdentityFile=" + base + "/user_key" +
                                         ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes"
                                         ",ConnectTimeout=5,port=" +
                                         std::to_string(port),
                                     "root@127.0.0.1:" + base + "/served",
                                     path};
                return;
            }
        }
        unavailable = why;
    }

    static int FreePort() {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = -1;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(socket);
        return port;
    }

    static bool Listens(int port) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        return connected;
    }

    // "" once sshd listens on `port`, else why not.
    std::string StartSshd(int port) {
        const std::string base = m_dir.Path();
        const std::string config = base + "/sshd_config";
        std::ofstream(config) << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << base
                              << "/host_key\nAuthorizedKeysFile " << base
                              << "/authorized_keys\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                                 "KbdInteractiveAuthentication no\nStrictModes no\nUsePAM no\nPidFile "
                              << base << "/sshd.pid\nSubsystem sftp internal-sftp\n";
        if (!m_sshd.Start({"/usr/sbin/sshd", "-D", "-e", "-f", config}, {}, base + "/sshd.log")) {
            return "sshd would not start";
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Listens(port)) {
            if (!m_sshd.Running() || std::chrono::steady_clock::now() > deadline) {
                const std::string log = m_sshd.Log();
                m_sshd.Stop();
                return "sshd would not listen on 127.0.0.1:" + std::to_string(port) + ": " + log;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }

    // A live stick: the system it shipped with in a squashfs image (a plain
    // folder where squashfs cannot be made or mounted here), under what the user
    // changed since. Without redirect_dir, a folder of the lower layer cannot be
    // renamed (EXDEV), as on many sticks and containers.
    void PrepareOverlay() {
        const std::string base = m_dir.Path();
        m_lower = base + "/lower";
        m_upper = base + "/upper";
        m_work = base + "/work";
        for (const std::string& folder : {m_lower, m_upper, m_work}) std::filesystem::create_directories(folder);
        m_shipped = base + "/shipped.squashfs";
        m_squashed = Has("mksquashfs") && Succeeds("mksquashfs '" + m_lower + "' '" + m_shipped + "' -quiet") &&
                     Succeeds("mount -t squashfs -o loop,ro '" + m_shipped + "' '" + m_lower + "'") &&
                     Succeeds("umount '" + m_lower + "'");
        if (!m_squashed) {
            m_shipped = base + "/shipped";
            std::filesystem::create_directories(m_shipped);
        }
    }

    ForeignKind m_kind;
    TempDir m_dir;
    std::string m_loop;
    std::string m_diskLink;                // the link made where udev is not there
    std::vector<std::string> m_heldLoops;  // the loop devices taken while the card was out
    std::string m_mountCommand;            // a mount that is one command
    std::string m_mounter;                 // what mounts, for why it did not
    bool m_mounted = false;
    // A FUSE server that stays in the foreground while its mount is there.
    std::vector<std::string> m_serverArguments;
    std::vector<std::string> m_serverEnvironment;
    BackgroundProgram m_fuseServer;
    BackgroundProgram m_sshd;
    // An overlay's layers: the image or folder it shipped with, where that is
    // mounted, and the user's layer.
    std::string m_shipped, m_lower, m_upper, m_work;
    bool m_squashed = false;
    std::vector<std::string> m_held;  // the mounts taken while the medium was out
};

}  // namespace varnel::testing
