/*
 * Takes a path apart into its file name, main name and extension, picks the part a rename changes,
 * and rebuilds the name around the new part. It also has "?" mark replacement for the result
 * template and the reading of number boxes. PutTextInNamePart chains TakeNamePart,
 * ApplyResultTemplate and ReassembleName.
 */
#include "naming/name_parts.h"

#include <algorithm>
#include <cmath>

#include "utilities/number_text.h"
#include "utilities/path_routines.h"

namespace varnel {

TakenNamePart TakeNamePart(std::string_view input, NamePart part) {
    TakenNamePart taken;
    taken.name = GetFileNameOfPath(input);
    // When the split fails, main and extension stay empty, while name is still set.
    if (auto split = SplitMainAndExtension(input)) {
        taken.main = std::move(split->main);
        taken.extension = std::move(split->extension);
    }
    switch (part) {
        case NamePart::WholePath: taken.part = std::string(input); break;
        case NamePart::WholeName: taken.part = taken.name; break;
        case NamePart::MainName: taken.part = taken.main; break;
        case NamePart::Extension: taken.part = taken.extension; break;
    }
    return taken;
}

std::string ReassembleName(const TakenNamePart& taken, std::string_view newPart, NamePart part) {
    // An unchanged part leaves the name exactly as it was ("x." is not rebuilt as "x").
    if (newPart == taken.part) return part == NamePart::WholePath ? taken.part : taken.name;
    std::string main;
    std::string_view extension;
    switch (part) {
        case NamePart::WholePath:
        // The whole path or name is replaced as given, with no dot handling.
        case NamePart::WholeName: return std::string(newPart);
        case NamePart::MainName:
            main = newPart;
            extension = taken.extension;
            break;
        case NamePart::Extension:
            main = taken.main;
            extension = newPart;
            break;
    }
    // Replacing the main name of "a.txt" with "" keeps "a.txt". If the old main name was already
    // empty, an empty one passes.
    if (main.empty() && !taken.main.empty()) return taken.name;
    // For "photo.jpg", an Extension of "png" gives "photo.png", and an empty extension gives
    // "photo" with no dot.
    if (!extension.empty()) {
        main += '.';
        main += extension;
    }
    return main;
}

std::string ReplaceMarks(std::string_view text, char mark, std::string_view with) {
    std::string out;
    // The reserve assumes one mark; more marks simply grow the string.
    out.reserve(text.size() + with.size());
    AppendReplacingMarks(out, text, mark, with);
    return out;
}

void AppendReplacingMarks(std::string& out, std::string_view text, char mark, std::string_view with) {
    // The text between marks goes in whole: most texts hold one mark or none.
    std::size_t from = 0;
    // Each pass copies the run before a mark and then the replacement: ("a?b?", '?', "X") gives
    // "aXbX".
    for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, from)) {
        out.append(text.substr(from, at - from));
        out.append(with);
        from = at + 1;
    }
    out.append(text.substr(from));
}

std::string ApplyResultTemplate(std::string_view pattern, std::string_view result) {
    if (pattern.empty()) return std::string(result);
    return ReplaceMarks(pattern, '?', result);
}

std::string PutTextInNamePart(std::string_view input, NamePart part, std::string_view text, bool useTemplate,
                              std::string_view pattern) {
    const TakenNamePart taken = TakeNamePart(input, part);
    // An empty text returns the input's file name without rebuilding anything.
    if (text.empty()) return taken.name;
    const std::string newPart = useTemplate ? ApplyResultTemplate(pattern, text) : std::string(text);
    return ReassembleName(taken, newPart, part);
}

std::int64_t BoxInteger(std::string_view text, std::int64_t low, std::int64_t high) {
    // Truncation goes toward zero: "3.9" gives 3 and "-3.9" gives -3.
    const double value = std::trunc(TextToNumber(text));
    // NaN becomes 0 taken into range: with low 1 and high 9, the result is 1.
    if (std::isnan(value)) return std::clamp<std::int64_t>(0, low, high);
    // The comparisons are done in double, so values beyond the range never reach the integer cast:
    // "1e30" gives high.
    if (value <= static_cast<double>(low)) return low;
    if (value >= static_cast<double>(high)) return high;
    return static_cast<std::int64_t>(value);
}

}  // namespace varnel
