// A file system of a kind users keep their files on, made and mounted for one
// test: an exFAT card image through exfat-fuse, an NTFS drive image through
// ntfs-3g (each on a loop device), a FAT32 stick image through fusefat, or a FUSE
// passthrough (bindfs) standing for a share the desktop mounts. Needs root, /dev/fuse, loop devices and the tools;
// where any is missing, `unavailable` says why and the test skips. Unmounted and
// removed when it goes.
#pragma once

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace varnel::testing {

enum class ForeignKind { ExFat, Ntfs, Fat, FusePassthrough };

inline const char* ForeignKindName(ForeignKind kind) {
    switch (kind) {
        case ForeignKind::ExFat: return "exfat";
        case ForeignKind::Ntfs: return "ntfs";
        case ForeignKind::Fat: return "fat";
        case ForeignKind::FusePassthrough: return "bindfs";
    }
    return "?";
}

class ForeignMount {
public:
    explicit ForeignMount(ForeignKind kind) : m_kind(kind) {
        if (::geteuid() != 0) {
            unavailable = "mounting needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            unavailable = "no /dev/fuse here";
            return;
        }
        const std::string base = m_dir.Path();
        path = base + "/mount";
        std::filesystem::create_directories(path);
        switch (kind) {
            case ForeignKind::ExFat: MountImage("mkfs.exfat", "mount.exfat-fuse", "exfat-fuse and exfatprogs"); break;
            case ForeignKind::Ntfs: MountImage("mkntfs -F -Q", "ntfs-3g", "ntfs-3g"); break;
            case ForeignKind::Fat: MountFat(); break;
            case ForeignKind::FusePassthrough: {
                const std::string source = base + "/source";
                std::filesystem::create_directories(source);
                if (!Has("bindfs")) {
                    unavailable = "bindfs is not installed";
                    return;
                }
                m_mountCommand = "bindfs '" + source + "' '" + path + "'";
                if (!Succeeds(m_mountCommand)) unavailable = "bindfs would not mount";
                else m_mounted = true;
                break;
            }
        }
    }
    ~ForeignMount() {
        if (m_mounted) Succeeds("umount '" + path + "' || umount -l '" + path + "'");
        if (!m_loop.empty()) Succeeds("losetup -d " + m_loop);
    }
    ForeignMount(const ForeignMount&) = delete;
    ForeignMount& operator=(const ForeignMount&) = delete;

    ForeignKind Kind() const { return m_kind; }

    // The medium taken out and put back: unmounted, then mounted again from the
    // same image (or folder) at the same place. Whether it is mounted again.
    bool Remount() {
        if (!m_mounted || m_mountCommand.empty()) return false;
        if (!Succeeds("umount '" + path + "'")) return false;
        m_mounted = Succeeds(m_mountCommand);
        return m_mounted;
    }

    std::string path;         // the mount point
    std::string unavailable;  // why there is no mount, or empty

private:
    static bool Succeeds(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    static bool Has(const std::string& tool) {
        return Succeeds("command -v " + tool) || Succeeds("test -x /usr/sbin/" + tool) ||
               Succeeds("test -x /sbin/" + tool);
    }

    void MountImage(const std::string& make, const std::string& mount, const std::string& packages) {
        const std::string image = m_dir.Path() + "/image";
        const std::string maker = make.substr(0, make.find(' '));
        if (!Has(maker) || !Has(mount.substr(0, mount.find(' '))) || !Has("losetup")) {
            unavailable = packages + " (or losetup) not installed";
            return;
        }
        if (!Succeeds("truncate -s 64M '" + image + "'") ||
            !Succeeds("PATH=$PATH:/usr/sbin:/sbin " + make + " '" + image + "'")) {
            unavailable = "could not make the image";
            return;
        }
        std::string loop = CommandOutput("losetup -f --show '" + image + "' 2>/dev/null");
        while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
        if (loop.empty()) {
            unavailable = "no free loop device";
            return;
        }
        m_loop = loop;
        m_mountCommand = "PATH=$PATH:/usr/sbin:/sbin " + mount + " " + m_loop + " '" + path + "'";
        if (!Succeeds(m_mountCommand)) {
            unavailable = mount + " would not mount";
            return;
        }
        m_mounted = true;
    }

    // fusefat reads the image file itself, read-only unless asked for "rw+".
    void MountFat() {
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
        if (!Succeeds(m_mountCommand)) {
            unavailable = "fusefat would not mount";
            return;
        }
        m_mounted = true;
    }

    ForeignKind m_kind;
    TempDir m_dir;
    std::string m_loop;
    std::string m_mountCommand;
    bool m_mounted = false;
};

}  // namespace varnel::testing
