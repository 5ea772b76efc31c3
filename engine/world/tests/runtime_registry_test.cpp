/*
 * Exercises the registry that keeps two views of an entity: an ordered list of encoded component
 * records, and the decoded components in the public `registry` member. The tests write through
 * set_component, then compare components() with try_get, the typed accessors and the entity
 * storage. Runtime state is planted straight into `registry` to see whether it outlives a
 * replacement, a removal or a clear. Records are kept even when they cannot be decoded, so the two
 * views may differ on purpose. Each test builds its own registry, and the tests can run in any
 * order.
 */
#include "engine/world/runtime_registry.hpp"

#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tovel {
namespace {

using test::id;
using test::record_of;

// The default payload makes two separate calls compare equal, so a test can build the expected
// record afresh instead of saving the one it stored.
ComponentRecord unknown_record(std::vector<std::byte> payload = {std::byte{7}}) {
    return {make_component_type_id("SomethingElse"), std::move(payload)};
}

TEST(RuntimeRegistry, ReplacingARecordKeepsItsPlaceInTheList) {
    RuntimeRegistry reg;
    reg.set_component(id(1), record_of(Name{"first"}));
    reg.set_component(id(1), record_of(test::transform_at(1, 2, 3)));
    reg.set_component(id(1), unknown_record());
    // The slots are now Name, Transform, unknown. This fourth write finds the Name in slot 0 and
    // replaces it there, so the list stays at three records; an erase followed by an append would
    // move Name to slot 2.
    reg.set_component(id(1), record_of(Name{"renamed"}));
    const auto* records = reg.components(id(1));
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0], record_of(Name{"renamed"}));
    EXPECT_EQ((*records)[1].type_id, component_type_id_of<Transform>());
    EXPECT_EQ((*records)[2], unknown_record());
    EXPECT_EQ(reg.name(id(1))->value, "renamed");
}

TEST(RuntimeRegistry, RecordsOfUnknownTypesAreKeptAndRemovable) {
    RuntimeRegistry reg;
    reg.set_component(id(4), unknown_record());
    reg.set_component(id(4), record_of(Name{"n"}));
    EXPECT_EQ(reg.components(id(4))->front(), unknown_record());
    // Removal goes by type id alone, so it works for a type that has no decoded component. The
    // Name record then moves up to the front.
    reg.remove_component(id(4), make_component_type_id("SomethingElse"));
    ASSERT_EQ(reg.components(id(4))->size(), 1u);
    EXPECT_EQ(reg.components(id(4))->front().type_id, component_type_id_of<Name>());
    EXPECT_TRUE(reg.name(id(4)).has_value());
}

TEST(RuntimeRegistry, TransformBuildsTheRuntimeAndBasePoses) {
    struct Case {
        std::array<float, 3> euler;
        std::array<float, 4> quaternion;
    };
    // Quaternions hold the half angle, so a quarter turn needs cos 45° = sin 45° = sqrt(0.5),
    // about 0.7071.
    const float h = std::sqrt(0.5f);
    // Quaternions are written w, x, y, z. In the last row qy = (h, 0, h, 0) times qx = (h, h, 0,
    // 0) gives h*h = 0.5 in each place, with z negative; the opposite order would make z positive.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0, 0}},
        {{0, 0, float(M_PI / 2)}, {h, 0, 0, h}},
        {{float(M_PI / 2), 0, 0}, {h, h, 0, 0}},
        // X first, then Y, about fixed axes: qy * qx.
        {{float(M_PI / 2), float(M_PI / 2), 0}, {0.5f, 0.5f, 0.5f, -0.5f}},
    };
    for (const Case& c : cases) {
        RuntimeRegistry reg;
        Transform t = test::transform_at(1, 2, 3);
        t.rotation = c.euler;
        t.scale = {2, 3, 4};
        reg.set_component(id(1), record_of(t));
        const auto pose = reg.runtime_transform(id(1));
        ASSERT_TRUE(pose);
        for (int i = 0; i < 4; ++i) {
            // Compared part by part, so the sign matters too: -q is the same rotation but fails
            // here.
            EXPECT_NEAR(pose->rotation[i], c.quaternion[i], 1e-6f) << i;
        }
        EXPECT_EQ(pose->translation, (Vec3{1, 2, 3}));
        EXPECT_EQ(pose->scale, (Vec3{2, 3, 4}));
        const auto* base = reg.try_get<BaseRuntimeTransform>(id(1));
        ASSERT_NE(base, nullptr);
        // Right after a set, the base pose and the runtime pose are equal. The cast compares the
        // base through the plain pose type.
        EXPECT_EQ(static_cast<const RuntimeTransform&>(*base), *pose);
        EXPECT_EQ(reg.try_get<BaseTransform>(id(1))->translation, t.translation);
    }
}

TEST(RuntimeRegistry, SettingATransformDiscardsTheSimulatedPose) {
    RuntimeRegistry reg;
    reg.set_component(id(1), record_of(test::transform_at(1, 0, 0)));
    // Stands in for a simulation step: it changes the runtime pose and leaves the record and the
    // base pose alone.
    reg.try_get<RuntimeTransform>(id(1))->translation = {9, 9, 9};
    reg.set_component(id(1), record_of(test::transform_at(2, 0, 0)));
    EXPECT_EQ(reg.runtime_transform(id(1))->translation, (Vec3{2, 0, 0}));
}

TEST(RuntimeRegistry, ReplacementKeepsRuntimeStateOfKeyboardMoveAndInteraction) {
    RuntimeRegistry reg;
    reg.set_component(id(1), record_of(KeyboardMove2D{2.0f, {}}));
    // The offset lives in the same struct as the decoded speed, and the replacement record below
    // is built with an empty offset. The registry therefore has to carry the old offset over while
    // it takes the new speed.
    reg.try_get<KeyboardMove2D>(id(1))->runtime_offset = {3, 4};
    reg.set_component(id(1), record_of(KeyboardMove2D{5.0f, {}}));
    EXPECT_EQ(reg.try_get<KeyboardMove2D>(id(1))->speed, 5.0f);
    EXPECT_EQ(reg.try_get<KeyboardMove2D>(id(1))->runtime_offset, (std::array<float, 2>{3, 4}));

    UiInteraction interaction;
    interaction.action = "go";
    reg.set_component(id(2), record_of(interaction));
    // Setting a UiInteraction also creates its runtime companion. Here the state sits in a
    // component of its own, so replacing the record must leave that companion as it is and not
    // build a fresh one.
    ASSERT_NE(reg.try_get<RuntimeUiInteraction>(id(2)), nullptr);
    reg.try_get<RuntimeUiInteraction>(id(2))->focused = true;
    interaction.action = "stop";
    reg.set_component(id(2), record_of(interaction));
    EXPECT_TRUE(reg.try_get<RuntimeUiInteraction>(id(2))->focused);
    EXPECT_EQ(reg.try_get<UiInteraction>(id(2))->action, "stop");
}

// Every component that exists only because of a Transform goes with it.
TEST(RuntimeRegistry, RemovingTransformEndsMotionJobsAndOverrides) {
    RuntimeRegistry reg;
    reg.set_component(id(1), record_of(test::transform_at(1, 2, 3)));
    reg.set_component(id(1), record_of(Name{"kept"}));
    // The handle is taken before the removal and used after it, which also requires that removing
    // a component leaves the entity itself alive.
    const ecs::entity e = *reg.entt_entity(id(1));
    auto& ecs = reg.registry;
    ecs.emplace<RuntimeTransformOverride>(e);
    ecs.emplace<RuntimeTransformTween>(e);
    ecs.emplace<RuntimeFollowTarget>(e);
    ecs.emplace<RuntimeSpinMotion>(e);
    ecs.emplace<RuntimeOrbitMotion>(e);
    ecs.emplace<RuntimePingPongMotion>(e);
    ecs.emplace<RuntimePulseMotion>(e);
    // A lifetime does not depend on a pose, so it is the counterexample among the planted
    // components and has to survive.
    ecs.emplace<RuntimeLifetime>(e, 3.0f);
    reg.remove_component(id(1), component_type_id_of<Transform>());

    EXPECT_FALSE((ecs.any_of<Transform, BaseTransform, RuntimeTransform, BaseRuntimeTransform,
                             RuntimeTransformOverride, RuntimeTransformTween, RuntimeFollowTarget, RuntimeSpinMotion,
                             RuntimeOrbitMotion, RuntimePingPongMotion, RuntimePulseMotion>(e)));
    EXPECT_TRUE((ecs.all_of<Name, RuntimeLifetime>(e)));
    EXPECT_EQ(reg.components(id(1))->size(), 1u);
}

// Each row stores its record, adds a UiInteraction and a computed layout, then removes the row's
// type. The flags tell which derived component goes with it: UiCanvas and UiLayout take the
// computed layout, UiInteraction takes its runtime companion, and UiVisual takes neither.
TEST(RuntimeRegistry, RemovalTableOfTheUiTypes) {
    struct Case {
        ComponentRecord record;
        bool computed_layout_goes;
        bool runtime_interaction_goes;
    };
    const Case cases[] = {
        {record_of(UiCanvas{}), true, false},
        {record_of(UiLayout{}), true, false},
        {record_of(UiVisual{}), false, false},
        {record_of(UiInteraction{}), false, true},
    };
    for (const Case& c : cases) {
        RuntimeRegistry reg;
        reg.set_component(id(1), c.record);
        reg.set_component(id(1), record_of(UiInteraction{}));
        const ecs::entity e = *reg.entt_entity(id(1));
        // Works whether or not the records above already led to a computed layout; a plain emplace
        // needs the component to be absent.
        reg.registry.emplace_or_replace<UiComputedLayout>(e);
        reg.remove_component(id(1), c.record.type_id);
        EXPECT_EQ(!reg.registry.all_of<UiComputedLayout>(e), c.computed_layout_goes);
        EXPECT_EQ(!reg.registry.all_of<RuntimeUiInteraction>(e), c.runtime_interaction_goes);
        // The interaction must outlast the removal of another type. The second half exempts the
        // last row, where UiInteraction is itself the type removed.
        EXPECT_TRUE(reg.has_decoded_component(id(1), component_type_id_of<UiInteraction>()) ||
                    c.record.type_id == component_type_id_of<UiInteraction>());
    }
}

TEST(RuntimeRegistry, AShortTransformKeepsTheRecordAndDropsTheTransformRow) {
    RuntimeRegistry reg;
    reg.set_component(id(1), record_of(test::transform_at(1, 2, 3)));
    const ecs::entity e = *reg.entt_entity(id(1));
    reg.registry.emplace<RuntimeSpinMotion>(e);
    ComponentRecord shortened = record_of(test::transform_at(4, 5, 6));
    // 32 bytes are too few to decode a Transform, yet the record is still a valid list entry. The
    // old decoded pose may not linger beside it, so the pose components and the spin motion that
    // depends on them are dropped.
    shortened.payload.resize(32);
    reg.set_component(id(1), shortened);

    EXPECT_EQ(reg.components(id(1))->front(), shortened);
    EXPECT_FALSE((reg.registry.any_of<Transform, BaseTransform, RuntimeTransform, BaseRuntimeTransform,
                                      RuntimeSpinMotion>(e)));
    EXPECT_FALSE(reg.has_decoded_component(id(1), component_type_id_of<Transform>()));
    // The record exists but cannot be decoded, which the typed accessor reports by throwing.
    // runtime_transform reads no pose and answers with an empty optional.
    EXPECT_THROW((void)reg.transform(id(1)), std::runtime_error);
    EXPECT_FALSE(reg.runtime_transform(id(1)));
}

TEST(RuntimeRegistry, AStrictUiDecoderFailureDropsOnlyThatKind) {
    RuntimeRegistry reg;
    reg.set_component(id(1), record_of(UiLayout{}));
    ComponentRecord trailing = record_of(UiLayout{});
    // One byte too many is enough for the UiLayout decoder to refuse the payload. The layout
    // decoded from the earlier good record must go as well, or readers would see stale values.
    trailing.payload.push_back(std::byte{0});
    reg.set_component(id(1), trailing);
    reg.set_component(id(1), record_of(Name{"still here"}));
    EXPECT_EQ(reg.try_get<UiLayout>(id(1)), nullptr);
    EXPECT_EQ(reg.name(id(1))->value, "still here");
}

TEST(RuntimeRegistry, TypedAccessorsFallBackToTheRecord) {
    RuntimeRegistry reg;
    reg.set_component(id(1), record_of(Name{"from record"}));
    // Takes away the decoded Name but leaves its record, so name() has to decode the record again.
    // An entity that does not exist, or has no such record, gives an empty result instead.
    reg.registry.remove<Name>(*reg.entt_entity(id(1)));
    EXPECT_EQ(reg.name(id(1))->value, "from record");
    EXPECT_FALSE(reg.name(id(2)));
    EXPECT_FALSE(reg.light(id(1)));
}

TEST(RuntimeRegistry, DestroyedParentStaysTheChildsParent) {
    RuntimeRegistry reg;
    reg.ensure_entity(id(1));
    // Entity 2 was not created beforehand; setting its parent is enough for the link to be stored.
    reg.set_parent(id(2), id(1));
    reg.destroy_entity(id(1));
    EXPECT_FALSE(reg.contains(id(1)));
    // The link is a stable id and not a handle to a live entity, so it outlasts the parent until
    // set_parent changes it.
    EXPECT_EQ(reg.parent(id(2)), id(1));
    EXPECT_EQ(reg.components(id(1)), nullptr);
    reg.set_parent(id(2), std::nullopt);
    EXPECT_FALSE(reg.parent(id(2)));
}

TEST(RuntimeRegistry, PathsAndTheirReverseIndex) {
    RuntimeRegistry reg;
    reg.set_entity_path(id(1), "/a");
    EXPECT_EQ(reg.entity_id_for_path("/a"), id(1));
    // An empty path means no path: it clears both the entity's path and the reverse lookup, while
    // the entity stays registered.
    reg.set_entity_path(id(1), "");
    EXPECT_FALSE(reg.entity_path(id(1)));
    EXPECT_FALSE(reg.entity_id_for_path("/a"));
    EXPECT_TRUE(reg.contains(id(1)));
}

// A path taken over by another entity keeps pointing at that entity when the
// first one is renamed or destroyed.
TEST(RuntimeRegistry, PathTakenOverByAnotherEntityStaysWithIt) {
    RuntimeRegistry reg;
    reg.set_entity_path(id(1), "/shared");
    reg.set_entity_path(id(2), "/shared");
    EXPECT_EQ(reg.entity_id_for_path("/shared"), id(2));
    // Entity 1 gives up "/shared" after entity 2 took it. The reverse entry may be erased only
    // when it still names the entity being renamed, or entity 2 would lose its lookup. Destroying
    // entity 2 below, after entity 3 took the path, needs the same check.
    reg.set_entity_path(id(1), "/other");
    EXPECT_EQ(reg.entity_id_for_path("/shared"), id(2));
    reg.set_entity_path(id(3), "/shared");
    reg.destroy_entity(id(2));
    EXPECT_EQ(reg.entity_id_for_path("/shared"), id(3));
    EXPECT_EQ(reg.entity_path(id(1)), "/other");
}

TEST(RuntimeRegistry, EntityIdsAscendAsUnsignedNumbers) {
    RuntimeRegistry reg;
    EXPECT_TRUE(reg.entity_ids().empty());
    // The top bit is set, so a signed comparison would read this id as negative and sort it first;
    // unsigned order puts it last.
    const std::uint64_t high = 0x8000000000000001ull;
    reg.ensure_entity(id(high));
    reg.ensure_entity(id(5));
    reg.ensure_entity(id(2));
    EXPECT_EQ(reg.entity_ids(), (std::vector<StableEntityId>{id(2), id(5), id(high)}));
    // Asked again between changes: each answer is the registry as it stands.
    reg.destroy_entity(id(5));
    reg.ensure_entity(id(3));
    reg.set_component(id(2), record_of(Name{"kept"}));
    EXPECT_EQ(reg.entity_ids(), (std::vector<StableEntityId>{id(2), id(3), id(high)}));
    reg.destroy_entity(id(high));
    EXPECT_EQ(reg.entity_ids(), (std::vector<StableEntityId>{id(2), id(3)}));
    reg.clear();
    reg.ensure_entity(id(7));
    EXPECT_EQ(reg.entity_ids(), (std::vector<StableEntityId>{id(7)}));
}

TEST(RuntimeRegistry, ClearComponentsKeepsIdentityPathAndLongLivedState) {
    RuntimeRegistry reg;
    reg.set_entity_path(id(1), "/e");
    reg.set_component(id(1), record_of(test::transform_at(1, 1, 1)));
    reg.set_component(id(1), record_of(UiInteraction{}));
    // Entity 9 is never registered. The link is stored all the same, and clear_components drops it
    // with the rest.
    reg.set_parent(id(1), id(9));
    const ecs::entity e = *reg.entt_entity(id(1));
    reg.registry.emplace<RuntimePhysicsControl>(e);
    reg.registry.emplace<AnimationPlayback>(e);
    reg.registry.emplace<RuntimeDisabled>(e);
    reg.registry.emplace<RuntimeGroups>(e);
    reg.clear_components(id(1));

    // The list is empty but present, unlike that of a destroyed entity, for which components()
    // returns null.
    EXPECT_TRUE(reg.components(id(1))->empty());
    EXPECT_EQ(reg.entity_path(id(1)), "/e");
    EXPECT_TRUE((reg.registry.all_of<StableIdComponent, RuntimePhysicsControl, AnimationPlayback>(e)));
    EXPECT_FALSE((reg.registry.any_of<Transform, RuntimeTransform, UiInteraction, RuntimeUiInteraction, Parent,
                                      RuntimeDisabled, RuntimeGroups>(e)));
    // The RuntimeDisabled marker went with the components, so the entity counts as enabled again.
    EXPECT_TRUE(reg.locally_enabled(id(1)));
}

TEST(RuntimeRegistry, ClearForgetsEverything) {
    RuntimeRegistry reg;
    reg.set_entity_path(id(1), "/e");
    reg.set_component(id(1), record_of(Name{"n"}));
    const ecs::entity old = *reg.entt_entity(id(1));
    reg.clear();
    EXPECT_FALSE(reg.contains(id(1)));
    EXPECT_FALSE(reg.entity_id_for_path("/e"));
    // Handles taken before a clear are dead afterwards and must be looked up again.
    EXPECT_FALSE(reg.registry.valid(old));
    EXPECT_TRUE(reg.entity_ids().empty());
}

TEST(RuntimeRegistry, EnabledFlagsFollowTheMarkers) {
    RuntimeRegistry reg;
    // An entity that does not exist counts as disabled in both senses; a fresh one without markers
    // counts as enabled.
    EXPECT_FALSE(reg.locally_enabled(id(1)));
    EXPECT_FALSE(reg.enabled_in_hierarchy(id(1)));
    const ecs::entity e = reg.ensure_entity(id(1));
    EXPECT_TRUE(reg.locally_enabled(id(1)));
    // The hierarchy marker affects the hierarchy answer alone. The local answer changes when
    // RuntimeDisabled is added.
    reg.registry.emplace<RuntimeDisabledInHierarchy>(e);
    EXPECT_TRUE(reg.locally_enabled(id(1)));
    EXPECT_FALSE(reg.enabled_in_hierarchy(id(1)));
    reg.registry.emplace<RuntimeDisabled>(e);
    EXPECT_FALSE(reg.locally_enabled(id(1)));
}

TEST(RuntimeRegistry, RemoveOnAnUnknownEntityChangesNothing) {
    RuntimeRegistry reg;
    reg.remove_component(id(3), component_type_id_of<Name>());
    // Neither call may create entity 3 as a side effect of looking it up.
    reg.destroy_entity(id(3));
    EXPECT_FALSE(reg.contains(id(3)));
}

}  // namespace
}  // namespace tovel
