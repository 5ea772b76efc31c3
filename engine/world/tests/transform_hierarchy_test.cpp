/*
 * Checks how local poses are composed along parent links into world poses, before and after
 * physics. An order with parents first is built from the registry, apply_authored_hierarchy turns
 * each runtime pose from local to world in place, and compose_post_physics_hierarchy does so again
 * from saved local poses while simulated bodies keep theirs. Because composing overwrites its
 * input, poses must be reset to their base before the authored pass runs again, and local poses
 * must be saved before it runs at all. Cycles, unregistered parents and very deep chains must all
 * come to an end with usable poses.
 */
#include "engine/world/transform_hierarchy.hpp"

#include "engine/world/transform_math.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

namespace tovel {
namespace {

using test::id;
using test::record_of;

constexpr float kPi = 3.14159265358979f;

// Answers from a set that the tests edit between calls, so an entity can gain or lose its body
// without a physics world.
class FakePhysics : public PhysicsBodyLookup {
public:
    std::unordered_set<StableEntityId> bodies;
    bool has_body(StableEntityId entity) const override { return bodies.contains(entity); }
};

void expect_vec_near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

// Entities with a Transform at (x, 0, 0) and optional parent.
void add(RuntimeRegistry& reg, std::uint64_t entity, std::optional<std::uint64_t> parent, Transform t = {}) {
    reg.set_component(id(entity), record_of(t));
    // Passing no parent clears the link explicitly, so adding an existing entity again also
    // detaches it.
    reg.set_parent(id(entity), parent ? std::optional<StableEntityId>(id(*parent)) : std::nullopt);
}

// A new HierarchyOrder starts out dirty, so this call builds the list; afterwards the flag must be
// down.
std::vector<StableEntityId> order_of(const RuntimeRegistry& reg) {
    HierarchyOrder order;
    refresh_hierarchy_order(reg, order);
    EXPECT_FALSE(order.dirty);
    return order.ids;
}

TEST(HierarchyOrder, ParentsComeFirstOtherwiseAscending) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> entities;
        std::vector<std::uint64_t> order;
    };
    // Entities are taken by ascending id, with missing ancestors placed first. In the first row 5
    // needs 9, giving 9, 5, and then 7 follows. In the three-cycle, 1 leads to 3, 3 to 2, and 2
    // back to 1, which is already on the walk, so the walk unwinds as 2, 3, 1.
    const Case cases[] = {
        {"parent_placed_before_child", {{5, 9}, {7, {}}, {9, {}}}, {9, 5, 7}},
        {"outermost_ancestor_first", {{1, 2}, {2, 3}, {3, {}}, {4, {}}}, {3, 2, 1, 4}},
        {"mutual_parents_both_once", {{1, 2}, {2, 1}}, {2, 1}},
        {"unregistered_parent_is_a_root", {{3, 100}, {2, {}}}, {2, 3}},
        {"three_cycle", {{1, 3}, {2, 1}, {3, 2}}, {2, 3, 1}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        RuntimeRegistry reg;
        for (const auto& [entity, parent] : c.entities) {
            add(reg, entity, parent);
        }
        std::vector<StableEntityId> expected;
        for (std::uint64_t e : c.order) {
            expected.push_back(id(e));
        }
        EXPECT_EQ(order_of(reg), expected) << c.name;
    }
}

TEST(HierarchyOrder, RebuiltOnlyWhenDirty) {
    RuntimeRegistry reg;
    add(reg, 1, {});
    HierarchyOrder order;
    // Entity 99 is not in the registry, so its survival shows that a clean order is returned
    // untouched, even when it is out of date. Callers have to raise the flag after a change.
    order.ids = {id(99)};
    order.dirty = false;
    refresh_hierarchy_order(reg, order);
    EXPECT_EQ(order.ids, std::vector<StableEntityId>{id(99)});
    order.dirty = true;
    refresh_hierarchy_order(reg, order);
    EXPECT_EQ(order.ids, std::vector<StableEntityId>{id(1)});
}

TEST(AuthoredHierarchy, ComposesChainsParentsFirst) {
    RuntimeRegistry reg;
    Transform root = test::transform_at(1, 0, 0);
    root.rotation = {0, 0, kPi / 2};
    root.scale = {2, 2, 2};
    add(reg, 30, {}, root);
    add(reg, 20, 30, test::transform_at(1, 0, 0));  // lower id than its parent
    add(reg, 10, 20, test::transform_at(0, 1, 0));
    add(reg, 40, 999, test::transform_at(5, 5, 5));  // parent not registered
    HierarchyOrder order;
    apply_authored_hierarchy(reg, order);
    expect_vec_near(reg.runtime_transform(id(30))->translation, {1, 0, 0});
    // Local (1, 0, 0) is scaled by 2 to (2, 0, 0), turned a quarter about Z to (0, 2, 0), then
    // moved by the root to (1, 2, 0). Entity 10 goes the same way: (0, 1, 0) becomes (0, 2, 0),
    // then (-2, 0, 0), then (-1, 2, 0).
    expect_vec_near(reg.runtime_transform(id(20))->translation, {1, 2, 0});
    expect_vec_near(reg.runtime_transform(id(10))->translation, {-1, 2, 0});
    EXPECT_EQ(reg.runtime_transform(id(10))->scale, (Vec3{2, 2, 2}));
    // A parent that is not registered adds nothing, so the local pose is the world pose.
    expect_vec_near(reg.runtime_transform(id(40))->translation, {5, 5, 5});
}

TEST(AuthoredHierarchy, SubsetComposesOnlyItsMembersOverWorldPoses) {
    RuntimeRegistry reg;
    add(reg, 1, {}, test::transform_at(10, 0, 0));
    add(reg, 2, 1, test::transform_at(1, 0, 0));
    add(reg, 3, 2, test::transform_at(0, 1, 0));
    HierarchyOrder order;
    apply_authored_hierarchy(reg, order);
    // A live edit moves entity 2 locally; 3 comes along as a descendant.
    reg.set_component(id(2), record_of(test::transform_at(2, 0, 0)));
    EntityIdSet subset{id(2)};
    expand_with_descendants(reg, subset);
    EXPECT_EQ(subset, (EntityIdSet{id(2), id(3)}));
    // Entity 3 still holds its world pose (11, 1, 0) from the full pass. Without the reset it
    // would be composed a second time and land at (23, 1, 0) instead of (12, 1, 0).
    reset_transforms_to_base(reg, subset);
    // Entity 1 is outside the subset, so its runtime pose is read as a finished world pose and
    // left alone: 10 + 2 puts entity 2 at x = 12.
    apply_authored_hierarchy(reg, subset);
    expect_vec_near(reg.runtime_transform(id(1))->translation, {10, 0, 0});
    expect_vec_near(reg.runtime_transform(id(2))->translation, {12, 0, 0});
    expect_vec_near(reg.runtime_transform(id(3))->translation, {12, 1, 0});
}

TEST(AuthoredHierarchy, SubsetCycleTerminates) {
    RuntimeRegistry reg;
    add(reg, 1, 2, test::transform_at(1, 0, 0));
    add(reg, 2, 1, test::transform_at(0, 1, 0));
    EntityIdSet subset{id(1), id(2)};
    // Which pose each member gets is left open here; the call must return and both poses must
    // still exist.
    apply_authored_hierarchy(reg, subset);
    EXPECT_TRUE(reg.runtime_transform(id(1)));
    EXPECT_TRUE(reg.runtime_transform(id(2)));
}

// An entity whose parent link closes a cycle composes as a root: folding its
// own transform in again squared a large scale into infinity.
TEST(AuthoredHierarchy, CycleClosersComposeAsRoots) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> entities;
        std::vector<std::uint64_t> cycle_roots;
    };
    // The walk from entity 1 reaches 2, whose parent is already on the walk, so 2 is the one
    // composed as a root. In the third row entity 9 hangs below the cycle without closing it, so
    // it is not listed.
    const Case cases[] = {
        {"self_parent", {{4, 4}}, {4}},
        {"mutual_parents", {{1, 2}, {2, 1}}, {2}},
        {"three_cycle_with_child", {{1, 3}, {2, 1}, {3, 2}, {9, 2}}, {2}},
        {"no_cycle", {{1, {}}, {2, 1}}, {}},
    };
    for (const Case& c : cases) {
        RuntimeRegistry reg;
        for (const auto& [entity, parent] : c.entities) {
            Transform t = test::transform_at(1, 0, 0);
            // 3e30 fits in a float, but its square, 9e60, is far above the limit of about 3.4e38.
            // A cycle root whose scale still equals 3e30 has thus had its own transform applied
            // exactly once.
            t.scale = {3e30f, 3e30f, 3e30f};
            add(reg, entity, parent, t);
        }
        HierarchyOrder order;
        apply_authored_hierarchy(reg, order);
        EntityIdSet expected;
        for (std::uint64_t e : c.cycle_roots) {
            expected.insert(id(e));
            EXPECT_EQ(reg.runtime_transform(id(e))->scale, (Vec3{3e30f, 3e30f, 3e30f})) << c.name;
        }
        EXPECT_EQ(order.cycle_roots, expected) << c.name;

        // After physics the same rule holds (no bodies: every pose recomposed).
        FakePhysics physics;
        // The runtime poses hold world values by now, so the local poses are built again by hand
        // with the authored numbers.
        std::unordered_map<StableEntityId, RuntimeTransform> locals;
        for (const auto& entity_and_parent : c.entities) {
            const std::uint64_t entity = entity_and_parent.first;
            RuntimeTransform local;
            local.translation = {1, 0, 0};
            local.scale = {3e30f, 3e30f, 3e30f};
            locals.emplace(id(entity), local);
        }
        compose_post_physics_hierarchy(reg, physics, locals, order);
        for (std::uint64_t e : c.cycle_roots) {
            EXPECT_EQ(reg.runtime_transform(id(e))->scale, (Vec3{3e30f, 3e30f, 3e30f})) << c.name;
        }
    }
}

TEST(ResolvedWorldTransform, FollowsTheLocalChainAndStopsAtCycles) {
    RuntimeRegistry reg;
    add(reg, 1, {}, test::transform_at(1, 0, 0));
    add(reg, 2, 1, test::transform_at(0, 2, 0));
    // No hierarchy pass has run, so the runtime poses are still local; the function walks up the
    // parents itself and adds (1, 0, 0) to (0, 2, 0).
    expect_vec_near(resolved_runtime_world_transform(reg, id(2))->translation, {1, 2, 0});
    EXPECT_FALSE(resolved_runtime_world_transform(reg, id(7)));
    add(reg, 3, 4, test::transform_at(1, 0, 0));
    add(reg, 4, 3, test::transform_at(1, 0, 0));
    // Entities 3 and 4 are each other's parent. Each is counted once, 1 + 1 = 2, and the walk ends
    // when it would meet 3 again.
    expect_vec_near(resolved_runtime_world_transform(reg, id(3))->translation, {2, 0, 0});
    // Entity 5 exists but has no Transform, so as a parent it adds nothing to the pose of entity
    // 6.
    reg.ensure_entity(id(5));
    reg.set_parent(id(6), id(5));
    reg.set_component(id(6), record_of(test::transform_at(3, 0, 0)));
    expect_vec_near(resolved_runtime_world_transform(reg, id(6))->translation, {3, 0, 0});
}

TEST(BasePose, ResetAndOverridesWorkChannelByChannel) {
    RuntimeRegistry reg;
    add(reg, 1, {}, test::transform_at(1, 1, 1));
    add(reg, 2, {}, test::transform_at(2, 2, 2));
    reg.try_get<RuntimeTransform>(id(1))->translation = {9, 9, 9};
    reg.try_get<RuntimeTransform>(id(2))->translation = {9, 9, 9};
    // The unregistered id 77 is skipped. Entity 2 is not in the set and keeps its changed pose
    // until the call without a set resets all poses.
    reset_transforms_to_base(reg, EntityIdSet{id(1), id(77)});
    expect_vec_near(reg.runtime_transform(id(1))->translation, {1, 1, 1});
    expect_vec_near(reg.runtime_transform(id(2))->translation, {9, 9, 9});
    reset_transforms_to_base(reg);
    expect_vec_near(reg.runtime_transform(id(2))->translation, {2, 2, 2});

    RuntimeTransformOverride override_pose;
    override_pose.transform = RuntimeTransform{{5, 5, 5}, {0, 1, 0, 0}, {3, 3, 3}};
    // Rotation and scale are flagged but the translation is not, so the (5, 5, 5) above must be
    // ignored and the base (1, 1, 1) kept.
    override_pose.has_rotation = true;
    override_pose.has_scale = true;
    reg.registry.emplace<RuntimeTransformOverride>(*reg.entt_entity(id(1)), override_pose);
    apply_runtime_transform_overrides(reg);
    const RuntimeTransform out = *reg.runtime_transform(id(1));
    EXPECT_EQ(out.translation, (Vec3{1, 1, 1}));
    EXPECT_EQ(out.rotation, (Quat{0, 1, 0, 0}));
    EXPECT_EQ(out.scale, (Vec3{3, 3, 3}));
}

RigidBody dynamic_body() {
    RigidBody body;
    body.body_type = 1;
    return body;
}

TEST(PhysicsHierarchy, DynamicBodyKeepsItsSimulatedPoseAndChildrenFollow) {
    RuntimeRegistry reg;
    add(reg, 1, {}, test::transform_at(0, 10, 0));
    add(reg, 2, 1, test::transform_at(1, 0, 0));  // the dynamic body
    reg.set_component(id(2), record_of(dynamic_body()));
    add(reg, 3, 2, test::transform_at(0, 0, 1));  // rides on the body
    FakePhysics physics;
    physics.bodies = {id(2)};

    HierarchyOrder order;
    refresh_hierarchy_order(reg, order);
    std::unordered_map<StableEntityId, RuntimeTransform> pre_physics;
    for (StableEntityId e : order.ids) {
        // Saved before the authored pass, while the runtime poses are still local. Taken later
        // they would be world poses, and composing them would apply the parents twice.
        pre_physics[e] = *reg.runtime_transform(e);
    }
    apply_authored_hierarchy(reg, order);
    // The simulation moved the body in world space.
    reg.try_get<RuntimeTransform>(id(2))->translation = {4, 3, 0};
    compose_post_physics_hierarchy(reg, physics, pre_physics, order);
    expect_vec_near(reg.runtime_transform(id(2))->translation, {4, 3, 0});
    // The child follows the simulated body: (4, 3, 0) plus its saved local (0, 0, 1). The authored
    // pass had left it at (1, 10, 1).
    expect_vec_near(reg.runtime_transform(id(3))->translation, {4, 3, 1});
    expect_vec_near(reg.runtime_transform(id(1))->translation, {0, 10, 0});

    // Without a body the same entity is recomposed like any other.
    physics.bodies.clear();
    compose_post_physics_hierarchy(reg, physics, pre_physics, order);
    expect_vec_near(reg.runtime_transform(id(2))->translation, {1, 10, 0});
}

TEST(PhysicsHierarchy, LocalizingTurnsSimulatedWorldPosesBackIntoParentSpace) {
    RuntimeRegistry reg;
    Transform parent = test::transform_at(1, 2, 3);
    parent.rotation = {0, kPi / 2, 0};
    parent.scale = {2, 2, 2};
    add(reg, 1, {}, parent);
    add(reg, 2, 1, test::transform_at(0, 0, 0));
    reg.set_component(id(2), record_of(dynamic_body()));
    add(reg, 3, {}, test::transform_at(0, 0, 0));  // an unparented dynamic body
    reg.set_component(id(3), record_of(dynamic_body()));
    FakePhysics physics;
    physics.bodies = {id(2), id(3)};

    const RuntimeTransform simulated{{5, 1, -2}, {std::cos(0.3f), 0, 0, std::sin(0.3f)}, {1, 1, 1}};
    *reg.try_get<RuntimeTransform>(id(2)) = simulated;
    *reg.try_get<RuntimeTransform>(id(3)) = simulated;
    localize_dynamic_physics_transforms(reg, physics);

    // Entity 1 has no parent, so its runtime pose is already a world pose without a hierarchy
    // pass. Composing it with the localized child must lead back to the simulated position.
    const RuntimeTransform parent_world = *reg.runtime_transform(id(1));
    const RuntimeTransform back = compose_runtime_transform(parent_world, *reg.runtime_transform(id(2)));
    expect_vec_near(back.translation, simulated.translation, 1e-4f);
    // World space and local space are the same without a parent, so the pose must come through bit
    // for bit.
    EXPECT_EQ(*reg.runtime_transform(id(3)), simulated);
}

// Hierarchies are as deep as their data; none of the walks may be limited by
// the stack.
TEST(AuthoredHierarchy, AVeryDeepChainComposes) {
    // Each link adds 1 to x, so entity n ends at x = n. Whole numbers of this size are exact in a
    // float, and no rounding builds up along the chain.
    constexpr std::uint64_t kDepth = 100000;
    RuntimeRegistry reg;
    const ComponentRecord step = record_of(test::transform_at(1, 0, 0));
    EntityIdSet all;
    for (std::uint64_t e = 1; e <= kDepth; ++e) {
        reg.set_component(id(e), step);
        if (e > 1) {
            reg.set_parent(id(e), id(e - 1));
        }
        all.insert(id(e));
    }
    EXPECT_FLOAT_EQ(resolved_runtime_world_transform(reg, id(kDepth))->translation[0], float(kDepth));
    apply_authored_hierarchy(reg, all);
    EXPECT_FLOAT_EQ(reg.runtime_transform(id(kDepth))->translation[0], float(kDepth));
    // The subset pass has left world poses behind; the pass over the full order needs the local
    // ones back.
    reset_transforms_to_base(reg);
    HierarchyOrder order;
    apply_authored_hierarchy(reg, order);
    EXPECT_FLOAT_EQ(reg.runtime_transform(id(kDepth))->translation[0], float(kDepth));
}

// 1 <- 2 <- 3 (each the parent of the next), and 4 alone.
void add_chain_and_loner(RuntimeRegistry& reg) {
    add(reg, 1, {});
    add(reg, 2, 1);
    add(reg, 3, 2);
    add(reg, 4, {});
}

TEST(Descendants, ExpandsThroughChainsAndNotFromAnEmptySet) {
    RuntimeRegistry reg;
    add_chain_and_loner(reg);
    EntityIdSet none;
    expand_with_descendants(reg, none);
    EXPECT_TRUE(none.empty());
    EntityIdSet set{id(1)};
    expand_with_descendants(reg, set);
    EXPECT_EQ(set, (EntityIdSet{id(1), id(2), id(3)}));
}

// The descendants are read from the registry's parents as they stand after
// each change: a reparent, parents dropped with an entity's components, a
// destroyed parent whose children keep their Parent, a cycle, and the
// 64-link bound.
TEST(Descendants, FollowTheParentsAsTheyStandNow) {
    RuntimeRegistry reg;
    add_chain_and_loner(reg);
    const auto below = [&](std::uint64_t entity) {
        EntityIdSet set{id(entity)};
        expand_with_descendants(reg, set);
        return set;
    };
    // Entity 3 moves along, because it is found through 2 and not through a stored list of all
    // descendants.
    reg.set_parent(id(2), id(4));
    EXPECT_EQ(below(1), (EntityIdSet{id(1)}));
    EXPECT_EQ(below(4), (EntityIdSet{id(4), id(2), id(3)}));
    reg.set_parent(id(2), id(4));  // the same parent again is no second child
    reg.set_parent(id(4), std::nullopt);
    EXPECT_EQ(reg.children(id(4)).size(), 1u);

    // Clearing the components drops the Parent too, so entity 3 must vanish from the children of
    // 2.
    reg.clear_components(id(3));
    EXPECT_EQ(below(4), (EntityIdSet{id(4), id(2)}));
    reg.set_parent(id(3), id(2));
    // Destroying 2 cuts its own link to 4 but leaves the link from 3 to 2. Starting from the
    // destroyed id therefore still finds 3, while starting from 4 no longer reaches either.
    reg.destroy_entity(id(2));
    EXPECT_EQ(below(2), (EntityIdSet{id(2), id(3)})) << "a destroyed parent's children keep their Parent";
    EXPECT_EQ(below(4), (EntityIdSet{id(4)}));
    // The new entity 2 must not inherit the old one's place below 4.
    add(reg, 2, {});
    EXPECT_EQ(below(4), (EntityIdSet{id(4)})) << "made again without a parent";
    reg.destroy_entity(id(2));

    reg.set_parent(id(1), id(3));
    // Entity 3 changes its parent from 2 to 1 here, which closes the cycle with the line above.
    reg.set_parent(id(3), id(1));
    EXPECT_EQ(below(1), (EntityIdSet{id(1), id(3)})) << "a cycle ends where it meets a member";

    constexpr std::uint64_t kChain = 100;
    // Builds entities 101 to 170 in one line below 100. The link count equals the number added to
    // 100, so 164 is the last one reached and 165 is left out.
    for (std::uint64_t e = 1; e <= 70; ++e) add(reg, kChain + e, kChain + e - 1);
    const EntityIdSet chain = below(kChain);
    EXPECT_TRUE(chain.contains(id(kChain + 64)));
    EXPECT_FALSE(chain.contains(id(kChain + 65))) << "more than 64 links below every member";

    reg.clear();
    // The lookup from parent to children has to be emptied along with the entities.
    EXPECT_TRUE(reg.children(id(kChain)).empty());
}

}  // namespace
}  // namespace tovel
