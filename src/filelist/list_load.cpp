#include "filelist/list_load.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dos_attributes.h"
#include "platform/owned_fd.h"
#include "utilities/codec.h"
#include "utilities/error.h"
#include "utilities/file_uri.h"
#include "utilities/local_time.h"
#include "utilities/path_routines.h"
#include "utilities/utf8_text.h"

namespace varnel {

namespace {

std::optional<double> LocalTime(const struct statx_timestamp& stamp) { return UnixTimeToLocalOleDate(stamp.tv_sec); }

double OrNoTime(const std::optional<double>& value) { return value.value_or(kNoTime); }

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

// Size, kind and times of an entry. Facts follow a symbolic link to what it points
// at; a broken link keeps its own. Returns 0, or the errno of a path that cannot be
// read (facts unchanged). followedMode, where given, gets the mode of what a link
// leads to, the attribute word's part of the same call (nothing for a broken link).
// isLink, where given, gets whether the path itself is a symbolic link: asked of
// the path first, then of what a link leads to.
int StatEntry(PosixApi& os, int base, const char* target, std::optional<bool> knownFolder, EntryFacts& facts,
              std::optional<mode_t>* followedMode = nullptr, bool* isLink = nullptr) {
    struct statx info {};
    if (isLink != nullptr) {
        if (os.Statx(base, target, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatMask, &info) != 0) return errno;
        *isLink = S_ISLNK(info.stx_mode);
        struct statx followed {};
        if (!*isLink) {
            if (followedMode != nullptr) *followedMode = info.stx_mode;
        } else if (os.Statx(base, target, AT_STATX_SYNC_AS_STAT, kStatMask, &followed) == 0) {
            info = followed;
            if (followedMode != nullptr) *followedMode = info.stx_mode;
        }
    } else if (os.Statx(base, target, AT_STATX_SYNC_AS_STAT, kStatMask, &info) == 0) {
        if (followedMode != nullptr) *followedMode = info.stx_mode;
    } else {
        const int error = errno;
        if (os.Statx(base, target, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatMask, &info) != 0) return error;
    }
    facts.isFolder = knownFolder.value_or(S_ISDIR(info.stx_mode));
    facts.size = facts.isFolder ? 0 : static_cast<std::int64_t>(info.stx_size);
    if (info.stx_mask & STATX_BTIME) facts.created = LocalTime(info.stx_btime);
    facts.modified = LocalTime(info.stx_mtime);
    facts.accessed = LocalTime(info.stx_atime);
    return 0;
}

}  // namespace

EntryFacts ReadEntryFacts(const std::string& path, bool withAttributes, PosixApi& os) {
    EntryFacts facts;
    StatEntry(os, AT_FDCWD, path.c_str(), std::nullopt, facts);
    if (withAttributes) {
        if (auto attributes = GetAttributesOfFile(path, os)) facts.attributes = *attributes;
    }
    return facts;
}

ListLoad::ListLoad(RowStore& store, ListLoadSettings settings, RunControl& control, PosixApi& os)
    : m_store(store), m_settings(std::move(settings)), m_control(control), m_os(os) {
    const ColumnMask c = m_settings.columns;
    m_rowNeeds.stat = (c & (ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Created) |
                            ColumnBit(ListColumn::Modified) | ColumnBit(ListColumn::Accessed))) != 0;
    m_rowNeeds.attributes = (c & ColumnBit(ListColumn::Attributes)) != 0;
    const ExtendedFilterState& x = m_settings.extended;
    if (x.active) {
        m_filterNeeds.stat = x.sizeEnabled || x.dateEnabled;
        m_filterNeeds.attributes = x.attrEnabled || (x.typeEnabled && !x.typeFiles && x.typeStrict);
    }
}

bool ListLoad::Checkpoint() {
    ++m_control.currentRow;
    if (m_control.PollTaskContinue()) return true;
    m_report.stopped = true;
    return false;
}

bool ListLoad::PassesNameFilter(std::string_view name) {
    const auto passes = m_filter.MatchText(name, m_settings.nameFilter);
    if (!passes) {
        // Neither in nor out: the entry is left out and the load says why.
        if (!m_filterError) m_filterError = passes.error();
        ++m_filterErrorCount;
        return false;
    }
    return *passes;
}

ListLoad::EntryRead ListLoad::ReadEntry(PosixApi& os, int dirFd, const char* target, std::optional<bool> isFolder,
                                        Needs needs, std::optional<bool> isLink) {
    EntryRead out;
    out.facts.isFolder = isFolder.value_or(false);
    out.kindRead = isLink.has_value();
    out.isLink = isLink.value_or(false);
    // A walk reads the attribute word relative to the folder it holds: its mode from
    // the entry's one statx, the stored bits by the entry's name.
    const bool attributesInFolder = needs.attributes && dirFd >= 0;
    std::optional<mode_t> followedMode;
    if (needs.stat || attributesInFolder) {
        EntryFacts read = out.facts;
        bool link = false;
        out.error = StatEntry(os, dirFd >= 0 ? dirFd : AT_FDCWD, target, isFolder, read,
                              attributesInFolder ? &followedMode : nullptr, isLink ? nullptr : &link);
        if (!isLink && out.error == 0) {
            out.kindRead = true;
            out.isLink = link;
        }
        // Read for the attributes alone, the other facts are not the row's.
        if (needs.stat) {
            out.facts = read;
            out.statRead = out.error == 0;
        }
    }
    if (attributesInFolder) {
        if (followedMode) {
            out.facts.attributes = GetAttributesOfEntry(dirFd, target, *followedMode, os);
            out.attributesRead = true;
        }
    } else if (needs.attributes) {
        if (auto attributes = GetAttributesOfFile(target, os)) {
            out.facts.attributes = *attributes;
            out.attributesRead = true;
        }
    }
    return out;
}

ListLoad::Needs ListLoad::NeedsOf(bool extended, std::optional<bool> isFolder) const {
    return {m_rowNeeds.stat || (extended && m_filterNeeds.stat) || !isFolder.has_value(),
            m_rowNeeds.attributes || (extended && m_filterNeeds.attributes)};
}

bool ListLoad::AddEntry(std::string_view folder, std::string_view name, int dirFd, std::optional<bool> isFolder,
                        bool bypassFilters, std::optional<bool> isLink) {
    if (!bypassFilters && !PassesNameFilter(name)) return false;
    const bool extended = !bypassFilters && m_settings.extended.active;
    const Needs needs = NeedsOf(extended, isFolder);
    // A walk's entries that need reading are read ahead on the helper threads.
    if (dirFd >= 0 && isFolder && (needs.stat || needs.attributes) &&
        ReadAhead(folder, name, dirFd, *isFolder, isLink.value_or(false))) {
        return true;
    }
    // Rows keep the order they were met in: what is read ahead is added first.
    AddReadAhead(true);
    // The full path is built only for a read by it (a walk reads by name; a path put
    // back by an undo, whose kind is known, is not read at all).
    const bool reads = needs.stat || needs.attributes;
    const std::string path = dirFd >= 0 || !reads ? std::string() : std::string(folder) + std::string(name);
    // A walk's names end in a NUL byte, so they serve as C strings as they are.
    const EntryRead read = ReadEntry(m_os, dirFd, dirFd >= 0 ? name.data() : path.c_str(), isFolder, needs, isLink);
    // A path given to the load that cannot be read is no row: it is told instead.
    if (read.error != 0 && !isFolder.has_value()) {
        m_report.failures.push_back({path, read.error});
        return false;
    }
    return AppendEntry(folder, name, read, extended, dirFd);
}

const ListedFolder& ListLoad::ListedFolderOf(std::string_view folder, int folderFd) {
    // The rows of one folder come one after another: each folder is read once.
    if (!m_listedFolderText || *m_listedFolderText != folder) {
        m_listedFolder = ReadListedFolder(folderFd, std::string(folder), m_os);
        m_listedFolderText = std::string(folder);
    }
    return m_listedFolder;
}

bool ListLoad::AppendEntry(std::string_view folder, std::string_view name, const EntryRead& read, bool extended,
                           int folderFd, bool readFolder) {
    if (extended && !PassesExtendedFilters(m_settings.extended, std::string(folder) + std::string(name), name,
                                           read.facts, m_settings.shortcutTargetExists)) {
        return false;
    }
    RowFacts row;
    row.isFolder = read.facts.isFolder;
    row.size = read.facts.size;
    row.attributes = read.facts.attributes;
    row.created = OrNoTime(read.facts.created);
    row.modified = OrNoTime(read.facts.modified);
    row.accessed = OrNoTime(read.facts.accessed);
    row.statRead = read.statRead;
    row.attributesRead = read.attributesRead;
    row.kindRead = read.kindRead;
    row.isLink = read.isLink;
    m_store.AppendRow(folder, name, row, m_settings.columns, 0,
                      readFolder ? &ListedFolderOf(folder, folderFd) : nullptr);
    ++m_rowsAdded;
    return true;
}

bool ListLoad::ReadAhead(std::string_view folder, std::string_view name, int dirFd, bool isFolder, bool isLink) {
    if (m_filling &&
        (m_filling->entries.size() >= kReadAheadBatch || m_filling->walkFd != dirFd || m_filling->folder != folder)) {
        SubmitReadAhead();
    }
    if (!m_filling) {
        // The batch holds the folder open itself: the walk closes its handle when it
        // leaves the folder, which may be before the batch is read.
        OwnedFd held(m_os.Fcntl(dirFd, F_DUPFD_CLOEXEC, 0), m_os);
        if (!held.IsOpen()) return false;
        m_filling = std::make_unique<ReadAheadBatch>();
        m_filling->folder = std::string(folder);
        m_filling->walkFd = dirFd;
        m_filling->fd = std::move(held);
        m_filling->extended = m_settings.extended.active;
    }
    ReadAheadBatch& batch = *m_filling;
    batch.entries.push_back({static_cast<std::uint32_t>(batch.names.size()), isFolder, isLink});
    batch.names.append(name);
    batch.names.push_back('\0');
    return true;
}

void ListLoad::SubmitReadAhead() {
    if (!m_filling) return;
    if (!m_readAhead) {
        // A walk far ahead of its readers waits for them rather than holding more.
        m_readAhead.emplace(HelperPool::DefaultThreads(), kReadAheadInFlight,
                            [this](std::unique_ptr<ReadAheadBatch> batch) { AddReadBatch(*batch); });
    }
    const Needs needs = NeedsOf(m_filling->extended, true);
    m_filling->read.resize(m_filling->entries.size());
    // Rows read meanwhile go in at once, so that the list fills as the walk goes.
    m_readAhead->Hand([batch = std::move(m_filling), needs, &os = m_os]() mutable {
        for (std::size_t i = 0; i < batch->entries.size(); ++i) {
            const ReadAheadBatch::Entry& entry = batch->entries[i];
            batch->read[i] =
                ReadEntry(os, batch->fd.Get(), batch->names.c_str() + entry.name, entry.isFolder, needs, entry.isLink);
        }
        return std::move(batch);
    });
}

void ListLoad::AddReadBatch(const ReadAheadBatch& batch) {
    for (std::size_t i = 0; i < batch.entries.size(); ++i) {
        const std::string_view name(batch.names.c_str() + batch.entries[i].name);
        AppendEntry(batch.folder, name, batch.read[i], batch.extended, batch.fd.Get());
    }
}

void ListLoad::AddReadAhead(bool all) {
    if (all) SubmitReadAhead();
    if (!m_readAhead) return;
    if (all) {
        m_readAhead->TakeAll();
    } else {
        m_readAhead->TakeReady();
    }
}

bool ListLoad::AddPathToFileList(const std::string& path, std::string_view name, bool bypassFilters,
                                 std::optional<bool> isFolder) {
    const std::string_view ownName = name.empty() ? FileNameViewOfPath(path) : name;
    // Read from the path itself: an undo or an imported list adds many paths.
    return AddEntry(ParentFolderOfPath(path), ownName, -1, isFolder, bypassFilters);
}

bool ListLoad::AddReadPathToFileList(const std::string& path, const EntryFacts& facts, bool attributesRead) {
    const std::string_view name = FileNameViewOfPath(path);
    if (!PassesNameFilter(name)) return false;
    const bool extended = m_settings.extended.active;
    AddReadAhead(true);
    EntryRead read;
    if (!attributesRead && NeedsOf(extended, facts.isFolder).attributes) {
        read = ReadEntry(m_os, -1, path.c_str(), facts.isFolder, {false, true});
    }
    const std::uint32_t attributes = read.facts.attributes;
    read.facts = facts;
    if (!attributesRead) read.facts.attributes = attributes;
    read.statRead = true;
    read.attributesRead = attributesRead || read.attributesRead;
    // Put back by an undo, which reads nothing again: its folder is taken as a run
    // finds it.
    return AppendEntry(ParentFolderOfPath(path), name, read, extended, -1, false);
}

bool ListLoad::LoadPaths(const std::vector<std::string>& paths, bool bypassFilters) {
    for (const std::string& path : paths) {
        AddPathToFileList(WithoutTrailingSlash(path), {}, bypassFilters);
        if (!Checkpoint()) return false;
    }
    return true;
}

bool ListLoad::TraverseFolders(const std::vector<std::string>& folders) {
    if (m_report.walkedFolder.empty() && !folders.empty()) m_report.walkedFolder = folders.front();
    for (const std::string& folder : folders) {
        WalkCounts counts;
        const bool finished = WalkFolder(
            folder, m_settings.walk,
            [this](const WalkEntry& entry) {
                AddEntry(entry.folder, entry.name, entry.folderFd, entry.isFolder, false, entry.isLink);
                return Checkpoint();
            },
            counts, m_os);
        // Every entry met is a row (or filtered out) before the load goes on or ends.
        AddReadAhead(true);
        for (UnreadableFolder& unreadable : counts.unreadable) {
            m_report.failures.push_back({std::move(unreadable.folder), unreadable.error});
        }
        if (!finished) return false;
    }
    return true;
}

bool ListLoad::LoadDroppedPaths(std::vector<std::string> paths) {
    std::vector<std::string> folders;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        struct stat info {};
        if (m_os.Stat(it->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            folders.insert(folders.begin(), *it);
            continue;
        }
        AddPathToFileList(*it);
        if (!Checkpoint()) return false;
    }
    return TraverseFolders(folders);
}

std::string ResolveListedPath(const std::string& line, const std::function<bool(const std::string&)>& exists) {
    if (exists(line)) return line;
    if (auto path = PathOfFileUri(line)) return *path;
    // A list written by an older tool holds GBK bytes, which are not UTF-8; a name
    // really spelled with those bytes was taken above.
    if (IsValidUtf8(line)) return line;
    if (auto decoded = DecodeFromCodec(line, kCodecGbk); decoded && exists(*decoded)) return *decoded;
    return line;
}

bool ListLoad::ImportPathList(const std::vector<std::string>& lines) {
    const auto exists = [this](const std::string& path) {
        struct stat info {};
        return m_os.Lstat(path.c_str(), &info) == 0;
    };
    for (const std::string& line : lines) {
        if (!line.empty()) {
            // A line naming nothing is no row: the load's report counts and names it.
            const std::string path = ResolveListedPath(line, exists);
            // Only an absolute path names something: a relative one has no folder
            // it could be taken from.
            if (path.starts_with('/')) {
                AddPathToFileList(WithoutTrailingSlash(path));
            } else {
                m_report.failures.push_back({path, ENOENT});
            }
        }
        if (!Checkpoint()) return false;
    }
    return true;
}

std::string FilterProblemText(const ListLoad& load) {
    if (load.FilterErrorCount() == 0 || !load.FilterError()) return {};
    return "有 " + std::to_string(load.FilterErrorCount()) + " 个名称无法判断是否符合过滤条件，未载入：" +
           load.FilterError()->message;
}

bool ListLoad::FillColumns(const std::vector<RowStore::RowId>& rows, ColumnMask columns) {
    const bool wantStat = (columns & kStatColumns) != 0;
    const bool wantAttributes = (columns & kAttributeColumns) != 0;
    std::size_t hint = 0;
    for (const RowStore::RowId id : rows) {
        const auto folder = m_store.GetCellTextOf(id, hint, static_cast<int>(ListColumn::Folder));
        const auto name = m_store.GetCellTextOf(id, hint, static_cast<int>(ListColumn::Name));
        std::optional<RowFacts> facts = m_store.FactsOf(id, hint);
        if (folder && name && facts) {
            const std::string path = *folder + *name;
            if (wantStat && !facts->statRead) {
                EntryFacts read;
                if (StatEntry(m_os, AT_FDCWD, path.c_str(), facts->isFolder, read) == 0) {
                    facts->statRead = true;
                    facts->size = read.size;
                    facts->created = OrNoTime(read.created);
                    facts->modified = OrNoTime(read.modified);
                    facts->accessed = OrNoTime(read.accessed);
                }
            }
            if (wantAttributes && !facts->attributesRead) {
                if (auto attributes = GetAttributesOfFile(path, m_os)) {
                    facts->attributes = *attributes;
                    facts->attributesRead = true;
                }
            }
            // A row whose facts cannot be read keeps those cells empty.
            m_store.FillFactsOf(id, hint, *facts, columns);
        }
        if (!Checkpoint()) return false;
    }
    return true;
}

namespace {

std::string FailureLine(const LoadFailure& failure) {
    return failure.path + "：" + MakeSystemError(failure.error, {}).message;
}

}  // namespace

std::string LoadStatusText(double elapsedMilliseconds, std::size_t rowCount, const std::vector<LoadFailure>& failures,
                           std::optional<std::size_t> stoppedWithRows) {
    std::string text;
    if (failures.size() == 1) {
        text = "无法载入 " + FailureLine(failures.front()) + "；";
    } else if (!failures.empty()) {
        text = "有 " + std::to_string(failures.size()) + " 项无法载入，首项 " + FailureLine(failures.front()) + "；";
    }
    if (stoppedWithRows) {
        text += "载入已停止，已载入 " + std::to_string(*stoppedWithRows) + " 行，总耗 ";
    } else {
        text += "载入完毕，总耗 ";
    }
    text += FormatDuration(elapsedMilliseconds);
    // With no rows there is no time per row to tell.
    if (rowCount > 0) text += " 单耗 " + FormatPerRowDuration(elapsedMilliseconds / static_cast<double>(rowCount));
    return text;
}

std::string LoadFailureNotice(const std::vector<LoadFailure>& failures, std::size_t listed) {
    std::string text = "以下 " + std::to_string(failures.size()) + " 项无法载入：";
    for (std::size_t i = 0; i < failures.size() && i < listed; ++i) text += "\r\n" + FailureLine(failures[i]);
    if (failures.size() > listed) text += "\r\n……另有 " + std::to_string(failures.size() - listed) + " 项";
    return text;
}

}  // namespace varnel
