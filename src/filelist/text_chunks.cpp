#include "filelist/text_chunks.h"

#include <algorithm>
#include <cstring>

namespace varnel {

TextChunks::Place TextChunks::Store(std::string_view text) {
    if (m_chunks.empty() || m_used + text.size() > m_chunks[m_chunk].capacity) {
        if (!m_chunks.empty()) ++m_chunk;
        // The chunks after the current one are spare (kept from an earlier fill):
        // the next one is used when the text fits, otherwise a new one goes before it.
        if (m_chunk >= m_chunks.size() || m_chunks[m_chunk].capacity < text.size()) {
            InsertChunk(std::max(kChunkSize, text.size()), false);
        }
        m_used = 0;
    }
    const Place at = (static_cast<std::uint64_t>(m_chunk) << 32) | static_cast<std::uint64_t>(m_used);
    if (!text.empty()) std::memcpy(m_chunks[m_chunk].bytes.get() + m_used, text.data(), text.size());
    m_used += text.size();
    return at;
}

void TextChunks::Reserve(std::size_t bytes) {
    if (Room() >= bytes) return;
    if (!m_chunks.empty()) ++m_chunk;
    // A spare chunk that takes them all is used as Store would use it.
    if (m_chunk >= m_chunks.size() || m_chunks[m_chunk].capacity < bytes) {
        InsertChunk(std::max(kChunkSize, bytes), true);
    }
    m_used = 0;
}

void TextChunks::InsertChunk(std::size_t capacity, bool filledSoon) {
    m_chunks.insert(
        m_chunks.begin() + static_cast<std::ptrdiff_t>(m_chunk),
        Chunk{std::unique_ptr<char[], ChunkFree>(static_cast<char*>(AllocateLargeBlock(capacity, filledSoon))),
              capacity});
}

void TextChunks::Overwrite(Place at, std::string_view text) {
    if (!text.empty()) std::memcpy(m_chunks[at >> 32].bytes.get() + (at & 0xFFFFFFFFu), text.data(), text.size());
}

void TextChunks::Clear() {
    const std::size_t filled = m_chunks.empty() ? 0 : m_chunk + 1;
    m_chunks.resize(std::min(m_chunks.size(), std::max<std::size_t>(filled, 1)));
    std::erase_if(m_chunks, [](const Chunk& chunk) { return chunk.capacity != kChunkSize; });
    m_chunk = 0;
    m_used = 0;
}

}  // namespace varnel
