/*
 * Replaces text in each listed file, either a plain substring (ASCII case optionally folded, count
 * limited) or the matches of a regular expression compiled once and cached. PutReplacedSubText
 * searches and hands out pieces in order. ReplaceSubText gathers those pieces into a string, while
 * RunContentReplaceTask streams them straight into the file's TextWriter. The replacement is
 * expanded once per file before its text is edited.
 */
#include "filetasks/content_replace.h"

#include <limits>

#include "filetasks/content_rewrite.h"
#include "naming/name_parts.h"

namespace varnel {

namespace {

// Only A–Z are folded; bytes of multibyte UTF-8 characters are at least 0x80 and stay as they are,
// so non-ASCII letters match only exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t FindFrom(std::string_view text, std::string_view find, std::size_t from, bool ignoreCase) {
    if (!ignoreCase) return text.find(find, from);
    // Each start is compared byte by byte; the bound keeps the window inside the text, so a find
    // longer than the text gives npos.
    for (std::size_t at = from; at + find.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < find.size() && FoldAscii(text[at + i]) == FoldAscii(find[i])) ++i;
        if (i == find.size()) return at;
    }
    return std::string_view::npos;
}

RegexFlags FlagsOf(const ContentReplaceParams& params) {
    return RegexFlags{params.ignoreCase, params.multiline, params.globalMatch};
}

}  // namespace

int ReplaceCountFromText(std::string_view text) {
    // A box value of 0 becomes -1, so zero means replace all rather than none.
    const auto count = BoxInteger(text, 0, std::numeric_limits<int>::max());
    return count < 1 ? -1 : static_cast<int>(count);
}

namespace {

// Hands `put` the pieces of the replaced text in order: the text between the
// occurrences, with the replacement in place of each.
template <typename Put>
std::expected<void, Error> PutReplacedSubText(std::string_view text, std::string_view find,
                                              std::string_view replacement, int count, bool ignoreCase, Put&& put) {
    std::size_t from = 0;
    // An empty find skips the loop and the whole text goes out once, unchanged; a count of 2 stops
    // after two replacements.
    for (int done = 0; !find.empty() && (count < 0 || done < count); ++done) {
        const std::size_t at = FindFrom(text, find, from, ignoreCase);
        if (at == std::string_view::npos) break;
        if (auto kept = put(text.substr(from, at - from)); !kept) return kept;
        if (auto replaced = put(replacement); !replaced) return replaced;
        // The search resumes after the replaced occurrence, so matches never overlap: "aaaa" with
        // find "aa" gives two replacements, not three.
        from = at + find.size();
    }
    // The tail after the last occurrence always goes out, even when empty.
    return put(text.substr(from));
}

}  // namespace

std::string ReplaceSubText(std::string_view text, std::string_view find, std::string_view replacement, int count,
                           bool ignoreCase) {
    std::string out;
    out.reserve(text.size());
    (void)PutReplacedSubText(text, find, replacement, count, ignoreCase, [&out](std::string_view piece) {
        out.append(piece);
        return std::expected<void, Error>{};
    });
    return out;
}

CachedRegex& ContentRegexCache() {
    // A function-local static: one instance, built on first use and shared by every file and run.
    static CachedRegex regex;
    return regex;
}

std::expected<std::string, Error> ReplaceTextInFile(std::string_view text, const ContentReplaceParams& params,
                                                    std::string_view replacement) {
    // The count applies only to plain text; the regex path never reads params.count.
    if (!params.useRegex) return ReplaceSubText(text, params.findText, replacement, params.count, params.ignoreCase);
    auto regex = ContentRegexCache().Get(params.findText, FlagsOf(params));
    if (!regex) return std::unexpected(regex.error());
    return regex->ReplaceMatches(text, replacement);
}

void RunContentReplaceTask(RunContext& run, RunRows& rows, const ContentReplaceParams& params, PosixApi& os) {
    RunContentRows(
        run, rows,
        [&params](const ContentRow& row, std::string_view bytes, ContentSink& sink) -> std::expected<bool, Error> {
            // An expansion error fails the row before the file's text is read.
            auto replacement = row.expand(params.replaceText);
            if (!replacement) return std::unexpected(replacement.error());
            return EditFileText(
                bytes, sink, [&](std::string_view text, TextEncoding, TextWriter& out) -> std::expected<bool, Error> {
                    if (!params.useRegex) {
                        // Streamed: the text between the occurrences goes out as it lies.
                        auto put =
                            PutReplacedSubText(text, params.findText, *replacement, params.count, params.ignoreCase,
                                               [&out](std::string_view piece) { return out.Append(piece); });
                        if (!put) return std::unexpected(put.error());
                        return true;
                    }
                    // Streamed too: the text between the matches goes out as it lies.
                    auto regex = ContentRegexCache().Get(params.findText, FlagsOf(params));
                    // A bad expression fails every row that reaches it, since each file asks the
                    // cache again.
                    if (!regex) return std::unexpected(regex.error());
                    auto put = regex->ReplaceMatchesInto(text, *replacement,
                                                         [&out](std::string_view piece) { return out.Append(piece); });
                    if (!put) return std::unexpected(put.error());
                    return true;
                });
        },
        os);
}

}  // namespace varnel
