/*
 * Computes the containing folders of a path for the path-level meta-variables, and formats
 * sequence numbers. Paths are split only at "/". Each Get form wraps its Into form, which clears
 * and fills a caller's buffer. FormatSequenceValue picks between letters and FormatSequenceNumber
 * from the options.
 */
#include "naming/meta_values.h"

#include <algorithm>

#include "utilities/chinese_numerals.h"
#include "utilities/number_text.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// Appends one part of a joined list: the separator ("|" when empty) before every
// part but the first.
void AppendPart(std::string& into, bool first, std::string_view part, std::string_view separator) {
    // The first part gets no separator, and an empty separator means "|".
    if (!first) into.append(separator.empty() ? std::string_view("|") : separator);
    into.append(part);
}

}  // namespace

void DirectoryPathAtLevelInto(std::string& into, std::string_view path, std::int32_t level,
                              std::string_view separator) {
    into.clear();
    if (level < 0) level = 1;
    // Each "/" from the right ends one containing folder, nearest first; the one at
    // the very start ends the empty drive part, which is the root.
    std::int32_t found = 0;
    for (std::size_t end = path.size(); end > 0;) {
        // For "/a/b/c.txt" the slashes from the right give "/a/b", then "/a", then the root "/".
        // So level 0 yields "/a/b|/a|/", level 2 yields "/a", and level 4 leaves the output empty.
        const std::size_t slash = path.rfind('/', end - 1);
        // A relative path stops at its first folder: "a/b" gives "a" at level 1 and nothing
        // beyond.
        if (slash == std::string_view::npos) break;
        const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
        ++found;
        if (level == 0) {
            AppendPart(into, found == 1, folder, separator);
        } else if (found == level) {
            into.assign(folder);
            return;
        }
        end = slash;
    }
}

void DirectoryNameAtLevelInto(std::string& into, std::string_view path, std::int32_t level,
                              std::string_view separator) {
    into.clear();
    if (level < 0) level = 1;
    std::string_view folder = path;
    // A trailing "/" makes the path its own folder. Otherwise the last component is cut off, and a
    // path without "/" has no folder at all.
    if (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    } else {
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string_view::npos ? std::string_view{} : folder.substr(0, slash);
    }
    if (level == 0) {
        // Every name from the outermost in; the empty parts around "/" name nothing.
        // Names are short: a byte at a time.
        bool first = true;
        std::size_t start = 0;
        for (std::size_t at = 0; at <= folder.size(); ++at) {
            if (at < folder.size() && folder[at] != '/') continue;
            // The check at > start skips the empty parts from a leading "/" or from "//". So
            // "/a/b" yields "a|b" at level 0.
            if (at > start) {
                AppendPart(into, first, folder.substr(start, at - start), separator);
                first = false;
            }
            start = at + 1;
        }
        return;
    }
    // The names from the nearest out, up to the one asked for.
    std::int32_t found = 0;
    for (std::size_t end = folder.size(); end > 0;) {
        const std::size_t slash = folder.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        // Empty parts are not counted as levels. For the folder "/a/b", level 1 is "b", level 2 is
        // "a", and level 3 is empty.
        if (end > start && ++found == level) {
            into.assign(folder.substr(start, end - start));
            return;
        }
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

std::string GetDirectoryPathAtLevel(std::string_view path, std::int32_t level, std::string_view separator) {
    std::string folder;
    DirectoryPathAtLevelInto(folder, path, level, separator);
    return folder;
}

std::string GetDirectoryNameAtLevel(std::string_view path, std::int32_t level, std::string_view separator) {
    std::string name;
    DirectoryNameAtLevelInto(name, path, level, separator);
    return name;
}

std::string FormatSequenceNumber(std::int64_t n, std::int32_t zeroDigits, bool uniform, bool toChinese, bool amount,
                                 bool traditional) {
    // zeroDigits and uniform do not apply to the Chinese forms.
    if (toChinese) {
        return amount ? NumberToChineseAmount(static_cast<double>(n), !traditional)
                      : NumberToChineseNumerals(n, !traditional);
    }
    zeroDigits = std::clamp(zeroDigits, 0, kMetaCountLimit);
    std::string digits = NumberToText(n);
    // The sign is removed so that the zeros go between it and the digits: -7 with 2 zeros gives
    // "-007".
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.erase(0, 1);
    std::string text = std::string(static_cast<std::size_t>(zeroDigits), '0') + digits;
    if (negative) text.insert(0, 1, '-');
    const auto keep = static_cast<std::size_t>(zeroDigits) + 1;
    // uniform keeps the last zeroDigits + 1 characters. With 2 zeros, 42 becomes "0042" and then
    // "042", and 1234 becomes "001234" and then "234".
    if (uniform && text.size() > keep) text.erase(0, text.size() - keep);
    return text;
}

std::string FormatSequenceValue(std::int64_t row, const SequenceOptions& options) {
    // Letter numbering uses only upperCase; the zero and Chinese options are ignored.
    if (options.letters) return NumberToLetters(row, !options.upperCase);
    return FormatSequenceNumber(row, options.zeroDigits, options.uniform, options.upperCase, options.amount,
                                options.traditional);
}

}  // namespace varnel
