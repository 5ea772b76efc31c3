/*
 * Runs a collapse state through series of published hierarchy documents and user actions, and
 * checks which paths it stores, which it reports as collapsed and which revision it last
 * reconciled to. The fixture builds each document as a snapshot with the next revision number and
 * keeps it alive, because the views handed to the state only point at it. Clock and scheduler are
 * manual, so time and deferred work move only when a test says so.
 */
#include "apps/usd_editor/hierarchy/hierarchy_collapse_state.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"

namespace tovel::editor {
namespace {

using Paths = ShardedPathSet;

class CollapseState : public ::testing::Test {
protected:
    // Publishes a new projection of the given tree, as the model does.
    HierarchyProjectionView publish(const std::vector<std::string>& tree) {
        StageInspection stage;
        stage.rootPrims = testing::primTree(tree);
        // Each snapshot is its own allocation, so the pointers in earlier views stay valid when
        // the vector grows.
        snapshots_.push_back(std::make_unique<EditorClientDocumentSnapshot>(makeSnapshot(std::move(stage), {})));
        // The first view gets revision 1, which keeps it apart from the 0 the state reports before
        // any action.
        return {snapshots_.back().get(), ++revision_};
    }
    // A later document after an edit of `from`'s stage, sharing what the
    // edit left alone (its default-collapsed set among it).
    HierarchyProjectionView publishEdit(const HierarchyProjectionView& from,
                                        const std::function<void(StageInspection&)>& edit) {
        // Edits a copy, so the snapshot behind `from` stays as it was and can still be asked
        // about.
        StageInspection stage = from.snapshot->stage;
        edit(stage);
        snapshots_.push_back(std::make_unique<EditorClientDocumentSnapshot>(withStage(*from.snapshot, std::move(stage))));
        return {snapshots_.back().get(), ++revision_};
    }
    // Reconciling must never change what shows.
    void expectSyncKeepsWhatShows(const HierarchyProjectionView& projection) {
        // Taken before the state reconciles, as the reference for every check below.
        const Paths before = state_.effectiveCollapsedHierarchyPaths(projection);
        for (const auto& entry : projection.snapshot->hierarchyNodesByPath.entries()) {
            const std::string path(entry.first);
            // The query for a single path must agree with the whole set, for each path in the
            // projection.
            EXPECT_EQ(state_.isCollapsed(path, projection), before.count(path) != 0) << path;
        }
        state_.synchronizeHierarchyCollapseStateIfNeeded(projection);
        // After reconciling, the stored set itself must equal what was only worked out before.
        EXPECT_EQ(state_.collapsedHierarchyPaths(), before);
        EXPECT_EQ(state_.effectiveCollapsedHierarchyPaths(projection), before);
        EXPECT_EQ(state_.hierarchyCollapseRevision(), projection.revision);
    }

    ManualMonotonicClock clock_;
    // Members are built in declaration order: the scheduler needs the clock, and the state needs
    // both.
    ManualScheduler scheduler_{clock_};
    // The last argument leaves timing output off; the timing test makes its own state with it on.
    HierarchyCollapseState state_{scheduler_, clock_, false};
    std::vector<std::unique_ptr<EditorClientDocumentSnapshot>> snapshots_;
    std::uint64_t revision_ = 0;
};

TEST_F(CollapseState, AcrossThreeProjectionsExpandedStaysExpandedAndNewPrimsStartCollapsed) {
    const auto first = publish({"/World", "/World/B", "/World/B/C", "/World/A"});
    // Only /World/B starts collapsed: /World is a root and /World/A has no children.
    EXPECT_EQ(state_.effectiveCollapsedHierarchyPaths(first), (Paths{"/World/B"}));
    // Asking what shows does not reconcile, so the revision is still 0.
    EXPECT_EQ(state_.hierarchyCollapseRevision(), 0u);

    // The first action stores the defaults with this change applied: {/World/B} less /World/B is
    // empty.
    state_.setHierarchyExpanded(true, "/World/B", first);
    EXPECT_EQ(state_.collapsedHierarchyPaths(), Paths{});
    EXPECT_EQ(state_.hierarchyCollapseRevision(), 1u);

    const auto second = publish({"/World", "/World/B", "/World/B/C", "/World/C", "/World/C/D", "/World/A"});
    // /World/B stays expanded although a first display would collapse it; /World/C is new and has
    // a child, so it starts collapsed.
    EXPECT_EQ(state_.effectiveCollapsedHierarchyPaths(second), (Paths{"/World/C"}));
    expectSyncKeepsWhatShows(second);

    state_.setHierarchyExpanded(false, "/World", second);
    // /World/B/C was known (as a leaf) at the last reconciliation: it gains
    // a child but is not collapsed; /World/E is new.
    const auto third = publish({"/World", "/World/B", "/World/B/C", "/World/B/C/E", "/World/C", "/World/C/D",
                                "/World/E", "/World/E/F"});
    // /World was collapsed by hand, /World/C carries over from the second projection, and /World/E
    // is new with a child.
    EXPECT_EQ(state_.effectiveCollapsedHierarchyPaths(third), (Paths{"/World", "/World/C", "/World/E"}));
    expectSyncKeepsWhatShows(third);
}

TEST_F(CollapseState, FirstDisplayShowsDefaultsUntilTheFirstAction) {
    const auto first = publish({"/World", "/World/B", "/World/B/C"});
    // No action has been taken, so this reconciliation is what first stores the defaults.
    expectSyncKeepsWhatShows(first);
    EXPECT_EQ(state_.collapsedHierarchyPaths(), (Paths{"/World/B"}));
}

TEST_F(CollapseState, RevealExpandsAncestorsOnly) {
    const auto projection = publish({"/World", "/World/B", "/World/B/C", "/World/B/C/D", "/World/B/C/D/E"});
    state_.setHierarchyExpanded(false, "/World/B/C/D", projection);
    state_.setHierarchyExpanded(false, "/World/B/C", projection);
    // The ancestors /World/B and /World/B/C open, while the revealed prim keeps its own collapsed
    // state.
    state_.revealHierarchyPath("/World/B/C/D", projection.snapshot->hierarchyNodesByPath, projection);
    EXPECT_EQ(state_.collapsedHierarchyPaths(), (Paths{"/World/B/C/D"}));
}

TEST_F(CollapseState, RevealOfUnknownPathOnlyReconciles) {
    const auto projection = publish({"/World", "/World/B", "/World/B/C"});
    state_.revealHierarchyPath("/Nowhere/X", projection.snapshot->hierarchyNodesByPath, projection);
    EXPECT_EQ(state_.collapsedHierarchyPaths(), (Paths{"/World/B"}));
    // The revision moves on although nothing was revealed, which shows that the reconciliation
    // took place.
    EXPECT_EQ(state_.hierarchyCollapseRevision(), projection.revision);
}

TEST_F(CollapseState, RevealStopsWhenParentFieldsFormACycle) {
    StageInspection stage;
    stage.rootPrims = testing::primTree({"/A", "/B", "/C"});
    // The parent fields are overwritten by hand and no longer agree with the tree, where all three
    // prims are roots.
    stage.rootPrims.edit(0).parent = "/B";  // /A -> /B -> /C -> /A
    stage.rootPrims.edit(1).parent = "/C";
    stage.rootPrims.edit(2).parent = "/A";
    const auto snapshot = makeSnapshot(std::move(stage), {});
    const HierarchyProjectionView projection{&snapshot, 1};
    // None of the three has children, so each is collapsed explicitly to let the reveal show which
    // ones it opened.
    state_.setHierarchyExpanded(false, "/B", projection);
    state_.setHierarchyExpanded(false, "/C", projection);
    state_.setHierarchyExpanded(false, "/A", projection);
    state_.revealHierarchyPath("/A", snapshot.hierarchyNodesByPath, projection);
    // Going up from /A opens /B and /C, then meets /A again and must end there, leaving it
    // collapsed.
    EXPECT_EQ(state_.collapsedHierarchyPaths(), (Paths{"/A"}));
}

TEST_F(CollapseState, UnknownPathsAreStoredAsGiven) {
    const auto projection = publish({"/World"});
    // The path is in no projection, yet it is kept and not filtered out.
    state_.setHierarchyExpanded(false, "/Ghost", projection);
    EXPECT_EQ(state_.collapsedHierarchyPaths(), (Paths{"/Ghost"}));
}

// The shared set must be the effective set after every kind of step, and
// stay the one object while nothing it depends on changed.
TEST_F(CollapseState, TheSharedSetIsTheEffectiveSetAndIsMadeAgainOnlyAfterAChange) {
    const auto first = publish({"/World", "/World/B", "/World/B/C", "/World/A", "/World/A/D"});
    const auto second = publish({"/World", "/World/B", "/World/B/C", "/World/A", "/World/A/D", "/World/E", "/World/E/F"});
    // `apply` runs first, then the set is asked for with the view in `asked`.
    struct Step {
        const char* what;
        std::function<void()> apply;
        HierarchyProjectionView asked;
    };
    // The steps share one state, so their order matters. The second pairs the later snapshot with
    // the first revision: an answer looked up by revision alone would miss /World/E, which is
    // collapsed by default only in the later one.
    const std::vector<Step> steps{
        {"the first projection, nothing done", [] {}, first},
        {"the same revision from another snapshot", [] {}, {second.snapshot, first.revision}},
        {"a later projection before any action", [] {}, second},
        {"back to the first", [] {}, first},
        {"the first after reconciling to the later one",
         [&] { state_.synchronizeHierarchyCollapseStateIfNeeded(second); }, first},
        {"expanded on the first", [&] { state_.setHierarchyExpanded(true, "/World/B", first); }, first},
        {"the later projection, its new prim collapsed by default", [] {}, second},
        {"collapsed on the later one", [&] { state_.setHierarchyExpanded(false, "/World", second); }, second},
        {"revealed", [&] { state_.revealHierarchyPath("/World/A/D", second.snapshot->hierarchyNodesByPath, second); },
         second},
        {"the first again, now older than the stored state", [] {}, first},
        {"reconciled to the first", [&] { state_.synchronizeHierarchyCollapseStateIfNeeded(first); }, first},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        const auto shared = state_.sharedEffectiveCollapsedHierarchyPaths(step.asked);
        // An assertion that ends the test, because the next line dereferences the pointer.
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(*shared, state_.effectiveCollapsedHierarchyPaths(step.asked));
        // Asked again with nothing changed in between, so it must be the same object and not
        // merely an equal set.
        EXPECT_EQ(state_.sharedEffectiveCollapsedHierarchyPaths(step.asked), shared);
    }
}

// After an action, a document whose edit left the default-collapsed set
// alone gets the very set the one before it got: nothing is merged again.
TEST_F(CollapseState, ADocumentSharingTheDefaultsSharesTheSet) {
    const auto first = publish({"/World", "/World/B", "/World/B/C", "/World/A", "/World/A/D"});
    // An action is needed first, so that the set shown differs from the plain defaults.
    state_.setHierarchyExpanded(true, "/World/B", first);
    const auto shown = state_.sharedEffectiveCollapsedHierarchyPaths(first);
    const auto changed = publishEdit(first, [](StageInspection& stage) {
        testing::findNode(stage.rootPrims, "/World/A/D")->typeName = "Mesh";
    });
    // The precondition of the test: a change of type name leaves the default-collapsed set as it
    // was.
    ASSERT_EQ(changed.snapshot->defaultCollapsedHierarchyPaths, first.snapshot->defaultCollapsedHierarchyPaths);
    // Compares the pointers, so an equal set built afresh would fail.
    EXPECT_EQ(state_.sharedEffectiveCollapsedHierarchyPaths(changed), shown);
    EXPECT_EQ(*shown, state_.effectiveCollapsedHierarchyPaths(changed));

    // A new prim with children is collapsed by default: that set shows it.
    const auto grown = publishEdit(changed, [](StageInspection& stage) {
        UsdPrimNode added = testing::primNode("/World/H");
        // The child is what makes /World/H collapsed by default; a leaf would not be.
        added.children.push_back(testing::primNode("/World/H/I"));
        testing::findNode(stage.rootPrims, "/World")->children.push_back(std::move(added));
    });
    const auto merged = state_.sharedEffectiveCollapsedHierarchyPaths(grown);
    EXPECT_EQ(*merged, state_.effectiveCollapsedHierarchyPaths(grown));
    EXPECT_EQ(merged->count("/World/H"), 1u);
    // /World/B was expanded by hand on the first document and must not come back from the defaults
    // when the new prim is merged in.
    EXPECT_EQ(merged->count("/World/B"), 0u);
}

TEST_F(CollapseState, TimingWritesBothLines) {
    // Shares the fixture's clock, which does not move during the test, so both elapsed times are
    // exactly 0.00.
    HierarchyCollapseState timed(scheduler_, clock_, true);
    const auto projection = publish({"/World", "/World/B", "/World/B/C"});
    ::testing::internal::CaptureStderr();
    timed.setHierarchyExpanded(true, "/World/B", projection);
    // Captured on its own and compared whole, which proves that the second line is not written
    // before the scheduler runs.
    const std::string now = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(now, "Vorn hierarchy timing: setExpanded path=/World/B expanded=true elapsed_ms=0.00\n");
    ::testing::internal::CaptureStderr();
    // Advancing by 0 runs the deferred work without moving the time.
    scheduler_.advance(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Vorn hierarchy timing: setExpanded next-runloop path=/World/B elapsed_ms=0.00\n");
}

}  // namespace
}  // namespace tovel::editor
