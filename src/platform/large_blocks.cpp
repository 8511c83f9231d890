#include "platform/large_blocks.h"

#include <cstdlib>

#include <sys/mman.h>

namespace varnel {

void* AllocateLargeBlock(std::size_t bytes, bool filledSoon) {
    const bool huge = filledSoon && bytes >= kHugePageBytes;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t size = huge ? (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes : bytes;
    void* block = huge ? std::aligned_alloc(kHugePageBytes, size) : std::malloc(size == 0 ? 1 : size);
    // Out of memory ends the program, as a failed new would.
    if (block == nullptr) std::abort();
    // Only advice: a kernel without huge pages leaves the block as it is.
    if (huge) ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block) { std::free(block); }

}  // namespace varnel
