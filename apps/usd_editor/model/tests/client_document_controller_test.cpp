// Building and publishing the client document: requests within the
// coalescing delay make one build, a build overtaken while on the builder's
// thread is never published, only a stage change rebuilds the stage index,
// and the created assets the stage does not list yet ride along. Structural
// edits made on the stage in place show the rows a fresh load of the same
// stage shows, in the patch and in the rebuild that follows it.

#include <algorithm>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/document/client_document_controller.hpp"
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

constexpr int kWaitCap = 60000;  // a cap on waiting for the builder, never a margin

// The prims get a path and nothing else, and rootPrims stays empty. That is enough to count what
// the stage index holds, but hierarchy rows need loadedStage below.
StageInspection stageNamed(const std::string& uri, std::vector<std::string> primPaths = {}) {
    StageInspection stage;
    stage.sceneUri = uri;
    for (auto& path : primPaths) {
        UsdPrimDetail prim;
        prim.path = std::move(path);
        stage.prims.push_back(std::move(prim));
    }
    return stage;
}

// The order of the members matters. Each is built from ones declared above it, and they are
// destroyed in reverse, so the controller goes first while the stores, the scheduler and the
// builder's queue it refers to still exist.
class ClientDocumentControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApplication();
        // Published before the test body runs, so there is a document to start from and spies made
        // in a test do not count this one.
        controller_.publishInitialDocument();
    }
    // Runs the coalescing delay and waits for the publication.
    void publishNow() {
        // The spy has to exist before the delay runs out. Its wait() turns the event loop, through
        // which the finished build comes back from the builder's thread, and it counts just the
        // signals that arrive during the wait. The ASSERT leaves this helper alone; a test whose
        // wait failed goes on to its next line.
        QSignalSpy published(&document_, &EditorClientDocumentState::snapshotChanged);
        scheduler_.advance(ClientDocumentController::kCoalescingDelay);
        ASSERT_TRUE(published.wait(kWaitCap));
    }

    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    CapturedLog log_;
    EditorLog editorLog_{log_.sink(), clock_, true, false};
    WorkQueue builder_;
    QObject owner_;
    StageStore stage_{scheduler_, 1};
    ProjectStore project_{EditorConfiguration{}};
    PendingAssetsStore pending_{clock_};
    EditorClientDocumentState document_;
    EditorPresentationStore presentation_;
    EditorSessionState session_{&owner_};
    SelectionController selection_{{stage_, document_, session_, presentation_}, clock_};
    ClientDocumentController controller_{{stage_, project_, pending_, document_, presentation_},
                                         {scheduler_, clock_, builder_, editorLog_},
                                         selection_};
};

TEST_F(ClientDocumentControllerTest, RequestsWithinTheDelayMakeOneBuildOfTheLatestState) {
    QSignalSpy published(&document_, &EditorClientDocumentState::snapshotChanged);
    stage_.setStage(stageNamed("first"));
    controller_.scheduleClientDocumentRebuild(true, false);
    // One tick short of the delay, so the first request is still waiting when the second arrives.
    scheduler_.advance(ClientDocumentController::kCoalescingDelay - 1);
    stage_.setStage(stageNamed("second"));
    controller_.scheduleClientDocumentRebuild(false, true);
    // The second request joined the waiting task instead of adding another. publishNow then
    // advances by the full delay, which is enough whether or not the second request started the
    // delay over.
    EXPECT_EQ(scheduler_.pending(), 1u);
    publishNow();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(document_.snapshot()->stage.sceneUri, "second");
    // The generation counts requests, not builds: two requests were made, so the single build
    // reports 2. The space that ends the prefix keeps a generation such as 20 from matching.
    const auto lines = log_.linesStartingWith("Vorn project timing: client document ready generation=2 ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" prims=0 assets=0"), std::string::npos) << lines[0];
}

TEST_F(ClientDocumentControllerTest, ABuildOvertakenOnTheBuildersThreadIsDropped) {
    QSignalSpy published(&document_, &EditorClientDocumentState::snapshotChanged);
    stage_.setStage(stageNamed("overtaken"));
    controller_.scheduleClientDocumentRebuild(true, false);
    scheduler_.advance(ClientDocumentController::kCoalescingDelay);  // on the builder's thread now
    // The event loop does not turn between the advance above and publishNow below. The first
    // result therefore can't be taken in before the second request is made, however quickly the
    // builder finishes.
    stage_.setStage(stageNamed("latest"));
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    // The builder runs in order: the overtaken build came back first and was dropped.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(document_.snapshot()->stage.sceneUri, "latest");
    // Two requests, two generations. The first build comes back carrying 1 when the controller is
    // already at 2, and that is how it is known to be overtaken.
    EXPECT_EQ(controller_.clientDocumentBuildGeneration(), 2u);
}

// The window's thread hands the documents a publication replaces to the
// builder's thread to be freed: none may be kept past that.
TEST_F(ClientDocumentControllerTest, TheDocumentsAPublicationReplacesAreLetGo) {
    stage_.setStage(stageNamed("a", {"/World", "/World/A"}));
    controller_.scheduleClientDocumentRebuild(true, true);
    publishNow();
    // Weak pointers watch the documents without keeping them alive; a SnapshotPointer held here
    // would make the check below fail by itself.
    std::vector<std::weak_ptr<const EditorClientDocumentSnapshot>> replaced{document_.snapshot()};
    stage_.setStage(stageNamed("a", {"/World", "/World/A", "/World/B"}));
    // The patch is published within the call, with no delay and no trip to the builder, so the
    // next line already reads the patched document.
    controller_.publishStructuralClientDocumentPatch();
    replaced.emplace_back(document_.snapshot());
    controller_.scheduleClientDocumentRebuild(true, false);  // as the stage's change asks
    publishNow();
    const SnapshotPointer shown = document_.snapshot();
    ASSERT_NE(shown->prim("/World/B"), nullptr);
    std::promise<void> drained;
    // The queue runs its tasks in order, so once this one has run, whatever the publication posted
    // before it has been done, the freeing of the old documents included. Posting it before
    // publishNow would prove nothing.
    builder_.post([&drained] { drained.set_value(); });
    drained.get_future().wait();
    for (std::size_t i = 0; i < replaced.size(); ++i) EXPECT_TRUE(replaced[i].expired()) << "document " << i;
    EXPECT_EQ(stage_.primsByPath().size(), 3u);
    // The projections hold a document too. One still pointing at an older document would keep it
    // alive.
    EXPECT_EQ(document_.hierarchyProjection().snapshot(), shown);
    EXPECT_EQ(document_.projectProjection().snapshot(), shown);
}

TEST_F(ClientDocumentControllerTest, OnlyAStageChangeRebuildsTheStageIndex) {
    stage_.setStage(stageNamed("a", {"/World", "/World/A"}));
    // The first argument says the stage changed, the second that something else did. With the
    // first false a document is still published, but the stage index stays empty although the
    // stage already has two prims.
    controller_.scheduleClientDocumentRebuild(false, true);
    publishNow();
    EXPECT_TRUE(stage_.primsByPath().empty());
    EXPECT_EQ(session_.sceneSelection().primaryPath(), "");
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    EXPECT_EQ(stage_.primsByPath().size(), 2u);
    // The stage index is followed by the selection.
    EXPECT_EQ(session_.sceneSelection().primaryPath(), "/World");
}

TEST_F(ClientDocumentControllerTest, CreatedAssetsTheStageDoesNotListRideAlong) {
    UsdAsset material;
    material.path = "/World/Looks/New";
    material.kind = "material";
    pending_.addPendingCreatedAsset(material);
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    // The pending asset is merged into the document during the build.
    EXPECT_EQ(document_.snapshot()->materialAssets.size(), 1u);
    EXPECT_TRUE(stage_.stage().assets.empty());  // the shown stage itself is left as it is
    // Once the stage lists it, the stage index rebuild forgets the pending one.
    StageInspection listed = stageNamed("listed");
    listed.assets.push_back(material);
    stage_.setStage(listed);
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    EXPECT_TRUE(pending_.activePendingCreatedAssets().empty());
    // Still one: the asset was both pending and listed by the stage, and it must not show twice.
    EXPECT_EQ(document_.snapshot()->materialAssets.size(), 1u);
}

// The stage a fresh load gives for these prims, each after its parent and
// listed among its siblings in the order given.
StageInspection loadedStage(const std::vector<std::string>& paths) {
    StageInspection stage;
    for (const std::string& path : paths) {
        // For "/World/A" the last slash is at 6, giving the name "A" and the parent "/World". For
        // "/World" it is at 0, where the part before it would be empty, so the parent is written
        // as "/".
        const std::size_t slash = path.rfind('/');
        UsdPrimDetail detail;
        detail.path = path;
        detail.name = path.substr(slash + 1);
        detail.parent = slash == 0 ? "/" : path.substr(0, slash);
        detail.typeName = "Xform";
        // The entity path equals the prim path and the entity id keeps its default; the identity
        // test sets the id where it needs one.
        detail.entityPath = path;
        stage.prims.push_back(detail);
        UsdPrimNode node;
        node.path = path;
        node.name = detail.name;
        node.parent = detail.parent;
        node.typeName = "Xform";
        // Walks down from the roots to the list the node belongs in. For "/World/A/B" the parent
        // is "/World/A": the step into World's children is taken because the parent starts with
        // "/World/", the next into A's children because A is the parent itself, and B is appended
        // there.
        SharedList<UsdPrimNode>* siblings = &stage.rootPrims;
        while (!siblings->empty() && detail.parent != "/") {
            const auto holder = std::find_if(siblings->begin(), siblings->end(), [&](const UsdPrimNode& each) {
                // The added slash makes the prefix match whole names; without it "/World/A" would
                // pass for an ancestor of "/World/AB".
                return detail.parent == each.path || detail.parent.starts_with(each.path + "/");
            });
            // The usual end of the walk when the parent already has children: none of them is the
            // parent or above it, so this is the list to append to.
            if (holder == siblings->end()) break;
            siblings = &siblings->edit(static_cast<std::size_t>(holder - siblings->begin())).children;
        }
        siblings->push_back(std::move(node));
    }
    return stage;
}

// What the hierarchy draws from a document, walked from the roots through
// the node index: each row with its parent and the prim its path names.
std::vector<std::string> hierarchyRows(const EditorClientDocumentSnapshot& snapshot) {
    std::vector<std::string> rows;
    std::vector<const UsdPrimNode*> stack;
    // The walk keeps its own stack. Roots and children are pushed last to first so that they pop
    // first to last, and the rows come out as the tree reads from top to bottom. A changed order
    // of siblings therefore counts as a difference.
    for (auto root = snapshot.stage.rootPrims.rbegin(); root != snapshot.stage.rootPrims.rend(); ++root) {
        stack.push_back(snapshot.hierarchyNodesByPath.find(root->path));
    }
    while (!stack.empty()) {
        const UsdPrimNode* node = stack.back();
        stack.pop_back();
        // A path the node index lacks was pushed as null. It becomes a row of its own, so the gap
        // shows up as a mismatch with the fresh document instead of a crash.
        if (node == nullptr) {
            rows.emplace_back("unindexed node");
            continue;
        }
        // The prim table is a second index, looked up by the node's path. A row reads "/World/A in
        // /World names A", or "names nothing" when the tables disagree.
        const UsdPrimDetail* prim = snapshot.prim(node->path);
        rows.push_back(node->path + " in " + node->parent + " names " +
                       (prim == nullptr ? std::string("nothing") : prim->name));
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            // Children are looked up again by path instead of followed in place, so an index entry
            // left at an old version of a node shows in the rows.
            stack.push_back(snapshot.hierarchyNodesByPath.find(child->path));
        }
    }
    return rows;
}

// A template because the store's index and the document's table are different types. Sorting takes
// out their order of iteration, so the comparison is about which paths are present.
template <class Prims>
std::vector<std::string> indexedPaths(const Prims& prims) {
    std::vector<std::string> paths;
    for (const auto& [path, prim] : prims) paths.emplace_back(path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

PrimAtomicOperation addPrim(std::string parentPath, std::string primName) {
    PrimAtomicOperation operation;
    operation.kind = PrimOperationKind::add;
    operation.parentPath = std::move(parentPath);
    operation.primName = std::move(primName);
    return operation;
}

TEST_F(ClientDocumentControllerTest, StructuralEditsInPlaceShowWhatAFreshLoadShows) {
    // The editor's wiring: every assignment of the stage asks for a rebuild.
    QObject::connect(&stage_, &StageStore::stageAssigned, &owner_,
                     [this] { controller_.scheduleClientDocumentRebuild(true, false); });
    const std::vector<std::string> base{"/World", "/World/A", "/World/A/B", "/World/C"};
    stage_.setStage(loadedStage(base));
    publishNow();
    // One mirror serves the whole run and the steps build on each other, each starting from the
    // stage the step before it left.
    LocalStageMirror mirror(stage_, {});
    struct Step {
        const char* edit;
        std::function<void()> apply;
        std::vector<std::string> loaded;
    };
    // Each list is the whole stage expected after its step, not the change alone. An added prim
    // comes after its existing siblings: New follows B under A. The last step moves A under C as
    // Moved, so it lands after Other, and B follows it to "/World/C/Moved/B".
    const std::vector<Step> steps{
        {"an add from the menu", [&] { mirror.insertPrimInLocalStage(addPrim("/World/A", "New")); },
         {"/World", "/World/A", "/World/A/B", "/World/A/New", "/World/C"}},
        {"another client's add", [&] { mirror.insertPrimInLocalStage(addPrim("/World/C", "Other")); },
         {"/World", "/World/A", "/World/A/B", "/World/A/New", "/World/C", "/World/C/Other"}},
        {"the undo of the first add", [&] { mirror.removePrimFromLocalStage("/World/A/New"); },
         {"/World", "/World/A", "/World/A/B", "/World/C", "/World/C/Other"}},
        {"a rename with the subtree", [&] { mirror.movePrimInLocalStage("/World/A", "/World/C", "Moved"); },
         {"/World", "/World/C", "/World/C/Other", "/World/C/Moved", "/World/C/Moved/B"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.edit);
        // The expected document is built from the listed paths and owes nothing to the store, the
        // mirror or the controller.
        const EditorClientDocumentSnapshot fresh = makeSnapshot(loadedStage(step.loaded), {});
        step.apply();
        // The patch is compared before the clock moves, so the rows seen are the patch's own. The
        // rebuild asked for by the stage's change is still waiting and is let through by
        // publishNow below.
        controller_.publishStructuralClientDocumentPatch();
        EXPECT_EQ(hierarchyRows(*document_.snapshot()), hierarchyRows(fresh)) << "patch";
        EXPECT_EQ(indexedPaths(stage_.primsByPath()), indexedPaths(fresh.primsByPath)) << "patch";
        publishNow();
        EXPECT_EQ(hierarchyRows(*document_.snapshot()), hierarchyRows(fresh)) << "rebuild";
        EXPECT_EQ(indexedPaths(stage_.primsByPath()), indexedPaths(fresh.primsByPath)) << "rebuild";
    }
}

TEST_F(ClientDocumentControllerTest, ARebuildAfterAStructuralPatchSeesLaterStageChanges) {
    QObject::connect(&stage_, &StageStore::stageAssigned, &owner_,
                     [this] { controller_.scheduleClientDocumentRebuild(true, false); });
    stage_.setStage(loadedStage({"/World", "/World/A"}));
    publishNow();
    LocalStageMirror mirror(stage_, {});
    mirror.insertPrimInLocalStage(addPrim("/World", "New"));
    controller_.publishStructuralClientDocumentPatch();
    // Changed after the patch and before the rebuild runs: the rebuild must
    // read the stage as it is now, not the one the patch published.
    mirror.insertPrimInLocalStage(addPrim("/World/A", "Later"));
    publishNow();
    // Both adds are expected, although the published patch knew of New alone. A rebuild that
    // reused the patched document's stage would lack Later.
    const EditorClientDocumentSnapshot fresh =
        makeSnapshot(loadedStage({"/World", "/World/A", "/World/A/Later", "/World/New"}), {});
    EXPECT_EQ(hierarchyRows(*document_.snapshot()), hierarchyRows(fresh));
    EXPECT_EQ(indexedPaths(stage_.primsByPath()), indexedPaths(fresh.primsByPath));
}

// Each prim's key with the entity it stands for.
std::string identity(std::string_view key, const UsdPrimDetail& prim) {
    return std::string(key) + " is " + prim.entityPath + " #" + std::to_string(prim.entityId);
}

// The document's table holds entries that point to a prim, while the store's index below holds the
// prims themselves. Both overloads give the same rows, so the two can be compared.
std::vector<std::string> identities(const PrimTable& table) {
    std::vector<std::string> rows;
    for (const auto& [key, hit] : table) rows.push_back(identity(key, *hit.prim));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> identities(const StagePrimIndex& index) {
    std::vector<std::string> rows;
    for (const auto& [path, prim] : index) rows.push_back(identity(path, prim));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The server's acceptance of an add gives the created prim its identity
// after the patch showed it: the rebuild that follows, whether it starts
// from the patched document's stage or copies the store's, shows what a
// fresh load of the accepted scene shows.
TEST_F(ClientDocumentControllerTest, TheRebuildAfterAnAcceptedAddShowsTheCreatedPrimsIdentity) {
    QObject::connect(&stage_, &StageStore::stageAssigned, &owner_,
                     [this] { controller_.scheduleClientDocumentRebuild(true, false); });
    // What happens between the patch and the last rebuild, the stage expected afterwards, and the
    // id New should end up with; 0 means it gets none.
    struct Case {
        const char* name;
        std::function<void(LocalStageMirror&)> afterPatch;
        std::vector<std::string> loaded;
        std::uint64_t entityId;
    };
    const auto accept = [this](std::uint64_t id) {
        // An acceptance names the prim by its path and gives it an id. It has to lead to another
        // rebuild by itself: in the cases that publish first, no other request is left for the
        // next publishNow to wait on.
        stage_.giveCreatedPrimsIdentities({{"/World/New", id}});
    };
    const std::vector<Case> cases{
        {"one acceptance", [&](LocalStageMirror&) { accept(7); }, {"/World", "/World/A", "/World/New"}, 7},
        {"two acceptances, the later holds", [&](LocalStageMirror&) { accept(7); accept(9); },
         {"/World", "/World/A", "/World/New"}, 9},
        {"an acceptance, then another add",
         [&](LocalStageMirror& mirror) {
             accept(7);
             mirror.insertPrimInLocalStage(addPrim("/World/A", "Later"));
         },
         {"/World", "/World/A", "/World/A/Later", "/World/New"}, 7},
        {"another add, then an acceptance",
         [&](LocalStageMirror& mirror) {
             mirror.insertPrimInLocalStage(addPrim("/World/A", "Later"));
             accept(7);
         },
         {"/World", "/World/A", "/World/A/Later", "/World/New"}, 7},
        {"a rebuild, then an acceptance",
         [&](LocalStageMirror&) {
             // Publishing here uses up the rebuild the add asked for, so the acceptance meets a
             // stage that a rebuild has already taken in.
             publishNow();
             accept(7);
         },
         {"/World", "/World/A", "/World/New"}, 7},
        {"a rebuild after each of two acceptances",
         [&](LocalStageMirror&) {
             publishNow();
             accept(7);
             // The publication between the two ids makes 9 replace a 7 that was already shown, not
             // one still waiting for its rebuild.
             publishNow();
             accept(9);
         },
         {"/World", "/World/A", "/World/New"}, 9},
        {"a rebuild, an acceptance, then another add",
         [&](LocalStageMirror& mirror) {
             publishNow();
             accept(7);
             mirror.insertPrimInLocalStage(addPrim("/World/A", "Later"));
         },
         {"/World", "/World/A", "/World/A/Later", "/World/New"}, 7},
        {"an acceptance naming no prim of the stage", [&](LocalStageMirror&) {
             // A path the stage does not have must change nothing. The rebuild the add asked for
             // still brings the publication the test waits on.
             stage_.giveCreatedPrimsIdentities({{"/World/Gone", 5}});
         },
         {"/World", "/World/A", "/World/New"}, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Assigning a new stage drops what the case before left behind, ids included, and a new
        // mirror is made for it below.
        stage_.setStage(loadedStage({"/World", "/World/A"}));
        publishNow();
        LocalStageMirror mirror(stage_, {});
        mirror.insertPrimInLocalStage(addPrim("/World", "New"));
        controller_.publishStructuralClientDocumentPatch();
        each.afterPatch(mirror);
        publishNow();
        StageInspection accepted = loadedStage(each.loaded);
        for (std::size_t i = 0; i < accepted.prims.size(); ++i) {
            // The fresh stage starts with default ids, and New alone is given the expected one. An
            // id that reached another prim would show as a difference.
            if (accepted.prims[i].path == "/World/New" && each.entityId != 0) accepted.prims.edit(i).entityId = each.entityId;
        }
        const EditorClientDocumentSnapshot fresh = makeSnapshot(accepted, {});
        EXPECT_EQ(hierarchyRows(*document_.snapshot()), hierarchyRows(fresh));
        // The document state keeps this snapshot alive, so the reference holds until the next
        // publication; none happens before the loop comes round.
        const EditorClientDocumentSnapshot& shown = *document_.snapshot();
        // The identity is checked in three places: the document's tables by path and by entity
        // path, and the store's own index. An update that missed one of them would leave that one
        // showing the old id.
        EXPECT_EQ(identities(shown.primsByPath), identities(fresh.primsByPath));
        EXPECT_EQ(identities(shown.primsByEntityPath),
                  identities(fresh.primsByEntityPath));
        EXPECT_EQ(identities(stage_.primsByPath()), identities(fresh.primsByPath));
    }
}

TEST(ClientDocumentControllerLifetime, TheCoalescingTaskDiesWithTheController) {
    qtTestApplication();
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    EditorLog log({}, clock, false, false);
    WorkQueue builder;
    QObject owner;
    StageStore stage(scheduler, 1);
    ProjectStore project{EditorConfiguration{}};
    PendingAssetsStore pending(clock);
    EditorClientDocumentState document;
    EditorPresentationStore presentation;
    EditorSessionState session(&owner);
    SelectionController selection({stage, document, session, presentation}, clock);
    {
        // An inner scope ends the controller while the scheduler lives on, which the fixture's
        // members could not show.
        ClientDocumentController controller({stage, project, pending, document, presentation},
                                            {scheduler, clock, builder, log}, selection);
        controller.scheduleClientDocumentRebuild(true, true);
        // Shows that a task really was waiting; without this, the 0 below could also mean that
        // none was ever scheduled.
        EXPECT_EQ(scheduler.pending(), 1u);
    }
    // The controller takes its waiting task back when it is destroyed. One left behind would run
    // against a controller that is gone as soon as the time was advanced.
    EXPECT_EQ(scheduler.pending(), 0u);
}

}  // namespace
}  // namespace tovel::editor
