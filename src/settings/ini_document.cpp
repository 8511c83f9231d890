/*
 * Parses INI text into one Line per source line, keeping the raw text and, for header and key
 * lines, a trimmed name and a decoded value. Get and Set look from the first matching header up to
 * the next header. Set rewrites only the text of the line it replaces or adds, so Serialize writes
 * every other line back as it was read. Names match with ASCII case ignored.
 */
#include "settings/ini_document.h"

#include "utilities/char_forms.h"

namespace varnel {

namespace {

constexpr std::size_t npos = std::string::npos;

// Only spaces and tabs are trimmed; any other whitespace stays part of a name or value.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) { return EqualsIgnoringAsciiCase(a, b); }

// Values are read trimmed, with one pair of surrounding double quotes removed, as
// other INI readers do; so a value with blanks at either end is written quoted.
std::string DecodeValue(std::string_view raw) {
    raw = Trim(raw);
    // Example: `  "a b"  ` trims to `"a b"` and reads as `a b`. A lone `"` is kept as it is.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
    }
    return std::string(raw);
}

std::string EncodeValue(std::string_view value) {
    // Quotes are added when reading would trim blanks at either end, or would strip the value's
    // own surrounding quotes. For example `"x"` is written `""x""` and reads back as `"x"`.
    const bool needsQuotes =
        !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t' || (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    return needsQuotes ? "\"" + std::string(value) + "\"" : std::string(value);
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != npos; }

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument document;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // The last line may lack "\n", and then the rest of the text is taken whole. A final "\n"
        // adds no empty line: "a\n" gives one line.
        text.remove_prefix(end == npos ? text.size() : end + 1);
        // Only one CR is removed, so a line ending "\r\r" keeps one CR in its text; Serialize
        // writes that CR back.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        Line line;
        line.text = std::string(raw);
        const std::string_view trimmed = Trim(raw);
        // A header needs a "]" somewhere after its "[", and text after the first "]" is ignored:
        // `[a]b` names section a.
        if (trimmed.starts_with('[') && trimmed.find(']') != npos) {
            line.kind = Line::Kind::Section;
            line.name = std::string(Trim(trimmed.substr(1, trimmed.find(']') - 1)));
        } else if (!trimmed.starts_with(';') && trimmed.find('=') != npos) {
            const auto equals = trimmed.find('=');
            line.kind = Line::Kind::Key;
            line.name = std::string(Trim(trimmed.substr(0, equals)));
            line.value = DecodeValue(trimmed.substr(equals + 1));
        }
        document.m_lines.push_back(std::move(line));
    }
    return document;
}

std::size_t IniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Kind::Section && SameName(m_lines[i].name, section)) return i;
    }
    return npos;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    // Only the first header of that name is searched; keys under a later header with the same name
    // are never seen.
    const std::size_t header = FindSection(Trim(section));
    if (header == npos) return std::nullopt;
    key = Trim(key);
    for (std::size_t i = header + 1; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        // The scan stops at the next header of any name.
        if (line.kind == Line::Kind::Section) break;
        if (line.kind == Line::Kind::Key && SameName(line.name, key)) return line.value;
    }
    return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    Line entry;
    entry.kind = Line::Kind::Key;
    entry.name = std::string(key);
    // The value is kept as given, while the text holds the encoded form that reads back as the
    // same value.
    entry.value = std::string(value);
    entry.text = entry.name + "=" + EncodeValue(value);

    const std::size_t header = FindSection(section);
    if (header == npos) {
        // A blank line separates a new section from earlier content unless the last line is
        // already blank. An empty document gets none.
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty()) m_lines.push_back(Line{});
        Line head;
        head.kind = Line::Kind::Section;
        head.name = std::string(section);
        head.text = "[" + head.name + "]";
        m_lines.push_back(std::move(head));
        m_lines.push_back(std::move(entry));
        return;
    }
    // A new key goes after the section's last key line, or right after the header if the section
    // has no keys. Comments and blank lines that follow the keys therefore stay below it.
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (line.kind == Line::Kind::Section) break;
        if (line.kind != Line::Kind::Key) continue;
        if (SameName(line.name, key)) {
            // The key keeps the spelling it has in the file.
            entry.name = line.name;
            entry.text = line.name + "=" + EncodeValue(value);
            line = std::move(entry);
            return;
        }
        insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const Line& line : m_lines) {
        out += line.text;
        if (line.text.ends_with('\r')) out += '\r';
        out += '\n';
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> IniDocument::KeyList() const {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string section;
    for (const Line& line : m_lines) {
        // Keys before any header are listed with an empty section name.
        if (line.kind == Line::Kind::Section) section = line.name;
        if (line.kind == Line::Kind::Key) keys.emplace_back(section, line.name);
    }
    return keys;
}

bool IniDocument::IsValidSectionName(std::string_view name) {
    // A "]" would end the header early when the file is parsed again, and a line break would split
    // the line.
    return !Trim(name).empty() && name.find(']') == npos && !HasLineBreak(name);
}

bool IniDocument::IsValidKeyName(std::string_view key) {
    const std::string_view trimmed = Trim(key);
    // An "=" would split the key, and a leading ";" or "[" would read back as a comment or a
    // header.
    return !trimmed.empty() && key.find('=') == npos && !HasLineBreak(key) && !trimmed.starts_with(';') &&
           !trimmed.starts_with('[');
}

}  // namespace varnel
