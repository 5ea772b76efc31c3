/*
 * Runs snapshots and patches through LiveEditApplier and the EntityFactory it holds, then reads
 * the outcome back from a RuntimeRegistry. A snapshot replaces the whole world and sets the
 * revision; a patch has to name the current revision as its base and moves it on when accepted.
 * Inside one patch a replacement outlives a deletion of the same thing, and a replaced component
 * outlives a replaced entity. Two failures are kept apart: a throwing factory refuses the patch,
 * while a payload that does not decode is stored and reported. The last tests read transforms
 * straight from a patch, without a registry.
 */
#include "engine/world/live_edit_applier.hpp"

#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tovel {
namespace {

using test::cooked;
using test::id;
using test::record_of;
using test::transform_at;

// The factory is moved into the applier, so a test that wants a different component factory
// registers it before it constructs the applier.
LiveEditApplier default_applier() {
    EntityFactory factory;
    register_default_factories(factory);
    return LiveEditApplier(std::move(factory));
}

// Entity 1 has a name, a transform and no parent; entity 2 is its child and has only a name. Tests
// rely on this difference when they look for leftovers after a replacement.
CookedSceneSnapshot snapshot_at(std::uint64_t revision) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = revision;
    snapshot.entities.push_back(cooked(1, {record_of(Name{"one"}), record_of(transform_at(1, 0, 0))}, std::nullopt, "/one"));
    snapshot.entities.push_back(cooked(2, {record_of(Name{"two"})}, 1, "/one/two"));
    return snapshot;
}

// An otherwise empty patch. A new applier accepts base 0, so tests that load no snapshot use
// patch_on(0, 1).
LiveEditPatch patch_on(std::uint64_t base, std::uint64_t revision) {
    LiveEditPatch patch;
    patch.base_revision = base;
    patch.revision = revision;
    return patch;
}

// Entity 77 is put in before the load, so the exact id list also proves that entities absent from
// the snapshot are dropped, not just that the listed ones arrive.
TEST(LiveEditApplier, SnapshotReplacesEverythingAndSetsTheRevision) {
    RuntimeRegistry reg;
    reg.set_component(id(77), record_of(Name{"stale"}));
    LiveEditApplier applier = default_applier();
    applier.load_snapshot(snapshot_at(7), reg);
    EXPECT_EQ(applier.revision, 7u);
    EXPECT_EQ(reg.entity_ids(), (std::vector<StableEntityId>{id(1), id(2)}));
    EXPECT_EQ(reg.entity_id_for_path("/one/two"), id(2));
    EXPECT_EQ(reg.parent(id(2)), id(1));
    EXPECT_EQ(reg.runtime_transform(id(1))->translation, (Vec3{1, 0, 0}));

    // The revision goes down here, from 7 to 3: unlike a patch, a snapshot is not measured against
    // the current revision. Without entities it leaves the world empty.
    CookedSceneSnapshot empty;
    empty.revision = 3;
    applier.load_snapshot(empty, reg);
    EXPECT_TRUE(reg.entity_ids().empty());
    EXPECT_EQ(applier.revision, 3u);
}

// The second occurrence replaces the first instead of merging with it, so the transform at (1, 1,
// 1) is gone although the second entry never mentions one.
TEST(LiveEditApplier, RepeatedIdInASnapshotEndsWithItsLastOccurrence) {
    RuntimeRegistry reg;
    LiveEditApplier applier = default_applier();
    CookedSceneSnapshot snapshot;
    snapshot.entities.push_back(cooked(1, {record_of(Name{"first"}), record_of(transform_at(1, 1, 1))}));
    snapshot.entities.push_back(cooked(1, {record_of(Name{"second"})}));
    applier.load_snapshot(snapshot, reg);
    EXPECT_EQ(reg.name(id(1))->value, "second");
    EXPECT_FALSE(reg.transform(id(1)));
}

// A patch applies exactly once, and only on the revision it was made for.
TEST(LiveEditApplier, RevisionRuleAcrossASequenceOfPatches) {
    struct Step {
        std::uint64_t base, revision;
        bool accepted;
        std::uint64_t revision_after;
    };
    // The steps share one applier, so their order matters: each is judged against the
    // revision_after of the row before it. The last row fits only because the two refusals before
    // it left the revision at 8.
    const Step steps[] = {
        {7, 8, true, 8},    // on the snapshot's revision
        {7, 8, false, 8},   // the same patch again
        {6, 9, false, 8},   // stale base
        {9, 10, false, 8},  // from the future
        {8, 9, true, 9},    // the next one
    };
    RuntimeRegistry reg;
    LiveEditApplier applier = default_applier();
    applier.load_snapshot(snapshot_at(7), reg);
    int applied_count = 0;
    for (const Step& step : steps) {
        LiveEditPatch patch = patch_on(step.base, step.revision);
        // Each accepted patch appends one letter, so double application shows.
        const std::string before = reg.name(id(1))->value;
        patch.replace_components.push_back({id(1), record_of(Name{before + "+"})});
        EXPECT_EQ(applier.apply_patch(patch, reg), step.accepted) << step.base << "->" << step.revision;
        EXPECT_EQ(applier.revision, step.revision_after);
        applied_count += step.accepted ? 1 : 0;
        // After a refused step the name must be what it was, so a refusal may not write part of
        // the patch. With two of the five steps accepted, the name ends as "one++".
        EXPECT_EQ(reg.name(id(1))->value, "one" + std::string(applied_count, '+'));
    }
}

// Entity 2 and the Name of entity 1 are each deleted and replaced in the same patch. If the
// replacements ran first, the deletions would remove the new data and both names would be missing.
TEST(LiveEditApplier, DeletionsComeBeforeReplacements) {
    RuntimeRegistry reg;
    LiveEditApplier applier = default_applier();
    applier.load_snapshot(snapshot_at(1), reg);
    LiveEditPatch patch = patch_on(1, 2);
    patch.delete_entities.push_back(id(2));
    patch.replace_entities.push_back(cooked(2, {record_of(Name{"back"})}, std::nullopt, "/two"));
    patch.delete_components.push_back({id(1), component_type_id_of<Name>()});
    patch.replace_components.push_back({id(1), record_of(Name{"renamed"})});
    ASSERT_TRUE(applier.apply_patch(patch, reg));
    EXPECT_EQ(reg.name(id(2))->value, "back");
    // Nothing carries over from the deleted entity: its old parent 1 is gone because the
    // replacement names none, and its old path no longer leads to it.
    EXPECT_FALSE(reg.parent(id(2)));
    EXPECT_EQ(reg.entity_id_for_path("/two"), id(2));
    EXPECT_FALSE(reg.entity_id_for_path("/one/two"));
    EXPECT_EQ(reg.name(id(1))->value, "renamed");
}

// The patch moves entity 1 to x = 5 through the entity and to x = 6 through the component. Ending
// at 6 shows that component replacements are applied after entity replacements.
TEST(LiveEditApplier, ComponentReplacementWinsOverTheReplacedEntity) {
    RuntimeRegistry reg;
    LiveEditApplier applier = default_applier();
    applier.load_snapshot(snapshot_at(1), reg);
    LiveEditPatch patch = patch_on(1, 2);
    patch.replace_entities.push_back(cooked(1, {record_of(transform_at(5, 0, 0))}));
    patch.replace_components.push_back({id(1), record_of(transform_at(6, 0, 0))});
    ASSERT_TRUE(applier.apply_patch(patch, reg));
    EXPECT_EQ(reg.transform(id(1))->translation, (std::array<float, 3>{6, 0, 0}));
    EXPECT_FALSE(reg.name(id(1)));  // the wholesale replacement dropped it
}

// The new entity holds just the one record from the patch. A component replacement carries no path
// or parent, so both stay unset.
TEST(LiveEditApplier, ReplacingAComponentOfAnUnknownEntityCreatesIt) {
    RuntimeRegistry reg;
    LiveEditApplier applier = default_applier();
    LiveEditPatch patch = patch_on(0, 1);
    patch.replace_components.push_back({id(42), record_of(Name{"new"})});
    ASSERT_TRUE(applier.apply_patch(patch, reg));
    EXPECT_EQ(reg.components(id(42))->size(), 1u);
    EXPECT_FALSE(reg.entity_path(id(42)));
    EXPECT_FALSE(reg.parent(id(42)));
}

// Instantiating keeps the ECS handle and the components the cooked entity does not list, but takes
// parent and path from it, so leaving those out clears them. Replacing starts from a new entity
// instead, which changes the handle and drops unlisted components.
TEST(LiveEditApplier, InstantiatingOverAnEntityLeavesUnlistedComponents) {
    RuntimeRegistry reg;
    EntityFactory factory;
    register_default_factories(factory);
    factory.instantiate_entity(cooked(1, {record_of(Name{"a"}), record_of(transform_at(1, 0, 0))}, 3, "/a"), reg);
    const ecs::entity before = *reg.entt_entity(id(1));
    factory.instantiate_entity(cooked(1, {record_of(Name{"b"})}), reg);
    EXPECT_EQ(*reg.entt_entity(id(1)), before);
    EXPECT_EQ(reg.name(id(1))->value, "b");
    EXPECT_TRUE(reg.transform(id(1)));
    EXPECT_FALSE(reg.parent(id(1)));
    EXPECT_FALSE(reg.entity_path(id(1)));

    factory.replace_entity(cooked(1, {record_of(Name{"c"})}), reg);
    EXPECT_NE(*reg.entt_entity(id(1)), before);
    EXPECT_FALSE(reg.transform(id(1)));
}

TEST(LiveEditApplier, CustomAndMissingFactories) {
    RuntimeRegistry reg;
    EntityFactory factory;
    register_default_factories(factory);
    int custom_calls = 0;
    // Registering a type again replaces its default factory. This one only counts, so the entity
    // must not exist afterwards: replace_component leaves making it to the factory.
    factory.register_factory(component_type_id_of<Name>(),
                             [&](StableEntityId, const ComponentRecord&, RuntimeRegistry&) { ++custom_calls; });
    factory.replace_component(id(1), record_of(Name{"x"}), reg);
    EXPECT_EQ(custom_calls, 1);
    EXPECT_FALSE(reg.contains(id(1)));

    // A null factory becomes an empty std::function, which throws std::bad_function_call when
    // called. Called directly, EntityFactory lets that through; the next test shows the applier
    // catching it.
    factory.register_factory(component_type_id_of<Transform>(), nullptr);
    EXPECT_THROW(factory.replace_component(id(1), record_of(transform_at(0, 0, 0)), reg), std::bad_function_call);
}

// A factory failing part way reaches the caller as a refusal, never as an
// exception, and the revision stays so the caller resynchronises.
TEST(LiveEditApplier, AFailingFactoryRefusesThePatchInsteadOfThrowing) {
    RuntimeRegistry reg;
    EntityFactory factory;
    register_default_factories(factory);
    factory.register_factory(component_type_id_of<Transform>(), nullptr);
    LiveEditApplier applier(std::move(factory));
    std::vector<std::string> lines;
    applier.diagnostics = [&](const std::string& line) { lines.push_back(line); };
    LiveEditPatch patch = patch_on(0, 1);
    patch.replace_components.push_back({id(1), record_of(transform_at(1, 0, 0))});
    // Starts as true so that the check for false can pass only if apply_patch really returned and
    // assigned its result.
    bool accepted = true;
    EXPECT_NO_THROW(accepted = applier.apply_patch(patch, reg));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(applier.revision, 0u);
    EXPECT_EQ(lines.size(), 1u);
}

// A decode failure is milder than a failing factory: the patch is accepted and the revision moves
// on, but the entity gets no typed component for that record.
TEST(LiveEditApplier, UndecodablePayloadIsKeptAsARecordAndReported) {
    RuntimeRegistry reg;
    LiveEditApplier applier = default_applier();
    std::vector<std::string> lines;
    applier.diagnostics = [&](const std::string& line) { lines.push_back(line); };
    LiveEditPatch patch = patch_on(0, 1);
    ComponentRecord broken = record_of(transform_at(1, 2, 3));
    // Cuts the encoded transform to 8 bytes, so it no longer decodes while its type id stays
    // valid.
    broken.payload.resize(8);
    patch.replace_entities.push_back(cooked(3, {record_of(Name{"fine"}), broken}));
    patch.replace_components.push_back({id(4), broken});
    ASSERT_TRUE(applier.apply_patch(patch, reg));
    EXPECT_EQ(applier.revision, 1u);
    EXPECT_EQ(reg.name(id(3))->value, "fine");
    EXPECT_EQ(reg.components(id(3))->size(), 2u);
    EXPECT_FALSE(reg.runtime_transform(id(3)));
    // One line for the broken record inside entity 3 and one for the component replacement on
    // entity 4.
    EXPECT_EQ(lines.size(), 2u);
}

TEST(LiveEditPatchTransform, PrefersTheComponentReplacement) {
    LiveEditPatch patch;
    patch.replace_entities.push_back(cooked(1, {record_of(Name{"n"}), record_of(transform_at(1, 0, 0))}));
    // Entity 2 is listed twice, first without a transform and then with one at x = 9, so a lookup
    // that went on past the first entry would show up.
    patch.replace_entities.push_back(cooked(2, {record_of(Name{"no transform"})}));
    patch.replace_entities.push_back(cooked(2, {record_of(transform_at(9, 0, 0))}));
    EXPECT_EQ(runtime::live_edit_patch_transform(patch, id(1))->translation, (std::array<float, 3>{1, 0, 0}));
    // Only the first entry of an id is searched.
    EXPECT_FALSE(runtime::live_edit_patch_transform(patch, id(2)));
    EXPECT_FALSE(runtime::live_edit_patch_transform(patch, id(3)));
    patch.replace_components.push_back({id(1), record_of(transform_at(2, 0, 0))});
    EXPECT_EQ(runtime::live_edit_patch_transform(patch, id(1))->translation, (std::array<float, 3>{2, 0, 0}));

    ComponentRecord broken = record_of(transform_at(3, 0, 0));
    broken.payload.resize(20);
    // A replacement that does not decode throws to the caller. It does not read as "no transform",
    // which is what an id absent from the patch gives.
    patch.replace_components.insert(patch.replace_components.begin(), {id(5), broken});
    EXPECT_THROW((void)runtime::live_edit_patch_transform(patch, id(5)), std::runtime_error);
}

TEST(LiveEditPatchTransform, ConfirmsWithinTolerance) {
    Transform carried = transform_at(1, 2, 3);
    carried.rotation = {0.5f, 0.25f, 0.0f};
    carried.scale = {1, 1, 2};
    LiveEditPatch patch;
    patch.replace_components.push_back({id(1), record_of(carried)});
    struct Case {
        int value;     // 0..8: translation, rotation, scale
        float delta;
        bool confirms;
    };
    // Deltas of 0.5e-4 confirm and 1.5e-4 do not, which puts the tolerance between them for
    // translation, rotation and scale alike. The NaN row guards the form of the comparison: a
    // check for "difference greater than tolerance" is false for NaN and would confirm it.
    const Case cases[] = {
        {0, 0.0f, true}, {0, 0.5e-4f, true}, {4, -0.5e-4f, true}, {8, 0.5e-4f, true},
        {0, 1.5e-4f, false}, {5, -1.5e-4f, false}, {7, 1.5e-4f, false}, {2, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        Transform given = carried;
        // Lays the nine floats out in one row so that a case can pick one by index: 4 is
        // rotation[1] and 8 is scale[2].
        float* values[9] = {&given.translation[0], &given.translation[1], &given.translation[2],
                            &given.rotation[0],    &given.rotation[1],    &given.rotation[2],
                            &given.scale[0],       &given.scale[1],       &given.scale[2]};
        *values[c.value] += c.delta;
        EXPECT_EQ(runtime::live_edit_patch_confirms_transform(patch, id(1), given), c.confirms)
            << c.value << " " << c.delta;
    }
    // A patch that carries no transform for the entity confirms nothing, even when the given
    // values match another entity's.
    EXPECT_FALSE(runtime::live_edit_patch_confirms_transform(patch, id(2), carried));
}

}  // namespace
}  // namespace tovel
