/*
 * Builds two small frames by hand and checks the list of differences between them, including how a
 * limit cuts it short. Entities are paired by id and components by name, whatever their order in
 * the input, and the result is sorted by id, then by component name. Payloads are compared as raw
 * bytes, so they need not be decodable.
 */
#include "engine/state/runtime_state_diff.hpp"

#include "engine/core/tests/test_support.hpp"
#include "engine/state/runtime_capsule.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::bytes_of;

RuntimeEntityState entity(std::uint64_t id, std::string path, std::vector<RuntimeComponentState> components) {
    RuntimeEntityState state;
    state.id = StableEntityId{id};
    state.path = std::move(path);
    state.runtime_components = std::move(components);
    return state;
}

RuntimeStateFrame frame(std::vector<RuntimeEntityState> entities) {
    RuntimeStateFrame out;
    out.entities = std::move(entities);
    return out;
}

const RuntimeComponentState kPlaying{"AudioSource", 1, bytes_of({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 1, 1})};
// Differs from kPlaying in the last byte alone, the playing flag.
const RuntimeComponentState kStopped{"AudioSource", 1, bytes_of({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 1, 0})};
const RuntimeComponentState kTransform{"RuntimeTransform", 1, bytes_of({1, 2, 3})};
// Same bytes under another version. Entity 5 goes from kTransform to this and no row is expected,
// so a version change alone is not a difference.
const RuntimeComponentState kTransformV2{"RuntimeTransform", 2, bytes_of({1, 2, 3})};
const RuntimeComponentState kLifetime{"RuntimeLifetime", 1, bytes_of({0, 0, 0, 0})};
const RuntimeComponentState kAnimation{"AnimationPlayback", 1, bytes_of({})};

TEST(RuntimeStateDiff, Table) {
    // This entity is unchanged but comes first in one frame and last in the other, so pairing by
    // position would go wrong.
    const auto big_id = 0xfffffffffffffff0ull;
    const RuntimeStateFrame before = frame({
        entity(big_id, "/Old", {}),
        entity(3, "/Player", {kTransform, kPlaying}),
        entity(2, "/Removed", {kLifetime}),
        entity(5, "/Same", {kTransform}),
    });
    const RuntimeStateFrame after = frame({
        entity(5, "/Same", {kTransformV2}),
        entity(3, "/Player/Moved", {kStopped, kAnimation, kLifetime}),
        entity(4, "/Added", {kLifetime}),
        entity(big_id, "/Old", {}),
    });
    // An entity found in one frame alone gives a single "Entity" row and none for its components.
    // The new path of entity 3 gets no row of its own; its rows just carry the later path.
    const std::vector<RuntimeStateDifference> all = {
        {StableEntityId{2}, "/Removed", "Entity", "removed"},
        {StableEntityId{3}, "/Player/Moved", "AnimationPlayback", "added"},
        {StableEntityId{3}, "/Player/Moved", "AudioSource", "changed"},
        {StableEntityId{3}, "/Player/Moved", "RuntimeLifetime", "added"},
        {StableEntityId{3}, "/Player/Moved", "RuntimeTransform", "removed"},
        {StableEntityId{4}, "/Added", "Entity", "added"},
    };
    const struct {
        const char* what;
        const RuntimeStateFrame& a;
        const RuntimeStateFrame& b;
        // Counts rows, not entities: 3 stops after two of the four rows for entity 3.
        std::size_t limit;
        std::vector<RuntimeStateDifference> expected;
    } cases[] = {
        {"identical", before, before, 100, {}},
        {"limit 0", before, after, 0, {}},
        {"limit 1", before, after, 1, {all[0]}},
        {"limit inside an entity", before, after, 3, {all[0], all[1], all[2]}},
        {"everything", before, after, 100, all},
        {"reversed", after, before, 2,
         {{StableEntityId{2}, "/Removed", "Entity", "added"},
          {StableEntityId{3}, "/Player", "AnimationPlayback", "removed"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(diff_runtime_states(c.a, c.b, c.limit), c.expected) << c.what;
}

}  // namespace
}  // namespace tovel
