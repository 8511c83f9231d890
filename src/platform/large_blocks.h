// Memory for the large arrays a list fills all at once (a preview of a million
// rows writes megabytes of cells in a fraction of a second): a block of a few
// megabytes asked for as filled soon is aligned to the kernel's huge pages and
// advised to be backed by them, so that filling it costs one page fault per 2 MB
// instead of one per 4 KB. Where the kernel offers no huge pages the advice is
// ignored and the block is ordinary memory. Smaller blocks are plain allocations.
#pragma once

#include <cstddef>

namespace varnel {

// The huge page size the blocks are aligned to.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// `bytes` of uninitialised memory, never null (out of memory ends the program). `filledSoon`: the block is about to be
// filled whole, so huge pages suit it when it holds at least one.
void* AllocateLargeBlock(std::size_t bytes, bool filledSoon);
void FreeLargeBlock(void* block);

// AllocateLargeBlock for the chunks of a ChunkedArray.
struct LargeBlockMemory {
    static void* Allocate(std::size_t bytes, bool filledSoon) { return AllocateLargeBlock(bytes, filledSoon); }
    static void Free(void* block) { FreeLargeBlock(block); }
};

}  // namespace varnel
