#include "runs/rename_step.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "fileops/copy_move.h"
#include "runs/recorded_transfer.h"
#include "runs/rename_undo.h"
#include "undo/undo_record.h"

namespace varnel {

namespace {

constexpr std::size_t kLongestName = 255;

struct FullWidthForm {
    char ascii;
    std::string_view wide;
};
// In the order they are replaced.
constexpr std::array<FullWidthForm, 9> kFullWidthForms = {{
    {'\\', "\xEF\xBC\xBC"},  // U+FF3C
    {'/', "\xEF\xBC\x8F"},   // U+FF0F
    {':', "\xEF\xBC\x9A"},   // U+FF1A
    {'*', "\xEF\xBC\x8A"},   // U+FF0A
    {'?', "\xEF\xBC\x9F"},   // U+FF1F
    {'<', "\xEF\xBC\x9C"},   // U+FF1C
    {'>', "\xEF\xBC\x9E"},   // U+FF1E
    {'|', "\xEF\xBD\x9C"},   // U+FF5C
    {'"', "\xEF\xBC\x82"},   // U+FF02
}};

std::string_view WideFormOf(char c) {
    for (const FullWidthForm& form : kFullWidthForms) {
        if (form.ascii == c) return form.wide;
    }
    return {};
}

// The bytes SanitizeFileName acts on: those of kFullWidthForms and CR.
constexpr const char* kSanitizedSet = "\\/:*?<>|\"\r";
// The same as a look-up a byte.
constexpr std::array<bool, 256> kSanitizedBytes = [] {
    std::array<bool, 256> table{};
    for (const char* c = kSanitizedSet; *c != '\0'; ++c) table[static_cast<unsigned char>(*c)] = true;
    return table;
}();

// The bytes no file name here may hold: control characters and "/".
constexpr std::array<bool, 256> kProblemBytes = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = true;
    table[0x7F] = true;
    table['/'] = true;
    return table;
}();

}  // namespace

void SanitizeFileName(std::string& name) {
    std::string scratch;
    SanitizeFileName(name, scratch);
}

void SanitizeFileName(std::string& name, std::string& scratch) {
    // Nearly every name is clean: one pass over it, and no copy. The C library's
    // scan for a set of bytes takes many at a time; it stops at a NUL, which a
    // made name may hold, so the scan goes on after one.
    const char* at = name.c_str();
    const char* const end = at + name.size();
    while (true) {
        at += std::strcspn(at, kSanitizedSet);
        if (at == end) return;
        if (*at != '\0') break;
        ++at;
    }
    std::string& out = scratch;
    out.clear();
    out.reserve(name.size() + 8);
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size;) {
        // The bytes up to the next one to act on go over as they are.
        std::size_t next = i;
        while (next < size && !kSanitizedBytes[static_cast<unsigned char>(name[next])]) ++next;
        out.append(name, i, next - i);
        if (next == size) break;
        const char c = name[next];
        i = next + 1;
        if (c == '\r' && i < size && name[i] == '\n') {
            ++i;
            continue;
        }
        const std::string_view wide = WideFormOf(c);
        if (wide.empty()) {
            out += c;
        } else {
            out += wide;
        }
    }
    name.swap(out);
}

std::string FailedStatus(std::string_view reason) {
    std::string status = kStatusFailed;
    if (!reason.empty()) status.append(" ").append(reason);
    return status;
}

std::optional<std::string> FileNameProblem(std::string_view name) {
    if (name == "." || name == "..") return "名称不能是“.”或“..”";
    if (name.size() > kLongestName) return "名称长于 255 字节";
    // One look-up a byte: nearly every name holds none of them.
    const auto found =
        std::find_if(name.begin(), name.end(), [](char c) { return kProblemBytes[static_cast<unsigned char>(c)]; });
    if (found == name.end()) return std::nullopt;
    // Only a caller that skipped SanitizeFileName can get here with a "/".
    return *found == '/' ? "名称含有“/”" : "名称含有控制字符";
}

RenameStep::RenameStep(RunContext& run, RunRows& rows, PosixApi& os)
    : m_run(run), m_rows(rows), m_os(os), m_symbolsEnabled(run.Settings().metaSymbols) {
    m_meta.settings = run.Settings().meta;
    m_meta.symbolsEnabled = &m_symbolsEnabled;
    m_meta.os = &m_os;
    // An execute run records a rename for most of its rows: room for them at once,
    // so the record is not copied as it grows.
    if (m_run.IsExecute() && !m_run.Settings().transferMode) {
        RenameList& renames = m_run.Record().Entries<RenameEntry>();
        renames.reserve(renames.size() + m_rows.Count());
        // Renames back to back keep the kernel's work on the folder together: a
        // large run pays for its own steps between them no more than it must.
        m_queueOn = m_rows.Count() >= kQueueFrom;
        if (m_queueOn) {
            m_queue.reserve(kQueued);
            m_queueResults.reserve(kQueued);
            m_run.SetHeldWork([this] {
                RenameQueued();
                SubmitIdentitiesDue(true);  // read while the run waits
            });
        }
    }
}

void RenameStep::ApplyNewNameToRow(std::size_t row, std::string& newName) {
    const KeptRowPlace* place = m_rows.PlaceInTurn(row);
    if (place == nullptr) return;  // the row has left the list
    // Only a "#" can start a meta-variable; most names need no path for the expansion.
    if (m_symbolsEnabled.load(std::memory_order_relaxed) && newName.find('#') != std::string::npos) {
        MetaExpansionRequest request;
        request.path = place->folder + place->name;
        request.text = newName;
        request.row = static_cast<std::int64_t>(row) + 1;
        auto expanded = ExpandMetaVariables(m_meta, request);
        if (!expanded) {
            FailRow(row, request.path, FailureReason(expanded.error()));
            return;
        }
        newName = std::move(*expanded);
    }
    ApplyMadeNameToRow(row, *place, newName);
}

void RenameStep::ApplyMadeNameToRow(std::size_t row, const RowPlace& place, std::string& newName) {
    SanitizeFileName(newName);
    const bool transfer = m_run.Settings().transferMode;
    if (!m_run.IsExecute()) {
        if (transfer) {
            Transfer(row, place.folder, place.name, newName);
        } else {
            ShowNewName(row, place.folder, place.name, newName);
        }
        return;
    }
    // The row may have left the list while its new name was made: its file is then
    // left alone. Whatever changes the list after this count was read shows in it.
    const std::uint64_t changes = m_rows.ListChanges();
    if (!m_rows.Exists(row)) return;
    transfer ? Transfer(row, place.folder, place.name, newName)
             : Rename(row, place.folder, place.name, newName, place.isFolder, changes);
}

void RenameStep::ShowNewName(std::size_t row, const std::string& folder, const std::string& oldName,
                             const std::string& newName) {
    // The name as it would be, also when equal or empty; a new name that no file
    // can have shows as failed, with the reason (an unchanged one is left alone
    // by execute, whatever it holds, so it shows as it is).
    if (auto problem = newName == oldName ? std::nullopt : FileNameProblem(newName)) {
        MarkFailed(row, folder + oldName, std::move(*problem));
    } else {
        m_rows.SetCell(row, ListColumn::Preview, newName);
    }
}

bool RenameStep::RenameRowFile(std::size_t row, const std::string& newName) {
    // Name, folder and kind in one lookup: a row that leaves the list meanwhile is
    // never renamed under a path without its folder.
    const std::optional<RowPlace> place = m_rows.Place(row);
    if (!place) return false;
    return Rename(row, place->folder, place->name, newName, place->isFolder);
}

bool RenameStep::TransferRowFile(std::size_t row, const std::string& newName) {
    const std::optional<RowPlace> place = m_rows.Place(row);
    if (!place) return false;
    return Transfer(row, place->folder, place->name, newName);
}

bool RenameStep::Rename(std::size_t row, const std::string& folder, const std::string& oldName,
                        const std::string& newName, bool isFolder, std::optional<std::uint64_t> changes) {
    if (!m_run.IsExecute()) {
        ShowNewName(row, folder, oldName, newName);
        return true;
    }
    // Nothing to do: nothing is renamed, recorded or logged.
    if (newName == oldName || newName.empty()) return true;
    // The user's stop gave the row up inside (a read of its content for the name
    // cut short): the name made of it is not taken.
    if (m_run.Stopped()) return false;
    if (auto problem = FileNameProblem(newName)) {
        FailRow(row, folder + oldName, std::move(*problem));
        return false;
    }
    // A folder is renamed at once: the rows under it must name it as it is now.
    if (m_queueOn && changes && !isFolder) {
        Queue(row, folder, oldName, newName, *changes);
        return true;
    }
    RenameQueued();  // the renames made before this one come first
    // What was renamed inside a folder (listed before it) is read before the
    // folder's rename takes its path away.
    if (isFolder) ReadIdentitiesUnder(folder + oldName + "/");
    // Through the folder held open: a run renames many names of one folder.
    const int folderFd = m_folder.Get(folder);
    return Renamed(row, folder, oldName, newName, isFolder, folderFd,
                   MoveNameNoReplace(folderFd, folder, oldName, newName, m_os), false);
}

bool RenameStep::Renamed(std::size_t row, const std::string& folder, const std::string& oldName,
                         const std::string& newName, bool isFolder, int folderFd,
                         const std::expected<void, Error>& moved, bool queued) {
    if (!moved) {
        MarkFailed(row, folder + oldName, FailureReason(moved.error()), queued);
        return false;
    }
    m_rows.SetCell(row, ListColumn::Name, newName);
    // The rows under a renamed folder are renamed later in the run: they must name it as it is now.
    if (isFolder) m_rows.FollowFolderMove(folder + oldName, folder + newName);
    // The entries of one folder share its path.
    if (m_recordFolder.str() != folder) m_recordFolder = SharedText(folder);
    m_run.Record().Entries<RenameEntry>().push_back({newName, oldName, m_recordFolder, isFolder, PathIdentity{}});
    RecordIdentity(folderFd, newName);
    if (!queued) SubmitIdentitiesDue(false);  // RenameQueued hands a group's over after it
    return true;
}

void RenameStep::Queue(std::size_t row, const std::string& folder, const std::string& oldName,
                       const std::string& newName, std::uint64_t changes) {
    if (!m_queue.empty() && m_queueFolder != folder) RenameQueued();
    if (m_queue.empty()) {
        m_queueFolder = folder;
        m_queueFd = m_folder.Get(folder);
        m_queueChanges = changes;
        m_queueStart = std::chrono::steady_clock::now();
    }
    m_queue.push_back({row, oldName, newName});
    if (m_queue.size() >= kQueued) {
        RenameQueued();
    } else if (std::chrono::steady_clock::now() - m_queueStart >= kQueueFor) {
        // A name maker that takes its time holds neither the renames nor the
        // reads of what they renamed back.
        RenameQueued();
        SubmitIdentitiesDue(true);
    }
}

void RenameStep::RenameQueued() {
    // Once at a time: a checkpoint reached inside a rename waits for no other.
    if (m_queue.empty() || m_renamingQueued) return;
    m_renamingQueued = true;
    // Each row is looked for again only when the list changed since the first was
    // found still there.
    const bool recheck = m_rows.ListChanges() != m_queueChanges;
    m_queueResults.clear();
    for (const QueuedRename& queued : m_queue) {
        if (recheck && !m_rows.Exists(queued.row)) {
            m_queueResults.emplace_back(std::nullopt);
            continue;
        }
        m_queueResults.emplace_back(MoveNameNoReplace(m_queueFd, m_queueFolder, queued.oldName, queued.newName, m_os));
    }
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        const QueuedRename& queued = m_queue[i];
        if (m_queueResults[i]) {
            Renamed(queued.row, m_queueFolder, queued.oldName, queued.newName, false, m_queueFd, *m_queueResults[i],
                    true);
        }
    }
    m_queue.clear();
    m_renamingQueued = false;
    SubmitIdentitiesDue(false);
}

void RenameStep::RecordIdentity(int folderFd, const std::string& newName) {
    // Which object now bears the new name, so that undo renames back only that one.
    RenameList& renames = m_run.Record().Entries<RenameEntry>();
    if (m_rows.Count() < IdentityReader::kBackgroundFrom) {
        auto identity = folderFd >= 0 ? ReadPathIdentityAt(folderFd, newName.c_str(), m_os)
                                      : ReadPathIdentity(m_recordFolder + newName, m_os);
        renames.SetIdentity(renames.size() - 1, identity.value_or(PathIdentity{}));
        return;
    }
    if (m_batch.empty()) m_batchStart = std::chrono::steady_clock::now();
    if (m_batchFolders.empty() || m_batchFolders.back().data() != m_recordFolder.data()) {
        m_batchFolders.push_back(m_recordFolder);
    }
    m_batch.push_back({m_recordFolder, newName});
    m_batchEntries.push_back(renames.size() - 1);
    if (m_batch.size() >= kReadAtOnce) SubmitIdentityBatch();
}

void RenameStep::SubmitIdentitiesDue(bool now) {
    if (m_batch.empty()) return;
    if (now || std::chrono::steady_clock::now() - m_batchStart >= kReadWithin) SubmitIdentityBatch();
}

void RenameStep::StoreIdentities(const IdentityBatch& batch) {
    // A record taken from the run already is left alone.
    RenameList& renames = m_run.Record().Entries<RenameEntry>();
    const std::vector<std::size_t>& entries = m_inFlight.front().entries;
    for (std::size_t i = 0; i < entries.size() && i < batch.identities.size(); ++i) {
        if (entries[i] < renames.size()) renames.SetIdentity(entries[i], batch.identities[i]);
    }
    m_inFlight.pop_front();
}

void RenameStep::SubmitIdentityBatch() {
    if (!m_reader) {
        // A run hands names over as it renames them and keeps every batch on its way.
        m_reader = std::make_unique<IdentityReader>(m_os, std::numeric_limits<std::size_t>::max(),
                                                    [this](IdentityBatch batch) { StoreIdentities(batch); });
    }
    m_inFlight.push_back({std::move(m_batchEntries), std::move(m_batchFolders)});
    // What is read already goes into the record now, so nothing piles up.
    m_reader->Submit(std::move(m_batch));
    m_batch.clear();
    m_batchEntries.clear();
    m_batchFolders.clear();
    m_batch.reserve(kReadAtOnce);
    m_batchEntries.reserve(kReadAtOnce);
}

void RenameStep::FinishIdentities() {
    if (!m_batch.empty()) SubmitIdentityBatch();
    if (m_reader) m_reader->TakeAll();
}

void RenameStep::ReadIdentitiesUnder(const std::string& path) {
    const auto under = [&path](const std::vector<SharedText>& folders) {
        return std::ranges::any_of(folders, [&path](const SharedText& folder) { return folder.starts_with(path); });
    };
    if (under(m_batchFolders) ||
        std::ranges::any_of(m_inFlight, [&under](const InFlight& batch) { return under(batch.folders); })) {
        FinishIdentities();
    }
}

RenameStep::~RenameStep() {
    RenameQueued();
    if (m_queueOn) m_run.SetHeldWork({});
    FinishIdentities();
}

bool RenameStep::Transfer(std::size_t row, const std::string& folder, const std::string& oldName,
                          const std::string& newName) {
    RenameQueued();
    const std::string& transferFolder = m_run.Settings().transferFolder;
    const std::string originalPath = folder + oldName;
    if (auto problem = FileNameProblem(newName); problem && !newName.empty()) {
        FailRow(row, originalPath, std::move(*problem));
        return false;
    }
    if (!m_run.IsExecute()) {
        m_rows.SetCell(row, ListColumn::Preview, kTransferPreviewPrefix + transferFolder + newName);
        return true;
    }
    if (newName.empty()) return true;
    if (m_run.Stopped()) return false;  // the row was given up inside, as in Rename
    if (transferFolder.empty()) {
        FailRow(row, originalPath, kNoTransferFolder);
        return false;
    }
    const std::string newPath = transferFolder + newName;
    // The source always stays where it is: a transfer copies.
    auto copied = TransferPathRecorded(m_run, originalPath, newPath, true, m_os);
    if (!copied) {
        FailRow(row, originalPath, std::move(copied.error()));
        return false;
    }
    m_rows.SetCell(row, ListColumn::Folder, transferFolder);
    m_rows.SetCell(row, ListColumn::Name, newName);
    // A folder copied onto one of the same name in part: the row says what arrived
    // and what was left (each left path is in the failure log).
    if (!copied->partial.empty()) m_rows.SetCell(row, ListColumn::Preview, copied->partial);
    return true;
}

void RenameStep::FailRow(std::size_t row, const std::string& path, std::string reason) {
    // The log lists the rows in their order: the renames made before come first.
    RenameQueued();
    MarkFailed(row, path, std::move(reason));
}

void RenameStep::MarkFailed(std::size_t row, const std::string& path, std::string reason, bool afterStop) {
    // A row the user's stop gave up inside (a copy or a content read cut short) is
    // no failure: it stays as the rows not reached.
    if (m_run.IsExecute() && m_run.Stopped() && !afterStop) return;
    m_rows.SetCell(row, ListColumn::Preview, FailedStatus(reason));
    if (m_run.IsExecute()) m_run.LogFailure(path, std::move(reason));
}

}  // namespace varnel
