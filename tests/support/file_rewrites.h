// One file's content rewritten whole, for tests of the rewrite itself: the
// staging a content task's row loop does, committed at once, and the identity of
// what it left noted in the undo entry, as the row loop concludes a row.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "filetasks/content_rewrite.h"

namespace varnel::testing {

// A content that `write` makes as it goes (see StageFileRewrite).
inline std::expected<RewriteResult, Error> RewriteFileStreamed(const std::string& path, std::string_view original,
                                                               const MappedFile* source, const ContentWrite& write,
                                                               UndoSpool* spool, PosixApi& os = SystemPosix(),
                                                               WriteJournal& journal = DefaultWriteJournal()) {
    auto staged = StageFileRewrite(path, original, source, write, spool, os, journal);
    if (!staged) return std::unexpected(std::move(staged.error()));
    if (staged->replacement) {
        if (auto committed = staged->replacement->Commit(); !committed) return std::unexpected(committed.error());
        staged->result.changed = true;
    }
    if (staged->result.entry) NoteLeftIdentity(*staged->result.entry, os);
    return std::move(staged->result);
}

// The content `original` of `path` replaced by `updated`; the same content is not written.
inline std::expected<RewriteResult, Error> RewriteFileContent(const std::string& path, std::string_view original,
                                                              std::string_view updated, UndoSpool* spool,
                                                              PosixApi& os = SystemPosix(),
                                                              WriteJournal& journal = DefaultWriteJournal()) {
    if (updated == original) return RewriteResult{};
    return RewriteFileStreamed(
        path, original, nullptr,
        [updated](ContentSink& out) -> std::expected<bool, Error> {
            if (auto written = out.Write(updated); !written) return std::unexpected(written.error());
            return true;
        },
        spool, os, journal);
}

}  // namespace varnel::testing
