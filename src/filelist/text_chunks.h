// Many small texts (the row store's names and preview cells) kept in large fixed
// chunks: storing one copies its bytes after the last one stored, never moves the
// others and allocates nothing of its own. Emptying keeps the chunks of the usual
// size for the next fill. A fill that knows it stores megabytes at once reserves
// one chunk for them, which large pages back. Not thread-safe: its owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/large_blocks.h"

namespace varnel {

class TextChunks {
public:
    // Where a text lies: its chunk's index << 32 | its offset in the chunk.
    using Place = std::uint64_t;
    // A text longer than this gets a chunk of its own size.
    static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

    // Copies `text` in; where it now lies.
    Place Store(std::string_view text);
    std::string_view View(Place at, std::size_t length) const {
        return {m_chunks[at >> 32].bytes.get() + (at & 0xFFFFFFFFu), length};
    }
    // The texts stored next, `bytes` of them, go into one chunk (large ones backed
    // by huge pages): a chunk of that size is begun unless the current one has the
    // room left.
    void Reserve(std::size_t bytes);
    // Bytes the current chunk still takes.
    std::size_t Room() const { return m_chunks.empty() ? 0 : m_chunks[m_chunk].capacity - m_used; }
    // Writes `text` over the bytes at `at`, which were stored for a text at least as long.
    void Overwrite(Place at, std::string_view text);
    // Forgets every text. The chunks of the usual size the last fill used stay.
    void Clear();

private:
    struct ChunkFree {
        void operator()(char* bytes) const { FreeLargeBlock(bytes); }
    };
    struct Chunk {
        std::unique_ptr<char[], ChunkFree> bytes;
        std::size_t capacity = 0;
    };
    // A new chunk of `capacity` bytes at m_chunk, before the spares.
    void InsertChunk(std::size_t capacity, bool filledSoon);
    std::vector<Chunk> m_chunks;
    std::size_t m_chunk = 0;  // the chunk texts go into; the ones after it are spare
    std::size_t m_used = 0;   // bytes of it used
};

}  // namespace varnel
