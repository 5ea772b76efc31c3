/*
 * Runs a table of queries over a world of four entities, one match call per entity, and compares
 * the ids that pass. An entity has to pass every filter of a query. A default query leaves out
 * disabled entities and lets the others through. The last checks ask about an id that the registry
 * does not hold.
 */
#include "engine/state/runtime_query.hpp"

#include "engine/world/runtime_registry.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

// /World (enabled), /World/Door (disabled by its parent), /World/Doorway
// (tweening), and an entity without a path.
struct QueryWorld {
    RuntimeRegistry registry;
    StableEntityId world{1}, door{2}, doorway{3}, pathless{4};
    QueryWorld() {
        registry.set_entity_path(world, "/World");
        registry.set_entity_path(door, "/World/Door");
        registry.set_entity_path(doorway, "/World/Doorway");
        registry.ensure_entity(pathless);
        // The dereference needs an id that the registry already knows, which the set_entity_path
        // calls above provide.
        registry.registry.emplace<RuntimeDisabledInHierarchy>(*registry.entt_entity(door));
        registry.registry.emplace<RuntimeTransformTween>(*registry.entt_entity(doorway));
        registry.registry.emplace<RuntimeTransform>(*registry.entt_entity(doorway));
        registry.registry.emplace<KeyboardMove2D>(*registry.entt_entity(doorway));
    }
    // The test visits ids in this order, so the expected lists in its table have to follow it.
    std::vector<StableEntityId> all() const { return {world, door, doorway, pathless}; }
};

TEST(RuntimeQuery, PredicateTable) {
    QueryWorld w;
    // Applies an edit to a default query, so a row states only the filters it changes.
    auto query = [](auto edit) {
        RuntimeQuery q;
        edit(q);
        return q;
    };
    // Prefixes are compared as plain text: "/World/Door" matches "/World/Doorway", while
    // /World/Door itself drops out for being disabled. "Entity" is met by any entity in the
    // registry, and its case counts. KeyboardMove2D is on doorway yet matches nothing, since a
    // name that cannot be queried fails the filter. The last row asks for two components, of which
    // doorway was given just the first.
    const struct {
        const char* what;
        RuntimeQuery query;
        std::vector<StableEntityId> matches;
    } cases[] = {
        {"default", {}, {w.world, w.doorway, w.pathless}},
        {"include disabled", query([](auto& q) { q.include_disabled = true; }), w.all()},
        {"unknown ids", query([](auto& q) { q.entity_ids = {StableEntityId{99}}; }), {}},
        {"listed ids", query([&](auto& q) { q.entity_ids = {w.doorway, w.door}; }), {w.doorway}},
        {"prefix cuts a segment", query([](auto& q) { q.path_prefix = "/World/Door"; }), {w.doorway}},
        {"prefix longer than path", query([](auto& q) { q.path_prefix = "/World/Doorway/Frame"; }), {}},
        {"prefix with disabled", query([](auto& q) { q.path_prefix = "/World/D"; q.include_disabled = true; }),
         {w.door, w.doorway}},
        {"Entity", query([](auto& q) { q.require_components = {"Entity"}; }), {w.world, w.doorway, w.pathless}},
        {"entity", query([](auto& q) { q.require_components = {"entity"}; }), {}},
        {"not queryable", query([](auto& q) { q.require_components = {"KeyboardMove2D"}; }), {}},
        {"tween", query([](auto& q) { q.require_components = {"RuntimeTransformTween"}; }), {w.doorway}},
        {"all required", query([](auto& q) { q.require_components = {"RuntimeTransform", "Name"}; }), {}},
    };
    for (const auto& c : cases) {
        std::vector<StableEntityId> matched;
        for (auto id : w.all()) {
            if (runtime_entity_matches_query(w.registry, id, c.query)) matched.push_back(id);
        }
        EXPECT_EQ(matched, c.matches) << c.what;
    }
    // An id the registry does not know passes only filters that need nothing of it.
    RuntimeQuery loose;
    loose.include_disabled = true;
    EXPECT_TRUE(runtime_entity_matches_query(w.registry, StableEntityId{77}, loose));
    loose.require_components = {"Entity"};
    EXPECT_FALSE(runtime_entity_matches_query(w.registry, StableEntityId{77}, loose));
}

}  // namespace
}  // namespace tovel
