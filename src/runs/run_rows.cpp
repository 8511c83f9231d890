#include "runs/run_rows.h"

#include <algorithm>
#include <span>

namespace varnel {

RunRows::RunRows(RowStore& store, std::vector<RowStore::RowId> ids) : m_store(store), m_ids(std::move(ids)) {}

std::size_t RunRows::Hint(std::size_t index) const {
    const auto guess = static_cast<std::ptrdiff_t>(index) + m_shift;
    return guess < 0 ? 0 : static_cast<std::size_t>(guess);
}

void RunRows::Found(std::size_t index, std::size_t at) const {
    m_shift = static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(index);
}

std::string RunRows::Cell(std::size_t index, ListColumn column) const {
    if (index >= m_ids.size()) return {};
    if (m_blocks && column == ListColumn::Name) return NameAhead(index);
    if (column == ListColumn::Preview) WritePending();
    std::size_t at = Hint(index);
    auto text = m_store.GetCellTextOf(m_ids[index], at, ColumnIndex(column));
    if (!text) return {};
    Found(index, at);
    return std::move(*text);
}

std::string RunRows::FullPath(std::size_t index) const {
    std::optional<RowPlace> place = Place(index);
    if (!place) return {};
    return std::move(place->folder) + place->name;
}

bool RunRows::Exists(std::size_t index) const {
    if (index >= m_ids.size()) return false;
    const auto at = m_store.FindRow(m_ids[index], Hint(index));
    if (!at) return false;
    Found(index, *at);
    return true;
}

bool RunRows::IsFolder(std::size_t index) const {
    if (index >= m_ids.size()) return false;
    std::size_t at = Hint(index);
    const auto facts = m_store.FactsOf(m_ids[index], at);
    if (!facts) return false;
    Found(index, at);
    return facts->isFolder;
}

std::optional<RowPlace> RunRows::Place(std::size_t index) const {
    if (index >= m_ids.size()) return std::nullopt;
    std::size_t at = Hint(index);
    auto place = m_store.PlaceOf(m_ids[index], at);
    if (place) Found(index, at);
    return place;
}

const RowFolder* RunRows::FolderAndKind(std::size_t index) const {
    if (index >= m_ids.size()) return nullptr;
    std::size_t at = Hint(index);
    if (!m_store.ReadFolderOf(m_ids[index], at, m_folderOf)) return nullptr;
    Found(index, at);
    return &m_folderOf;
}

bool RunRows::SetCell(std::size_t index, ListColumn column, std::string_view text) {
    if (index >= m_ids.size()) return false;
    if (m_blocks && column == ListColumn::Preview) {
        m_pendingIds.push_back(m_ids[index]);
        // The held texts keep their buffers from block to block.
        if (m_pendingIds.size() > m_pendingTexts.size()) {
            m_pendingTexts.emplace_back(text);
        } else {
            m_pendingTexts[m_pendingIds.size() - 1].assign(text);
        }
        if (m_pendingIds.size() == 1) m_pendingFirst = index;
        if (m_pendingIds.size() >= kBlock) WritePending();
        return true;
    }
    WritePending();
    std::size_t at = Hint(index);
    if (!m_store.SetCellTextOf(m_ids[index], at, ColumnIndex(column), text)) return false;
    Found(index, at);
    return true;
}

std::string RunRows::NameAhead(std::size_t index) const {
    // A row that left the list or was renamed since the block was read is read
    // afresh, with the rows after it: the run sees each name as it is at its turn.
    if (index < m_aheadFirst || index - m_aheadFirst >= m_ahead.size() ||
        m_store.NameChanges() != m_aheadChanges) {
        // The cells of the rows before go out first: the view follows block by block.
        WritePending();
        m_aheadFirst = index;
        m_aheadChanges = m_store.NameChanges();
        const std::size_t count = std::min(kBlock, m_ids.size() - index);
        std::size_t at = Hint(index);
        m_store.GetCellTextsOf(std::span(m_ids).subspan(index, count), at, ColumnIndex(ListColumn::Name), m_ahead);
        for (std::size_t i = m_ahead.size(); i-- > 0;) {
            if (m_ahead[i]) {
                Found(index + i, at);
                break;
            }
        }
    }
    const std::optional<std::string>& name = m_ahead[index - m_aheadFirst];
    return name ? *name : std::string();
}

void RunRows::WritePending() const {
    if (m_pendingIds.empty()) return;
    std::size_t at = Hint(m_pendingFirst);
    m_store.SetCellTextsOf(m_pendingIds, at, ColumnIndex(ListColumn::Preview),
                           std::span(m_pendingTexts).first(m_pendingIds.size()));
    m_pendingIds.clear();
}

RunRows::PreviewBlocks::PreviewBlocks(RunRows& rows, bool on) : m_rows(rows), m_on(on && !rows.m_blocks) {
    if (m_on) m_rows.m_blocks = true;
}

RunRows::PreviewBlocks::~PreviewBlocks() {
    if (!m_on) return;
    m_rows.WritePending();
    m_rows.m_blocks = false;
    m_rows.m_ahead.clear();
    m_rows.m_pendingTexts.clear();
}

}  // namespace varnel
