// What one undo works with and reports through, handed to each task family that
// puts its entries back: the system, the objects this undo has put back so far,
// the folder it holds open, and the outcome it fills (an entry counted and listed
// again, or failed with its reason). Also the step every kind that made paths
// shares: removing what a run created, only while it is still what the run made.
// Belongs to one undo, on its worker thread.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/open_folder.h"
#include "platform/posix_api.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"
#include "utilities/error.h"

namespace varnel {

struct UndoOutcome {
    std::optional<UndoKind> kind;  // nothing: the record held no change
    std::size_t restored = 0;      // entries undone
    // The paths of entries (and created folders) that could not be undone, in the
    // order they were met.
    std::vector<std::string> failedPaths;
    // Why each of them was left as it is, from the error its restore step met
    // ("目标已存在", "文件在更改后已被改变", "权限不足", ...); one per failed path.
    std::vector<std::string> failureReasons;
    // Removed files that came back only as a copy of their bytes (a new file, not
    // the one removed: its other names and extended attributes stay lost).
    std::vector<std::string> copiedPaths;
};

// A restored path goes back into the list (the list's filters decide); whether it
// is a folder, when the record knows. The path is the hook's to keep.
using UndoReaddHook = std::function<void(std::string path, std::optional<bool> isFolder)>;
// The same for a path whose row the undo read with its identity (RestoredStatus).
using UndoReaddStatusHook = std::function<void(std::string path, const RestoredStatus& status)>;
// How many entries the undo has done so far (undone or left), after each one.
using UndoProgressHook = std::function<void(std::size_t done)>;

// Where one undo's restored paths and its progress go; any part may be empty.
struct UndoListing {
    UndoReaddHook readd;
    // Restored paths with what the undo read of them; when empty, readd takes them.
    UndoReaddStatusHook readdRead;
    // Whether what is read for readdRead includes the attribute word.
    bool attributes = false;
    UndoProgressHook progress;
};

// An entry whose path no longer names what its run left there.
Error UndoChangedError(const std::string& path);
// An entry whose run could not learn what it left at the path.
Error UndoUnknownIdentityError(const std::string& path);

class UndoSteps {
public:
    UndoSteps(PosixApi& os, UndoOutcome& outcome, UndoListing listing)
        : m_os(os), m_out(outcome), m_listing(std::move(listing)) {}
    UndoSteps(const UndoSteps&) = delete;
    UndoSteps& operator=(const UndoSteps&) = delete;

    PosixApi& Os() { return m_os; }
    // What this undo has put back so far (UndoneObjects).
    UndoneObjects& Undone() { return m_undone; }
    // A descriptor of `folder` held while the same folder is asked for again; -1
    // when it cannot be opened.
    int Folder(const std::string& folder) { return m_folder.Get(folder); }

    // One entry done: counted and its path listed again; or failed with its reason.
    // Whether it was undone.
    bool Report(std::string path, const std::expected<void, Error>& undone,
                std::optional<bool> isFolder = std::nullopt);
    // An entry (or a path of it) left as it is, and why.
    void Fail(const std::string& path, const Error& why);
    // An entry undone whose path goes back into the list by itself, if at all.
    void Count();
    void Readd(std::string path, std::optional<bool> isFolder = std::nullopt);
    // Whether a restored path's row is wanted with what the undo read of it (and
    // whether that includes the attribute word): a kind that reads each path's
    // identity anyway reads it with ReadListedIdentityAt and reports by Restored.
    bool ListsStatus() const { return static_cast<bool>(m_listing.readdRead); }
    bool ListsAttributes() const { return m_listing.attributes; }
    // One entry undone, its path listed again with what was read of it (a status
    // not read: the list reads the path itself).
    void Restored(std::string path, const RestoredStatus& status, std::optional<bool> isFolder = std::nullopt);
    // A removed file that came back only as a copy of its bytes.
    void NoteCopied(std::string path) { m_out.copiedPaths.push_back(std::move(path)); }

    enum class Removal { Removed, Gone, Kept };
    // Where the path a run made holds the bytes it wrote: the source of a copy
    // ("" for none). Asked only where the file system's numbers cannot tell.
    using SourceOf = std::function<std::string(const std::string& path)>;
    // A path the run made goes only while it is still what the run made (or as
    // this undo left it); a folder only when empty. Where the match does not rest
    // on lasting numbers (KnownByNumbers), a file that holds anything goes only
    // when it holds what `source` names (the same bytes, or link target) or exactly
    // the bytes `written` says the run wrote into it. Kept: why is in `why`.
    Removal RemoveCreated(const std::string& path, const PathIdentity& recorded, Error& why,
                          const SourceOf& source = {}, const WrittenContent* written = nullptr);
    // What the run wrote into the file it made at a path, where it knows (nullptr
    // for nothing known).
    using WrittenOf = std::function<const WrittenContent*(const std::string& path)>;
    // Removes created paths last to first; those that stay are reported and kept in
    // the list, the others leave it. Whether every one went.
    bool RemoveAllCreated(std::vector<CreatedPath>& paths, const SourceOf& source = {}, const WrittenOf& written = {});

private:
    // The entries done, told to the listing's progress.
    void Progress();

    PosixApi& m_os;
    UndoOutcome& m_out;
    UndoListing m_listing;
    OpenFolder m_folder{m_os};
    UndoneObjects m_undone;
};

}  // namespace varnel
