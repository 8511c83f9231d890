// The texts of a block of cells packed one after another in one buffer, as a run
// gathers them row by row and hands them to the row store in one step: adding one
// copies its bytes after the last, and emptying keeps the room, so a run that
// writes block after block allocates nothing after its first block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

class PackedTexts {
public:
    // Room for `texts` texts of about `bytesEach` bytes before the first grows.
    void Reserve(std::size_t texts, std::size_t bytesEach) {
        m_ends.reserve(texts);
        m_bytes.reserve(texts * bytesEach);
    }
    void Add(std::string_view text) {
        m_bytes.append(text);
        m_ends.push_back(m_bytes.size());
    }
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(m_bytes).substr(Start(i), m_ends[i] - Start(i));
    }
    // Where text i starts in All().
    std::size_t Start(std::size_t i) const { return i == 0 ? 0 : m_ends[i - 1]; }
    // Every text, one after another.
    std::string_view All() const { return m_bytes; }
    std::size_t Bytes() const { return m_bytes.size(); }
    void clear() {
        m_bytes.clear();
        m_ends.clear();
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_ends;  // where each text ends in m_bytes
};

}  // namespace varnel
