// Prim batches through the model and the scripted stand-in helper: one
// "prims" line when the queue is idle, single edits otherwise, resubmission
// at a moved revision (at most twice), the instance gate, and the failure
// path that reloads the stage.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/tests/scripted_helper_fixture.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

// Tests with a scripted answer call script() before model(), so the replies are in place when the
// first edit leaves. The garden starts at revision 40, the number seen in the first line sent. An
// edit changes the mirror and the overlay at once, while the reply arrives later, so checks placed
// before a wait see the state without an answer.
class PrimBatchesTest : public ScriptedHelperFixture {
protected:
    // Only Tree is instanceable, so Leaf is the one prim here that lies inside an instance and
    // cannot be edited. Cube, Lamp and Box are free to be deleted or copied.
    StageInspection garden() {
        return stageOf({"/World", "/World/Cube", "/World/Lamp", "/World/Box", "/World/Tree", "/World/Tree/Leaf"},
                       [](UsdPrimDetail& d) {
                           if (d.path == "/World/Tree") d.instanceable = true;
                       });
    }
    // Looks at the stage the editor holds, not at the overlay.
    static bool mirrorHas(const EditorModel& editor, const std::string& path) {
        const Lines paths = detailPaths(editor.stage());
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
    // Works only for direct children of /World; a deeper prim such as Leaf needs primOp with its
    // own parent.
    PrimAtomicOperation removal(const std::string& name) {
        return primOp(PrimOperationKind::delete_, "/World", name, "/World/" + name);
    }
};

TEST_F(PrimBatchesTest, AnIdleQueueSendsOneLine) {
    script({reply(true, 41, "Deleted 3 prims")});
    EditorModel& editor = model(garden());
    editor.select({"/World/Cube", "/World/Lamp", "/World/Box"}, false);
    editor.deleteSelectedPrims();
    // Shown before the reply: the mirror lost them, the overlay holds them.
    EXPECT_EQ(detailPaths(editor.stage()), (Lines{"/World", "/World/Tree", "/World/Tree/Leaf"}));
    EXPECT_EQ(editor.optimisticOverlay().deletedPaths.size(), 3u);
    EXPECT_EQ(editor.status(), "Publishing delete 3 prims");
    ASSERT_TRUE(waitForStatus("Deleted 3 prims"));
    ASSERT_EQ(commands().size(), 1u);
    // The fields are tab-separated: the revision the batch was built on, the number of edits, then
    // a kind and a path for each edit in selection order.
    EXPECT_EQ(commands()[0], "prims\t40\t3\tdelete\t/World/Cube\tdelete\t/World/Lamp\tdelete\t/World/Box");
    EXPECT_EQ(editor.revision(), 41u);
    // Acceptance does not clear the overlay entry. It now carries the reply's revision, 41.
    EXPECT_EQ(editor.optimisticOverlay().deletedPaths.at("/World/Box"), 41u);
    EXPECT_EQ(editor.session().selection().primaryPath, "/World");  // the last delete's parent
}

// The second duplicate leaves while the first is in flight: it goes through
// the queue, still under the next free name.
TEST_F(PrimBatchesTest, TwoQuickDuplicatesSendOnePrimsLineEach) {
    // The first reply raises the revision to 41, and the second line must carry that number rather
    // than the 40 that was current when its duplicate was made.
    script({reply(true, 41, "first"), reply(true, 42, "second")});
    EditorModel& editor = model(garden());
    editor.duplicatePrim("/World/Cube");
    editor.duplicatePrim("/World/Cube");
    ASSERT_TRUE(waitForStatus("second"));
    // Cube_1 is already held when the second duplicate picks its name, although no reply has come
    // yet, so the second line asks for Cube_2.
    EXPECT_EQ(commands(), (Lines{"prims\t40\t1\tduplicate\t/World/Cube\t/World\tCube_1",
                                 "prims\t41\t1\tduplicate\t/World/Cube\t/World\tCube_2"}));
    EXPECT_TRUE(mirrorHas(editor, "/World/Cube_1"));
    EXPECT_TRUE(mirrorHas(editor, "/World/Cube_2"));
}

TEST_F(PrimBatchesTest, ABusyQueueTakesTheEditsOneByOne) {
    script({reply(true, 41, "one"), reply(true, 42, "two"), reply(true, 43, "three"), reply(true, 44, "four")});
    EditorModel& editor = model(garden());
    UsdPropertyAtomicOperation property;
    property.primPath = "/World/Cube";
    property.propertyName = "visibility";
    property.value = "invisible";
    // This edit is submitted first and keeps the queue busy. The three removals therefore cannot
    // share a line: one property line and three prims lines make four commands.
    editor.queue(property);
    editor.submitNextOperation();
    editor.submitPrimBatch({removal("Cube"), removal("Lamp"), removal("Box")}, "delete 3 prims", {});
    ASSERT_TRUE(waitForStatus("four"));
    ASSERT_EQ(commands().size(), 4u);
    // Eleven characters cover "prims", the revision and the count with their tabs. The removals
    // leave at 41, 42 and 43, each with a count of 1, as every reply moves the revision on by one.
    EXPECT_EQ(commands()[1].substr(0, 11), "prims\t41\t1\t");
    EXPECT_EQ(commands()[3].substr(0, 11), "prims\t43\t1\t");
}

TEST_F(PrimBatchesTest, ARefusedEditStopsTheWholeBatch) {
    EditorModel& editor = model(garden());
    // A copy by value, so the later comparison is with the stage as it was and not with itself.
    const StageInspection before = editor.stage();
    // Cube alone could be deleted, but Leaf lies inside the instance Tree. The refusal comes
    // before anything is applied, so Cube stays in the mirror and nothing is in flight.
    editor.submitPrimBatch({removal("Cube"), primOp(PrimOperationKind::delete_, "/World/Tree", "Leaf", "/World/Tree/Leaf")},
                           "delete 2 prims", {});
    EXPECT_EQ(editor.status(), "Part of an instance \xe2\x80\x94 disable Instance on Tree to edit");
    EXPECT_EQ(editor.stage(), before);
    EXPECT_TRUE(editor.optimisticOverlay().deletedPaths.empty());
    EXPECT_FALSE(editor.submitInFlight());
}

TEST_F(PrimBatchesTest, ResubmittedWhileTheServerRevisionMovesThenFinal) {
    // A refusal is retried only if its revision is newer than the one sent. In the first row 40 is
    // answered with 41 and 41 with 42, which uses up both retries, so the refusal at 43 is final
    // although the revision moved again.
    const struct {
        const char* name;
        Lines replies;
        Lines revisionsSent;
        const char* status;
    } cases[] = {
        {"moved twice, third final", {reply(false, 41, "stale"), reply(false, 42, "stale"), reply(false, 43, "stale")},
         {"40", "41", "42"}, "Live edit rejected: stale"},
        {"moved once, then accepted", {reply(false, 41, "stale"), reply(true, 42, "Deleted")}, {"40", "41"}, "Deleted"},
        {"same revision: final at once", {reply(false, 40, "refused")}, {"40"}, "Live edit rejected: refused"},
        {"no revision: final at once", {reply(false, 0, "refused")}, {"40"}, "Live edit rejected: refused"},
    };
    for (const auto& c : cases) {
        script(c.replies);
        // The rows share one fixture. Lines left in the record would be counted for the next row,
        // and the last two rows expect the same text, so an old status could pass for a new one.
        std::filesystem::remove(recordFile());
        statuses_.clear();
        EditorModel& editor = model(garden());
        // Read after the model is built, so that only a reload caused by the delete counts.
        const std::uint64_t generation = editor.refreshGeneration();
        editor.deletePrim("/World/Cube");
        ASSERT_TRUE(waitForStatus(c.status)) << c.name;
        ASSERT_TRUE(waitUntilSettled()) << c.name;
        Lines revisions;
        // "prims" and its tab take six characters, so the revision starts at index 6. Taking two
        // characters works because all revisions here have two digits.
        for (const std::string& line : commands()) revisions.push_back(line.substr(6, 2));
        EXPECT_EQ(revisions, c.revisionsSent) << c.name;
        EXPECT_TRUE(editor.operationRetryAttempts().empty()) << c.name;
        // A rejection must both empty the overlay and start a reload; an accepted delete keeps its
        // overlay entry and starts none. One flag therefore decides both checks below.
        const bool rejected = std::string(c.status).rfind("Live edit rejected: ", 0) == 0;
        EXPECT_EQ(editor.optimisticOverlay().deletedPaths.empty(), rejected) << c.name;
        EXPECT_EQ(editor.refreshGeneration() > generation, rejected) << c.name;
    }
}

TEST_F(PrimBatchesTest, AcceptedDuplicatesSelectTheirCopies) {
    script({reply(true, 41, "Duplicated"), reply(true, 42, "Flagged")});
    EditorModel& editor = model(garden());
    editor.duplicatePrim("/World/Cube");
    ASSERT_TRUE(waitForStatus("Duplicated"));
    EXPECT_EQ(editor.session().selection().paths, Lines{"/World/Cube_1"});
    EXPECT_EQ(detailPaths(editor.stage()).back(), "/World/Cube_1");
    // The last edit flags instancing: nothing to select.
    editor.submitPrimBatch({primOp(PrimOperationKind::setInstanceable, "/", "_", "/World/Lamp", true)}, "flag", {});
    ASSERT_TRUE(waitForStatus("Flagged"));
    EXPECT_EQ(editor.session().selection().paths, Lines{"/World/Cube_1"});
}

// The helper exits after the server may have applied the batch: it is not
// sent again; the optimistic prims go and the stage is reloaded.
TEST_F(PrimBatchesTest, AFailedBatchIsNotResentAndReloadsTheStage) {
    // The second reply is there to be left unused: a resend would consume it and show "Duplicated
    // again".
    script({"EXIT 9", reply(true, 41, "Duplicated again")});
    EditorModel& editor = model(garden());
    const std::uint64_t generation = editor.refreshGeneration();
    editor.duplicatePrim("/World/Cube");
    EXPECT_TRUE(editor.optimisticOverlay().insertedPaths.contains("/World/Cube_1"));
    // Searches all statuses recorded so far, and only by their beginning, so neither a later
    // status nor the rest of the failure text matters.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(statuses_.begin(), statuses_.end(),
                           [](const std::string& s) { return s.rfind("Live edit failed: ", 0) == 0; });
    }));
    EXPECT_TRUE(editor.optimisticOverlay().insertedPaths.empty());
    // The name held for the copy is given up together with its overlay entry.
    EXPECT_TRUE(editor.pendingDuplicatePrimPaths().empty());
    EXPECT_GT(editor.refreshGeneration(), generation);
    EXPECT_EQ(commands().size(), 1u);
    EXPECT_FALSE(sawStatus("Duplicated again"));
}

}  // namespace
}  // namespace tovel::editor
