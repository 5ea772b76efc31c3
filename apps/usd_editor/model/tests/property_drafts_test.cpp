// Property drafts on the model, time on the manual scheduler: what a
// gesture writes, previews and commits, and when. The queue is held (as it
// is while an added layer waits), so the queued edits stay to be read; the
// status lines show how many commits ran, since the queue coalesces equal
// edits.

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/null_viewport_host.hpp"

namespace tovel::editor {
namespace {

// Scheduler time is counted in nanoseconds; the tests advance it by multiples of this, and nothing
// runs on the real clock.
constexpr std::uint64_t kMillisecond = 1'000'000;

// A bare component is enough as the argument of a draft call: which entities take the edit is
// decided by the properties of the indexed prims, not by this one's empty list.
UsdComponent component(std::string type) {
    UsdComponent result;
    result.type = std::move(type);
    return result;
}

// `overridden` matters to the reset test only; elsewhere the default describes a property with no
// override.
ComponentProperty property(std::string name, std::string kind, std::string value, bool overridden = false) {
    ComponentProperty result;
    result.name = std::move(name);
    result.kind = std::move(kind);
    result.value = std::move(value);
    result.overridden = overridden;
    return result;
}

// Shared setup for these tests: a model on the manual scheduler whose edit queue is held, with
// each status and each change of the drafts recorded. A test calls select() first when its edit
// needs targets, then advances the scheduler to let deferred work run.
class PropertyDraftsTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        model_ = makeModel();
        // This must come before any edit. With the queue held, committed operations stay in
        // pendingOperations() instead of being sent on, and the set of previous identifiers may be
        // empty.
        model_->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        // Every status is kept in order, not only the latest, because count() needs repeated
        // messages to tell one commit from two.
        QObject::connect(&model_->statusLine(), &StatusLineStore::statusChanged, &model_->statusLine(),
                         [this] { statuses_.push_back(model_->status()); });
        // This counts signals, not drafted values, so a test can check that an edit of several
        // entities is announced once.
        QObject::connect(&model_->draftsStore(), &DraftsStore::draftsChanged, &model_->draftsStore(),
                         [this] { ++draftChanges_; });
    }
    // Each selected entity is a prim carrying every component these tests
    // edit: an edit goes only to entities that carry its property.
    void select(std::vector<std::string> entities) {
        UsdComponent light = component("Light");
        light.properties = {property("intensity", "number", "1"), property("castsShadows", "bool", "true"),
                            property("color", "color", "#fff")};
        UsdComponent script = component("Script");
        script.properties = {property("speed", "number", "3")};
        UsdComponent transform = component("Transform");
        transform.properties = {property("position", "vector3", "0,0,0")};
        UsdComponent mesh = component("MeshAsset");
        mesh.properties = {property("asset", "asset:mesh", "")};
        // The index is rebuilt from nothing on each call, so a second select() also drops prims a
        // test added by hand.
        TextMap<UsdPrimDetail> byPath;
        for (const std::string& path : entities) {
            UsdPrimDetail prim;
            prim.path = path;
            // Each prim is its own entity here, so the same path works for the index, the
            // selection and the queued operations.
            prim.entityPath = path;
            prim.components = {light, script, transform, mesh};
            byPath.emplace(path, std::move(prim));
        }
        model_->stageStore().setIndex(std::move(byPath), {});
        EditorSelectionSnapshot snapshot;
        // The first path is the primary entity, the one whose values the inspector shows. It is
        // read before the vector is moved on the next line; an empty selection gives an empty
        // path.
        snapshot.entityPath = entities.empty() ? std::string() : entities.front();
        snapshot.entityPaths = std::move(entities);
        model_->session().inspector().setSceneSnapshot(std::move(snapshot));
    }
    // Picks the component operations out of the queue in their queued order. Other kinds of
    // operation are skipped, so a test that means "nothing at all was queued" looks at
    // pendingOperations() instead.
    std::vector<ComponentAtomicOperation> queued() const {
        std::vector<ComponentAtomicOperation> operations;
        for (const AtomicOperation& operation : model_->pendingOperations()) {
            if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
                operations.push_back(*component);
            }
        }
        return operations;
    }
    // Matches the whole status text. Two commits of equal edits leave one queued operation but two
    // status lines, which is why commits are counted here.
    long count(const std::string& status) const { return std::count(statuses_.begin(), statuses_.end(), status); }

    std::unique_ptr<EditorModel> model_;
    std::vector<std::string> statuses_;
    int draftChanges_ = 0;
};

// The updates fall at 0, 1, ... 19 ms, since the clock does not move after the twentieth. Each one
// restarts the 40 ms wait, so the single commit is due at 19 + 40 = 59 ms.
TEST_F(PropertyDraftsTest, ASliderBurstCommitsOnceFortyMillisecondsAfterItsLastChange) {
    select({"/World/A", "/World/B"});
    const UsdComponent light = component("Light");
    const ComponentProperty intensity = property("intensity", "number", "1");
    const ViewportControls& controls = model_->session().viewport().controls();
    // Only differences from this serial are checked, so whatever select() may have published does
    // not count.
    const std::uint64_t publishedBefore = controls.propertyPreviewSerial;
    for (int i = 1; i <= 20; ++i) {
        model_->updateDraft(light, intensity, std::to_string(i) + ".0", true);
        if (i < 20) scheduler_.advance(kMillisecond);
    }
    // One change of the drafts per update, however many entities.
    EXPECT_EQ(draftChanges_, 20);
    // The draft keeps the text as it was given, "20.0", while the live preview, the viewport and
    // the commit all carry the normalised "20".
    EXPECT_EQ(model_->drafts().at("/World/B").at("Light").at("intensity"), "20.0");
    EXPECT_EQ(model_->livePropertyPreviewStore().pendingValues.at("/World/A|Light|intensity"), "20");
    // The viewport hears at most once per 1/120 s: at 0, 8.3 and 16.7 ms,
    // each time the newest value; the last one waits for 25 ms.
    EXPECT_EQ(controls.propertyPreviewSerial - publishedBefore, 3u);
    // One preview per selected entity: a publish replaces the list, it does not add to it.
    ASSERT_EQ(controls.propertyPreviews.size(), 2u);
    // The third publish comes at 16.7 ms. The newest update by then is the one made at 16 ms,
    // which is number 17.
    EXPECT_EQ(controls.propertyPreviews[0].value, "17");
    // From 19 ms to 25 ms, the viewport's next turn, where the held value 20 goes out.
    scheduler_.advance(6 * kMillisecond);
    EXPECT_EQ(controls.propertyPreviewSerial - publishedBefore, 4u);
    // The viewport saw the value live, for both entities.
    const auto& previews = model_->session().viewport().controls().propertyPreviews;
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[1], (EditorViewportPropertyPreview{"/World/B", "Light", "intensity", "20", false}));

    // Now 58 ms, which is 39 ms after the last change: one millisecond too early for the commit.
    scheduler_.advance(33 * kMillisecond);
    EXPECT_TRUE(queued().empty());
    scheduler_.advance(kMillisecond);
    const std::vector<ComponentAtomicOperation> commits = queued();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0], (ComponentAtomicOperation{ComponentOperationKind::set, "/World/A", "Light", "intensity", "20"}));
    EXPECT_EQ(commits[1], (ComponentAtomicOperation{ComponentOperationKind::set, "/World/B", "Light", "intensity", "20"}));
    EXPECT_EQ(count("Pending property edit"), 1);
    // The store is published at the commit, not only on its own schedule.
    EXPECT_EQ(model_->livePropertyPreviewStore().values().at("/World/B|Light|intensity"), "20");
    // A long wait afterwards shows that the nineteen earlier deadlines were cancelled and not
    // merely delayed.
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_EQ(count("Pending property edit"), 1);
}

// The persisting form: the caller's own action runs in place of the
// component sets, once per burst, with the last value already published.
TEST_F(PropertyDraftsTest, AnOptimisticPropertyShowsAtOnceAndPersistsOnlyItsLastValue) {
    // The values arrive at 0, 10 and 20 ms, so the action is due at 60 ms; the loop itself ends at
    // 30 ms.
    select({"/World/A"});
    std::vector<std::string> persisted;
    for (const std::string value : {"1", "2", "3"}) {
        // All three calls pass the same key, "light|intensity", and that is what makes each one
        // replace the action still waiting from the call before.
        model_->updateOptimisticProperty({"/World/A"}, "Light", "intensity", value, "light|intensity",
                                         [&persisted, value](EditorModel& model) {
                                             // The action reads the live value at the moment it
                                             // runs, so "3 shown 3" proves that the value was
                                             // published before persisting began. The captured
                                             // value is a copy, because the action outlives its
                                             // loop pass.
                                             persisted.push_back(
                                                 value + " shown " +
                                                 model.livePropertyPreviews()
                                                     .value("/World/A", "Light", "intensity")
                                                     .value_or("nothing"));
                                         });
        scheduler_.advance(10 * kMillisecond);
    }
    // Shown on the live store's own schedule, before anything persists.
    EXPECT_EQ(model_->livePropertyPreviews().value("/World/A", "Light", "intensity"), std::optional<std::string>("3"));
    // 59 ms, still one short of the deadline.
    scheduler_.advance(29 * kMillisecond);
    EXPECT_TRUE(persisted.empty());
    scheduler_.advance(1 * kMillisecond);
    EXPECT_EQ(persisted, std::vector<std::string>{"3 shown 3"});
    // Persisting is the caller's: nothing was queued for it.
    EXPECT_TRUE(queued().empty());
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_EQ(persisted.size(), 1u);
}

TEST_F(PropertyDraftsTest, AnImmediateCommitCancelsTheDeferredOne) {
    select({"/World/A"});
    const UsdComponent light = component("Light");
    const ComponentProperty intensity = property("intensity", "number", "1");
    // Leaves a commit of "5" waiting until 40 ms; the immediate commit comes at 10 ms, well inside
    // that wait.
    model_->updateDraft(light, intensity, "5", true);
    scheduler_.advance(10 * kMillisecond);
    // The padded " 7.0 " is trimmed and normalised. Unlike a draft update, which keeps the text as
    // given, this commit also writes the normalised "7" back into the draft.
    model_->commitRetainedNumericControl(light, intensity, " 7.0 ");
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].value, "7");
    EXPECT_EQ(model_->drafts().at("/World/A").at("Light").at("intensity"), "7");
    scheduler_.advance(1000 * kMillisecond);
    // A late deferred commit would have replaced 7 by 5.
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].value, "7");
    EXPECT_EQ(count("Pending property edit"), 1);
}

TEST_F(PropertyDraftsTest, ResetsOnlyAnOverriddenProperty) {
    select({"/World/A", "/World/B"});
    const UsdComponent script = component("Script");
    model_->updateDraftSnapshot({"/World/A", "/World/B"}, "Script", "speed", "9");
    // Drafted on A alone, so that after the reset A still has an entry to keep while B has none.
    // The indexed Script has no "label", which shows that a draft snapshot does not check the
    // property.
    model_->updateDraftSnapshot({"/World/A"}, "Script", "label", "x");
    const int changesBefore = draftChanges_;

    // Not overridden, so there is nothing to reset: the drafts, their signal and the queue must
    // all stay untouched.
    model_->resetComponentOverride(script, property("speed", "number", "3", false));
    EXPECT_EQ(draftChanges_, changesBefore);
    EXPECT_EQ(model_->drafts().at("/World/A").at("Script").at("speed"), "9");
    EXPECT_TRUE(model_->pendingOperations().empty());

    model_->resetComponentOverride(script, property("speed", "number", "3", true));
    // One signal for the whole reset, although the drafts of two entities changed.
    EXPECT_EQ(draftChanges_, changesBefore + 1);
    EXPECT_FALSE(model_->drafts().at("/World/A").at("Script").contains("speed"));
    EXPECT_EQ(model_->drafts().at("/World/A").at("Script").at("label"), "x");
    EXPECT_FALSE(model_->drafts().contains("/World/B"));  // nothing else was drafted there
    const std::vector<ComponentAtomicOperation> resets = queued();
    ASSERT_EQ(resets.size(), 2u);
    // A reset carries an empty value: it names the property to go back, not what to write.
    EXPECT_EQ(resets[0], (ComponentAtomicOperation{ComponentOperationKind::reset, "/World/A", "Script", "speed", ""}));
    EXPECT_EQ(resets[1].entityPath, "/World/B");
}

TEST_F(PropertyDraftsTest, AColourBurstShowsLiveAndCommitsOnceWithItsDraft) {
    select({"/World/A", "/World/B"});
    const UsdComponent light = component("Light");
    const ComponentProperty color = property("color", "color", "#fff");
    // The targets are worked out once and handed to each call of the burst, so all of its values
    // go to the same entities.
    const std::vector<std::string> targets = model_->targetEntityPaths("Light", "color");
    ASSERT_EQ(targets, (std::vector<std::string>{"/World/A", "/World/B"}));
    for (const char* value : {"0.1,0.1,0.1", "0.2,0.2,0.2", "0.3,0.3,0.3"}) {
        // Called at 0, 10 and 20 ms; the commit is therefore due at 60 ms, twice 10 ms plus the 40
        // ms wait.
        model_->scheduleColorCommit(light, color, targets, value);
        scheduler_.advance(10 * kMillisecond);
    }
    // Live at once for every target; the draft waits for the commit.
    EXPECT_EQ(model_->livePropertyPreviewStore().value("/World/B", "Light", "color"), "0.3,0.3,0.3");
    // This is the difference from updateDraft, which writes the draft on every change.
    EXPECT_TRUE(model_->drafts().empty());
    scheduler_.advance(29 * kMillisecond);
    EXPECT_TRUE(queued().empty());
    scheduler_.advance(1 * kMillisecond);
    EXPECT_EQ(queued(), (std::vector<ComponentAtomicOperation>{
                            {ComponentOperationKind::set, "/World/A", "Light", "color", "0.3,0.3,0.3"},
                            {ComponentOperationKind::set, "/World/B", "Light", "color", "0.3,0.3,0.3"}}));
    EXPECT_EQ(model_->drafts().at("/World/A").at("Light").at("color"), "0.3,0.3,0.3");
    EXPECT_EQ(count("Pending color edit"), 1);

    // A colour and a committed value of the same property and targets share
    // one commit key: the immediate commit cancels the waiting colour.
    model_->scheduleColorCommit(light, color, targets, "0.9,0.9,0.9");
    // Runs at the same scheduler time as the colour before it, so that colour is still waiting
    // when the commit takes over the key.
    model_->commitRetainedNumericControl(light, color, "0.5,0.5,0.5");
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_EQ(queued()[0].value, "0.5,0.5,0.5");
    // Still two operations: the new values replaced the queued ones of the same entities and
    // property, so only the status count can show a commit too many.
    EXPECT_EQ(queued().size(), 2u);
    // The count stays at the first burst's one, since the cancelled colour never ran its own
    // commit.
    EXPECT_EQ(count("Pending color edit"), 1);
}

TEST_F(PropertyDraftsTest, InvalidTextAndNoSelection) {
    // These tests leave the model without a selection until select() is called further down.
    const UsdComponent transform = component("Transform");
    const ComponentProperty position = property("position", "vector3", "0,0,0");
    // No editable selection: nothing at all.
    model_->updateDraft(transform, position, "1,2,3", true);
    EXPECT_TRUE(model_->drafts().empty());
    EXPECT_TRUE(statuses_.empty());
    // An immediate commit is asked for: with nothing to take it, it says so.
    model_->commitRetainedNumericControl(component("Light"), property("intensity", "number", "1"), "2");
    EXPECT_EQ(model_->status(), "Waiting for valid number value");
    EXPECT_TRUE(model_->pendingOperations().empty());
    statuses_.clear();

    select({"/World/A"});
    // "2,3" is not read as one number, so the commit reports it even though the entity does carry
    // the property.
    model_->commitRetainedNumericControl(component("Light"), property("intensity", "number", "1"), "2,3");
    EXPECT_EQ(model_->status(), "Waiting for valid number value");
    // A property the entity lacks: no target; the commit says so, a draft
    // stays silent.
    statuses_.clear();
    model_->commitRetainedNumericControl(component("Light"), property("range", "number", "1"), "2");
    EXPECT_EQ(model_->status(), "Waiting for valid number value");
    statuses_.clear();
    // The selected prim has no Camera component, so there is no target. The valid value "70" shows
    // that the missing target, not the text, stops the draft.
    model_->updateDraft(component("Camera"), property("fov", "number", "60"), "70", true);
    EXPECT_TRUE(statuses_.empty());
    EXPECT_TRUE(model_->drafts().empty());

    // Two numbers where three are needed: the draft keeps the text for the field, but no commit
    // may come from it, even after the full wait.
    model_->updateDraft(transform, position, "1,2", true);
    EXPECT_EQ(model_->status(), "Waiting for valid vector3 value");
    EXPECT_EQ(model_->drafts().at("/World/A").at("Transform").at("position"), "1,2");
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_TRUE(model_->pendingOperations().empty());
    // The half-typed draft falls back to the stored numbers in the fields:
    // an axis typed then joins those.
    EXPECT_EQ(model_->draftValue(transform, position), "1,2");
    using Kind = ComponentOperationKind;
    using Sets = std::vector<ComponentAtomicOperation>;
    // The arguments are the number of axes, the zero-based axis and its text. The draft "1,2" has
    // only two pieces, so the stored "0,0,0" is the base and axis 2 makes it "0,0,9".
    model_->commitVectorAxis(transform, position, 3, 2, "9");
    EXPECT_EQ(queued(), (Sets{{Kind::set, "/World/A", "Transform", "position", "0,0,9"}}));
    // An empty piece is kept (the next commit replaces the queued one).
    model_->updateDraft(transform, position, "1,,3", false);
    // "1,,3" does split into three pieces, so it serves as the base although its middle is empty;
    // filling axis 1 gives "1,5,3".
    model_->commitVectorAxis(transform, position, 3, 1, "5");
    EXPECT_EQ(queued(), (Sets{{Kind::set, "/World/A", "Transform", "position", "1,5,3"}}));
}

// An axis typed on a selection moves each entity along that axis alone:
// each keeps its own other axes, its draft first, in the viewport's
// preview as in what is queued.
TEST_F(PropertyDraftsTest, AnAxisTypedOnASelectionKeepsEachEntitysOtherAxes) {
    select({"/World/A", "/World/B", "/World/C"});
    // Works on a copy of the table select() indexed. The component is added to each prim there,
    // and the whole table is then set again; the selection made before stays valid because the
    // paths are the same.
    TextMap<UsdPrimDetail> byPath = model_->stageStore().primsByPath().toTable();
    // Nine different numbers, so an axis copied from the wrong entity would show in the result.
    const std::vector<std::pair<std::string, std::string>> held{
        {"/World/A", "1,2,3"}, {"/World/B", "4,5,6"}, {"/World/C", "7,8,9"}};
    for (const auto& [path, value] : held) {
        UsdComponent shape = component("RenderShape");
        shape.properties = {property("dimensions", "vector3", value)};
        byPath.at(path).components.push_back(std::move(shape));
    }
    model_->stageStore().setIndex(std::move(byPath), {});
    // The card shows the inspected entity's value.
    UsdComponent shape = component("RenderShape");
    const ComponentProperty dimensions = property("dimensions", "vector3", "1,2,3");
    shape.properties = {dimensions};
    // C is given a draft that differs from its stored "7,8,9" in the middle axis only, which tells
    // later whether the draft or the stored value was the base.
    model_->draftsStore().setDrafts({"/World/C"}, "RenderShape", "dimensions", "7,80,9");

    // Axis 1 is replaced in every entity's own value. C becomes "7,0.5,9": the typed axis wins
    // over its drafted 80.
    model_->previewVectorAxis(shape, dimensions, 3, 1, "0.5");
    std::vector<std::pair<std::string, std::string>> previews;
    for (const EditorViewportPropertyPreview& preview : model_->session().viewport().controls().propertyPreviews) {
        previews.emplace_back(preview.entityPath, preview.value);
    }
    EXPECT_EQ(previews, (std::vector<std::pair<std::string, std::string>>{
                            {"/World/A", "1,0.5,3"}, {"/World/B", "4,0.5,6"}, {"/World/C", "7,0.5,9"}}));
    EXPECT_TRUE(queued().empty()) << "a preview queues nothing";

    // Axis 0 is now committed from the same bases. C gives "10,80,9", taking 80 from its draft,
    // and no result holds the previewed 0.5, so a preview does not become the base of a later
    // commit.
    model_->commitVectorAxis(shape, dimensions, 3, 0, "10");
    using Kind = ComponentOperationKind;
    EXPECT_EQ(queued(), (std::vector<ComponentAtomicOperation>{
                            {Kind::set, "/World/A", "RenderShape", "dimensions", "10,2,3"},
                            {Kind::set, "/World/B", "RenderShape", "dimensions", "10,5,6"},
                            {Kind::set, "/World/C", "RenderShape", "dimensions", "10,80,9"},
                        }));
    EXPECT_EQ(model_->drafts().at("/World/B").at("RenderShape").at("dimensions"), "10,5,6");
    // One axis no target can take leaves every target as it is.
    model_->commitVectorAxis(shape, dimensions, 3, 2, "deep");
    EXPECT_EQ(model_->status(), "Waiting for valid vector3 value");
    // The three operations from the commit before are still there; the text "deep" added none.
    EXPECT_EQ(queued().size(), 3u);
}

TEST_F(PropertyDraftsTest, PreviewOnlyAndTheViewportTable) {
    select({"/World/A"});
    // The last argument is false: the value is previewed and drafted, but no commit is scheduled.
    model_->updateDraft(component("Script"), property("speed", "number", "3"), "4", false);
    EXPECT_EQ(model_->status(), "Previewing speed");
    scheduler_.advance(10 * kMillisecond);  // the store's own publish
    EXPECT_EQ(model_->livePropertyPreviewStore().value("/World/A", "Script", "speed"), "4");
    // Script properties are not in the viewport's live table.
    EXPECT_TRUE(model_->session().viewport().controls().propertyPreviews.empty());
    // Being a Light property is not enough: this boolean is not in the viewport's live table
    // either, while the colour below is.
    model_->updateDraft(component("Light"), property("castsShadows", "bool", "true"), "false", false);
    EXPECT_TRUE(model_->session().viewport().controls().propertyPreviews.empty());
    // The surrounding spaces are trimmed before the viewport gets the value. Nothing was published
    // to it earlier in this test, so the preview goes out without a wait.
    model_->updateDraft(component("Light"), property("color", "color", "#fff"), " #ff0000 ", false);
    ASSERT_EQ(model_->session().viewport().controls().propertyPreviews.size(), 1u);
    EXPECT_EQ(model_->session().viewport().controls().propertyPreviews[0].value, "#ff0000");
    // Far beyond the 40 ms wait, so a commit scheduled by any of the three updates would have run.
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_TRUE(model_->pendingOperations().empty());
}

TEST_F(PropertyDraftsTest, ARefusedEditClearsItsViewportPreviewAtOnce) {
    select({"/World/A"});
    // A live preview is still held back when the clear comes: the clear
    // goes out at once, the held preview at its turn.
    model_->updateDraft(component("Light"), property("intensity", "number", "1"), "2", false);
    scheduler_.advance(kMillisecond);
    // Only 1 ms after the preview of "2", so "3" is held until the viewport's interval of about
    // 8.3 ms has passed.
    model_->updateDraft(component("Light"), property("intensity", "number", "1"), "3", false);
    const ViewportControls& controls = model_->session().viewport().controls();
    const struct {
        AtomicOperation operation;
        // A clear is a preview with an empty value and its last field true. A set of
        // `tovel:baseColor` on a prim is cleared under the names the viewport uses, Material and
        // baseColor.
        std::vector<EditorViewportPropertyPreview> cleared;
    } cases[] = {
        {ComponentAtomicOperation{ComponentOperationKind::set, "/World/A", "Light", "intensity", "3"},
         {{"/World/A", "Light", "intensity", "", true}}},
        {UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/World/TovelAssets/Wood", "tovel:baseColor",
                                    "1,0,0"},
         {{"/World/TovelAssets/Wood", "Material", "baseColor", "", true}}},
    };
    for (const auto& c : cases) {
        // Read again for each row: each clear must raise the serial by exactly one without the
        // clock moving.
        const std::uint64_t before = controls.propertyPreviewSerial;
        model_->propertyDrafts().clearViewportPropertyPreview(c.operation);
        EXPECT_EQ(controls.propertyPreviewSerial, before + 1);
        EXPECT_EQ(controls.propertyPreviews, c.cleared);
    }
    // Nothing to clear: a Script property, or an edit that is not a set.
    const std::uint64_t before = controls.propertyPreviewSerial;
    model_->propertyDrafts().clearViewportPropertyPreview(
        ComponentAtomicOperation{ComponentOperationKind::set, "/World/A", "Script", "speed", "3"});
    model_->propertyDrafts().clearViewportPropertyPreview(
        ComponentAtomicOperation{ComponentOperationKind::remove, "/World/A", "Light", "", ""});
    EXPECT_EQ(controls.propertyPreviewSerial, before);
    // At 11 ms the held preview has had its turn, and it replaces the clear in the list with "3".
    scheduler_.advance(10 * kMillisecond);
    EXPECT_EQ(controls.propertyPreviews,
              (std::vector<EditorViewportPropertyPreview>{{"/World/A", "Light", "intensity", "3", false}}));
}

// A viewport host that is open (or not) and records the previews it took.
class PreviewRecordingHost final : public NullViewportHost {
public:
    explicit PreviewRecordingHost(bool open) : open_(open) {}
    // The result tells the caller whether the previews were taken. False sends them to the
    // viewport controls instead, so a host that is not open records nothing.
    bool sendPropertyPreviewsImmediately(const std::vector<EditorViewportPropertyPreview>& previews) override {
        if (open_) sent.push_back(previews);
        return open_;
    }
    // One entry per accepted call, so both the number of batches and their order can be compared.
    std::vector<std::vector<EditorViewportPropertyPreview>> sent;

private:
    bool open_;
};

TEST_F(PropertyDraftsTest, AnOpenViewportTakesPreviewsAtOnceOneNotOpenFindsThemInTheControls) {
    select({"/World/A"});
    const ViewportControls& controls = model_->session().viewport().controls();
    // The two batches each pass should produce, in order: the live value, then its clear.
    const std::vector<std::vector<EditorViewportPropertyPreview>> published{
        {{"/World/A", "Light", "intensity", "2", false}}, {{"/World/A", "Light", "intensity", "", true}}};
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "not open");
        auto owned = std::make_unique<PreviewRecordingHost>(open);
        // Taken before the pointer is moved into the model, which owns the host from then on; the
        // reference stays good until another host is set.
        const PreviewRecordingHost& host = *owned;
        model_->session().runtimeViewportHost().setHostView(std::move(owned));
        // 10 ms is longer than the 8.3 ms interval, so the update below is not held back by the
        // pass before it.
        scheduler_.advance(10 * kMillisecond);  // past the last publish's interval
        const std::uint64_t serial = controls.propertyPreviewSerial;
        const std::vector<EditorViewportPropertyPreview> before = controls.propertyPreviews;
        model_->updateDraft(component("Light"), property("intensity", "number", "1"), "2", false);
        model_->propertyDrafts().clearViewportPropertyPreview(
            ComponentAtomicOperation{ComponentOperationKind::set, "/World/A", "Light", "intensity", "2"});
        if (open) {
            EXPECT_EQ(host.sent, published);
            // An open host gets both batches directly, and the controls must not change as well,
            // or the same preview would be delivered twice.
            EXPECT_EQ(controls.propertyPreviewSerial, serial);
            EXPECT_EQ(controls.propertyPreviews, before);
        } else {
            EXPECT_TRUE(host.sent.empty());
            // Two publishes, the value and then the clear. The list holds only the latest, so the
            // clear is what remains.
            EXPECT_EQ(controls.propertyPreviewSerial, serial + 2);
            EXPECT_EQ(controls.propertyPreviews, published.back());
        }
    }
}

TEST_F(PropertyDraftsTest, AssetPointersResolve) {
    select({"/World/A", "/World/B"});
    const UsdComponent mesh = component("MeshAsset");
    const ComponentProperty asset = property("asset", "asset:mesh", "");
    // Checked before the edit, so the true below is owed to the edit alone.
    EXPECT_FALSE(model_->isAssetPointerResolving(mesh, asset));
    model_->updateDraft(mesh, asset, "/World/TovelAssets/Tree", true);
    // Keys have the form entity|component|property, one for each target, including B, which is not
    // the primary entity.
    EXPECT_TRUE(model_->resolvingAssetPointers().contains("/World/B|MeshAsset|asset"));
    EXPECT_TRUE(model_->isAssetPointerResolving(mesh, asset));

    const struct {
        AtomicOperation operation;
        // Empty for an operation that leaves no pointer to resolve: a reset, a property that is no
        // asset pointer, or an operation on an asset itself.
        std::set<std::string> keys;
    } rows[] = {
        {ComponentAtomicOperation{ComponentOperationKind::set, "/A", "MeshAsset", "asset", "x"}, {"/A|MeshAsset|asset"}},
        {ComponentAtomicOperation{ComponentOperationKind::set, "/A", "MaterialBinding", "material", "m"},
         {"/A|MaterialBinding|material"}},
        {ComponentAtomicOperation{ComponentOperationKind::reset, "/A", "MeshAsset", "asset", ""}, {}},
        {ComponentAtomicOperation{ComponentOperationKind::set, "/A", "MeshAsset", "proxyDimensions", "1,1,1"}, {}},
        {AssetAtomicOperation{AssetOperationKind::replace, "Tree", "mesh", "Tree.fbx", ""}, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(EditorModel::resolvingAssetPointerKeys(row.operation), row.keys);
}

TEST_F(PropertyDraftsTest, TheInspectorShowsThePrimaryEntitysDraft) {
    select({"/World/A", "/World/B"});
    const UsdComponent light = component("Light");
    const ComponentProperty intensity = property("intensity", "number", "1");
    // With no draft the property's own value, "1", is shown.
    EXPECT_EQ(model_->draftValue(light, intensity), "1");
    // A draft on B alone changes nothing in the inspector, because A comes first in the selection.
    model_->updateDraftSnapshot({"/World/B"}, "Light", "intensity", "3");
    EXPECT_EQ(model_->draftValue(light, intensity), "1");
    model_->updateDraftSnapshot({"/World/A"}, "Light", "intensity", "2");
    EXPECT_EQ(model_->draftValue(light, intensity), "2");
}

// `current` is the server's own mark, which is separate from the `isCurrent` the model works out
// for its list.
HostedProjectSummary summary(std::string id, std::string name, std::string path, std::string scene, bool current) {
    HostedProjectSummary result;
    result.id = std::move(id);
    result.name = std::move(name);
    result.path = std::move(path);
    result.scene = std::move(scene);
    result.current = current;
    return result;
}

TEST_F(PropertyDraftsTest, HostedProjectListAdoptsTheServersFirstCurrentProject) {
    HostedProjectsResponse response;
    response.projects = {summary("p1", "One", "/srv/One.tovelproject", "Scenes/One.usda", false),
                         summary("p2", "", "/srv/Two.tovelproject", "", true),
                         summary("p3", "Three", "/srv/Three.tovelproject", "Scenes/Three.usda", true)};
    // Raised by hand so that the reply has a loading state to end.
    model_->hostedProjectsStore().setHostedProjectsLoading(true);
    // Without adoption only the open project (here by path) is current.
    EditorConfiguration configuration = this->configuration();
    configuration.projectPath = "/srv/One.tovelproject";
    // A second model with a project already open; model_ stays without one for the adopting half
    // of the test.
    auto model = makeModel(configuration);
    model->applyHostedProjectsResponse(response, false);
    ASSERT_EQ(model->hostedProjects().size(), 3u);
    // Matched by path: the server marks p1 as not current and p2 as current, and without adoption
    // the open project decides.
    EXPECT_TRUE(model->hostedProjects()[0].isCurrent);
    EXPECT_FALSE(model->hostedProjects()[1].isCurrent);
    // The server sent no name for p2, so it is taken from the path: "/srv/Two.tovelproject" gives
    // "Two".
    EXPECT_EQ(model->hostedProjects()[1].name, "Two");
    EXPECT_EQ(model->configuration().projectPath, "/srv/One.tovelproject");
    EXPECT_TRUE(model->projectId().empty());

    model_->applyHostedProjectsResponse(response, true);
    EXPECT_FALSE(model_->hostedProjectsLoading());
    EXPECT_TRUE(model_->hostedProjectsError().empty());
    // Both p2 and p3 are marked current; the first in the list wins, and its path and scene come
    // with it.
    EXPECT_EQ(model_->projectId(), "p2");
    EXPECT_EQ(model_->configuration().projectPath, "/srv/Two.tovelproject");
    EXPECT_EQ(model_->configuration().scenePath, "");  // an empty scene is adopted as it is
    // An empty reply clears the list and adopts nothing.
    model_->applyHostedProjectsResponse(HostedProjectsResponse{}, true);
    EXPECT_TRUE(model_->hostedProjects().empty());
    // The adopted project outlives the list it came from.
    EXPECT_EQ(model_->projectId(), "p2");
}

}  // namespace
}  // namespace tovel::editor
