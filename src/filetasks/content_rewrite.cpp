#include "filetasks/content_rewrite.h"

#include <cerrno>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "jobs/work_stop.h"
#include "naming/meta_expansion.h"
#include "platform/atomic_write.h"
#include "platform/descriptor_writes.h"
#include "platform/examined_file.h"
#include "platform/file_change.h"
#include "platform/file_reach.h"
#include "platform/file_times.h"
#include "platform/hash_calculator.h"
#include "platform/user_file_rewrite.h"
#include "platform/write_journal.h"
#include "runs/listed_objects.h"
#include "runs/ordered_finisher.h"
#include "runs/rename_step.h"
#include "runs/run_meta.h"
#include "runs/transfer_undo.h"

namespace varnel {

namespace {

// The new content on its way to the temporary file: written in chunks, compared
// with the old content while they are the same, and digested for undo.
class FileSink : public ContentSink {
public:
    FileSink(int fd, const std::string& path, std::string_view original, const MappedFile* source, PosixApi& os)
        : m_fd(fd), m_path(path), m_original(original), m_source(source), m_os(os) {
        m_hash.Begin({HashAlgorithm::Sha1});
        m_buffer.reserve(kChunk);
    }

    // A large piece (a long stretch of unchanged text) goes a chunk at a time, so
    // that the user's stop, asked after each chunk written, ends it soon.
    std::expected<void, Error> Write(std::string_view bytes) override {
        while (bytes.size() > kChunk) {
            if (auto written = Put(bytes.substr(0, kChunk)); !written) return written;
            bytes.remove_prefix(kChunk);
        }
        return Put(bytes);
    }

    void Consumed(const char* at) override {
        if (m_source != nullptr) m_source->ReleaseBefore(at);
    }

    std::expected<void, Error> Flush() {
        if (m_failure) return std::unexpected(*m_failure);
        auto written = WriteToDescriptor(m_fd, m_buffer, m_path, m_os);
        m_buffer.clear();
        return Check(std::move(written));
    }

    bool SameAsOriginal() const { return m_same && m_size == static_cast<std::int64_t>(m_original.size()); }
    std::int64_t Size() const { return m_size; }
    std::string Digest() {
        m_hash.Finish();
        return m_hash.ResultText(HashAlgorithm::Sha1).value_or(std::string());
    }

private:
    static constexpr std::size_t kChunk = std::size_t{256} << 10;

    std::expected<void, Error> Put(std::string_view bytes) {
        if (m_failure) return std::unexpected(*m_failure);
        if (m_same) {
            const auto at = static_cast<std::size_t>(m_size);
            m_same = at + bytes.size() <= m_original.size() && m_original.compare(at, bytes.size(), bytes) == 0;
        }
        m_hash.Update(bytes);
        m_size += static_cast<std::int64_t>(bytes.size());
        if (m_buffer.size() + bytes.size() > kChunk) {
            if (auto flushed = Flush(); !flushed) return flushed;
            if (!WorkGoesOn()) return Check(std::unexpected(StoppedError(m_path)));
            if (bytes.size() >= kChunk) return Check(WriteToDescriptor(m_fd, bytes, m_path, m_os));
        }
        m_buffer.append(bytes);
        return {};
    }

    std::expected<void, Error> Check(std::expected<void, Error> written) {
        if (!written) m_failure = written.error();
        return written;
    }

    int m_fd;
    const std::string& m_path;
    std::string_view m_original;
    const MappedFile* m_source;
    PosixApi& m_os;
    HashCalculator m_hash;
    std::string m_buffer;
    std::int64_t m_size = 0;
    bool m_same = true;
    std::optional<Error> m_failure;
};

// A file that a rename would not keep whole (several names, an owner this user
// cannot give back, a folder this user may not write) is written where it lies,
// from memory, under the write journal; its synced copy of the old bytes is what
// the undo spool keeps too.
std::expected<RewriteResult, Error> RewriteInPlace(const FileReach& at, const ExaminedFile& start,
                                                   std::string_view original, std::string_view updated,
                                                   UndoSpool* spool, WriteJournal& journal, PosixApi& os) {
    const std::string& path = at.path;
    // What the file is read through afterwards: by its name in the folder held,
    // never through another folder put at the folder's path since.
    const std::string& reach = at.through.empty() ? path : at.through;
    RewriteResult result;
    std::optional<SpooledBytes> kept;
    const auto keep = [&](const JournalEntry& entry) -> std::expected<void, Error> {
        if (spool == nullptr) return {};
        auto stored = spool->StoreLinkOf(entry.KeptCopy(), true);
        if (!stored) return std::unexpected(stored.error());
        kept = std::move(*stored);
        return {};
    };
    auto written = WriteInPlaceJournalled(at, start, 0, original, updated, true, journal, os, keep);
    if (!written && !written.error().leftChanged) return std::unexpected(std::move(written.error().error));
    result.changed = true;
    std::int64_t size = static_cast<std::int64_t>(updated.size());
    std::string digest;
    if (written) {
        digest = ContentDigest(updated);
    } else {
        // Neither old nor new: the undo entry still brings the old content back,
        // matched against what the file holds now (unknown: it never overwrites).
        result.failure = std::move(written.error().error);
        struct stat info {};
        auto now = FileContentDigest(reach, os);
        if (os.Stat(reach.c_str(), &info) == 0 && now) {
            size = static_cast<std::int64_t>(info.st_size);
            digest = std::move(*now);
        } else {
            size = -1;
        }
    }
    if (kept) {
        result.entry = ContentEntry{path, std::move(*kept), size, std::move(digest)};
        result.entry->identity = ReadObjectIdentity(reach, os).value_or(PathIdentity{});
    }
    return result;
}

}  // namespace

void NoteLeftIdentity(ContentEntry& entry, PosixApi& os) {
    entry.identity = ReadObjectIdentity(entry.path, os).value_or(PathIdentity{});
}

namespace {

// Whether the bytes an edit was made from are what the file holds: a mapped page
// that could not be read (the file cut short meanwhile, a failing disk or share)
// read as zeros, and nothing made of them may be judged or kept.
std::expected<void, Error> CheckSource(const MappedFile* source) {
    if (source == nullptr) return {};
    return source->CheckBytes();
}

// The file at `path` changed since `start`: once our own spool link has moved
// its change time, only its identity, size and modification time tell.
bool ChangedBesidesLink(const struct stat& start, const struct stat& now) {
    return start.st_dev != now.st_dev || start.st_ino != now.st_ino || start.st_size != now.st_size ||
           start.st_mtim.tv_sec != now.st_mtim.tv_sec || start.st_mtim.tv_nsec != now.st_mtim.tv_nsec;
}

}  // namespace

std::expected<StagedRewrite, Error> StageFileRewrite(const std::string& path, std::string_view original,
                                                     const MappedFile* source, const ContentWrite& write,
                                                     UndoSpool* spool, PosixApi& os, WriteJournal& journal,
                                                     int folderFd) {
    StagedRewrite staged;
    RewriteResult& result = staged.result;
    struct stat info {};
    if (os.Stat(path.c_str(), &info) != 0) return std::unexpected(MakeSystemError(errno, path, "无法打开文件"));
    // What the new content is made from: the file as its bytes were read (with
    // their digest, where the file system may move its times alone).
    const ExaminedFile start = ExaminedContent(source != nullptr ? source->Status() : info, original, path, os);
    if (S_ISREG(info.st_mode)) {
        if (auto writable = CheckWritable(path, info, os); !writable) return std::unexpected(writable.error());
    }
    if (S_ISREG(info.st_mode) && !ReplacementKeepsFile(path, info, os)) {
        StringSink sink;
        auto changed = write(sink);
        // A failed read comes first: what the edit said of zeros (no text, nothing
        // to do) is not what the file holds.
        if (auto read = CheckSource(source); !read) return std::unexpected(read.error());
        if (!changed) return std::unexpected(changed.error());
        if (!*changed) {
            result.nothingToDo = true;
            return staged;
        }
        const bool same = sink.Bytes() == original;
        // Written in place, the file's bytes change under a mapping of them: the
        // old bytes are copied first, and what was read checked again.
        const std::string copy =
            !same && source != nullptr && source->Holds(original) ? std::string(original) : std::string();
        if (auto read = CheckSource(source); !read) return std::unexpected(read.error());
        if (same) return staged;
        // Where the folder is held, written by the name there, a link put at it refused.
        auto held = folderFd >= 0 ? FileReach::Held(folderFd, path, os) : std::expected<FileReach, Error>(path);
        if (!held) return std::unexpected(std::move(held.error()));
        const FileReach& at = *held;
        auto inPlace = RewriteInPlace(at, start, copy.empty() ? original : std::string_view(copy), sink.Bytes(), spool,
                                      journal, os);
        if (!inPlace) return std::unexpected(std::move(inPlace.error()));
        result = std::move(*inPlace);
        return staged;
    }
    auto replacement = folderFd >= 0 ? FileReplacement::BeginAt(folderFd, path, os, &journal)
                                     : FileReplacement::Begin(path, os, true, &journal);
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    FileSink sink(replacement->Fd(), replacement->Target(), original, source, os);
    auto changed = write(sink);
    // What was made of pages that could not be read is thrown away, whatever the
    // edit said of them.
    if (auto read = CheckSource(source); !read) return std::unexpected(read.error());
    if (!changed) return std::unexpected(changed.error());
    if (!*changed) {
        result.nothingToDo = true;
        return staged;
    }
    if (auto flushed = sink.Flush(); !flushed) return std::unexpected(flushed.error());
    if (sink.SameAsOriginal()) return staged;
    // Another program's write meanwhile would be lost under the new content.
    struct stat now {};
    if (os.Stat(replacement->Reach().c_str(), &now) != 0 || !StillAsExamined(start, now, replacement->Reach(), os)) {
        return std::unexpected(ChangedMeanwhileError(path));
    }
    // The old file stays whole on disk until the rename: its spooled copy needs no
    // sync, and where it can be a second name of the same inode, no copy either.
    std::optional<SpooledBytes> kept;
    if (spool != nullptr) {
        auto stored = spool->StoreLinkOf(replacement->Reach(), false);
        if (!stored) return std::unexpected(stored.error());
        kept = std::move(*stored);
        if (os.Stat(replacement->Reach().c_str(), &now) != 0 ||
            (ChangedBesidesLink(start.status, now) && !StillAsExamined(start, now, replacement->Reach(), os))) {
            return std::unexpected(ChangedMeanwhileError(path));
        }
    }
    // Checked again once the new content is synced, right before the rename: the
    // file found now holds the bytes examined.
    ExaminedFile found = start;
    found.status = now;
    replacement->ExpectUnchanged(found);
    if (kept) {
        struct stat spooled {};
        const bool sameObject = os.Stat(kept->Path().c_str(), &spooled) == 0 && spooled.st_dev == start.status.st_dev &&
                                spooled.st_ino == start.status.st_ino;
        result.entry = ContentEntry{path, std::move(*kept), sink.Size(), sink.Digest()};
        result.entry->keptObject = sameObject;
    }
    staged.replacement.emplace(std::move(*replacement));
    return staged;
}

namespace {

// Puts a staged replacement in place, and notes in its undo entry the file the
// rename left, read through the replacement's own way to it (its folder held).
std::expected<void, Error> CommitReplacement(FileReplacement& replacement, RewriteResult& result, PosixApi& os) {
    if (auto committed = replacement.Commit(); !committed) return committed;
    result.changed = true;
    if (result.entry) result.entry->identity = ReadObjectIdentity(replacement.Reach(), os).value_or(PathIdentity{});
    return {};
}

}  // namespace

void RunContentRows(RunContext& run, RunRows& rows, const ContentEditor& edit, PosixApi& os, bool clearInPreview) {
    const bool transfer = run.Settings().transferMode;
    std::optional<RenameStep> step;
    if (transfer) step.emplace(run, rows, os);
    const RunMetaEnvironment runMeta(run, os);
    const MetaEnvironment& meta = runMeta.Get();
    ListedObjects objects(os);

    const auto fail = [&](std::size_t index, const std::string& path, const Error& error) {
        // A row the user's stop gave up stays as the rows not reached: its file as
        // it was, no status and no failure.
        if (IsStopped(error)) return;
        std::string reason = FailureReason(error);
        rows.SetCell(index, ListColumn::Preview,
                     reason.empty() ? std::string(kStatusFailed) : std::string(kStatusFailed) + " " + reason);
        run.LogFailure(path, std::move(reason));
    };
    // What a row's rewrite came to: its status, its undo entry (with the
    // modification time the content had, which its undo gives back with it).
    const auto conclude = [&](std::size_t index, const std::string& path, RewriteResult rewritten,
                              const std::optional<timespec>& oldModified) {
        if (rewritten.nothingToDo) {
            rows.SetCell(index, ListColumn::Preview, kStatusNothing);
            return;
        }
        if (transfer && rewritten.changed) RefreshTransferIdentity(run.Record(), path, os);
        if (rewritten.entry) {
            if (oldModified) rewritten.entry->oldModified = *oldModified;
            if (!rewritten.entry->identity.known) NoteLeftIdentity(*rewritten.entry, os);
            run.Record().Entries<ContentEntry>().push_back(std::move(*rewritten.entry));
        }
        if (rewritten.failure) return fail(index, path, *rewritten.failure);
        // A content that came out the same was not written: the row changed
        // nothing and says so. A transfer's copy is the row's work done.
        if (!rewritten.changed && !transfer) {
            rows.SetCell(index, ListColumn::Preview, kStatusNothing);
            return;
        }
        rows.SetCell(index, ListColumn::Preview, kStatusDone);
    };

    // A replacement's sync, last check and rename run on a helper while the next
    // file is read and edited; its outcome is concluded here in row order. A file
    // whose rewrite is still on its way (by device and inode: the same path twice,
    // two names of one file, a link to it) is read only once that rewrite is over.
    // A transfer's copies are finished one by one, as its undo follows each copy.
    std::set<std::pair<dev_t, ino_t>> onTheirWay;
    OrderedFinisher finisher;
    // A row concluded without a helper still waits for the rows before it.
    const auto inTurn = [&](auto then) {
        if (finisher.Pending() == 0) return then();
        finisher.Hand([] { return true; }, [then = std::move(then)](bool) mutable { then(); });
    };
    const auto failInTurn = [&](std::size_t index, const std::string& path, Error error) {
        inTurn([&fail, index, path, error = std::move(error)] { fail(index, path, error); });
    };
    const auto concludeInTurn = [&](std::size_t index, const std::string& path, RewriteResult rewritten,
                                    const std::optional<timespec>& oldModified) {
        inTurn([&conclude, index, path, rewritten = std::move(rewritten), oldModified]() mutable {
            conclude(index, path, std::move(rewritten), oldModified);
        });
    };

    ForEachRunRow(run, rows, [&](std::size_t index) {
        const KeptRowPlace* place = rows.PlaceInTurn(index);
        if (place == nullptr) return;  // the row has left the list
        if (transfer) {
            // The transfer step shows its target in a preview, and marks and logs a
            // failed copy with its reason.
            if (!step->TransferRowFile(index, place->name)) {
                return;
            }
        }
        if (!run.IsExecute()) {
            if (!transfer && clearInPreview) rows.SetCell(index, ListColumn::Preview, "");
            return;
        }
        // Read again: after a transfer the row names the copy.
        const auto now = rows.Place(index);
        if (!now) return;  // the row has left the list
        ContentRow row;
        row.path = now->Path();
        row.row = static_cast<std::int64_t>(index) + 1;
        row.expand = [&meta, &row](std::string_view text) -> std::expected<std::string, Error> {
            if (text.find('#') == std::string_view::npos) return std::string(text);
            MetaExpansionRequest request;
            request.path = row.path;
            request.text = text;
            request.row = row.row;
            return ExpandMetaVariables(meta, request);
        };
        // Without a place for the old bytes the change could not be undone: no change.
        if (!transfer && run.Spool() == nullptr)
            return failInTurn(index, row.path, Error{EINVAL, "无法保存撤销数据", row.path});
        // The file listed, in its folder held: never what a link or another folder
        // put at its path since. Its bytes and status are read from the object
        // opened, and what the rewrite does by the row's path is checked against it.
        auto listed = objects.OpenFile(*now, O_PATH);
        if (!listed) return failInTurn(index, row.path, listed.error());
        struct stat seen {};
        bool identified = os.Fstat(listed->Get(), &seen) == 0;
        std::pair<dev_t, ino_t> file{seen.st_dev, seen.st_ino};
        if (!identified || onTheirWay.contains(file)) {
            // Opened again once the rewrite on its way put its file in place.
            finisher.Drain();
            listed = objects.OpenFile(*now, O_PATH);
            if (!listed) return failInTurn(index, row.path, listed.error());
            identified = os.Fstat(listed->Get(), &seen) == 0;
            file = {seen.st_dev, seen.st_ino};
        }
        const auto reach = PathOfHandle(listed->Get(), os);
        if (!reach) return failInTurn(index, row.path, MakeSystemError(reach.error().code, row.path, "无法打开文件"));
        auto source = MappedFile::Open(*reach, os);
        if (!source) return failInTurn(index, row.path, Error{source.error().code, source.error().message, row.path});
        const std::string_view original = source->Bytes();
        // The time the content had, which its undo gives back with it: a file whose
        // status cannot be read is not rewritten.
        struct stat before {};
        if (os.Fstat(listed->Get(), &before) != 0) {
            return failInTurn(index, row.path, MakeSystemError(errno, row.path, "无法读取文件信息"));
        }
        // The rewrite goes by the row's path: it must still lead to the file read.
        if (auto still = objects.StillListed(*now, listed->Get()); !still) {
            return failInTurn(index, row.path, still.error());
        }
        const std::optional<timespec> oldModified = before.st_mtim;
        // A file listed as no link is replaced in its folder held, by its name; a
        // listed link, as before, where the link leads.
        const int heldFolder = ListedObjects::RefusesLink(*now) ? objects.Folder(*now).value_or(-1) : -1;
        // The copy of a transfer goes with the transfer's undo: no entry of its own.
        auto staged = StageFileRewrite(
            row.path, original, &*source, [&](ContentSink& out) { return edit(row, original, out); },
            transfer ? nullptr : run.Spool(), os, DefaultWriteJournal(), heldFolder);
        if (!staged) return failInTurn(index, row.path, staged.error());
        if (!staged->replacement) return concludeInTurn(index, row.path, std::move(staged->result), oldModified);
        if (transfer || !identified) {
            if (auto committed = CommitReplacement(*staged->replacement, staged->result, os); !committed)
                return failInTurn(index, row.path, committed.error());
            return concludeInTurn(index, row.path, std::move(staged->result), oldModified);
        }
        onTheirWay.insert(file);
        finisher.Hand(
            [replacement = std::move(*staged->replacement), result = std::move(staged->result), &os]() mutable {
                auto committed = CommitReplacement(replacement, result, os);
                return std::make_pair(std::move(committed), std::move(result));
            },
            [&, index, file, path = row.path,
             oldModified](std::pair<std::expected<void, Error>, RewriteResult> done) mutable {
                onTheirWay.erase(file);
                if (!done.first) return fail(index, path, done.first.error());
                conclude(index, path, std::move(done.second), oldModified);
            });
    });
    finisher.Drain();
}

}  // namespace varnel
