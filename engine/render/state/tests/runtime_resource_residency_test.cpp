/*
 * Runs the residency bookkeeping through numbered frames and the resource broker through two asset
 * tables. Residency tests report bytes, references, pins and touches between begin_frame and
 * finish_frame, often through run_frame, and then read records, totals or eviction candidates.
 * Bytes have to be reported again in each frame, since an entry left out falls to zero bytes.
 * Broker tests follow which keys are resident and which ones a new table asks to load or release.
 */
#include "engine/render/state/runtime_resource_broker.hpp"
#include "engine/render/state/runtime_resource_residency.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel::runtime {
namespace {

// The first number is the kind, as in the broker's keys below: 1 texture, 2 mesh, 6 material. The
// content hash and the variant follow.
constexpr RuntimeResourceKey kTexture{1, 0xA1, 0};
constexpr RuntimeResourceKey kMesh{2, 0xB2, 0};
constexpr RuntimeResourceKey kMaterial{6, 0xC3, 0};
constexpr std::uint64_t kGiB = 1ull << 30;

// One frame of reports: begin, whatever `reports` does, finish.
template <class Reports>
void run_frame(RuntimeResourceResidency& residency, std::uint64_t frame, Reports reports) {
    // Reports made while no frame is open are dropped, and references and pins show in record()
    // only once the frame is finished, so this order is fixed.
    residency.begin_frame(frame);
    reports(residency);
    residency.finish_frame();
}

TEST(RuntimeResourceResidency, ReferenceLifecycleAcrossFrames) {
    RuntimeResourceResidency r;
    run_frame(r, 10, [](auto& f) {
        f.add_resident_bytes(kTexture, 0, 100);
        f.add_reference(kTexture, 2);
    });
    auto rec = r.record(kTexture);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->references, 2u);
    EXPECT_EQ(rec->last_used_frame, 10u);
    EXPECT_EQ(rec->unreferenced_since_frame, 0u);

    // Not referenced in frame 11: unreferenced since 11, last used stays 10.
    run_frame(r, 11, [](auto& f) { f.add_resident_bytes(kTexture, 0, 100); });
    rec = r.record(kTexture);
    EXPECT_EQ(rec->references, 0u);
    EXPECT_EQ(rec->last_used_frame, 10u);
    EXPECT_EQ(rec->unreferenced_since_frame, 11u);

    // Still unreferenced in 12: the mark stays; a touch moves last used.
    run_frame(r, 12, [](auto& f) {
        f.add_resident_bytes(kTexture, 0, 100);
        f.touch(kTexture);
    });
    rec = r.record(kTexture);
    EXPECT_EQ(rec->unreferenced_since_frame, 11u);
    EXPECT_EQ(rec->last_used_frame, 12u);

    // Bytes not reported: 0 bytes, unreferenced, so the entry goes.
    run_frame(r, 13, [](auto&) {});
    EXPECT_FALSE(r.record(kTexture));
}

TEST(RuntimeResourceResidency, PinnedEntryWithoutBytesStaysAtZeroBytes) {
    RuntimeResourceResidency r;
    run_frame(r, 1, [](auto& f) {
        f.add_resident_bytes(kMesh, 50, 70);
        f.add_pin(kMesh, 1);
    });
    // Frame 2 pins the mesh but reports no bytes: the 50 and 70 fall to 0 while the pin keeps the
    // entry, which then counts as referenced but not as resident.
    run_frame(r, 2, [](auto& f) { f.add_pin(kMesh, 1); });
    const auto rec = r.record(kMesh);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->cpu_bytes, 0u);
    EXPECT_EQ(rec->gpu_bytes, 0u);
    EXPECT_EQ(rec->pins, 1u);
    const RuntimeResourceTotals totals = r.totals();
    EXPECT_EQ(totals.resident_count, 0u);
    EXPECT_EQ(totals.referenced_count, 1u);
    EXPECT_TRUE(r.resident_keys().empty());
}

TEST(RuntimeResourceResidency, ByteReportsReplaceOncePerFrameThenAdd) {
    RuntimeResourceResidency r;
    run_frame(r, 5, [](auto& f) {
        f.add_resident_bytes(kTexture, 1, 10);
        f.add_resident_bytes(kTexture, 2, 20);
    });
    EXPECT_EQ(r.record(kTexture)->gpu_bytes, 30u);
    EXPECT_EQ(r.record(kTexture)->cpu_bytes, 3u);
    // First report of a new frame replaces; a saturating sum never wraps.
    run_frame(r, 6, [](auto& f) {
        f.add_resident_bytes(kTexture, 0, std::numeric_limits<std::uint64_t>::max());
        f.add_resident_bytes(kTexture, 0, 5);
        f.add_resident_bytes(kMesh, 0, 5);
    });
    EXPECT_EQ(r.record(kTexture)->gpu_bytes, std::numeric_limits<std::uint64_t>::max());
    // The 3 bytes from frame 5 are gone because the first report of frame 6 replaced both byte
    // counts, the CPU count with 0.
    EXPECT_EQ(r.record(kTexture)->cpu_bytes, 0u);
    EXPECT_EQ(r.totals().gpu_bytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(r.totals().resident_count, 2u);
    // A new entry's first report sets last used and unreferenced since to the frame.
    EXPECT_EQ(r.record(kMesh)->last_used_frame, 6u);
    EXPECT_EQ(r.record(kMesh)->unreferenced_since_frame, 6u);
}

TEST(RuntimeResourceResidency, IgnoresClosedFramesIncompleteKeysAndZeroCounts) {
    RuntimeResourceResidency r;
    r.add_resident_bytes(kTexture, 1, 1); // no frame open
    r.add_reference(kTexture, 1);
    r.begin_frame(1);
    r.add_resident_bytes({1, 0, 0}, 1, 1);
    r.add_resident_bytes({0, 7, 0}, 1, 1);
    r.add_reference(kMesh, 0);
    r.add_pin(kMesh, 0);
    // Zero counts and zero bytes leave nothing behind: neither the mesh nor the material has a
    // record after the frame.
    r.add_resident_bytes(kMaterial, 0, 0);
    EXPECT_EQ(r.entry_for({0, 9, 0}), nullptr);
    r.finish_frame();
    EXPECT_TRUE(r.resident_keys().empty());
    EXPECT_FALSE(r.record(kMesh));
    EXPECT_FALSE(r.record(kMaterial));
    EXPECT_FALSE(r.frame_open());
}

TEST(RuntimeResourceResidency, ReferenceCountsSaturate) {
    RuntimeResourceResidency r;
    run_frame(r, 1, [](auto& f) {
        f.add_reference(kMaterial, UINT32_MAX - 1);
        f.add_reference(kMaterial, 5);
    });
    // UINT32_MAX - 1 + 5 would wrap to 3, which would make a heavily used entry look almost free.
    EXPECT_EQ(r.record(kMaterial)->references, UINT32_MAX);
}

// A GPU-only entry at frame 1 and a filler making the GPU total `total`;
// evaluated at frame 60 (age 59, one short of the minimum age).
std::vector<RuntimeResourceKey> candidates_at_gpu_total(std::uint64_t total, std::uint64_t evaluate_frame) {
    RuntimeResourceResidency r;
    constexpr std::uint64_t kOld = 64 << 20;
    run_frame(r, 1, [&](auto& f) { f.add_resident_bytes(kTexture, 0, kOld); });
    // Both entries are reported in each frame so their bytes last until the evaluation. The
    // texture is never referenced or touched after frame 1, so its age at frame 60 is 60 - 1 = 59.
    for (std::uint64_t frame = 2; frame <= evaluate_frame; ++frame) {
        run_frame(r, frame, [&](auto& f) {
            f.add_resident_bytes(kTexture, 0, kOld);
            f.add_resident_bytes(kMesh, 0, total - kOld);
            // The pin keeps the filler from being proposed, so the texture is the only possible
            // candidate.
            f.add_pin(kMesh, 1);
        });
    }
    return r.eviction_candidates(kRendererResourceBudget);
}

TEST(RuntimeResourceResidency, EvictionAgeAndHardPressure) {
    struct Case {
        std::uint64_t gpu_total;
        std::uint64_t frame;
        bool evicted;
    };
    // 1.2 GiB is over the 1 GiB budget but below the 1.25 limit, so age decides; 1.3 GiB is past
    // it. Multiplying before dividing keeps the fractions in integer arithmetic.
    const Case cases[] = {
        {kGiB * 12 / 10, 60, false}, // over budget, age 59 < 60
        {kGiB * 12 / 10, 61, true},  // age 60
        {kGiB * 13 / 10, 60, true},  // above 1.25x: any age
        {kGiB, 100, false},          // at budget: not over
    };
    for (const Case& c : cases) {
        const auto taken = candidates_at_gpu_total(c.gpu_total, c.frame);
        EXPECT_EQ(!taken.empty(), c.evicted) << c.gpu_total << " at frame " << c.frame;
        if (c.evicted) {
            EXPECT_EQ(taken, std::vector<RuntimeResourceKey>{kTexture});
        }
    }
}

TEST(RuntimeResourceResidency, CpuOnlyCandidateNeverEvictedForGpuPressure) {
    RuntimeResourceResidency r;
    run_frame(r, 1, [](auto& f) {
        f.add_resident_bytes(kMaterial, 4096, 0);
        f.add_resident_bytes(kMesh, 0, 2 * kGiB);
    });
    run_frame(r, 500, [](auto& f) {
        f.add_resident_bytes(kMaterial, 4096, 0);
        f.add_resident_bytes(kMesh, 0, 2 * kGiB);
        f.add_pin(kMesh, 1);
    });
    // The GPU total is twice its budget, but dropping the material would free no GPU bytes, and
    // its 4096 CPU bytes are far under the CPU budget.
    EXPECT_TRUE(r.eviction_candidates(kRendererResourceBudget).empty());
}

TEST(RuntimeResourceResidency, OlderFirstLargerFirstAndRunningTotals) {
    RuntimeResourceResidency r;
    const RuntimeResourceKey small{1, 0x10, 1};
    const RuntimeResourceKey large{1, 0x11, 1};
    const RuntimeResourceKey newer{1, 0x12, 1};
    const RuntimeResourceKey third{1, 0x13, 1};
    const auto report = [&](auto& f) {
        f.add_resident_bytes(small, 0, 300 << 20);
        f.add_resident_bytes(large, 0, 600 << 20);
        f.add_resident_bytes(newer, 0, 400 << 20);
        f.add_resident_bytes(third, 0, 100 << 20);
    };
    run_frame(r, 1, report);
    run_frame(r, 2, [&](auto& f) {
        report(f);
        // Touching moves last used to 2, so newer and third rank behind small and large, which
        // stay at 1.
        f.touch(newer);
        f.touch(third);
    });
    // Reporting bytes alone does not count as use, so the order set in frames 1 and 2 survives.
    run_frame(r, 200, report);
    // 1400 MiB against 1024: large (older frame, more bytes) goes first, then
    // small (800 MiB left, 500 after) brings the total under the budget.
    const auto taken = r.eviction_candidates(kRendererResourceBudget);
    // 1400 - 600 = 800 MiB is already under 1024, so the list stops after large; small, of the
    // same age, loses the tie by having fewer bytes.
    EXPECT_EQ(taken, (std::vector<RuntimeResourceKey>{large}));
    r.forget(large);
    EXPECT_FALSE(r.record(large));
}

TEST(RuntimeResourceResidency, ClearResetsFrameAndEntries) {
    RuntimeResourceResidency r;
    r.begin_frame(9);
    r.add_resident_bytes(kTexture, 1, 0);
    // Called with frame 9 still open: the frame is closed, its number returns to 0 and the
    // reported bytes are dropped.
    r.clear();
    EXPECT_FALSE(r.frame_open());
    EXPECT_EQ(r.current_frame(), 0u);
    EXPECT_TRUE(r.resident_keys().empty());
}

CookedAssetBlob asset(std::uint64_t id, AssetKind kind, std::uint64_t hash, std::string source = {}) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{id};
    blob.kind = kind;
    blob.content_hash = hash;
    blob.source_uri = std::move(source);
    return blob;
}

TEST(RuntimeResourceBroker, VariantResidency) {
    RuntimeResourceBroker broker;
    broker.mark_resident({1, 0xA1, 3});
    // Variant 0 in the question matches any resident variant of that kind and hash; a nonzero one
    // has to match exactly.
    EXPECT_TRUE(broker.is_resident({1, 0xA1, 0}));
    EXPECT_TRUE(broker.is_resident({1, 0xA1, 3}));
    EXPECT_FALSE(broker.is_resident({1, 0xA1, 2}));
    EXPECT_FALSE(broker.is_resident({1, 0xA2, 0}));
    EXPECT_FALSE(broker.is_resident({2, 0xA1, 0}));
    broker.forget({1, 0xA1, 3});
    broker.mark_resident({1, 0xA1, 0});
    // The match does not work the other way round: marking variant 0 does not make variant 3
    // resident.
    EXPECT_FALSE(broker.is_resident({1, 0xA1, 3}));
    broker.mark_resident({0, 0xA1, 0});
    EXPECT_FALSE(broker.is_resident({0, 0xA1, 0}));
}

TEST(RuntimeResourceBroker, TransitionBetweenAssetTables) {
    RuntimeResourceBroker broker;
    const std::vector<CookedAssetBlob> first = {
        asset(1, AssetKind::texture, 0x11),
        asset(2, AssetKind::mesh, 0x22),
        asset(3, AssetKind::sound, 0, "sounds/a.wav"),
        asset(4, AssetKind::sound, 0, ""),
        asset(5, AssetKind::material, 0x55),
    };
    const RuntimeResourceTransition t1 = broker.apply_asset_table(first);
    EXPECT_TRUE(t1.unchanged_assets.empty());
    // Keys come sorted by kind, then hash. The two sounds have no hash and so no key to load.
    EXPECT_EQ(t1.keys_to_load,
              (std::vector<RuntimeResourceKey>{{1, 0x11, 0}, {2, 0x22, 0}, {6, 0x55, 0}}));
    EXPECT_TRUE(t1.keys_to_release.empty());

    broker.mark_resident({1, 0x11, 2});
    const std::vector<CookedAssetBlob> second = {
        asset(1, AssetKind::texture, 0),                  // lost its hash: keeps the old key
        asset(2, AssetKind::mesh, 0x23),                  // new content
        asset(3, AssetKind::sound, 0, "sounds/a.wav"),    // same non-empty source
        asset(4, AssetKind::sound, 0, ""),                // empty sources never match
        asset(5, AssetKind::texture, 0x55),               // other kind
        asset(6, AssetKind::mesh, 0x22),                  // new asset, old content
    };
    const RuntimeResourceTransition t2 = broker.apply_asset_table(second);
    EXPECT_EQ(t2.unchanged_assets, (std::set<StableAssetId>{StableAssetId{1}, StableAssetId{3}}));
    // Asset 6 takes over the hash asset 2 gave up, so {2, 0x22, 0} is listed to load and, being
    // still bound, not to release. Asset 5 keeps its hash but changes kind, which gives a new key
    // and releases the old one.
    EXPECT_EQ(t2.keys_to_load, (std::vector<RuntimeResourceKey>{{1, 0x55, 0}, {2, 0x22, 0}, {2, 0x23, 0}}));
    EXPECT_EQ(t2.keys_to_release, (std::vector<RuntimeResourceKey>{{6, 0x55, 0}}));
    EXPECT_EQ(broker.bindings().at(StableAssetId{1}).key, (RuntimeResourceKey{1, 0x11, 0}));

    // Drops the bindings and the resident marks together, including the one set on variant 2
    // between the two tables.
    broker.clear();
    EXPECT_TRUE(broker.bindings().empty());
    EXPECT_FALSE(broker.is_resident({1, 0x11, 2}));
}

} // namespace
} // namespace tovel::runtime
