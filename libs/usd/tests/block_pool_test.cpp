// The small-block pools behind counted values: blocks are aligned, never
// handed out twice, freed from any thread into the shard they came from,
// and emptied slabs go back.

#include "libs/usd/tf/block_pool.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {
namespace {

// A block holds its owner's mark in every byte, so two owners of one block
// (or a block overlapping its neighbour) show as a wrong mark.
void fill(void* block, std::size_t bytes, unsigned char mark) { std::memset(block, mark, bytes); }
bool holds(const void* block, std::size_t bytes, unsigned char mark) {
    auto* p = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i)
        if (p[i] != mark) return false;
    return true;
}

TEST(TfSmallBlock, EverySizeIsAlignedDistinctAndGivenBack) {
    const std::size_t before = TfSmallBlockSlabCount();
    for (std::size_t bytes : {1u, 8u, 16u, 17u, 24u, 32u, 33u, 40u, 48u, 49u, 64u}) {
        SCOPED_TRACE(bytes);
        std::vector<void*> blocks;
        for (int i = 0; i < 5000; ++i) {
            void* block = TfAllocateSmallBlock(bytes);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % kTfSmallBlockAlign, 0u);
            fill(block, bytes, static_cast<unsigned char>(i));
            blocks.push_back(block);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE(holds(blocks[i], bytes, static_cast<unsigned char>(i))) << "block " << i;
        for (void* block : blocks) TfFreeSmallBlock(block, bytes);
    }
    // Each shard of each class may keep one slab for reuse; 5000 blocks
    // of a class took far more.
    EXPECT_LE(TfSmallBlockSlabCount(), before + 4 * 16);
}

TEST(TfSmallBlock, BlocksMadeOnOneThreadAreFreedOnAnother) {
    const std::size_t before = TfSmallBlockSlabCount();
    constexpr int kThreads = 8;
    constexpr int kBlocks = 20000;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<int> wrong(kThreads, 0);
    {
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < kBlocks; ++i) {
                    void* block = TfAllocateSmallBlock(32);
                    fill(block, 32, static_cast<unsigned char>(t));
                    made[std::size_t(t)].push_back(block);
                    // Some freed at once, so slots are reused while others make theirs.
                    if (i % 4 == 3) {
                        void* last = made[std::size_t(t)][std::size_t(i - 1)];
                        made[std::size_t(t)][std::size_t(i - 1)] = nullptr;
                        if (!holds(last, 32, static_cast<unsigned char>(t))) ++wrong[std::size_t(t)];
                        TfFreeSmallBlock(last, 32);
                    }
                }
            });
        for (auto& thread : threads) thread.join();
    }
    // Every thread frees what its neighbour made.
    {
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                std::size_t owner = std::size_t((t + 1) % kThreads);
                for (void* block : made[owner]) {
                    if (!block) continue;
                    if (!holds(block, 32, static_cast<unsigned char>(owner))) ++wrong[std::size_t(t)];
                    TfFreeSmallBlock(block, 32);
                }
            });
        for (auto& thread : threads) thread.join();
    }
    for (int w : wrong) EXPECT_EQ(w, 0);
    EXPECT_LE(TfSmallBlockSlabCount(), before + 4 * 16);
}

TEST(TfSmallBlock, ValuesCopiedAcrossThreadsDropTheirBlocks) {
    // The counted blocks of small heap values (a GfVec3d, a string, an
    // array's vector) live in the pools: copies dropped on other threads
    // than the one that made them leave no slab behind.
    const std::size_t before = TfSmallBlockSlabCount();
    {
        std::vector<VtValue> values;
        for (int i = 0; i < 30000; ++i) {
            if (i % 3 == 0) values.emplace_back(GfVec3d(i, 0, -i));
            else if (i % 3 == 1) values.emplace_back(std::string("text number ") + std::to_string(i));
            else values.emplace_back(VtArray<int>{i, i + 1});
        }
        std::vector<std::thread> threads;
        std::vector<int> wrong(4, 0);
        std::latch copied(4);
        std::latch originals_gone(1);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                std::vector<VtValue> copies(values.begin(), values.end());
                copied.count_down();
                originals_gone.wait();
                for (std::size_t i = std::size_t(t); i < copies.size(); i += 4) {
                    const VtValue& v = copies[i];
                    int n = int(i);
                    bool ok = n % 3 == 0   ? v.Get<GfVec3d>() == GfVec3d(n, 0, -n)
                              : n % 3 == 1 ? v.Get<std::string>() == "text number " + std::to_string(n)
                                           : v.Get<VtArray<int>>()[1] == n + 1;
                    if (!ok) ++wrong[std::size_t(t)];
                }
            });
        // The originals go first: the threads' copies are the last holders.
        copied.wait();
        values.clear();
        originals_gone.count_down();
        for (auto& thread : threads) thread.join();
        for (int w : wrong) EXPECT_EQ(w, 0);
    }
    EXPECT_LE(TfSmallBlockSlabCount(), before + 4 * 16);
}

}  // namespace
}  // namespace tovel::usd
