/*
 * Keeps the rows of the file list. Each row has a compact record: where its name lies in the name
 * chunks, an interned folder id, an id that grows with each append, and a mask of filled columns
 * and flags. Side arrays for stats, attributes, icons and preview cells exist only once some row
 * needs them. One shared mutex guards everything: readers take it shared, writers take it
 * exclusive, and every *Locked helper expects the caller to hold it. Rows are named by index, or
 * by id plus a hint index. Written cells are reported through the change listener.
 */
#include "filelist/row_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "utilities/path_routines.h"

namespace varnel {

namespace {

// The row id fills the bits above the low eight and the column fills the low eight, so id 5 with
// column 3 gives 0x503. Keys stay distinct only for columns below 256.
std::uint64_t OverrideKey(RowStore::RowId id, int column) {
    return (static_cast<std::uint64_t>(id) << 8) | static_cast<std::uint64_t>(column);
}

bool IsFormattedColumn(int column) { return column >= kFirstFactColumn && column <= kLastFactColumn; }

}  // namespace

RowStore::RowStore() = default;

void RowStore::SetFormatters(CellFormatters formatters) {
    std::unique_lock lock(m_mutex);
    m_formatters = std::move(formatters);
}

void RowStore::SetChangeListener(std::function<void(std::size_t, std::size_t, int)> listener) {
    std::unique_lock lock(m_mutex);
    m_changeListener = std::move(listener);
}

std::size_t RowStore::RowCount() const {
    std::shared_lock lock(m_mutex);
    return m_rows.size();
}

// A name's place holds its chunk number in the high 32 bits and its offset in the low 32, so chunk
// 2 at offset 100 is (2 << 32) | 100. StoreName splits a place back the same way.
std::string_view RowStore::NameOf(const Row& row) const {
    return m_names.View((static_cast<TextChunks::Place>(row.nameChunk) << 32) | row.nameOffset, row.nameLength);
}

void RowStore::StoreName(Row& row, std::string_view name) {
    const TextChunks::Place at = m_names.Store(name);
    row.nameChunk = static_cast<std::uint16_t>(at >> 32);
    row.nameOffset = static_cast<std::uint32_t>(at);
    row.nameLength = static_cast<std::uint32_t>(name.size());
}

// Empty both for a row past the end of the cell array and for a cell of length 0. The cell array
// stays shorter than the rows until a preview reaches them.
std::string_view RowStore::PreviewOf(std::size_t row) const {
    if (row >= m_previewCells.size() || m_previewCells[row].length == 0) return {};
    const PreviewCell& cell = m_previewCells[row];
    return m_previewTexts.View(PlaceOf(cell), cell.length);
}

template <typename Array, typename Value>
void RowStore::Cover(Array& array, const Value& fill, std::size_t rows) {
    rows = std::min(rows, m_rows.size());
    while (array.size() < rows) array.push_back(fill);
}

void RowStore::CopyRowLocked(std::size_t to, std::size_t from) {
    m_rows[to] = m_rows[from];
    if (!m_stats.empty()) m_stats[to] = m_stats[from];
    if (!m_attributes.empty()) m_attributes[to] = m_attributes[from];
    if (!m_icons.empty()) m_icons[to] = m_icons[from];
    // Rows move only down the list here (or the cells hold every row).
    if (to < m_previewCells.size())
        m_previewCells[to] = from < m_previewCells.size() ? m_previewCells[from] : PreviewCell{};
}

// Returns the entry whose text and reading both match; stored texts always end in a slash. One
// text can have several entries, one per distinct reading, hence equal_range. A null `listed`
// matches the default, unread reading.
std::uint32_t RowStore::InternFolder(std::string_view folder, const ListedFolder* listed) {
    // A folder entry serves a folder read as `listed` (both unread alike).
    const ListedFolder unread;
    const ListedFolder& wanted = listed != nullptr ? *listed : unread;
    const auto serves = [&](std::uint32_t id) { return m_listedFolders[id] == wanted; };
    // Loads add the rows of one folder in a row: the last folder answers most calls.
    const bool hasSlash = !folder.empty() && folder.back() == '/';
    // The fast path needs the caller's text to end in a slash already, as every stored text does.
    // A text without one skips it and is looked up after the slash is added.
    if (m_lastFolderId < m_folders.size() && hasSlash && m_folders[m_lastFolderId] == folder &&
        serves(m_lastFolderId)) {
        return m_lastFolderId;
    }
    std::string withSlash = hasSlash ? std::string() : WithTrailingSlash(folder);
    const std::string_view text = hasSlash ? folder : std::string_view(withSlash);
    for (auto [at, end] = m_folderIds.equal_range(text); at != end; ++at) {
        if (!serves(at->second)) continue;
        m_lastFolderId = at->second;
        return at->second;
    }
    const auto id = static_cast<std::uint32_t>(m_folders.size());
    m_folders.push_back(hasSlash ? std::string(folder) : std::move(withSlash));
    m_listedFolders.push_back(wanted);
    m_folderIds.emplace(m_folders.back(), id);
    m_lastFolderId = id;
    return id;
}

// Appends at the end with the next id, so ids rise along the list until a reordering. The icon,
// stat and attribute arrays are created only when a row brings a non-default value. Once they
// exist, every appended row extends them.
std::size_t RowStore::AppendRow(std::string_view folder, std::string_view name, const RowFacts& facts,
                                ColumnMask filled, std::uint16_t icon, const ListedFolder* listed) {
    std::unique_lock lock(m_mutex);
    Row row{};
    StoreName(row, name);
    row.folderId = InternFolder(folder, listed);
    row.id = m_nextId++;
    row.filled = static_cast<ColumnMask>((filled & ~kFlags) | FactFlags(facts));
    m_rows.push_back(row);
    const std::size_t index = m_rows.size() - 1;
    if (icon != 0 || !m_icons.empty()) {
        Cover(m_icons, std::uint16_t{0});
        m_icons[index] = icon;
    }
    StoreFacts(index, facts);
    return index;
}

void RowStore::DeleteRow(std::size_t row) { DeleteRows({row}); }

// Sorting and removing duplicates lets one pass step through the doomed indexes in turn; indexes
// past the end are never met and so are ignored. Kept rows slide down to close the gaps. For rows
// 0 to 4 and {3, 1, 3}, the list becomes {1, 3}, and rows 0, 2 and 4 end at 0, 1 and 2.
void RowStore::DeleteRows(std::vector<std::size_t> rows) {
    std::unique_lock lock(m_mutex);
    m_placeChanges.fetch_add(1, std::memory_order_release);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            // A deleted row's overrides go with it. Its preview bytes stay in the chunks and are
            // counted as given up, for CompactPreviewsLocked to reclaim.
            for (int column = kFirstFactColumn; column <= kLastFactColumn; ++column) {
                m_cellOverrides.erase(OverrideKey(m_rows[i].id, column));
            }
            if (i < m_previewCells.size()) m_previewWaste += m_previewCells[i].length;
            ++next;
            continue;
        }
        if (kept != i) CopyRowLocked(kept, i);
        ++kept;
    }
    m_rows.truncate(kept);
    m_stats.truncate(kept);
    m_attributes.truncate(kept);
    m_icons.truncate(kept);
    m_previewCells.truncate(kept);
    CompactPreviewsLocked();
}

void RowStore::Clear() {
    std::unique_lock lock(m_mutex);
    m_placeChanges.fetch_add(1, std::memory_order_release);
    m_rows.clear();
    m_stats.clear();
    m_attributes.clear();
    m_icons.clear();
    // The text chunks of the usual size that this list filled stay for the next load.
    m_names.Clear();
    m_folders.clear();
    m_listedFolders.clear();
    m_folderIds.clear();
    // UINT32_MAX makes InternFolder's fast path fail until a folder is interned again. The new
    // generation makes every KeptRowPlace copy its folder afresh, even though the same folder ids
    // come back.
    m_lastFolderId = UINT32_MAX;
    ++m_folderGeneration;
    m_previewCells.clear();
    m_previewTexts.Clear();
    m_previewRoom = 0;
    m_previewWaste = 0;
    m_cellOverrides.clear();
}

RowStore::RowId RowStore::IdOf(std::size_t row) const {
    std::shared_lock lock(m_mutex);
    return row < m_rows.size() ? m_rows[row].id : 0;
}

std::vector<RowStore::RowId> RowStore::RowIds(std::size_t first, std::size_t count) const {
    std::shared_lock lock(m_mutex);
    std::vector<RowId> ids;
    if (first >= m_rows.size()) return ids;
    const std::size_t last = first + std::min(count, m_rows.size() - first);
    ids.reserve(last - first);
    for (std::size_t row = first; row < last; ++row) ids.push_back(m_rows[row].id);
    return ids;
}

// When the ids of the range are consecutive, only the first id and the count are returned. Rows 10
// to 13 with ids 50, 51, 52, 53 give InTurn(50, 4). If row 12 held id 60, the check stops there
// and all four ids are listed.
RowIdList RowStore::RowIdsForRun(std::size_t first, std::size_t count) const {
    std::shared_lock lock(m_mutex);
    if (first >= m_rows.size()) return {};
    const std::size_t last = first + std::min(count, m_rows.size() - first);
    const RowId firstId = m_rows[first].id;
    bool inTurn = true;
    for (std::size_t row = first + 1; inTurn && row < last; ++row) inTurn = m_rows[row].id == firstId + (row - first);
    if (inTurn) return RowIdList::InTurn(firstId, last - first);
    std::vector<RowId> ids;
    ids.reserve(last - first);
    for (std::size_t row = first; row < last; ++row) ids.push_back(m_rows[row].id);
    return RowIdList(std::move(ids));
}

std::optional<std::size_t> RowStore::FindRow(RowId id, std::size_t hint) const {
    std::shared_lock lock(m_mutex);
    return FindRowLocked(id, hint);
}

std::optional<std::string> RowStore::GetCellTextOf(RowId id, std::size_t& hint, int column) const {
    std::shared_lock lock(m_mutex);
    const auto row = FindRowLocked(id, hint);
    if (!row) return std::nullopt;
    hint = *row;
    return CellText(*row, column);
}

bool RowStore::SetCellTextOf(RowId id, std::size_t& hint, int column, std::string_view text) {
    std::unique_lock lock(m_mutex);
    const auto row = FindRowLocked(id, hint);
    if (!row) return false;
    hint = *row;
    if (column >= 0 && column < kListColumnCount) SetCellAndNotify(*row, column, text);
    return true;
}

void RowStore::GetCellTextsOf(std::span<const RowId> ids, std::size_t& hint, int column,
                              std::vector<std::optional<std::string>>& texts) const {
    // The texts already in `texts` keep their buffers: a run reading block after
    // block allocates nothing for them.
    texts.resize(ids.size());
    std::shared_lock lock(m_mutex);
    // Each lookup starts at the row after the last one found, where the next id usually is, so a
    // block in list order hits the hint check every time. Ids no longer present give nullopt, and
    // `hint` ends at the last row found.
    std::size_t next = hint;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto row = FindRowLocked(ids[i], next);
        if (!row) {
            texts[i].reset();
            continue;
        }
        hint = *row;
        next = *row + 1;
        std::string& text = texts[i] ? *texts[i] : texts[i].emplace();
        if (const auto stored = StoredCellText(*row, column)) {
            text.assign(*stored);
        } else {
            text = CellText(*row, column);
        }
    }
}

// Calls `write` for each id found and reports the written rows to the listener as runs of adjacent
// rows; ids not found are skipped. Writing rows 5, 6, 7 and then 12, 13 reports (5, 7) and then
// (12, 13), each run once.
template <typename IdAt, typename Write>
void RowStore::SetCellBlockLocked(std::size_t count, const IdAt& idAt, const Write& write, std::size_t& hint,
                                  int column) {
    // The rows written since the listener was last told: [told, next).
    std::size_t told = hint;
    std::size_t next = hint;
    const auto tell = [&] {
        if (m_changeListener && next > told) m_changeListener(told, next - 1, column);
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Rows go down the list: the next row is almost always just after the last.
        const RowId id = idAt(i);
        std::optional<std::size_t> row;
        if (next < m_rows.size() && m_rows[next].id == id) {
            row = next;
        } else {
            row = FindRowLocked(id, next);
            if (!row) continue;
        }
        // A jump ends the current run: what was written so far is reported, and a new run starts
        // at this row.
        if (*row != next) {
            tell();
            told = *row;
        }
        write(*row, i);
        hint = *row;
        next = *row + 1;
    }
    tell();
}

void RowStore::SetCellTextsOf(std::span<const RowId> ids, std::size_t& hint, int column,
                              std::span<const std::string> texts) {
    if (column < 0 || column >= kListColumnCount) return;
    std::unique_lock lock(m_mutex);
    SetCellBlockLocked(
        std::min(ids.size(), texts.size()), [&](std::size_t i) { return ids[i]; },
        [&](std::size_t row, std::size_t i) { SetCellLocked(row, column, texts[i]); }, hint, column);
}

// Preview texts take the block path, which can store a whole block in one copy. `rowsToCome` is
// how many rows are expected after this block and only sizes the reservation.
void RowStore::SetCellTextsOf(std::span<const RowId> ids, std::size_t& hint, int column, const PackedTexts& texts,
                              std::size_t rowsToCome) {
    if (column < 0 || column >= kListColumnCount) return;
    ids = ids.first(std::min(ids.size(), texts.size()));
    std::unique_lock lock(m_mutex);
    if (column == ColumnIndex(ListColumn::Preview)) {
        SetPreviewBlockLocked(ids, hint, texts, rowsToCome);
        return;
    }
    SetCellBlockLocked(
        ids.size(), [&](std::size_t i) { return ids[i]; },
        [&](std::size_t row, std::size_t i) { SetCellLocked(row, column, texts[i]); }, hint, column);
}

void RowStore::SetPreviewBlockLocked(std::span<const RowId> ids, std::size_t& hint, const PackedTexts& texts,
                                     std::size_t rowsToCome) {
    const auto idAt = [&](std::size_t i) { return ids[i]; };
    const int column = ColumnIndex(ListColumn::Preview);
    // A preview again over rows that hold texts: each text over the old one where it fits.
    const std::optional<std::size_t> first = ids.empty() ? std::nullopt : FindRowLocked(ids[0], hint);
    // Per-row writes are used when the block has no bytes, its first id is gone, or that first row
    // already shows a preview. The single copy below therefore serves only blocks whose first row
    // is seen for the first time.
    if (texts.Bytes() == 0 || !first || !PreviewOf(*first).empty()) {
        SetCellBlockLocked(
            ids.size(), idAt, [&](std::size_t row, std::size_t i) { SetPreviewLocked(row, texts[i]); }, hint, column);
        return;
    }
    // A first preview of these rows: the block's texts stored with one copy, each
    // cell pointing at its own. The bytes of a row gone, or of a text written over
    // an old one after all, are room given up.
    if (m_previewTexts.Room() < texts.Bytes()) {
        // `ids` is not empty here, since its first row was found. The bytes each row gets are the
        // block's average plus one, so 60 bytes over 3 rows reserves 21 a row.
        ReservePreviewsLocked(*first, ids.size() + rowsToCome, texts.Bytes() / ids.size() + 1);
    }
    // Every cell of the block points at this place plus its text's start within All(). With texts
    // of 10, 20 and 30 bytes, the third starts 30 bytes in.
    const TextChunks::Place stored = m_previewTexts.Store(texts.All());
    m_previewRoom += texts.Bytes();
    std::size_t used = 0;
    std::size_t givenUp = 0;
    SetCellBlockLocked(
        ids.size(), idAt,
        [&](std::size_t row, std::size_t i) {
            if (row >= m_previewCells.size()) Cover(m_previewCells, PreviewCell{}, row + 1);
            const std::string_view text = texts[i];
            PreviewCell& cell = m_previewCells[row];
            // An old cell at least as long is written over in place. The block's copy of this text
            // is then left unused, and the old cell's spare tail is given up.
            if (text.size() <= cell.length && cell.length != 0) {
                m_previewTexts.Overwrite(PlaceOf(cell), text);
                givenUp += cell.length - text.size();
                cell.length = static_cast<std::uint32_t>(text.size());
                return;
            }
            givenUp += cell.length;
            cell = CellAt(stored + texts.Start(i), text.size());
            used += text.size();
        },
        hint, column);
    // Block bytes never pointed at are waste. Texts of 10, 20 and 30 bytes with the last row gone
    // use 30 of the 60 bytes and add 30.
    m_previewWaste += givenUp + (texts.Bytes() - used);
    CompactPreviewsLocked();
}

void RowStore::ReservePreviewsLocked(std::size_t first, std::size_t rows, std::size_t bytesEach) {
    // `rows` is clipped to the rows from `first` to the end. With first 1000, 500 rows, 21 bytes
    // each and 1200 rows in all, 200 * 21 * 3 / 2 = 6300 bytes are reserved.
    rows = std::min(rows, m_rows.size() - std::min(first, m_rows.size()));
    // Later rows tend to have longer names (their numbers grow): half as much again.
    m_previewTexts.Reserve(rows * bytesEach * 3 / 2);
    // Cells are taken whole only for a preview that fills huge pages with them.
    if (rows * sizeof(PreviewCell) >= kHugePageBytes) m_previewCells.reserve(first + rows);
}

std::optional<RowPlace> RowStore::PlaceOf(RowId id, std::size_t& hint) const {
    std::shared_lock lock(m_mutex);
    const auto row = FindRowLocked(id, hint);
    if (!row) return std::nullopt;
    hint = *row;
    return PlaceLocked(*row);
}

std::optional<RowPlace> RowStore::Place(std::size_t row) const {
    std::shared_lock lock(m_mutex);
    if (row >= m_rows.size()) return std::nullopt;
    return PlaceLocked(row);
}

RowPlace RowStore::PlaceLocked(std::size_t row) const {
    const Row& r = m_rows[row];
    return RowPlace{std::string(NameOf(r)), m_folders[r.folderId], (r.filled & kFolderFlag) != 0, LinkOf(r.filled),
                    m_listedFolders[r.folderId]};
}

bool RowStore::ReadPlaceOf(RowId id, std::size_t& hint, KeptRowPlace& where) const {
    std::shared_lock lock(m_mutex);
    const auto row = FindRowLocked(id, hint);
    if (!row) return false;
    hint = *row;
    ReadPlaceLocked(m_rows[*row], where);
    return true;
}

// Stops at the shortest of the three spans. found[i] is 1 where where[i] was filled, and 0 where
// the id is gone and where[i] was left as it was.
void RowStore::ReadPlacesOf(std::span<const RowId> ids, std::size_t& hint, std::span<KeptRowPlace> where,
                            std::span<std::uint8_t> found) const {
    std::shared_lock lock(m_mutex);
    std::size_t next = hint;
    for (std::size_t i = 0; i < ids.size() && i < where.size() && i < found.size(); ++i) {
        const auto row = FindRowLocked(ids[i], next);
        found[i] = row ? 1 : 0;
        if (!row) continue;
        hint = *row;
        next = *row + 1;
        ReadPlaceLocked(m_rows[*row], where[i]);
    }
}

void RowStore::ReadPlaceLocked(const Row& row, KeptRowPlace& where) const {
    where.name.assign(NameOf(row));
    where.isFolder = (row.filled & kFolderFlag) != 0;
    where.link = LinkOf(row.filled);
    // The folder text and reading, the costly copies, are refreshed only when the row's folder id
    // or the store's generation differs from what `where` holds. Reusing one KeptRowPlace over the
    // rows of one folder copies that folder once.
    if (where.folderId != row.folderId || where.generation != m_folderGeneration) {
        where.folder = m_folders[row.folderId];
        where.listedFolder = m_listedFolders[row.folderId];
        where.folderId = row.folderId;
        where.generation = m_folderGeneration;
    }
}

std::optional<RowFacts> RowStore::FactsOf(RowId id, std::size_t& hint) const {
    std::shared_lock lock(m_mutex);
    const auto row = FindRowLocked(id, hint);
    if (!row) return std::nullopt;
    hint = *row;
    return FactsOfRow(*row);
}

std::optional<std::size_t> RowStore::FindRowLocked(RowId id, std::size_t hint) const {
    if (hint < m_rows.size() && m_rows[hint].id == id) return hint;
    // Ids grow along the list while rows are only appended and deleted, so a binary
    // search finds the row; after a reordering it may not, and a scan does.
    std::size_t low = 0;
    std::size_t high = m_rows.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_rows[middle].id < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // With ids 1, 2, 4, 7, searching for id 4 ends at row 2. Only an exact match is returned;
    // anything else falls through to the scan.
    if (low < m_rows.size() && m_rows[low].id == id) return low;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].id == id) return row;
    }
    return std::nullopt;
}

// Once m_stats exists, AppendRow extends it for each new row, so any row index is in range. Before
// that, every row reads as kNoStatFacts.
const RowStore::StatFacts& RowStore::StatsOf(std::size_t row) const {
    return m_stats.empty() ? kNoStatFacts : m_stats[row];
}

std::uint32_t RowStore::AttributesOf(std::size_t row) const { return m_attributes.empty() ? 0 : m_attributes[row]; }

void RowStore::StoreFacts(std::size_t row, const RowFacts& facts) {
    // While every row's facts are the defaults (nothing read), no array holds them.
    const bool statDefaults =
        facts.size == 0 && std::isnan(facts.created) && std::isnan(facts.modified) && std::isnan(facts.accessed);
    // After the first row with non-default stats creates the array, every later row is written
    // too, default or not, so the array keeps pace with the rows.
    if (!statDefaults || !m_stats.empty()) {
        Cover(m_stats, kNoStatFacts);
        m_stats[row] = {facts.size, facts.created, facts.modified, facts.accessed};
    }
    if (facts.attributes != 0 || !m_attributes.empty()) {
        Cover(m_attributes, std::uint32_t{0});
        m_attributes[row] = facts.attributes;
    }
}

RowFacts RowStore::FactsOfRow(std::size_t row) const {
    const Row& r = m_rows[row];
    const StatFacts& stats = StatsOf(row);
    return RowFacts{stats.size,
                    AttributesOf(row),
                    stats.created,
                    stats.modified,
                    stats.accessed,
                    (r.filled & kFolderFlag) != 0,
                    (r.filled & kStatReadFlag) != 0,
                    (r.filled & kAttributesReadFlag) != 0,
                    (r.filled & kKindReadFlag) != 0,
                    (r.filled & kLinkFlag) != 0};
}

// Name, folder and preview texts live in the store and come back as views, with no formatting.
// nullopt means the column must be formatted. A row without a preview gives an empty view, not
// nullopt.
std::optional<std::string_view> RowStore::StoredCellText(std::size_t row, int column) const {
    if (column == ColumnIndex(ListColumn::Name)) return NameOf(m_rows[row]);
    if (column == ColumnIndex(ListColumn::Folder)) return m_folders[m_rows[row].folderId];
    if (column == ColumnIndex(ListColumn::Preview)) {
        return PreviewOf(row);
    }
    return std::nullopt;
}

// Precedence runs from the stored text, to an override set by SetCellText, to the formatted fact
// when the column is marked filled. Columns outside the fact range, unfilled columns and missing
// formatters give an empty string.
std::string RowStore::CellText(std::size_t index, int column) const {
    if (const auto stored = StoredCellText(index, column)) return std::string(*stored);
    if (!IsFormattedColumn(column)) return {};
    const Row& row = m_rows[index];
    if (!m_cellOverrides.empty()) {
        if (const auto found = m_cellOverrides.find(OverrideKey(row.id, column)); found != m_cellOverrides.end()) {
            return found->second;
        }
    }
    if ((row.filled & ColumnBit(static_cast<ListColumn>(column))) == 0) return {};
    const StatFacts& facts = StatsOf(index);
    switch (static_cast<ListColumn>(column)) {
        case ListColumn::Size: return m_formatters.size ? m_formatters.size(facts.size) : std::string();
        case ListColumn::Type:
            if (row.filled & kFolderFlag) return "文件夹";
            return m_formatters.typeDescription ? m_formatters.typeDescription(GetExtensionOfPath(NameOf(row)))
                                                : std::string();
        case ListColumn::Attributes:
            return m_formatters.attributes ? m_formatters.attributes(AttributesOf(index)) : std::string();
        case ListColumn::Created:
        case ListColumn::Modified:
        case ListColumn::Accessed: {
            const double value = column == ColumnIndex(ListColumn::Created)    ? facts.created
                                 : column == ColumnIndex(ListColumn::Modified) ? facts.modified
                                                                               : facts.accessed;
            // A time that was not read is NaN and shows as 无数据 instead of going through the
            // formatter.
            if (std::isnan(value)) return "无数据";
            return m_formatters.time ? m_formatters.time(value) : std::string();
        }
        default: return {};
    }
}

std::string RowStore::GetCellText(std::size_t row, int column) const {
    std::shared_lock lock(m_mutex);
    if (row >= m_rows.size()) return {};
    return CellText(row, column);
}

void RowStore::SetCellText(std::size_t row, int column, std::string_view text) {
    std::unique_lock lock(m_mutex);
    if (row >= m_rows.size() || column < 0 || column >= kListColumnCount) return;
    SetCellAndNotify(row, column, text);
}

void RowStore::SetCellAndNotify(std::size_t row, int column, std::string_view text) {
    SetCellLocked(row, column, text);
    if (m_changeListener) m_changeListener(row, row, column);
}

// Name and folder changes move where the row points and bump m_placeChanges; a folder set by text
// is interned with the unread reading. Any other column becomes an override keyed by row id, so it
// follows the row through reordering.
void RowStore::SetCellLocked(std::size_t row, int column, std::string_view text) {
    Row& r = m_rows[row];
    switch (static_cast<ListColumn>(column)) {
        case ListColumn::Name:
            m_placeChanges.fetch_add(1, std::memory_order_release);
            StoreName(r, text);
            break;
        case ListColumn::Preview: SetPreviewLocked(row, text); break;
        case ListColumn::Folder:
            m_placeChanges.fetch_add(1, std::memory_order_release);
            r.folderId = InternFolder(text);
            break;
        default: m_cellOverrides[OverrideKey(r.id, column)] = std::string(text); break;
    }
}

// A text that fits in the old cell is written over it, and the freed tail counts as waste: length
// 10 overwritten by a 4-byte text adds 6 and leaves length 4. An empty text clears the cell. A
// longer text is appended, and the whole old length becomes waste. An empty text for a row beyond
// the cells creates nothing.
void RowStore::SetPreviewLocked(std::size_t row, std::string_view text) {
    if (row >= m_previewCells.size()) {
        if (text.empty()) return;
        Cover(m_previewCells, PreviewCell{}, row + 1);
    }
    PreviewCell& cell = m_previewCells[row];
    if (text.size() <= cell.length) {
        m_previewTexts.Overwrite(PlaceOf(cell), text);
        m_previewWaste += cell.length - text.size();
        cell.length = static_cast<std::uint32_t>(text.size());
        if (text.empty()) cell = {};
    } else {
        m_previewWaste += cell.length;
        m_previewRoom += text.size();
        cell = CellAt(m_previewTexts.Store(text), text.size());
    }
    CompactPreviewsLocked();
}

void RowStore::CompactPreviewsLocked() {
    // The room given up is no more than a few chunks, or than the room kept: left as it is.
    if (m_previewWaste <= 4 * TextChunks::kChunkSize || m_previewWaste * 2 <= m_previewRoom) return;
    // Otherwise each live text is copied into fresh chunks in row order, and the old chunks are
    // dropped. Waste is part of room: with room 100 and waste 60, 120 > 100 compacts, provided the
    // waste is above four chunks, while waste 40 does not.
    TextChunks texts;
    std::size_t room = 0;
    for (std::size_t index = 0; index < m_previewCells.size(); ++index) {
        PreviewCell& cell = m_previewCells[index];
        if (cell.length == 0) {
            cell = {};
            continue;
        }
        cell = CellAt(texts.Store(m_previewTexts.View(PlaceOf(cell), cell.length)), cell.length);
        room += cell.length;
    }
    m_previewTexts = std::move(texts);
    m_previewRoom = room;
    m_previewWaste = 0;
}

// Prefixes get a trailing slash, so moving /d/x moves /d/x/ and /d/x/sub/ but not /d/xz/. The map
// is ordered by text, so every folder under the old prefix follows lower_bound in one run.
void RowStore::FollowFolderMove(std::string_view oldPath, std::string_view newPath, bool sameFolders) {
    if (oldPath.empty() || newPath.empty() || oldPath == newPath) return;
    std::string oldPrefix(oldPath);
    if (oldPrefix.back() != '/') oldPrefix += '/';
    std::string newPrefix(newPath);
    if (newPrefix.back() != '/') newPrefix += '/';
    std::unique_lock lock(m_mutex);
    std::vector<std::uint32_t> moved;
    auto it = m_folderIds.lower_bound(std::string_view(oldPrefix));
    while (it != m_folderIds.end() && it->first.starts_with(oldPrefix)) {
        moved.push_back(it->second);
        // Entries leave the map before their texts change, since the map is ordered by those
        // texts. They go back in under the new text.
        it = m_folderIds.erase(it);
    }
    if (moved.empty()) return;
    m_placeChanges.fetch_add(1, std::memory_order_release);
    ++m_folderGeneration;
    for (const std::uint32_t id : moved) {
        std::string& text = m_folders[id];
        text.replace(0, oldPrefix.size(), newPrefix);
        // Unless the caller says the folders are the same ones, their readings reset to unread. A
        // later run then takes each folder as it finds it.
        if (!sameFolders) m_listedFolders[id] = ListedFolder{};
        m_folderIds.emplace(text, id);
    }
    if (m_changeListener) m_changeListener(kEveryRow, kEveryRow, ColumnIndex(ListColumn::Folder));
}

void RowStore::JoinRowCells(std::size_t row, std::string& out) const {
    std::shared_lock lock(m_mutex);
    if (row < m_rows.size()) JoinCellsLocked(row, out);
}

// Each row's texts are followed by '\0', and `ends` gets the offset before it. Rows named ab and c
// in /x/ and /y/, with nothing else shown, leave ab/x/\0c/y/\0 with ends 5 and 10. A row past the
// end adds an empty entry.
void RowStore::JoinRowCellsOfBlock(std::size_t first, std::size_t count, std::string& out,
                                   std::vector<std::size_t>& ends) const {
    std::shared_lock lock(m_mutex);
    for (std::size_t row = first; row < first + count; ++row) {
        if (row < m_rows.size()) JoinCellsLocked(row, out);
        ends.push_back(out.size());
        out += '\0';
    }
}

// Concatenates the name, the preview, the filled fact columns and the folder text with no
// separator between them. While any override exists, every fact column is included.
void RowStore::JoinCellsLocked(std::size_t row, std::string& out) const {
    const Row& r = m_rows[row];
    out += NameOf(r);
    out += PreviewOf(row);
    // Most rows of a large list show no formatted column and no text was set into one.
    if ((r.filled & kOptionalColumns) != 0 || !m_cellOverrides.empty()) {
        for (int column = kFirstFactColumn; column <= kLastFactColumn; ++column) {
            if ((r.filled & ColumnBit(static_cast<ListColumn>(column))) != 0 || !m_cellOverrides.empty()) {
                out += CellText(row, column);
            }
        }
    }
    out += m_folders[r.folderId];
}

// `rows` holds row indexes. `visit` gets the position in `rows` and the cell text, which is valid
// only during the call. The lock is taken per block of 4096 rows so writers can get in between
// blocks, and the row count is re-read for each block. An index past the end visits an empty text.
void RowStore::VisitCellTexts(std::span<const std::uint32_t> rows, int column,
                              const std::function<void(std::size_t, std::string_view)>& visit) const {
    constexpr std::size_t kBlock = 4096;
    // A row's record is fetched this many rows ahead, its name half as many: by
    // then the record is there to say where the name lies.
    constexpr std::size_t kAhead = 16;
    const bool names = column == ColumnIndex(ListColumn::Name);
    std::string formatted;
    for (std::size_t first = 0; first < rows.size(); first += kBlock) {
        const std::size_t last = std::min(rows.size(), first + kBlock);
        std::shared_lock lock(m_mutex);
        const std::size_t count = m_rows.size();
        for (std::size_t i = first; i < last; ++i) {
            if (i + kAhead < last && rows[i + kAhead] < count) __builtin_prefetch(&m_rows[rows[i + kAhead]]);
            if (names && i + kAhead / 2 < last && rows[i + kAhead / 2] < count) {
                __builtin_prefetch(NameOf(m_rows[rows[i + kAhead / 2]]).data());
            }
            if (rows[i] >= count) {
                visit(i, {});
                continue;
            }
            if (const auto stored = StoredCellText(rows[i], column)) {
                visit(i, *stored);
            } else {
                formatted = CellText(rows[i], column);
                visit(i, formatted);
            }
        }
    }
}

// order[i] is the row to place at i. Anything that is not a permutation of every row leaves the
// store untouched.
void RowStore::ApplyOrder(std::vector<std::uint32_t> order) {
    std::unique_lock lock(m_mutex);
    if (order.size() != m_rows.size()) return;
    std::vector<bool> seen(order.size());
    for (const std::uint32_t from : order) {
        if (from >= order.size() || seen[from]) return;  // not a permutation: keep the rows as they are
        seen[from] = true;
    }
    // Cells are padded to every row, so CopyRowLocked carries a preview whichever way a row moves.
    if (!m_previewCells.empty()) Cover(m_previewCells, PreviewCell{});
    // Follows each cycle of the permutation, marking placed rows in `order` itself,
    // so no second copy of the rows is needed.
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        // Row `start` is held aside, the cycle through it is filled by copies, and the held row
        // lands at the cycle's end. Order [2, 0, 1] moves row 2 to 0, row 1 to 2, and the held row
        // 0 to 1, giving rows 2, 0, 1.
        const Row heldRow = m_rows[start];
        const StatFacts heldStats = StatsOf(start);
        const std::uint32_t heldAttributes = AttributesOf(start);
        const std::uint16_t heldIcon = m_icons.empty() ? 0 : m_icons[start];
        const PreviewCell heldPreview = start < m_previewCells.size() ? m_previewCells[start] : PreviewCell{};
        std::uint32_t at = start;
        while (order[at] != start) {
            const std::uint32_t from = order[at];
            CopyRowLocked(at, from);
            order[at] = at;
            at = from;
        }
        m_rows[at] = heldRow;
        if (!m_stats.empty()) m_stats[at] = heldStats;
        if (!m_attributes.empty()) m_attributes[at] = heldAttributes;
        if (!m_icons.empty()) m_icons[at] = heldIcon;
        if (!m_previewCells.empty()) m_previewCells[at] = heldPreview;
        order[at] = at;
    }
}

std::string RowStore::FullPath(std::size_t row) const {
    std::shared_lock lock(m_mutex);
    if (row >= m_rows.size()) return {};
    const Row& r = m_rows[row];
    std::string path = m_folders[r.folderId];
    path += NameOf(r);
    return path;
}

std::optional<RowFacts> RowStore::Facts(std::size_t row) const {
    std::shared_lock lock(m_mutex);
    if (row >= m_rows.size()) return std::nullopt;
    return FactsOfRow(row);
}

std::uint16_t RowStore::Icon(std::size_t row) const {
    std::shared_lock lock(m_mutex);
    return row < m_rows.size() && !m_icons.empty() ? m_icons[row] : 0;
}

ColumnMask RowStore::Filled(std::size_t row) const {
    std::shared_lock lock(m_mutex);
    return row < m_rows.size() ? static_cast<ColumnMask>(m_rows[row].filled & ~kFlags) : 0;
}

// An estimate of bookkeeping only: array capacities plus a per-entry guess for the folder map and
// folder list. The bytes of names, previews and folder texts themselves are not counted.
std::size_t RowStore::OverheadBytes() const {
    std::shared_lock lock(m_mutex);
    std::size_t bytes = m_rows.heldBytes() + m_stats.heldBytes() + m_attributes.heldBytes() + m_icons.heldBytes();
    bytes += m_folderIds.size() * (sizeof(std::string_view) + sizeof(std::uint32_t) + 4 * sizeof(void*));
    bytes += m_folders.size() * (sizeof(std::string) + sizeof(ListedFolder));
    bytes += m_previewCells.heldBytes();
    return bytes;
}

// The link flag is set only together with the kind flag, so LinkOf can tell unknown from no.
ColumnMask RowStore::FactFlags(const RowFacts& facts) {
    return static_cast<ColumnMask>((facts.isFolder ? kFolderFlag : 0) | (facts.statRead ? kStatReadFlag : 0) |
                                   (facts.attributesRead ? kAttributesReadFlag : 0) |
                                   (facts.kindRead ? kKindReadFlag : 0) |
                                   (facts.kindRead && facts.isLink ? kLinkFlag : 0));
}

ListedLink RowStore::LinkOf(ColumnMask filled) {
    if ((filled & kKindReadFlag) == 0) return ListedLink::Unknown;
    return (filled & kLinkFlag) != 0 ? ListedLink::Yes : ListedLink::No;
}

ColumnMask RowStore::Available(ColumnMask filled) {
    // The type needs only the name and the kind, which every row knows.
    ColumnMask available = ColumnBit(ListColumn::Type);
    if (filled & kStatReadFlag) available |= kStatColumns;
    if (filled & kAttributesReadFlag) available |= kAttributeColumns;
    return available;
}

// Turns on, in every row, the requested optional columns whose facts are already read. It returns
// the ids of rows that still lack some of them, for the caller to read. A row with stats read but
// not attributes, asked for a stat column and an attribute column, gains the first and is
// returned.
std::vector<RowStore::RowId> RowStore::ShowColumnsForLoadedRows(ColumnMask columns) {
    columns &= kOptionalColumns;
    std::vector<RowId> lacking;
    if (columns == 0) return lacking;
    std::unique_lock lock(m_mutex);
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        Row& row = m_rows[index];
        const ColumnMask missing = static_cast<ColumnMask>(columns & ~row.filled);
        if (missing == 0) continue;
        const ColumnMask now = static_cast<ColumnMask>(missing & Available(row.filled));
        row.filled = static_cast<ColumnMask>(row.filled | now);
        if (now != missing) lacking.push_back(row.id);
    }
    return lacking;
}

// Only the parts that `facts` says were read replace the kept values; the rest of the row's facts
// stay. Columns are turned on only if the merged flags make them available, yet the listener hears
// of every requested fact column. A missing id returns false and changes nothing.
bool RowStore::FillFactsOf(RowId id, std::size_t& hint, const RowFacts& facts, ColumnMask columns) {
    std::unique_lock lock(m_mutex);
    const auto found = FindRowLocked(id, hint);
    if (!found) return false;
    hint = *found;
    Row& row = m_rows[*found];
    RowFacts kept = FactsOfRow(*found);
    if (facts.statRead) {
        kept.size = facts.size;
        kept.created = facts.created;
        kept.modified = facts.modified;
        kept.accessed = facts.accessed;
    }
    if (facts.attributesRead) kept.attributes = facts.attributes;
    StoreFacts(*found, kept);
    // What the path was when listed stays as the load found it.
    row.filled = static_cast<ColumnMask>(row.filled | (FactFlags(facts) & ~(kFolderFlag | kKindReadFlag | kLinkFlag)));
    row.filled = static_cast<ColumnMask>(row.filled | (columns & kOptionalColumns & Available(row.filled)));
    if (m_changeListener) {
        for (int column = kFirstFactColumn; column <= kLastFactColumn; ++column) {
            if (columns & ColumnBit(static_cast<ListColumn>(column))) m_changeListener(*found, *found, column);
        }
    }
    return true;
}

}  // namespace varnel
