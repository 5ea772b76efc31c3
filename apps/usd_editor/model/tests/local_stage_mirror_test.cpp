// The local stage mirror: inserts, moves, removals and instancing applied to
// the flat details and the node tree together, and the inputs that leave the
// stage as it was.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/tests/edits_fixture.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

// Fills in the fields these tests vary and leaves the rest of the operation at its defaults.
// Parent and name stay separate because the mirror joins them itself: "/World" and "B" become a
// prim at "/World/B". A source path matters to the duplicate cases, so it comes last and may be
// left out.
PrimAtomicOperation insertOperation(PrimOperationKind kind, const std::string& parent, const std::string& name,
                                    const std::string& primitiveKind = "", const std::string& source = "") {
    PrimAtomicOperation operation;
    operation.kind = kind;
    operation.parentPath = parent;
    operation.primName = name;
    operation.primitiveKind = primitiveKind;
    operation.sourcePath = source;
    return operation;
}

TEST(LocalStageMirror, RemovesTheSubtreeFromDetailsAndTreeOnly) {
    // "/World/AB" begins with the same characters as "/World/A" but does not lie below it. A
    // removal that compared plain string prefixes without the following slash would take it along
    // with "/World/A/B".
    StageInspection stage = stageOf({"/World", "/World/A", "/World/A/B", "/World/AB"});
    Lines log;
    ASSERT_TRUE(removePrimFromLocalStage(stage, "/World/A", [&](const std::string& line) { log.push_back(line); }));
    EXPECT_EQ(detailPaths(stage), (Lines{"/World", "/World/AB"}));
    // A tree line reads as path, "<", then parent, and a root node shows "/" as its parent.
    // Comparing these lines checks the parent links as well as the order of the nodes.
    EXPECT_EQ(treeLines(stage.rootPrims), (Lines{"/World</", "/World/AB</World"}));
    // The count in the log is taken before the change: four prims were there, although two are
    // left.
    EXPECT_EQ(log, (Lines{"local remove path=/World/A prims=4"}));
}

TEST(LocalStageMirror, InputsThatDoNotFitLeaveTheStageAsItWas) {
    const StageInspection original = stageOf({"/World", "/World/A", "/World/A/B", "/World/C"});
    // The cases cover empty arguments, the protected "/World" prim, targets inside or equal to the
    // source, missing prims and a path that is already taken. The functions report a refusal by
    // returning false.
    const struct {
        const char* name;
        std::function<bool(StageInspection&)> change;
    } cases[] = {
        {"remove /World", [](StageInspection& s) { return removePrimFromLocalStage(s, "/World"); }},
        {"remove empty", [](StageInspection& s) { return removePrimFromLocalStage(s, ""); }},
        {"move into own subtree", [](StageInspection& s) { return movePrimInLocalStage(s, "/World/A", "/World/A/B", "A"); }},
        {"move onto itself", [](StageInspection& s) { return movePrimInLocalStage(s, "/World/A", "/World", "A"); }},
        {"move /World", [](StageInspection& s) { return movePrimInLocalStage(s, "/World", "/", "Other"); }},
        {"move with empty name", [](StageInspection& s) { return movePrimInLocalStage(s, "/World/A", "/World", ""); }},
        {"move a path nothing holds", [](StageInspection& s) { return movePrimInLocalStage(s, "/World/Z", "/World", "Y"); }},
        {"insert onto an existing detail",
         [](StageInspection& s) { return insertPrimInLocalStage(s, insertOperation(PrimOperationKind::add, "/World", "C"), ""); }},
        {"insert with empty parent",
         [](StageInspection& s) { return insertPrimInLocalStage(s, insertOperation(PrimOperationKind::add, "", "Q"), ""); }},
        {"instancing on a missing prim", [](StageInspection& s) { return applyInstanceableOverride(s, "/World/Z", true); }},
    };
    for (const auto& c : cases) {
        // Working on a fresh copy keeps a case that wrongly changed the stage from spoiling the
        // cases after it.
        StageInspection stage = original;
        EXPECT_FALSE(c.change(stage)) << c.name;
        EXPECT_EQ(detailPaths(stage), detailPaths(original)) << c.name;
        EXPECT_EQ(treeLines(stage.rootPrims), treeLines(original.rootPrims)) << c.name;
    }
}

TEST(LocalStageMirror, RemovingANodeWithoutADetailChangesNothing) {
    StageInspection stage = stageOf({"/World", "/World/A"});
    // Drops the detail of "/World/A" while its tree node stays, so the two forms disagree. The
    // removal needs the detail: a node alone makes it return false, and the tree must then stay
    // untouched too.
    stage.prims.pop_back();
    const Lines tree = treeLines(stage.rootPrims);
    EXPECT_FALSE(removePrimFromLocalStage(stage, "/World/A"));
    EXPECT_EQ(treeLines(stage.rootPrims), tree);
}

TEST(LocalStageMirror, RenameRebasesTheSubtreeAndAppendsTheNode) {
    StageInspection stage = stageOf({"/World", "/World/A", "/World/A/B", "/World/C"});
    // "/entities/A" is outside the renamed subtree, so it has to survive the rename. The child
    // keeps the entity path the fixture gave it, which lies inside the subtree and therefore
    // follows to "/World/Cube/B".
    stage.prims.edit(1).entityPath = "/entities/A";  // another entity path is rebased only when inside
    ASSERT_TRUE(movePrimInLocalStage(stage, "/World/A", "/World", "Cube"));
    // The details are rewritten where they stand, so indexes 1 and 2 still mean the moved prim and
    // its child. The tree behaves differently: the node is taken out and added after "/World/C",
    // so the two orders no longer match.
    EXPECT_EQ(detailPaths(stage), (Lines{"/World", "/World/Cube", "/World/Cube/B", "/World/C"}));
    EXPECT_EQ(stage.prims[1].name, "Cube");
    EXPECT_EQ(stage.prims[1].parent, "/World");
    EXPECT_EQ(stage.prims[1].entityPath, "/entities/A");
    EXPECT_EQ(stage.prims[2].parent, "/World/Cube");
    EXPECT_EQ(stage.prims[2].entityPath, "/World/Cube/B");
    EXPECT_EQ(treeLines(stage.rootPrims),
              (Lines{"/World</", "/World/C</World", "/World/Cube</World", "/World/Cube/B</World/Cube"}));
}

TEST(LocalStageMirror, MoveOntoAnExistingTargetOnlyRemovesTheSource) {
    // Both parents have a child named X, so the move would land on the existing "/World/B/X". The
    // source goes and the target stays, and the call still returns true because the stage did
    // change.
    StageInspection stage = stageOf({"/World", "/World/A", "/World/A/X", "/World/B", "/World/B/X"});
    Lines log;
    ASSERT_TRUE(movePrimInLocalStage(stage, "/World/A/X", "/World/B", "X",
                                     [&](const std::string& line) { log.push_back(line); }));
    EXPECT_EQ(detailPaths(stage), (Lines{"/World", "/World/A", "/World/B", "/World/B/X"}));
    // Looks at the first line alone, which leaves room for further lines logged after the target
    // was found taken.
    EXPECT_EQ(log.front(), "local move target-exists source=/World/A/X target=/World/B/X");
}

TEST(LocalStageMirror, MoveToTheRootEndsTheRootList) {
    StageInspection stage = stageOf({"/World", "/World/A", "/Other"});
    // With "/" as the parent the new path is "/A", without a doubled slash. The node goes behind
    // "/Other" at the end of the roots, while its detail keeps index 1.
    ASSERT_TRUE(movePrimInLocalStage(stage, "/World/A", "/", "A"));
    EXPECT_EQ(treeLines(stage.rootPrims), (Lines{"/World</", "/Other</", "/A</"}));
    EXPECT_EQ(stage.prims[1].path, "/A");
}

TEST(LocalStageMirror, FreshPrimsByKindAndCatalog) {
    UsdComponent renderShape;
    renderShape.type = "RenderShape";
    ComponentProperty shape;
    shape.name = "shape";
    // The catalog's own value differs from the "cube" that is inserted, so the check on the shape
    // value shows that the template was adjusted and not merely copied.
    shape.value = "sphere";
    renderShape.properties = {shape};
    UsdComponent light;
    light.type = "Light";
    const struct {
        const char* name;
        PrimOperationKind kind;
        const char* primitiveKind;
        std::vector<UsdComponent> catalog;
        std::vector<std::string> componentTypes;
        // An empty text means that the case expects no shape component, and the loop then skips
        // the checks on the second component.
        const char* shapeValue;
        const char* badge;
    } cases[] = {
        {"cube with shapes", PrimOperationKind::add, "cube", {renderShape, light}, {"Transform", "RenderShape"}, "cube", "entity"},
        {"cube without catalog", PrimOperationKind::add, "cube", {}, {"Transform"}, "", "entity"},
        {"light", PrimOperationKind::add, "sphereLight", {renderShape, light}, {"Transform", "Light"}, "", "entity"},
        {"empty xform", PrimOperationKind::add, "xform", {renderShape}, {"Transform"}, "", "entity"},
        {"reference", PrimOperationKind::reference, "", {}, {"Transform"}, "", "reference"},
        {"payload", PrimOperationKind::payload, "", {}, {"Transform"}, "", "reference"},
        {"duplicate without source node", PrimOperationKind::duplicate, "duplicate", {}, {"Transform"}, "", "entity"},
    };
    for (const auto& c : cases) {
        StageInspection stage = stageOf({"/World"});
        stage.catalog = c.catalog;
        // "/World/Gone" names no node on the stage. The duplicate case therefore has nothing to
        // copy and falls back to a fresh prim with a Transform, while the other kinds are not
        // affected by the source path.
        ASSERT_TRUE(insertPrimInLocalStage(stage, insertOperation(c.kind, "/World", "New", c.primitiveKind, "/World/Gone"), ""))
            << c.name;
        const UsdPrimDetail& detail = stage.prims.back();
        EXPECT_EQ(detail.path, "/World/New") << c.name;
        // The type name is "Xform" whatever the kind. What tells a cube or a light apart is the
        // component added after Transform.
        EXPECT_EQ(detail.typeName, "Xform") << c.name;
        EXPECT_EQ(detail.entityPath, "/World/New") << c.name;
        EXPECT_EQ(detail.badges, Lines{c.badge}) << c.name;
        std::vector<std::string> types;
        for (const UsdComponent& component : detail.components) types.push_back(component.type);
        EXPECT_EQ(types, c.componentTypes) << c.name;
        // Transform is expected first and with three properties even where the catalog is empty,
        // so it cannot depend on a catalog entry.
        EXPECT_EQ(detail.components.front().properties.size(), 3u) << c.name;
        EXPECT_EQ(detail.components.front().properties[2].value, "1,1,1") << c.name;
        if (*c.shapeValue != '\0') {
            EXPECT_EQ(detail.components[1].properties[0].value, c.shapeValue) << c.name;
            EXPECT_TRUE(detail.components[1].enabled) << c.name;
        }
        EXPECT_EQ(treeLines(stage.rootPrims), (Lines{"/World</", "/World/New</World"})) << c.name;
    }
}

TEST(LocalStageMirror, DuplicateCopiesTheSubtreeWithChildDetailsFirst) {
    // Gives the source details a nonzero entity id. The copies must come out with 0, which shows
    // that the id is reset and not carried over to a second prim.
    StageInspection stage = stageOf({"/World", "/World/A", "/World/A/B"}, [](UsdPrimDetail& d) { d.entityId = 9; });
    std::vector<std::string> log;
    ASSERT_TRUE(insertPrimInLocalStage(stage, insertOperation(PrimOperationKind::duplicate, "/World", "A_1", "duplicate", "/World/A"),
                                       "", [&](const std::string& line) { log.push_back(line); }));
    // The details end with the child and then the copied prim itself, so index 3 is "/World/A_1/B"
    // and index 4 is "/World/A_1". The tree below lists the parent first, as nesting requires.
    EXPECT_EQ(detailPaths(stage), (Lines{"/World", "/World/A", "/World/A/B", "/World/A_1/B", "/World/A_1"}));
    EXPECT_EQ(stage.prims[3].name, "B");
    EXPECT_EQ(stage.prims[3].parent, "/World/A_1");
    EXPECT_EQ(stage.prims[3].entityPath, "/World/A_1/B");
    EXPECT_EQ(stage.prims[3].entityId, 0u);
    EXPECT_EQ(stage.prims[4].name, "A_1");
    EXPECT_EQ(stage.prims[4].entityId, 0u);
    EXPECT_EQ(treeLines(stage.rootPrims), (Lines{"/World</", "/World/A</World", "/World/A/B</World/A",
                                                 "/World/A_1</World", "/World/A_1/B</World/A_1"}));
    // One line covers the whole copied subtree, and its count of 3 is again the one from before
    // the insert.
    EXPECT_EQ(log, (Lines{"local insert kind=duplicate path=/World/A_1 prims=3"}));
}

TEST(LocalStageMirror, NewSiblingsGoBeforeTheFirstSiblingFromAnEarlierLayer) {
    StageInspection base = stageOf({"/World", "/World/Sub", "/World/Root"});
    base.layers.resize(2);
    base.layers[0].identifier = "root";
    base.layers[1].identifier = "sub";
    // One child gets its layer through definingLayer and the other through overrideLayer, so the
    // ordering has to take both fields into account. In the layer list "root" has index 0 and
    // "sub" index 1.
    base.rootPrims.edit(0).children.edit(0).definingLayer = "sub";
    base.rootPrims.edit(0).children.edit(1).overrideLayer = "root";
    const struct {
        const char* layer;
        Lines order;
    } cases[] = {
        {"sub", {"/World/Sub", "/World/New", "/World/Root"}},
        {"root", {"/World/Sub", "/World/Root", "/World/New"}},
        {"elsewhere", {"/World/Sub", "/World/Root", "/World/New"}},
        {"", {"/World/Sub", "/World/Root", "/World/New"}},
    };
    for (const auto& c : cases) {
        StageInspection stage = base;
        // For "sub", index 1, the first sibling from a lower index is "/World/Root", so the new
        // prim goes in front of it. For "root" no index is lower, and an unknown or empty layer
        // has no index to compare, so these cases append.
        ASSERT_TRUE(insertPrimInLocalStage(stage, insertOperation(PrimOperationKind::add, "/World", "New"), c.layer));
        Lines order;
        for (const UsdPrimNode& node : stage.rootPrims[0].children) order.push_back(node.path);
        EXPECT_EQ(order, c.order) << c.layer;
    }
}

TEST(LocalStageMirror, InstancingOnDropsTheContentsAndOffWaitsForThem) {
    StageInspection stage = stageOf({"/World", "/World/Tree", "/World/Tree/Leaf"});
    ASSERT_TRUE(applyInstanceableOverride(stage, "/World/Tree", true));
    // Turning instancing on removes the leaf from the details and from the tree, and sets the
    // badge in both places.
    EXPECT_EQ(detailPaths(stage), (Lines{"/World", "/World/Tree"}));
    EXPECT_EQ(stage.prims[1].badges, Lines{"instance"});
    EXPECT_EQ(stage.prims[1].instanceable, true);
    EXPECT_EQ(treeLines(stage.rootPrims), (Lines{"/World</", "/World/Tree</World"}));
    EXPECT_EQ(stage.rootPrims[0].children[0].badges, Lines{"instance"});

    // The leaf was dropped by the step before, so turning instancing off cannot bring it back. The
    // "loading" badge marks the prim until its contents arrive.
    ASSERT_TRUE(applyInstanceableOverride(stage, "/World/Tree", false));
    EXPECT_EQ(stage.prims[1].badges, Lines{"loading"});

    // Here the leaf is still present when instancing goes off. The "instance" badge is taken away,
    // "entity" stays, and no "loading" badge appears because there is nothing to wait for.
    StageInspection present = stageOf({"/World", "/World/Tree", "/World/Tree/Leaf"},
                                      [](UsdPrimDetail& d) { d.badges = {"entity", "instance"}; });
    ASSERT_TRUE(applyInstanceableOverride(present, "/World/Tree", false));
    EXPECT_EQ(present.prims[1].badges, Lines{"entity"});
}

TEST(LocalStageMirror, FindPrimNodeFollowsPrefixesAndFallsBackToLaterSiblings) {
    StageInspection stage = stageOf({"/World", "/World/A", "/World/A/B", "/World/A/B/C"});
    // A second root node whose path prefixes the wanted one but holds nothing of it.
    UsdPrimNode decoy;
    decoy.path = "/World";
    // Placed in front, the decoy is met first. A search that gave up after the first matching
    // prefix would return null here instead of going on to the second root.
    stage.rootPrims.insert(0, decoy);
    const UsdPrimNode* found = findPrimNode("/World/A/B/C", stage.rootPrims);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->path, "/World/A/B/C");
    // The ancestors of "/World/A/X" exist but the prim does not. The result is null, not the
    // nearest ancestor.
    EXPECT_EQ(findPrimNode("/World/A/X", stage.rootPrims), nullptr);
}

// The model's stage changes once per operation and only when something changed.
TEST_F(EditsFixture, TheMirrorAssignsTheStageOncePerChange) {
    showStage(stageOf({"/World", "/World/A"}));
    int assignments = 0;
    // Counts the store's signal, so a refused change that still assigned an identical stage would
    // be noticed.
    QObject::connect(&stageStore_, &StageStore::stageAssigned, [&] { ++assignments; });
    mirror_.removePrimFromLocalStage("/World/Missing");
    // The new parent is the moved prim itself, which would put it inside its own subtree, so the
    // move is refused.
    mirror_.movePrimInLocalStage("/World/A", "/World/A", "X");
    EXPECT_EQ(assignments, 0);
    mirror_.insertPrimInLocalStage(insertOperation(PrimOperationKind::add, "/World", "B"));
    mirror_.movePrimInLocalStage("/World/B", "/World", "C");
    mirror_.removePrimFromLocalStage("/World/A");
    EXPECT_EQ(assignments, 3);
    EXPECT_EQ(detailPaths(stageStore_.stage()), (Lines{"/World", "/World/C"}));
    // The four lines are the failed removal, the insert, the accepted move and the last removal.
    // The refused move adds none.
    EXPECT_EQ(timingLines_.size(), 4u);  // a removal logs before it looks
}

// A new path is looked up in the stage index while the index is the stage's
// own, and among the prims once an edit has made it stale: a prim the index
// does not know yet still refuses a second prim at its path.
TEST_F(EditsFixture, TheMirrorRefusesATakenPathWhetherTheIndexIsCurrentOrStale) {
    showStage(stageOf({"/World", "/World/A"}), false);
    const auto snapshot = std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(stageStore_.stage(), {}));
    // These pointers share ownership of the snapshot but point at its tables, so the snapshot
    // stays alive for as long as an index uses one of them.
    stageStore_.shareIndexOfStage(StagePrimIndex(std::shared_ptr<const PrimTable>(snapshot, &snapshot->primsByPath)),
                                  StagePrimIndex(std::shared_ptr<const PrimTable>(snapshot, &snapshot->primsByEntityPath)));
    ASSERT_TRUE(stageStore_.indexHoldsStagePaths());
    mirror_.insertPrimInLocalStage(insertOperation(PrimOperationKind::add, "/World", "A"));
    EXPECT_EQ(detailPaths(stageStore_.stage()), (Lines{"/World", "/World/A"}));
    // This insert goes through and changes the stage without updating the index, which is the
    // stale state the next steps need.
    mirror_.insertPrimInLocalStage(insertOperation(PrimOperationKind::add, "/World", "B"));
    ASSERT_FALSE(stageStore_.indexHoldsStagePaths());
    // The stale index does not know "/World/B", so an answer from the index alone would let a
    // second prim in at that path.
    mirror_.insertPrimInLocalStage(insertOperation(PrimOperationKind::add, "/World", "B"));
    EXPECT_EQ(detailPaths(stageStore_.stage()), (Lines{"/World", "/World/A", "/World/B"}));
    // Onto a prim the index does not know: the source goes, as the server
    // refuses to overwrite the target.
    mirror_.movePrimInLocalStage("/World/A", "/World", "B");
    EXPECT_EQ(detailPaths(stageStore_.stage()), (Lines{"/World", "/World/B"}));
    EXPECT_EQ(treeLines(stageStore_.stage().rootPrims), (Lines{"/World</", "/World/B</World"}));
}

}  // namespace
}  // namespace tovel::editor
