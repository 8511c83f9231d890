#include "undo/undo_record.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/dos_attributes.h"
#include "platform/file_system_facts.h"
#include "platform/hash_calculator.h"
#include "utilities/local_time.h"

namespace varnel {

namespace {

// `listed`, where given, gets what a list row shows of the path from the same call.
std::expected<PathIdentity, Error> ReadIdentity(int folderFd, const char* path, int flags, PosixApi& os,
                                                struct statx* listed = nullptr) {
    PathIdentity identity;
    struct statx info {};
    // Only what the identity holds: a file system that must fetch each field (over
    // the network) fetches no more.
    // The mount's id (the kernel's own, never fetched) tells which file system's
    // facts apply.
    constexpr unsigned int kIdentityFields =
        STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME | STATX_MNT_ID | 0x4000U;
    const unsigned int fields = listed != nullptr ? kIdentityFields | STATX_MODE | STATX_ATIME : kIdentityFields;
    // Asked of the file system itself: through FUSE the kernel's cached status
    // shows a change time of its own making for a file just renamed, which the
    // file system's own value replaces later, as if someone had changed the file.
    if (os.Statx(folderFd, path, flags | AT_STATX_FORCE_SYNC, fields, &info) == 0) {
        if (listed != nullptr) *listed = info;
        identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
        identity.inode = info.stx_ino;
        identity.size = static_cast<std::int64_t>(info.stx_size);
        identity.modified = {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
        identity.changed = {info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec};
        identity.isFolder = S_ISDIR(info.stx_mode);
        if (info.stx_mask & STATX_BTIME) identity.born = timespec{info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
        const bool emptyPath = (flags & AT_EMPTY_PATH) != 0;
        const FileSystemFacts facts =
            FileSystemFactsOf(info, emptyPath ? folderFd : -1, folderFd, path, (flags & AT_SYMLINK_NOFOLLOW) == 0, os);
        identity.fileSystem = facts.key;
        identity.inodeNumbersLast = facts.inodeNumbersLast;
        identity.deviceNumberLasts = facts.deviceNumberLasts;
    } else {
        // Only a system without statx (an old kernel, a sandbox that filters the
        // call) is asked the old way: any other error (a share gone, a disk that
        // fails) would only come back again, later.
        if (errno != ENOSYS && errno != EPERM && errno != EINVAL) return std::unexpected(MakeSystemError(errno, path));
        // A system without statx: everything but the birth time.
        struct stat old {};
        if (os.Fstatat(folderFd, path, &old, flags) != 0) {
            return std::unexpected(MakeSystemError(errno, path));
        }
        identity.device = old.st_dev;
        identity.inode = old.st_ino;
        identity.size = static_cast<std::int64_t>(old.st_size);
        identity.modified = old.st_mtim;
        identity.changed = old.st_ctim;
        identity.isFolder = S_ISDIR(old.st_mode);
    }
    identity.known = true;
    return identity;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::expected<PathIdentity, Error> ReadPathIdentity(const std::string& path, PosixApi& os) {
    return ReadPathIdentityAt(AT_FDCWD, path.c_str(), os);
}

std::expected<PathIdentity, Error> ReadPathIdentityAt(int folderFd, const char* path, PosixApi& os) {
    return ReadIdentity(folderFd, path, AT_SYMLINK_NOFOLLOW, os);
}

std::expected<PathIdentity, Error> ReadNamedIdentity(int folderFd, const std::string& folder, const std::string& name,
                                                     PosixApi& os) {
    if (folderFd >= 0) return ReadPathIdentityAt(folderFd, name.c_str(), os);
    return ReadPathIdentity(folder + name, os);
}

std::expected<PathIdentity, Error> ReadListedIdentityAt(int folderFd, const char* path, bool attributes,
                                                        RestoredStatus& status, PosixApi& os) {
    status = {};
    struct statx info {};
    info.stx_mode = S_IFLNK;  // nothing read: no status
    auto identity = ReadIdentity(folderFd, path, AT_SYMLINK_NOFOLLOW, os, &info);
    // A link's row shows what it leads to, which this call did not read.
    if (!identity || S_ISLNK(info.stx_mode)) return identity;
    status.read = true;
    status.isFolder = S_ISDIR(info.stx_mode);
    status.size = status.isFolder ? 0 : static_cast<std::int64_t>(info.stx_size);
    if (info.stx_mask & STATX_BTIME) status.created = UnixTimeToLocalOleDate(info.stx_btime.tv_sec);
    status.modified = UnixTimeToLocalOleDate(info.stx_mtime.tv_sec);
    status.accessed = UnixTimeToLocalOleDate(info.stx_atime.tv_sec);
    if (attributes) status.attributes = GetAttributesOfEntry(folderFd, path, info.stx_mode, os);
    return identity;
}

std::expected<PathIdentity, Error> ReadObjectIdentity(const std::string& path, PosixApi& os) {
    return ReadIdentity(AT_FDCWD, path.c_str(), 0, os);
}

std::expected<PathIdentity, Error> ReadOpenIdentity(int fd, PosixApi& os) {
    return ReadIdentity(fd, "", AT_EMPTY_PATH, os);
}

namespace {

// Whether both lie on one file system: by its lasting identity where both know it
// (and the device number too where that lasts), else by the device number.
bool SameFileSystem(const PathIdentity& recorded, const PathIdentity& now) {
    if (recorded.fileSystem == 0 || now.fileSystem == 0) return recorded.device == now.device;
    if (recorded.fileSystem != now.fileSystem) return false;
    return !recorded.deviceNumberLasts || !now.deviceNumberLasts || recorded.device == now.device;
}

bool NumbersLast(const PathIdentity& recorded, const PathIdentity& now) {
    return recorded.inodeNumbersLast && now.inodeNumbersLast;
}

}  // namespace

bool KnownByNumbers(const PathIdentity& recorded, const PathIdentity& now) {
    // Where numbers do not last, the same ones still name the same node while the
    // kernel keeps it; another file given them after a remount would also need
    // the path, size and times to agree.
    return NumbersLast(recorded, now) || (recorded.device == now.device && recorded.inode == now.inode);
}

bool IsSameObject(const PathIdentity& recorded, const PathIdentity& now) {
    if (!recorded.known || !now.known || recorded.isFolder != now.isFolder) return false;
    if (!SameFileSystem(recorded, now)) return false;
    if (recorded.born && now.born && !SameTime(*recorded.born, *now.born)) return false;
    if (NumbersLast(recorded, now)) return recorded.inode == now.inode;
    // The numbers tell nothing here: a file is what its path names with the size
    // and modification time the run left; a folder's change with every entry that
    // comes or goes, so its path and type are all there is.
    return recorded.isFolder || (recorded.size == now.size && SameTime(recorded.modified, now.modified));
}

bool MatchesIdentity(const PathIdentity& recorded, const PathIdentity& now) {
    if (!IsSameObject(recorded, now)) return false;
    if (recorded.isFolder) return true;
    return recorded.size == now.size && SameTime(recorded.modified, now.modified) &&
           SameTime(recorded.changed, now.changed);
}

bool UndoneObjects::AsLeft(const PathIdentity& recorded, const PathIdentity& now) const {
    if (MatchesIdentity(recorded, now)) return true;
    const auto left = m_left.find({now.device, now.inode});
    return left != m_left.end() && MatchesIdentity(left->second, now);
}

void UndoneObjects::Note(const PathIdentity& now) {
    if (now.known) m_left[{now.device, now.inode}] = now;
}

void UndoneObjects::NoteObjectAt(const std::string& path, PosixApi& os) {
    if (auto now = ReadObjectIdentity(path, os)) Note(*now);
}

void AppendCreatedPaths(std::vector<CreatedPath>& list, const std::vector<std::string>& paths, PosixApi& os) {
    for (const std::string& path : paths) {
        list.push_back({path, ReadPathIdentity(path, os).value_or(PathIdentity{})});
    }
}

std::string ContentDigest(std::string_view bytes) { return HashCalculator::ComputeSha1(bytes); }

std::expected<std::string, Error> FileContentDigest(const std::string& path, PosixApi& os) {
    HashCalculator hash;
    if (auto read = hash.DigestFile(path, {HashAlgorithm::Sha1}, os); !read) return std::unexpected(read.error());
    auto text = hash.ResultText(HashAlgorithm::Sha1);
    if (!text) return std::unexpected(Error{EIO, "无法计算摘要", path});
    return std::move(*text);
}

WrittenContent WrittenContentOf(std::string_view bytes) {
    return {static_cast<std::int64_t>(bytes.size()), ContentDigest(bytes)};
}

bool HoldsWrittenContent(const std::string& path, const WrittenContent& written, PosixApi& os) {
    struct stat info {};
    if (os.Stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_size != written.size) return false;
    const auto digest = FileContentDigest(path, os);
    return digest && *digest == written.digest;
}

const UndoRecord::List* UndoRecord::Find(UndoKind kind) const {
    for (const std::shared_ptr<List>& list : m_lists) {
        if (list->kind == kind) return list.get();
    }
    return nullptr;
}

std::shared_ptr<UndoRecord::List>* UndoRecord::Held(UndoKind kind) {
    for (std::shared_ptr<List>& held : m_lists) {
        if (held->kind == kind) return &held;
    }
    return nullptr;
}

UndoRecord::List& UndoRecord::Own(std::shared_ptr<List>& held) {
    if (held.use_count() > 1) held = held->Clone();
    return *held;
}

std::size_t UndoRecord::Count(UndoKind kind) const {
    const List* list = Find(kind);
    return list ? list->Size() : 0;
}

std::size_t UndoRecord::CountBeside(UndoKind kind) const {
    const List* list = Find(kind);
    return list ? list->Beside() : 0;
}

std::vector<UndoKind> UndoRecord::Kinds() const {
    std::vector<UndoKind> kinds;
    for (const std::shared_ptr<List>& list : m_lists) {
        if (list->Size() > 0 || list->Beside() > 0) kinds.push_back(list->kind);
    }
    return kinds;
}

std::string UndoRecord::EntryPath(UndoKind kind, std::size_t row) const {
    const List* list = Find(kind);
    return list ? list->Path(row) : std::string();
}

void UndoRecord::EraseEntries(UndoKind kind, const std::vector<std::size_t>& rows) {
    if (std::shared_ptr<List>* held = Held(kind); held && !rows.empty()) Own(*held).Erase(rows);
}

void ReleaseSpooledData(UndoRecord& record) {
    for (std::shared_ptr<UndoRecord::List>& held : record.m_lists) {
        if (held->holdsSpool) UndoRecord::Own(held).Release();
    }
}

bool HoldsChange(const UndoRecord& record) { return !record.Kinds().empty(); }

bool HasEntries(const UndoRecord& record, UndoKind kind) {
    return record.Count(kind) > 0 || record.CountBeside(kind) > 0;
}

std::optional<UndoKind> FirstUndoKind(const UndoRecord& record, UndoOrder order) {
    std::optional<UndoKind> first;
    for (UndoKind kind : record.Kinds()) {
        if (!first || UndoRank(kind, order) < UndoRank(*first, order)) first = kind;
    }
    return first;
}

std::string_view UndoKindName(UndoKind kind) { return kind->name; }

}  // namespace varnel
