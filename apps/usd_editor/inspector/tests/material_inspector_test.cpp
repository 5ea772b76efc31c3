// The material inspector, texture slots and asset pointer picker offscreen
// against a model without helper programs (time on the manual scheduler,
// the queue held so queued edits can be read).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/inspector/asset_inspector_page.hpp"
#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_popover.hpp"
#include "apps/usd_editor/inspector/asset_reference_field.hpp"
#include "apps/usd_editor/inspector/color_well.hpp"
#include "apps/usd_editor/inspector/component_card.hpp"
#include "apps/usd_editor/inspector/descriptor_texture_slot.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/material_asset_inspector.hpp"
#include "apps/usd_editor/inspector/material_texture_slot.hpp"
#include "apps/usd_editor/inspector/mesh_material_slot_row.hpp"
#include "apps/usd_editor/inspector/mesh_material_slots.hpp"
#include "apps/usd_editor/inspector/store_item_inspector.hpp"
#include "apps/usd_editor/inspector/property_row.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/inspector/tests/slider_points.hpp"
#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// Drives real inspector widgets offscreen and checks the edits they leave in the model, so a test
// reads the command behind a click or drop, not a saved result. One fixture shows a whole
// InspectorPane over a small stage and reads the held operation queue; the other shows a single
// descriptor texture slot and reads the pending descriptor settings. The scheduler counts
// nanoseconds and moves when a test advances it, which releases deferred commits and selection
// snapshots. Popups and queued signals need the Qt event loop to run as well.
constexpr std::uint64_t kMillisecond = 1'000'000;

// The path is derived from the name, so assets in one stage need different names. An id is passed
// where text may refer to an asset by number, as the drop of "1234" does for Wood.
UsdAsset stageAsset(std::string name, std::string kind, std::uint64_t id = 0) {
    UsdAsset asset;
    asset.id = id;
    asset.name = name;
    asset.path = "/World/TovelAssets/" + name;
    asset.kind = std::move(kind);
    return asset;
}

UsdPrimDetail prim(std::string path) {
    UsdPrimDetail result;
    result.path = path;
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    result.name = path.substr(path.rfind('/') + 1);
    result.typeName = "Xform";
    // The move has to stay after the lines that still read path.
    result.entityPath = std::move(path);
    result.active = true;
    return result;
}

UsdComponent pointerComponent(std::string type, std::string property, std::string kind, std::string value) {
    UsdComponent component;
    component.type = std::move(type);
    component.enabled = true;
    ComponentProperty pointer;
    pointer.name = std::move(property);
    pointer.kind = std::move(kind);
    pointer.value = std::move(value);
    component.properties.push_back(pointer);
    return component;
}

// Only the path, the name derived from it and the kind are set; a test that needs a descriptor
// adds it afterwards.
ProjectAssetItem projectFile(std::string path, std::string kind) {
    ProjectAssetItem item;
    item.path = path;
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = std::move(kind);
    return item;
}

class MaterialInspectorTest : public ModelFixture {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is created.
        widgetTestApplication();
        ModelFixture::SetUp();
        model_ = makeModel();
        // Puts the queue into its wait for an added layer, so edits stay in pendingOperations()
        // where queued() can read them. This wait is also behind the status text that the drop
        // tests filter out.
        model_->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        UsdAsset checker = stageAsset("Checker", "material", 7);
        checker.roughness = 0.5;
        // Stored as "toon" so the tests can see the page present it as Lit.
        checker.shaderModel = "toon";
        UsdPrimDetail ground = prim("/World/Ground");
        ground.components = {pointerComponent("MaterialBinding", "material", "asset:material", ""),
                             pointerComponent("MeshAsset", "asset", "asset:mesh", "")};
        StageInspection stage;
        stage.prims = {prim("/World"), ground};
        stage.assets = {checker, stageAsset("Wood", "texture", 1234), stageAsset("Brick", "material", 8)};
        model_->setStage(stage);
        scheduler_.advance(1000 * kMillisecond);
        // Two is the number of materials in the stage, Checker and Brick. qWaitFor runs the event
        // loop in real time, apart from the manual clock advanced above.
        ASSERT_TRUE(QTest::qWaitFor([this] { return model_->clientDocument().snapshot()->materialAssets.size() == 2; },
                                    60000));
        QCoreApplication::processEvents();
        // The project's files, as the catalog would list them.
        const auto& shown = *model_->clientDocument().snapshot();
        // The document is replaced with an extended copy, not edited in place. This comes after
        // the wait because a document still being prepared from the stage could otherwise replace
        // the added project files.
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(withStage(shown, shown.stage));
        snapshot->projectAssets = {projectFile("Textures/checker.png", "Image"), projectFile("Audio/hit.wav", "Sound")};
        // The list and the map by path describe the same files and have to be filled together,
        // since lookups use either.
        for (const ProjectAssetItem& item : snapshot->projectAssets) snapshot->projectAssetsByPath[item.path] = item;
        model_->clientDocument().publish(snapshot, false, true);
        // The index is built from the same prims as the stage so that both agree. A test that adds
        // a prim has to repeat both steps, as the store preview test does.
        TextMap<UsdPrimDetail> byPath;
        for (const UsdPrimDetail& each : stage.prims) byPath.emplace(each.path, each);
        model_->stageStore().setIndex(std::move(byPath), {});
        // The pane is created last, so it starts from the finished stage, document and index.
        pane_ = std::make_unique<InspectorPane>(*model_);
        pane_->resize(360, 900);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    void TearDown() override {
        // The pane holds a reference to the model and must go first.
        pane_.reset();
        model_.reset();
    }
    MaterialAssetInspector& showMaterial(const std::string& path) {
        model_->selectProjectAsset(ProjectAssetSelectionKind::material, path);
        pane_->refreshNow();
        // ASSERT_TRUE cannot be used here, because its bare return does not compile in a function
        // that returns a reference. The inspector returned belongs to the pane and lives no longer
        // than it.
        EXPECT_TRUE(pane_->showsAssetPage());
        return *pane_->assetPage()->materialInspector();
    }
    // The inspector's snapshot of a selection follows it a moment later.
    void selectGround() {
        model_->select("/World/Ground", false);
        // Advancing by exactly the controller's delay releases the snapshot; the refresh then has
        // the new selection to show.
        scheduler_.advance(SceneSelectionController::kSnapshotDelayNanoseconds);
        pane_->refreshNow();
    }
    template <typename Operation>
    std::vector<Operation> queued() const {
        // Copies the held operations of one type in queue order, so the result stays valid when
        // the queue changes. Repeated edits of one property can be merged there, so the size
        // counts held operations, not user actions.
        std::vector<Operation> operations;
        for (const AtomicOperation& operation : model_->pendingOperations()) {
            if (const auto* each = std::get_if<Operation>(&operation)) operations.push_back(*each);
        }
        return operations;
    }
    static QPoint handleAt(QSlider& slider, int position) { return sliderHandleCenter(slider, position); }

    // Members are destroyed in reverse order, so declaring the model before the pane keeps it
    // alive for as long as the pane exists.
    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<InspectorPane> pane_;
};

TEST_F(MaterialInspectorTest, SurfaceColourAndRoughnessWriteThroughTheCommands) {
    MaterialAssetInspector& inspector = showMaterial("/World/TovelAssets/Checker");
    EXPECT_EQ(inspector.title()->text(), "Checker");
    EXPECT_EQ(inspector.symbol()->property("symbol").toString(), "paintbrush.fill");
    EXPECT_EQ(inspector.badges(), (std::vector<QString>{"Material", "Reusable"}));
    // "toon" reads as Lit, and lit surfaces keep their sliders.
    EXPECT_EQ(inspector.surface()->currentText(), "Lit");
    EXPECT_EQ(inspector.surfaceModelInfo()->text(), "Lit");
    EXPECT_TRUE(inspector.roughness()->isEnabled());
    EXPECT_FALSE(inspector.sourceInfo()->parentWidget()->isVisible());

    // A roughness drag commits once, on release.
    QSlider& slider = *inspector.roughness()->slider();
    // The slider's 100 positions stand for 0 to 1, so position 25 is committed as "0.25" below.
    ASSERT_EQ(slider.maximum(), 100);
    // Checker's roughness of 0.5 puts the handle at 50. The press has to land on it to begin a
    // drag.
    QTest::mousePress(&slider, Qt::LeftButton, {}, handleAt(slider, 50));
    QTest::mouseMove(&slider, handleAt(slider, 40));
    QTest::mouseMove(&slider, handleAt(slider, 25));
    QCoreApplication::processEvents();
    // The moves have been delivered by now, so an empty queue shows that dragging alone commits
    // nothing.
    EXPECT_TRUE(queued<UsdPropertyAtomicOperation>().empty());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, handleAt(slider, 25));
    ASSERT_EQ(queued<UsdPropertyAtomicOperation>().size(), 1u);
    EXPECT_EQ(queued<UsdPropertyAtomicOperation>()[0],
              (UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/World/TovelAssets/Checker", "tovel:roughness",
                                          "0.25"}));

    // A colour burst is one deferred commit; the well keeps the chosen colour meanwhile.
    ColorWell& well = *inspector.colorWell();
    well.colorPicked({0.1, 0.2, 0.3, 1});
    QCoreApplication::processEvents();
    well.colorPicked({0.4, 0.5, 0.6, 1});
    QCoreApplication::processEvents();
    // The commit is still waiting at this point, so the refresh finds the old colour in the stored
    // asset. The well must keep the pending 0.4 instead of jumping back.
    pane_->refreshNow();
    EXPECT_NEAR(inspector.colorWell()->color().red, 0.4, 1e-9);
    // Moves the manual clock past the deferral; the pending colour reaches the queue here.
    scheduler_.advance(40 * kMillisecond);
    const auto colours = queued<UsdPropertyAtomicOperation>();
    // The roughness edit is still held as the first entry, so a size of two means that the two
    // picks became one commit. The first colour, 0.1,0.2,0.3, was replaced before it was written.
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[1].propertyName, "tovel:baseColor");
    EXPECT_EQ(colours[1].value, "0.4,0.5,0.6");

    // "Unlit" disables both sliders at once (the local asset changes first).
    inspector.surface()->setCurrentIndex(inspector.surface()->findText("Unlit"));
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is
    // sent by hand to reach the same handler.
    emit inspector.surface()->activated(inspector.surface()->currentIndex());
    pane_->refreshNow();
    // The stored value is the lower-case "unlit"; "Unlit" is just the label in the menu.
    EXPECT_EQ(queued<UsdPropertyAtomicOperation>().back().value, "unlit");
    EXPECT_FALSE(inspector.roughness()->isEnabled());
    EXPECT_FALSE(inspector.metallic()->isEnabled());
    EXPECT_EQ(inspector.surfaceModelInfo()->text(), "Unlit");

    QTest::mouseClick(inspector.removeButton(), Qt::LeftButton);
    ASSERT_EQ(queued<AssetAtomicOperation>().size(), 1u);
    EXPECT_EQ(queued<AssetAtomicOperation>()[0].kind, AssetOperationKind::remove);
    EXPECT_EQ(queued<AssetAtomicOperation>()[0].name, "Checker");
}

// What a screen reader says of each control: the title of its row (a slider
// and its field share it, their roles tell them apart), and "Choose" before
// a map's for the button that opens its picker.
TEST_F(MaterialInspectorTest, EachControlIsNamedAfterItsRow) {
    MaterialAssetInspector& inspector = showMaterial("/World/TovelAssets/Checker");
    // A reader names a control after the label naming it, where one does.
    const auto name = [](QWidget* widget) {
        // Qt keeps ownership of the interface, so it is not deleted here. The lambda returns a
        // marker text when there is none, which turns a missing interface into a readable mismatch
        // instead of a null access.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
        if (shown == nullptr) return QStringLiteral("<no interface>");
        const auto labels = shown->relations(QAccessible::Label);
        return labels.empty() ? shown->text(QAccessible::Name) : labels.front().first->text(QAccessible::Name);
    };
    // Each map's button needs a name of its own: five buttons all reading "Choose" could not be
    // told apart by ear.
    const std::pair<QWidget*, const char*> named[] = {
        {inspector.surface(), "Surface"},
        {inspector.colorWell(), "Color"},
        {inspector.roughness()->field(), "Roughness"},
        {inspector.roughness()->slider(), "Roughness"},
        {inspector.metallic()->field(), "Metallic"},
        {inspector.metallic()->slider(), "Metallic"},
        {inspector.textureSlot("baseColorTexture")->field()->pickButton(), "Choose Base Color Map"},
        {inspector.textureSlot("normalTexture")->field()->pickButton(), "Choose Normal Map"},
        {inspector.textureSlot("roughnessTexture")->field()->pickButton(), "Choose Roughness Map"},
        {inspector.textureSlot("metallicTexture")->field()->pickButton(), "Choose Metallic Map"},
        {inspector.textureSlot("emissiveTexture")->field()->pickButton(), "Choose Emissive Map"},
    };
    for (const auto& [widget, expected] : named) EXPECT_EQ(name(widget), QString::fromUtf8(expected));
}

TEST_F(MaterialInspectorTest, SourceAndStoreRowsOnlyForWhatTheMaterialCameFrom) {
    struct Case {
        std::string source;
        std::string storeURI;
        bool sourceShown;
        bool storeShown;
    };
    const std::string path = "/World/Looks/Checker";
    // A source equal to the asset's own path adds nothing and stays hidden. A store material shows
    // both rows, because its URI fills source and storeURI alike.
    const Case cases[] = {
        {"", "", false, false},
        // A scene material without a file of its own: the stage gives its path.
        {path, "", false, false},
        {"../Materials/Brick.usda", "", true, false},
        {"tovel-store://materials/brick", "tovel-store://materials/brick", true, true},
    };
    for (const Case& each : cases) {
        // A new inspector for each row keeps the visibility left by one case from passing for the
        // result of the next. As a local it is destroyed before its parent pane, which Qt allows.
        MaterialAssetInspector inspector(*model_, pane_.get());
        UsdAsset asset = stageAsset("Checker", "material");
        asset.path = path;
        asset.source = each.source;
        asset.storeURI = each.storeURI;
        inspector.configure(asset);
        // isVisible is true only when the widget and all its ancestors are shown, so without this
        // call every row would read as hidden.
        inspector.show();
        EXPECT_EQ(inspector.sourceInfo()->parentWidget()->isVisible(), each.sourceShown) << each.source;
        EXPECT_EQ(inspector.storeInfo()->parentWidget()->isVisible(), each.storeShown) << each.storeURI;
        if (each.sourceShown) {
            EXPECT_EQ(inspector.sourceInfo()->text().toStdString(), each.source);
        }
    }
}

TEST_F(MaterialInspectorTest, TextureDropsNameRecordsOnlyAndRefuseTheRest) {
    MaterialAssetInspector& inspector = showMaterial("/World/TovelAssets/Checker");
    MaterialTextureSlot& slot = *inspector.textureSlot("baseColorTexture");
    struct Case {
        std::string text;
        std::string texturePath;  // "" when refused
        // Set when the image has no stage texture yet: the drop then queues an asset operation as
        // well as the binding. Wood is already in the stage and needs the binding alone.
        bool registersImage;
    };
    const std::string refusal = "Drop a project image or texture reference onto this slot";
    // A text is accepted when it names a known record: a project image by path, with or without a
    // prefix, or a stage texture by path or id. The sound has a record but the wrong kind. The
    // explicit length of 25 keeps the NUL and the ".png" after it; built from the literal alone,
    // the string would end at the valid name.
    const Case cases[] = {
        {"tovel-project-asset:Textures/checker.png", "/World/TovelAssets/checker", true},
        {"tovel-asset:Textures/checker.png", "/World/TovelAssets/checker", true},
        {"Textures/checker.png", "/World/TovelAssets/checker", true},
        {"tovel-texture:/World/TovelAssets/Wood", "/World/TovelAssets/Wood", false},
        {"1234", "/World/TovelAssets/Wood", false},
        {"tovel-project-asset:Audio/hit.wav", "", false},
        {"tovel-project-asset:../../etc/passwd", "", false},
        {"", "", false},
        {std::string(1 << 20, 'x'), "", false},
        {std::string("Textures/checker.png\0.png", 25), "", false},
    };
    std::vector<std::string> statuses;
    QObject::connect(&model_->statusLine(), &StatusLineStore::statusChanged, &model_->statusLine(), [&] {
        // The held queue reports its own waiting status between the messages, which would hide the
        // one the drop set.
        if (model_->status() != "Waiting for added layer") statuses.push_back(model_->status());
    });
    for (const Case& each : cases) {
        // Both sizes are taken before the drop, since edits from earlier rows are still held; a
        // refusal must leave both unchanged.
        const std::size_t properties = queued<UsdPropertyAtomicOperation>().size();
        const std::size_t assets = queued<AssetAtomicOperation>().size();
        statuses.clear();
        slot.acceptMaterialTextureDrop(each.text);
        // Cuts the text so the megabyte row does not flood a failure message.
        const std::string shown = each.text.substr(0, 60);
        ASSERT_FALSE(statuses.empty()) << shown;
        if (each.texturePath.empty()) {
            EXPECT_EQ(statuses.back(), refusal) << shown;
            EXPECT_EQ(queued<UsdPropertyAtomicOperation>().size(), properties) << shown;
            EXPECT_EQ(queued<AssetAtomicOperation>().size(), assets) << shown;
            continue;
        }
        // Repeated edits of the slot coalesce in the queue: the latest is the one held.
        EXPECT_EQ(statuses.back(), each.registersImage ? "Pending material image" : "Pending material texture") << shown;
        const auto held = queued<UsdPropertyAtomicOperation>();
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held.back().propertyName, "tovel:baseColorTexture");
        // The slot stores the texture's stage path, not the project path that was dropped:
        // Textures/checker.png becomes /World/TovelAssets/checker.
        EXPECT_EQ(held.back().value, each.texturePath) << shown;
        if (each.registersImage) {
            ASSERT_FALSE(queued<AssetAtomicOperation>().empty());
            // The new texture takes the file name without its extension.
            EXPECT_EQ(queued<AssetAtomicOperation>().back().name, "checker");
            EXPECT_EQ(queued<AssetAtomicOperation>().back().assetKind, "texture");
        }
    }
}

// A drop that arrives before any client document still binds a stage
// texture, and says why it refuses the rest.
TEST_F(MaterialInspectorTest, ATextureDropBeforeTheClientDocumentStillBindsOrSaysWhy) {
    MaterialAssetInspector& inspector = showMaterial("/World/TovelAssets/Checker");
    MaterialTextureSlot& slot = *inspector.textureSlot("baseColorTexture");
    // From here on the model has no document at all, so the slot has to cope without a snapshot.
    model_->clientDocument().publish(nullptr, false, false);
    std::vector<std::string> statuses;
    QObject::connect(&model_->statusLine(), &StatusLineStore::statusChanged, &model_->statusLine(), [&] {
        if (model_->status() != "Waiting for added layer") statuses.push_back(model_->status());
    });

    // Project images are listed in the client document, so without one this path cannot be matched
    // and no edit may be queued.
    slot.acceptMaterialTextureDrop("Textures/checker.png");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Drop a project image or texture reference onto this slot");
    EXPECT_TRUE(queued<UsdPropertyAtomicOperation>().empty());

    statuses.clear();
    // Stage textures are found through the stage, which is still set, so this drop binds as usual.
    slot.acceptMaterialTextureDrop("tovel-texture:/World/TovelAssets/Wood");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Pending material texture");
    const auto held = queued<UsdPropertyAtomicOperation>();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.back().propertyName, "tovel:baseColorTexture");
    EXPECT_EQ(held.back().value, "/World/TovelAssets/Wood");
}

TEST_F(MaterialInspectorTest, TheTexturePopoverListsNoneStageTexturesAndUnplacedImages) {
    MaterialAssetInspector& inspector = showMaterial("/World/TovelAssets/Checker");
    AssetReferenceField& field = *inspector.textureSlot("normalTexture")->field();
    QTest::mouseClick(field.pickButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(field.popup(), nullptr);
    auto* list = field.popup()->findChild<AssetPickerList*>();
    ASSERT_NE(list, nullptr);
    std::vector<QString> titles;
    // Separators are the entries without an action. "None" has one, so it appears under its title.
    for (const AssetPickerEntry& entry : list->model().entries()) titles.push_back(entry.action ? entry.title : "-");
    // hit.wav is missing because it is a sound. The stage asset Checker does not make checker.png
    // count as placed, since it is a material and not a texture.
    EXPECT_EQ(titles, (std::vector<QString>{"None", "-", "Wood", "-", "checker.png"}));
    ASSERT_TRUE(list->pick("Wood"));
    QCoreApplication::processEvents();
    // The pick closes the popup, and the field must then report none, not a pointer to the closed
    // one.
    EXPECT_EQ(field.popup(), nullptr);
    EXPECT_EQ(queued<UsdPropertyAtomicOperation>().back().value, "/World/TovelAssets/Wood");
}

TEST_F(MaterialInspectorTest, ThePickerOpensOnProjectOneAtATimeAndPicksWriteThePointer) {
    selectGround();
    ComponentCard* card = pane_->card("MaterialBinding");
    ASSERT_NE(card, nullptr);
    AssetReferenceField& material = *card->row("material")->assetPointerField();
    AssetReferenceField& mesh = *pane_->card("MeshAsset")->row("asset")->assetPointerField();
    EXPECT_EQ(material.label()->toolTip(), "None");
    EXPECT_EQ(material.pickButton()->toolTip(), "Choose material");

    QTest::mouseClick(material.pickButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(material.popup(), nullptr);
    auto* popover = material.popup()->findChild<AssetPickerPopover*>();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->projectTab()->isChecked());
    std::vector<QString> titles;
    for (const AssetPickerEntry& entry : popover->list()->model().entries()) titles.push_back(entry.title);
    // The stage lists Checker before Brick, so this order comes from sorting.
    EXPECT_EQ(titles, (std::vector<QString>{"Brick", "Checker"}));
    const int listWidth = popover->width();
    QTest::mouseClick(popover->iconMode(), Qt::LeftButton);
    // Compares the change in width, 68, not the total, so the check does not depend on any margins
    // around the content.
    EXPECT_EQ(popover->width() - listWidth, 408 - 340);
    QTest::mouseClick(popover->storeTab(), Qt::LeftButton);
    EXPECT_EQ(popover->list()->emptyLabel()->text(), "No Store material previews");

    // The second field's picker closes the first; the first's dismissal
    // leaves the second open, on the Project tab and still in icon mode.
    // (A press outside a popup only closes it on this platform; the
    // button's own press is what opens the second picker.)
    mesh.pickButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(material.popup(), nullptr);
    ASSERT_NE(mesh.popup(), nullptr);
    auto* meshPopover = mesh.popup()->findChild<AssetPickerPopover*>();
    EXPECT_TRUE(meshPopover->projectTab()->isChecked());
    EXPECT_TRUE(meshPopover->iconMode()->isChecked());
    EXPECT_EQ(meshPopover->list()->emptyLabel()->text(), "No mesh assets in this project");

    // Closing the open popup the way a click outside it does is its
    // dismissal: nothing stays active, and its button opens it again.
    mesh.popup()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(mesh.popup(), nullptr);
    // The fields find a shared picker state through their parents, and its one optional request
    // says whose picker is open. That is why opening one field's picker closes another's.
    EXPECT_FALSE(AssetPickerState::nearest(&mesh).active());
    QTest::mouseClick(mesh.pickButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(mesh.popup(), nullptr);

    QTest::mouseClick(material.pickButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(material.popup(), nullptr);
    EXPECT_EQ(mesh.popup(), nullptr);
    // The earlier pointer belonged to the first popup, which has closed since, so the popover is
    // looked up again.
    popover = material.popup()->findChild<AssetPickerPopover*>();
    ASSERT_TRUE(popover->list()->pick("Checker"));
    QCoreApplication::processEvents();
    EXPECT_EQ(material.popup(), nullptr);
    // Writing a pointer is deferred like the colour commit and reaches the queue after the clock
    // has moved.
    scheduler_.advance(40 * kMillisecond);
    const auto sets = queued<ComponentAtomicOperation>();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back(), (ComponentAtomicOperation{ComponentOperationKind::set, "/World/Ground", "MaterialBinding",
                                                     "material", "/World/TovelAssets/Checker"}));
}

TEST_F(MaterialInspectorTest, AResolvingPointerTurnsASpinnerInItsSymbolsPlace) {
    AssetReferenceField field(pane_.get());
    const AssetPickerRequest request{"MaterialBinding", "material", "material"};
    // The fourth argument marks the change as still resolving. The factory builds the popup's
    // content, for which a plain widget is enough, since the test looks at the button and the
    // state.
    field.configure(request, "Checker", "material", true, [](QWidget* parent) { return new QWidget(parent); });
    field.show();
    EXPECT_TRUE(field.pickButton()->text().isEmpty());
    EXPECT_TRUE(field.spinner()->isVisible());
    // The spinner's geometry is compared in the button's own coordinates, so it has to lie inside
    // the button, where the symbol was.
    EXPECT_TRUE(field.pickButton()->rect().contains(field.spinner()->geometry()));
    EXPECT_EQ(field.pickButton()->toolTip(), "Choose another material while the current change is saved");
    EXPECT_TRUE(field.pickButton()->isEnabled());
    // Still pressable: the press opens this field's picker.
    QTest::mouseClick(field.pickButton(), Qt::LeftButton);
    EXPECT_EQ(AssetPickerState::nearest(&field).active(), std::optional<AssetPickerRequest>(request));
    // Withdraws the request before the field is configured again, so the second half starts with
    // no picker active.
    AssetPickerState::nearest(&field).clear();

    field.configure(request, "Checker", "material", false, [](QWidget* parent) { return new QWidget(parent); });
    EXPECT_FALSE(field.pickButton()->text().isEmpty());
    EXPECT_FALSE(field.spinner()->isVisible());
    EXPECT_EQ(field.pickButton()->toolTip(), "Choose material");
}

TEST_F(MaterialInspectorTest, AMeshSlotRowOffersNoneAndTheStageMaterials) {
    UsdAsset rock = stageAsset("Rock", "mesh");
    // The trim slot points at a path without a stage asset, so its label falls back to the last
    // component, "Blue". The body slot is empty and reads "None".
    rock.materialSlots = {{"body", ""}, {"trim", "/World/Looks/Blue"}};
    // setStage takes a whole inspection, so the new mesh is added to a copy of the current one.
    StageInspection stage = model_->stage();
    stage.assets.push_back(rock);
    model_->setStage(stage);
    MeshMaterialSlotRow row(*model_, nullptr);
    // Slots are numbered from 0 in code and in the property name, but from 1 on screen: index 1
    // shows as "Slot 2" and writes tovel:materialSlot1.
    row.configure(rock, 1, rock.materialSlots[1]);
    EXPECT_EQ(row.slotNumber()->text(), "Slot 2");
    EXPECT_EQ(row.materialButton()->text(), "Blue");
    std::vector<QString> entries;
    for (QAction* action : row.menu()->actions()) entries.push_back(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(entries, (std::vector<QString>{"None", "-", "Brick", "Checker"}));
    // The indices follow the list checked above, separator included: 3 is Checker and 0 is None.
    row.menu()->actions()[3]->trigger();
    row.menu()->actions()[0]->trigger();
    const auto sets = queued<UsdPropertyAtomicOperation>();
    ASSERT_EQ(sets.size(), 1u);  // the second choice replaces the first in the queue
    // Choosing "None" is a set with an empty value, not a different kind of operation.
    EXPECT_EQ(sets[0], (UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, "/World/TovelAssets/Rock",
                                                   "tovel:materialSlot1", ""}));
    row.configure(rock, 0, rock.materialSlots[0]);
    EXPECT_EQ(row.materialButton()->text(), "None");
    EXPECT_EQ(row.slotNumber()->text(), "Slot 1");
}

TEST_F(MaterialInspectorTest, StoreItemsShowTheirOneActionAndPreviewsTheirLock) {
    const auto& shown = *model_->clientDocument().snapshot();
    // The copy keeps the stage and project files from the fixture and adds the store items to
    // them.
    auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(withStage(shown, shown.stage));
    const StoreCatalogItem brick{"tovel-store://brick", "Brick", "Material", "A red brick", std::nullopt, 0};
    const StoreCatalogItem crate{"tovel-store://crate", "Crate", "mesh", "", std::nullopt, 0};
    snapshot->storeItemsByURI[brick.uri] = brick;
    snapshot->storeItemsByURI[crate.uri] = crate;
    model_->clientDocument().publish(snapshot, false, true);

    model_->selectProjectAsset(ProjectAssetSelectionKind::store, brick.uri);
    pane_->refreshNow();
    ASSERT_TRUE(pane_->showsAssetPage());
    StoreItemInspector& inspector = *pane_->assetPage()->storeInspector();
    EXPECT_TRUE(inspector.isVisible());
    EXPECT_FALSE(pane_->assetPage()->materialInspector()->isVisible());
    EXPECT_EQ(inspector.title()->text(), "Brick");
    EXPECT_EQ(inspector.symbol()->property("symbol").toString(), "paintbrush.fill");
    EXPECT_EQ(inspector.badges(), (std::vector<QString>{"Store", "Material", "Free"}));
    EXPECT_EQ(inspector.source()->text(), "None");
    // The item's kind decides the action: a material is previewed on the selection, a mesh is
    // added to the project. Case does not matter, as "Material" here and "mesh" for the crate
    // show.
    EXPECT_EQ(inspector.action()->text(), "Preview on Selection");
    EXPECT_TRUE(inspector.action()->isEnabled());
    model_->select("/World/Ground", false);
    scheduler_.advance(SceneSelectionController::kSnapshotDelayNanoseconds);
    // Selecting the prim turned the pane to it, so the store item is selected again to get its
    // page back. Ground has to remain the target of the preview, as the queued operation confirms.
    model_->selectProjectAsset(ProjectAssetSelectionKind::store, brick.uri);
    pane_->refreshNow();
    QTest::mouseClick(inspector.action(), Qt::LeftButton);
    // The preview writes the store URI itself into the prim's material pointer.
    EXPECT_EQ(queued<ComponentAtomicOperation>().back(),
              (ComponentAtomicOperation{ComponentOperationKind::set, "/World/Ground", "MaterialBinding", "material",
                                        "tovel-store://brick"}));

    // A mesh without a source cannot be added.
    model_->selectProjectAsset(ProjectAssetSelectionKind::store, crate.uri);
    pane_->refreshNow();
    // The same inspector now shows another item, so its label, symbol and badges must all be
    // replaced.
    EXPECT_EQ(inspector.action()->text(), "Add to Project");
    EXPECT_FALSE(inspector.action()->isEnabled());
    EXPECT_EQ(inspector.symbol()->property("symbol").toString(), "shippingbox.fill");
    EXPECT_EQ(inspector.badges(), (std::vector<QString>{"Store", "Mesh", "Free"}));

    // Counts the calls of the panel's callback; both buttons have to make it, hence the two at the
    // end.
    int cleared = 0;
    StorePreviewPanel panel(*model_, [&cleared] { ++cleared; }, nullptr);
    panel.configure(StoreScenePreview{crate, "/World/Preview"});
    EXPECT_EQ(panel.note()->text(), "Crate is locked while it is being previewed.");
    panel.removeButton()->click();
    panel.addButton()->click();
    EXPECT_EQ(cleared, 2);
}

TEST_F(MaterialInspectorTest, APlacedStorePreviewLocksThePrimUnderItsPanel) {
    const auto& shown = *model_->clientDocument().snapshot();
    auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(withStage(shown, shown.stage));
    const StoreCatalogItem crate{"tovel-store://crate", "Crate", "mesh", "", std::nullopt, 0};
    snapshot->storeItemsByURI[crate.uri] = crate;
    model_->clientDocument().publish(snapshot, false, true);
    UsdPrimDetail placed = prim("/World/CratePreview");
    // A mesh pointer holding a store item's URI is what makes this prim a preview; nothing else
    // about it is special.
    placed.components = {pointerComponent("MeshAsset", "asset", "asset:mesh", crate.uri)};
    StageInspection stage = model_->stage();
    stage.prims.push_back(placed);
    model_->setStage(stage);
    TextMap<UsdPrimDetail> byPath;
    for (const UsdPrimDetail& each : stage.prims) byPath.emplace(each.path, each);
    // setIndex is given all prims again, the old ones included, because Ground is selected later
    // in the test.
    model_->stageStore().setIndex(std::move(byPath), {});
    int focusCleared = 0;
    pane_->viewState().clearStorePreviewFocus = [&focusCleared] { ++focusCleared; };

    model_->select("/World/CratePreview", false);
    scheduler_.advance(SceneSelectionController::kSnapshotDelayNanoseconds);
    pane_->refreshNow();
    StorePreviewPanel& panel = *pane_->storePreviewPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.note()->text(), "Crate is locked while it is being previewed.");
    // Between the header and the cards, which it locks.
    const auto top = [this](QWidget* widget) { return widget->mapTo(pane_.get(), QPoint()).y(); };
    EXPECT_LT(top(&panel), top(pane_->card("MeshAsset")));
    EXPECT_GT(top(&panel), top(pane_->title()));
    EXPECT_FALSE(pane_->addComponentButton()->isEnabled());
    EXPECT_EQ(pane_->badges().back(), "preview");
    // Removing does two things: it ends the preview focus through the view state and queues an
    // operation on the placed prim.
    panel.removeButton()->click();
    EXPECT_EQ(focusCleared, 1);
    ASSERT_FALSE(queued<PrimAtomicOperation>().empty());
    EXPECT_EQ(queued<PrimAtomicOperation>().back().sourcePath, "/World/CratePreview");

    // An ordinary prim has no panel.
    selectGround();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_NE(pane_->badges().back(), "preview");
}

TEST_F(MaterialInspectorTest, MeshSlotsFollowTheStageCopyOfTheMesh) {
    UsdAsset rock = stageAsset("Rock", "mesh");
    rock.materialSlots = {{"body", ""}, {"trim", "/World/TovelAssets/Brick"}};
    StageInspection stage = model_->stage();
    stage.assets.push_back(rock);
    model_->setStage(stage);
    MeshMaterialSlots meshSlots(*model_, nullptr);
    // The rows come from the asset found in the stage at this path; the widget is given no slots
    // of its own.
    meshSlots.setMeshPath(rock.path);
    ASSERT_EQ(meshSlots.rows().size(), 2u);
    EXPECT_EQ(meshSlots.rows()[0]->materialButton()->text(), "None");
    EXPECT_FALSE(meshSlots.rows()[0]->materialButton()->property("assigned").toBool());
    EXPECT_EQ(meshSlots.rows()[1]->materialButton()->text(), "Brick");
    // A choice shows at once: the command writes the stage's copy.
    meshSlots.rows()[0]->menu()->actions()[3]->trigger();
    // The row is fetched again instead of being kept from before the choice, so the check also
    // holds if the rows are rebuilt. No refresh is requested in between.
    EXPECT_EQ(meshSlots.rows()[0]->materialButton()->text(), "Checker");
    EXPECT_TRUE(meshSlots.rows()[0]->materialButton()->property("assigned").toBool());
    // A texture is not a mesh: no rows.
    meshSlots.setMeshPath("/World/TovelAssets/Wood");
    EXPECT_TRUE(meshSlots.rows().empty());
    EXPECT_FALSE(meshSlots.isVisibleTo(nullptr));
}

// An asset class's texture slot against a model that has a project server
// configured (never reached: the commits wait on the manual scheduler).
class DescriptorTextureSlotTest : public ModelFixture {
protected:
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = "http://127.0.0.1:9";
        model_ = makeModel(hosted);
        // This document starts empty, so the files and the single stage link below are all the
        // slot can offer.
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>();
        // tiles10 is listed before tiles2 so that the picker's order has to come from sorting.
        ProjectAssetItem tiles = projectFile("Textures/tiles10.png", "Image");
        ProjectAssetItem tilesTwo = projectFile("Textures/tiles2.png", "Image");
        ProjectAssetItem placed = projectFile("Textures/placed.png", "Image");
        // Has a texture kind like a usable image, so its abstract flag is what must keep it out of
        // the picker and the drops.
        ProjectAssetItem abstractImage = projectFile("Classes/AnyImage.tovelasset", "Texture");
        abstractImage.descriptor = ProjectAssetDescriptorInfo{};
        abstractImage.descriptor->abstract = true;
        abstractImage.descriptor->assetType = "texture";
        material_ = projectFile("Classes/Stone.tovelasset", "Material");
        // The descriptor has to exist before its fields can be written through the arrow on the
        // next lines.
        material_.descriptor = ProjectAssetDescriptorInfo{};
        material_.descriptor->uri = "tovel-asset://Classes/Stone";
        material_.descriptor->assetType = "material";
        snapshot->projectAssets = {tiles, tilesTwo, placed, abstractImage, material_};
        for (const ProjectAssetItem& item : snapshot->projectAssets) snapshot->projectAssetsByPath[item.path] = item;
        UsdAsset stagePlaced;
        stagePlaced.path = "/World/TovelAssets/placed_texture";
        stagePlaced.kind = "texture";
        // The stage name placed_texture differs from the file name on purpose. A path made from
        // the file would end in "placed", so the expected value proves that this link was used.
        snapshot->stageAssetsByProjectAssetPath[placed.path] = stagePlaced;
        model_->clientDocument().publish(snapshot, false, true);
        QCoreApplication::processEvents();
        slot_ = std::make_unique<DescriptorTextureSlot>(*model_, "Base Color Map", "tovel:baseColorTexture", nullptr);
        slot_->configure(material_);
        slot_->resize(360, 40);
        slot_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(slot_.get()));
    }
    void TearDown() override {
        // The slot refers to the model and is destroyed before it.
        slot_.reset();
        model_.reset();
    }
    void clearEdits() {
        PendingAssetsStore& pending = model_->pendingAssets();
        // The keys are copied first because removing an edit changes the map that the loop would
        // be walking.
        std::vector<std::string> keys;
        for (const auto& [key, edit] : pending.pendingAssetDescriptorSettingEdits()) keys.push_back(key);
        for (const std::string& key : keys) pending.removePendingAssetDescriptorSettingEdit(key);
    }
    AssetPickerList& openPicker() {
        QTest::mouseClick(slot_->field()->pickButton(), Qt::LeftButton);
        // Waits in real time for the popup, since the click may open it through the event loop.
        // EXPECT is used because the function returns a reference.
        EXPECT_TRUE(QTest::qWaitFor([&] { return slot_->field()->popup() != nullptr; }, 5000));
        return *slot_->field()->popup()->findChild<AssetPickerList*>();
    }
    std::optional<std::string> pendingValue() const {
        const auto& edits = model_->pendingAssets().pendingAssetDescriptorSettingEdits();
        if (edits.empty()) return std::string("<none>");
        // More than one entry would mean that a repeated write to the setting was added instead of
        // replacing the earlier one.
        EXPECT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits.begin()->second.valueType, "asset");
        return edits.begin()->second.intent.value;
    }

    ProjectAssetItem material_;
    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<DescriptorTextureSlot> slot_;
};

TEST_F(DescriptorTextureSlotTest, ThePopoverOffersNoneAndConcreteImagesOnly) {
    AssetPickerList* list = &openPicker();
    std::vector<QString> titles;
    for (const AssetPickerEntry& entry : list->model().entries()) {
        titles.push_back(entry.action ? entry.title + "|" + entry.trailing : QStringLiteral("-"));
    }
    // Numbers in names sort by value; the abstract image class is left out.
    EXPECT_EQ(titles, (std::vector<QString>{"None|", "-", "placed.png|Image", "tiles2.png|Image", "tiles10.png|Image"}));
    EXPECT_EQ(list->model().entries()[0].subtitle, "Override this material with no texture");
    // An image already in the stage is stored under its stage path.
    ASSERT_TRUE(list->pick("placed.png"));
    EXPECT_EQ(pendingValue(), "/World/TovelAssets/placed_texture");
}

TEST_F(DescriptorTextureSlotTest, NoneIsAnOverrideAndRemoveOverrideSendsNoValue) {
    // "None" writes the empty text...
    ASSERT_TRUE(openPicker().pick("None"));
    // The type is spelled out because an empty text and an empty optional mean different things
    // here: the first overrides with no texture, the second takes the override away.
    EXPECT_EQ(pendingValue(), std::optional<std::string>(""));
    // ...and once that override is the active layer's, removing it sends none.
    slot_->configure(material_);
    // The material passed in is unchanged, so the dot has to learn of the override from the
    // pending edit.
    EXPECT_TRUE(slot_->overrideDot()->actionable());
    ASSERT_TRUE(slot_->removeOverride());
    EXPECT_EQ(pendingValue(), std::nullopt);
}

TEST_F(DescriptorTextureSlotTest, DropsNameConcreteProjectImagesOnly) {
    struct Case {
        std::string text;
        std::optional<std::string> written;  // none: refused
    };
    // tiles2 has no stage texture, so its path is made from the file name, while placed.png uses
    // its stage link. The length of 20 keeps one NUL after the 19 characters of a valid path, and
    // that alone is enough for a refusal.
    const std::vector<Case> cases{
        {"tovel-project-asset:Textures/tiles2.png", "/World/TovelAssets/tiles2"},
        {"Textures/placed.png", "/World/TovelAssets/placed_texture"},
        {"tovel-asset:Classes/AnyImage.tovelasset", std::nullopt},
        {"Textures/missing.png", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {std::string("Textures/tiles2.png\0", 20), std::nullopt},
        {std::string(1 << 20, 'x'), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& row : cases) {
        // Attaches the row's text to any failure in this pass, including those raised inside
        // pendingValue().
        SCOPED_TRACE(row.text.substr(0, 60));
        // An edit or status left by the previous row could pass for this row's result, so both are
        // reset first.
        clearEdits();
        model_->setStatus("");
        slot_->acceptDescriptorMaterialTextureDrop(row.text);
        if (row.written) {
            EXPECT_EQ(pendingValue(), row.written);
        } else {
            // The explicit optional separates "no edit was made" from an edit without a value,
            // which would be an override removal.
            EXPECT_EQ(pendingValue(), std::optional<std::string>("<none>"));
            EXPECT_EQ(model_->status(), "Drop a concrete texture or image asset onto this slot");
        }
    }
}

}  // namespace
}  // namespace tovel::editor
