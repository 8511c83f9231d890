#include "filelist/text_chunks.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

std::size_t ChunkOf(TextChunks::Place at) { return static_cast<std::size_t>(at >> 32); }

// Texts stored after room was reserved for them lie one after another in one
// chunk, also when the reservation is larger than a usual chunk; the texts past
// the room go on in another chunk, and every text reads back as stored.
TEST(TextChunks, ReservedTextsShareOneChunkAndAllReadBack) {
    const struct {
        const char* what;
        std::size_t before;   // bytes stored before the reservation
        std::size_t reserve;  // bytes reserved
        std::size_t texts;    // texts of 10 bytes stored after it
    } cases[] = {
        {"within the current chunk", 100, 1000, 100},
        {"past the current chunk", TextChunks::kChunkSize - 50, 1000, 100},
        {"larger than a chunk, in large pages", 10, 5 * TextChunks::kChunkSize, 500'000},
        {"outgrown", 0, 2 * TextChunks::kChunkSize, 300'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextChunks chunks;
        std::vector<std::pair<TextChunks::Place, std::string>> stored;
        stored.emplace_back(chunks.Store(std::string(c.before, 'b')), std::string(c.before, 'b'));
        chunks.Reserve(c.reserve);
        EXPECT_GE(chunks.Room(), c.reserve);
        const std::size_t reservedChunk = ChunkOf(chunks.Store(""));
        std::size_t inReserved = 0;
        for (std::size_t i = 0; i < c.texts; ++i) {
            std::string text = "t" + std::to_string(1'000'000'000 + i).substr(1);
            const TextChunks::Place at = chunks.Store(text);
            if (ChunkOf(at) == reservedChunk) ++inReserved;
            stored.emplace_back(at, std::move(text));
        }
        EXPECT_EQ(inReserved, std::min(c.texts, c.reserve / 10));
        for (const auto& [at, text] : stored) ASSERT_EQ(chunks.View(at, text.size()), text);
    }
}

// A chunk kept from an earlier fill takes a reservation it can hold; the new
// chunk a larger one needs goes before it, and the kept one still takes the texts after.
TEST(TextChunks, AReservationUsesAKeptChunkThatHoldsIt) {
    TextChunks chunks;
    for (int i = 0; i < 3; ++i) chunks.Store(std::string(TextChunks::kChunkSize, 'x'));  // three chunks
    chunks.Clear();                                                                      // kept for the next fill
    const TextChunks::Place first = chunks.Store("a");
    chunks.Reserve(TextChunks::kChunkSize);
    const TextChunks::Place second = chunks.Store("b");
    EXPECT_EQ(ChunkOf(second), ChunkOf(first) + 1);
    chunks.Reserve(3 * TextChunks::kChunkSize);
    const TextChunks::Place third = chunks.Store(std::string(3 * TextChunks::kChunkSize, 'c'));
    EXPECT_EQ(ChunkOf(third), ChunkOf(second) + 1);
    const TextChunks::Place fourth = chunks.Store("d");
    EXPECT_EQ(ChunkOf(fourth), ChunkOf(third) + 1);
    EXPECT_EQ(chunks.View(first, 1), "a");
    EXPECT_EQ(chunks.View(second, 1), "b");
    EXPECT_EQ(chunks.View(third, 3 * TextChunks::kChunkSize), std::string(3 * TextChunks::kChunkSize, 'c'));
    EXPECT_EQ(chunks.View(fourth, 1), "d");
}

}  // namespace
}  // namespace varnel
