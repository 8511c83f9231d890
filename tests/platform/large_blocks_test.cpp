#include "platform/large_blocks.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Every block holds the bytes asked for; one filled soon and of at least a huge
// page starts on a huge page, as the kernel can back it by huge pages only then.
TEST(LargeBlocks, BlocksHoldTheirBytesAndLargeOnesStartOnAHugePage) {
    const struct {
        std::size_t bytes;
        bool filledSoon;
        bool aligned;
    } cases[] = {
        {0, false, false},
        {100, true, false},
        {kHugePageBytes - 1, true, false},
        {kHugePageBytes, true, true},
        {3 * kHugePageBytes + 12345, true, true},
        {3 * kHugePageBytes, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto* block = static_cast<unsigned char*>(AllocateLargeBlock(c.bytes, c.filledSoon));
        ASSERT_NE(block, nullptr);
        if (c.aligned) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u);
        }
        for (std::size_t i = 0; i < c.bytes; i += 4096) block[i] = static_cast<unsigned char>(i / 4096);
        if (c.bytes > 0) block[c.bytes - 1] = 0xAB;
        for (std::size_t i = 0; i + 1 < c.bytes; i += 4096) {
            ASSERT_EQ(block[i], static_cast<unsigned char>(i / 4096)) << i;
        }
        if (c.bytes > 0) {
            EXPECT_EQ(block[c.bytes - 1], 0xAB);
        }
        FreeLargeBlock(block);
    }
}

}  // namespace
}  // namespace varnel
