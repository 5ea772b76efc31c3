// The pool path nodes live in: slots are distinct and reused, and slabs go
// back once emptied (all but one kept for reuse).

#include "libs/usd/tf/slab_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/usd/sdf/path.hpp"

namespace tovel::usd {
namespace {

struct Item {
    std::uint64_t words[7];
};

TEST(TfSlabPool, SlotsAreDistinctAlignedAndGivenBack) {
    TfSlabPool<Item> pool;
    std::vector<Item*> items;
    std::mt19937 random(17);
    // Grow to 100,000, free a random half, grow again, then free everything
    // in random order: every live slot is distinct and holds what was put in.
    auto fill = [&](std::size_t to) {
        while (items.size() < to) {
            auto* item = new (pool.allocate()) Item;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(item) % alignof(Item), 0u);
            std::fill(std::begin(item->words), std::end(item->words), reinterpret_cast<std::uintptr_t>(item));
            items.push_back(item);
        }
    };
    auto check = [&] {
        std::set<Item*> distinct(items.begin(), items.end());
        ASSERT_EQ(distinct.size(), items.size());
        for (Item* item : items)
            for (auto word : item->words) ASSERT_EQ(word, reinterpret_cast<std::uintptr_t>(item));
    };
    auto drop = [&](std::size_t keep) {
        std::shuffle(items.begin(), items.end(), random);
        while (items.size() > keep) {
            pool.deallocate(items.back());
            items.pop_back();
        }
    };
    fill(100000);
    check();
    const std::size_t full = pool.slab_count();
    EXPECT_GE(full * TfSlabPool<Item>::kSlabBytes, 100000 * sizeof(Item));
    drop(50000);
    fill(100000);
    check();
    EXPECT_LE(pool.slab_count(), full + 1);  // freed slots were reused
    drop(0);
    EXPECT_LE(pool.slab_count(), 1u);

    // One object made and dropped over and over keeps its slab.
    for (int i = 0; i < 1000; ++i) pool.deallocate(pool.allocate());
    EXPECT_EQ(pool.slab_count(), 1u);
}

TEST(TfSlabPool, EverySlotNamesThePoolItCameFrom) {
    // Callers with several pools free into the owner found this way.
    TfSlabPool<Item> first;
    TfSlabPool<Item> second;
    std::vector<std::pair<void*, TfSlabPool<Item>*>> slots;
    for (int i = 0; i < 2000; ++i) {
        TfSlabPool<Item>* pool = i % 3 ? &first : &second;
        slots.emplace_back(pool->allocate(), pool);
    }
    for (auto [slot, pool] : slots) ASSERT_EQ(TfSlabPool<Item>::owner_of(slot), pool);
    for (auto [slot, pool] : slots) TfSlabPool<Item>::owner_of(slot)->deallocate(slot);
    EXPECT_LE(first.slab_count(), 1u);
    EXPECT_LE(second.slab_count(), 1u);
}

TEST(TfSlabPool, PathNodesFreedOnManyThreadsLeaveNoneBehind) {
    // Nodes are made and freed from their shard's pool on whatever thread
    // drops the last reference; the sanitized build checks the frees.
    {
        // Anything made once on first use is made before counting.
        SdfPath warm("/PoolThreadsWarm");
        (void)warm.AppendChild(TfToken("n")).AppendProperty(TfToken("p")).GetParentPath().GetParentPath();
    }
    const std::size_t before = SdfPath::NodeCount();
    {
        const SdfPath root("/PoolThreads");
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&root, t] {
                for (int round = 0; round < 20; ++round) {
                    std::vector<SdfPath> paths;
                    for (int i = 0; i < 500; ++i)
                        paths.push_back(root.AppendChild(TfToken("n" + std::to_string((i * 7 + t) % 700)))
                                            .AppendProperty(TfToken("p" + std::to_string(round % 3))));
                    for (std::size_t i = 0; i < paths.size(); i += 97) ASSERT_EQ(paths[i].GetParentPath().GetParentPath(), root);
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(SdfPath::NodeCount(), before);
}

}  // namespace
}  // namespace tovel::usd
