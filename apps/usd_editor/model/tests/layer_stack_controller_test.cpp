// The layer pane's operations on a model whose stage has a layer stack:
// moves from a dropped row, refusals, the status texts of queued layer
// edits, the active layer (default, reconciliation, muting, overrides, an
// added layer) and the confirmations.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// The name and the identifier differ by the suffix, so "A" gives the name A and the identifier
// A.usda. Status texts and questions show the first, while the active layer and the stored
// preference use the second.
UsdLayerInfo layer(std::string identifier, bool root = false, bool writable = true, bool muted = false,
                   bool system = false) {
    UsdLayerInfo info;
    info.name = identifier;
    info.identifier = identifier + ".usda";
    info.root = root;
    info.writable = writable;
    info.muted = muted;
    // Assigned only when asked for, so an ordinary layer keeps whatever default the field has.
    if (system) info.system = true;
    return info;
}

class LayerStackTest : public ModelFixture {
protected:
    // Builds a model with the given stack and records its statuses and questions in the fixture.
    // The callbacks capture the fixture, so a model must not outlive the test that made it.
    std::unique_ptr<EditorModel> layeredModel(std::vector<UsdLayerInfo> layers) {
        auto model = makeModel();
        StageInspection stage;
        stage.sceneUri = "file:///work/Garden/Scenes/Main.usda";
        stage.usdLayersEnabled = true;
        stage.layers = std::move(layers);
        model->setStage(stage);
        // Connected after setStage, so statuses_ starts with what the test itself triggers. The
        // model is also the context object, which ends the connection when the model is destroyed,
        // and the raw pointer leaves ownership with the unique_ptr that is returned.
        QObject::connect(model.get(), &EditorModel::statusChanged, model.get(),
                         [this, raw = model.get()] { statuses_.push_back(raw->status()); });
        model->setConfirmDialog([this](const EditorConfirmation& question, std::function<void(bool)> answer) {
            questions_.push_back(question);
            // Answers before the dialog call returns, so a confirm call has run its whole course
            // by the next line of a test. The question is recorded first, whichever answer
            // follows.
            answer(answerYes_);
        });
        return model;
    }
    std::vector<std::string> paneIdentifiers(EditorModel& model) const {
        std::vector<std::string> identifiers;
        for (const auto& each : model.layerPaneLayers()) identifiers.push_back(each.identifier);
        return identifiers;
    }
    // Looks at the operation in flight, not at those waiting behind it. The result is empty both
    // when nothing is in flight and when the operation is of another kind.
    std::optional<LayerAtomicOperation> queuedLayerEdit(EditorModel& model) const {
        const auto& inFlight = model.inFlightOperation();
        if (inFlight) {
            if (const auto* layerEdit = std::get_if<LayerAtomicOperation>(&*inFlight)) return *layerEdit;
        }
        return std::nullopt;
    }
    // Rebuilds the preference key from the model's current project and workspace, so it reads the
    // entry that belongs to this model. No value means that nothing is stored under that key.
    std::optional<std::string> storedActiveLayer(EditorModel& model) const {
        return defaults_->text(activeLayerPreferenceKey(model.projectId(), model.configuration().projectPath,
                                                        model.currentWorkspace()));
    }

    // These members are shared by every model a test builds, so a loop that counts entries has to
    // clear them between passes.
    std::vector<std::string> statuses_;
    std::vector<EditorConfirmation> questions_;
    // Read when a question arrives, not when the model is built, so a test may change it at any
    // time before the call that asks.
    bool answerYes_ = true;
};

TEST_F(LayerStackTest, ADroppedRowBecomesAMoveAmongTheNonRootLayers) {
    const struct {
        bool withRoot;
        std::string moved;
        // The row counts the root when there is one, but the index in the direction does not. With
        // R, A, B, C, row 1 is where A already stands, so nothing moves.
        std::int64_t row;
        std::vector<std::string> pane;  // empty: nothing changes, nothing is sent
        std::string direction;
    } rows[] = {
        {true, "C", 0, {"R.usda", "C.usda", "A.usda", "B.usda"}, "index:0"},
        {true, "A", 99, {"R.usda", "B.usda", "C.usda", "A.usda"}, "index:2"},
        {true, "A", 1, {}, ""},
        {false, "C", 0, {"C.usda", "A.usda", "B.usda"}, "index:0"},
        {false, "A", -4, {}, ""},
        {false, "A", 7, {"B.usda", "C.usda", "A.usda"}, "index:2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.moved + " to " + std::to_string(row.row));
        std::vector<UsdLayerInfo> layers = {layer("A"), layer("B"), layer("C")};
        if (row.withRoot) layers.insert(layers.begin(), layer("R", true));
        auto model = layeredModel(layers);
        const std::vector<std::string> before = paneIdentifiers(*model);
        // Passes a freshly built layer and not an element of the stage, so the model has to find
        // its own entry by value.
        model->moveLayerToVisibleIndex(layer(row.moved), row.row);
        if (row.pane.empty()) {
            EXPECT_EQ(paneIdentifiers(*model), before);
            EXPECT_FALSE(model->submitInFlight());
            continue;
        }
        // The pane shows the new order while the move is still in flight.
        EXPECT_EQ(paneIdentifiers(*model), row.pane);
        const auto sent = queuedLayerEdit(*model);
        // Stops here when nothing was sent, because the next lines dereference the result.
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->kind, LayerOperationKind::move);
        EXPECT_EQ(sent->direction, row.direction);
    }
}

TEST_F(LayerStackTest, RefusalsNameTheirReasonAndQueueNothing) {
    const UsdLayerInfo root = layer("R", true);
    const UsdLayerInfo workspace = layer("W", false, true, false, true);
    const UsdLayerInfo readOnly = layer("Ro", false, false);
    const UsdLayerInfo muted = layer("M", false, true, true);
    // The order matters to the merge rows: M is last, so nothing lies below it, and A has beneath
    // it only the workspace layer, a read-only one and a muted one.
    const std::vector<UsdLayerInfo> layers = {root, layer("A"), workspace, readOnly, muted};
    const struct {
        const char* what;
        std::function<void(EditorModel&)> act;
        std::string status;
    } rows[] = {
        {"remove root", [&](EditorModel& m) { m.confirmRemoveLayer(root); }, "Root layer cannot be removed"},
        {"remove workspace", [&](EditorModel& m) { m.confirmRemoveLayer(workspace); },
         "Workspace edit layer cannot be removed"},
        {"move root", [&](EditorModel& m) { m.moveLayerToVisibleIndex(root, 2); }, "Root layer cannot be moved"},
        {"move workspace", [&](EditorModel& m) { m.layerStack().moveLayer(workspace, "up"); },
         "Workspace edit layer cannot be moved"},
        {"mute root", [&](EditorModel& m) { m.setLayerMuted(root, true); }, "Root layer is always enabled"},
        {"mute workspace", [&](EditorModel& m) { m.setLayerMuted(workspace, true); },
         "Workspace edit layer is always enabled"},
        {"clear read-only", [&](EditorModel& m) { m.confirmClearLayer(readOnly); }, "That layer cannot be cleared"},
        {"merge the last", [&](EditorModel& m) { m.confirmMergeLayerDown(muted); }, "No lower layer to merge into"},
        {"merge onto workspace", [&](EditorModel& m) { m.confirmMergeLayerDown(layer("A")); },
         "No editable layer below to merge into"},
        {"activate muted", [&](EditorModel& m) { m.setActiveLayer(muted); }, "Enable that layer before editing it"},
        {"activate workspace", [&](EditorModel& m) { m.setActiveLayer(workspace); }, "Workspace edit layer is hidden"},
        {"activate read-only", [&](EditorModel& m) { m.setActiveLayer(readOnly); }, "That layer is read-only"},
        {"override missing", [&](EditorModel& m) { EXPECT_FALSE(m.activateLayerForOverride("Gone.usda")); },
         "Override layer not found"},
        {"override muted", [&](EditorModel& m) { EXPECT_FALSE(m.activateLayerForOverride("M.usda")); },
         "Enable that layer before editing it"},
        {"blank name", [&](EditorModel& m) { m.addLayer(" \n\t "); }, "Layer name required"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a new model, so a status or an edit from one row cannot satisfy the checks
        // of the next.
        auto model = layeredModel(layers);
        // Taken before the act, since a refused activation must leave the active layer as it was.
        const std::string active = model->activeLayerIdentifier();
        row.act(*model);
        EXPECT_EQ(model->status(), row.status);
        EXPECT_FALSE(model->submitInFlight());
        EXPECT_TRUE(model->pendingOperations().empty());
        EXPECT_EQ(model->activeLayerIdentifier(), active);
        // The refusal comes before the question. The dialog would answer yes, so asking first
        // would show up here.
        EXPECT_TRUE(questions_.empty());
    }

    auto disabled = layeredModel(layers);
    StageInspection stage = disabled->stage();
    // The stage is changed as a copy and set again as a whole; later steps reuse the same copy.
    stage.usdLayersEnabled = false;
    disabled->setStage(stage);
    disabled->addLayer("Props");
    EXPECT_EQ(disabled->status(), "USD layers are disabled in this build");
    disabled->setWorkspaceHistoryPreview(WorkspaceHistoryPreviewState{});
    // Layers are switched on again, so that the refusal that follows can come only from the
    // history preview.
    stage.usdLayersEnabled = true;
    disabled->setStage(stage);
    disabled->setLayerMuted(layer("A"), true);
    EXPECT_EQ(disabled->status(), "History preview is read-only");
    disabled->setActiveLayer(layer("A"));  // choosing the active layer still works
    EXPECT_EQ(disabled->status(), "Editing A");
    // The preview is lifted first, since its own refusal would otherwise stand in the way of the
    // one tested next.
    disabled->setWorkspaceHistoryPreview(std::nullopt);
    disabled->setPreserveViewportDuringTransition(true);
    disabled->setStageRefreshInFlight(true);
    disabled->confirmClearLayer(layer("A"));
    EXPECT_EQ(disabled->status(), "Finish opening the project before editing layers");
}

TEST_F(LayerStackTest, QueuedLayerEditsSayPendingOrQueued) {
    auto model = layeredModel({layer("R", true), layer("A"), layer("B")});
    model->addLayer("  Props  ");
    ASSERT_TRUE(queuedLayerEdit(*model));
    // The surrounding spaces are trimmed from the name before it is queued.
    EXPECT_EQ(queuedLayerEdit(*model)->name, "Props");
    EXPECT_FALSE(queuedLayerEdit(*model)->moveRootContentToBaseLayer);
    // An edit sets two statuses: its own text, then that of the publishing step. The one sought is
    // therefore next to last. With fewer than two entries the unsigned index wraps, and at()
    // throws instead of reading out of bounds.
    EXPECT_EQ(statuses_.at(statuses_.size() - 2), "Pending layer edit");
    EXPECT_EQ(model->status(), "Publishing add layer");
    // With an edit in flight, the next ones say they are queued.
    const struct {
        // These actions share one model and rely on the add above staying in flight. They run in
        // order, and A can still be cleared and moved after its merge has been queued.
        std::function<void()> act;
        std::string status;
    } rows[] = {
        {[&] { model->confirmMergeLayerDown(layer("A")); }, "Queued layer merge"},
        {[&] { model->confirmRemoveLayer(layer("B")); }, "Queued layer removal"},
        {[&] { model->confirmClearLayer(layer("A")); }, "Queued layer clear"},
        {[&] { model->layerStack().moveLayer(layer("A"), "up"); }, "Queued layer move"},
        {[&] { model->setLayerMuted(layer("A"), false); }, "Queued layer visibility edit"},
    };
    for (const auto& row : rows) {
        statuses_.clear();
        row.act();
        // Guards the subtraction below, which would wrap around on a shorter list.
        ASSERT_GE(statuses_.size(), 2u) << row.status;
        EXPECT_EQ(statuses_[statuses_.size() - 2], row.status);
        EXPECT_EQ(model->status(), "Queued live edit");
    }
    // Merge, removal and clear ask in that order, at indexes 0 to 2. Moving and changing
    // visibility ask nothing.
    EXPECT_EQ(questions_.size(), 3u);
    EXPECT_EQ(questions_[1].message, "Remove Layer?");
    EXPECT_TRUE(questions_[1].warning);
    EXPECT_EQ(questions_[1].informative,
              "Remove \"B\" from the stack? The layer file will remain in the project.");
    EXPECT_EQ(questions_[2].informative, "Remove authored opinions from \"A\"? The layer file will remain in the stack.");
    EXPECT_EQ(questions_[0].informative,
              "Merge \"A\" down into \"B\"? \"A\" will be removed from the stack after its authored opinions are "
              "written into \"B\".");
    // Removal and merge leave the pane at once.
    EXPECT_EQ(paneIdentifiers(*model), std::vector<std::string>{"R.usda"});
}

TEST_F(LayerStackTest, AddingToAnUninitialisedStackAsksFirst) {
    for (const bool yes : {false, true}) {
        answerYes_ = yes;
        // Emptied for each pass, as exactly one question is expected per model.
        questions_.clear();
        auto model = layeredModel({layer("R", true)});
        StageInspection stage = model->stage();
        // This flag is what turns a plain add into one that asks first; the add in the previous
        // test ran without it.
        stage.requiresLayerStackInitialization = true;
        model->setStage(stage);
        model->addLayer("Props");
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_EQ(questions_[0].message, "Start Using Layers?");
        EXPECT_EQ(questions_[0].confirmLabel, "Move Content and Add Layer");
        EXPECT_FALSE(questions_[0].warning);
        EXPECT_EQ(questions_[0].informative,
                  "This scene currently stores all of its content directly in Main.usda. To add \"Props\", Vorn must "
                  "first move that content into a new child layer named base.usda. This is a one-time change; the "
                  "new layer will be added above it.");
        // Declining queues nothing at all: there is no fallback to adding the layer without moving
        // the content.
        EXPECT_EQ(queuedLayerEdit(*model).has_value(), yes);
        if (yes) {
            // Tells the receiver of the edit to move the root's content as well, where the plain
            // add left this flag false.
            EXPECT_TRUE(queuedLayerEdit(*model)->moveRootContentToBaseLayer);
        }
    }
}

TEST_F(LayerStackTest, DefaultEditLayerAndReconciliation) {
    const struct {
        std::vector<UsdLayerInfo> layers;
        // An editable layer other than the root comes first, so the read-only A is passed over for
        // B. With A muted the choice falls back to the root, and with a read-only root and a
        // workspace layer there is none.
        std::string defaultLayer;
    } rows[] = {
        {{layer("R", true), layer("A", false, false), layer("B")}, "B.usda"},
        {{layer("R", true), layer("A", false, true, true)}, "R.usda"},
        {{layer("R", true, false), layer("W", false, true, false, true)}, ""},
    };
    for (const auto& row : rows) {
        auto model = layeredModel(row.layers);
        EXPECT_EQ(model->defaultEditLayerIdentifier(), row.defaultLayer);
        model->reconcileActiveLayer();
        EXPECT_EQ(model->activeLayerIdentifier(), row.defaultLayer);
        // No default layer means no stored entry, not an entry with empty text.
        EXPECT_EQ(storedActiveLayer(*model), row.defaultLayer.empty() ? std::nullopt
                                                                      : std::optional<std::string>(row.defaultLayer));
    }

    auto model = layeredModel({layer("R", true), layer("A"), layer("B")});
    model->setActiveLayer(layer("B"));
    model->reconcileActiveLayer();
    EXPECT_EQ(model->activeLayerIdentifier(), "B.usda");  // still editable: kept
    StageInspection stage = model->stage();
    // Index 2 is B in the stack R, A, B. Taking away its write permission makes the active layer
    // unusable.
    stage.layers[2].writable = false;
    model->setStage(stage);
    model->reconcileActiveLayer();
    EXPECT_EQ(model->activeLayerIdentifier(), "A.usda");
    EXPECT_EQ(storedActiveLayer(*model), "A.usda");
    // The edit client has to follow the change, or its settings would still name B.
    EXPECT_EQ(model->persistentEditClient()->settings().activeLayer, "A.usda");

    stage.usdLayersEnabled = false;
    model->setStage(stage);
    model->reconcileActiveLayer();
    // With layers disabled the active layer becomes empty although A is still writable.
    EXPECT_EQ(model->activeLayerIdentifier(), "");
    EXPECT_FALSE(model->showLayerPane());
    EXPECT_EQ(storedActiveLayer(*model), "A.usda");  // the preference is left alone
}

TEST_F(LayerStackTest, MutingTheActiveLayerMovesItOn) {
    auto model = layeredModel({layer("R", true), layer("A"), layer("B")});
    // A is made active first, because muting moves the active layer on only when it is the one
    // being muted.
    model->setActiveLayer(layer("A"));
    model->setLayerMuted(layer("A"), true);
    EXPECT_EQ(model->activeLayerIdentifier(), "R.usda");  // the first other editable entry, root included
    EXPECT_EQ(storedActiveLayer(*model), "R.usda");
    EXPECT_EQ(model->persistentEditClient()->settings().activeLayer, "R.usda");
    // Index 1 is A. The pane shows it as muted straight away and keeps it in its place.
    EXPECT_TRUE(model->layerPaneLayers()[1].muted);
    model->setLayerMuted(layer("B"), false);
    EXPECT_EQ(model->activeLayerIdentifier(), "R.usda");  // enabling never moves it

    // The root is read-only here, so muting A leaves no editable layer to move on to.
    auto alone = layeredModel({layer("R", true, false), layer("A")});
    alone->setActiveLayer(layer("A"));
    alone->setLayerMuted(layer("A"), true);
    EXPECT_EQ(alone->activeLayerIdentifier(), "");
    EXPECT_EQ(storedActiveLayer(*alone), std::nullopt);  // none: the key goes
}

TEST_F(LayerStackTest, OverridesAndAddedLayers) {
    auto model = layeredModel({layer("R", true), layer("A"), layer("B")});
    model->setActiveLayer(layer("A"));
    // Kept so that the client can be compared by identity: the two calls below must not exchange
    // it for a new one.
    const auto helper = model->persistentEditClient();
    // An empty identifier counts as success and changes nothing, as does naming the layer that is
    // already active.
    EXPECT_TRUE(model->activateLayerForOverride(""));
    EXPECT_TRUE(model->activateLayerForOverride("A.usda"));
    EXPECT_EQ(model->persistentEditClient(), helper);  // nothing replaced
    statuses_.clear();
    EXPECT_TRUE(model->activateLayerForOverride("B.usda"));
    EXPECT_EQ(model->activeLayerIdentifier(), "B.usda");
    // Switching for an override is silent, unlike setActiveLayer, which reports "Editing A".
    EXPECT_TRUE(statuses_.empty());

    // Holds the identifiers known before the add. The added layer is found as the one missing from
    // this set: of R, Props, A and B, that is Props.
    model->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{"R.usda", "A.usda",
                                                                                              "B.usda"});
    StageInspection stage = model->stage();
    stage.layers.insert(stage.layers.begin() + 1, layer("Props"));
    // The refreshed stage must be in place before the activation call, which looks for the new
    // layer in it.
    model->setStage(stage);
    model->activateAddedLayerAfterRefreshIfNeeded();
    EXPECT_EQ(model->activeLayerIdentifier(), "Props.usda");
    EXPECT_EQ(model->status(), "Editing Props");
    // The set is dropped once it has been used, so a later refresh does not change the active
    // layer again.
    EXPECT_FALSE(model->editQueue().pendingAddedLayerActivationPreviousIdentifiers());
    EXPECT_EQ(model->persistentEditClient()->settings().activeLayer, "Props.usda");
}

}  // namespace
}  // namespace tovel::editor
