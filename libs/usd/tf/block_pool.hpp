#pragma once

// Small heap blocks (up to kTfSmallBlockMax bytes) for objects that are made
// and dropped on any thread, such as the counted blocks behind values. A
// layer holds one such block for most of its vectors, strings and arrays;
// from the general allocator each would carry a header and round up, a
// third again of a 32-byte block.
//
// Blocks come from slab pools by size class (16, 32, 48, 64 bytes, aligned
// to 16). Each class is split into shards with a lock each; a thread makes
// its blocks in the shard it was given on first use, so threads rarely
// wait, and a block is freed into the shard it came from whichever thread
// frees it. Emptied slabs go back to the system (one per shard is kept).

#include <cstddef>

namespace tovel::usd {

inline constexpr std::size_t kTfSmallBlockMax = 64;
inline constexpr std::size_t kTfSmallBlockAlign = 16;

// Room for `bytes` (1 to kTfSmallBlockMax); throws std::bad_alloc.
void* TfAllocateSmallBlock(std::size_t bytes);
// Gives back a block of TfAllocateSmallBlock(bytes), with the same `bytes`.
void TfFreeSmallBlock(void* block, std::size_t bytes) noexcept;
// Slabs held now, over all classes and shards (for tests and diagnostics).
std::size_t TfSmallBlockSlabCount();

}  // namespace tovel::usd
