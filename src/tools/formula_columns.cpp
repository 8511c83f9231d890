/*
 * Checks and evaluates formula columns. A trial run replaces each bracketed reference with 5 and
 * asks EvaluateExpression for a value. A real row instead replaces each reference with the number
 * its cell holds, in brackets, before evaluating. CellNumber reads that number and accepts comma
 * thousands groups, so cell text reaches a formula only as a number. Add and update check for
 * empty fields, then the trial, then a name clash, return a FormulaRefusal for the first that
 * fails and change the list only after all pass; delete also removes the name from the statistics
 * items.
 */
#include "tools/formula_columns.h"

#include "tools/expression_evaluator.h"
#include "utilities/char_forms.h"
#include "utilities/number_text.h"

namespace varnel {

namespace {

// Where `needle` next occurs in `text` from `from`, ASCII letter case ignored.
std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    // An empty needle would match at every position, so it finds nothing, and a needle longer than
    // the text cannot match.
    if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
    // Each start position is tried, and the bound keeps substr inside the text: a text of 6 with a
    // needle of 3 tries positions 0 to 3.
    for (std::size_t pos = from; pos + needle.size() <= text.size(); ++pos) {
        if (EqualsIgnoringAsciiCase(text.substr(pos, needle.size()), needle)) return pos;
    }
    return std::string_view::npos;
}

// Every occurrence of `needle` (case ignored) replaced; the replacement is never
// searched again.
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view needle, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    // Each search restarts just past the previous hit, so hits never overlap and inserted text is
    // never scanned. Replacing "aa" in "aaa" gives one replacement followed by the trailing "a".
    for (std::size_t hit = FindIgnoringCase(text, needle, 0); hit != std::string_view::npos;
         hit = FindIgnoringCase(text, needle, from)) {
        out.append(text.substr(from, hit - from));
        out.append(with);
        from = hit + needle.size();
    }
    // The tail after the last hit is appended here, or the whole text when nothing matched.
    out.append(text.substr(from));
    return out;
}

const char* const kBadColumnMessage = "自定义列标题或者公式填写错误！";
const char* const kBadFormulaMessage = "公式设置有误！";
const char* const kSameNameMessage = "存在同名列！";

}  // namespace

std::optional<std::string> PrepareFormulaForTest(std::string_view formula) {
    std::string text(formula);
    // Every round removes at least the first "[", so the loop ends.
    for (std::size_t open = text.find('['); open != std::string::npos; open = text.find('[')) {
        // This is the first "]" anywhere, not the first one after `open`, so a "]" standing before
        // the first "[" refuses the formula.
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close < open) return std::nullopt;
        // The reference keeps its brackets, e.g. "[Price]" from "[Price]*2", so every copy in any
        // letter case goes, and this "[" with it.
        const std::string reference = text.substr(open, close - open + 1);
        // The leading blank keeps the 5 a separate token from a digit before it, so "2[A]" does
        // not become 25.
        text = ReplaceAllIgnoringCase(text, reference, " 5");
    }
    return text;
}

bool FormulaPassesTrial(std::string_view formula) {
    const std::optional<std::string> trial = PrepareFormulaForTest(formula);
    // A bracket mismatch or any evaluator error, including a trial that is too long or overflows,
    // fails the trial. A division by zero does not fail it, since the evaluator gives 0 for that.
    return trial && EvaluateExpression(*trial).has_value();
}

bool ColumnNameExists(std::string_view name, const std::vector<std::string>& listTitles,
                      const std::vector<FormulaColumn>& columns) {
    // The comparison is exact and case-sensitive, unlike the case-blind matching of references
    // inside formulas.
    for (const std::string& title : listTitles) {
        if (title == name) return true;
    }
    for (const FormulaColumn& column : columns) {
        if (column.columnName == name) return true;
    }
    return false;
}

std::optional<double> CellNumber(std::string_view text, bool wholeText) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::string clean;
    // At most one sign is taken, and it is kept in the cleaned text.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) clean += text[pos++];
    std::size_t run = 0;  // digits since the start or the last ","
    bool grouped = false;
    // Commas are left out of `clean`. A comma is accepted only after one to three digits (exactly
    // three once grouping has begun) and only when exactly three digits follow it before a
    // non-digit. "1,234,567" reads as 1234567, while "12,34" and "1,2345" stop at the comma.
    while (pos < text.size()) {
        if (IsAsciiDigit(text[pos])) {
            clean += text[pos++];
            ++run;
        } else if (text[pos] == ',' && run >= 1 && (!grouped || run == 3) && run <= 3 && pos + 3 < text.size() &&
                   IsAsciiDigit(text[pos + 1]) && IsAsciiDigit(text[pos + 2]) && IsAsciiDigit(text[pos + 3]) &&
                   (pos + 4 >= text.size() || !IsAsciiDigit(text[pos + 4]))) {
            grouped = true;
            run = 0;
            ++pos;
        } else {
            break;
        }
    }
    if (grouped && run != 3) return wholeText ? std::nullopt : std::optional<double>(0.0);
    // A fraction may have digits on either side or on neither, so "5." and ".5" both read, while
    // "." alone gives no digits.
    if (pos < text.size() && text[pos] == '.') {
        clean += text[pos++];
        while (pos < text.size() && IsAsciiDigit(text[pos])) clean += text[pos++];
    }
    // Digits may come from the integer part or the fraction; a sign or a bare "." alone counts as
    // no digits.
    const bool hasDigits = clean.find_first_of("0123456789") != std::string::npos;
    // An exponent is taken only after digits and only when a digit follows its optional sign.
    // Otherwise the "e" is left as trailing text: "2e3" takes it, "2e" stops at the "e".
    if (hasDigits && pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exponent = pos + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < text.size() && IsAsciiDigit(text[exponent])) {
            while (exponent < text.size() && IsAsciiDigit(text[exponent])) ++exponent;
            clean.append(text.substr(pos, exponent - pos));
            pos = exponent;
        }
    }
    // With wholeText a number must be present and only blanks may follow, so "12abc" or a blank
    // cell give nothing. Without it the leading part is converted, and text without digits gives
    // 0.
    if (wholeText) {
        if (!hasDigits) return std::nullopt;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos != text.size()) return std::nullopt;
    }
    return hasDigits ? TextToNumber(clean) : 0.0;
}

std::optional<std::string> SubstituteColumnValues(std::string_view formula, const std::vector<std::string>& titles,
                                                  const std::vector<std::string_view>& cells) {
    std::string text(formula);
    // Titles and cells are paired by index; extra entries on either side are ignored.
    for (std::size_t c = 0; c < titles.size() && c < cells.size(); ++c) {
        const std::string reference = "[" + titles[c] + "]";
        // An unreferenced column is never read, so a non-number in it cannot fail the row.
        if (FindIgnoringCase(text, reference, 0) == std::string::npos) continue;
        // Whole-text reading means a referenced cell holding anything besides one number fails the
        // whole substitution.
        const std::optional<double> value = CellNumber(cells[c], true);
        if (!value) return std::nullopt;
        // The brackets keep a negative value a single operand: "10-[A]" with A = -3 becomes
        // "10-(-3)".
        text = ReplaceAllIgnoringCase(text, reference, "(" + NumberToText(*value) + ")");
    }
    return text;
}

double EvaluateFormulaForRow(std::string_view formula, const std::vector<std::string>& titles,
                             const std::vector<std::string_view>& cells) {
    const std::optional<std::string> expression = SubstituteColumnValues(formula, titles, cells);
    // Either failure, a non-number cell or an evaluator error, gives 0 for the row.
    if (!expression) return 0.0;
    return EvaluateExpression(*expression).value_or(0.0);
}

std::optional<FormulaRefusal> AddFormulaColumn(std::vector<FormulaColumn>& columns,
                                               const std::vector<std::string>& listTitles, const std::string& name,
                                               const std::string& formula) {
    // The order of checks decides which refusal is shown: empty fields, then a failed trial (with
    // focus on the formula box), then a name already in use.
    if (name.empty() || formula.empty()) return FormulaRefusal{kBadColumnMessage, 0x10, "提示", false};
    if (!FormulaPassesTrial(formula)) return FormulaRefusal{kBadFormulaMessage, 0x40, "提示", true};
    if (ColumnNameExists(name, listTitles, columns)) return FormulaRefusal{kSameNameMessage, 0x10, "错误", false};
    columns.push_back({name, formula});
    return std::nullopt;
}

std::optional<FormulaRefusal> UpdateFormulaColumn(std::vector<FormulaColumn>& columns,
                                                  const std::vector<std::string>& listTitles, std::size_t index,
                                                  const std::string& editedName, const std::string& name,
                                                  const std::string& formula) {
    if (name.empty() || formula.empty()) return FormulaRefusal{kBadColumnMessage, 0x10, "错误", false};
    if (!FormulaPassesTrial(formula)) return FormulaRefusal{kBadFormulaMessage, 0x10, "错误", true};
    // Keeping the name the dialog opened with skips the clash check, which would otherwise find
    // the column itself; any new name must be unused.
    if (name != editedName && ColumnNameExists(name, listTitles, columns)) {
        return FormulaRefusal{kSameNameMessage, 0x30, "警告", false};
    }
    // An index out of range passes every check, changes nothing and still returns no refusal.
    if (index < columns.size()) columns[index] = {name, formula};
    return std::nullopt;
}

std::optional<FormulaRefusal> DeleteFormulaColumn(std::vector<FormulaColumn>& columns, std::optional<std::size_t> index,
                                                  std::vector<std::string>& statisticsItems) {
    // No selection, or an index past the end, is refused without changing anything.
    if (!index || *index >= columns.size()) {
        return FormulaRefusal{"没有选择任何要删除的列名！", 0x40, "提示", false};
    }
    const std::string name = columns[*index].columnName;
    // Every statistics item equal to the name is removed, duplicates included, before the column
    // itself is erased.
    std::erase(statisticsItems, name);
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(*index));
    return std::nullopt;
}

}  // namespace varnel
