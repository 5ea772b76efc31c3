#include "libs/usd/tf/block_pool.hpp"

#include <atomic>
#include <mutex>

#include "libs/usd/tf/slab_pool.hpp"

namespace tovel::usd {
namespace {

template <std::size_t N>
struct alignas(kTfSmallBlockAlign) Block {
    unsigned char bytes[N];
};

// A shard is its pool: the pool a block came from (TfSlabPool::owner_of)
// leads straight to the lock that guards it.
template <std::size_t N>
struct Shard : TfSlabPool<Block<N>> {
    std::mutex mutex;
};

constexpr std::size_t kShards = 16;

template <std::size_t N>
Shard<N>* shards() {
    static Shard<N>* table = new Shard<N>[kShards];  // never destroyed: values may outlive static destructors
    return table;
}

std::size_t this_threads_shard() {
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t shard = next.fetch_add(1, std::memory_order_relaxed) % kShards;
    return shard;
}

template <std::size_t N>
void* allocate_from() {
    Shard<N>& shard = shards<N>()[this_threads_shard()];
    std::lock_guard lock(shard.mutex);
    return shard.allocate();
}

template <std::size_t N>
void free_into(void* block) noexcept {
    // The slab, and so its owner, stays put while one of its blocks is live.
    auto& shard = static_cast<Shard<N>&>(*TfSlabPool<Block<N>>::owner_of(block));
    std::lock_guard lock(shard.mutex);
    shard.deallocate(block);
}

template <std::size_t N>
std::size_t slabs_of() {
    std::size_t count = 0;
    for (std::size_t i = 0; i < kShards; ++i) {
        std::lock_guard lock(shards<N>()[i].mutex);
        count += shards<N>()[i].slab_count();
    }
    return count;
}

}  // namespace

static_assert(kTfSmallBlockMax == 64, "the classes below cover 16 to 64 bytes");

void* TfAllocateSmallBlock(std::size_t bytes) {
    if (bytes <= 16) return allocate_from<16>();
    if (bytes <= 32) return allocate_from<32>();
    if (bytes <= 48) return allocate_from<48>();
    return allocate_from<64>();
}

void TfFreeSmallBlock(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes <= 16) free_into<16>(block);
    else if (bytes <= 32) free_into<32>(block);
    else if (bytes <= 48) free_into<48>(block);
    else free_into<64>(block);
}

std::size_t TfSmallBlockSlabCount() { return slabs_of<16>() + slabs_of<32>() + slabs_of<48>() + slabs_of<64>(); }

}  // namespace tovel::usd
