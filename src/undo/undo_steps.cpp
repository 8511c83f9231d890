#include "undo/undo_steps.h"

#include <cerrno>
#include <map>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/write_journal.h"
#include "undo/written_file_match.h"

namespace varnel {

Error UndoChangedError(const std::string& path) { return Error{Error::kInvalidInput, kUndoChangedReason, path}; }

Error UndoUnknownIdentityError(const std::string& path) {
    return Error{Error::kInvalidInput, kUndoUnknownIdentityReason, path};
}

bool UndoSteps::Report(std::string path, const std::expected<void, Error>& undone, std::optional<bool> isFolder) {
    if (undone) {
        ++m_out.restored;
        Readd(std::move(path), isFolder);
        Progress();
    } else {
        Fail(path, undone.error());
    }
    return undone.has_value();
}

void UndoSteps::Restored(std::string path, const RestoredStatus& status, std::optional<bool> isFolder) {
    ++m_out.restored;
    if (status.read && m_listing.readdRead) {
        m_listing.readdRead(std::move(path), status);
    } else {
        Readd(std::move(path), isFolder);
    }
    Progress();
}

void UndoSteps::Fail(const std::string& path, const Error& why) {
    m_out.failedPaths.push_back(path);
    m_out.failureReasons.push_back(FailureReason(why));
    Progress();
}

void UndoSteps::Count() {
    ++m_out.restored;
    Progress();
}

void UndoSteps::Readd(std::string path, std::optional<bool> isFolder) {
    if (m_listing.readd) m_listing.readd(std::move(path), isFolder);
}

void UndoSteps::Progress() {
    if (m_listing.progress) m_listing.progress(m_out.restored + m_out.failedPaths.size());
}

namespace {

// Whether `path` holds what `source` holds: the same bytes of a regular file, the
// same target of a symbolic link.
bool HoldsSameAs(const std::string& path, const std::string& source, PosixApi& os) {
    struct stat made {};
    struct stat from {};
    if (source.empty() || os.Lstat(path.c_str(), &made) != 0 || os.Lstat(source.c_str(), &from) != 0) return false;
    if ((made.st_mode & S_IFMT) != (from.st_mode & S_IFMT) || made.st_size != from.st_size) return false;
    if (S_ISLNK(made.st_mode)) {
        std::string a(static_cast<std::size_t>(made.st_size) + 1, '\0');
        std::string b(a.size(), '\0');
        const ssize_t lengthA = os.Readlink(path.c_str(), a.data(), a.size());
        const ssize_t lengthB = os.Readlink(source.c_str(), b.data(), b.size());
        return lengthA >= 0 && lengthA == lengthB && a == b;
    }
    if (!S_ISREG(made.st_mode)) return false;
    const auto digest = FileContentDigest(path, os);
    const auto sourceDigest = digest ? FileContentDigest(source, os) : digest;
    return digest && sourceDigest && *digest == *sourceDigest;
}

}  // namespace

UndoSteps::Removal UndoSteps::RemoveCreated(const std::string& path, const PathIdentity& recorded, Error& why,
                                            const SourceOf& source, const WrittenContent* written) {
    auto now = ReadPathIdentity(path, m_os);
    if (!now) {
        why = now.error();
        return now.error().code == ENOENT ? Removal::Gone : Removal::Kept;
    }
    if (!m_undone.AsLeft(recorded, *now)) {
        // Times a file system stamped after the run's write are not a change,
        // where the bytes are still those the run wrote, or those of what the
        // path was copied from: nothing is lost with it.
        const bool stamped =
            (written != nullptr && StillAsWritten(recorded, *now, path, *written, m_os)) ||
            (source && OnlyTimesMovedWhereTheyMay(recorded, *now) && HoldsSameAs(path, source(path), m_os));
        if (!stamped) {
            why = UndoChangedError(path);
            return Removal::Kept;
        }
    } else if (!now->isFolder && now->size > 0 && !KnownByNumbers(recorded, *now) &&
               !(written != nullptr && HoldsWrittenContent(path, *written, m_os)) &&
               (!source || !HoldsSameAs(path, source(path), m_os))) {
        // Known only by its path, size and times: it goes only when nothing is
        // lost with it, its bytes being those of what it was made from or those
        // the run wrote.
        why = Error{Error::kInvalidInput, kUndoUnprovenReason, path};
        return Removal::Kept;
    }
    int result = now->isFolder ? m_os.Rmdir(path.c_str()) : m_os.Unlink(path.c_str());
    int error = errno;
    // A folder the run made may still hold a temporary of its own that could not
    // be removed when its medium failed: reachable now, it goes, and so does the folder.
    if (result != 0 && now->isFolder && error == ENOTEMPTY &&
        DefaultWriteJournal().RemoveLeftTemporaries(path, m_os) > 0) {
        result = m_os.Rmdir(path.c_str());
        error = errno;
    }
    if (result == 0) return Removal::Removed;
    why = MakeSystemError(error, path);
    return why.code == ENOENT ? Removal::Gone : Removal::Kept;
}

// Several names of one file (a copied folder held them so) each go: removing one
// moves the change time of the others, and that change is this undo's own, read at
// once from the names still there.
bool UndoSteps::RemoveAllCreated(std::vector<CreatedPath>& paths, const SourceOf& source, const WrittenOf& written) {
    std::multimap<std::pair<dev_t, ino_t>, std::size_t> names;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const PathIdentity& identity = paths[i].identity;
        if (identity.known && !identity.isFolder) names.emplace(std::pair{identity.device, identity.inode}, i);
    }
    bool all = true;
    for (std::size_t i = paths.size(); i-- > 0;) {
        Error why;
        const Removal removal =
            RemoveCreated(paths[i].path, paths[i].identity, why, source, written ? written(paths[i].path) : nullptr);
        if (removal == Removal::Kept) {
            Fail(paths[i].path, why);
            all = false;
            continue;
        }
        if (removal == Removal::Removed) {
            const auto [first, last] = names.equal_range({paths[i].identity.device, paths[i].identity.inode});
            for (auto other = first; other != last; ++other) {
                if (other->second >= i) continue;  // removed or kept already
                const CreatedPath& name = paths[other->second];
                const auto now = ReadPathIdentity(name.path, m_os);
                if (now && IsSameObject(name.identity, *now)) m_undone.Note(*now);
            }
        }
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return all;
}

}  // namespace varnel
