/*
 * Checks a recorder that keeps encoded capsules under a byte budget and holds asset payloads apart
 * from them, one copy per asset id and content hash. The tests feed it capsules built by
 * capsule_at, which share one 100-byte payload, and compare its byte total with sums worked out
 * from stripped_size. That makes budget edges exact to the byte. The remaining tests look capsules
 * up by tick, cut the history short or clear it, and then check that payloads and their reference
 * counts follow the entries. Every test has its own recorder, so their order does not matter.
 */
#include "engine/state/runtime_state_recorder.hpp"

#include "engine/state/runtime_capsule_codec.hpp"
#include "engine/state/tests/runtime_capsule_fixtures.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::bytes_of;
using test::sample_asset;

// Id and hash together form the payload key, which the entries list as text: these two give
// "7:70".
const StableAssetId kShared{7};
constexpr std::uint64_t kSharedHash = 70;

// A capsule at `tick` holding the shared asset (with its 100-byte payload) and
// any further assets given.
RuntimeCapsule capsule_at(std::uint64_t tick, std::vector<CookedAssetBlob> more = {}) {
    RuntimeCapsule capsule;
    capsule.state.tick = tick;
    // The shared asset goes in first, so it is asset 0 of the capsule and its key heads
    // asset_keys.
    capsule.state.assets.push_back(sample_asset(kShared.value, kSharedHash, std::vector<std::byte>(100, std::byte{1})));
    for (auto& asset : more) capsule.state.assets.push_back(std::move(asset));
    return capsule;
}

// What an entry of `capsule` costs before payloads.
std::uint64_t stripped_size(RuntimeCapsule capsule) {
    // The capsule was taken by value, so clearing its payloads leaves the caller's alone. Callers
    // measure tick 1 and use the result for other ticks too, which holds as long as small ticks
    // encode to the same length.
    for (auto& asset : capsule.state.assets) asset.compressed_payload.clear();
    return encode_runtime_capsule(capsule).size();
}

std::vector<std::uint64_t> ticks_of(const RuntimeStateRecorder& recorder) {
    std::vector<std::uint64_t> ticks;
    for (const auto& entry : recorder.entries()) ticks.push_back(entry.tick);
    return ticks;
}

TEST(RuntimeStateRecorder, ZeroBudgetRecordsNothing) {
    RuntimeStateRecorder recorder(0);
    recorder.record(capsule_at(1));
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_EQ(recorder.byte_total(), 0u);
    EXPECT_FALSE(recorder.has_asset_payload(kShared, kSharedHash));
}

TEST(RuntimeStateRecorder, PayloadsAreSharedAndReleasedWithTheirLastEntry) {
    const std::uint64_t entry_size = stripped_size(capsule_at(1));
    RuntimeStateRecorder recorder(1 << 20);
    recorder.record(capsule_at(1));
    EXPECT_EQ(recorder.byte_total(), entry_size + 100);
    recorder.record(capsule_at(2));
    // The second capsule adds its own entry but no second copy of the payload, so the 100 bytes
    // are counted once.
    EXPECT_EQ(recorder.byte_total(), 2 * entry_size + 100);
    EXPECT_EQ(recorder.payload_references(kShared, kSharedHash), 2u);
    EXPECT_EQ(recorder.entries()[0].asset_keys, (std::vector<std::string>{"7:70"}));

    // Room for one entry and the payload: the oldest goes, the payload stays.
    recorder.set_byte_budget(entry_size + 100);
    EXPECT_EQ(ticks_of(recorder), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(recorder.payload_references(kShared, kSharedHash), 1u);
    EXPECT_TRUE(recorder.has_asset_payload(kShared, kSharedHash));
    // One byte short of an entry with its payload. The last entry has to go, and the payload goes
    // with its last reference, which brings the total to 0.
    recorder.set_byte_budget(entry_size + 99);
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_FALSE(recorder.has_asset_payload(kShared, kSharedHash));
    EXPECT_EQ(recorder.payload_references(kShared, kSharedHash), 0u);
    EXPECT_EQ(recorder.byte_total(), 0u);
}

TEST(RuntimeStateRecorder, OversizedCapsuleEmptiesTheHistory) {
    const std::uint64_t entry_size = stripped_size(capsule_at(1));
    RuntimeStateRecorder recorder(entry_size * 3 + 100);
    recorder.record(capsule_at(1));
    // The 4,096-byte payload is there to push this capsule past a budget of three bare entries and
    // 100 bytes. Tick 1 would still fit by itself, yet the test expects it to be gone as well.
    recorder.record(capsule_at(2, {sample_asset(9, 90, std::vector<std::byte>(4096, std::byte{2}))}));
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_EQ(recorder.byte_total(), 0u);
    EXPECT_FALSE(recorder.has_asset_payload(kShared, kSharedHash));
    EXPECT_EQ(recorder.byte_budget(), entry_size * 3 + 100);

    // A capsule that fits, so that the drop to a zero budget has an entry and a payload to remove.
    recorder.record(capsule_at(3));
    recorder.set_byte_budget(0);
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_FALSE(recorder.has_asset_payload(kShared, kSharedHash));
}

TEST(RuntimeStateRecorder, NearestTable) {
    RuntimeStateRecorder recorder(1 << 20);
    EXPECT_FALSE(recorder.nearest(10).has_value());
    for (std::uint64_t tick : {10, 20, 30}) recorder.record(capsule_at(tick));
    // The lookup returns the latest entry at or before the requested tick, not the closest one: 29
    // gives 20 although 30 is nearer. A request before the first entry, such as 5, finds nothing.
    const struct {
        std::uint64_t requested;
        std::optional<std::uint64_t> found;
    } cases[] = {{5, std::nullopt}, {10, 10}, {15, 10}, {20, 20}, {29, 20}, {35, 30}};
    for (const auto& c : cases) {
        const auto capsule = recorder.nearest(c.requested);
        // This must stop the test on a mismatch, because c.found is dereferenced below whenever a
        // capsule came back.
        ASSERT_EQ(capsule.has_value(), c.found.has_value()) << c.requested;
        if (capsule) {
            EXPECT_EQ(capsule->state.tick, *c.found) << c.requested;
        }
    }
}

TEST(RuntimeStateRecorder, NearestPutsPayloadsBack) {
    RuntimeStateRecorder recorder(1 << 20);
    // Asset 8 arrives without bytes (its payload was fetched separately).
    recorder.record(capsule_at(1, {sample_asset(8, 80, {})}));
    const auto capsule = recorder.nearest(1);
    ASSERT_TRUE(capsule);
    ASSERT_EQ(capsule->state.assets.size(), 2u);
    EXPECT_EQ(capsule->state.assets[0].compressed_payload, std::vector<std::byte>(100, std::byte{1}));
    // An asset recorded without bytes comes back without bytes. The lookup still succeeds, and the
    // entry still lists the key "8:80".
    EXPECT_TRUE(capsule->state.assets[1].compressed_payload.empty());
    EXPECT_EQ(recorder.entries()[0].asset_keys, (std::vector<std::string>{"7:70", "8:80"}));
}

TEST(RuntimeStateRecorder, DiscardAfterDropsTheAbandonedTimeline) {
    RuntimeStateRecorder recorder(1 << 20);
    recorder.record(capsule_at(10));
    recorder.record(capsule_at(20));
    recorder.record(capsule_at(30, {sample_asset(9, 90, bytes_of({1, 2, 3, 4}))}));
    // Read before the discard, from the tick 10 entry, which lacks asset 9 and is the one that
    // will remain.
    const std::uint64_t entry_size = recorder.entries()[0].bytes.size();
    // 15 falls between two entries: 20 and 30 go, asset 9 loses its only user, and the shared
    // payload drops from three references to one.
    recorder.discard_after(15);
    EXPECT_EQ(ticks_of(recorder), (std::vector<std::uint64_t>{10}));
    EXPECT_FALSE(recorder.has_asset_payload(StableAssetId{9}, 90));
    EXPECT_EQ(recorder.payload_references(kShared, kSharedHash), 1u);
    EXPECT_EQ(recorder.byte_total(), entry_size + 100);
    EXPECT_EQ(recorder.nearest(35)->state.tick, 10u);

    // The bound is exclusive, so an entry at exactly the given tick stays.
    recorder.discard_after(10);
    EXPECT_EQ(ticks_of(recorder), (std::vector<std::uint64_t>{10}));
    recorder.discard_after(0);
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_EQ(recorder.byte_total(), 0u);
}

TEST(RuntimeStateRecorder, ClearKeepsTheBudget) {
    RuntimeStateRecorder recorder(1 << 20);
    recorder.record(capsule_at(1));
    recorder.clear();
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_EQ(recorder.byte_total(), 0u);
    EXPECT_FALSE(recorder.has_asset_payload(kShared, kSharedHash));
    // With a budget of zero this would record nothing, so the entry that appears shows that clear
    // left the budget alone.
    recorder.record(capsule_at(2));
    EXPECT_EQ(ticks_of(recorder), (std::vector<std::uint64_t>{2}));
}

}  // namespace
}  // namespace tovel
