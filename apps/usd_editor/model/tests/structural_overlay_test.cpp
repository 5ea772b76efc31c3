// The optimistic structural overlay: recording, acknowledging, discarding,
// created prim identities and the accepted edit's effect on the mirror.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/edits/structural_overlay.hpp"
#include "apps/usd_editor/model/tests/edits_fixture.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

// Feeds prim operations to a StructuralOverlay and checks the entries it leaves in the stage
// store's OptimisticOverlay, or the prims it leaves in the stage. Recording makes an entry,
// acknowledging gives it a revision, discarding takes back what a failed edit put there, and
// keepUncovered drops what a stage at a given revision already covers. Created identities and
// accepted operations go to the stage instead. The order of the calls matters throughout, since a
// later record can replace an earlier entry at the same path.
PrimAtomicOperation add(const std::string& name) { return primOp(PrimOperationKind::add, "/World", name); }
// The path alone picks the prim: remove("/World/Cube") carries the name "X", yet its entry appears
// at /World/Cube.
PrimAtomicOperation remove(const std::string& path) { return primOp(PrimOperationKind::delete_, "/World", "X", path); }
// An override stores a value, so switching off makes an entry just as switching on does.
PrimAtomicOperation instanceable(const std::string& path, bool on) {
    return primOp(PrimOperationKind::setInstanceable, "/", "_", path, on);
}

// An entityId of 0 counts as no identity; the identity test below relies on that.
EditClientCreatedPrim created(const std::string& path, std::uint64_t entityId) {
    EditClientCreatedPrim prim;
    prim.path = path;
    prim.entityId = entityId;
    return prim;
}

class StructuralOverlayTest : public EditsFixture {
protected:
    // A reference into the store, so a test sees what structural_ changes and can reset the
    // overlay by assigning to it.
    OptimisticOverlay& overlay() { return stageStore_.optimisticOverlay(); }
    StructuralOverlay structural_{stageStore_, mirror_};
};

TEST_F(StructuralOverlayTest, ADeleteOfAnUnansweredInsertLeavesOnlyTheDelete) {
    structural_.recordOptimisticStructuralOperation(add("Cube"));
    structural_.recordOptimisticStructuralOperation(remove("/World/Cube"));
    EXPECT_FALSE(overlay().insertedPaths.contains("/World/Cube"));
    EXPECT_EQ(overlay().deletedPaths.at("/World/Cube"), kUnansweredRevision);
    // The sequence counts recorded operations, not surviving entries: it is 2 although only the
    // delete is left.
    EXPECT_EQ(overlay().structuralSequence, 2u);
}

TEST_F(StructuralOverlayTest, AcknowledgedEntriesGoWithTheFirstStageAtTheirRevision) {
    structural_.recordOptimisticStructuralOperation(add("Cube"));
    structural_.recordOptimisticStructuralOperation(instanceable("/World/Tree", true));
    structural_.acknowledgeOptimisticStructuralOperations({add("Cube"), instanceable("/World/Tree", true)}, 12);
    // The second acknowledgement does not move the insert from 12 to 15; the first revision stays.
    structural_.acknowledgeOptimisticStructuralOperations({add("Cube")}, 15);
    EXPECT_EQ(overlay().insertedPaths.at("/World/Cube").acknowledgedRevision, 12u);

    // keepUncovered changes the overlay it is called on, hence the copies. A stage at 11 is older
    // than the insert's 12 and keeps it, so the same copy can then be asked about 12, which drops
    // it.
    OptimisticOverlay copy = overlay();
    EXPECT_EQ(copy.keepUncovered(11).size(), 1u);
    EXPECT_EQ(copy.keepUncovered(12).size(), 0u);
    copy = overlay();
    EXPECT_EQ(copy.keepUncovered(std::nullopt).size(), 1u);  // no revision: the insert stays
    EXPECT_TRUE(copy.instanceableOverrides.empty());          // but not the acknowledged override
}

TEST_F(StructuralOverlayTest, DiscardKeepsAnOverrideANewerEditChanged) {
    structural_.recordOptimisticStructuralOperation(instanceable("/World/Tree", true));
    structural_.recordOptimisticStructuralOperation(instanceable("/World/Tree", false));
    // The failed edit set true but the entry now holds the newer false, so it is not the failed
    // edit's to remove.
    structural_.discardOptimisticStructuralOperations({instanceable("/World/Tree", true)});
    EXPECT_EQ(overlay().instanceableOverrides.at("/World/Tree").instanceable, false);
    structural_.recordOptimisticStructuralOperation(add("Cube"));
    structural_.recordOptimisticStructuralOperation(remove("/World/Old"));
    structural_.discardOptimisticStructuralOperations({add("Cube"), remove("/World/Old")});
    EXPECT_TRUE(overlay().insertedPaths.empty());
    EXPECT_TRUE(overlay().deletedPaths.empty());
}

// A failed edit takes back only what it put in the overlay: the fields it
// carries for other purposes (a duplicate's source, a delete's own parent
// and name) never reach an entry a later edit made.
TEST_F(StructuralOverlayTest, DiscardLeavesEntriesOtherEditsMade) {
    // The source path is where these fields could mislead a discard: the duplicate inserts
    // /World/Crate_1 but also names /World/Crate, where a later edit may have its own entry.
    const PrimAtomicOperation duplicateCrate = primOp(PrimOperationKind::duplicate, "/World", "Crate_1", "/World/Crate");
    const PrimAtomicOperation moveCrate = primOp(PrimOperationKind::reparent, "/World/Shelf", "Crate", "/World/Crate");
    const PrimAtomicOperation deleteCube = primOp(PrimOperationKind::delete_, "/World", "Cube", "/World/Cube");
    // Each row records the failed edit, then the later ones, and discards only the failed one. In
    // the rename row, the add inserts /World/Cube, the delete swaps that for a deleted entry, and
    // the rename from Box inserts /World/Cube again; discarding the add must leave the rename's
    // insert alone.
    const struct {
        const char* name;
        PrimAtomicOperation failed;
        std::vector<PrimAtomicOperation> later;
        Lines inserted;  // what stays after the failed edit is discarded
        Lines deleted;
        Lines overrides;
    } cases[] = {
        {"a delete of the duplicate's source", duplicateCrate, {remove("/World/Crate")}, {}, {"/World/Crate"}, {}},
        {"an override of the duplicate's source",
         duplicateCrate,
         {instanceable("/World/Crate", false)},
         {},
         {},
         {"/World/Crate"}},
        {"a delete of the moved prim's old path", moveCrate, {remove("/World/Crate")}, {}, {"/World/Crate"}, {}},
        {"a new prim at the deleted path", deleteCube, {add("Cube")}, {"/World/Cube"}, {}, {}},
        {"another prim renamed to the path after a delete",
         add("Cube"),
         {remove("/World/Cube"), primOp(PrimOperationKind::rename, "/World", "Cube", "/World/Box")},
         {"/World/Cube"},
         {},
         {}},
        {"its own entries", deleteCube, {}, {}, {}, {}},
        {"its own insert", duplicateCrate, {}, {}, {}, {}},
    };
    // Generic because the three maps hold different value types; only their paths are compared.
    const auto keys = [](const auto& map) {
        Lines lines;
        for (const auto& [path, value] : map) lines.push_back(path);
        return lines;
    };
    for (const auto& c : cases) {
        // Without the reset, entries kept by one row would show up in the next.
        overlay() = OptimisticOverlay{};
        structural_.recordOptimisticStructuralOperation(c.failed);
        for (const PrimAtomicOperation& operation : c.later) structural_.recordOptimisticStructuralOperation(operation);
        structural_.discardOptimisticStructuralOperations({c.failed});
        EXPECT_EQ(keys(overlay().insertedPaths), c.inserted) << c.name;
        EXPECT_EQ(keys(overlay().deletedPaths), c.deleted) << c.name;
        EXPECT_EQ(keys(overlay().instanceableOverrides), c.overrides) << c.name;
    }
}

TEST_F(StructuralOverlayTest, InsertsReplayInTheOrderRecorded) {
    structural_.recordOptimisticStructuralOperation(add("B"));
    structural_.recordOptimisticStructuralOperation(add("A"));
    Lines order;
    // Going by path would give A before B. The recorded order matters when inserts are replayed,
    // since one may sit below a prim that an earlier one made.
    for (const OptimisticStructuralInsert& insert : overlay().keepUncovered(0)) order.push_back(insert.operation.primName);
    EXPECT_EQ(order, (Lines{"B", "A"}));
}

TEST_F(StructuralOverlayTest, CreatedIdentitiesRepublishOnlyWhatChanged) {
    showStage(stageOf({"/World", "/World/Cube"}, [](UsdPrimDetail& d) { d.entityPath.clear(); }));
    int assignments = 0;
    // Connected after showStage, so the first assignment of the stage is not counted.
    QObject::connect(&stageStore_, &StageStore::stageAssigned, [&] { ++assignments; });
    structural_.applyCreatedPrimIdentities(std::vector<EditClientCreatedPrim>{created("/World/Cube", 0)});
    structural_.applyCreatedPrimIdentities(std::nullopt);
    EXPECT_EQ(assignments, 0);
    structural_.applyCreatedPrimIdentities(std::vector<EditClientCreatedPrim>{created("/World/Cube", 44)});
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(stageStore_.stage().prims[1].entityId, 44u);
    EXPECT_EQ(stageStore_.stage().prims[1].entityPath, "/World/Cube");
    // The same identity again changes nothing, so the stage is not assigned a second time.
    structural_.applyCreatedPrimIdentities(std::vector<EditClientCreatedPrim>{created("/World/Cube", 44)});
    EXPECT_EQ(assignments, 1);
}

TEST_F(StructuralOverlayTest, AcceptedPrimEditsChangeTheMirror) {
    showStage(stageOf({"/World", "/World/A", "/World/B"}));
    // The path list goes from World, A, B to World, A, B, C, then World, Z, B, C, then World, Z,
    // C: an added prim comes last and a renamed one keeps its place.
    structural_.applyAcceptedOperation(add("C"));
    structural_.applyAcceptedOperation(primOp(PrimOperationKind::rename, "/World", "Z", "/World/A"));
    structural_.applyAcceptedOperation(remove("/World/B"));
    structural_.applyAcceptedOperation(instanceable("/World/C", true));  // no mirror effect here
    EXPECT_EQ(detailPaths(stageStore_.stage()), (Lines{"/World", "/World/Z", "/World/C"}));
}

}  // namespace
}  // namespace tovel::editor
