// The inspector's model commands on the model, time on the manual
// scheduler: world settings read and written, component lifecycle and
// order edits, raw attribute resets, and refusals that keep their text.
// The queue is held (as it is while an added layer waits), so the queued
// edits stay to be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// Drives the editor model's inspector commands and reads the outcome in three places: the
// operations waiting in the edit queue, the status texts recorded as they change, and the locally
// held stage, drafts and selection snapshot. A typical test sets the stage and the path index as a
// pair, selects entities, calls a command and compares what was queued. Where the effect of an
// accepted edit is under test, applyAcceptedOperation hands the operation straight to the model,
// with no queue involved. The scheduler counts in nanoseconds and moves when a test advances it,
// so a delayed commit or snapshot needs an explicit advance before it can be read.
constexpr std::uint64_t kMillisecond = 1'000'000;

// Sets just the name, value and override mark. A test that depends on the attribute's type or its
// override layer has to fill that in on the result.
UsdAttribute attribute(std::string name, std::string value, bool overridden = false) {
    UsdAttribute result;
    result.name = std::move(name);
    result.value = std::move(value);
    result.overridden = overridden;
    return result;
}

// Holds one model and the log of its status texts. The queue hold and the status connection belong
// to the model that SetUp built, so a test that replaces model_ has to make again whichever of the
// two it relies on.
class InspectorCommandsTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        model_ = makeModel();
        // This call is what holds the queue. Without it the operations a test wants to read back
        // might already have left the queue.
        model_->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        // The status line is both sender and context, so the connection ends when its model is
        // destroyed. The handler reads the text through model_ at the moment of the signal, which
        // gives the log the status as it stands after the change.
        QObject::connect(&model_->statusLine(), &StatusLineStore::statusChanged, &model_->statusLine(),
                         [this] { statuses_.push_back(model_->status()); });
    }
    // Replaces the whole stage with a single "/World" prim, so a second call in the same test
    // leaves nothing of the first call's attributes.
    void setWorld(std::vector<UsdAttribute> attributes) {
        StageInspection stage;
        UsdPrimDetail world;
        world.path = "/World";
        world.name = "World";
        world.attributes = std::move(attributes);
        // Copied, not moved, because the same prim goes into the path index below. Stage and index
        // are set separately and have to agree.
        stage.prims.push_back(world);
        model_->setStage(std::move(stage));
        // The index the client document build would publish.
        TextMap<UsdPrimDetail> byPath;
        byPath.emplace("/World", world);
        model_->stageStore().setIndex(std::move(byPath), {});
    }
    // Writes the inspector's snapshot directly and leaves the session's own selection alone, so no
    // scheduler advance is needed. The price is that a command which rebuilds the snapshot from
    // the session's selection discards it, and the test must select again.
    void select(std::vector<std::string> entities, std::optional<UsdPrimDetail> prim = std::nullopt) {
        EditorSelectionSnapshot snapshot;
        // The first entity becomes the primary one. It has to be read here, before the next line
        // moves the vector away.
        snapshot.entityPath = entities.empty() ? std::string() : entities.front();
        snapshot.entityPaths = std::move(entities);
        snapshot.prim = std::move(prim);
        model_->session().inspector().setSceneSnapshot(std::move(snapshot));
    }
    // A stage of these entities, each carrying the components; the
    // catalog offers them too.
    void carry(const std::vector<std::string>& entities, const std::vector<UsdComponent>& components) {
        StageInspection stage;
        TextMap<UsdPrimDetail> byPath;
        for (const std::string& path : entities) {
            UsdPrimDetail prim;
            prim.path = path;
            // "/World/A" gives the name "A" and, two lines down, the parent "/World". For "/World"
            // itself the slash is at 0, so the name is "World" and the parent is empty.
            prim.name = path.substr(path.rfind('/') + 1);
            prim.entityPath = path;
            prim.parent = path.substr(0, path.rfind('/'));
            prim.components = components;
            stage.prims.push_back(prim);
            byPath.emplace(path, prim);
        }
        stage.catalog = components;
        model_->setStage(std::move(stage));
        model_->stageStore().setIndex(std::move(byPath), {});
    }
    std::vector<AtomicOperation> queued() const { return model_->pendingOperations(); }
    // Keeps the queue's order and skips operations of the other kinds, such as attribute resets,
    // so an equality check on the result says nothing about those. Tests that expect an entirely
    // empty queue ask queued() instead.
    std::vector<ComponentAtomicOperation> queuedComponents() const {
        std::vector<ComponentAtomicOperation> operations;
        for (const AtomicOperation& operation : queued()) {
            if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
                operations.push_back(*component);
            }
        }
        return operations;
    }
    // Matches whole texts over everything logged since SetUp. The log is not cleared when model_
    // is replaced, so a count can include texts from an earlier model in the same test.
    long count(const std::string& status) const { return std::count(statuses_.begin(), statuses_.end(), status); }

    std::unique_ptr<EditorModel> model_;
    std::vector<std::string> statuses_;
};

// Works up from the weakest source to the strongest. The fallback passed to a reader is mostly
// chosen to differ from the expected value, so that a pass cannot come from the default.
TEST_F(InspectorCommandsTest, WorldReadersFallBackFromLiveToDraftToAttributeToDefault) {
    setWorld({});
    EXPECT_EQ(model_->worldColorValue("backgroundColor"), "0.03,0.035,0.045");
    EXPECT_EQ(model_->worldColorValue("ambientColor"), "0.16,0.16,0.16");
    // The two known names have default colours of their own; a name without one reads as white.
    EXPECT_EQ(model_->worldColorValue("tint"), "1,1,1");
    // These two calls pass opposite fallbacks and get them back, so with no attribute present the
    // caller's value decides.
    EXPECT_FALSE(model_->worldBoolValue("ambientOcclusionEnabled", false));
    EXPECT_TRUE(model_->worldBoolValue("shadowsEnabled", true));
    EXPECT_EQ(model_->worldNumberValue("ambientOcclusionStrength", 1.65), 1.65);

    setWorld({attribute("tovel:backgroundColor", "(0.2, 0.3, 0.4)"), attribute("tovel:ambientColor", "(0.5, 0.5)"),
              attribute("tovel:shadowsEnabled", "TRUE"), attribute("tovel:ambientOcclusionStrength", "2.5")});
    // The stored tuple "(0.2, 0.3, 0.4)" comes back without brackets or spaces, in the same form
    // as the defaults above.
    EXPECT_EQ(model_->worldColorValue("backgroundColor"), "0.2,0.3,0.4");
    // Two numbers are no colour.
    EXPECT_EQ(model_->worldColorValue("ambientColor"), "0.16,0.16,0.16");
    // The attribute text is "TRUE" and the fallback is false, so this holds only if the case of
    // the letters is ignored.
    EXPECT_TRUE(model_->worldBoolValue("shadowsEnabled", false));

    // A draft wins over the attribute; a draft that is not a whole number is passed over.
    model_->draftsStore().setWorldDraft("shadowsEnabled", "2");
    // Both the attribute and the fallback say true here, so the false can only come from the draft
    // "2", which does not count as on.
    EXPECT_FALSE(model_->worldBoolValue("shadowsEnabled", true));
    model_->draftsStore().setWorldDraft("shadowsEnabled", "on");
    EXPECT_TRUE(model_->worldBoolValue("shadowsEnabled", false));
    model_->draftsStore().setWorldDraft("ambientOcclusionStrength", " 0.5");
    // The draft " 0.5" starts with a space and so does not parse as a number from its first
    // character to its last. The reader goes on to the attribute's 2.5, not straight to the
    // fallback 1.65.
    EXPECT_EQ(model_->worldNumberValue("ambientOcclusionStrength", 1.65), 2.5);
    // A live value wins over both.
    model_->livePropertyPreviewStore().pendingValues["/World|WorldSettings|backgroundColor"] = "0.9,0.9,0.9";
    model_->livePropertyPreviewStore().publishPendingValues();
    EXPECT_EQ(model_->worldColorValue("backgroundColor"), "0.9,0.9,0.9");
}

TEST_F(InspectorCommandsTest, AWorldNumberCommitIsClampedAndQueuedAtOnce) {
    setWorld({});
    struct Case {
        double typed;
        const char* stored;
    };
    // With the range 0 to 3, the typed 5 is stored as "3" and -1 as "0", while 1.25 lies inside
    // and is kept. Whole numbers are written without a decimal part.
    for (const Case& each : {Case{5, "3"}, Case{-1, "0"}, Case{1.25, "1.25"}}) {
        model_->commitRetainedWorldNumber("ambientOcclusionStrength", each.typed, 0, 3);
        // Guards the back() calls below, which are undefined on an empty vector. No time has been
        // advanced, so an operation found here was queued by the call itself.
        ASSERT_FALSE(queuedComponents().empty());
        EXPECT_EQ(queuedComponents().back(), (ComponentAtomicOperation{ComponentOperationKind::set, "/World",
                                                                       "WorldSettings", "ambientOcclusionStrength",
                                                                       each.stored}))
            << each.typed;
        EXPECT_EQ(model_->worldDrafts().at("ambientOcclusionStrength"), each.stored);
        // None of the stored numbers equals the fallback 1.65, so the reader must be seeing the
        // new value.
        EXPECT_EQ(model_->worldNumberValue("ambientOcclusionStrength", 1.65), std::stod(each.stored));
    }
    // Three commits leave three log entries although the text is the same, so a repeated status is
    // still announced.
    EXPECT_EQ(count("Pending world setting"), 3);
}

// The reader changes immediately while the edit waits for the scheduler, and changes made during
// the wait end in a single operation with the last value.
TEST_F(InspectorCommandsTest, ASwitchShowsAtOnceAndABurstCommitsOnceAfterTheDelay) {
    setWorld({});
    model_->updateWorldBool("ambientOcclusionEnabled", true);
    EXPECT_TRUE(model_->worldBoolValue("ambientOcclusionEnabled", false));
    scheduler_.advance(10 * kMillisecond);
    model_->updateWorldBool("ambientOcclusionEnabled", false);
    model_->updateWorldBool("ambientOcclusionEnabled", true);
    // 10 ms after the first change nothing is queued yet, although the switch has been set three
    // times by now.
    EXPECT_TRUE(queued().empty());
    // 40 ms after the last change the burst on, off, on has become one operation with "true".
    scheduler_.advance(40 * kMillisecond);
    ASSERT_EQ(queuedComponents().size(), 1u);
    EXPECT_EQ(queuedComponents()[0].value, "true");
    EXPECT_EQ(count("Pending world setting"), 1);

    // A colour that is not three numbers is ignored, a valid one normalised.
    model_->updateWorldColor("backgroundColor", "0.5,0.5");
    // Comes right after the rejected two-number text. "0.50, 0.25 ,1" loses its spaces and
    // trailing zero and is stored as "0.5,0.25,1", in the queue and in the draft alike.
    model_->updateWorldColor("backgroundColor", "0.50, 0.25 ,1");
    scheduler_.advance(40 * kMillisecond);
    // One operation from the switch and one from the valid colour. A third would mean that the
    // two-number text had been queued as well.
    ASSERT_EQ(queuedComponents().size(), 2u);
    EXPECT_EQ(queuedComponents()[1].value, "0.5,0.25,1");
    EXPECT_EQ(model_->worldDrafts().at("backgroundColor"), "0.5,0.25,1");
}

// Runs a series of edit commands while a history preview is set and checks that none of them
// queues anything or covers the refusal with a progress text.
TEST_F(InspectorCommandsTest, ARefusedEditKeepsItsRefusalText) {
    UsdComponent carried;
    carried.type = "Light";
    ComponentProperty carriedIntensity;
    carriedIntensity.name = "intensity";
    carriedIntensity.kind = "number";
    carried.properties = {carriedIntensity};
    // The entities really carry Light with an intensity. Otherwise the component commands would
    // find no target, and the empty queue would prove nothing about the preview.
    carry({"/World", "/World/A", "/World/B"}, {carried});
    select({"/World/A"});
    WorkspaceHistoryPreviewState preview;
    // A default-constructed preview state is enough to make the model read-only; its contents play
    // no part here.
    model_->historyPreview().setPreview(preview);
    model_->commitRetainedWorldNumber("ambientOcclusionStrength", 2, 0, 3);
    model_->reorderComponent("Light", 1);
    model_->removeComponent("Light");
    UsdComponent light;
    light.type = "Light";
    ComponentProperty intensity;
    intensity.name = "intensity";
    intensity.kind = "number";
    model_->commitRetainedNumericControl(light, intensity, "2");
    model_->pasteComponentSnapshot(light, std::nullopt);
    // Duplicating leaves out the source entity, so a second one must be selected. With "/World/A"
    // alone the command would have no target and would not reach the case under test.
    select({"/World/A", "/World/B"});
    model_->duplicateComponentToSelection(light, "/World/A");
    EXPECT_EQ(model_->status(), "History preview is read-only");
    // The log is searched as well as the final status, because a progress text that was shown
    // briefly and then replaced by the refusal would not be visible in status().
    EXPECT_EQ(count("Pasting Light") + count("Duplicating Light"), 0);
    EXPECT_EQ(count("Pending world setting") + count("Queued world setting"), 0);
    EXPECT_EQ(count("Pending property edit") + count("Queued property edit"), 0);
    EXPECT_TRUE(queued().empty());
}

TEST_F(InspectorCommandsTest, ComponentCommandsQueueOneEditPerSelectedEntity) {
    using Kind = ComponentOperationKind;
    struct Case {
        std::function<void(EditorModel&)> command;
        Kind kind;
        const char* type;
        const char* value;
    };
    // A position travels as decimal text. -3 is raised to "0", while 1LL << 40 is kept in full as
    // "1099511627776", so it must not pass through a 32-bit int on the way.
    const std::vector<Case> cases{
        {[](EditorModel& model) { model.addComponent("Light"); }, Kind::add, "Light", ""},
        {[](EditorModel& model) { model.removeComponent("Light"); }, Kind::remove, "Light", ""},
        {[](EditorModel& model) { model.setEnabled("Light", false); }, Kind::enable, "Light", "false"},
        {[](EditorModel& model) { model.setEnabled("Light", true); }, Kind::enable, "Light", "true"},
        {[](EditorModel& model) { model.reorderComponent("Light", 2); }, Kind::reorder, "Light", "2"},
        // Negative: before the first; beyond int: past the end, as the helper reads it.
        {[](EditorModel& model) { model.reorderComponent("Light", -3); }, Kind::reorder, "Light", "0"},
        {[](EditorModel& model) { model.reorderComponent("Script", 1LL << 40); }, Kind::reorder, "Script",
         "1099511627776"},
    };
    for (const Case& each : cases) {
        // A new model for each case starts with an empty queue, so the comparison below sees this
        // command's operations alone. The hold has to be set again on the new queue.
        model_ = makeModel();
        model_->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        // The add goes to entities that lack the type; the rest to those
        // that carry it.
        UsdComponent carried;
        carried.type = each.kind == Kind::add ? "Camera" : each.type;
        carry({"/World/A", "/World/B"}, {carried});
        select({"/World/A", "/World/B"});
        each.command(*model_);
        // The fields are kind, entity path, component type, property name and value. The property
        // name stays empty because these commands act on the component as a whole. The order of
        // the entities is that of the selection.
        const std::vector<ComponentAtomicOperation> expected{{each.kind, "/World/A", each.type, "", each.value},
                                                             {each.kind, "/World/B", each.type, "", each.value}};
        EXPECT_EQ(queuedComponents(), expected) << rawValue(each.kind) << " " << each.value;
    }

    // Nothing selected: nothing queued.
    model_ = makeModel();
    select({});
    model_->addComponent("Light");
    EXPECT_TRUE(queued().empty());
}

TEST_F(InspectorCommandsTest, AddRemoveAndEnableShowAtOnceInTheStageAndTheSelection) {
    UsdComponent light;
    light.type = "Light";
    ComponentProperty intensity;
    intensity.name = "intensity";
    intensity.kind = "number";
    intensity.value = "1";
    light.properties = {intensity};
    UsdComponent transform;
    transform.type = "Transform";
    transform.enabled = true;
    UsdPrimDetail crate;
    crate.path = "/World/Crate";
    crate.entityPath = crate.path;
    crate.components = {transform};
    StageInspection stage;
    stage.prims = {crate};
    stage.catalog = {light};
    model_->setStage(stage);
    TextMap<UsdPrimDetail> byPath;
    byPath.emplace(crate.path, crate);
    model_->stageStore().setIndex(byPath, {});
    // Uses the model's real selection, not the fixture's shortcut. The snapshot is rebuilt from it
    // after the edits below, so a snapshot set by hand would be lost.
    model_->select(std::vector<std::string>{"/World/Crate"}, false);
    scheduler_.advance(SceneSelectionController::kSnapshotDelayNanoseconds);  // the inspector's snapshot
    // Tells whether the inspector's snapshot has a card of this type. A disabled component is
    // listed as "Light(off)", so asking for "Light" also requires it to be enabled.
    const auto has = [this](const std::string& wanted) {
        std::vector<std::string> types;
        for (const UsdComponent& each : model_->session().inspector().sceneSnapshot().components) {
            types.push_back(each.type + (each.enabled ? "" : "(off)"));
        }
        return std::find(types.begin(), types.end(), wanted) != types.end();
    };
    // Counts assignments of the stage, which shows whether a command changed the local stage or
    // merely queued its edit.
    int assigned = 0;
    QObject::connect(&model_->stageStore(), &StageStore::stageAssigned, &model_->stageStore(), [&] { ++assigned; });

    model_->addComponent("Light");
    EXPECT_EQ(assigned, 1);
    EXPECT_EQ(model_->stage().prims[0].components.size(), 2u);
    // The new component goes to the end of the prim's list and brings the catalog's properties
    // with it.
    EXPECT_EQ(model_->prim("/World/Crate")->components.back().properties, light.properties);
    EXPECT_TRUE(has("Light"));
    // Already there, or not in the catalog: queued, nothing shown.
    model_->addComponent("Light");
    model_->addComponent("Mystery");
    EXPECT_EQ(assigned, 1);
    model_->setEnabled("Light", false);
    EXPECT_TRUE(has("Light(off)"));
    model_->removeComponent("Light");
    EXPECT_FALSE(has("Light(off)"));
    EXPECT_EQ(model_->prim("/World/Crate")->components.size(), 1u);
    // One assignment each for the add, the disable and the remove. The repeated Light and the
    // unknown "Mystery" added none.
    EXPECT_EQ(assigned, 3);
}

TEST_F(InspectorCommandsTest, AcceptedSetsAndOrdersAreWrittenIntoTheLocalStageAtOnce) {
    const auto component = [](std::string type, std::vector<std::pair<std::string, std::string>> values = {}) {
        UsdComponent result;
        result.type = std::move(type);
        result.enabled = true;
        for (auto& [name, value] : values) {
            ComponentProperty property;
            property.name = name;
            property.kind = "number";
            property.value = value;
            result.properties.push_back(property);
        }
        return result;
    };
    UsdPrimDetail crate;
    crate.path = "/World/Crate";
    crate.entityPath = crate.path;
    crate.components = {component("Name"), component("Transform"), component("Light", {{"intensity", "1"}}),
                        component("Script")};
    StageInspection stage;
    stage.prims = {crate};
    model_->setStage(stage);
    TextMap<UsdPrimDetail> byPath;
    byPath.emplace(crate.path, crate);
    model_->stageStore().setIndex(byPath, {});
    model_->select(std::vector<std::string>{"/World/Crate"}, false);
    scheduler_.advance(SceneSelectionController::kSnapshotDelayNanoseconds);  // the inspector's snapshot
    // Joins the component types of the snapshot into one string, with a space after each, so that
    // an order can be compared at a glance.
    const auto order = [this] {
        std::string types;
        for (const UsdComponent& each : model_->session().inspector().sceneSnapshot().components) {
            types += each.type + " ";
        }
        return types;
    };
    const std::string start = order();
    // The stored list begins with "Name", but the snapshot does not show it. Positions in the
    // reorder operations below therefore count from Transform as 0.
    ASSERT_EQ(start, "Transform Light Script ");

    // Queued: the order waits for the helper.
    model_->reorderComponent("Light", 0);
    EXPECT_EQ(order(), start);

    using Kind = ComponentOperationKind;
    struct Case {
        ComponentAtomicOperation accepted;
        std::string order;
    };
    // The cases share one model, so each starts from the order the previous one left. "+2" takes
    // Light out of "Light Transform Script" and puts it behind the other two; "-4" stops at the
    // front, and a number too long for an integer means the end. Inserting or moving a case
    // changes what the later ones must expect.
    const std::vector<Case> cases{
        {{Kind::reorder, "/World/Crate", "Light", "", "0"}, "Light Transform Script "},
        {{Kind::reorder, "/World/Crate", "Light", "", "+2"}, "Transform Script Light "},
        {{Kind::reorder, "/World/Crate", "Script", "", "-4"}, "Script Transform Light "},
        {{Kind::reorder, "/World/Crate", "Script", "", "99999999999999999999999"}, "Transform Light Script "},
        // Not a number, or a type the prim lacks: nothing moves.
        {{Kind::reorder, "/World/Crate", "Light", "", "one"}, "Transform Light Script "},
        {{Kind::reorder, "/World/Crate", "Camera", "", "0"}, "Transform Light Script "},
    };
    for (const Case& each : cases) {
        model_->applyAcceptedOperation(each.accepted);
        EXPECT_EQ(order(), each.order) << each.accepted.componentType << " " << each.accepted.value;
    }
    // "Name" keeps its place at the front of the stored list.
    EXPECT_EQ(model_->prim("/World/Crate")->components.front().type, "Name");

    model_->applyAcceptedOperation(ComponentAtomicOperation{Kind::set, "/World/Crate", "Light", "intensity", "2.5"});
    // Index 2 counts in the stored list, where "Name" is 0 and Transform is 1. It holds because
    // the last moving case put Light back between Transform and Script.
    EXPECT_EQ(model_->prim("/World/Crate")->components[2].properties[0].value, "2.5");

    // A remove drops the entity's drafts of the type.
    model_->draftsStore().setDraft("/World/Crate", "Light", "intensity", "7");
    model_->applyAcceptedOperation(ComponentAtomicOperation{Kind::remove, "/World/Crate", "Light", "", ""});
    EXPECT_EQ(order(), "Transform Script ");
    // Either outcome is accepted: the entity's whole entry gone, or just its Light part. The first
    // test also keeps at() from throwing when the entity has no entry.
    EXPECT_FALSE(model_->draftsStore().drafts().contains("/World/Crate") &&
                 model_->draftsStore().drafts().at("/World/Crate").contains("Light"));
}

TEST_F(InspectorCommandsTest, PathsInsideAnInstanceAreLeftOutBeforeAnythingShows) {
    UsdComponent light;
    light.type = "Light";
    UsdPrimDetail proxy;
    proxy.path = "/World/Tree/Leaf";
    proxy.entityPath = proxy.path;
    proxy.instanceProxy = true;
    UsdPrimDetail crate;
    crate.path = "/World/Crate";
    crate.entityPath = crate.path;
    StageInspection stage;
    stage.prims = {proxy, crate};
    stage.catalog = {light};
    model_->setStage(stage);
    TextMap<UsdPrimDetail> byPath;
    byPath.emplace(proxy.path, proxy);
    byPath.emplace(crate.path, crate);
    model_->stageStore().setIndex(byPath, {});
    const std::string refusal = model_->instanceProxyRefusalStatus(proxy.path);
    // The expected text is taken from the model, so it must not be empty; otherwise the status
    // comparisons below could match when no refusal was written.
    ASSERT_FALSE(refusal.empty());

    // Only the proxy: its refusal, nothing queued and no card shown on it.
    select({proxy.path});
    model_->addComponent("Light");
    EXPECT_EQ(model_->status(), refusal);
    EXPECT_TRUE(queued().empty());
    // The catalog offers Light, so an add would normally show at once. An empty list means the
    // proxy was filtered out before the local stage was touched, not afterwards.
    EXPECT_TRUE(model_->prim(proxy.path)->components.empty());
    model_->setEnabled("Light", false);
    EXPECT_TRUE(queued().empty());

    // Reading whether a pointer resolves writes no refusal.
    model_->setStatus("Loaded");
    UsdComponent mesh;
    mesh.type = "MeshAsset";
    ComponentProperty pointer;
    pointer.name = "asset";
    pointer.kind = "asset:mesh";
    EXPECT_FALSE(model_->isAssetPointerResolving(mesh, pointer));
    EXPECT_EQ(model_->status(), "Loaded");

    // With an editable prim beside it: only that one is edited.
    select({proxy.path, crate.path});
    model_->addComponent("Light");
    EXPECT_EQ(queuedComponents(), (std::vector<ComponentAtomicOperation>{
                                      {ComponentOperationKind::add, crate.path, "Light", "", ""}}));
    EXPECT_TRUE(model_->prim(proxy.path)->components.empty());
    EXPECT_EQ(model_->prim(crate.path)->components.size(), 1u);
    // Dropping the proxy from a mixed selection is silent; the refusal is for a selection that
    // leaves nothing to edit.
    EXPECT_NE(model_->status(), refusal);
}

TEST_F(InspectorCommandsTest, PasteAndDuplicateCopyAComponentWithItsValues) {
    UsdComponent spin;
    spin.type = "Spin";
    spin.label = "Spinner motion";
    spin.enabled = false;
    ComponentProperty speed;
    speed.name = "speed";
    speed.kind = "number";
    speed.value = "2";
    // Copied from speed, so it has the same value and differs in name and kind. Its absence from
    // the queued sets is thus down to the "readonly" kind.
    ComponentProperty hidden = speed;
    hidden.name = "internal";
    hidden.kind = "readonly";
    spin.properties = {speed, hidden};
    using Kind = ComponentOperationKind;

    select({});
    model_->pasteComponentSnapshot(spin, std::nullopt);
    EXPECT_EQ(model_->status(), "Select an object to paste the component");
    EXPECT_TRUE(queued().empty());

    select({"/World/A"});
    // The source is the only entity selected, which leaves no target. The command answers with a
    // hint and queues nothing.
    model_->duplicateComponentToSelection(spin, "/World/A");
    EXPECT_EQ(model_->status(), "Copied Spinner motion; select another object to paste it");
    EXPECT_TRUE(queued().empty());

    model_->pasteComponentSnapshot(spin, std::nullopt);
    EXPECT_EQ(count("Pasting Spinner motion"), 1);
    // The add comes first because the other two address the component it creates. The copy's
    // disabled state and its editable value follow; the read-only property is left out. Unlike a
    // duplicate, a paste may go to the entity the component came from.
    EXPECT_EQ(queuedComponents(), (std::vector<ComponentAtomicOperation>{{Kind::add, "/World/A", "Spin", "", ""},
                                                                         {Kind::enable, "/World/A", "Spin", "", "false"},
                                                                         {Kind::set, "/World/A", "Spin", "speed", "2"}}));

    model_ = makeModel();
    model_->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
    QObject::connect(&model_->statusLine(), &StatusLineStore::statusChanged, &model_->statusLine(),
                     [this] { statuses_.push_back(model_->status()); });
    select({"/World/A", "/World/B", "/World/C"});
    model_->duplicateComponentToSelection(spin, "/World/A");
    EXPECT_EQ(count("Duplicating Spinner motion to 2 objects"), 1);
    // Two targets with three operations each: add, enable and set. The source "/World/A" is
    // skipped, so "/World/B" is at the front.
    EXPECT_EQ(queuedComponents().size(), 6u);
    EXPECT_EQ(queuedComponents().front().entityPath, "/World/B");
}

TEST_F(InspectorCommandsTest, LayoutPresetsReadTheNearestValidCanvas) {
    // Builds a prim whose UiCanvas carries the resolution as raw text, which allows malformed
    // values to be tried.
    const auto canvas = [](std::string path, std::string resolution) {
        UsdPrimDetail prim;
        prim.path = path;
        prim.entityPath = path;
        UsdComponent component;
        component.type = "UiCanvas";
        ComponentProperty property;
        property.name = "referenceResolution";
        property.kind = "vector2";
        property.value = std::move(resolution);
        component.properties.push_back(property);
        prim.components.push_back(component);
        return prim;
    };
    UsdPrimDetail button;
    button.path = "/World/Ui/Panel/Button";
    button.entityPath = button.path;
    UsdComponent layout;
    layout.type = "UiLayout";
    ComponentProperty left;
    left.name = "left";
    left.value = "480";
    ComponentProperty leftUnit;
    leftUnit.name = "leftUnit";
    leftUnit.value = "pixels";
    layout.properties = {left, leftUnit};
    button.components.push_back(layout);
    // Fills the path index and leaves the stage unset, so the canvas lookup and the preset must
    // find their prims through the index.
    const auto setPrims = [this](std::vector<UsdPrimDetail> prims) {
        TextMap<UsdPrimDetail> byPath;
        for (const UsdPrimDetail& prim : prims) byPath.emplace(prim.path, prim);
        model_->stageStore().setIndex(std::move(byPath), {});
    };
    struct Case {
        const char* panel;
        const char* root;
        std::pair<double, double> expected;
    };
    // The search goes from the button up through its ancestors and passes over unusable sizes. A
    // zero width on the panel gives way to the root's 1280 by 720; "inf" and "nan" fail on both
    // levels and leave the default 1920 by 1080; spaces around the numbers are accepted, so the
    // nearer 800 by 600 wins.
    for (const Case& each : {Case{"0,1080", "1280,720", {1280, 720}}, Case{"inf,1080", "nan,5", {1920, 1080}},
                             Case{" 800 , 600 ", "1280,720", {800, 600}}}) {
        setPrims({button, canvas("/World/Ui/Panel", each.panel), canvas("/World/Ui", each.root)});
        EXPECT_EQ(model_->uiCanvasReferenceResolution(button.path), each.expected) << each.panel;
    }
    // An empty path has no canvas above it and gets the same default size.
    EXPECT_EQ(model_->uiCanvasReferenceResolution(""), (std::pair<double, double>{1920, 1080}));

    setPrims({button, canvas("/World/Ui", "1920,1080")});
    select({button.path});
    model_->applyUiLayoutPreset("scale");
    EXPECT_EQ(count("Applying responsive layout"), 1);
    std::vector<std::string> sets;
    for (const ComponentAtomicOperation& each : queuedComponents()) sets.push_back(each.propertyName + "=" + each.value);
    // The left edge of 480 pixels on a canvas 1920 wide is 480 / 1920 = 25 percent, written with
    // four decimals. The unit has to change along with the number, or 25 would be read as pixels.
    EXPECT_EQ(sets, (std::vector<std::string>{"position=absolute", "left=25.0000", "leftUnit=percent"}));

    select({"/World/Other"});
    model_->applyUiLayoutPreset("fill");
    EXPECT_EQ(model_->status(), "Select an object with UiLayout");
}

ComponentProperty numberProperty(std::string name, std::string value = "1", bool overridden = false) {
    ComponentProperty result;
    result.name = std::move(name);
    result.kind = "number";
    result.value = std::move(value);
    result.overridden = overridden;
    return result;
}

// Enables the component explicitly, so the tests do not depend on the type's default.
UsdComponent withProperties(std::string type, std::vector<ComponentProperty> properties) {
    UsdComponent result;
    result.type = std::move(type);
    result.enabled = true;
    result.properties = std::move(properties);
    return result;
}

TEST_F(InspectorCommandsTest, EditsGoOnlyToEntitiesThatCarryTheComponentAndProperty) {
    carry({"/World/A"}, {withProperties("Light", {numberProperty("intensity")})});
    // toTable gives a table the test can change; the edits reach the model only through the
    // setIndex call below.
    TextMap<UsdPrimDetail> byPath = model_->stageStore().primsByPath().toTable();
    UsdPrimDetail bare = byPath.at("/World/A");
    // One variable serves for both extra prims. emplace copies it, so rewriting it for "/World/C"
    // leaves the stored "/World/B" as it was.
    bare.path = bare.entityPath = "/World/B";
    bare.components = {withProperties("Light", {})};
    byPath.emplace(bare.path, bare);
    bare.path = bare.entityPath = "/World/C";
    bare.components = {withProperties("Transform", {})};
    byPath.emplace(bare.path, bare);
    model_->stageStore().setIndex(std::move(byPath), {});
    // "/World/Gone" has no prim at all.
    select({"/World/A", "/World/B", "/World/C", "/World/Gone"});
    model_->setStatus("Loaded");

    // An empty property name asks for the component alone, which is why "/World/B" with its bare
    // Light qualifies there but not for "intensity". The targets keep the order of the selection.
    const struct {
        const char* type;
        const char* property;
        std::vector<std::string> targets;
    } cases[] = {
        {"Light", "intensity", {"/World/A"}},
        {"Light", "", {"/World/A", "/World/B"}},
        {"Light", "range", {}},
        {"Transform", "", {"/World/C"}},
        {"Camera", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model_->targetEntityPaths(c.type, c.property), c.targets) << c.type << "." << c.property;
    }
    // Dropping entities that lack the component is no refusal.
    EXPECT_EQ(model_->status(), "Loaded");

    model_->commitRetainedNumericControl(withProperties("Light", {}), numberProperty("intensity"), "4");
    model_->removeComponent("Transform");
    // An add goes to every editable entity, whatever it carries. (The
    // remove rebuilt the snapshot from the session's selection.)
    select({"/World/A", "/World/B", "/World/C", "/World/Gone"});
    model_->addComponent("Camera");
    using Kind = ComponentOperationKind;
    // The first two edits each reach the one entity that fits. The add reaches all four selected
    // paths, including "/World/Gone", which is not in the index.
    EXPECT_EQ(queuedComponents(), (std::vector<ComponentAtomicOperation>{
                                      {Kind::set, "/World/A", "Light", "intensity", "4"},
                                      {Kind::remove, "/World/C", "Transform", "", ""},
                                      {Kind::add, "/World/A", "Camera", "", ""},
                                      {Kind::add, "/World/B", "Camera", "", ""},
                                      {Kind::add, "/World/C", "Camera", "", ""},
                                      {Kind::add, "/World/Gone", "Camera", "", ""},
                                  }));
}

TEST_F(InspectorCommandsTest, AnAddedComponentStartsFromItsCatalogDefaults) {
    // The catalog repeats a name: the first entry wins.
    const UsdComponent light = withProperties(
        "Light", {numberProperty("intensity", "1"), numberProperty("range", "10"), numberProperty("intensity", "9")});
    carry({"/World/Crate"}, {withProperties("Transform", {numberProperty("x")})});
    // carry made the catalog equal to the carried components, so it is replaced here by one that
    // offers Light. The prims are kept by copying the current stage.
    model_->setStage([&] {
        StageInspection stage = model_->stage();
        stage.catalog = {light};
        return stage;
    }());
    select({"/World/Crate"});
    // Left behind by a Light removed earlier, and a draft of another component.
    model_->draftsStore().setDraft("/World/Crate", "Light", "shadowBias", "0.5");
    model_->draftsStore().setDraft("/World/Crate", "Light", "intensity", "7");
    model_->draftsStore().setDraft("/World/Crate", "Transform", "x", "2");

    model_->addComponent("Light");
    const auto& drafts = model_->drafts().at("/World/Crate");
    // The whole map is compared: the stale "shadowBias" is gone, the old intensity 7 is back to 1,
    // and the repeated intensity 9 has not replaced the first entry.
    EXPECT_EQ(drafts.at("Light"), (std::map<std::string, std::string>{{"intensity", "1"}, {"range", "10"}}));
    EXPECT_EQ(drafts.at("Transform").at("x"), "2");
    // The property passed in says "9", but the draft written by the add wins.
    EXPECT_EQ(model_->draftValue(light, numberProperty("intensity", "9")), "1");

    // A remove drops them again; an add of a type already there changes nothing.
    model_->removeComponent("Light");
    EXPECT_FALSE(model_->drafts().at("/World/Crate").contains("Light"));
    model_->draftsStore().setDraft("/World/Crate", "Transform", "x", "3");
    model_->addComponent("Transform");
    EXPECT_EQ(model_->drafts().at("/World/Crate").at("Transform").at("x"), "3");
}

TEST_F(InspectorCommandsTest, AcceptedEditsBelowAReferenceMarkTheirOverrides) {
    const UsdComponent light =
        withProperties("Light", {numberProperty("intensity", "1", false), numberProperty("range", "5", true)});
    carry({"/World/Ref", "/World/Ref/Lamp", "/World/Plain"}, {light});
    model_->setStage([&] {
        StageInspection stage = model_->stage();
        stage.catalog = {withProperties("Camera", {numberProperty("fov", "60"), numberProperty("near", "0.1")})};
        return stage;
    }());
    TextMap<UsdPrimDetail> byPath = model_->stageStore().primsByPath().toTable();
    // The badge is put on the parent alone and in the index alone. Lamp's marks below therefore
    // depend on finding "reference" on an ancestor's path.
    byPath.at("/World/Ref").badges = {"reference"};
    model_->stageStore().setIndex(std::move(byPath), {});
    select({"/World/Ref/Lamp"});

    using Kind = ComponentOperationKind;
    // Gives one digit per property in list order, 1 for overridden. The Light built above starts
    // as "01": intensity not overridden, range overridden.
    const auto overridden = [this](const std::string& path, const std::string& type) {
        std::string marks;
        for (const UsdComponent& component : model_->prim(path)->components) {
            if (component.type != type) continue;
            for (const ComponentProperty& property : component.properties) marks += property.overridden ? "1" : "0";
        }
        return marks;
    };
    // The Lamp cases build on one another: the set turns "01" into "11", the reset of range makes
    // it "10", and the enable names no property and leaves it there. A component added below the
    // reference starts with all its properties marked, while the same add on "/World/Plain" gives
    // "00".
    const struct {
        ComponentAtomicOperation accepted;
        const char* type;
        const char* marks;
    } cases[] = {
        {{Kind::set, "/World/Ref/Lamp", "Light", "intensity", "2"}, "Light", "11"},
        {{Kind::reset, "/World/Ref/Lamp", "Light", "range", ""}, "Light", "10"},
        {{Kind::enable, "/World/Ref/Lamp", "Light", "", "false"}, "Light", "10"},
        {{Kind::add, "/World/Ref/Lamp", "Camera", "", ""}, "Camera", "11"},
        // Outside any reference: values change, marks do not.
        {{Kind::set, "/World/Plain", "Light", "intensity", "2"}, "Light", "01"},
        {{Kind::add, "/World/Plain", "Camera", "", ""}, "Camera", "00"},
    };
    for (const auto& c : cases) {
        model_->applyAcceptedOperation(c.accepted);
        EXPECT_EQ(overridden(c.accepted.entityPath, c.type), c.marks)
            << rawValue(c.accepted.kind) << " " << c.accepted.entityPath << " " << c.accepted.propertyName;
    }
    EXPECT_EQ(model_->prim("/World/Ref/Lamp")->components[0].properties[0].value, "2");
    // The reset's own value waits for the next stage read.
    EXPECT_EQ(model_->prim("/World/Ref/Lamp")->components[0].properties[1].value, "5");
}

TEST_F(InspectorCommandsTest, AnAcceptedWorldSettingIsWrittenIntoTheWorldPrim) {
    UsdAttribute background = attribute("tovel:backgroundColor", "(0.1, 0.1, 0.1)");
    background.type = "color3f";
    // Only the background exists beforehand. This covers both ways of writing: replacing an
    // attribute and creating a missing one.
    setWorld({background});
    int assigned = 0;
    QObject::connect(&model_->stageStore(), &StageStore::stageAssigned, &model_->stageStore(), [&] { ++assigned; });
    // The operation carries just a name and a text, so the attribute's type has to follow from the
    // setting's name. Four of these attributes do not exist yet and have no type to take over.
    const struct {
        const char* name;
        const char* value;
        const char* type;
    } cases[] = {
        {"backgroundColor", "0.2,0.3,0.4", "color3f"},
        {"shadowsEnabled", "false", "bool"},
        {"ambientOcclusionEnabled", "true", "bool"},
        {"ambientOcclusionStrength", "2.5", "float"},
        {"ambientColor", "0.5,0.5,0.5", "color3f"},
    };
    for (const auto& c : cases) {
        model_->applyAcceptedOperation(
            ComponentAtomicOperation{ComponentOperationKind::set, "/World", "WorldSettings", c.name, c.value});
        // Looked up again after each operation, because a write may replace the prim and leave an
        // older reference dangling.
        const std::vector<UsdAttribute>& attributes = model_->prim("/World")->attributes;
        const auto found = std::find_if(attributes.begin(), attributes.end(), [&](const UsdAttribute& each) {
            return each.name == std::string("tovel:") + c.name;
        });
        // Stops the test before the iterator is dereferenced below.
        ASSERT_NE(found, attributes.end()) << c.name;
        EXPECT_EQ(found->value, c.value);
        EXPECT_EQ(found->type, c.type);
        EXPECT_TRUE(found->overridden);
        EXPECT_FALSE(found->overriddenInActiveLayer);
    }
    EXPECT_EQ(assigned, 5);
    // One attribute to begin with and four created make five, so the background was replaced in
    // place and not added a second time.
    EXPECT_EQ(model_->prim("/World")->attributes.size(), 5u);
    // The other kinds carry no setting value: the attributes stay as they are.
    const std::vector<UsdAttribute> written = model_->prim("/World")->attributes;
    using Kind = ComponentOperationKind;
    for (const ComponentAtomicOperation& other : {
             ComponentAtomicOperation{Kind::add, "/World", "WorldSettings", "", ""},
             ComponentAtomicOperation{Kind::enable, "/World", "WorldSettings", "", "false"},
             ComponentAtomicOperation{Kind::reset, "/World", "WorldSettings", "shadowsEnabled", ""},
             ComponentAtomicOperation{Kind::remove, "/World", "WorldSettings", "", ""},
         }) {
        model_->applyAcceptedOperation(other);
        EXPECT_EQ(model_->prim("/World")->attributes, written) << rawValue(other.kind);
    }
    // The four operations just applied did not even assign the stage again.
    EXPECT_EQ(assigned, 5);
    // What the readers see without any draft or live value.
    EXPECT_EQ(model_->worldColorValue("backgroundColor"), "0.2,0.3,0.4");
    // The fallback is true, so the false is read from the attribute written above.
    EXPECT_FALSE(model_->worldBoolValue("shadowsEnabled", true));
    EXPECT_EQ(model_->worldNumberValue("ambientOcclusionStrength", 1.65), 2.5);

    // No "/World": nothing to write, and nothing breaks.
    model_->setStage({});
    model_->stageStore().setIndex({}, {});
    model_->applyAcceptedOperation(
        ComponentAtomicOperation{ComponentOperationKind::set, "/World", "WorldSettings", "shadowsEnabled", "true"});
    EXPECT_EQ(model_->prim("/World"), nullptr);
}

TEST_F(InspectorCommandsTest, AnAttributeResetQueuesOnlyForAnOverrideOfThePrimaryPrim) {
    UsdPrimDetail prim;
    prim.path = "/World/A";
    // Passes a prim as well as the paths, since the reset takes its target from the snapshot's
    // prim. Although two entities are selected, one operation for "/World/A" is expected.
    select({"/World/A", "/World/B"}, prim);
    model_->resetUsdAttributeOverrideFromLayer(attribute("xformOp:translate", "(1, 2, 3)", false));
    EXPECT_TRUE(queued().empty());
    model_->resetUsdAttributeOverrideFromLayer(attribute("xformOp:translate", "(1, 2, 3)", true));
    ASSERT_EQ(queued().size(), 1u);
    // std::get throws if the queued operation is of another kind, so this line checks the kind as
    // well as the contents.
    EXPECT_EQ(std::get<UsdPropertyAtomicOperation>(queued()[0]),
              (UsdPropertyAtomicOperation{UsdPropertyOperationKind::reset, "/World/A", "xformOp:translate", ""}));

    // An override in a layer the stage does not know is refused there.
    UsdAttribute elsewhere = attribute("size", "1", true);
    elsewhere.overrideLayer = "/missing.usda";
    model_->resetUsdAttributeOverrideFromLayer(elsewhere);
    // The count is still that of the earlier reset, so the refused one was dropped before it
    // reached the queue.
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(model_->status(), "Override layer not found");
}

}  // namespace
}  // namespace tovel::editor
