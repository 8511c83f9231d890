/*
 * Builds the text of copies and exports from the row store, reading a row's file only for the
 * shortcut, link and page-title kinds. Copies join item texts through one helper, whether the
 * items are rows or bare paths; exports build one line per row, collect them, and write them
 * atomically, with mode 0755 for a starter script.
 */
#include "listcommands/list_export.h"

#include <sys/stat.h>

#include "filetasks/shortcut_file.h"
#include "platform/atomic_write.h"
#include "platform/marked_text_editor.h"
#include "platform/no_replace_rename.h"
#include "utilities/file_uri.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

std::string FileCopyKindText(const std::string& path, int kind, PosixApi& os) {
    switch (kind) {
        case kCopyShortcutTarget: return GetShortcutTarget(path, os);
        case kCopyInternetLink: return GetInternetShortcutUrl(path, os);
        case kCopyPageTitle: return MarkedTextEditor().GetPageTitle(path, os);
        default: return {};
    }
}

// The texts of `count` items joined as a copy joins them.
template <class TextOf>
std::string JoinCopyTexts(std::size_t count, const TextOf& textOf) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The test is on the text so far, not the index: the texts "", "a", "", "b" join to
        // "a\n\nb", so a leading empty text leaves nothing and an inner one leaves a blank line.
        if (!text.empty()) text += '\n';
        text += textOf(i);
    }
    return text;
}

}  // namespace

bool CopyKindReadsFile(int kind) {
    return kind == kCopyShortcutTarget || kind == kCopyInternetLink || kind == kCopyPageTitle;
}

std::string CopyKindText(const RowStore& rows, std::size_t row, int kind, PosixApi& os) {
    // File kinds are caught first, so kinds 10 to 12 never reach the column case below, even where
    // that many columns exist.
    if (CopyKindReadsFile(kind)) return FileCopyKindText(rows.FullPath(row), kind, os);
    switch (kind) {
        case kCopyFullPath: return rows.FullPath(row);
        case kCopyAllColumns: {
            std::string text;
            for (int column = 0; column < kListColumnCount; ++column) {
                if (!text.empty()) text += ',';
                text += rows.GetCellText(row, column);
            }
            return text;
        }
        // Kind 3 gives the cell of column index 2; values outside 1 to kListColumnCount give empty
        // text.
        default: return kind >= 1 && kind <= kListColumnCount ? rows.GetCellText(row, kind - 1) : std::string();
    }
}

std::string BuildCopyText(const RowStore& rows, const std::vector<std::size_t>& rowIndexes, int kind, PosixApi& os) {
    return JoinCopyTexts(rowIndexes.size(), [&](std::size_t i) { return CopyKindText(rows, rowIndexes[i], kind, os); });
}

std::string BuildCopyTextOfFiles(const std::vector<std::string>& paths, int kind, PosixApi& os) {
    return JoinCopyTexts(paths.size(), [&](std::size_t i) { return FileCopyKindText(paths[i], kind, os); });
}

std::string ExpandColumnReferences(std::string_view expression, const RowStore& rows, std::size_t row,
                                   int columnCount) {
    std::string out;
    std::size_t i = 0;
    while (i < expression.size()) {
        if (expression[i] != '#') {
            out += expression[i++];
            continue;
        }
        std::size_t digits = 0;
        // At most nine digits are read, so the number built below stays under the int limit.
        while (i + 1 + digits < expression.size() && expression[i + 1 + digits] >= '0' &&
               expression[i + 1 + digits] <= '9' && digits < 9) {
            ++digits;
        }
        bool replaced = false;
        // Tries the longest digit run first and shortens it: with 10 columns, "#12" fails as 12,
        // then takes "#1" as cell 0 and leaves "2" to be copied as text.
        for (std::size_t take = digits; take > 0 && !replaced; --take) {
            int n = 0;
            for (std::size_t k = 0; k < take; ++k) n = n * 10 + (expression[i + 1 + k] - '0');
            if (n >= 1 && n <= columnCount) {
                out += rows.GetCellText(row, n - 1);
                i += 1 + take;
                replaced = true;
            }
        }
        // No run names a column, as in "#0" or a lone "#": the "#" is copied and the scan goes on
        // after it.
        if (!replaced) out += expression[i++];
    }
    return out;
}

std::string BuildExportLine(const RowStore& rows, std::size_t row, const ExportOptions& options, PosixApi& os) {
    // The starter script setting wins over free columns: a starter line is always built from the
    // path.
    if (options.freeColumns && !options.starterScript) return ExpandColumnReferences(options.expression, rows, row);
    std::string path = rows.FullPath(row);
    if (!options.starterScript) {
        return path.find_first_of("\r\n") == std::string::npos ? path : FileUriOfPath(path);
    }
    // Rewritten before quoting, so the relative form is what the starter line holds.
    if (options.relativePath) path = PathRelativeToMountPoint(path, os);
    return FormatStarterLine(path);
}

ExportText BuildExportText(const RowStore& rows, const std::vector<std::size_t>& rowIndexes,
                           const ExportOptions& options, PosixApi& os) {
    ExportText result;
    if (options.starterScript) result.text = StarterScriptHeader(options.relativePath);
    for (std::size_t row : rowIndexes) {
        std::string line = BuildExportLine(rows, row, options, os);
        // A starter line quotes its path, so a line break inside is still one command;
        // a path line has none (BuildExportLine).
        if (line.find_first_of("\r\n") != std::string::npos && !options.starterScript) {
            // Skipping keeps each written line to one row, so a reader splitting on line ends
            // stays aligned; skipped counts the dropped rows.
            ++result.skipped;
            continue;
        }
        result.text += line;
        result.text += '\n';
    }
    return result;
}

std::expected<void, Error> WriteExportFile(const std::string& path, std::string_view text, bool starterScript,
                                           PosixApi& os) {
    if (auto written = WriteFileAtomically(path, text, os); !written) return written;
    // Mode is set after the atomic write, on the file now under path; an errno that
    // MetadataNotHeld accepts lets the export count as written.
    if (starterScript && os.Chmod(path.c_str(), 0755) != 0 && !MetadataNotHeld(errno)) {
        return std::unexpected(MakeSystemError(errno, path, "无法设置文件权限"));
    }
    return {};
}

std::vector<std::string> SplitPathListLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only one trailing "\r" is removed, so "a\r\r" stays "a\r"; a line that held just "\r"
        // becomes empty and is dropped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace varnel
