#include "apps/usd_editor/hierarchy/hierarchy_selection_state.hpp"

#include <gtest/gtest.h>

#include "apps/usd_editor/hierarchy/hierarchy_collapse_state.hpp"
#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"

namespace tovel::editor {
namespace {

using Paths = std::vector<std::string>;
// The manual clock counts in nanoseconds, so this is one millisecond.
constexpr std::uint64_t kMs = 1'000'000;

struct HandOver {
    std::string primary;
    Paths paths;
    bool reveal = false;
    bool operator==(const HandOver&) const = default;
};

// The pane around the selection state: rows from a tree and a collapse
// state, and a stand-in model whose selection follows each hand-over unless
// `modelIgnores` is set.
class SelectionFixture : public ::testing::Test {
protected:
    void SetUp() override { load({"/World", "/World/A", "/World/B", "/World/C", "/World/D"}); }

    // Swaps in a new document. The old snapshot is freed on assignment, so the projection, which
    // holds a raw pointer to it, must be repointed straight afterwards; the raised revision marks
    // it as a different projection.
    void load(const std::vector<std::string>& tree, HierarchyOrder order = HierarchyOrder::scene) {
        order_ = order;
        StageInspection stage;
        stage.rootPrims = testing::primTree(tree);
        snapshot_ = std::make_unique<EditorClientDocumentSnapshot>(makeSnapshot(std::move(stage), {}));
        projection_ = {snapshot_.get(), projection_.revision + 1};
    }

    // The callbacks capture only the fixture and read its members when they run. That matters
    // because the selection state is constructed with this host before SetUp has loaded a
    // snapshot.
    HierarchySelectionHost host() {
        HierarchySelectionHost host;
        host.visibleRows = [this] {
            return visibleHierarchyNodes(snapshot_->stage.rootPrims,
                                         collapse_.effectiveCollapsedHierarchyPaths(projection_), order_);
        };
        host.node = [this](const std::string& path) { return snapshot_->hierarchyNodesByPath.find(path); };
        host.isCollapsed = [this](const std::string& path) { return collapse_.isCollapsed(path, projection_); };
        host.setExpanded = [this](bool expanded, const std::string& path) {
            collapse_.setHierarchyExpanded(expanded, path, projection_);
        };
        host.reveal = [this](const std::string& path) {
            collapse_.revealHierarchyPath(path, snapshot_->hierarchyNodesByPath, projection_);
        };
        host.modelPrimaryPath = [this] { return modelPrimary_; };
        host.modelPaths = [this] { return modelPaths_; };
        host.handOver = [this](const std::string& primary, const Paths& paths, bool reveal) {
            // Recorded before the early return, so tests can count hand-overs even when the model
            // ignores them.
            handOvers_.push_back({primary, paths, reveal});
            if (modelIgnores_) return;
            const Paths unique = normalizedHierarchySelectionPaths(paths);
            const std::string previous = modelPrimary_;
            // With no primary given, the model takes the first remaining path, or none if the list
            // is empty.
            modelPrimary_ = !primary.empty() ? primary : (unique.empty() ? "" : unique.front());
            modelPaths_ = unique;
            // Both model fields are written before either notification, so the selection state
            // never sees a new primary next to old paths. The primary is announced only when it
            // changed, the paths on each hand-over.
            if (modelPrimary_ != previous) selection_->modelPrimaryPathChanged();
            selection_->modelPathsChanged();
        };
        host.focusHierarchy = [this] { focused_ = true; };
        host.changed = [this] { ++changes_; };
        return host;
    }

    void click(const std::string& path, HierarchySelectionMode mode = HierarchySelectionMode::replace) {
        selection_->selectHierarchyPath(path, mode, false);
    }
    // Advances by exactly the hand-over delay, which is enough for a pending hand-over to run but
    // far short of the two-second expiry.
    void settle() { scheduler_.advance(50 * kMs); }
    Paths shown() const { return selection_->shownPaths(); }

    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    HierarchyCollapseState collapse_{scheduler_, clock_, false};
    std::unique_ptr<EditorClientDocumentSnapshot> snapshot_;
    HierarchyProjectionView projection_;
    HierarchyOrder order_ = HierarchyOrder::scene;
    std::string modelPrimary_;
    Paths modelPaths_;
    bool modelIgnores_ = false;
    std::vector<HandOver> handOvers_;
    bool focused_ = false;
    int changes_ = 0;
    // Declared last on purpose of lifetime: it is built after the scheduler, clock and model
    // fields it uses, and destroyed before them.
    std::unique_ptr<HierarchySelectionState> selection_ =
        std::make_unique<HierarchySelectionState>(host(), scheduler_, clock_, false);
};

TEST_F(SelectionFixture, BurstReachesTheModelOnce50MsAfterTheLastClick) {
    click("/World/A");
    clock_.advance(0);
    scheduler_.advance(30 * kMs);
    click("/World/B", HierarchySelectionMode::toggle);
    // A path toggled on goes to the front and becomes the primary, so B precedes A although A was
    // clicked first.
    EXPECT_EQ(shown(), (Paths{"/World/B", "/World/A"}));
    EXPECT_TRUE(focused_);
    // The second click at 30 ms restarts the delay, moving the hand-over from 50 ms to 80 ms. This
    // step stops at 79 ms, where nothing may have reached the model yet.
    scheduler_.advance(49 * kMs);
    EXPECT_TRUE(handOvers_.empty());
    scheduler_.advance(1 * kMs);
    ASSERT_EQ(handOvers_.size(), 1u);
    EXPECT_EQ(handOvers_[0], (HandOver{"/World/B", {"/World/B", "/World/A"}, false}));
    EXPECT_FALSE(selection_->overrideActive());
    EXPECT_EQ(modelPrimary_, "/World/B");
    const std::uint64_t nonce = selection_->hierarchySelectionOverrideNonce();
    scheduler_.advance(3000 * kMs);  // both expiries are stale
    EXPECT_EQ(selection_->hierarchySelectionOverrideNonce(), nonce);
    EXPECT_EQ(modelPrimary_, "/World/B");
}

struct RangeCase {
    const char* name;
    std::vector<std::pair<std::string, HierarchySelectionMode>> clicks;
    std::vector<std::string> collapsed;
    Paths paths;
    std::string primary;
    std::string anchor;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RangeTable : public SelectionFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTable, SelectsVisibleRowsBetweenAnchorAndTarget) {
    const RangeCase& c = GetParam();
    load({"/World", "/World/A", "/World/B", "/World/B/Inner", "/World/C", "/World/D"});
    // Collapsing has to come before the clicks, since a range is worked out from the rows visible
    // at the time of the click.
    for (const auto& path : c.collapsed) collapse_.setHierarchyExpanded(false, path, projection_);
    modelIgnores_ = true;
    for (const auto& [path, mode] : c.clicks) click(path, mode);
    // No time passes in this test, so these read the pending override itself and not the model's
    // selection.
    EXPECT_EQ(selection_->hierarchySelectionOverridePaths(), c.paths);
    EXPECT_EQ(selection_->hierarchySelectionOverridePath(), c.primary);
    EXPECT_EQ(selection_->hierarchySelectionAnchorPath(), c.anchor);
}

constexpr auto kReplace = HierarchySelectionMode::replace;
constexpr auto kToggle = HierarchySelectionMode::toggle;
constexpr auto kRange = HierarchySelectionMode::range;

// Paths in a range follow row order, whichever way it was drawn, and the anchor stays put: from B
// up to A gives A, B with anchor B. If the anchor is hidden, the target is selected alone and
// becomes the new anchor. A toggle moves the anchor to the toggled path even when it removes it.
// In collapsed_child_left_out nothing is collapsed by the case, yet Inner is missing, because
// /World/B starts out collapsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeTable,
    ::testing::Values(
        RangeCase{"down_to_D", {{"/World/B", kReplace}, {"/World/D", kRange}}, {"/World/B"},
                  {"/World/B", "/World/C", "/World/D"}, "/World/D", "/World/B"},
        RangeCase{"up_to_A", {{"/World/B", kReplace}, {"/World/A", kRange}}, {"/World/B"},
                  {"/World/A", "/World/B"}, "/World/A", "/World/B"},
        RangeCase{"no_anchor_selects_target", {{"/World/C", kRange}}, {}, {"/World/C"}, "/World/C", ""},
        RangeCase{"hidden_anchor_selects_target",
                  {{"/World/B/Inner", kReplace}, {"/World/D", kRange}},
                  {"/World/B"},
                  {"/World/D"},
                  "/World/D",
                  "/World/D"},
        RangeCase{"collapsed_child_left_out", {{"/World/A", kReplace}, {"/World/C", kRange}}, {},
                  {"/World/A", "/World/B", "/World/C"}, "/World/C", "/World/A"},
        RangeCase{"empty_target_keeps_selection", {{"/World/A", kReplace}, {"", kRange}}, {}, {"/World/A"}, "",
                  "/World/A"},
        RangeCase{"toggle_off_primary_leaves_first_remaining",
                  {{"/World/A", kReplace}, {"/World/C", kToggle}, {"/World/C", kToggle}},
                  {},
                  {"/World/A"},
                  "/World/A",
                  "/World/C"},
        RangeCase{"toggle_off_last_leaves_none", {{"/World/A", kReplace}, {"/World/A", kToggle}}, {}, {}, "",
                  "/World/A"},
        RangeCase{"toggle_empty_keeps_selection", {{"/World/A", kReplace}, {"", kToggle}}, {}, {"/World/A"}, "",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionFixture, ToggleRemovalAgreesWithTheModelAfterTheHandOver) {
    click("/World/A");
    click("/World/B", HierarchySelectionMode::toggle);
    // After this the model holds B and A with B as primary, so the next toggle starts from the
    // model's selection and not from an override.
    settle();
    click("/World/B", HierarchySelectionMode::toggle);
    EXPECT_EQ(selection_->shownPrimaryPath(), "/World/A");
    settle();
    EXPECT_FALSE(selection_->overrideActive()) << "the catch-up must see the same primary";
    EXPECT_EQ(modelPrimary_, "/World/A");
    EXPECT_EQ(modelPaths_, (Paths{"/World/A"}));
}

TEST_F(SelectionFixture, ModelsNewPrimaryBecomesTheAnchorOnceCaughtUp) {
    click("/World/A");
    click("/World/C", HierarchySelectionMode::range);
    settle();
    // The range was drawn from anchor A, but once the model reports C as its new primary the
    // anchor follows. The next range to D therefore covers C and D and leaves out A and B.
    EXPECT_EQ(selection_->hierarchySelectionAnchorPath(), "/World/C");
    click("/World/D", HierarchySelectionMode::range);
    EXPECT_EQ(selection_->hierarchySelectionOverridePaths(), (Paths{"/World/C", "/World/D"}));
}

// An override whose hand-over never runs: only the expiry drops it, and an
// older override's expiry leaves a newer one alone.
TEST_F(SelectionFixture, OverrideWithoutHandOverExpiresTwoSecondsAfterItWasSet) {
    // Sets the override directly, without the click path that would also schedule a hand-over.
    selection_->applyHierarchySelectionOverride("/World/A", HierarchySelectionMode::replace);
    scheduler_.advance(1000 * kMs);
    selection_->applyHierarchySelectionOverride("/World/B", HierarchySelectionMode::replace);
    scheduler_.advance(1000 * kMs);
    // At 2 s the expiry of A's override falls due, but B replaced it at 1 s and must survive until
    // 3 s. The next steps check 2.999 s and then 3 s.
    EXPECT_EQ(selection_->shownPaths(), (Paths{"/World/B"}));
    const int changes = changes_;
    scheduler_.advance(999 * kMs);
    EXPECT_TRUE(selection_->overrideActive());
    scheduler_.advance(1 * kMs);
    EXPECT_FALSE(selection_->overrideActive());
    EXPECT_EQ(changes_, changes + 1);
    EXPECT_TRUE(handOvers_.empty());
}

TEST_F(SelectionFixture, HandOverClearsTheOverrideEvenWhenTheModelDisagrees) {
    // The model now records the hand-over but neither changes nor notifies, so the override has to
    // be dropped by the hand-over itself.
    modelIgnores_ = true;
    click("/World/A");
    settle();
    EXPECT_FALSE(selection_->overrideActive());
    EXPECT_EQ(handOvers_.size(), 1u);
}

TEST_F(SelectionFixture, NoTaskRunsAfterTheStateIsGone) {
    click("/World/A");
    // Destroyed with a hand-over still pending while the scheduler lives on. Advancing 3 s passes
    // both the hand-over delay and the expiry, so a task left behind would run against a destroyed
    // object.
    selection_.reset();
    scheduler_.advance(3000 * kMs);
    EXPECT_TRUE(handOvers_.empty());
}

struct MoveCase {
    const char* name;
    std::string current;
    std::vector<AssetBrowserNavigationDirection> keys;
    std::string selected;
    std::vector<std::string> collapsedAfter;
};

class MoveTable : public SelectionFixture, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTable, ArrowKeys) {
    const MoveCase& c = GetParam();
    // Scene order puts Zed before Alpha while the rows are shown alphabetically, which lets the
    // cases tell the two orders apart.
    load({"/World", "/World/Zed", "/World/Zed/Kid", "/World/Alpha", "/Lone"}, HierarchyOrder::alphabetical);
    // A nested prim with children starts collapsed, so Zed is opened here to make Kid a visible
    // row.
    collapse_.setHierarchyExpanded(true, "/World/Zed", projection_);
    modelPrimary_ = c.current;
    modelPaths_ = c.current.empty() ? Paths{} : Paths{c.current};
    for (const auto key : c.keys) {
        selection_->handleHierarchyMove(key);
        // Settling after each key lets the next one start from the model's updated primary.
        settle();
    }
    EXPECT_EQ(modelPrimary_, c.selected);
    std::vector<std::string> collapsed(collapse_.collapsedHierarchyPaths().begin(),
                                       collapse_.collapsedHierarchyPaths().end());
    // Sorted so that the comparison does not depend on the iteration order of the collapse set.
    std::sort(collapsed.begin(), collapsed.end());
    EXPECT_EQ(collapsed, c.collapsedAfter);
    // Keys that only fold a row, or do nothing, may hand over no selection, and back() is
    // undefined on an empty vector. When a key does move the selection, it must ask for the row to
    // be revealed.
    if (!handOvers_.empty()) {
        EXPECT_TRUE(handOvers_.back().reveal);
    }
}

using D = AssetBrowserNavigationDirection;
// Up and down stop at the ends. A current path that is empty or not visible counts as the first
// row, so down lands on the second row, /World/Alpha. Left folds an open prim first and goes to
// the parent only on the next press. Right unfolds first, then enters the first child in scene
// order: from /World that is Zed, although Alpha is shown above it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTable,
    ::testing::Values(
        // Rows: /World, /World/Alpha, /World/Zed, /World/Zed/Kid, /Lone.
        MoveCase{"up_on_first_keeps_first", "/World", {D::up}, "/World", {}},
        MoveCase{"down_on_last_keeps_last", "/Lone", {D::down}, "/Lone", {}},
        MoveCase{"down_follows_shown_order", "/World/Alpha", {D::down}, "/World/Zed", {}},
        MoveCase{"no_current_down_selects_second", "", {D::down}, "/World/Alpha", {}},
        MoveCase{"hidden_current_up_selects_first", "/Elsewhere", {D::up}, "/World", {}},
        MoveCase{"left_collapses_then_selects_parent", "/World/Zed", {D::left, D::left}, "/World", {"/World/Zed"}},
        MoveCase{"left_on_childless_root_does_nothing", "/Lone", {D::left}, "/Lone", {}},
        MoveCase{"right_expands_then_first_child_in_scene_order", "/World", {D::left, D::right, D::right},
                 "/World/Zed", {}},
        MoveCase{"right_on_leaf_does_nothing", "/World/Alpha", {D::right}, "/World/Alpha", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NormalizedSelectionPaths, DropsEmptyAndRepeatedKeepingFirst) {
    // The result keeps first-seen order and is not sorted. The fixture's model relies on this when
    // it takes the front path as primary.
    EXPECT_EQ(normalizedHierarchySelectionPaths({"/B", "", "/A", "/B", "/C", "/A"}), (Paths{"/B", "/A", "/C"}));
}

}  // namespace
}  // namespace tovel::editor
