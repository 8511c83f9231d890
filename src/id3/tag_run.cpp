#include "id3/tag_run.h"

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "id3/tag_file.h"
#include "id3/tag_undo_bytes.h"
#include "jobs/work_stop.h"
#include "platform/file_times.h"
#include "platform/user_file_rewrite.h"
#include "runs/listed_objects.h"
#include "runs/rename_step.h"
#include "undo/written_file_match.h"
#include "utilities/char_forms.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

constexpr const char* kUntrustedTagText = "标签无法读取或标签头无效";
// Said after the reason of an ID3v1 write that failed once the ID3v2 tag was
// written, where that tag could not be taken back: the run's undo takes it back.
constexpr const char* kId3v2LeftWrittenText = "，ID3v2 标签已写入";

void FailRow(RunContext& run, RunRows& rows, std::size_t row, const std::string& path, std::string reason = {}) {
    // A row the user's stop gave up inside is no failure: it stays as the rows not reached.
    if (run.IsExecute() && run.Stopped()) return;
    rows.SetCell(row, ListColumn::Preview,
                 reason.empty() ? std::string(kStatusFailed) : std::string(kStatusFailed) + " " + reason);
    if (run.IsExecute()) run.LogFailure(path, std::move(reason));
}

// What the undo of `entry` checks the file against: the object the run left
// (held, at the name itself: a link put there since is not it), and where the
// file system may stamp its own times on it, the bytes it holds.
void NoteWhatTheRunLeft(TagEntry& entry, const FileReach& at, PosixApi& os) {
    const auto identity =
        at.IsHeld() ? ReadPathIdentityAt(at.folder, at.Name().c_str(), os) : ReadObjectIdentity(at.path, os);
    entry.identity = identity.value_or(PathIdentity{});
    entry.written = ContentLeftWhereTimesMove(entry.identity, at.through, os);
}

}  // namespace

bool WritesVersion1(TagVersions which) { return which != TagVersions::Version2; }
bool WritesVersion2(TagVersions which) { return which != TagVersions::Version1; }

std::string TagPreviewText(const Id3TagPair& tags, TagVersions which) {
    std::string text;
    if (WritesVersion1(which)) text += "【[v1]" + FormatId3v1Text(tags.v1) + "】";
    if (WritesVersion2(which)) text += "【[v2]" + FormatId3v2Text(tags.v2) + "】";
    return text;
}

void RunTagTask(RunContext& run, RunRows& rows, const TagTaskParams& params, PosixApi& os) {
    const bool transfer = run.Settings().transferMode;
    std::unique_ptr<RenameStep> step;
    if (transfer) step = std::make_unique<RenameStep>(run, rows, os);
    ListedObjects objects(os);
    ForEachRunRow(run, rows, [&](std::size_t row) {
        // Name and folder in one lookup: a row that leaves the list meanwhile never
        // names a file of the program's working folder.
        const std::optional<RowPlace> place = rows.Place(row);
        if (!place) return;  // the row has left the list
        const std::string path = place->Path();
        // Its tags are read and written in the folder listed, held, by the name
        // of the file listed: never through a link put at its name, or in another
        // folder put at its folder's path.
        std::optional<FileReach> reach;
        if (!transfer || !run.IsExecute()) {
            auto listed = objects.Reach(*place);
            if (!listed) return FailRow(run, rows, row, path, FailureReason(listed.error()));
            reach = std::move(*listed);
        }
        if (transfer) {
            if (!step->TransferRowFile(row, place->name)) return;
            // The copy keeps the name.
            if (run.IsExecute()) reach = FileReach(run.Settings().transferFolder + place->name);
        }
        ApplyTagTaskToFile(run, rows, row, *reach, params, os);
    });
}

void ApplyTagTaskToFile(RunContext& run, RunRows& rows, std::size_t row, const FileReach& at,
                        const TagTaskParams& params, PosixApi& os) {
    const std::string& path = at.path;
    const bool v1 = WritesVersion1(params.which);
    const bool v2 = WritesVersion2(params.which);
    Id3TagPair cur;
    const TagFileReader file(at, os);
    const Id3TagReads reads = ReadId3TagPair(file, cur, v1 || params.readBoth, v2 || params.readBoth);
    // A row a run leaves unwritten (× or ○) leaves the file as the run found it,
    // the access time the run's reads moved too.
    const auto leaveAsFound = [&] {
        if (run.IsExecute()) file.PutBackAccessTime();
    };
    const auto failRow = [&](std::string reason) {
        FailRow(run, rows, row, path, std::move(reason));
        leaveAsFound();
    };
    const auto nothingToDo = [&] {
        rows.SetCell(row, ListColumn::Preview, kStatusNothing);
        leaveAsFound();
    };
    const TagReadResult read1 = reads.v1;
    const TagReadResult read2 = reads.v2;
    // A file that cannot be read (the system's reason), or whose tag header cannot
    // be trusted, is not touched.
    if (read1 == TagReadResult::Unreadable || read2 == TagReadResult::Unreadable) {
        failRow(reads.readError ? FailureReason(*reads.readError) : kUntrustedTagText);
        return;
    }
    // Files that are no MP3 and carry no tag, and empty files, are not given one.
    const bool tagged = read1 == TagReadResult::Found || read2 == TagReadResult::Found;
    if (!tagged && (file.Size() == 0 || ToLowerAscii(GetExtensionOfPath(path)) != "mp3")) {
        nothingToDo();
        return;
    }
    // A tag whose frames do not hold all of it is not written: the write would
    // lose the rest. The preview says so as the run would.
    if (v2 && !reads.v2Unaccounted.empty()) {
        failRow(reads.v2Unaccounted);
        return;
    }
    auto old = std::make_shared<const Id3TagPair>(cur);
    std::string note;
    if (params.change) {
        auto changed = params.change(cur, TagRowContext{path, static_cast<std::int64_t>(row) + 1});
        if (!changed) {
            failRow(FailureReason(changed.error()));
            return;
        }
        note = std::move(*changed);
        if (params.unchangedIsNothing && cur == *old) {
            nothingToDo();
            return;
        }
    }
    // An ID3v1 value that does not fit its field fails the row, in the preview as
    // in the run: nothing is cut, and neither tag is written.
    if (v1) {
        if (auto fits = CheckId3v1Write(file, cur.v1); !fits) {
            failRow(FailureReason(fits.error()));
            return;
        }
    }

    const bool transfer = run.Settings().transferMode;
    if (!run.IsExecute()) {
        std::string text = TagPreviewText(cur, params.which) + note;
        if (transfer) text = rows.Preview(row) + kTagPreviewSeparator + text;
        rows.SetCell(row, ListColumn::Preview, text);
        return;
    }
    const auto fail = [&](const Error& error) {
        // A row the user's stop gave up inside is no failure: it stays as the rows not reached.
        if (IsStopped(error)) {
            leaveAsFound();
        } else {
            failRow(FailureReason(error));
        }
    };
    // A file its owner marked read-only, or this user may not write, is left as
    // it is, and the row says why.
    if (!transfer) {
        struct stat status {};
        if (at.Look(&status, os) != 0) {
            fail(MakeSystemError(errno, path));
            return;
        }
        if (auto writable = CheckWritable(at.through, status, os); !writable) {
            fail(writable.error());
            return;
        }
    }
    // What the writes replace, kept whole before a byte changes (a transfer's copy
    // is undone by removing it).
    std::optional<KeptTagBytes> kept;
    if (!transfer) {
        auto bytes = KeepReplacedTagBytes(file, v2, run.Spool());
        if (!bytes) {
            fail(bytes.error());
            return;
        }
        kept = std::move(*bytes);
    }
    // The times the file had before the run read it: undo puts them back.
    const std::array<timespec, 2> oldTimes{file.Status().st_atim, file.Status().st_mtim};
    // Each write goes only into the file read here (the first, the file as read;
    // the ID3v1 block after the ID3v2 tag, the file that write left), never into
    // another one put at its name meanwhile, with a change made of this one's tags.
    // The ID3v2 tag first: a tag that grows rewrites the whole file, and the user's
    // stop inside that leaves the file as it was. The ID3v1 block is written only
    // once the ID3v2 tag is: a row is done whole or not at all.
    if (v2) {
        if (auto wrote2 = WriteId3v2Tag(at, cur.v2, os, &file.Status()); !wrote2) {
            fail(wrote2.error());
            return;
        }
    }
    std::expected<void, Error> wrote1;
    if (v1) {
        // Where the file system may stamp its own times on the file the ID3v2
        // write left, the ID3v1 write tells that write by its bytes.
        const std::optional<OwnWrite> own = v2 ? NoteOwnWrite(at.through, os) : std::nullopt;
        wrote1 = WriteId3v1Tag(at, cur.v1, os, own ? &*own : nullptr, v2 ? nullptr : &file.Status());
    }
    // The copy of a transfer is recorded by the transfer itself, and undone by
    // removing it.
    if (transfer) {
        if (wrote1) {
            rows.SetCell(row, ListColumn::Preview, kStatusDone);
        } else {
            FailRow(run, rows, row, path, FailureReason(wrote1.error()));
        }
        return;
    }
    const TagVersions recorded = wrote1 ? params.which : TagVersions::Version2;
    TagEntry entry{path, std::move(old), recorded, {}, oldTimes, std::move(kept), std::nullopt};
    if (wrote1) {
        NoteWhatTheRunLeft(entry, at, os);
        run.Record().Entries<TagEntry>().push_back(std::move(entry));
        rows.SetCell(row, ListColumn::Preview, kStatusDone);
        return;
    }
    // The ID3v1 block failed, leaving that end as it was: an ID3v2 tag written
    // before goes back, whatever the user's stop says meanwhile.
    if (v2) {
        NoteWhatTheRunLeft(entry, at, os);
        const WorkStopScope whole([] { return true; });
        if (auto back = RestoreTagEntry(entry, os); !back) {
            // It stays for the run's undo to take back, and the row says so.
            NoteWhatTheRunLeft(entry, at, os);
            run.Record().Entries<TagEntry>().push_back(std::move(entry));
            FailRow(run, rows, row, path, FailureReason(wrote1.error()) + kId3v2LeftWrittenText);
            return;
        }
    }
    fail(wrote1.error());
}

}  // namespace varnel
