// The rows of the file list: one per loaded file or folder, with its name, its
// folder (interned), the facts read at load (size, attributes, times), a preview
// cell and a stable identity. Text cells are formatted when asked for, so a
// million rows cost their names and a fixed record each. Every method may be
// called from a worker while the UI thread reads: a shared lock guards the store.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filelist/listed_folder.h"
#include "filelist/packed_texts.h"
#include "filelist/text_chunks.h"
#include "platform/large_blocks.h"
#include "utilities/chunked_array.h"
#include "utilities/time_format.h"

namespace varnel {

enum class ListColumn : int {
    Name = 0,        // 文件名称
    Preview = 1,     // 预览专区
    Size = 2,        // 文件大小
    Type = 3,        // 文件类型
    Attributes = 4,  // 文件属性
    Created = 5,     // 创建时间
    Modified = 6,    // 修改时间
    Accessed = 7,    // 访问时间
    Folder = 8,      // 所属目录
};
inline constexpr int kListColumnCount = 9;
constexpr int ColumnIndex(ListColumn column) { return static_cast<int>(column); }
// The columns formatted from a row's facts: 文件大小 to 访问时间, in this order.
inline constexpr int kFirstFactColumn = ColumnIndex(ListColumn::Size);
inline constexpr int kLastFactColumn = ColumnIndex(ListColumn::Accessed);

// Which of the optional columns a row was filled for: bit (1 << column).
using ColumnMask = std::uint16_t;
constexpr ColumnMask ColumnBit(ListColumn column) { return ColumnMask(1u << static_cast<int>(column)); }

inline constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

// What a load read about one path; only what the shown columns need is read.
struct RowFacts {
    std::int64_t size = 0;
    std::uint32_t attributes = 0;
    double created = kNoTime;  // OLE day counts in local time; NaN: no data
    double modified = kNoTime;
    double accessed = kNoTime;
    bool isFolder = false;
    // Which facts were read from the file system: size and times (one status
    // call), attributes. Unread facts keep their defaults.
    bool statRead = false;
    bool attributesRead = false;
    // Whether the path itself was a symbolic link when it was listed; known only
    // where the load looked (kindRead).
    bool kindRead = false;
    bool isLink = false;
};

// The optional columns whose cells come from a status call, and from the attributes.
inline constexpr ColumnMask kStatColumns =
    ColumnMask(ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Created) | ColumnBit(ListColumn::Modified) |
               ColumnBit(ListColumn::Accessed));
inline constexpr ColumnMask kAttributeColumns = ColumnBit(ListColumn::Attributes);
inline constexpr ColumnMask kOptionalColumns =
    ColumnMask(kStatColumns | kAttributeColumns | ColumnBit(ListColumn::Type));

// What the list knows of a row's path itself: that it was a symbolic link when it
// was listed, that it was not, or nothing (a row the load did not look at).
enum class ListedLink : std::uint8_t { Unknown, No, Yes };

// Where a row's file is: its name, its folder (a folder path) and whether the list
// knows it as a folder; what its folder was when it was listed, and whether the
// path itself was a link then.
struct RowPlace {
    std::string name;
    std::string folder;
    bool isFolder = false;
    ListedLink link = ListedLink::Unknown;
    ListedFolder listedFolder{};

    // Its folder and name: the path of the row's file.
    std::string Path() const { return folder + name; }
};

// A row's place read for a run that works many rows of few folders: one kept
// value is read into row after row, so the name is copied into the text it held
// and the folder's text is copied again only when the row's folder is another
// one or a folder's text changed since.
struct KeptRowPlace : RowPlace {
    std::uint32_t folderId = UINT32_MAX;  // which folder `folder` holds
    std::uint64_t generation = 0;         // of the store's folder texts it was read from
};

// How the typed cells become text; set by the owner of the list.
struct CellFormatters {
    std::function<std::string(std::int64_t)> size;
    std::function<std::string(std::string_view extension)> typeDescription;
    std::function<std::string(std::uint32_t)> attributes;
    std::function<std::string(double)> time;
};

// The identities of rows in list order, taken at one moment: a list of them, or,
// for rows numbered in turn, the first one and their count.
class RowIdList {
public:
    using RowId = std::uint32_t;

    RowIdList() = default;
    // Any identities, listed (as RowIds gives them).
    RowIdList(std::vector<RowId> ids) : m_count(ids.size()), m_ids(std::move(ids)) {}
    RowIdList(std::initializer_list<RowId> ids) : RowIdList(std::vector<RowId>(ids)) {}
    // The identities first, first + 1, ... of `count` rows.
    static RowIdList InTurn(RowId first, std::size_t count) {
        RowIdList list;
        list.m_first = first;
        list.m_count = count;
        return list;
    }

    std::size_t size() const { return m_count; }
    RowId operator[](std::size_t i) const { return m_ids.empty() ? static_cast<RowId>(m_first + i) : m_ids[i]; }
    // Identities [from, from + count) (within the list) as one span: the listed
    // ones themselves, or the numbered ones written into `room`.
    std::span<const RowId> Slice(std::size_t from, std::size_t count, std::vector<RowId>& room) const {
        if (!m_ids.empty()) return std::span(m_ids).subspan(from, count);
        room.resize(count);
        for (std::size_t i = 0; i < count; ++i) room[i] = static_cast<RowId>(m_first + from + i);
        return room;
    }

private:
    RowId m_first = 0;
    std::size_t m_count = 0;
    std::vector<RowId> m_ids;  // empty: the rows are numbered in turn from m_first
};

class RowStore {
public:
    using RowId = RowIdList::RowId;

    RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    void SetFormatters(CellFormatters formatters);
    // Told of every cell change on the thread that made it, while the store's write
    // lock is still held, so a mark it records can never refer to a row that a later
    // delete or reordering moved: the column changed in rows first to last (one row:
    // first == last). It must be quick and must not call back into the store (the
    // list model only marks the rows changed). A call with first kEveryRow says that
    // column may have changed in any row.
    void SetChangeListener(std::function<void(std::size_t first, std::size_t last, int column)> listener);
    static constexpr std::size_t kEveryRow = SIZE_MAX;

    std::size_t RowCount() const;
    // Appends a row; folder is the containing folder (made a folder path).
    // filled names the optional columns to show for this row. `listed`, where the
    // load read it, is what the folder is: kept once per folder (rows of one folder
    // text read as another folder get a folder entry of their own). Returns the row
    // index.
    std::size_t AppendRow(std::string_view folder, std::string_view name, const RowFacts& facts, ColumnMask filled,
                          std::uint16_t icon = 0, const ListedFolder* listed = nullptr);
    void DeleteRow(std::size_t row);
    // Deletes several rows in one pass; indexes in any order, duplicates ignored.
    void DeleteRows(std::vector<std::size_t> rows);
    void Clear();

    RowId IdOf(std::size_t row) const;
    // The identities of up to `count` rows from `first`, in list order, in one pass.
    std::vector<RowId> RowIds(std::size_t first = 0, std::size_t count = SIZE_MAX) const;
    // The same, as a run keeps them: rows numbered in turn, as a load leaves them,
    // are given as their first identity and count, without a copy of each.
    RowIdList RowIdsForRun(std::size_t first = 0, std::size_t count = SIZE_MAX) const;
    // The row's current index, looking first at `hint` (where it was).
    std::optional<std::size_t> FindRow(RowId id, std::size_t hint = 0) const;

    // A cell of the row with identity `id`, found and read (or written) in one step,
    // so that a row deleted meanwhile is never mistaken for its successor. Nothing
    // (false) when the row is gone. `hint` is where the row was looked for; it is
    // set to where it was found.
    std::optional<std::string> GetCellTextOf(RowId id, std::size_t& hint, int column) const;
    bool SetCellTextOf(RowId id, std::size_t& hint, int column, std::string_view text);
    std::optional<RowFacts> FactsOf(RowId id, std::size_t& hint) const;
    // GetCellTextOf and SetCellTextOf for a block of rows under one lock, for a run
    // that reads or writes one column of many rows in turn: texts[i] is the cell
    // of row ids[i] (nothing when that row is gone), or is written into it (a row
    // gone is skipped). ids[0] is looked for at `hint`, each next row just after
    // the last one found; `hint` is set to where the last one was found. The
    // listener hears of the rows written once per run of adjacent rows.
    void GetCellTextsOf(std::span<const RowId> ids, std::size_t& hint, int column,
                        std::vector<std::optional<std::string>>& texts) const;
    void SetCellTextsOf(std::span<const RowId> ids, std::size_t& hint, int column, std::span<const std::string> texts);
    // SetCellTextsOf for texts packed in one buffer, as a preview gathers a block
    // of its rows' cells: texts[i] goes into row ids[i]. A row is looked for by its
    // identity only when it is not just after the last one found. The preview texts
    // of rows that hold none yet (a first preview) are stored with one copy of the
    // whole buffer into the store's chunks of text; `rowsToCome` says how many rows
    // the same preview writes after these, so that the room for their texts and
    // cells is taken at once, in large pages, instead of page by page.
    void SetCellTextsOf(std::span<const RowId> ids, std::size_t& hint, int column, const PackedTexts& texts,
                        std::size_t rowsToCome = 0);
    // A count that grows whenever a row leaves the list or a row's name or folder
    // changes: names and places read ahead (GetCellTextsOf, ReadPlacesOf) still
    // hold while it stays the same. Any thread, without the lock.
    std::uint64_t PlaceChanges() const { return m_placeChanges.load(std::memory_order_acquire); }
    // The row's name, folder and kind in one lookup, for a run that works on the
    // file of each row in turn.
    std::optional<RowPlace> PlaceOf(RowId id, std::size_t& hint) const;
    // The row's name, folder and kind into `where` in one lookup (see KeptRowPlace);
    // false when the row has left the list.
    bool ReadPlaceOf(RowId id, std::size_t& hint, KeptRowPlace& where) const;
    // ReadPlaceOf for a block of rows under one lock, found as GetCellTextsOf finds
    // them: found[i] tells whether where[i] holds the place of row ids[i].
    void ReadPlacesOf(std::span<const RowId> ids, std::size_t& hint, std::span<KeptRowPlace> where,
                      std::span<std::uint8_t> found) const;

    // "" outside the list. The folder column holds a folder path.
    std::string GetCellText(std::size_t row, int column) const;
    std::string GetCellText(std::size_t row, ListColumn column) const { return GetCellText(row, ColumnIndex(column)); }
    // The name column renames the row, the folder column moves it to another folder;
    // the fact columns keep the text given in place of the formatted value. Outside
    // the list: nothing.
    void SetCellText(std::size_t row, int column, std::string_view text);
    void SetCellText(std::size_t row, ListColumn column, std::string_view text) {
        SetCellText(row, ColumnIndex(column), text);
    }

    // The folder at `oldPath` (no trailing "/") now lives at `newPath`: every row
    // in it or below it names its folder by the new path, so the rows a run has
    // not reached yet still name their files. Costs the folders moved, not the rows.
    // A rename keeps the folders what they were (`sameFolders`); a move that made
    // them anew (a copy across file systems) leaves them taken as a run finds them.
    void FollowFolderMove(std::string_view oldPath, std::string_view newPath, bool sameFolders = true);

    // The texts of every column of the row joined without a separator, appended to
    // `out` (one lock for the whole row; a search reuses one buffer).
    void JoinRowCells(std::size_t row, std::string& out) const;

    // The joined texts of `count` rows from `first`, each followed by a '\0', appended
    // to `out`, and where each one's '\0' lies in `out` appended to `ends` (a row
    // outside the list gives ""): one lock for a block of rows, for a search that
    // goes through many.
    void JoinRowCellsOfBlock(std::size_t first, std::size_t count, std::string& out,
                             std::vector<std::size_t>& ends) const;

    // Hands `visit(i, text)` the cell of `column` in row rows[i], for each i in
    // order: for reading one column of many rows, as a sort does. The rows are read
    // a block at a time under one lock (a writer waits for one block at most), the
    // stored texts without a copy, the next rows fetched into the cache ahead of
    // them. The text lives only during the call; a row outside the list gives "".
    void VisitCellTexts(std::span<const std::uint32_t> rows, int column,
                        const std::function<void(std::size_t, std::string_view)>& visit) const;

    // Puts the rows in a new order: row i becomes the row that was at order[i].
    // `order` must hold each index below RowCount() once; it is used up. The rows
    // keep their identities, cells, previews and icons.
    void ApplyOrder(std::vector<std::uint32_t> order);

    // The row's name, folder (a folder path) and kind in one lookup; nothing
    // outside the list.
    std::optional<RowPlace> Place(std::size_t row) const;
    std::string FullPath(std::size_t row) const;
    // The facts the load read (size, times, attributes), for what sorts or shows them.
    std::optional<RowFacts> Facts(std::size_t row) const;
    std::uint16_t Icon(std::size_t row) const;
    ColumnMask Filled(std::size_t row) const;

    // A column shown after its rows were loaded: every row whose read facts give
    // the columns' cells now shows them. Returns the identities of the rows that
    // lack the facts, in list order, for a reader to fill (FillFactsOf). One pass.
    std::vector<RowId> ShowColumnsForLoadedRows(ColumnMask columns);
    // Stores facts read for a row listed earlier and shows `columns` for it; the
    // row's cells are reported to the change listener. False when the row is gone.
    bool FillFactsOf(RowId id, std::size_t& hint, const RowFacts& facts, ColumnMask columns);

    // Bytes held beyond the names and folder texts themselves (for the benchmarks).
    std::size_t OverheadBytes() const;

private:
    // A row's record: 20 bytes, so that a million rows cost 20 MB beside their names.
    // What only some lists hold lives in arrays beside the rows, at the row's index:
    // m_stats, m_attributes and m_icons are empty until a row needs them, and then hold one
    // entry per row; m_previewCells holds the rows up to the last one given a
    // preview (the rows after it have none), so a preview going down the list
    // takes its room as it goes.
    struct Row {
        // Where the name lies in m_names: a TextChunks::Place in two halves, so that
        // the record needs no 8-byte alignment. Chunks hold 1 MB or more: 65,536 of
        // them would be more names than memory holds.
        std::uint16_t nameChunk;
        ColumnMask filled;  // also the flags below
        std::uint32_t nameOffset;
        std::uint32_t nameLength;
        std::uint32_t folderId;
        RowId id;
    };
    static_assert(sizeof(Row) == 20);
    // The facts one status call reads.
    struct StatFacts {
        std::int64_t size;
        double created;
        double modified;
        double accessed;
    };
    static constexpr StatFacts kNoStatFacts{0, kNoTime, kNoTime, kNoTime};
    // A preview cell: where its text lies in m_previewTexts (a TextChunks::Place in
    // two halves, for 12 bytes a cell) and its length. A new text no longer than the
    // old one is written over it; a longer one is stored anew. The bytes no cell
    // holds any more are room given up (m_previewWaste counts it against
    // m_previewRoom, all bytes stored), until the texts are stored again without
    // it. A preview of a million rows allocates no string of its own per row.
    struct PreviewCell {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t length;
    };
    static_assert(sizeof(PreviewCell) == 12);
    static TextChunks::Place PlaceOf(const PreviewCell& cell) {
        return (static_cast<TextChunks::Place>(cell.chunk) << 32) | cell.offset;
    }
    static PreviewCell CellAt(TextChunks::Place at, std::size_t length) {
        return {static_cast<std::uint32_t>(at >> 32), static_cast<std::uint32_t>(at),
                static_cast<std::uint32_t>(length)};
    }
    static constexpr ColumnMask kFolderFlag = 0x8000;
    static constexpr ColumnMask kStatReadFlag = 0x4000;
    static constexpr ColumnMask kAttributesReadFlag = 0x2000;
    // The path's kind was read when it was listed (kKindReadFlag), and it was a
    // symbolic link (kLinkFlag): the bits above the columns, no byte more a row.
    static constexpr ColumnMask kKindReadFlag = 0x1000;
    static constexpr ColumnMask kLinkFlag = 0x0800;
    static constexpr ColumnMask kFlags = kFolderFlag | kStatReadFlag | kAttributesReadFlag | kKindReadFlag | kLinkFlag;
    static_assert((kOptionalColumns & kFlags) == 0 && (kListColumnCount <= 11));
    static ListedLink LinkOf(ColumnMask filled);
    static ColumnMask FactFlags(const RowFacts& facts);
    // The columns a row can show from the facts it holds.
    static ColumnMask Available(ColumnMask filled);

    std::string_view NameOf(const Row& row) const;
    void StoreName(Row& row, std::string_view name);
    RowPlace PlaceLocked(std::size_t row) const;
    // The row's place into `where`, its folder's text copied only when it is another.
    void ReadPlaceLocked(const Row& row, KeptRowPlace& where) const;
    std::string_view PreviewOf(std::size_t row) const;
    std::optional<std::size_t> FindRowLocked(RowId id, std::size_t hint) const;
    // The folder entry of `folder` read as `listed` (nothing: not read).
    std::uint32_t InternFolder(std::string_view folder, const ListedFolder* listed = nullptr);
    std::string CellText(std::size_t row, int column) const;
    void JoinCellsLocked(std::size_t row, std::string& out) const;
    // The cell of a column whose text is stored (name, preview, folder); nothing
    // for a formatted column.
    std::optional<std::string_view> StoredCellText(std::size_t row, int column) const;
    const StatFacts& StatsOf(std::size_t row) const;
    std::uint32_t AttributesOf(std::size_t row) const;
    // Stores the values of `facts` for the row (an array beside the rows is made to
    // hold every row once one row holds more than the defaults).
    void StoreFacts(std::size_t row, const RowFacts& facts);
    RowFacts FactsOfRow(std::size_t row) const;
    // Makes an array beside the rows hold the first `rows` rows (every row by
    // default), `fill` for those it lacked.
    template <typename Array, typename Value>
    void Cover(Array& array, const Value& fill, std::size_t rows = SIZE_MAX);
    // Row `from` and its entries beside it copied to `to`.
    void CopyRowLocked(std::size_t to, std::size_t from);
    void SetCellLocked(std::size_t row, int column, std::string_view text);
    void SetPreviewLocked(std::size_t row, std::string_view text);
    // Calls write(row, i) for the row of identity idAt(i), for i below count, found
    // as SetCellTextsOf finds them, and tells the listener of the rows written.
    template <typename IdAt, typename Write>
    void SetCellBlockLocked(std::size_t count, const IdAt& idAt, const Write& write, std::size_t& hint, int column);
    // The preview texts of a block into the rows of `ids`, `rowsToCome` more to follow.
    void SetPreviewBlockLocked(std::span<const RowId> ids, std::size_t& hint, const PackedTexts& texts,
                               std::size_t rowsToCome);
    // Room for the texts and cells of a first preview of `rows` rows from `first`
    // whose texts take about `bytesEach` bytes.
    void ReservePreviewsLocked(std::size_t first, std::size_t rows, std::size_t bytesEach);
    // Stores the preview texts again without the room given up, once that room
    // outweighs the texts kept.
    void CompactPreviewsLocked();
    // Sets the cell and tells the listener (the lock held).
    void SetCellAndNotify(std::size_t row, int column, std::string_view text);

    mutable std::shared_mutex m_mutex;
    // Grown under the write lock.
    std::atomic<std::uint64_t> m_placeChanges{0};
    CellFormatters m_formatters;
    std::function<void(std::size_t, std::size_t, int)> m_changeListener;
    // Rows and the arrays beside them in chunks: a load never copies the rows it
    // has, and a list loaded again at a similar size reuses the room the last one took.
    ChunkedArray<Row> m_rows;
    ChunkedArray<StatFacts, 13> m_stats;       // empty, or one per row
    ChunkedArray<std::uint32_t> m_attributes;  // empty, or one per row
    ChunkedArray<std::uint16_t> m_icons;       // empty, or one per row
    RowId m_nextId = 1;

    // Names in fixed chunks, so appending never moves the bytes of others. A renamed
    // row's new name is stored anew.
    TextChunks m_names;
    std::deque<std::string> m_folders;
    // What each folder was when it was listed, by folder id (not known for a
    // folder entered by a text alone).
    std::deque<ListedFolder> m_listedFolders;
    // Sorted, so the folders below a moved one are found as one range. A folder
    // moved onto a text another row already had keeps its own id: both are listed.
    std::multimap<std::string_view, std::uint32_t, std::less<>> m_folderIds;
    std::uint32_t m_lastFolderId = UINT32_MAX;
    // Grows (under the write lock) whenever a folder id's text changes: a folder
    // moved, the list emptied.
    std::uint64_t m_folderGeneration = 1;

    // The rows up to the last one given a preview, in chunks of 6 MB: a large
    // first preview takes them whole, each three huge pages.
    ChunkedArray<PreviewCell, 19, LargeBlockMemory> m_previewCells;
    TextChunks m_previewTexts;
    std::size_t m_previewRoom = 0;
    std::size_t m_previewWaste = 0;
    // Texts set into the formatted columns (2-7), by row identity and column.
    std::unordered_map<std::uint64_t, std::string> m_cellOverrides;
};

}  // namespace varnel
