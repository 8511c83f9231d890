/*
 * Turns an attribute bit set into its words, one per set bit in the table's order, joined by the
 * separator; bits outside the table add nothing.
 */
#include "utilities/attribute_names.h"

namespace varnel {

std::string FormatAttributeNames(std::uint32_t attributes, std::string_view separator) {
    static constexpr struct {
        std::uint32_t bit;
        std::string_view word;
    } kWords[] = {
        {kAttributeReadOnly, "只读"},  {kAttributeHidden, "隐藏"},  {kAttributeSystem, "系统"},
        {kAttributeDirectory, "目录"}, {kAttributeArchive, "存档"},
    };
    // An empty separator falls back to a comma.
    if (separator.empty()) separator = ",";
    std::string names;
    for (const auto& entry : kWords) {
        if ((attributes & entry.bit) == 0) continue;
        // The separator goes only between words: read-only plus archive gives "只读,存档".
        if (!names.empty()) names += separator;
        names += entry.word;
    }
    return names;
}

}  // namespace varnel
