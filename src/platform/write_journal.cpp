#include "platform/write_journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/delete_tree.h"
#include "platform/descriptor_writes.h"
#include "platform/file_change.h"
#include "platform/file_system_facts.h"
#include "platform/folder_entries.h"
#include "platform/folder_sync.h"
#include "platform/hash_calculator.h"
#include "platform/paths_on_disk.h"
#include "platform/retry_on_eintr.h"
#include "platform/temporary_names.h"
#include "platform/xdg_paths.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

constexpr std::string_view kHeader = "varnel write journal 1\n";
constexpr std::string_view kRecordSuffix = ".journal";
constexpr std::string_view kCopySuffix = ".old";
constexpr std::string_view kTemporariesHeader = "varnel temporaries 1\n";
constexpr std::string_view kTemporariesSuffix = ".temporaries";
constexpr std::size_t kTokenLength = 6;
// A record holds a path and a few numbers: anything longer is not one of ours.
constexpr std::size_t kRecordLimit = 64 << 10;
constexpr std::size_t kChunk = 1 << 16;
// How much of the bytes an in-place write leaves alone, before it (and after it,
// where it keeps the length), tells its file when device and inode numbers do not.
constexpr std::uint64_t kUntouchedRegion = 64 << 10;
// What a device writes whole (a sector) bounds the start of the written bytes
// that a torn write leaves either old or new.
constexpr std::uint64_t kSector = 512;

// One field: "key length:value\n", so that a path may hold any byte.
void AddField(std::string& text, std::string_view key, std::string_view value) {
    text.append(key);
    text.push_back(' ');
    text.append(std::to_string(value.size()));
    text.push_back(':');
    text.append(value);
    text.push_back('\n');
}

// One field read from the front of `text`: Whole (with `used` its bytes), Short
// (cut off: more may follow) or Bad (not a field).
enum class FieldRead { Whole, Short, Bad };

FieldRead ReadField(std::string_view text, std::string_view& key, std::string_view& value, std::size_t& used) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return text.find('\n') == std::string_view::npos ? FieldRead::Short : FieldRead::Bad;
    const std::size_t colon = text.find(':', space);
    if (colon == std::string_view::npos) {
        return text.find('\n', space) == std::string_view::npos ? FieldRead::Short : FieldRead::Bad;
    }
    std::size_t length = 0;
    const auto digits = text.substr(space + 1, colon - space - 1);
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) {
        return FieldRead::Bad;
    }
    if (text.size() - colon - 1 < length + 1) return FieldRead::Short;
    if (text[colon + 1 + length] != '\n') return FieldRead::Bad;
    key = text.substr(0, space);
    value = text.substr(colon + 1, length);
    used = colon + 2 + length;
    return FieldRead::Whole;
}

// What a record says once its write is over without its owner closing it, added
// after its "end" line as fields with an "end" line of their own, so that the
// record before it reads as it always did (a reader that knows no mark takes the
// mark's first field for one of the record's own, of a key it does not know).
constexpr std::string_view kEndLine = "end\n";
// The write failed (its row says so) and its old bytes could not be put back.
constexpr std::string_view kOutcomeKey = "outcome";
constexpr std::string_view kFailed = "failed";

// Fields from the front of `text` up to an "end" line, added to `fields`; the
// bytes read, or nothing when the text ends first or holds no field there.
std::optional<std::size_t> ReadFieldsToEnd(std::string_view text,
                                           std::map<std::string, std::string, std::less<>>& fields) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.substr(at).starts_with(kEndLine)) return at + kEndLine.size();
        std::string_view key;
        std::string_view value;
        std::size_t used = 0;
        if (ReadField(text.substr(at), key, value, used) != FieldRead::Whole) return std::nullopt;
        fields.emplace(std::string(key), std::string(value));
        at += used;
    }
    return std::nullopt;
}

// The fields of a whole record; nothing when it is cut short (its writer died
// before it was synced, so the write it announced never began) or not ours. A
// mark after it that is not whole (its writer died while adding it, before the
// write's failure was told) is not read.
std::optional<std::map<std::string, std::string, std::less<>>> ParseRecord(std::string_view text) {
    if (!text.starts_with(kHeader)) return std::nullopt;
    text.remove_prefix(kHeader.size());
    std::map<std::string, std::string, std::less<>> fields;
    const auto used = ReadFieldsToEnd(text, fields);
    if (!used) return std::nullopt;
    text.remove_prefix(*used);
    std::map<std::string, std::string, std::less<>> marks;
    if (ReadFieldsToEnd(text, marks)) fields.merge(marks);
    return fields;
}

std::optional<std::uint64_t> Number(const std::map<std::string, std::string, std::less<>>& fields,
                                    std::string_view key) {
    const auto found = fields.find(key);
    if (found == fields.end()) return std::nullopt;
    std::uint64_t value = 0;
    const std::string& text = found->second;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Sha1(std::string_view bytes) { return HashCalculator::ComputeSha1(bytes); }

// The digest of `length` bytes of an open file from `offset`; nothing when the file
// is shorter or cannot be read.
std::optional<std::string> RegionDigest(int fd, std::uint64_t offset, std::uint64_t length, PosixApi& os) {
    HashCalculator hash;
    hash.Begin({HashAlgorithm::Sha1});
    std::string buffer(kChunk, '\0');
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length));
        const ssize_t got = RetryOnEintr([&] { return os.Pread(fd, buffer.data(), want, static_cast<off_t>(offset)); });
        if (got <= 0) return std::nullopt;
        hash.Update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    hash.Finish();
    return hash.ResultText(HashAlgorithm::Sha1);
}

bool IsNameLetters(std::string_view letters) {
    return std::ranges::all_of(letters, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// ".varnel-<12 letters>.part", as TemporaryPathBeside makes them (with a token
// or, in older records, without): never the name a user's file steps aside under.
bool IsTemporaryFileName(std::string_view name) {
    constexpr std::string_view kStart = ".varnel-";
    constexpr std::string_view kEnd = ".part";
    return name.size() == kStart.size() + 12 + kEnd.size() && name.starts_with(kStart) && name.ends_with(kEnd) &&
           IsNameLetters(name.substr(kStart.size(), 12));
}

bool IsTemporaryName(const std::string& path) { return IsTemporaryFileName(GetFileNameOfPath(path)); }

// A temporary that the process of `token` made.
bool IsTemporaryOf(std::string_view name, std::string_view token) {
    return IsTemporaryFileName(name) && name.substr(8, kTokenLength) == token;
}

// Numbers, each followed by one space, read from the front of `text`, which
// keeps what follows them; false when one is not there.
bool TakeNumbers(std::string_view& text, std::initializer_list<std::uint64_t*> numbers) {
    for (std::uint64_t* number : numbers) {
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), *number);
        if (parsed.ec != std::errc() || parsed.ptr == text.data() + text.size() || *parsed.ptr != ' ') return false;
        text.remove_prefix(static_cast<std::size_t>(parsed.ptr - text.data()) + 1);
    }
    return true;
}

// The file system of an open file or folder as a record names it: "<type> <id> ".
std::optional<std::string> FileSystemText(int fd, PosixApi& os) {
    struct statfs info {};
    if (os.Fstatfs(fd, &info) != 0) return std::nullopt;
    return std::to_string(static_cast<std::uint64_t>(info.f_type)) + " " + std::to_string(FileSystemId(info)) + " ";
}

bool OnFileSystem(int fd, std::uint64_t type, std::uint64_t id, PosixApi& os) {
    struct statfs info {};
    return os.Fstatfs(fd, &info) == 0 && static_cast<std::uint64_t>(info.f_type) == type && FileSystemId(info) == id;
}

// A temporary folder's record: "<device> <inode> <fs type> <fs id> <path>".
std::string TreeText(const std::string& path, const FolderMark& mark) {
    return std::to_string(mark.device) + " " + std::to_string(mark.inode) + " " + std::to_string(mark.fsType) + " " +
           std::to_string(mark.fsId) + " " + path;
}

// Why nothing is at a recorded path. Gone: the nearest folder above it that is
// there lies on the file system it was on (`onIt` tells from that folder's
// descriptor and fstat), so it went from a file system that is mounted.
// Unmounted: that folder lies elsewhere, so the share or medium it was on is not
// mounted there now (not yet, or not again). Unknown: that folder cannot be
// looked at. Only Gone tells a record it is done.
enum class Absence { Gone, Unmounted, Unknown };

Absence WhyAbsent(std::string_view path, const std::function<bool(int, const struct stat&)>& onIt, PosixApi& os) {
    std::string above = WithoutTrailingSlash(path);
    for (;;) {
        above = GetParentOfPath(above);
        const std::string folder = above.empty() ? std::string("/") : above;
        const OwnedFd fd(os.Open(folder.c_str(), O_PATH | O_CLOEXEC, 0), os);
        if (fd.IsOpen()) {
            struct stat info {};
            if (os.Fstat(fd.Get(), &info) != 0) return Absence::Unknown;
            return onIt(fd.Get(), info) ? Absence::Gone : Absence::Unmounted;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || above.empty()) return Absence::Unknown;
    }
}

// WhyAbsent for a path that lay on the file system of a record's "<type> <id> "
// text; one without it (written before it was kept) is taken for gone, as it was.
Absence WhyAbsentFrom(std::string_view path, std::string_view fileSystem, PosixApi& os) {
    std::uint64_t type = 0;
    std::uint64_t id = 0;
    if (!TakeNumbers(fileSystem, {&type, &id}) || !fileSystem.empty()) return Absence::Gone;
    return WhyAbsent(
        path, [&](int fd, const struct stat&) { return OnFileSystem(fd, type, id, os); }, os);
}

// Removes the temporary folder of `mark` at `path` with all it holds: whether it
// went (or is not there, or another is there: nothing of it is left to remove).
// One not found while its file system is not mounted waits for a later try.
bool RemoveTemporaryTree(const std::string& path, const FolderMark& mark, PosixApi& os, bool& removed) {
    removed = false;
    const auto deleted = DeleteKnownFolderTree(
        path, [&](int fd, const struct stat& info) { return IsFolderOfMark(fd, info, mark, os); }, os);
    if (!deleted) return false;
    removed = *deleted;
    if (removed) return true;
    struct stat info {};
    if (os.Lstat(path.c_str(), &info) == 0) return true;  // another's: not ours to remove
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const Absence absence = WhyAbsent(
        path,
        [&](int fd, const struct stat& folder) {
            return folder.st_dev == mark.device || OnFileSystem(fd, mark.fsType, mark.fsId, os);
        },
        os);
    return absence == Absence::Gone;
}

}  // namespace

std::optional<FolderMark> ReadFolderMark(int fd, PosixApi& os) {
    struct stat info {};
    struct statfs fileSystem {};
    if (os.Fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || os.Fstatfs(fd, &fileSystem) != 0) return std::nullopt;
    return FolderMark{info.st_dev, info.st_ino, static_cast<std::uint64_t>(fileSystem.f_type),
                      FileSystemId(fileSystem)};
}

bool IsFolderOfMark(int fd, const struct stat& info, const FolderMark& mark, PosixApi& os) {
    if (!S_ISDIR(info.st_mode) || info.st_ino != mark.inode) return false;
    return info.st_dev == mark.device || OnFileSystem(fd, mark.fsType, mark.fsId, os);
}

JournalEntry::JournalEntry(JournalEntry&& other) noexcept { *this = std::move(other); }

JournalEntry& JournalEntry::operator=(JournalEntry&& other) noexcept {
    if (this == &other) return *this;
    Close();
    m_os = other.m_os;
    m_fd = std::move(other.m_fd);
    m_record = std::move(other.m_record);
    m_copy = std::move(other.m_copy);
    m_syncRemoval = other.m_syncRemoval;
    return *this;
}

void JournalEntry::Close() {
    if (!m_fd.IsOpen()) return;
    // The copy first: a record without its copy still tells a finished write.
    if (!m_copy.empty()) m_os->Unlink(m_copy.c_str());
    m_os->Unlink(m_record.c_str());
    if (m_syncRemoval) (void)SyncFolder(GetParentOfPath(m_record), *m_os);
    // Closed silently: the record it wrote is gone, so a failed close loses nothing.
    m_fd = OwnedFd();
    m_record.clear();
    m_copy.clear();
}

void JournalEntry::LeaveForReplay() {
    // Marked failed, synced, after the record: the next start puts the old bytes
    // back even where the file holds the whole new ones, which were never made
    // durable. A mark that cannot be added leaves the record as it was.
    if (m_fd.IsOpen()) {
        std::string mark;
        AddField(mark, kOutcomeKey, kFailed);
        mark.append(kEndLine);
        struct stat info {};
        if (m_os->Fstat(m_fd.Get(), &info) == 0 &&
            !(WriteToDescriptorAt(m_fd.Get(), static_cast<std::uint64_t>(info.st_size), mark, m_record, *m_os) &&
              m_os->Fsync(m_fd.Get()) == 0)) {
            (void)m_os->Ftruncate(m_fd.Get(), info.st_size);
        }
    }
    // Its lock goes with the descriptor: the record is now any start's to replay.
    m_fd = OwnedFd();
    m_record.clear();
    m_copy.clear();
}

WriteJournal::WriteJournal(std::string folder, PosixApi& os)
    : m_folder(std::move(folder)), m_os(os), m_token(RandomLetters(kTokenLength)) {}

WriteJournal::~WriteJournal() { EndTemporaries(); }

std::string WriteJournal::DefaultFolder() { return WithTrailingSlash(CacheHome()) + "Varnel/journal"; }

std::string WriteJournal::Folder() const { return m_folder.empty() ? DefaultFolder() : m_folder; }

std::string TemporariesFolderOf(const std::string& journalFolder) {
    return WithoutTrailingSlash(journalFolder) + "-temporaries";
}

std::expected<JournalEntry, Error> WriteJournal::Create(std::string& folder) {
    folder = Folder();
    return CreateIn(folder, kRecordSuffix);
}

std::expected<JournalEntry, Error> WriteJournal::CreateIn(const std::string& folder, std::string_view suffix) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_readyFolders.contains(folder)) {
            if (auto made = EnsureDirectory(folder, 0700, m_os); !made) return std::unexpected(made.error());
            // What is kept here are copies of the user's bytes: for this user only.
            if (m_os.Chmod(folder.c_str(), 0700) != 0) {
                return std::unexpected(MakeSystemError(errno, folder, "无法设置文件夹权限"));
            }
            m_readyFolders.insert(folder);
        }
    }
    const std::string prefix = WithTrailingSlash(folder) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        JournalEntry entry;
        entry.m_os = &m_os;
        entry.m_record = prefix + std::to_string(++m_counter) + std::string(suffix);
        entry.m_fd = OwnedFd(m_os.Open(entry.m_record.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600), m_os);
        if (!entry.m_fd.IsOpen()) {
            if (errno == EEXIST) continue;
            return std::unexpected(MakeSystemError(errno, entry.m_record, "无法写入日志"));
        }
        // Held while this process lives: a start replays only records nobody holds.
        if (m_os.Flock(entry.m_fd.Get(), LOCK_EX) != 0) {
            return std::unexpected(MakeSystemError(errno, entry.m_record, "无法写入日志"));
        }
        // A starting instance may have taken the empty record for a dead one's.
        struct stat info {};
        if (m_os.Fstat(entry.m_fd.Get(), &info) == 0 && info.st_nlink == 0) continue;
        return entry;
    }
    return std::unexpected(MakeSystemError(EEXIST, prefix, "无法写入日志"));
}

std::expected<void, Error> WriteJournal::Seal(JournalEntry& entry, const std::string& folder, std::string_view text) {
    if (auto written = WriteToDescriptor(entry.m_fd.Get(), text, entry.m_record, m_os); !written) return written;
    if (m_os.Fsync(entry.m_fd.Get()) != 0 || !SyncFolder(folder, m_os)) {
        return std::unexpected(MakeSystemError(errno, entry.m_record, "无法写入日志"));
    }
    // A start that took the record for a dead one's in the instant before it was
    // locked has removed it: then it records nothing.
    struct stat info {};
    if (m_os.Fstat(entry.m_fd.Get(), &info) != 0 || info.st_nlink == 0) {
        return std::unexpected(Error{EIO, "无法写入日志", entry.m_record});
    }
    return {};
}

std::expected<JournalEntry, Error> WriteJournal::BeginInPlace(const InPlaceWrite& write) {
    std::string folder;
    auto entry = Create(folder);
    if (!entry) return entry;
    entry->m_syncRemoval = true;
    entry->m_copy = entry->m_record + std::string(kCopySuffix);
    OwnedFd copy(m_os.Open(entry->m_copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), m_os);
    if (!copy.IsOpen()) {
        const int error = errno;
        entry->m_copy.clear();
        return std::unexpected(MakeSystemError(error, folder, "无法保存原内容"));
    }
    std::expected<void, Error> kept = WriteToDescriptor(copy.Get(), write.oldBytes, entry->m_copy, m_os);
    if (kept && m_os.Fsync(copy.Get()) != 0) {
        kept = std::unexpected(MakeSystemError(errno, entry->m_copy, "无法保存原内容"));
    }
    if (auto closed = copy.Close(entry->m_copy, "无法保存原内容"); !closed && kept)
        kept = std::unexpected(closed.error());
    if (!kept) return std::unexpected(kept.error());

    std::string text(kHeader);
    AddField(text, "kind", "in-place");
    AddField(text, "path", write.path);
    AddField(text, "offset", std::to_string(write.offset));
    AddField(text, "old-size", std::to_string(write.oldSize));
    AddField(text, "new-size", std::to_string(write.newSize));
    AddField(text, "old-length", std::to_string(write.oldBytes.size()));
    AddField(text, "new-length", std::to_string(write.newBytes.size()));
    AddField(text, "old-digest", Sha1(write.oldBytes));
    AddField(text, "new-digest", Sha1(write.newBytes));
    if (auto identified = IdentifyFile(write, text); !identified) return std::unexpected(identified.error());
    text.append(kEndLine);
    if (auto sealed = Seal(*entry, folder, text); !sealed) return std::unexpected(sealed.error());
    return entry;
}

std::expected<JournalEntry, Error> WriteJournal::NoteTemporary(const std::string& temporary) {
    std::string folder;
    auto entry = Create(folder);
    if (!entry) return entry;
    std::string text(kHeader);
    AddField(text, "kind", "temporary");
    AddField(text, "path", temporary);
    text.append(kEndLine);
    if (auto sealed = Seal(*entry, folder, text); !sealed) return std::unexpected(sealed.error());
    return entry;
}

std::expected<void, Error> WriteJournal::IdentifyFile(const InPlaceWrite& write, std::string& text) {
    const auto unreadable = [&](int error) {
        return std::unexpected(MakeSystemError(error, write.path, "无法读取文件"));
    };
    // The writer's own descriptor is the very file; a path is checked to lead to it.
    const OwnedFd opened(
        write.fd >= 0 ? -1 : m_os.Open(write.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0), m_os);
    if (write.fd < 0 && !opened.IsOpen()) return unreadable(errno);
    const int fd = write.fd >= 0 ? write.fd : opened.Get();
    struct stat info {};
    struct statfs fileSystem {};
    if (m_os.Fstat(fd, &info) != 0 || m_os.Fstatfs(fd, &fileSystem) != 0) return unreadable(errno);
    if (!S_ISREG(info.st_mode) || (write.fd < 0 && (info.st_dev != write.device || info.st_ino != write.inode))) {
        return std::unexpected(ChangedMeanwhileError(write.path));
    }
    AddField(text, "device", std::to_string(info.st_dev));
    AddField(text, "inode", std::to_string(info.st_ino));
    // The times the write changes, put back with the old bytes.
    AddField(text, "old-times",
             std::to_string(info.st_atim.tv_sec) + " " + std::to_string(info.st_atim.tv_nsec) + " " +
                 std::to_string(info.st_mtim.tv_sec) + " " + std::to_string(info.st_mtim.tv_nsec));
    // What outlasts a remount or a re-plug, which give the file other numbers.
    AddField(text, "fs-type", std::to_string(static_cast<std::uint64_t>(fileSystem.f_type)));
    AddField(text, "fs-id", std::to_string(FileSystemId(fileSystem)));
    // The bytes the write leaves alone, read as they are now: the nearest before
    // it and, where it keeps the file's length, after it.
    const std::uint64_t before = std::min(write.offset, kUntouchedRegion);
    const std::uint64_t afterStart = write.offset + write.oldBytes.size();
    const std::uint64_t after = write.oldBytes.size() == write.newBytes.size() && afterStart < write.oldSize
                                    ? std::min(write.oldSize - afterStart, kUntouchedRegion)
                                    : 0;
    const auto beforeDigest = RegionDigest(fd, write.offset - before, before, m_os);
    const auto afterDigest = RegionDigest(fd, afterStart, after, m_os);
    if (!beforeDigest || !afterDigest) return unreadable(errno == 0 ? EIO : errno);
    AddField(text, "before-length", std::to_string(before));
    AddField(text, "before-digest", *beforeDigest);
    AddField(text, "after-length", std::to_string(after));
    AddField(text, "after-digest", *afterDigest);
    // The first written bytes up to the end of their sector: a torn write leaves
    // them old or new, whatever else it left.
    const std::uint64_t head =
        std::min({write.oldBytes.size(), write.newBytes.size(), kSector - write.offset % kSector});
    AddField(text, "head-length", std::to_string(head));
    AddField(text, "old-head-digest", Sha1(write.oldBytes.substr(0, head)));
    AddField(text, "new-head-digest", Sha1(write.newBytes.substr(0, head)));
    return {};
}

std::expected<void, Error> WriteJournal::NoteTemporaryFolder(std::string_view requestedFolder) {
    std::string folder = WithTrailingSlash(requestedFolder);
    if (!folder.starts_with('/')) {
        const std::string current = m_os.Getcwd();
        if (current.empty()) return std::unexpected(MakeSystemError(errno, folder, "无法写入日志"));
        folder = WithTrailingSlash(current) + (folder == "./" ? std::string() : folder);
    }
    std::lock_guard lock(m_temporariesMutex);
    // A temporary is about to be made there: the folder is reachable again, and
    // what was left in it goes now.
    if (!m_leftTemporaries.empty()) (void)RemoveLeftIn(folder, m_os);
    if (m_notedFolders.contains(folder)) return {};
    // The file system it lies on, which tells a later start whether the folder
    // is gone or only not mounted.
    const OwnedFd held(m_os.Open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0), m_os);
    const std::string on = held.IsOpen() ? FileSystemText(held.Get(), m_os).value_or("") : std::string();
    if (m_temporariesSpoiled) return std::unexpected(Error{EIO, "无法写入日志", m_temporariesRecord});
    if (!m_temporaries.IsOpen()) {
        const std::string records = TemporariesFolderOf(Folder());
        auto entry = CreateIn(records, kTemporariesSuffix);
        if (!entry) return std::unexpected(entry.error());
        std::string text(kTemporariesHeader);
        AddField(text, "token", m_token);
        if (auto sealed = Seal(*entry, records, text); !sealed) return sealed;
        m_temporaries = std::move(entry->m_fd);
        m_temporariesRecord = std::move(entry->m_record);
        m_temporariesLength = text.size();
        m_temporariesOwner = ::getpid();
    }
    std::string field;
    if (!on.empty()) AddField(field, "on", on);
    AddField(field, "folder", folder);
    if (auto appended = AppendTemporariesField(field); !appended) return appended;
    m_notedFolders.emplace(std::move(folder), on);
    return {};
}

std::expected<void, Error> WriteJournal::AppendTemporariesField(std::string_view field) {
    auto written = WriteToDescriptorAt(m_temporaries.Get(), m_temporariesLength, field, m_temporariesRecord, m_os);
    if (written && m_os.Fsync(m_temporaries.Get()) != 0) {
        written = std::unexpected(MakeSystemError(errno, m_temporariesRecord, "无法写入日志"));
    }
    if (!written) {
        // Cut back to the fields recorded whole, so that the next ones read after
        // them; a record that cannot be cut stays as it is (and locked), its fields
        // still read, and no more are added.
        if (m_os.Ftruncate(m_temporaries.Get(), static_cast<off_t>(m_temporariesLength)) != 0) {
            m_temporariesSpoiled = true;
        }
        return written;
    }
    m_temporariesLength += field.size();
    return {};
}

std::expected<void, Error> WriteJournal::NoteTemporaryTree(const std::string& temporary, const FolderMark& mark) {
    std::lock_guard lock(m_temporariesMutex);
    // Its folder was recorded as it was made (MakeAtTemporaryPath), which opened the record.
    if (!m_temporaries.IsOpen() || m_temporariesSpoiled || !temporary.starts_with('/')) {
        return std::unexpected(Error{EIO, "无法写入日志", m_temporariesRecord});
    }
    std::string field;
    AddField(field, "tree", TreeText(temporary, mark));
    return AppendTemporariesField(field);
}

void WriteJournal::KeepTemporary(const std::string& temporary, const std::optional<FolderMark>& folder) {
    std::string path = temporary;
    if (!path.starts_with('/')) {
        const std::string current = m_os.Getcwd();
        if (current.empty()) return;
        path = WithTrailingSlash(current) + path;
    }
    std::lock_guard lock(m_temporariesMutex);
    if (std::ranges::find(m_leftTemporaries, path, &LeftTemporary::path) == m_leftTemporaries.end()) {
        m_leftTemporaries.push_back({std::move(path), folder});
    }
}

std::size_t WriteJournal::RemoveLeftTemporaries(std::string_view folder, PosixApi& os) {
    std::lock_guard lock(m_temporariesMutex);
    return RemoveLeftIn(folder, os);
}

std::size_t WriteJournal::RemoveLeftIn(std::string_view requestedFolder, PosixApi& os) {
    const std::string folder = requestedFolder.empty() ? std::string() : WithTrailingSlash(requestedFolder);
    std::size_t removed = 0;
    std::erase_if(m_leftTemporaries, [&](const LeftTemporary& left) {
        const std::string_view parent = ParentFolderOfPath(left.path);
        if (!folder.empty() && parent != folder) return false;
        // Once, without waiting: a medium still gone answers at once, and the
        // temporary is tried again later.
        if (left.folder) {
            bool gone = false;
            if (!RemoveTemporaryTree(left.path, *left.folder, os, gone)) return false;
        } else if (os.Unlink(left.path.c_str()) != 0) {
            if (errno != ENOENT) return false;
            // Not found where its folder's file system is not mounted now: kept.
            const auto noted = m_notedFolders.find(std::string(parent));
            if (noted != m_notedFolders.end() && WhyAbsentFrom(left.path, noted->second, os) != Absence::Gone) {
                return false;
            }
        }
        ++removed;
        return true;
    });
    return removed;
}

void WriteJournal::NarrowTemporariesRecord() {
    // A new record naming only the folders still holding a temporary is sealed
    // before the whole one goes: a start finds them in one or the other.
    const std::string records = TemporariesFolderOf(Folder());
    auto entry = CreateIn(records, kTemporariesSuffix);
    if (!entry) return;  // the whole record stays, naming them too
    std::string text(kTemporariesHeader);
    AddField(text, "token", m_token);
    std::unordered_set<std::string_view> named;
    for (const LeftTemporary& left : m_leftTemporaries) {
        const std::string_view folder = ParentFolderOfPath(left.path);
        if (!named.insert(folder).second) continue;
        const auto noted = m_notedFolders.find(std::string(folder));
        if (noted != m_notedFolders.end() && !noted->second.empty()) AddField(text, "on", noted->second);
        AddField(text, "folder", folder);
    }
    for (const LeftTemporary& left : m_leftTemporaries) {
        if (left.folder) AddField(text, "tree", TreeText(left.path, *left.folder));
    }
    if (!Seal(*entry, records, text)) return;
    // Let go, not removed: once unlocked it is the next start's to replay.
    entry->m_fd = OwnedFd();
    entry->m_record.clear();
    m_os.Unlink(m_temporariesRecord.c_str());
    (void)SyncFolder(records, m_os);
}

void WriteJournal::EndTemporaries() {
    std::lock_guard lock(m_temporariesMutex);
    // A child forked without a new program shares the record: it is its parent's.
    if (m_temporaries.IsOpen() && m_temporariesOwner == ::getpid()) {
        (void)RemoveLeftIn({}, m_os);
        if (m_leftTemporaries.empty()) {
            m_os.Unlink(m_temporariesRecord.c_str());
        } else {
            NarrowTemporariesRecord();
        }
    }
    m_temporaries = OwnedFd();
    m_temporariesRecord.clear();
    m_temporariesLength = 0;
    m_temporariesSpoiled = false;
    m_notedFolders.clear();
    m_leftTemporaries.clear();
}

WriteJournal& DefaultWriteJournal() {
    // Never destroyed, so that a thread still ending at exit may use it; its
    // record of folders goes with the other objects of a normal exit.
    static WriteJournal* const journal = new WriteJournal;
    static const struct Ender {
        ~Ender() { journal->EndTemporaries(); }
    } ender;
    return *journal;
}

namespace {

using Fields = std::map<std::string, std::string, std::less<>>;

// What one in-place record came to.
enum class Replayed { Done, Restored, Left, Retry };

// What an in-place record says of its write.
struct RecordedWrite {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t offset = 0;
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::uint64_t oldLength = 0;
    std::uint64_t newLength = 0;
    std::string oldDigest;
    std::string newDigest;
    // Marked failed (LeaveForReplay): the new bytes, even whole, were never the file's.
    bool failed = false;
    // The file's access and modification times before the write, where recorded.
    std::optional<std::array<struct timespec, 2>> oldTimes;
};

// "<atime s> <ns> <mtime s> <ns>", as BeginInPlace records them.
std::optional<std::array<struct timespec, 2>> TimesOf(std::string_view text) {
    std::array<struct timespec, 2> times{};
    for (std::size_t i = 0; i < 4; ++i) {
        std::int64_t value = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (parsed.ec != std::errc()) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(parsed.ptr - text.data()));
        if (i < 3 && !text.starts_with(' ')) return std::nullopt;
        if (i < 3) text.remove_prefix(1);
        if (i % 2 == 0) {
            times[i / 2].tv_sec = static_cast<time_t>(value);
        } else {
            if (value < 0 || value >= 1000000000) return std::nullopt;
            times[i / 2].tv_nsec = static_cast<long>(value);
        }
    }
    if (!text.empty()) return std::nullopt;
    return times;
}

// What a record knows of its file beyond device and inode (none in records
// written before it was kept): what lasts across a remount and a re-plug.
struct FileIdentity {
    std::uint64_t type = 0;
    std::uint64_t id = 0;
    std::uint64_t beforeLength = 0;
    std::string beforeDigest;
    std::uint64_t afterLength = 0;
    std::string afterDigest;
    std::uint64_t headLength = 0;
    std::string oldHeadDigest;
    std::string newHeadDigest;
};

// Fills each number and text from the field of its name; false when one is missing.
bool ReadFields(const Fields& fields, std::initializer_list<std::pair<const char*, std::uint64_t*>> numbers,
                std::initializer_list<std::pair<const char*, std::string*>> texts) {
    for (const auto& [key, value] : numbers) {
        const auto number = Number(fields, key);
        if (!number) return false;
        *value = *number;
    }
    for (const auto& [key, value] : texts) {
        const auto found = fields.find(key);
        if (found == fields.end()) return false;
        *value = found->second;
    }
    return true;
}

std::optional<RecordedWrite> RecordedWriteOf(const Fields& fields) {
    RecordedWrite write;
    if (!ReadFields(fields,
                    {{"device", &write.device},
                     {"inode", &write.inode},
                     {"offset", &write.offset},
                     {"old-size", &write.oldSize},
                     {"new-size", &write.newSize},
                     {"old-length", &write.oldLength},
                     {"new-length", &write.newLength}},
                    {{"old-digest", &write.oldDigest}, {"new-digest", &write.newDigest}})) {
        return std::nullopt;
    }
    const auto outcome = fields.find(kOutcomeKey);
    write.failed = outcome != fields.end() && outcome->second == kFailed;
    if (const auto times = fields.find("old-times"); times != fields.end()) write.oldTimes = TimesOf(times->second);
    return write;
}

std::optional<FileIdentity> FileIdentityOf(const Fields& fields) {
    FileIdentity identity;
    if (!ReadFields(fields,
                    {{"fs-type", &identity.type},
                     {"fs-id", &identity.id},
                     {"before-length", &identity.beforeLength},
                     {"after-length", &identity.afterLength},
                     {"head-length", &identity.headLength}},
                    {{"before-digest", &identity.beforeDigest},
                     {"after-digest", &identity.afterDigest},
                     {"old-head-digest", &identity.oldHeadDigest},
                     {"new-head-digest", &identity.newHeadDigest}})) {
        return std::nullopt;
    }
    return identity;
}

// Whether the file at a record's path, with other device or inode numbers than
// it recorded, is the file the write was on.
enum class Identified { Same, Other, Unsure };

class Replayer {
public:
    Replayer(PosixApi& os, JournalReplay& out) : m_os(os), m_out(out) {}

    // Whether the record may go.
    bool Replay(const Fields& fields, const std::string& copy) {
        const auto kind = fields.find("kind");
        const auto path = fields.find("path");
        if (kind == fields.end() || path == fields.end()) return true;
        if (kind->second == "temporary") {
            RemoveTemporary(path->second);
            return true;
        }
        if (kind->second != "in-place") return true;
        const auto write = RecordedWriteOf(fields);
        if (!write) return true;
        return InPlace(path->second, *write, FileIdentityOf(fields), copy) != Replayed::Retry;
    }

    // Removes the temporaries of the dead process of `token` in `folder`, which
    // lay on the file system `on` names; false when the folder is there but could
    // not be looked through, or is not there while that file system is not
    // mounted (to be tried again).
    bool RemoveTemporariesIn(const std::string& folder, std::string_view token, std::string_view on) {
        OwnedFd opened(m_os.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), m_os);
        if (!opened.IsOpen()) {
            return (errno == ENOENT || errno == ENOTDIR) && WhyAbsentFrom(folder, on, m_os) == Absence::Gone;
        }
        const int folderFd = opened.Get();
        std::vector<std::string> names;
        const auto listed = ForEachFolderEntryOf(folderFd, m_os, [&](const dirent& entry, int) {
            if (IsTemporaryOf(entry.d_name, token)) names.emplace_back(entry.d_name);
            return true;
        });
        bool whole = listed.has_value();
        bool removedAny = false;
        for (const std::string& name : names) {
            // A file or a link, as a copy makes them; never a folder.
            struct stat info {};
            if (m_os.Fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                whole = whole && errno == ENOENT;
                continue;
            }
            if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
            if (m_os.Unlinkat(folderFd, name.c_str(), 0) != 0) {
                whole = whole && errno == ENOENT;
                continue;
            }
            m_out.removed.push_back(folder + name);
            removedAny = true;
        }
        if (removedAny) m_os.Fsync(folderFd);
        return whole;
    }

    // Reads a dead process's record of folders and removes its temporaries in each
    // folder it names; whether the record may go. A record cut short ends with what
    // it holds whole: a folder was recorded before any temporary was made in it.
    bool ReplayTemporaries(int fd) {
        std::string pending;
        std::string buffer(kChunk, '\0');
        std::uint64_t at = 0;
        bool readFailed = false;
        const auto fill = [&] {
            const ssize_t got =
                RetryOnEintr([&] { return m_os.Pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at)); });
            readFailed = got < 0;
            if (got <= 0) return false;
            pending.append(buffer.data(), static_cast<std::size_t>(got));
            at += static_cast<std::uint64_t>(got);
            return true;
        };
        while (pending.size() < kTemporariesHeader.size() && fill()) {
        }
        if (!pending.starts_with(kTemporariesHeader)) return !readFailed;
        std::size_t used = kTemporariesHeader.size();
        std::string token;
        std::string on;  // the file system of the folder named next
        bool whole = true;
        for (;;) {
            std::string_view key;
            std::string_view value;
            std::size_t length = 0;
            const FieldRead read = ReadField(std::string_view(pending).substr(used), key, value, length);
            if (read == FieldRead::Short) {
                // A field is a path: one longer than a record's limit is not ours.
                if (pending.size() - used > kRecordLimit) break;
                pending.erase(0, used);
                used = 0;
                if (!fill()) break;
                continue;
            }
            if (read == FieldRead::Bad) break;
            if (key == "token" && token.empty() && value.size() == kTokenLength && IsNameLetters(value)) {
                token = value;
            } else if (key == "on") {
                on = value;
            } else if (key == "folder" && !token.empty() && value.starts_with('/')) {
                whole = RemoveTemporariesIn(std::string(value), token, on) && whole;
                on.clear();
            } else if (key == "tree" && !token.empty()) {
                whole = RemoveTree(value, token) && whole;
            }
            used += length;
        }
        return whole && !readFailed;
    }

private:
    // A dead process's temporary folder of a "tree" field, with all it holds;
    // whether its record may go.
    bool RemoveTree(std::string_view text, std::string_view token) {
        FolderMark mark;
        if (!TakeNumbers(text, {&mark.device, &mark.inode, &mark.fsType, &mark.fsId})) return true;
        const std::string path(text);
        // Only a folder under a name that process gave its temporaries.
        if (!path.starts_with('/') || !IsTemporaryOf(FileNameViewOfPath(path), token)) return true;
        bool removed = false;
        const bool done = RemoveTemporaryTree(path, mark, m_os, removed);
        if (removed) m_out.removed.push_back(path);
        return done;
    }

    void RemoveTemporary(const std::string& path) {
        // Only a regular file of the name the program gives its temporaries.
        struct stat info {};
        if (!IsTemporaryName(path) || m_os.Lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
        if (m_os.Unlink(path.c_str()) == 0) m_out.removed.push_back(path);
    }

    Replayed Leave(const std::string& path, std::string reason, Replayed how = Replayed::Left) {
        m_out.left.emplace_back(path, std::move(reason));
        return how;
    }

    // Whether the open file holds the whole old content, or a write that is
    // over: the whole new content of a write not marked failed.
    bool IsWhole(int fd, std::uint64_t size, const RecordedWrite& write) {
        return (!write.failed && size == write.newSize &&
                RegionDigest(fd, write.offset, write.newLength, m_os) == write.newDigest) ||
               (size == write.oldSize && RegionDigest(fd, write.offset, write.oldLength, m_os) == write.oldDigest);
    }

    // A file found under other numbers is the write's own when it lies on the file
    // system the write was on, has a length a torn write leaves, and holds the
    // bytes around the write that it left alone and, at its start, the old or the
    // new bytes. On a file system whose inode numbers last, the same device with
    // another number is another file.
    Identified Identify(int fd, const struct stat& info, const RecordedWrite& write, const FileIdentity& identity) {
        struct statfs fileSystem {};
        if (!S_ISREG(info.st_mode) || m_os.Fstatfs(fd, &fileSystem) != 0) return Identified::Unsure;
        const auto type = static_cast<std::uint64_t>(fileSystem.f_type);
        if (type != identity.type || FileSystemId(fileSystem) != identity.id) return Identified::Unsure;
        if (info.st_dev == write.device && InodeNumbersLast(type)) return Identified::Other;
        const auto size = static_cast<std::uint64_t>(info.st_size);
        if (size < std::min(write.oldSize, write.newSize) || size > std::max(write.oldSize, write.newSize)) {
            return Identified::Unsure;
        }
        const std::uint64_t afterStart = write.offset + write.oldLength;
        if (identity.beforeLength > write.offset ||
            RegionDigest(fd, write.offset - identity.beforeLength, identity.beforeLength, m_os) !=
                identity.beforeDigest ||
            RegionDigest(fd, afterStart, identity.afterLength, m_os) != identity.afterDigest) {
            return Identified::Unsure;
        }
        const auto head = RegionDigest(fd, write.offset, identity.headLength, m_os);
        if (head != identity.oldHeadDigest && head != identity.newHeadDigest) return Identified::Unsure;
        return Identified::Same;
    }

    // The synced copy of the old bytes, open, when it is whole; else why not.
    std::expected<OwnedFd, std::string> WholeCopy(const std::string& copy, const RecordedWrite& write) {
        OwnedFd kept(m_os.Open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0), m_os);
        if (!kept.IsOpen()) return std::unexpected("原内容的副本已不存在");
        struct stat info {};
        if (m_os.Fstat(kept.Get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) != write.oldLength ||
            RegionDigest(kept.Get(), 0, write.oldLength, m_os) != write.oldDigest) {
            return std::unexpected("原内容的副本已损坏");
        }
        return kept;
    }

    // A file the write may have been on but cannot be known for it: left alone,
    // and named at every start (its record and copy kept) until it goes or is
    // whole again, so that the user may put the old bytes back from the copy.
    Replayed Unsure(const std::string& path, const RecordedWrite& write, const std::string& copy) {
        if (auto kept = WholeCopy(copy, write); !kept) return Leave(path, std::move(kept.error()));
        return Leave(
            path,
            "无法确认是写入时的同一文件（文件已被替换，或所在分区已重新挂载），未作改动；原内容副本保留在：" + copy,
            Replayed::Retry);
    }

    // Nothing at the path of a write: done with when the file went from its file
    // system, mounted (its folder, or the nearest one above that is there, lies on
    // it: by its identity, or in a record of the first form by its device number).
    // Where that file system is not mounted now (a share not mounted yet, a card
    // not put back) the record and its copy wait for a start that finds it.
    Replayed Absent(const std::string& path, const RecordedWrite& write, const std::optional<FileIdentity>& identity,
                    const std::string& copy) {
        const Absence absence = WhyAbsent(
            path,
            [&](int fd, const struct stat& info) {
                return identity ? OnFileSystem(fd, identity->type, identity->id, m_os) : info.st_dev == write.device;
            },
            m_os);
        if (absence == Absence::Gone) return Replayed::Done;
        return Leave(path,
                     (absence == Absence::Unmounted ? "所在的分区或共享当前未挂载" : "无法访问其所在的文件夹") +
                         std::string("，未作改动，留待下次启动；原内容副本保留在：") + copy,
                     Replayed::Retry);
    }

    Replayed InPlace(const std::string& path, const RecordedWrite& write, const std::optional<FileIdentity>& identity,
                     const std::string& copy) {
        OwnedFd file(m_os.Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0), m_os);
        if (!file.IsOpen()) {
            if (errno == ENOENT || errno == ENOTDIR) return Absent(path, write, identity, copy);
            // A link is not the file the write was on, which had none.
            if (errno == ELOOP && !identity) return Replayed::Done;
            if (errno == ELOOP) return Unsure(path, write, copy);
            return Leave(path, SystemErrorReason(errno), Replayed::Retry);
        }
        const int fd = file.Get();
        struct stat info {};
        if (m_os.Fstat(fd, &info) != 0) return Leave(path, SystemErrorReason(errno), Replayed::Retry);
        const bool sameNumbers = S_ISREG(info.st_mode) && info.st_dev == write.device && info.st_ino == write.inode;
        // A record of the first form knew its file by these numbers alone.
        if (!sameNumbers && !identity) return Replayed::Done;
        if (S_ISREG(info.st_mode) && IsWhole(fd, static_cast<std::uint64_t>(info.st_size), write)) {
            return Replayed::Done;
        }
        if (!sameNumbers) {
            const Identified identified = Identify(fd, info, write, *identity);
            if (identified == Identified::Other) return Replayed::Done;
            if (identified == Identified::Unsure) return Unsure(path, write, copy);
        }
        // Torn, or failed: the old bytes go back, but only a copy that is whole.
        auto keptFile = WholeCopy(copy, write);
        if (!keptFile) return Leave(path, std::move(keptFile.error()));
        const int kept = keptFile->Get();
        std::string buffer(kChunk, '\0');
        for (std::uint64_t at = 0; at < write.oldLength;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, write.oldLength - at));
            const ssize_t got =
                RetryOnEintr([&] { return m_os.Pread(kept, buffer.data(), want, static_cast<off_t>(at)); });
            if (got <= 0) return Leave(path, "读取失败", Replayed::Retry);
            auto written = WriteToDescriptorAt(
                fd, write.offset + at, std::string_view(buffer.data(), static_cast<std::size_t>(got)), path, m_os);
            if (!written) return Leave(path, FailureReason(written.error()), Replayed::Retry);
            at += static_cast<std::uint64_t>(got);
        }
        if (m_os.Ftruncate(fd, static_cast<off_t>(write.oldSize)) != 0) {
            return Leave(path, SystemErrorReason(errno), Replayed::Retry);
        }
        // The content is what counts: a file system that keeps no times, or
        // refuses them, still has its old bytes back.
        if (write.oldTimes) (void)m_os.Futimens(fd, write.oldTimes->data());
        if (m_os.Fsync(fd) != 0) return Leave(path, SystemErrorReason(errno), Replayed::Retry);
        // The record stays until the write back is known to be whole.
        if (auto closed = file.Close(path); !closed) return Leave(path, FailureReason(closed.error()), Replayed::Retry);
        m_out.restored.push_back(path);
        return Replayed::Restored;
    }

    PosixApi& m_os;
    JournalReplay& m_out;
};

std::vector<std::string> FolderNames(const std::string& folder, PosixApi& os) {
    std::vector<std::string> names;
    (void)ForEachFolderEntry(OwnedFd(os.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), os), os,
                             [&names](const dirent& entry, int) {
                                 names.emplace_back(entry.d_name);
                                 return true;
                             });
    std::ranges::sort(names);
    return names;
}

// A record in the journal opened and locked, when no running process holds it.
OwnedFd OpenUnheldRecord(const std::string& record, PosixApi& os, struct stat& info) {
    OwnedFd file(os.Open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0), os);
    // A record someone holds is a running instance's: not ours to touch.
    if (!file.IsOpen() || os.Flock(file.Get(), LOCK_EX | LOCK_NB) != 0 || os.Fstat(file.Get(), &info) != 0 ||
        info.st_nlink == 0 || !S_ISREG(info.st_mode)) {
        return OwnedFd();
    }
    return file;
}

}  // namespace

JournalReplay ReplayWriteJournal(const std::string& requestedFolder, PosixApi& os) {
    JournalReplay replay;
    const std::string folder =
        WithTrailingSlash(requestedFolder.empty() ? WriteJournal::DefaultFolder() : requestedFolder);
    const std::vector<std::string> names = FolderNames(folder, os);
    Replayer replayer(os, replay);
    bool removedAny = false;
    for (const std::string& name : names) {
        if (!name.ends_with(kRecordSuffix)) continue;
        const std::string record = folder + name;
        const std::string copy = record + std::string(kCopySuffix);
        struct stat info {};
        const OwnedFd file = OpenUnheldRecord(record, os, info);
        if (!file.IsOpen()) continue;
        const int fd = file.Get();
        std::string text;
        if (static_cast<std::size_t>(info.st_size) <= kRecordLimit) {
            text.resize(static_cast<std::size_t>(info.st_size));
            const ssize_t got = os.Pread(fd, text.data(), text.size(), 0);
            text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        }
        const auto fields = ParseRecord(text);
        // A record cut short was never acted on: it only goes.
        if (!fields || replayer.Replay(*fields, copy)) {
            os.Unlink(copy.c_str());
            os.Unlink(record.c_str());
            removedAny = true;
        }
    }
    // A copy whose record is gone belongs to no write.
    for (const std::string& name : names) {
        if (!name.ends_with(std::string(kRecordSuffix) + std::string(kCopySuffix))) continue;
        const std::string record = folder + name.substr(0, name.size() - kCopySuffix.size());
        struct stat info {};
        if (os.Lstat(record.c_str(), &info) != 0 && errno == ENOENT) {
            os.Unlink((folder + name).c_str());
            removedAny = true;
        }
    }
    if (removedAny) (void)SyncFolder(folder, os);

    // The folders where dead processes made temporaries.
    const std::string temporaries = WithTrailingSlash(TemporariesFolderOf(folder));
    bool removedRecord = false;
    for (const std::string& name : FolderNames(temporaries, os)) {
        if (!name.ends_with(kTemporariesSuffix)) continue;
        const std::string record = temporaries + name;
        struct stat info {};
        const OwnedFd file = OpenUnheldRecord(record, os, info);
        if (file.IsOpen() && replayer.ReplayTemporaries(file.Get())) {
            os.Unlink(record.c_str());
            removedRecord = true;
        }
    }
    if (removedRecord) (void)SyncFolder(temporaries, os);
    return replay;
}

std::string JournalReplayNotice(const JournalReplay& replay) {
    if (replay.Empty()) return {};
    std::string text = "上次运行未完成的写入已处理：";
    for (const std::string& path : replay.restored) text += "\n已恢复原内容：" + path;
    for (const std::string& path : replay.removed) text += "\n已删除临时文件：" + path;
    for (const auto& [path, reason] : replay.left) text += "\n未能恢复：" + path + "（" + reason + "）";
    return text;
}

}  // namespace varnel
