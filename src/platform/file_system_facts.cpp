#include "platform/file_system_facts.h"

#include <algorithm>
#include <charconv>
#include <compare>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/file_reading.h"
#include "platform/folder_entries.h"
#include "platform/owned_fd.h"

namespace varnel {

namespace {

// The mount a status was read on, where statx names it: a mount id that is never
// given out again (Linux 6.8 on), else one that may be once the mount is gone.
constexpr unsigned int kStatxMountIdUnique = 0x4000U;
constexpr unsigned int kStatxMountId = 0x1000U;

// Where udev names each block device's file system by its UUID and its label.
constexpr const char* kDiskLinksByUuid = "/dev/disk/by-uuid";
constexpr const char* kDiskLinksByLabel = "/dev/disk/by-label";

// The kernel writes a space, tab, newline or backslash of a mountinfo field as
// "\" and three octal digits.
std::string UnescapeMountField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '7'; })) {
                text += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// The type and source of a mount as /proc/self/mountinfo names them.
struct MountNames {
    std::string type;
    std::string source;
};

// The mount of device `device` in /proc/self/mountinfo; nothing when no line
// names it. Mounts of one file system (bind mounts) share the type and source.
std::optional<MountNames> MountOf(dev_t device, PosixApi& os) {
    const auto text = ReadWholeFile("/proc/self/mountinfo", os);
    if (!text) return std::nullopt;
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // "id parent major:minor root point options [optional...] - type source super-options"
        std::size_t at = 0;
        for (int skip = 0; skip < 2 && at != std::string_view::npos; ++skip) {
            at = line.find(' ', at);
            if (at != std::string_view::npos) ++at;
        }
        if (at == std::string_view::npos || line.substr(at, wanted.size()) != wanted ||
            line.substr(at + wanted.size(), 1) != " ") {
            continue;
        }
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        const std::string_view tail = line.substr(dash + 3);
        const std::size_t typeEnd = std::min(tail.find(' '), tail.size());
        const std::string_view afterType = tail.substr(std::min(typeEnd + 1, tail.size()));
        const std::string_view source = afterType.substr(0, std::min(afterType.find(' '), afterType.size()));
        return MountNames{UnescapeMountField(tail.substr(0, typeEnd)), UnescapeMountField(source)};
    }
    return std::nullopt;
}

// The block device a file system lies on: its own device number where that is
// one (major not 0), else the device node its mount names as source (a FUSE
// file system of a stick, btrfs); 0 where it lies on none (a share, tmpfs,
// overlayfs).
dev_t BlockDeviceOf(dev_t device, const std::optional<MountNames>& mount, PosixApi& os) {
    if (major(device) != 0) return device;
    if (!mount || !mount->source.starts_with('/')) return 0;
    struct stat node {};
    if (os.Stat(mount->source.c_str(), &node) != 0 || !S_ISBLK(node.st_mode)) return 0;
    return node.st_rdev;
}

// The name of the link in `folder` (udev's /dev/disk/by-uuid or by-label) that
// leads to block device `device`; "" when none does or the folder is not there
// (a system without udev).
std::string DiskLinkTo(const char* folder, dev_t device, PosixApi& os) {
    std::string found;
    OwnedFd opened(os.Openat(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), os);
    (void)ForEachFolderEntry(std::move(opened), os, [&](const dirent& entry, int folderFd) {
        struct stat node {};
        if (os.Fstatat(folderFd, entry.d_name, &node, 0) == 0 && S_ISBLK(node.st_mode) && node.st_rdev == device) {
            found = entry.d_name;
            return false;
        }
        return true;
    });
    return found;
}

// The keys given out, by text and by number.
class KeyTable {
public:
    std::uint16_t Intern(const std::string& text) {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_numbers.find(text); found != m_numbers.end()) return found->second;
        if (m_texts.size() >= 0xFFFE) return 0;  // more file systems than anyone mounts: not known
        m_texts.push_back(text);
        const auto key = static_cast<std::uint16_t>(m_texts.size());
        m_numbers.emplace(text, key);
        return key;
    }
    std::string Text(std::uint16_t key) {
        std::lock_guard lock(m_mutex);
        return key == 0 || key > m_texts.size() ? std::string() : m_texts[key - 1];
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::uint16_t> m_numbers;
    std::vector<std::string> m_texts;
};

KeyTable& Keys() {
    static KeyTable table;
    return table;
}

// Which mount a status was read on, as far as facts kept of it may be used: a
// unique mount id names one mount for good; a reused one (kernels before 6.8)
// only while the mount table stays as it was, since a card mounted later may
// get the id and device number of the one that went.
struct MountKey {
    bool unique = false;
    std::uint64_t mount = 0;
    dev_t device = 0;
    std::uint64_t generation = 0;  // of the mount table, for a reused id; 0 for a unique one

    auto operator<=>(const MountKey&) const = default;
};

// The generation of this process's mount table: it grows whenever a mount or an
// unmount was seen. The kernel marks /proc/self/mountinfo for poll(2) at every
// change of the table (POLLPRI), and each descriptor sees one change once, so
// one poll without waiting tells whether anything changed since the last ask.
class MountTableWatch {
public:
    std::uint64_t Generation(PosixApi& os) {
        std::lock_guard lock(m_mutex);
        if (!m_opened) {
            // The process's own table, whoever asks first: one watch serves every caller.
            m_fd = OwnedFd(SystemPosix().Open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC, 0), SystemPosix());
            m_opened = true;
        }
        // Without the watch nothing tells: every look is another generation.
        if (!m_fd.IsOpen()) return ++m_generation;
        pollfd watched{m_fd.Get(), POLLPRI, 0};
        const int polled = os.Poll(&watched, 1, 0);
        if (polled != 0 && (polled < 0 || (watched.revents & (POLLPRI | POLLERR)) != 0)) ++m_generation;
        return m_generation;
    }

private:
    std::mutex m_mutex;
    bool m_opened = false;
    OwnedFd m_fd;
    std::uint64_t m_generation = 1;
};

MountTableWatch& MountTable() {
    static MountTableWatch watch;
    return watch;
}

// The facts known per mount.
class FactsCache {
public:
    std::optional<FileSystemFacts> Find(const MountKey& key) {
        std::lock_guard lock(m_mutex);
        const auto found = m_facts.find(key);
        if (found == m_facts.end()) return std::nullopt;
        return found->second;
    }
    void Keep(const MountKey& key, const FileSystemFacts& facts) {
        std::lock_guard lock(m_mutex);
        // What a reused id stood for before the table changed is of no more use.
        if (!key.unique)
            std::erase_if(m_facts, [&](const auto& kept) {
                return !kept.first.unique && kept.first.generation != key.generation;
            });
        m_facts[key] = facts;
    }

private:
    std::mutex m_mutex;
    std::map<MountKey, FileSystemFacts> m_facts;
};

FactsCache& Cache() {
    static FactsCache cache;
    return cache;
}

std::optional<FileSystemFacts> ReadFacts(dev_t device, int fd, int folderFd, const char* path, bool followLink,
                                         PosixApi& os) {
    struct statfs info {};
    int result = -1;
    if (fd >= 0) {
        result = os.Fstatfs(fd, &info);
    } else {
        const int flags = O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        const int opened = os.Openat(folderFd, path, flags, 0);
        if (opened < 0) return std::nullopt;
        result = os.Fstatfs(opened, &info);
        os.Close(opened);
    }
    if (result != 0) return std::nullopt;
    FileSystemFacts facts;
    const auto type = static_cast<std::uint64_t>(info.f_type);
    facts.inodeNumbersLast = InodeNumbersLast(type);
    facts.deviceNumberLasts = major(device) != 0;
    std::string text = "type " + std::to_string(type);
    // A file system on a block device is known by its UUID (or its label where
    // it has none), as udev names it: a card plugged in again may come back
    // under another device node and number.
    const std::optional<MountNames> mount = MountOf(device, os);
    if (const dev_t block = BlockDeviceOf(device, mount, os); block != 0) {
        if (std::string uuid = DiskLinkTo(kDiskLinksByUuid, block, os); !uuid.empty()) {
            facts.deviceNumberLasts = false;
            facts.key = Keys().Intern(text + " uuid " + uuid);
            return facts;
        }
        if (std::string label = DiskLinkTo(kDiskLinksByLabel, block, os); !label.empty()) {
            facts.deviceNumberLasts = false;
            facts.key = Keys().Intern(text + " label " + label);
            return facts;
        }
    }
    if (const std::uint64_t id = FileSystemId(info); id != 0) {
        text += " id " + std::to_string(id);
    } else {
        // No identity of its own (FUSE): the mount's type and source name it
        // (a share's server and folder, a stick's device or image).
        if (!mount) return facts;
        text += " mount " + mount->type + " " + mount->source;
    }
    facts.key = Keys().Intern(text);
    return facts;
}

}  // namespace

std::uint64_t FileSystemId(const struct statfs& info) {
    return static_cast<std::uint32_t>(info.f_fsid.__val[0]) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(info.f_fsid.__val[1])) << 32);
}

bool InodeNumbersLast(std::uint64_t type) {
    constexpr std::uint64_t kLasting[] = {
        0xEF53,      // ext2, ext3, ext4
        0x9123683E,  // btrfs
        0x58465342,  // xfs
        0x01021994,  // tmpfs
        0xF2F52010,  // f2fs
        0x2FC12FC1,  // zfs
        0xCA451A4E,  // bcachefs
    };
    return std::ranges::find(kLasting, type) != std::end(kLasting);
}

FileSystemFacts FileSystemFactsOf(const struct statx& info, int fd, int folderFd, const char* path, bool followLink,
                                  PosixApi& os) {
    const dev_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
    const bool unique = (info.stx_mask & kStatxMountIdUnique) != 0;
    const bool named = unique || (info.stx_mask & kStatxMountId) != 0;
    std::optional<MountKey> key;
    if (named) {
        // A unique id costs nothing more; a reused one a poll of the mount table.
        key = MountKey{unique, info.stx_mnt_id, device, unique ? 0 : MountTable().Generation(os)};
    }
    // The last mount a thread asked about, without a lock: a run reads many
    // names of one file system in a row.
    struct Last {
        MountKey key;
        FileSystemFacts facts;
        bool held = false;
    };
    thread_local Last last;
    if (key) {
        if (last.held && last.key == *key) return last.facts;
        if (auto known = Cache().Find(*key)) {
            last = {*key, *known, true};
            return *known;
        }
    }
    const auto facts = ReadFacts(device, fd, folderFd, path, followLink, os);
    if (!facts) return {};
    if (key) {
        Cache().Keep(*key, *facts);
        last = {*key, *facts, true};
    }
    return *facts;
}

std::string FileSystemKeyText(std::uint16_t key) { return Keys().Text(key); }

}  // namespace varnel
