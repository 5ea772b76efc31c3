/*
 * Follows the selection from its three sources, host paths, clicks and boxes, through to the ids,
 * primary path and pending paths kept in the interaction state. Host paths may name prims that
 * have no entity yet, so they wait as pending and each scene load tries them again. Loading scenes
 * with and without A or B plays the part of deletes and undos. The remaining tests cover how a hit
 * inside an instance is mapped to its root, and the limits on remote selections and review
 * anchors.
 */
#include "engine/interaction/selection_state.hpp"

#include "engine/interaction/gizmo_targets.hpp"

#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/interaction/view_state.hpp"

namespace tovel::runtime::testing {
namespace {

using tovel::test::cooked;

// Entities 1 (A) and 2 (B) can be left out to act as deleted. Mesh 4 is a direct child of Tree 3
// although its path runs through /World/Tree/Leaves; neither that path nor /World is an entity,
// and the tests below depend on it.
CookedSceneSnapshot tree_scene(std::uint64_t revision, bool with_b, bool with_a = true) {
    CookedSceneSnapshot scene;
    scene.revision = revision;
    if (with_a) {
        scene.entities.push_back(
            cooked(1, {transform_record(0), tovel::test::record_of(RenderShape{})}, std::nullopt, "/World/A"));
    }
    if (with_b) scene.entities.push_back(cooked(2, {transform_record(1)}, std::nullopt, "/World/B"));
    scene.entities.push_back(cooked(3, {transform_record(0)}, std::nullopt, "/World/Tree"));
    scene.entities.push_back(cooked(4, {transform_record(0), tovel::test::record_of(RenderShape{})}, 3, "/World/Tree/Leaves/Mesh"));
    return scene;
}

class Selection : public InteractionTest {
protected:
    // Gives the raw ids in selection order. It takes no lock, so tests can call it while they hold
    // the state mutex.
    std::vector<std::uint64_t> selected() {
        std::vector<std::uint64_t> ids;
        for (const StableEntityId id : state().interaction.selected_entity_ids) ids.push_back(id.value);
        return ids;
    }
};

TEST_F(Selection, PathsAreDeduplicatedAndWaitUntilEveryOneResolves) {
    load(tree_scene(1, true));
    // Empty and repeated paths are dropped, the order is kept, and the first path becomes the
    // primary one.
    varev_renderer_set_selection_paths({"/World/A", "", "/World/A", "/World/B"});
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(state().interaction.primary_selection_path, "/World/A");

    load(tree_scene(2, false));
    // No entity has this path now, so the current selection stays until the path resolves. The
    // load of revision 3 brings B back, and only then does 2 replace 1.
    varev_renderer_set_selection_paths({"/World/B"});
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{1})) << "B is gone: its id left, the pending path waits";
    EXPECT_EQ(state().interaction.pending_selection_paths, std::vector<std::string>{"/World/B"});
    load(tree_scene(3, true));
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{2})) << "the refresh resolves the pending path";
    EXPECT_TRUE(state().interaction.pending_selection_paths.empty());
    {
        std::lock_guard lock(state().mutex);
        EXPECT_EQ(selected_entity_paths_locked(state()), std::vector<std::string>{"/World/B"});
    }
    // An empty list has nothing to wait for, so it clears the selection at once.
    varev_renderer_set_selection_paths({});
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(state().interaction.primary_selection_path, "");
}

TEST_F(Selection, AStandInWhoseEntitiesAreDeletedDoesNotComeBackWithThem) {
    // A selected; the host then selects a prim that is no entity (World):
    // A stands in until it is deleted, and its return (an undo) leaves it
    // unselected, with neither outline nor gizmo.
    load(tree_scene(1, true));
    varev_renderer_set_selection_paths({"/World/A"});
    // /World is not an entity in these scenes, so this request stays pending through every load
    // that follows.
    varev_renderer_set_selection_paths({"/World"});
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{1})) << "A stands in while World waits";
    load(tree_scene(2, true, false));
    EXPECT_TRUE(selected().empty());
    load(tree_scene(3, true));
    EXPECT_TRUE(selected().empty()) << "A came back selected";
    EXPECT_EQ(state().interaction.primary_selection_path, "");
    EXPECT_EQ(state().interaction.pending_selection_paths, std::vector<std::string>{"/World"});
    {
        std::lock_guard lock(state().mutex);
        EXPECT_FALSE(selected_gizmo_target_locked(state()).has_value());
    }

    // Without a newer selection waiting, a deleted entity that comes back
    // is the host's selection still and is selected again.
    varev_renderer_set_selection_paths({"/World/A"});
    load(tree_scene(4, true, false));
    load(tree_scene(5, true));
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{1}));
}

TEST_F(Selection, AStandInDeletedBeforeTheHostChoseAnotherDoesNotComeBack) {
    // The delete reaches the runtime before the host's new selection (World,
    // no entity) does: A must not come back selected with an undo either.
    load(tree_scene(1, true));
    varev_renderer_set_selection_paths({"/World/A"});
    // A leaves the selection here but would return with its entity, as the end of the previous
    // test shows. The next call has to end that, even though nothing is selected at that moment.
    load(tree_scene(2, true, false));
    varev_renderer_set_selection_paths({"/World"});
    load(tree_scene(3, true));
    EXPECT_TRUE(selected().empty()) << "A came back selected";
    EXPECT_EQ(state().interaction.primary_selection_path, "");
    {
        std::lock_guard lock(state().mutex);
        EXPECT_FALSE(selected_gizmo_target_locked(state()).has_value());
    }
}

TEST_F(Selection, ClicksToggleAndBoxesAppend) {
    load(tree_scene(1, true));
    // Taken after load and held to the end, as the _locked functions below expect.
    std::lock_guard lock(state().mutex);
    apply_click_selection_locked(state(), {StableEntityId{1}, "/World/A"}, false);
    apply_click_selection_locked(state(), {StableEntityId{2}, "/World/B"}, true);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{2, 1})) << "an additive click goes in front";
    // B is already selected, so the additive click removes it and the primary selection passes to
    // A.
    apply_click_selection_locked(state(), {StableEntityId{2}, "/World/B"}, true);
    EXPECT_EQ(state().interaction.primary_selection_path, "/World/A");
    apply_click_selection_locked(state(), {StableEntityId{1}, "/World/A"}, true);
    EXPECT_TRUE(selected().empty()) << "toggling the only entity empties the selection";
    EXPECT_FALSE(state().interaction.primary_selection_id.has_value());

    apply_box_selection_locked(state(), {{StableEntityId{2}, "/World/B"}}, false);
    // B is already in the selection, so only A is added, behind it. The primary path still becomes
    // A, which means that after an additive box the front of the list and the primary selection
    // can differ.
    apply_box_selection_locked(state(), {{StableEntityId{1}, "/World/A"}, {StableEntityId{2}, "/World/B"}}, true);
    EXPECT_EQ(selected(), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(state().interaction.primary_selection_path, "/World/A");
    // The return value tells whether the selection changed: an additive click on nothing keeps
    // both entities, a plain one clears them.
    EXPECT_FALSE(apply_empty_click_selection_locked(state(), true));
    EXPECT_EQ(selected().size(), 2u);
    EXPECT_TRUE(apply_empty_click_selection_locked(state(), false));
    EXPECT_TRUE(selected().empty());
}

TEST_F(Selection, AHitOnPartOfAnInstanceSelectsTheInstanceWhenItIsAnEntity) {
    load(tree_scene(1, true));
    RenderItem leaf;
    leaf.entity_id = StableEntityId{4};
    leaf.entity_path = "/World/Tree/Leaves/Mesh";
    // Called before the mutex is taken; the later path lists are written straight into the state
    // because the lock is then held.
    varev_renderer_set_instanced_prim_paths({"/World/Tree", ""});
    std::lock_guard lock(state().mutex);
    GpuPickTarget target = resolve_instanced_pick_target_locked(state(), leaf);
    EXPECT_EQ(target.entity_path, "/World/Tree");
    EXPECT_EQ(target.entity_id, StableEntityId{3});
    state().instanced_prim_paths = {"/World/Tree/Leaves"};  // not an entity
    // Tree/Leaves contains the hit but has no entity to select, so the result falls back to the
    // mesh that was hit.
    target = resolve_instanced_pick_target_locked(state(), leaf);
    EXPECT_EQ(target.entity_path, "/World/Tree/Leaves/Mesh");
    state().instanced_prim_paths = {"/World/Tre"};
    EXPECT_EQ(resolve_instanced_pick_target_locked(state(), leaf).entity_id, StableEntityId{4}) << "prefixes end at a '/'";
}

TEST(RemoteSelections, EightColourGroupsAtMost) {
    // Nine shades with two paths each make nine colour groups, one over the limit, so the last is
    // dropped. Paths of equal colour share a group.
    std::vector<VarevRemoteSelection> selections;
    for (int i = 0; i < 9; ++i) {
        const float shade = static_cast<float>(i) / 10.0f;
        selections.push_back({"/World/P" + std::to_string(i), {shade, 0.0f, 0.0f, 1.0f}});
        selections.push_back({"/World/Q" + std::to_string(i), {shade, 0.0f, 0.0f, 1.0f}});
    }
    // A repeated path and an empty one, both in the first group's colour; neither may appear in
    // its list, which stays P0 and Q0.
    selections.push_back({"/World/P0", {0.0f, 0.0f, 0.0f, 1.0f}});
    selections.push_back({"", {0.0f, 0.0f, 0.0f, 1.0f}});
    const auto groups = remote_selection_groups(selections);
    ASSERT_EQ(groups.size(), 8u);
    EXPECT_EQ(groups[0].entity_paths, (std::vector<std::string>{"/World/P0", "/World/Q0"}));
}

TEST(ReviewAnchors, First64DistinctPathsWithCountsAtLeastZero) {
    std::vector<VarevReviewCommentAnchor> anchors;
    for (int i = 0; i < 100; ++i) anchors.push_back({"/World/E" + std::to_string(i), i == 0 ? -3 : i, i % 2 == 0});
    // The repeated E0 comes right after the first, whose count of -3 is stored as 0 and not
    // replaced by 7. The repeat takes no slot either, so the 64 entries run from E0 to E63.
    anchors.insert(anchors.begin() + 1, {"/World/E0", 7, false});
    const auto stored = review_comment_anchors(anchors);
    ASSERT_EQ(stored.size(), 64u);
    EXPECT_EQ(stored[0].count, 0);
    EXPECT_EQ(stored[1].entity_path, "/World/E1") << "a repeated path keeps its first entry";
    EXPECT_EQ(stored.back().entity_path, "/World/E63");
}

}  // namespace
}  // namespace tovel::runtime::testing
