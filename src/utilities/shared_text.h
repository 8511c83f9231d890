// A text that many records hold alike, such as the folder of a run's renames: it
// is stored once and a copy shares it, so a record of a million entries in one
// folder holds the folder's path once and copying an entry allocates nothing.
// The text never changes once made; a new text is a new SharedText.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>

namespace varnel {

class SharedText {
public:
    SharedText() = default;
    // From anything a std::string is made of (a string, a literal, a path).
    template <typename Text>
    requires std::constructible_from<std::string, const Text&> &&
        (!std::same_as<Text, SharedText>)SharedText(const Text& text)
        : m_text(std::make_shared<const std::string>(text)) {}
    SharedText(std::string&& text) : m_text(std::make_shared<const std::string>(std::move(text))) {}

    const std::string& str() const { return m_text ? *m_text : Empty(); }
    operator const std::string&() const { return str(); }

    // What a reader of a std::string asks of it.
    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    std::size_t length() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    char front() const { return str().front(); }
    char back() const { return str().back(); }
    char operator[](std::size_t i) const { return str()[i]; }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    bool starts_with(std::string_view text) const { return str().starts_with(text); }
    bool ends_with(std::string_view text) const { return str().ends_with(text); }
    std::size_t find(std::string_view text, std::size_t from = 0) const { return str().find(text, from); }
    std::size_t find(char c, std::size_t from = 0) const { return str().find(c, from); }
    std::size_t rfind(std::string_view text, std::size_t from = std::string::npos) const {
        return str().rfind(text, from);
    }
    std::size_t rfind(char c, std::size_t from = std::string::npos) const { return str().rfind(c, from); }
    std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
        return str().substr(from, count);
    }

    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend std::string operator+(const SharedText& a, std::string_view b) {
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined.append(a.str()).append(b);
        return joined;
    }

private:
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> m_text;
};

}  // namespace varnel
