// The rows a batch run works on: the identities of the list's rows taken when the
// run starts, read and written through the row store by identity, so that a row
// deleted or moved during the run is never confused with another. Used by the
// run's own thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/packed_texts.h"
#include "filelist/row_store.h"

namespace varnel {

class RunRows {
public:
    RunRows(RowStore& store, RowIdList ids);

    std::size_t Count() const { return m_ids.size(); }

    // Each read of run row `index` (0-based) finds the row once: its name and its
    // folder always come from the same moment, and a row that has left the list
    // gives nothing, never a bare name or its folder alone.

    // Its name, folder and kind.
    std::optional<RowPlace> Place(std::size_t index) const;
    // Its name, folder and kind for a run that works row after row: the name is
    // copied into the last answer's text and the folder's text only when it differs
    // from the last row's. Valid until the next call; nothing once the row has left.
    const KeptRowPlace* PlaceInTurn(std::size_t index) const;
    // Its preview cell: "" once the row has left the list.
    std::string Preview(std::size_t index) const;
    // A count that grows whenever a row leaves the list or a row's name or folder
    // changes: while it stays the same, every row found since is still there, as
    // it was.
    std::uint64_t ListChanges() const { return m_store.PlaceChanges(); }

    // Writes a cell of the row; false when the row has left the list. The list
    // view learns of the change on the UI thread.
    bool SetCell(std::size_t index, ListColumn column, std::string_view text);
    // The run moved or renamed a folder: the rows in and below it follow
    // (RowStore::FollowFolderMove; `sameFolders` false where the move may have
    // made the folders anew).
    void FollowFolderMove(std::string_view oldPath, std::string_view newPath, bool sameFolders = true) {
        WritePending();
        m_store.FollowFolderMove(oldPath, newPath, sameFolders);
    }

    // While one lives, the preview cells written are held, packed one after another,
    // and stored a block at a time under one lock, as suits a preview that goes down
    // the list (never an
    // execute run: its effects keep their order row by row); SetCell then answers
    // true for a row that has left. The cells held are written before the run
    // reads a preview cell or writes anything else, and when this ends, so the
    // list and its view get every cell, each into the row it belongs to.
    // PlaceInTurn reads the places of a block of rows ahead under one lock too, and
    // reads them again from the row in turn once the list changed (ListChanges):
    // each row's place is still the one it has at its turn.
    class PreviewBlocks {
    public:
        // Nothing changes when `on` is false.
        PreviewBlocks(RunRows& rows, bool on);
        ~PreviewBlocks();
        PreviewBlocks(const PreviewBlocks&) = delete;
        PreviewBlocks& operator=(const PreviewBlocks&) = delete;

    private:
        RunRows& m_rows;
        bool m_on;
    };

private:
    // Preview cells held at most.
    static constexpr std::size_t kBlock = 512;

    std::size_t Hint(std::size_t index) const;
    void Found(std::size_t index, std::size_t at) const;
    // Writes the preview cells held.
    void WritePending() const;
    // PlaceInTurn while a PreviewBlocks lives.
    const KeptRowPlace* PlaceInBlock(std::size_t index) const;

    RowStore& m_store;
    RowIdList m_ids;
    mutable KeptRowPlace m_kept;  // PlaceInTurn's last answer
    // How far the rows have moved since the start (rows deleted above them), so that
    // the next lookup is direct again.
    mutable std::ptrdiff_t m_shift = 0;

    // While a PreviewBlocks lives: the preview cells not written yet (rows by
    // identity, the run row of the first).
    bool m_blocks = false;
    mutable std::vector<RowStore::RowId> m_pendingIds;
    mutable PackedTexts m_pendingTexts;  // one per pending identity
    mutable std::size_t m_pendingFirst = 0;
    mutable std::size_t m_pendingLast = 0;
    // The places PlaceInTurn read ahead: run rows [m_placesFirst, + m_placesRead),
    // m_placeFound[i] telling whether m_places[i] was found.
    mutable std::vector<RowStore::RowId> m_placeIds;  // room for their identities
    mutable std::vector<KeptRowPlace> m_places;
    mutable std::vector<std::uint8_t> m_placeFound;
    mutable std::size_t m_placesFirst = 0;
    mutable std::size_t m_placesRead = 0;
    mutable std::uint64_t m_placesChanges = 0;  // ListChanges before they were read
};

}  // namespace varnel
