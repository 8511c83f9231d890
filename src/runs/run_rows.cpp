/*
 * Reads and writes the run's rows by identity through the row store, passing each lookup a
 * position guess that the store may move to where it found the row. Hint and Found keep that guess
 * as a shift, so lookups stay direct after rows above are deleted. While a PreviewBlocks lives,
 * preview writes are queued and stored a block at a time by WritePending, and PlaceInTurn reads
 * places a block ahead through PlaceInBlock. Any preview read and any other write flushes the
 * queue first, so held cells reach the store before anything that could see them.
 */
#include "runs/run_rows.h"

#include <algorithm>
#include <span>
#include <utility>

namespace varnel {

RunRows::RunRows(RowStore& store, RowIdList ids) : m_store(store), m_ids(std::move(ids)) {}

std::size_t RunRows::Hint(std::size_t index) const {
    // The guess is the run row plus the shift, clamped at 0: run row 3 with a shift of -5 is
    // looked for at 0.
    const auto guess = static_cast<std::ptrdiff_t>(index) + m_shift;
    return guess < 0 ? 0 : static_cast<std::size_t>(guess);
}

void RunRows::Found(std::size_t index, std::size_t at) const {
    // Run row 10 found at 7 gives a shift of -3, so run row 11 is next looked for at 8.
    m_shift = static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(index);
}

std::string RunRows::Preview(std::size_t index) const {
    if (index >= m_ids.size()) return {};
    // A cell held for this row must be stored before it can be read back.
    WritePending();
    std::size_t at = Hint(index);
    auto text = m_store.GetCellTextOf(m_ids[index], at, ColumnIndex(ListColumn::Preview));
    // The row has left: nothing is returned and the shift is left as it was.
    if (!text) return {};
    Found(index, at);
    return std::move(*text);
}

std::optional<RowPlace> RunRows::Place(std::size_t index) const {
    if (index >= m_ids.size()) return std::nullopt;
    std::size_t at = Hint(index);
    auto place = m_store.PlaceOf(m_ids[index], at);
    if (place) Found(index, at);
    return place;
}

const KeptRowPlace* RunRows::PlaceInTurn(std::size_t index) const {
    if (index >= m_ids.size()) return nullptr;
    if (m_blocks) return PlaceInBlock(index);
    std::size_t at = Hint(index);
    if (!m_store.ReadPlaceOf(m_ids[index], at, m_kept)) return nullptr;
    Found(index, at);
    return &m_kept;
}

const KeptRowPlace* RunRows::PlaceInBlock(std::size_t index) const {
    const std::uint64_t changes = ListChanges();
    // The block is read again when the row lies outside it or the list changed since: a block from
    // 100 with 512 read covers run rows 100 to 611, so 612 reads a new one.
    if (index < m_placesFirst || index - m_placesFirst >= m_placesRead || changes != m_placesChanges) {
        m_placesChanges = changes;
        m_placesFirst = index;
        // Near the end fewer are read: 1000 rows from run row 900 read 100; the caller's bounds
        // check keeps this from underflowing.
        m_placesRead = std::min(kBlock, m_ids.size() - index);
        // The places keep their texts from block to block.
        if (m_places.size() < m_placesRead) {
            m_places.resize(kBlock);
            m_placeFound.resize(kBlock);
        }
        std::size_t at = Hint(index);
        m_store.ReadPlacesOf(m_ids.Slice(index, m_placesRead, m_placeIds), at, std::span(m_places).first(m_placesRead),
                             std::span(m_placeFound).first(m_placesRead));
        // The store's position is recorded against the last row of the block it found; when none
        // was found the shift stays.
        for (std::size_t i = m_placesRead; i-- > 0;) {
            if (m_placeFound[i] != 0) {
                Found(index + i, at);
                break;
            }
        }
    }
    const std::size_t i = index - m_placesFirst;
    return m_placeFound[i] != 0 ? &m_places[i] : nullptr;
}

bool RunRows::SetCell(std::size_t index, ListColumn column, std::string_view text) {
    if (index >= m_ids.size()) return false;
    // Only preview cells are held; any other column flushes the held ones first and is written
    // directly.
    if (m_blocks && column == ListColumn::Preview) {
        // The held texts keep their room from block to block.
        if (m_pendingIds.empty()) {
            m_pendingFirst = index;
            if (m_pendingIds.capacity() < kBlock) {
                m_pendingIds.reserve(kBlock);
                m_pendingTexts.Reserve(kBlock, 32);
            }
        }
        m_pendingIds.push_back(m_ids[index]);
        m_pendingTexts.Add(text);
        m_pendingLast = index;
        // At 512 held cells the block is stored at once.
        if (m_pendingIds.size() >= kBlock) WritePending();
        return true;
    }
    WritePending();
    std::size_t at = Hint(index);
    if (!m_store.SetCellTextOf(m_ids[index], at, ColumnIndex(column), text)) return false;
    Found(index, at);
    return true;
}

void RunRows::WritePending() const {
    if (m_pendingIds.empty()) return;
    std::size_t at = Hint(m_pendingFirst);
    // The last argument counts the run rows after the last held one: 1000 rows with 511 last held
    // give 488.
    m_store.SetCellTextsOf(m_pendingIds, at, ColumnIndex(ListColumn::Preview), m_pendingTexts,
                           m_ids.size() - m_pendingLast - 1);
    m_pendingIds.clear();
    m_pendingTexts.clear();
}

// A PreviewBlocks made while another is active stays off, so its end cannot switch off the outer
// one's blocks.
RunRows::PreviewBlocks::PreviewBlocks(RunRows& rows, bool on) : m_rows(rows), m_on(on && !rows.m_blocks) {
    if (m_on) m_rows.m_blocks = true;
}

RunRows::PreviewBlocks::~PreviewBlocks() {
    if (!m_on) return;
    // Held cells are stored before the state is dropped; assigning empty containers lets their
    // reserved room go, and a read count of 0 makes the next block session read afresh.
    m_rows.WritePending();
    m_rows.m_blocks = false;
    m_rows.m_pendingIds = {};
    m_rows.m_pendingTexts = {};
    m_rows.m_places.clear();
    m_rows.m_placeIds.clear();
    m_rows.m_placeFound.clear();
    m_rows.m_placesRead = 0;
}

}  // namespace varnel
