/*
 * Moves the parameters of every catalogue entry between the MetaSettings record and two outside
 * forms: settings-store keys, and a one-line comma-separated text. Each MetaParameter gives its
 * kind, its store key, a store order, defaults and accessors that hand out writable fields of the
 * record. The store path goes LoadOrSaveMetaSettings → StoreKey → SaveParameter or LoadParameter.
 * The text path goes MetaParameterText → ShowParameter, and back through ReadMetaParameterText →
 * SplitFields → ReadParameter. EscapedText fields pass through EscapeLineBreaks on the way out and
 * UnescapeLineBreaks on the way in, in both forms.
 */
#include "naming/meta_settings.h"

#include <algorithm>
#include <vector>

#include "naming/meta_catalogue.h"
#include "settings/settings_binder.h"
#include "utilities/number_text.h"

namespace varnel {

namespace {

constexpr std::string_view kEscapedLineBreak = "\\n";

// The counted text keeps line breaks as "\n" characters; its stored and shown forms
// write them as the two characters backslash and n, so that the line stays one line.
// A CR LF pair of a text typed elsewhere counts as one line break.
std::string EscapeLineBreaks(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a CR LF pair is skipped; the LF after it writes the escape. So "a\r\nb"
        // becomes a, backslash, n, b, while a lone CR is copied as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') {
            out += kEscapedLineBreak;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string UnescapeLineBreaks(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end, substr yields fewer than two characters, so the comparison fails and the
        // last character is copied.
        if (text.substr(i, kEscapedLineBreak.size()) == kEscapedLineBreak) {
            out += '\n';
            // Together with the loop's own increment, this steps past both characters. So a,
            // backslash, n, b reads back as "a", a line break, "b".
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::int32_t ReadCount(double value) {
    // The cap is applied only from above, after the integer conversion: 1000 gives 255, and a
    // negative value passes through unchanged.
    return std::min(SettingsBinder::ToInteger<std::int32_t>(value), kMetaCountLimit);
}

std::string StoreKey(const MetaVariable& entry, const MetaParameter& parameter) {
    // The key is the entry's store name, followed by "." and the parameter key when that key is
    // not empty. An entry "E" with parameter key "k" gives "E.k", and an empty key gives just "E".
    std::string key(entry.storeName);
    if (!parameter.key.empty()) {
        key += '.';
        key += parameter.key;
    }
    return key;
}

void SaveParameter(SettingsStore& store, const std::string& key, const MetaParameter& p, MetaSettings& settings) {
    switch (p.kind) {
        case MetaParameterKind::Level:
        // Level and Count share one integer field accessor, so both are written the same way.
        case MetaParameterKind::Count: store.WriteInteger(key, p.number(settings)); break;
        case MetaParameterKind::Logical: store.WriteBool(key, p.logical(settings)); break;
        case MetaParameterKind::Text: store.WriteText(key, p.text(settings)); break;
        case MetaParameterKind::EscapedText: store.WriteText(key, EscapeLineBreaks(p.text(settings))); break;
    }
}

void LoadParameter(SettingsStore& store, const std::string& key, const MetaParameter& p, MetaSettings& settings) {
    switch (p.kind) {
        case MetaParameterKind::Level:
            // A level is read back without the kMetaCountLimit cap that Count gets below.
            p.number(settings) = SettingsBinder::ToInteger<std::int32_t>(store.ReadNumber(key, p.numberDefault));
            break;
        case MetaParameterKind::Count: p.number(settings) = ReadCount(store.ReadNumber(key, p.numberDefault)); break;
        // A missing logical key reads as false, whatever defaults the parameter carries.
        case MetaParameterKind::Logical: p.logical(settings) = store.ReadBool(key, false); break;
        case MetaParameterKind::Text: p.text(settings) = store.ReadText(key, p.textDefault); break;
        case MetaParameterKind::EscapedText:
            p.text(settings) = UnescapeLineBreaks(store.ReadText(key, p.textDefault));
            break;
    }
}

// Takes a writable record only because the accessors return writable references; nothing is
// changed here.
std::string ShowParameter(const MetaParameter& p, MetaSettings& settings) {
    switch (p.kind) {
        case MetaParameterKind::Level:
        case MetaParameterKind::Count: return NumberToText(static_cast<std::int64_t>(p.number(settings)));
        case MetaParameterKind::Logical:
            return std::string(p.logical(settings) ? SettingsStore::kTrue : SettingsStore::kFalse);
        case MetaParameterKind::Text: return p.text(settings);
        case MetaParameterKind::EscapedText: return EscapeLineBreaks(p.text(settings));
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

void ReadParameter(const MetaParameter& p, std::string_view field, MetaSettings& settings) {
    switch (p.kind) {
        case MetaParameterKind::Level: {
            const auto level = SettingsBinder::ToInteger<std::int32_t>(TextToNumber(field));
            // An empty field or a negative level gives 1, so "" and "-3" both read as 1. "0" stays
            // 0.
            p.number(settings) = field.empty() || level < 0 ? 1 : level;
            break;
        }
        case MetaParameterKind::Count: p.number(settings) = ReadCount(TextToNumber(field)); break;
        // Only the exact SettingsStore::kTrue text is true; any other text, including an empty
        // field, is false.
        case MetaParameterKind::Logical: p.logical(settings) = field == SettingsStore::kTrue; break;
        case MetaParameterKind::Text: p.text(settings) = std::string(field); break;
        case MetaParameterKind::EscapedText: p.text(settings) = UnescapeLineBreaks(field); break;
    }
}

bool IsTextKind(MetaParameterKind kind) {
    return kind == MetaParameterKind::Text || kind == MetaParameterKind::EscapedText;
}

// Splits a parameter text into exactly as many fields as the entry has. Without a
// text field every "," separates. With one, the fields before it end at the first
// commas and those after it begin at the last ones, so the text field keeps every
// comma between; fields that are not there read as empty.
std::vector<std::string_view> SplitFields(std::string_view text, std::span<const MetaParameter> parameters) {
    const std::size_t count = parameters.size();
    const auto textField =
        std::find_if(parameters.begin(), parameters.end(), [](const MetaParameter& p) { return IsTextKind(p.kind); });
    // pivot equals count when no parameter is a text kind.
    const auto pivot = static_cast<std::size_t>(textField - parameters.begin());
    std::vector<std::string_view> fields(count);
    std::string_view rest = text;
    // With fields Level, Text, Logical and the text "2,a,b,真", this loop takes "2" and leaves
    // "a,b,真".
    for (std::size_t i = 0; i < std::min(pivot, count); ++i) {
        const std::size_t comma = rest.find(',');
        fields[i] = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    // Without a text field, each field has ended at its own comma, so text after the last field's
    // comma is dropped.
    if (pivot >= count) return fields;
    std::vector<std::string_view> after;
    // Continuing the example, one field follows the text field: rfind takes "真" and leaves "a,b".
    while (after.size() < count - pivot - 1) {
        const std::size_t comma = rest.rfind(',');
        // With too few commas, the trailing fields that were found fill the first slots after the
        // text field, and the later slots stay empty.
        if (comma == std::string_view::npos) break;
        after.insert(after.begin(), rest.substr(comma + 1));
        rest = rest.substr(0, comma);
    }
    // The text field gets everything left between, here "a,b", commas included.
    fields[pivot] = rest;
    std::copy(after.begin(), after.end(), fields.begin() + static_cast<std::ptrdiff_t>(pivot) + 1);
    return fields;
}

}  // namespace

std::expected<void, Error> LoadOrSaveMetaSettings(SettingsStore& store, MetaSettings& settings, bool save) {
    store.SelectSection(kMetaSettingsSection);
    for (const MetaVariable& entry : MetaCatalogue()) {
        std::vector<const MetaParameter*> byKey;
        for (const MetaParameter& p : entry.parameters) byKey.push_back(&p);
        // Keys are visited in storeOrder, not in the entry's field order. std::sort is not stable,
        // so parameters with equal storeOrder have no fixed order.
        std::sort(byKey.begin(), byKey.end(),
                  [](const MetaParameter* a, const MetaParameter* b) { return a->storeOrder < b->storeOrder; });
        for (const MetaParameter* p : byKey) {
            const std::string key = StoreKey(entry, *p);
            if (save) {
                SaveParameter(store, key, *p, settings);
            } else {
                LoadParameter(store, key, *p, settings);
            }
        }
    }
    // Loading never reports an error; only saving returns the store's Flush result.
    if (!save) return {};
    return store.Flush();
}

std::string MetaParameterText(int number, const MetaSettings& settings) {
    const MetaVariable* entry = MetaEntryByNumber(number);
    // An unknown entry number gives an empty text.
    if (entry == nullptr) return {};
    // The table hands out writable fields; this copy is only read.
    MetaSettings copy = settings;
    std::string text;
    for (std::size_t i = 0; i < entry->parameters.size(); ++i) {
        // Fields are joined in the entry's field order. This is the order that SplitFields and
        // ReadMetaParameterText expect.
        if (i > 0) text += ',';
        text += ShowParameter(entry->parameters[i], copy);
    }
    return text;
}

void ReadMetaParameterText(int number, std::string_view text, MetaSettings& settings) {
    const MetaVariable* entry = MetaEntryByNumber(number);
    // An unknown entry, or one without parameters, leaves the record untouched.
    if (entry == nullptr || entry->parameters.empty()) return;
    const auto fields = SplitFields(text, entry->parameters);
    // SplitFields returns one field per parameter, so the indexes line up.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        ReadParameter(entry->parameters[i], fields[i], settings);
    }
}

}  // namespace varnel
