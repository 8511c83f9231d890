/*
 * Checks the parameters of the write-between-elements task and runs it over the rows. Each row's
 * write text is expanded for that row. The file's decoded text then has the part marked by the two
 * elements replaced with it, and the result is written out through EditFileText. A row whose text
 * lacks the elements ends with an ENOENT error.
 */
#include "filetasks/write_element.h"

#include <cerrno>

#include "filetasks/content_rewrite.h"
#include "platform/marked_text_editor.h"

namespace varnel {

std::string WriteElementProblem(const WriteElementParams& params) {
    if (params.element1.empty() || params.element2.empty()) return "元素1和元素2不允许任何一个留空！";
    return {};
}

void RunWriteElementTask(RunContext& run, RunRows& rows, const WriteElementParams& params, PosixApi& os) {
    // Invalid params end the run with nothing done and no error, so the notice has to come from
    // the panel's MakeParams.
    if (!WriteElementProblem(params).empty()) return;
    // The markers get the negation of caseSensitive, so an unchecked box yields true in that slot.
    const TextMarkers markers{params.element1, std::string_view(params.element2), !params.caseSensitive};
    RunContentRows(
        run, rows,
        [&](const ContentRow& row, std::string_view bytes, ContentSink& sink) -> std::expected<bool, Error> {
            // The text is expanded once per row so that any meta symbols take that row's values. A
            // failed expansion fails only this row, before its file is touched.
            auto written = row.expand(params.writeText);
            if (!written) return std::unexpected(written.error());
            return EditFileText(
                bytes, sink, [&](std::string_view text, TextEncoding, TextWriter& out) -> std::expected<bool, Error> {
                    // The editor works on a text of its own: the new text is made whole.
                    std::string edited(text);
                    // A file in which the editor finds no marked text is reported with ENOENT, and
                    // nothing is appended for it.
                    if (!MarkedTextEditor{}.ReplaceMarkedText(edited, *written, markers)) {
                        return std::unexpected(Error{ENOENT, "找不到元素", row.path});
                    }
                    if (auto put = out.Append(edited); !put) return std::unexpected(put.error());
                    return true;
                });
        },
        os, false);
}

}  // namespace varnel
