// The first reply handling: the revision an accepted reply leaves, the
// follow-up refresh each family asks for and when, what a rejection or a
// failure says and undoes, and the queue moving on after each.

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// Hands prepared replies directly to the model's reply handler, each with the operation it
// answers, and checks what is left: revision, status text, refreshes, simulation command and
// waiting edits. The operation matters as much as the reply, since its family and kind decide
// which refresh follows and what a rejection undoes. The table tests make a new model for each
// row, so nothing carries over between rows. Delayed work runs only when a test advances
// scheduler_, which lets the exact moment of a refresh be checked.
EditClientResponse accepted(std::uint64_t revision, std::string message = "operations applied") {
    return {true, revision, std::move(message), std::nullopt};
}

// Fills the same fields for whichever kind is asked for, so that rows built with it differ only in
// the kind.
PrimAtomicOperation primEdit(PrimOperationKind kind) {
    PrimAtomicOperation operation;
    operation.kind = kind;
    operation.parentPath = "/World";
    operation.primName = "Box";
    operation.primitiveKind = "Cube";
    operation.sourcePath = "/World/Old";
    return operation;
}

class SubmitRepliesTest : public ModelFixture {};

TEST_F(SubmitRepliesTest, AcceptedRevisions) {
    auto model = makeModel();
    model->setRevision(60);
    const ComponentAtomicOperation light{ComponentOperationKind::set, "/World/Lamp", "Light", "intensity", "2"};
    model->handleSubmitResponse(accepted(0), light);
    EXPECT_EQ(model->revision(), 61u);  // none named: one more
    model->handleSubmitResponse(accepted(57), light);
    // A rule that let the revision only grow would keep 61 here.
    EXPECT_EQ(model->revision(), 57u);  // as named, even below
    EXPECT_EQ(model->status(), "operations applied");
}

// An edit placing what an import reported, or creating a scene asset,
// keeps its own report; one without says what the helper said; a
// rejection still says what went wrong.
TEST_F(SubmitRepliesTest, AnEditCarryingItsReportKeepsIt) {
    PrimAtomicOperation placement = primEdit(PrimOperationKind::reference);
    // The report travels on the operation itself, so the reply handler needs no other record of
    // what the edit was for.
    placement.acceptedStatus = "Uploaded Crate.usda";
    AssetAtomicOperation creation{AssetOperationKind::replace, "Material2", "material", "", ""};
    creation.acceptedStatus = "Created Material2";
    const struct {
        const char* what;
        AtomicOperation reported;
        AtomicOperation plain;
        std::string status;
        std::string rejected;  // empty: any text naming the helper's reason
    } rows[] = {
        {"placement", placement, primEdit(PrimOperationKind::reference), "Uploaded Crate.usda",
         "Live edit rejected: no such parent"},
        {"creation", creation, AssetAtomicOperation{AssetOperationKind::replace, "Material", "material", "", ""},
         "Created Material2", ""},
    };
    // The three replies of a row go to one model on purpose of order: the plain edit comes second
    // to show that the first report is not reused, and the rejection comes last, carrying the
    // reported operation again, to show that its report does not hide the reason.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto model = makeModel();
        model->handleSubmitResponse(accepted(5), row.reported);
        EXPECT_EQ(model->status(), row.status);
        model->handleSubmitResponse(accepted(6), row.plain);
        EXPECT_EQ(model->status(), "operations applied");
        model->handleSubmitResponse({false, 0, "no such parent", std::nullopt}, row.reported);
        if (!row.rejected.empty()) {
            EXPECT_EQ(model->status(), row.rejected);
        }
        // Checked for both rows; for the creation it is the only demand on the rejection text.
        EXPECT_NE(model->status().find("no such parent"), std::string::npos) << model->status();
    }
}

// A simulation play held back for the edits goes when the queue is idle
// after a reply; a pause held back is only dropped; a refusal drops a
// waiting play; while edits wait, nothing starts.
TEST_F(SubmitRepliesTest, AHeldBackPlayStartsOnlyOnceTheQueueIsIdle) {
    const ComponentAtomicOperation light{ComponentOperationKind::set, "/World/Lamp", "Light", "intensity", "2"};
    // Not a property write: its refusal is final, never retried.
    const AssetAtomicOperation asset{AssetOperationKind::replace, "Material2", "material", "", ""};
    const struct {
        const char* what;
        // The held-back request: true is a waiting play, false a waiting pause.
        bool held;
        AtomicOperation operation;
        EditClientResponse reply;
        EditorSimulationState state;
        bool reset;
        // Counts the commands issued. Only the accepted play issues one, giving 1; a dropped
        // request leaves 0 and the stopped state.
        std::uint64_t serial;
    } rows[] = {
        {"play, accepted", true, light, accepted(5), EditorSimulationState::playing, true, 1},
        {"pause, accepted", false, light, accepted(5), EditorSimulationState::stopped, false, 0},
        {"play, rejected", true, asset, {false, 0, "no such asset", std::nullopt}, EditorSimulationState::stopped, false,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto model = makeModel();
        model->setDeferredEditorSimulationPlaying(row.held);
        model->handleSubmitResponse(row.reply, row.operation);
        // The request is cleared in every row, whether it was carried out or dropped, so it cannot
        // fire after a later reply.
        EXPECT_FALSE(model->deferredEditorSimulationPlaying().has_value());
        const EditorSimulationSnapshot& snapshot = model->simulationPresentation().snapshot();
        EXPECT_EQ(snapshot.state, row.state);
        EXPECT_EQ(snapshot.reset, row.reset);
        EXPECT_EQ(snapshot.commandSerial, row.serial);
    }

    auto model = makeModel();
    // Being set is what holds the queue: even an empty set of identifiers keeps the edit below
    // waiting.
    model->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});  // holds the queue
    ASSERT_TRUE(model->queue(light));
    model->setDeferredEditorSimulationPlaying(true);
    model->handleSubmitResponse(accepted(5), light);
    // Asked once more directly, since neither the reply nor this call may start the play while the
    // light edit waits. The request must survive both, or the play would be lost.
    model->applyDeferredEditorSimulationIfReady();
    EXPECT_EQ(model->deferredEditorSimulationPlaying(), std::optional<bool>(true));
    EXPECT_EQ(model->simulationPresentation().snapshot().commandSerial, 0u);
}

TEST_F(SubmitRepliesTest, FollowUpRefreshByFamily) {
    // Only the kind is set on these two, which is enough: the kind decides between no refresh for
    // an active layer and one at once for a mute.
    LayerAtomicOperation active;
    active.kind = LayerOperationKind::active;
    LayerAtomicOperation mute;
    mute.kind = LayerOperationKind::mute;
    // Component edits differ by component: a Script property asks for a late refresh and a Light
    // property for none, although both are plain set operations.
    const struct {
        const char* what;
        AtomicOperation operation;
        std::optional<std::uint64_t> delay;  // none: no refresh; 0: at once
    } rows[] = {
        {"prim add", primEdit(PrimOperationKind::add), 2'000'000'000},
        {"prim reset", primEdit(PrimOperationKind::reset), 0},
        {"prim instanceable", primEdit(PrimOperationKind::setInstanceable), 250'000'000},
        {"script property", ComponentAtomicOperation{ComponentOperationKind::set, "/W", "Script", "speed", "1"},
         2'000'000'000},
        {"light property", ComponentAtomicOperation{ComponentOperationKind::set, "/W", "Light", "intensity", "1"},
         std::nullopt},
        {"active layer", active, std::nullopt},
        {"layer mute", mute, 0},
        {"usd property", UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/W", "size", "2"}, 0},
        {"asset", AssetAtomicOperation{AssetOperationKind::remove, "Tree", "", "", ""}, 0},
        {"history", HistoryAtomicOperation{HistoryOperationKind::undo}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto model = makeModel();
        // Read before the reply, so the difference afterwards is the number of refreshes the reply
        // caused.
        const std::uint64_t before = model->refreshGeneration();
        model->handleSubmitResponse(accepted(5), row.operation);
        if (row.delay && *row.delay == 0) {
            EXPECT_EQ(model->refreshGeneration(), before + 1);
            continue;
        }
        EXPECT_EQ(model->refreshGeneration(), before);
        if (!row.delay) {
            // Goes well past the longest delay in the table, 2'000'000'000, so a refresh wrongly
            // scheduled with one of those delays would show.
            scheduler_.advance(5'000'000'000);
            EXPECT_EQ(model->refreshGeneration(), before);
            continue;
        }
        // Tests the delay from both sides. For 250'000'000 the clock first moves 249'000'000 and
        // nothing may happen; the last 1'000'000 reaches the delay exactly and one refresh must
        // start.
        scheduler_.advance(*row.delay - 1'000'000);
        EXPECT_EQ(model->refreshGeneration(), before);
        scheduler_.advance(1'000'000);
        EXPECT_EQ(model->refreshGeneration(), before + 1);
    }
}

TEST_F(SubmitRepliesTest, RejectionsAndFailuresSayWhyAndUndoThePane) {
    auto model = makeModel();
    StageInspection stage;
    stage.usdLayersEnabled = true;
    stage.layers.push_back(UsdLayerInfo{"A.usda", "A", "", std::nullopt, false, false, true, std::nullopt});
    model->setStage(stage);
    // Empties the pane as if the layer were already gone, while the stage still lists it. The
    // rejection has to bring the pane back to the stage's layers.
    model->stageStore().setLayerPaneLayers({});
    LayerAtomicOperation remove;
    remove.kind = LayerOperationKind::remove;
    remove.identifier = "A.usda";
    // A rejection naming revision 0 leaves 9 as it is, unlike an accepted reply, which would count
    // on to 10. A rejection that does name one, 12, is followed.
    model->setRevision(9);
    model->handleSubmitResponse(EditClientResponse{false, 0, "layer is locked", std::nullopt}, remove);
    EXPECT_EQ(model->status(), "Live edit rejected: layer is locked");
    EXPECT_EQ(model->layerPaneLayers(), stage.layers);
    EXPECT_EQ(model->revision(), 9u);
    model->handleSubmitResponse(EditClientResponse{false, 12, "stale", std::nullopt}, remove);
    EXPECT_EQ(model->revision(), 12u);

    // A failure comes as an error without a reply, so there is no revision to take over. The
    // submission must still end, or the edits behind it could not go out.
    model->handleSubmitFailure(EditorError(EditorErrorCode::helperStopped, "The edit helper stopped"));
    EXPECT_EQ(model->status(), "Live edit failed: The edit helper stopped");
    EXPECT_FALSE(model->submitInFlight());
}

TEST_F(SubmitRepliesTest, AnAcceptedLayerAddHoldsTheQueueUntilTheLayerShows) {
    auto model = makeModel();
    StageInspection stage;
    // The one layer present before the add. Its identifier is what gets remembered, so that a
    // layer outside that set can later be told as the new one.
    stage.layers.push_back(UsdLayerInfo{"Root.usda", "Root", "", std::nullopt, true, false, true, std::nullopt});
    model->setStage(stage);
    LayerAtomicOperation add;
    add.kind = LayerOperationKind::add;
    add.name = "Props";
    model->handleSubmitResponse(accepted(3), add);
    EXPECT_EQ(model->editQueue().pendingAddedLayerActivationPreviousIdentifiers(),
              std::set<std::string>{"Root.usda"});
    model->queue(ComponentAtomicOperation{ComponentOperationKind::set, "/W", "Light", "intensity", "1"});
    // The light edit has nothing to do with layers and is still held: the wait applies to the
    // queue as a whole, and the status says so.
    model->submitNextOperation();
    EXPECT_EQ(model->status(), "Waiting for added layer");
}

}  // namespace
}  // namespace tovel::editor
