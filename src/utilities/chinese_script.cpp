/*
 * Converts Chinese text between simplified and traditional script through OpenCC.
 * ConvertChineseScript returns ASCII input as a copy, and otherwise takes one converter per table
 * from SharedConverter, which builds it once through ScriptConverter::Load. It then splits the
 * text at bytes that are not valid UTF-8 and at zero bytes, and hands each stretch between them to
 * ScriptConverter::Convert. A ScriptConverter owns its OpenCC handle and closes it when the last
 * shared pointer to it is dropped.
 */
#include "utilities/chinese_script.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <opencc.h>

#include "utilities/utf8_text.h"

namespace varnel {

namespace {

Error ConversionError(std::string message) { return Error{Error::kConversion, std::move(message), {}}; }

using Loaded = std::expected<std::shared_ptr<const ScriptConverter>, Error>;

// Building a converter reads its dictionaries, which takes far longer than
// converting a name, so each table is loaded once; a table that failed to load
// keeps its error.
const Loaded& SharedConverter(ScriptTable table) {
    // The order must match the ScriptTable enumerators, since the table's value indexes this
    // array, `loaded` and `once` alike.
    static const std::array<const char*, 4> kConfigs = {"s2t.json", "t2s.json", "s2tw.json", "tw2s.json"};
    static std::array<Loaded, 4> loaded;
    static std::array<std::once_flag, 4> once;
    const auto index = static_cast<std::size_t>(table);
    // call_once makes threads that arrive together wait for a single Load; whatever it returns,
    // converter or error, is stored and never retried.
    std::call_once(once[index], [index] { loaded[index] = ScriptConverter::Load(kConfigs[index]); });
    return loaded[index];
}

}  // namespace

std::expected<std::shared_ptr<const ScriptConverter>, Error> ScriptConverter::Load(const std::string& config) {
    opencc_t handle = opencc_open(config.c_str());
    // opencc_open reports failure by returning the handle value -1, not a null pointer.
    if (handle == reinterpret_cast<opencc_t>(-1)) {
        const char* why = opencc_error();
        return std::unexpected(
            ConversionError("无法载入繁简转换词典 " + config + "（" + (why != nullptr ? why : "") + "）"));
    }
    // The constructor is private, so the object is made with new and handed straight to shared_ptr
    // rather than through make_shared.
    return std::shared_ptr<const ScriptConverter>(new ScriptConverter(handle));
}

ScriptConverter::~ScriptConverter() { opencc_close(m_handle); }

std::expected<std::string, Error> ScriptConverter::Convert(std::string_view utf8) const {
    if (utf8.empty()) return std::string();
    char* converted = opencc_convert_utf8(m_handle, utf8.data(), utf8.size());
    if (converted == nullptr) return std::unexpected(ConversionError("繁简转换失败"));
    // The result is copied before the OpenCC buffer is freed; the copy stops at the first zero
    // byte, which is why input must not contain one.
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
}

std::expected<std::string, Error> ConvertChineseScript(std::string_view text, ScriptTable table) {
    // A text of ASCII bytes only has nothing to convert, so it never causes the dictionaries to
    // load.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(text);
    const Loaded& converter = SharedConverter(table);
    if (!converter) return std::unexpected(converter.error());

    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t runStart = 0;
    auto flush = [&](std::size_t runEnd) -> std::expected<void, Error> {
        if (runEnd == runStart) return {};
        auto converted = (*converter)->Convert(text.substr(runStart, runEnd - runStart));
        if (!converted) return std::unexpected(converted.error());
        out += *converted;
        return {};
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = DecodeUtf8At(text, pos);
        // An invalid or zero byte closes the current run: that run is converted first, then the
        // byte is copied as it is, so byte order is kept.
        if (!step.valid || text[pos] == '\0') {
            if (auto done = flush(pos); !done) return std::unexpected(done.error());
            out += text[pos];
            runStart = pos + 1;
        }
        pos += step.length;
    }
    // The last run, from after the final split point to the end of the text.
    if (auto done = flush(text.size()); !done) return std::unexpected(done.error());
    return out;
}

}  // namespace varnel
