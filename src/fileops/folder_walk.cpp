#include "fileops/folder_walk.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>

#include "jobs/work_pipeline.h"
#include "platform/folder_entries.h"
#include "platform/owned_fd.h"
#include "utilities/char_forms.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// One entry of a folder: its name lives in the folder's name buffer, followed by
// a NUL byte, and its folded key at the same place in the key buffer.
struct Listed {
    std::uint32_t offset;
    std::uint32_t length;
    bool isFolder;
    bool isLink;
};

// A folder's entries with their names in two buffers (as read, and with ASCII
// letters folded), so listing allocates per folder, not per name, and sorting
// folds each name once instead of at every comparison.
struct FolderListing {
    std::vector<Listed> entries;
    std::string names;
    std::string keys;

    std::string_view Name(const Listed& entry) const { return {names.data() + entry.offset, entry.length}; }
    const char* CName(const Listed& entry) const { return names.data() + entry.offset; }
    std::string_view Key(const Listed& entry) const { return {keys.data() + entry.offset, entry.length}; }

    void Add(std::string_view name, bool isFolder, bool isLink) {
        const auto offset = static_cast<std::uint32_t>(names.size());
        names.append(name);
        names.push_back('\0');
        entries.push_back(Listed{offset, static_cast<std::uint32_t>(name.size()), isFolder, isLink});
    }

    // Case-insensitive name order, as NameLess gives it.
    void Sort() {
        keys.resize(names.size());
        std::transform(names.begin(), names.end(), keys.begin(), [](char c) { return LowerAsciiChar(c); });
        std::sort(entries.begin(), entries.end(), [this](const Listed& a, const Listed& b) {
            // Folded keys compare as NameLess folds; equal keys fall back to the bytes.
            const int byKey = Key(a).compare(Key(b));
            if (byKey != 0) return byKey < 0;
            return Name(a) < Name(b);
        });
    }
};

// One folder read: opened (below its parent's descriptor), its identity read, its
// entries listed and sorted. Each step that fails keeps its errno; the walk tells
// them when it reaches the folder, in walk order, whoever read it.
struct FolderRead {
    OwnedFd fd;
    int openError = 0;  // the open failed: nothing else was done
    int statError = 0;  // the identity could not be read: nothing was listed
    int listError = 0;  // the folder could not be listed: no entries
    struct stat self {};
    FolderListing listing;
};

// 0, or the errno of a listing that failed or was cut short (the entries read
// before it are kept).
int ListFolder(PosixApi& os, int fd, FolderListing& listing) {
    const auto listed = ForEachFolderEntryOf(fd, os, [&](const dirent& entry, int folderFd) {
        const EntryKind kind = KindOfEntry(entry, folderFd, os);
        listing.Add(entry.d_name, kind.isFolder, kind.isLink);
        return true;
    });
    return listed ? 0 : listed.error().code;
}

// Reads the folder open as `fd` (taken over), or, with parentFd, the one named
// `name` below it. A symbolic link put in the folder's place is not followed.
void ReadFolder(PosixApi& os, int parentFd, const char* name, FolderRead& read) {
    if (parentFd >= 0) {
        read.fd = OwnedFd(os.Openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), os);
        if (!read.fd.IsOpen()) {
            read.openError = errno;
            return;
        }
    }
    if (os.Fstat(read.fd.Get(), &read.self) != 0) {
        read.statError = errno;
        return;
    }
    read.listError = ListFolder(os, read.fd.Get(), read.listing);
    read.listing.Sort();
}

// Subfolders are read ahead of the walk on the shared helper threads: the walk
// hands over the subfolders of the folder it is in, a few at a time, in the order
// it will enter them, and takes each read back when it gets there (a read no
// helper has started is done by the walk's own thread). The entries still reach
// the caller on the walk's thread, in walk order: only the reading runs ahead.
// Reads asked for and not yet entered, over the whole walk: each holds an open
// folder, so the number of descriptors a walk holds stays small.
constexpr std::size_t kMostReadAhead = 64;
// Reads a folder asks for ahead of the one the walk enters.
constexpr std::size_t kWindow = 8;

// The helpers a folder's reads take at once: more find the kernel's locks rather
// than more speed.
std::size_t ReadAheadHelpers() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1u, 3u);
}

class Walker {
public:
    Walker(const WalkOptions& options, const std::function<bool(const WalkEntry&)>& onEntry, WalkCounts& counts,
           PosixApi& os)
        : m_options(options), m_onEntry(onEntry), m_counts(counts), m_os(os) {}

    // Walks a folder read as `read` (its descriptor is closed here). level: 0 for
    // the start folder. Returns false when stopped.
    bool Walk(FolderRead read, const std::string& folder, int level) {
        const int fd = read.fd.Get();
        if (read.statError != 0) {
            Unreadable(folder, read.statError);
            return true;
        }
        if (!m_entered.insert({read.self.st_dev, read.self.st_ino}).second) return true;
        if (read.listError != 0) Unreadable(folder, read.listError);
        const FolderListing& listing = read.listing;
        const std::vector<Listed>& entries = listing.entries;

        const bool reportFiles = !m_options.countOnly && !m_options.ignoreFiles;
        if (!m_options.ignoreFiles || m_options.countOnly) {
            for (const Listed& entry : entries) {
                if (entry.isFolder) continue;
                ++m_counts.files;
                if (!Report(reportFiles, folder, listing, entry, fd)) return false;
            }
        }
        const bool reportFolders = !m_options.countOnly && !m_options.ignoreFolders;
        for (const Listed& entry : entries) {
            if (!entry.isFolder) continue;
            ++m_counts.folders;
            if (!Report(reportFolders, folder, listing, entry, fd)) return false;
        }

        const bool descend = m_options.depth == -1 || level + 1 < m_options.depth;
        if (!descend) return true;
        std::vector<const Listed*> children;
        for (const Listed& entry : entries) {
            if (entry.isFolder && !entry.isLink) children.push_back(&entry);
        }
        // The reads asked for ahead, in the order of `children` (only when there
        // are two or more): those taken back wait in `taken` until the walk enters
        // them. When the walk stops early, the reads not started are dropped and
        // the others closed, before this folder's descriptor.
        std::deque<FolderRead> taken;
        std::optional<WorkPipeline<FolderRead>> ahead;
        std::size_t asked = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            // Keeps the window of reads ahead full while the walk goes down.
            for (std::size_t next = asked;
                 next < children.size() && next <= i + kWindow && children.size() > 1 && m_readAhead < kMostReadAhead;
                 ++next) {
                if (!ahead) {
                    ahead.emplace(ReadAheadHelpers(), kWindow + 1,
                                  [&taken](FolderRead child) { taken.push_back(std::move(child)); });
                }
                ahead->Hand([&os = m_os, fd, name = std::string(listing.Name(*children[next]))] {
                    FolderRead child;
                    ReadFolder(os, fd, name.c_str(), child);
                    return child;
                });
                ++m_readAhead;
                asked = next + 1;
            }
            FolderRead child;
            if (i < asked) {
                while (taken.empty()) ahead->TakeOldest();
                child = std::move(taken.front());
                taken.pop_front();
                --m_readAhead;
            } else {
                ReadFolder(m_os, fd, listing.CName(*children[i]), child);
            }
            std::string childFolder = folder;
            childFolder += listing.Name(*children[i]);
            childFolder += '/';
            if (child.openError != 0) {
                Unreadable(childFolder, child.openError);
                continue;
            }
            if (!Walk(std::move(child), childFolder, level + 1)) return false;
        }
        return true;
    }

private:
    void Unreadable(const std::string& folder, int error) { m_counts.unreadable.push_back({folder, error}); }

    bool Report(bool report, const std::string& folder, const FolderListing& listing, const Listed& entry, int fd) {
        // Counting still shows each entry to the caller, so that it can stop the walk.
        if (!report && !m_options.countOnly) return true;
        return m_onEntry(WalkEntry{folder, listing.Name(entry), entry.isFolder, entry.isLink, fd});
    }

    const WalkOptions& m_options;
    const std::function<bool(const WalkEntry&)>& m_onEntry;
    WalkCounts& m_counts;
    PosixApi& m_os;
    std::set<std::pair<dev_t, ino_t>> m_entered;
    std::size_t m_readAhead = 0;  // reads asked for and not entered yet
};

}  // namespace

bool NameLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(LowerAsciiChar(a[i]));
        const auto y = static_cast<unsigned char>(LowerAsciiChar(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool WalkFolder(const std::string& folder, const WalkOptions& options,
                const std::function<bool(const WalkEntry&)>& onEntry, WalkCounts& counts, PosixApi& os) {
    const std::string start = WithTrailingSlash(folder);
    if (start.empty() || start.front() != '/') return true;  // only absolute folders are walked
    FolderRead read;
    read.fd = OwnedFd(os.Open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), os);
    if (!read.fd.IsOpen()) {
        counts.unreadable.push_back({start, errno});
        return true;
    }
    ReadFolder(os, -1, nullptr, read);
    Walker walker(options, onEntry, counts, os);
    return walker.Walk(std::move(read), start, 0);
}

}  // namespace varnel
