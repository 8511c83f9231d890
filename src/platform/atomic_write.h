// Atomic whole-file writes of the program's own files (settings, lists, exports)
// through PosixApi: the new content goes to a synced temporary beside the file,
// which then takes its place by a rename, so the disk holds the old file or the
// new one, never a mix; every write, sync and close is checked. Safe on any
// thread.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/examined_file.h"
#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "platform/write_journal.h"
#include "utilities/error.h"

namespace varnel {

// Writes `bytes` to a temporary file in the same folder, syncs it, gives it the
// mode, owner and extended attributes of the file it replaces, then renames it over
// `path` (the modification time is the write's: the content is new). A symbolic
// link at `path` is followed, so the link stays and its target is replaced.
std::expected<void, Error> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                               PosixApi& os = SystemPosix());

// The same for content made by `write`, which writes it to the open temporary file
// (`path`: the file it will replace, for errors); its failure leaves `path` as it was.
using ContentWriter = std::function<std::expected<void, Error>(int fd, const std::string& path)>;
std::expected<void, Error> ReplaceFileAtomically(const std::string& path, const ContentWriter& write,
                                                 PosixApi& os = SystemPosix());

// A new content on its way to the file at `path`, written by the caller to a
// temporary file beside it (Fd) and put in place by Commit: with owner, then mode
// (so that set-id bits survive) and extended attributes of the file it replaces,
// synced, then renamed over it (a link at `path` is followed). Dropped or failed,
// the temporary goes and `path` stays as it was. mayReplace false: an existing
// path fails the Commit with EEXIST. With a journal the temporary is named there
// before it is created, so that a start after a crash removes it.
class FileReplacement {
public:
    static std::expected<FileReplacement, Error> Begin(const std::string& path, PosixApi& os = SystemPosix(),
                                                       bool mayReplace = true, WriteJournal* journal = nullptr);
    // The same for the file named `path` in the folder open as `folderFd` (the
    // folder a run holds; any descriptor of it, kept open by a copy of its own):
    // the temporary is made in that folder and renamed over the name itself, never
    // beside what a link there leads to, and a link at the name fails
    // (ReplacedByLinkError). Target() stays `path`, which errors and the journal
    // name; Reach() leads to the name through the folder held.
    static std::expected<FileReplacement, Error> BeginAt(int folderFd, const std::string& path,
                                                         PosixApi& os = SystemPosix(), WriteJournal* journal = nullptr);
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    ~FileReplacement();

    int Fd() const { return m_fd.Get(); }
    // The file replaced, a link resolved.
    const std::string& Target() const { return m_target; }
    // A path to it for calls that take a path: Target(), or through the folder
    // held ("/proc/self/fd/N/name") after BeginAt.
    const std::string& Reach() const { return m_reach.empty() ? m_target : m_reach; }
    // Whether it existed when Begin looked, and what it was then.
    bool Replacing() const { return m_replacing; }
    const struct stat& Original() const { return m_original; }

    // Commit renames only while the target is still as `start` found it (same
    // file, size, modification and change time, or where those times move alone,
    // the bytes examined: StillAsExamined), checked after the new content is
    // synced; otherwise it fails with Error::kChangedMeanwhile.
    void ExpectUnchanged(const ExaminedFile& start) {
        m_expected = start;
        m_expecting = true;
    }

    std::expected<void, Error> Commit();
    // Removes the temporary and leaves the target alone.
    void Abandon();

private:
    explicit FileReplacement(PosixApi& os) : m_os(&os) {}

    // A temporary made, named in the journal before it is made.
    std::expected<void, Error> MakeTemporary(WriteJournal* journal);
    const std::string& TemporaryReach() const { return m_temporaryReach.empty() ? m_temporary : m_temporaryReach; }

    PosixApi* m_os;
    std::string m_target;
    std::string m_temporary;
    // After BeginAt: the folder held, and the paths through it.
    OwnedFd m_folder;
    std::string m_reach;
    std::string m_temporaryReach;
    struct stat m_original {};
    OwnedFd m_fd;
    bool m_replacing = false;
    bool m_mayReplace = true;
    ExaminedFile m_expected;
    bool m_expecting = false;
    JournalEntry m_note;
};

// As WriteFileAtomically, for a file that must not exist yet: an existing path
// (of any kind) fails with EEXIST and is left as it was.
std::expected<void, Error> WriteNewFileAtomically(const std::string& path, std::string_view bytes,
                                                  PosixApi& os = SystemPosix());

}  // namespace varnel
