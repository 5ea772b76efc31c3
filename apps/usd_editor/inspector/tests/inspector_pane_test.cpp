// The inspector column offscreen against a model without helper programs
// (time on the manual scheduler, the queue held so queued edits can be
// read): header and badges, the world settings, cards with their drops and
// collapse state, and the colour well's one write per turn.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/inspector/attributes_section.hpp"
#include "apps/usd_editor/inspector/color_well.hpp"
#include "apps/usd_editor/inspector/component_card.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/property_row.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/inspector/world_settings_section.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// Drives a real InspectorPane with mouse, key and drop events and reads the outcome from its
// widgets and from the model's pending operations. The fixture builds the model and publishes a
// small stage before it creates the pane; show() then puts a selection into the stage index and
// the inspector snapshot and refreshes the column at once. Edits travel from a widget through
// drafts or previews to the edit queue, where queued() finds them. Deferred commits fire when a
// test advances the manual scheduler, which counts in nanoseconds, so a test decides exactly when
// a delay has passed.
constexpr std::uint64_t kMillisecond = 1'000'000;

// Range, step and override fields keep their defaults; tests that need them set them on the
// result.
ComponentProperty property(std::string name, std::string kind, std::string value) {
    ComponentProperty result;
    result.name = std::move(name);
    result.kind = std::move(kind);
    result.value = std::move(value);
    return result;
}

// Enabled from the start, which is why the card menu later offers "Disable Component" and a paste
// carries "true".
UsdComponent component(std::string type, std::vector<ComponentProperty> properties = {}) {
    UsdComponent result;
    result.type = std::move(type);
    result.enabled = true;
    result.properties = std::move(properties);
    return result;
}

UsdPrimDetail prim(std::string path, std::string typeName = "Xform") {
    UsdPrimDetail result;
    result.path = path;
    result.name = path.substr(path.rfind('/') + 1);
    result.typeName = std::move(typeName);
    // The string is moved last, because path and name above still read it.
    result.entityPath = std::move(path);
    result.active = true;
    return result;
}

// Holds the model and the pane under test; the manual scheduler and the model factory come from
// ModelFixture.
class InspectorPaneTest : public ModelFixture {
protected:
    void SetUp() override {
        // Qt needs its application object before a widget is constructed.
        widgetTestApplication();
        ModelFixture::SetUp();
        model_ = makeModel();
        // Holds the queue as if a layer activation were pending, so edits stay in
        // pendingOperations() where queued() can read them.
        model_->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        StageInspection stage;
        stage.prims = {prim("/World"), prim("/World/A")};
        TextMap<UsdPrimDetail> byPath;
        // Copied while stage.prims is still intact; the stage is moved into the model just below.
        for (const UsdPrimDetail& each : stage.prims) byPath.emplace(each.path, each);
        model_->setStage(std::move(stage));
        // The client document built for this stage is published (and the
        // selection reconciled with it) before any test sets a snapshot of
        // its own; a late publish would replace that snapshot.
        scheduler_.advance(1000 * kMillisecond);
        // Advancing the manual clock releases the scheduled work, but the publish still needs
        // turns of the event loop, which qWaitFor runs for up to a minute.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return model_->clientDocument().snapshot()->primsByPath.count("/World/A") == 1; }, 60000));
        QCoreApplication::processEvents();
        model_->stageStore().setIndex(std::move(byPath), {});
        pane_ = std::make_unique<InspectorPane>(*model_);
        pane_->resize(360, 800);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    // The pane was built on a reference to the model, so it goes first, while the model is still
    // alive.
    void TearDown() override { pane_.reset(); }
    // Shows a selection as the column would receive it. The inspected prim is passed apart from
    // the entities, so a test can inspect a prim while no entity is selected, or inspect one of
    // several selected ones.
    void show(std::vector<std::string> entities, UsdPrimDetail inspected, std::vector<UsdComponent> components = {},
              std::optional<StoreScenePreview> preview = std::nullopt) {
        EditorSelectionSnapshot snapshot;
        // Read before the next line moves the vector away; an empty selection gives an empty path.
        snapshot.entityPath = entities.empty() ? std::string() : entities.front();
        snapshot.entityPaths = std::move(entities);
        snapshot.prim = std::move(inspected);
        snapshot.components = std::move(components);
        snapshot.storePreview = std::move(preview);
        // Edits go only to entities whose prim carries the component: the
        // stage gets the shown components too.
        if (!snapshot.components.empty()) {
            // Starts from the current index, so entities from earlier calls stay in the stage. A
            // call without components leaves the index alone, which a later test relies on to keep
            // it empty.
            TextMap<UsdPrimDetail> byPath = model_->stageStore().primsByPath().toTable();
            for (const std::string& path : snapshot.entityPaths) {
                // The inspected prim goes in with its attributes and flags; any other selected
                // entity gets a bare prim that carries the same components.
                UsdPrimDetail entity = path == snapshot.prim->path ? *snapshot.prim : prim(path);
                entity.components = snapshot.components;
                byPath.insert_or_assign(path, std::move(entity));
            }
            model_->stageStore().setIndex(std::move(byPath), {});
        }
        model_->session().inspector().setSceneSnapshot(std::move(snapshot));
        pane_->refreshNow();
        // Widgets made by the refresh are shown and laid out on the next turn.
        QCoreApplication::processEvents();
    }
    // Returns copies in queue order and skips operations of other kinds, so a test can keep the
    // result while the queue grows.
    std::vector<ComponentAtomicOperation> queued() const {
        std::vector<ComponentAtomicOperation> operations;
        for (const AtomicOperation& operation : model_->pendingOperations()) {
            if (const auto* each = std::get_if<ComponentAtomicOperation>(&operation)) operations.push_back(*each);
        }
        return operations;
    }
    // A real drop event on a header, `y` pixels below its top.
    bool dropOn(ComponentCard& card, const QString& text, int y) {
        // Lives on the stack, which is enough because sendEvent returns after the event has been
        // handled.
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent enter(QPoint(10, y), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(card.header(), &enter);
        // A refused enter ends the attempt, as a refused drag gets no drop. False therefore means
        // that either of the two events was turned down.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(10, y), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(card.header(), &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<EditorModel> model_;
    // Declared after the model, so it is also destroyed before it if TearDown has not already
    // released it.
    std::unique_ptr<InspectorPane> pane_;
};

TEST_F(InspectorPaneTest, HeaderAndBadgesForOneThreeAProxyAndAPreview) {
    // A snapshot with neither entity nor prim brings up the centred message in place of the cards.
    model_->session().inspector().setSceneSnapshot({});
    pane_->refreshNow();
    EXPECT_TRUE(pane_->showsCentredMessage());
    EXPECT_EQ(pane_->centredMessage()->text(), "Select an object");

    UsdPrimDetail crate = prim("/World/A", "Cube");
    // Of these four badges two are shown: "override" and "payload" are left out, and the type name
    // "Cube" is put in front.
    crate.badges = {"override", "reference", "preview", "payload"};
    show({"/World/A"}, crate, {component("Light")});
    EXPECT_FALSE(pane_->showsCentredMessage());
    EXPECT_EQ(pane_->title()->text(), "A");
    EXPECT_EQ(pane_->subtitle()->text(), "/World/A");
    EXPECT_EQ(pane_->badges(), (std::vector<QString>{"Cube", "reference", "preview"}));
    EXPECT_FALSE(pane_->instanceBox()->isHidden());
    EXPECT_FALSE(pane_->instanceBox()->isChecked());

    // A store preview: the badge once, everything locked.
    show({"/World/A"}, prim("/World/A", ""), {component("Light")}, StoreScenePreview{});
    // An empty type name reads "Prim". The prim has no badges of its own here, so "preview" comes
    // from the store preview.
    EXPECT_EQ(pane_->badges(), (std::vector<QString>{"Prim", "preview"}));
    EXPECT_FALSE(pane_->card("Light")->isEnabled());
    EXPECT_FALSE(pane_->addComponentButton()->isEnabled());

    // B and C are not in the stage, yet the title counts three: the header works from the
    // snapshot's entities. With several selected, the type badge gives way to "multi-selection".
    show({"/World/A", "/World/B", "/World/C"}, prim("/World/A"));
    EXPECT_EQ(pane_->title()->text(), "3 Selected");
    EXPECT_EQ(pane_->subtitle()->text(), "Common inspector properties");
    EXPECT_EQ(pane_->badges(), (std::vector<QString>{"multi-selection"}));
    EXPECT_TRUE(pane_->instanceBox()->isHidden());
    EXPECT_EQ(pane_->componentsNote()->text(), "No components in common");

    // An instance proxy keeps its cards visible but disabled and explains why in a note; the
    // instance box disappears although one entity is selected.
    UsdPrimDetail proxy = prim("/World/A");
    proxy.instanceProxy = true;
    proxy.instanceable = false;
    show({"/World/A"}, proxy, {component("Light")});
    EXPECT_FALSE(pane_->refusalNote()->isHidden());
    EXPECT_FALSE(pane_->refusalNote()->text().isEmpty());
    EXPECT_FALSE(pane_->card("Light")->isEnabled());
    EXPECT_TRUE(pane_->instanceBox()->isHidden());

    // "/World" alone shows the world settings; with a second entity the cards come back.
    show({"/World"}, prim("/World"), {component("Light")});
    EXPECT_FALSE(pane_->worldSettings()->isHidden());
    // Holds whether the cards were removed or just the widget around them hidden. The empty test
    // comes first, so no card is looked up when there are none.
    EXPECT_TRUE(pane_->cards().empty() || pane_->card("Light")->parentWidget()->isHidden());
    show({"/World", "/World/A"}, prim("/World"), {component("Light")});
    EXPECT_TRUE(pane_->worldSettings()->isHidden());
    ASSERT_NE(pane_->card("Light"), nullptr);
    EXPECT_FALSE(pane_->card("Light")->isHidden());

    // A prim without a selected entity still fills the column, but there is nothing to add a
    // component to, hence the disabled button.
    show({}, prim("/World/Looks", "Scope"));
    EXPECT_EQ(pane_->componentsNote()->text(), "No components on this object");
    EXPECT_FALSE(pane_->addComponentButton()->isEnabled());
}

TEST_F(InspectorPaneTest, WorldSettingsTickOcclusionAndClampTheStrength) {
    show({"/World"}, prim("/World"));
    WorldSettingsSection& world = *pane_->worldSettings();
    ASSERT_FALSE(world.isHidden());
    // The prim carries no settings, so these are the defaults: this background, shadows on and
    // occlusion off, which keeps the strength row hidden.
    EXPECT_EQ(world.backgroundWell()->color(), (SrgbColor{0.03, 0.035, 0.045, 1}));
    EXPECT_TRUE(world.shadowsBox()->isChecked());
    EXPECT_TRUE(world.strengthRow()->isHidden());

    // The box reacts on its indicator and label, not its whole width.
    QTest::mouseClick(world.ambientOcclusionBox(), Qt::LeftButton, {}, QPoint(6, world.ambientOcclusionBox()->height() / 2));
    pane_->refreshNow();
    EXPECT_FALSE(world.strengthRow()->isHidden());
    QLineEdit& field = *world.strengthControl()->field();
    EXPECT_EQ(field.text(), "1.65");

    field.setFocus();
    // Selected so that the typed 5 replaces "1.65" and is not inserted into it.
    field.selectAll();
    QTest::keyClicks(&field, "5");
    QTest::keyClick(&field, Qt::Key_Return);
    const auto strength = [this] {
        std::vector<std::string> values;
        for (const ComponentAtomicOperation& each : queued()) {
            if (each.propertyName == "ambientOcclusionStrength") values.push_back(each.value);
        }
        return values;
    };
    // 5 is above the limit and is committed as 3, once, by the Return key and without advancing
    // the clock. The queue gets the short form "3" while the field shows two decimals, "3.00".
    EXPECT_EQ(strength(), (std::vector<std::string>{"3"}));
    pane_->refreshNow();
    EXPECT_EQ(field.text(), "3.00");

    // The occlusion switch itself commits after the deferral.
    scheduler_.advance(40 * kMillisecond);
    // The strength commit is in the queue too, so the list is searched and not read at a fixed
    // place.
    bool occlusion = false;
    for (const ComponentAtomicOperation& each : queued()) {
        occlusion = occlusion || (each.propertyName == "ambientOcclusionEnabled" && each.value == "true");
    }
    EXPECT_TRUE(occlusion);

}

TEST_F(InspectorPaneTest, HeaderDropsReorderAndCollapseIsPerEntity) {
    const std::vector<UsdComponent> components{component("A"), component("B"), component("C"), component("D")};
    show({"/World/A"}, prim("/World/A"), components);
    ASSERT_EQ(pane_->cards().size(), 4u);
    ComponentCard& c = *pane_->card("C");
    ComponentCard& b = *pane_->card("B");

    // Plain text from elsewhere, with no header drag under way, is refused.
    EXPECT_FALSE(dropOn(c, "A", 5));
    // Stands in for the start of a header drag; a drop is taken while this names the dragged
    // component, and the drop clears it.
    pane_->viewState().draggedComponentType = "A";
    EXPECT_TRUE(dropOn(c, "A", 5));
    EXPECT_FALSE(pane_->viewState().draggedComponentType);
    // The value is the index once the dragged card is taken out: without A the order is B, C, D,
    // and the upper half of C means before it, index 1.
    EXPECT_EQ(queued().back(), (ComponentAtomicOperation{ComponentOperationKind::reorder, "/World/A", "A", "", "1"}));
    pane_->viewState().draggedComponentType = "D";
    EXPECT_TRUE(dropOn(b, "D", 23));
    // Counted from A, B, C, D again, because the first reorder is still only queued. Without D
    // that leaves A, B, C, and the lower half of B means after it, index 2.
    EXPECT_EQ(queued().back(), (ComponentAtomicOperation{ComponentOperationKind::reorder, "/World/A", "D", "", "2"}));
    // The next drop must queue nothing, so the size is compared and not the last entry.
    const std::size_t count = queued().size();
    pane_->viewState().draggedComponentType = "C";
    EXPECT_FALSE(dropOn(c, "C", 23));  // onto itself
    EXPECT_EQ(queued().size(), count);

    // Collapsing B on A leaves B on another entity open.
    EXPECT_TRUE(b.expanded());
    QTest::mouseClick(b.disclosure(), Qt::LeftButton);
    EXPECT_FALSE(b.expanded());
    // The components are the same, so the entity path is all that can tell the two collapse states
    // apart.
    show({"/World/Other"}, prim("/World/Other"), components);
    EXPECT_TRUE(pane_->card("B")->expanded());
    show({"/World/A"}, prim("/World/A"), components);
    EXPECT_FALSE(pane_->card("B")->expanded());

    // The menu: Copy fills the clipboard, Paste names it.
    QMenu menu;
    b.populateMenu(menu);
    QStringList titles;
    // Separators are actions with empty text; they take up positions in the list, which matters
    // for the indices used below.
    for (QAction* action : menu.actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Duplicate", "Copy", "Paste", "", "Disable Component", "", "Delete"}));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());  // no other entity selected
    EXPECT_FALSE(menu.actions()[2]->isEnabled());  // nothing copied yet
    menu.actions()[1]->trigger();
    EXPECT_EQ(model_->status(), "Copied B");
    // Built anew, since the first menu was filled before anything had been copied.
    QMenu again;
    b.populateMenu(again);
    EXPECT_EQ(again.actions()[2]->text(), "Paste B");
    ASSERT_TRUE(again.actions()[2]->isEnabled());
    again.actions()[2]->trigger();
    // The entity already has a B, so the paste passes on its enabled state. B has no properties,
    // which leaves this as the last operation.
    EXPECT_EQ(queued().back(), (ComponentAtomicOperation{ComponentOperationKind::enable, "/World/A", "B", "", "true"}));
}

TEST_F(InspectorPaneTest, RowsKeepTheirWidgetsAndAColourBurstWritesOncePerTurn) {
    const UsdComponent light = component("Light", {property("color", "color", "1,1,1"),
                                                   property("intensity", "number", "3"),
                                                   property("castsShadows", "bool", "true"),
                                                   property("secret", "readonly", "x")});
    show({"/World/A"}, prim("/World/A"), {light});
    ComponentCard& card = *pane_->card("Light");
    // A read-only property gets no row, so looking it up gives null.
    EXPECT_EQ(card.row("secret"), nullptr);
    PropertyRow* intensity = card.row("intensity");
    ASSERT_NE(intensity, nullptr);
    RetainedNumericControlView* control = intensity->numericControls().front();
    EXPECT_TRUE(card.row("castsShadows")->checkbox()->isChecked());

    // Same entity and component with a new value for properties[1], the intensity. Card, row and
    // control must be the same objects afterwards, otherwise a refresh would take focus and
    // half-typed text away from the user.
    UsdComponent changed = light;
    changed.properties[1].value = "4";
    show({"/World/A"}, prim("/World/A"), {changed});
    EXPECT_EQ(pane_->card("Light"), &card);
    EXPECT_EQ(card.row("intensity"), intensity);
    EXPECT_EQ(intensity->numericControls().front(), control);
    EXPECT_EQ(control->field()->text(), "4");

    ColorWell& well = *card.row("color")->colorWell();
    // Three picks within one turn of the event loop: the last one wins, and its alpha of 0.5 is
    // not part of the written value.
    well.colorPicked({0.1, 0.2, 0.3, 1});
    well.colorPicked({0.4, 0.5, 0.6, 1});
    well.colorPicked({0.7, 0.8, 0.9, 0.5});
    QCoreApplication::processEvents();
    // Shown live at once; the draft is written when the commit fires.
    EXPECT_EQ(model_->livePropertyPreviews().value("/World/A", "Light", "color"), "0.7,0.8,0.9");
    EXPECT_TRUE(model_->drafts().empty());
    EXPECT_TRUE(queued().empty());
    // Together the two steps pin the delay: nothing at 39 ms, the commit at 40 ms.
    scheduler_.advance(39 * kMillisecond);
    EXPECT_TRUE(queued().empty());
    scheduler_.advance(1 * kMillisecond);
    EXPECT_EQ(model_->drafts().at("/World/A").at("Light").at("color"), "0.7,0.8,0.9");
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0], (ComponentAtomicOperation{ComponentOperationKind::set, "/World/A", "Light", "color",
                                                     "0.7,0.8,0.9"}));

    // Another entity with the same component: its axis fields are new, so
    // text typed for the first entity is never committed to it.
    const UsdComponent motion = component("Motion", {property("offset", "vector3", "1,2,3")});
    show({"/World/A"}, prim("/World/A"), {motion});
    RetainedNumericControlView* axisOfA = pane_->card("Motion")->row("offset")->numericControls().front();
    axisOfA->field()->setFocus();
    QTest::keyClicks(axisOfA->field(), "7");
    // Makes sure an edit really is open; without one, the checks on the second entity would pass
    // for no reason.
    ASSERT_TRUE(axisOfA->editingField());
    const std::size_t queuedBefore = queued().size();
    show({"/World/B"}, prim("/World/B"), {motion});
    // (Compared by what it shows: a new widget may reuse the old address.)
    RetainedNumericControlView* axisOfB = pane_->card("Motion")->row("offset")->numericControls().front();
    EXPECT_FALSE(axisOfB->editingField());
    EXPECT_EQ(axisOfB->field()->text(), "1");
    // The abandoned "7" is not committed to either entity, so the queue has not grown.
    EXPECT_EQ(queued().size(), queuedBefore);

    // A menu: choosing the item already shown writes nothing; another item
    // is a draft at once and one commit after the delay.
    show({"/World/A"}, prim("/World/A"), {component("RenderShape", {property("shape", "token", "cube")})});
    QComboBox& shape = *pane_->card("RenderShape")->row("shape")->menu();
    ASSERT_EQ(shape.currentText(), "cube");
    const std::size_t before = queued().size();
    // QComboBox sends activated for a user's choice even if the item was already current, so the
    // row itself has to notice that nothing changed.
    emit shape.activated(shape.findData("cube"));
    // Asks contains before at, since at needs an entry for the path; the colour edit above used
    // the same entity.
    EXPECT_FALSE(model_->drafts().contains("/World/A") && model_->drafts().at("/World/A").contains("RenderShape"));
    emit shape.activated(shape.findData("sphere"));
    EXPECT_EQ(model_->drafts().at("/World/A").at("RenderShape").at("shape"), "sphere");
    scheduler_.advance(40 * kMillisecond);
    EXPECT_EQ(queued().size(), before + 1);

    // A repeated property name: one row, showing the first one's value.
    show({"/World/A"}, prim("/World/A"),
         {component("Spin", {property("speed", "number", "1"), property("speed", "number", "9")})});
    EXPECT_EQ(pane_->card("Spin")->row("speed")->numericControls().front()->field()->text(), "1");
}

TEST_F(InspectorPaneTest, ACardDeletedDuringItsOwnHeaderDragIsNotTouchedAfterIt) {
    show({"/World/A"}, prim("/World/A"), {component("A"), component("B")});
    // QPointer turns null when its object is deleted, so the card can be asked about after its
    // deletion; a plain pointer would dangle.
    QPointer<ComponentCard> card = pane_->card("A");
    ASSERT_TRUE(card);
    ComponentHeader* header = card->header();
    bool ran = false;
    // Takes the place of the blocking drag loop, so the test can act in the middle of a drag while
    // the header's mouse handler is still on the stack.
    pane_->viewState().runHeaderDrag = [&](QDrag& drag) {
        ran = true;
        EXPECT_EQ(drag.mimeData()->text(), "A");
        // The dragged type has to be recorded before the drag runs, because drop targets compare
        // against it.
        EXPECT_EQ(pane_->viewState().draggedComponentType, std::optional<std::string>("A"));
        // While the drag runs, a stage read drops A: the refresh deletes its card.
        show({"/World/A"}, prim("/World/A"), {component("B")});
        EXPECT_TRUE(card.isNull());
    };
    const QPointF start(10, 5);
    QMouseEvent press(QEvent::MouseButtonPress, start, header->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      {});
    QCoreApplication::sendEvent(header, &press);
    // Four times Qt's start distance, so the movement counts as a drag and not as a shaky click.
    const QPointF moved(10, 5 + 4 * QApplication::startDragDistance());
    // In a move event no button is the cause, hence NoButton, while the set of held buttons still
    // has the left one.
    QMouseEvent move(QEvent::MouseMove, moved, header->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(header, &move);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(card.isNull());
    // The record lives in the pane's view state and not in the card, so it can be cleared after
    // the card is gone.
    EXPECT_FALSE(pane_->viewState().draggedComponentType);
    ASSERT_EQ(pane_->cards().size(), 1u);
    EXPECT_EQ(pane_->cards().front()->componentType(), "B");
}

TEST_F(InspectorPaneTest, WhileAProjectOrItsStageLoadsTheColumnShowsTheLoadingMessage) {
    show({"/World/A"}, prim("/World/A"), {component("A")});
    EXPECT_FALSE(pane_->showsCentredMessage());
    // The selection is not touched: the message covers it while the refresh runs, and the card
    // view returns once the flag is off, without a new snapshot.
    model_->setStageRefreshInFlight(true);
    pane_->refreshNow();
    EXPECT_TRUE(pane_->showsCentredMessage());
    EXPECT_EQ(pane_->centredMessage()->text(), "Loading stage");
    model_->setStageRefreshInFlight(false);
    pane_->refreshNow();
    EXPECT_FALSE(pane_->showsCentredMessage());
}

TEST_F(InspectorPaneTest, OnlyAUiLayoutCardOffersTheResponsivePresets) {
    // The type is matched whole and by case: neither the lower-case spelling nor a longer name
    // that begins the same way gets the button.
    show({"/World/A"}, prim("/World/A"), {component("UiLayout"), component("uilayout"), component("UiLayout2")});
    ASSERT_NE(pane_->card("UiLayout")->behaviorButton(), nullptr);
    EXPECT_EQ(pane_->card("uilayout")->behaviorButton(), nullptr);
    EXPECT_EQ(pane_->card("UiLayout2")->behaviorButton(), nullptr);
    QStringList titles;
    for (QAction* action : pane_->card("UiLayout")->behaviorButton()->menu()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Scale bounds with screen", "", "Anchor top left", "Anchor top right",
                                   "Anchor bottom left", "Anchor bottom right", "", "Stretch inside safe area"}));
}

// "Remove override" follows where the override lies, not the overridden
// flag: a layer named decides against the active one, no layer leaves it to
// the row's own flag.
TEST_F(InspectorPaneTest, RemoveOverrideIsOfferedByTheActiveLayerTest) {
    model_->stageStore().setActiveLayerIdentifier("Scenes/Main.usda");
    const struct {
        bool overridden;
        std::string layer;
        // The row's own flag, used when no layer is named.
        bool inActiveLayer;
        bool offered;
    } cases[] = {
        {true, "Scenes/Main.usda", false, true},
        {false, "Scenes/Main.usda", false, true},
        {true, "Scenes/Lighting.usda", true, false},
        {true, "", true, true},
        {false, "", true, true},
        {true, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer + (c.overridden ? " overridden" : " not overridden") +
                     (c.inActiveLayer ? " in the active layer" : ""));
        UsdPrimDetail inspected = prim("/World/A");
        // Attribute and component property get the same three values, because both kinds of row
        // have to decide alike.
        UsdAttribute attribute;
        attribute.name = "custom:size";
        attribute.overridden = c.overridden;
        attribute.overrideLayer = c.layer;
        attribute.overriddenInActiveLayer = c.inActiveLayer;
        inspected.attributes = {attribute};
        ComponentProperty intensity = property("intensity", "number", "1");
        intensity.overridden = c.overridden;
        intensity.overrideLayer = c.layer;
        intensity.overriddenInActiveLayer = c.inActiveLayer;
        show({"/World/A"}, inspected, {component("Light", {intensity})});
        // The attributes start collapsed and have no rows until opened. The section stays open for
        // the later cases, where another click would close it again.
        if (!pane_->attributes()->attributeRow("custom:size")) {
            QTest::mouseClick(pane_->attributes()->header(), Qt::LeftButton);
            pane_->refreshNow();
        }
        const AttributeRow* row = pane_->attributes()->attributeRow("custom:size");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->offersRemoveOverride(), c.offered);
        EXPECT_EQ(pane_->card("Light")->row("intensity")->offersRemoveOverride(), c.offered);
    }
}

TEST_F(InspectorPaneTest, BadInputFallsBackWithoutACrash) {
    // A hundred thousand digits, far beyond what a double can hold, used both as an attribute and
    // as a number property.
    const std::string huge(100'000, '7');
    ComponentProperty declared = property("strength", "number", "0");
    declared.control = "slider";
    // The span from -1e308 to 1e308 is 2e308, more than the largest double, and the step is tiny,
    // so neither the range nor the number of steps can be computed plainly. The row must still
    // come up with its slider.
    declared.min = -1e308;
    declared.max = 1e308;
    declared.step = 1e-300;
    UsdPrimDetail inspected = prim("/World/A");
    UsdAttribute attribute;
    attribute.name = "custom:long";
    attribute.value = huge;
    inspected.attributes.push_back(attribute);
    show({"/World/A"}, inspected,
         {component("Odd", {declared, property("text", "number", huge), property("mystery", "no-such-kind", "x"),
                            property("tint", "color", "nan,inf,-5")})});
    ComponentCard& card = *pane_->card("Odd");
    EXPECT_EQ(card.row("strength")->editorKind(), PropertyEditorKind::numberWithSlider);
    // A kind the inspector does not know becomes a text field with the raw value, so the property
    // stays visible.
    EXPECT_EQ(card.row("mystery")->editorKind(), PropertyEditorKind::textField);
    EXPECT_EQ(card.row("mystery")->textField()->text(), "x");
    // The text is shown in full: it is neither cut short nor replaced by a parsed number.
    EXPECT_EQ(card.row("text")->numericControls().front()->field()->text().size(), 100'000);
    EXPECT_EQ(card.row("tint")->colorWell()->color(), (SrgbColor{0, 1, 1, 1}));
    QToolButton& attributes = *pane_->attributes()->header();
    EXPECT_EQ(attributes.accessibleName(), "Show attributes");
    EXPECT_EQ(attributes.accessibleDescription(), "Collapsed");
    QTest::mouseClick(&attributes, Qt::LeftButton);
    // The refresh comes first, because the accessible texts are read after the section has been
    // rebuilt in its open state.
    pane_->refreshNow();
    EXPECT_EQ(attributes.accessibleName(), "Hide attributes");
    EXPECT_EQ(attributes.accessibleDescription(), "Expanded");
    ASSERT_NE(pane_->attributes()->attributeRow("custom:long"), nullptr);

    // A stage without "/World": the world settings read their defaults.
    model_->stageStore().setIndex({}, {});
    show({"/World"}, prim("/World"));
    EXPECT_EQ(pane_->worldSettings()->backgroundWell()->color(), (SrgbColor{0.03, 0.035, 0.045, 1}));
    EXPECT_FALSE(pane_->worldSettings()->ambientOcclusionBox()->isChecked());
    EXPECT_TRUE(pane_->worldSettings()->shadowsBox()->isChecked());
}

// The column keeps where it was read for the same object across refreshes,
// and another object opens at its header.
TEST_F(InspectorPaneTest, AnotherObjectOpensAtItsHeader) {
    // Low enough that twelve cards do not fit and the column has to scroll.
    pane_->resize(360, 260);
    std::vector<UsdComponent> many;
    for (int index = 0; index < 12; ++index) {
        UsdComponent component;
        component.type = "Part" + std::to_string(index);
        component.enabled = true;
        many.push_back(component);
    }
    UsdPrimDetail first = prim("/World/A");
    show({"/World/A"}, first, many);
    QScrollBar& bar = *pane_->findChild<QScrollArea*>()->verticalScrollBar();
    // Without a range the bar would stay at 0 and the checks below would prove nothing.
    ASSERT_GT(bar.maximum(), 0);
    bar.setValue(bar.maximum());
    const int scrolled = bar.value();
    // The same entity again, as a stage read would refresh it: the position must hold.
    show({"/World/A"}, first, many);
    EXPECT_EQ(bar.value(), scrolled);
    show({"/World/B"}, prim("/World/B"), many);
    // The second object must be scrollable too; otherwise 0 would be the only possible value and
    // not a reset.
    ASSERT_GT(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), 0);
}

}  // namespace
}  // namespace tovel::editor
