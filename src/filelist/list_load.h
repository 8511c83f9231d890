// One list load: paths and folder walks turned into rows of the row store, through
// the name filter and the extended filters, reading about each entry only what the
// shown columns and the enabled tests need. A walk's entries are read a batch at a
// time on the shared helper threads while the walk goes on (a WorkPipeline), and
// become rows in walk order.
// Runs on a worker thread; the checkpoint of the run control is polled after every
// entry, so stop and pause work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/extended_filters.h"
#include "filelist/file_filter.h"
#include "filelist/listed_folder.h"
#include "filelist/row_store.h"
#include "fileops/folder_walk.h"
#include "jobs/run_control.h"
#include "jobs/work_pipeline.h"
#include "platform/owned_fd.h"
#include "platform/posix_api.h"

namespace varnel {

// Everything a load reads from the window, taken once when it starts.
struct ListLoadSettings {
    ColumnMask columns = 0;  // the optional columns shown (size, type, attributes, times)
    NameFilter nameFilter;
    ExtendedFilterState extended;  // applied while extended.active
    WalkOptions walk;
    // Whether a shortcut's target exists; nothing when the shortcut cannot be read.
    std::function<std::optional<bool>(std::string_view path)> shortcutTargetExists;
};

// A path a load could not list: a folder it could not read, or a path given to it
// that could not be read (most often because it does not exist).
struct LoadFailure {
    std::string path;
    int error = 0;  // errno
};

// What a load has to tell besides its rows.
struct LoadReport {
    std::vector<LoadFailure> failures;
    // The first folder a walk set out from ("" when the load walked none).
    std::string walkedFolder;
    // The user stopped the load: the list holds only the rows met before the stop.
    bool stopped = false;
    std::size_t rowsAdded = 0;  // the rows this load added
};

class ListLoad {
public:
    ListLoad(RowStore& store, ListLoadSettings settings, RunControl& control, PosixApi& os = SystemPosix());

    // Adds one row for path unless a filter rejects it (bypassFilters skips them).
    // An empty name means the path's own file name. isFolder, when the caller knows
    // it, spares reading the path when no column or filter needs more; when it does
    // not, a path that cannot be read (missing, or refused) adds no row and is
    // entered in the report. True when a row was added.
    bool AddPathToFileList(const std::string& path, std::string_view name = {}, bool bypassFilters = false,
                           std::optional<bool> isFolder = std::nullopt);

    // The same for a path whose size, kind and times the caller read already (an
    // undo reads each file it puts back once): nothing is read again, but the
    // attribute word when it is needed and not given (attributesRead).
    bool AddReadPathToFileList(const std::string& path, const EntryFacts& facts, bool attributesRead);
    // Whether its rows need the attribute word (a shown column or a filter).
    bool NeedsAttributes() const {
        return m_rowNeeds.attributes || (m_settings.extended.active && m_filterNeeds.attributes);
    }

    // Each path becomes one row; folders are not entered. False when stopped.
    bool LoadPaths(const std::vector<std::string>& paths, bool bypassFilters);
    // Walks each folder in turn with the walk options. False when stopped.
    bool TraverseFolders(const std::vector<std::string>& folders);
    // A drop in walk mode: the dropped files from the last to the first, then the
    // dropped folders walked in drop order. False when stopped.
    bool LoadDroppedPaths(std::vector<std::string> paths);
    // A path list: each line (its bytes as read, see ResolveListedPath) becomes one
    // row through the filters; empty lines are passed over, and a line naming
    // nothing goes into the report, so the user learns how many. False when stopped.
    bool ImportPathList(const std::vector<std::string>& lines);

    // Reads what `columns` show for rows listed before those columns were (the
    // rows that RowStore::ShowColumnsForLoadedRows left lacking), and shows them.
    // Rows gone meanwhile are skipped. False when stopped.
    bool FillColumns(const std::vector<RowStore::RowId>& rows, ColumnMask columns);

    std::size_t RowsAdded() const { return m_rowsAdded; }
    // The names the name filter could not decide on (the engine's limits) were left
    // out: how many, and the first error; the load's caller tells the user.
    std::size_t FilterErrorCount() const { return m_filterErrorCount; }
    const std::optional<Error>& FilterError() const { return m_filterError; }
    const LoadReport& Report() const { return m_report; }
    LoadReport TakeReport() {
        m_report.rowsAdded = m_rowsAdded;
        return std::move(m_report);
    }

private:
    struct Needs {
        bool stat = false;
        bool attributes = false;
    };
    // What was read about an entry; error: the errno of a path that could not be read.
    struct EntryRead {
        EntryFacts facts;
        bool statRead = false;
        bool attributesRead = false;
        bool kindRead = false;  // whether isLink was read (or given)
        bool isLink = false;
        int error = 0;
    };
    // Entries of one walked folder read ahead on the helper threads, in walk order.
    struct ReadAheadBatch {
        struct Entry {
            std::uint32_t name = 0;  // offset in names
            bool isFolder = false;
            bool isLink = false;
        };
        std::string folder;
        int walkFd = -1;  // the walk's handle of the folder, to tell its batches apart
        OwnedFd fd;       // the batch's own handle of the folder
        bool extended = false;
        std::string names;  // each followed by a NUL byte
        std::vector<Entry> entries;
        std::vector<EntryRead> read;
    };
    static constexpr std::size_t kReadAheadBatch = 256;
    static constexpr std::size_t kReadAheadInFlight = 8;
    using ReadAheadWork = WorkPipeline<std::unique_ptr<ReadAheadBatch>>;

    bool PassesNameFilter(std::string_view name);
    Needs NeedsOf(bool extended, std::optional<bool> isFolder) const;
    // Reads what `needs` ask of an entry: `target` is its name in the open folder
    // `dirFd`, or its full path when dirFd is -1; whether it is a link, unless the
    // walk told (`isLink`). Safe on any thread.
    static EntryRead ReadEntry(PosixApi& os, int dirFd, const char* target, std::optional<bool> isFolder, Needs needs,
                               std::optional<bool> isLink = std::nullopt);
    bool AddEntry(std::string_view folder, std::string_view name, int dirFd, std::optional<bool> isFolder,
                  bool bypassFilters, std::optional<bool> isLink = std::nullopt);
    // The row of an entry read, unless the extended filters leave it out; its
    // folder open as `folderFd` (-1: by its path), and read (ListedFolderOf)
    // unless `readFolder` is false.
    bool AppendEntry(std::string_view folder, std::string_view name, const EntryRead& read, bool extended,
                     int folderFd = -1, bool readFolder = true);
    // What `folder` (open as `folderFd`, or -1) is, read once for its rows.
    const ListedFolder& ListedFolderOf(std::string_view folder, int folderFd);
    // Queues a walk's entry to be read ahead; false when it cannot be (read it now).
    bool ReadAhead(std::string_view folder, std::string_view name, int dirFd, bool isFolder, bool isLink);
    void SubmitReadAhead();
    // The rows of a batch read.
    void AddReadBatch(const ReadAheadBatch& batch);
    // Adds the rows of the batches read so far, in order; all: of every batch.
    void AddReadAhead(bool all);
    bool Checkpoint();

    RowStore& m_store;
    ListLoadSettings m_settings;
    RunControl& m_control;
    PosixApi& m_os;
    FileFilter m_filter;
    Needs m_rowNeeds;
    Needs m_filterNeeds;
    std::size_t m_rowsAdded = 0;
    std::size_t m_filterErrorCount = 0;
    std::optional<Error> m_filterError;
    LoadReport m_report;
    std::unique_ptr<ReadAheadBatch> m_filling;
    // The folder whose rows are being added, as it was read (ListedFolderOf).
    std::optional<std::string> m_listedFolderText;
    ListedFolder m_listedFolder;
    // Made at the first batch; goes first, so that no helper outlives what it reads.
    std::optional<ReadAheadWork> m_readAhead;
};

// What the extended filters test about a path, read from the file system now.
EntryFacts ReadEntryFacts(const std::string& path, bool withAttributes, PosixApi& os = SystemPosix());

// What to tell the user after a load whose name filter could not decide on some
// names; empty when it decided on all.
// The path one line of an imported list names: the line's own bytes when they name
// something; else the path of a "file://" line (how exported lists write names
// holding a line break); else the line read as GBK when that names something (lists
// written by older tools); else the line itself, which then names nothing.
std::string ResolveListedPath(const std::string& line, const std::function<bool(const std::string&)>& exists);

std::string FilterProblemText(const ListLoad& load);

// The status line after a load: what could not be loaded, when anything, then the
// total time and the time per row of the list. A load the user stopped says so and
// how many rows it loaded (stoppedWithRows), so a partial list is never taken for
// the whole.
std::string LoadStatusText(double elapsedMilliseconds, std::size_t rowCount,
                           const std::vector<LoadFailure>& failures = {},
                           std::optional<std::size_t> stoppedWithRows = std::nullopt);
// The notice that lists what a load could not read, with the system's reasons; the
// first `listed` paths are named.
std::string LoadFailureNotice(const std::vector<LoadFailure>& failures, std::size_t listed = 10);
inline constexpr const char* kLoadFailureTitle = "载入失败";

}  // namespace varnel
