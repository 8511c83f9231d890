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
        requires std::constructible_from<std::string, const Text&> && (!std::same_as<Text, SharedText>)
    SharedText(const Text& text) : m_text(std::make_shared<const std::string>(text)) {}
    SharedText(std::string&& text) : m_text(std::make_shared<const std::string>(std::move(text))) {}

    const std::string& str() const { return m_text ? *m_text : Empty(); }
    operator const std::string&() const { return str(); }

    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }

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
