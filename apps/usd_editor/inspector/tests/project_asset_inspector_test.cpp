// The project asset inspector, the selection summary and the asset class
// card offscreen against a model whose project server is a recording
// stand-in on 127.0.0.1 (the manual scheduler holds the class settings'
// debounce, so what a row wrote is read from the pending edits).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/inspector/asset_class_inspector.hpp"
#include "apps/usd_editor/inspector/asset_descriptor_setting_row.hpp"
#include "apps/usd_editor/inspector/asset_inspector_page.hpp"
#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_reference_field.hpp"
#include "apps/usd_editor/inspector/color_well.hpp"
#include "apps/usd_editor/inspector/descriptor_texture_slot.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/material_scalar_slider.hpp"
#include "apps/usd_editor/inspector/mesh_material_slot_row.hpp"
#include "apps/usd_editor/inspector/project_asset_inspector.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/model/tests/fake_project_server.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// Scheduler time is counted in nanoseconds, so the 40 * kMillisecond used below moves the clock by
// 40,000,000 units.
constexpr std::uint64_t kMillisecond = 1'000'000;

// The path is copied, not moved, because the line that derives the name still reads it.
ProjectAssetItem projectFile(std::string path, std::string kind, std::string folder = "") {
    ProjectAssetItem item;
    item.path = path;
    // Takes the text after the last slash: "Models/Props/rock.glb" gives "rock.glb". Without a
    // slash rfind returns npos, and npos + 1 wraps to 0, so "readme.txt" stays whole.
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = std::move(kind);
    item.folder = std::move(folder);
    return item;
}

// Address and identifier are both the path, so a test can use one string for the selection, the
// pending edit's key and the "descriptor" of a request. The type is stored exactly as given,
// capitals included, which the Odd.usda case depends on.
ProjectAssetItem assetClass(std::string path, std::string type) {
    ProjectAssetItem item = projectFile(path, "USD", "Assets/Classes");
    // The descriptor has to exist before the lines below write through it; projectFile leaves it
    // unset.
    item.descriptor = ProjectAssetDescriptorInfo{};
    item.descriptor->uri = item.path;
    item.descriptor->identifier = item.path;
    item.descriptor->assetType = std::move(type);
    return item;
}

// Settings start as authored on the class itself. A test that needs an inherited one clears
// authoredLocally afterwards, as the metallic setting does.
ProjectAssetDescriptorSetting localSetting(std::string name, std::string value) {
    ProjectAssetDescriptorSetting setting;
    setting.name = std::move(name);
    setting.value = std::move(value);
    setting.authoredLocally = true;
    return setting;
}

class ProjectAssetInspectorTest : public ModelFixture {
protected:
    // The order matters: Qt needs its application before the first widget, the model's
    // configuration needs the address of a server that already exists, and the pane needs the
    // model. A failed wait for the window is fatal here, so the test body does not run against a
    // pane that never appeared.
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
        fake_ = std::make_unique<FakeProjectServer>();
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = fake_->url();
        model_ = makeModel(hosted);
        pane_ = std::make_unique<InspectorPane>(*model_);
        pane_->resize(360, 1200);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    // The pane was built on a reference to the model, so it has to go first. The server outlives
    // both, as it is released with the fixture's members.
    void TearDown() override {
        pane_.reset();
        model_.reset();
    }
    // The catalog and the document list `assets`; `stage` is what the
    // stage records for a project path.
    void publish(const std::vector<ProjectAssetItem>& assets, const std::vector<std::pair<std::string, UsdAsset>>& stage = {}) {
        // The list goes to the store as well as to the document, so both sources agree on which
        // assets exist.
        model_->projectStore().setProjectAssets(assets);
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>();
        // Starts from the document already shown, if there is one, so a second publish builds on
        // the first instead of on an empty snapshot.
        if (const auto& current = model_->clientDocument().snapshot()) *snapshot = withStage(*current, current->stage);
        snapshot->projectAssets = assets;
        // The path index is rebuilt from nothing, so an asset left out of `assets` cannot linger
        // in it. The stage records below are merely added or overwritten. If two items share a
        // path, the later one wins.
        snapshot->projectAssetsByPath.clear();
        for (const ProjectAssetItem& item : assets) snapshot->projectAssetsByPath[item.path] = item;
        for (const auto& [path, asset] : stage) snapshot->stageAssetsByProjectAssetPath[path] = asset;
        publishDocument(snapshot);
    }
    // What the document controller does with a new document: the
    // presentation records follow it.
    void publishDocument(const std::shared_ptr<EditorClientDocumentSnapshot>& snapshot) {
        // Publishing comes before the index is rebuilt, and the event loop runs last, so that
        // queued reactions see the new document and its matching records together.
        model_->clientDocument().publish(snapshot, false, true);
        rebuildPresentationIndex(model_->presentation(), *snapshot, [] { return std::uint64_t{0}; });
        QCoreApplication::processEvents();
    }
    ProjectAssetInspector& showProject(const std::string& path) {
        // Goes through the model's selection, as the application would, then refreshes at once
        // instead of waiting for the pane's own update. The check is an EXPECT because a fatal
        // assertion cannot be used in a function that returns a value; on failure it prints the
        // message the pane shows in place of the asset.
        model_->selectProjectAsset(ProjectAssetSelectionKind::project, path);
        pane_->refreshNow();
        EXPECT_TRUE(pane_->showsAssetPage()) << pane_->centredMessage()->text().toStdString();
        return *pane_->assetPage()->projectInspector();
    }
    AssetClassInspector& showClass(const std::string& path) { return *showProject(path).classInspector(); }
    // Null means that no edit is waiting for this class and property. The pointer leads into the
    // model's own collection, so the tests look the edit up afresh for each check and do not keep
    // it across later edits.
    const PendingAssetDescriptorSettingEdit* pending(const std::string& klass, const std::string& property) {
        const auto& edits = model_->pendingAssets().pendingAssetDescriptorSettingEdits();
        const auto found = edits.find(pendingAssetDescriptorSettingKey(klass, property));
        return found == edits.end() ? nullptr : &found->second;
    }
    ::testing::AssertionResult requests(std::size_t count) {
        // The wait ends at `count` or more, and the second test then demands exactly `count`. With
        // requests(1) and three bodies, the wait stops at once and the result is a failure that
        // reads "3 requests", which is how a burst that was not merged shows up.
        if (QTest::qWaitFor([&] { return fake_->bodies.size() >= count; }, 10000) && fake_->bodies.size() == count) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << fake_->bodies.size() << " requests";
    }
    std::vector<std::string> rowTitles(const AssetClassInspector& card) { return card.settingTitles(); }

    // Members are destroyed in reverse order, so the server, declared first, is still there while
    // the model and the pane go away.
    std::unique_ptr<FakeProjectServer> fake_;
    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<InspectorPane> pane_;
};

// One inspector is taken through a series of states, and each block starts from what the one
// before left behind: the Store link, the upload and the stage flags are all set on the same
// model.
TEST_F(ProjectAssetInspectorTest, OneAssetShowsItsHeaderStatusFactsAndTheCardsItsRecordCalls) {
    ProjectAssetItem rock = projectFile("Models/Props/rock.glb", "MESH", "Models/Props");
    // Set explicitly because the "Waiting for cooked data" status below depends on it.
    rock.cooked = false;
    ProjectAssetItem readme = projectFile("readme.txt", "Text");
    UsdAsset mesh;
    mesh.path = "/World/TovelAssets/rock";
    mesh.name = "rock";
    mesh.kind = "Mesh";
    mesh.doubleSided = true;
    UsdAsset linked = mesh;
    linked.storeURI = "";
    // publish() has no parameter for Store links, so the link is added in a second step to a copy
    // of the document just published. The copy is finished before publishDocument replaces the
    // snapshot that `shown` refers to.
    auto snapshotWithLink = [&] {
        publish({rock, readme}, {{rock.path, mesh}});
        const auto& shown = *model_->clientDocument().snapshot();
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(withStage(shown, shown.stage));
        snapshot->storeLinkedStageAssetsByProjectAssetPath[rock.path] = linked;
        publishDocument(snapshot);
    };
    snapshotWithLink();

    ProjectAssetInspector& inspector = showProject(rock.path);
    EXPECT_EQ(inspector.title()->text(), "rock.glb");
    EXPECT_EQ(inspector.subtitle()->fullText(), "Models/Props/rock.glb");
    // The second badge is the last part of the folder, "Props" out of "Models/Props", while the
    // folder fact further down shows the whole of it.
    EXPECT_EQ(inspector.badges(), (std::vector<QString>{"MESH", "Props"}));
    EXPECT_FALSE(inspector.symbol()->property("symbol").toString().isEmpty());
    EXPECT_EQ(inspector.folderInfo()->text(), "Models/Props");
    // "MESH" is a mesh for the status; not cooked reads as waiting.
    EXPECT_EQ(inspector.statusLabel()->text(), "Waiting for cooked data");
    EXPECT_TRUE(inspector.progress()->isHidden());
    // isVisibleTo asks whether the widget would show if the inspector did, so a hidden parent in
    // between counts too. isHidden, used for the progress bar, reads just the widget's own state.
    EXPECT_FALSE(inspector.classInspector()->isVisibleTo(&inspector));
    EXPECT_TRUE(inspector.importCard()->isVisibleTo(&inspector));
    // The value comes from the stage record, where doubleSided was set; the project item was given
    // nothing of the kind.
    EXPECT_TRUE(inspector.doubleSided()->isChecked());
    EXPECT_FALSE(inspector.slotsCard()->isVisibleTo(&inspector));
    // Linked without an address or a Store item: neither row nor button.
    EXPECT_TRUE(inspector.storeCard()->isVisibleTo(&inspector));
    EXPECT_FALSE(inspector.storeURIRow()->isVisibleTo(&inspector));
    EXPECT_FALSE(inspector.showInStoreButton()->isVisibleTo(&inspector));
    EXPECT_FALSE(inspector.openStageButton()->isVisibleTo(&inspector));
    EXPECT_EQ(inspector.replaceButton()->text(), "Replace...");

    // With its address and its Store item: the row, and the button that
    // shows the Store and says where the asset came from.
    bool storeShown = false;
    AssetInspectorHooks hooks;
    // The hook captures a local by reference, so it must not be called after this test body ends.
    hooks.showStore = [&] { storeShown = true; };
    pane_->setAssetInspectorHooks(hooks);
    linked.storeURI = "store://crate";
    StoreCatalogItem crate;
    // The item's address has to equal the link's, since the link is matched to the catalog by that
    // key.
    crate.uri = linked.storeURI;
    crate.name = "Crate";
    {
        const auto& shown = *model_->clientDocument().snapshot();
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(withStage(shown, shown.stage));
        snapshot->storeLinkedStageAssetsByProjectAssetPath[rock.path] = linked;
        snapshot->storeItemsByURI[crate.uri] = crate;
        publishDocument(snapshot);
    }
    pane_->refreshNow();
    EXPECT_TRUE(inspector.storeURIRow()->isVisibleTo(&inspector));
    ASSERT_TRUE(inspector.showInStoreButton()->isVisibleTo(&inspector));
    QTest::mouseClick(inspector.showInStoreButton(), Qt::LeftButton);
    EXPECT_TRUE(storeShown);
    // The origin is the linked record's name, "rock", and not the catalog item's name, "Crate";
    // the file name comes first.
    EXPECT_EQ(model_->status(), "rock.glb came from rock");

    // An upload of the same name under a placeholder path applies.
    ProjectAssetUploadItem upload;
    upload.path = "__upload:1";
    // The name is what ties the upload to the selected asset, because its path matches no project
    // file.
    upload.name = "rock.glb";
    upload.active = true;
    upload.phase = "uploading";
    upload.progress = 42.5;
    upload.message = "Uploading rock.glb";
    model_->projectAssetUploadStore().setUploads({upload});
    QCoreApplication::processEvents();
    pane_->refreshNow();
    EXPECT_EQ(inspector.statusLabel()->text(), "Uploading");
    // The same 42.5 reads as 43% in the text and as 42 on the bar, which holds whole numbers. The
    // two are checked apart because they may differ by one.
    EXPECT_EQ(inspector.statusDetail()->text(), "Uploading rock.glb 43%");
    EXPECT_FALSE(inspector.progress()->isHidden());
    EXPECT_EQ(inspector.progress()->value(), 42);

    // While the stage reloads the column says so, unless a seamless
    // workspace switch keeps the asset on screen.
    model_->setStageRefreshInFlight(true);
    pane_->refreshNow();
    EXPECT_TRUE(pane_->showsCentredMessage());
    EXPECT_EQ(pane_->centredMessage()->text(), "Loading stage");
    // Both flags are now set, and the workspace switch takes precedence over the reload.
    model_->transitions().setSeamlessWorkspaceTransitionInFlight(true);
    pane_->refreshNow();
    EXPECT_TRUE(pane_->showsAssetPage());
    model_->transitions().setSeamlessWorkspaceTransitionInFlight(false);
    // With the reload flag still set and the switch over, the next showProject would meet the
    // "Loading stage" message instead of the asset page.
    model_->setStageRefreshInFlight(false);

    // A file at the project's top, no stage record.
    ProjectAssetInspector& plain = showProject(readme.path);
    // An asset without a folder gets "Project" in its place, both as a badge and as the folder
    // fact.
    EXPECT_EQ(plain.badges(), (std::vector<QString>{"Text", "Project"}));
    EXPECT_EQ(plain.folderInfo()->text(), "Project");
    // The upload of rock.glb is still in the store, but its name differs from readme.txt, so it
    // leaves this status alone.
    EXPECT_EQ(plain.statusLabel()->text(), "Ready");
    EXPECT_EQ(plain.statusDetail()->text(), "Imported and available.");
    EXPECT_FALSE(plain.importCard()->isVisibleTo(&plain));
    EXPECT_FALSE(plain.storeCard()->isVisibleTo(&plain));

    // The Delete button asks the model, which asks before deleting.
    std::vector<std::string> asked;
    model_->setConfirmDialog([&](const ConfirmRequest& request, std::function<void(bool)> answer) {
        asked.push_back(request.message);
        // The answer is no, so the test covers the question alone and the deletion goes no
        // further.
        answer(false);
    });
    QTest::mouseClick(plain.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ProjectAssetInspectorTest, SeveralSelectedAssetsShowTheSummaryAndItsButtonsOnlyForProjectAssets) {
    publish({projectFile("Textures/a.png", "Image"), projectFile("Textures/b.png", "Image")});
    // The hooks below capture this list by reference, so changing it and refreshing the pane is
    // enough to change the selection.
    std::vector<ProjectAssetSelection> selections{{ProjectAssetSelectionKind::project, "Textures/a.png"},
                                                  {ProjectAssetSelectionKind::store, "store://crate"}};
    AssetInspectorHooks hooks;
    hooks.effectiveSelections = [&] { return selections; };
    // Store entries are left out here, so the mixed selection has two selections but one project
    // item.
    hooks.effectiveSelectedItems = [&] {
        std::vector<ProjectAssetItem> items;
        for (const ProjectAssetSelection& selection : selections) {
            if (selection.kind == ProjectAssetSelectionKind::project) items.push_back(projectFile(selection.key, "Image"));
        }
        return items;
    };
    pane_->setAssetInspectorHooks(hooks);
    // The model has a single asset selected while the hook reports two; the summary below shows
    // that the page follows the hook.
    model_->selectProjectAsset(ProjectAssetSelectionKind::project, "Textures/a.png");
    pane_->refreshNow();
    AssetInspectorPage& page = *pane_->assetPage();
    ASSERT_TRUE(pane_->showsAssetPage());
    EXPECT_TRUE(page.summary()->isVisibleTo(&page));
    EXPECT_FALSE(page.projectInspector()->isVisibleTo(&page));
    // The title counts selections, the Store entry included, and not the project items.
    EXPECT_EQ(page.summaryTitle()->text(), "2 Assets Selected");
    EXPECT_FALSE(page.summaryDuplicate()->isVisibleTo(&page));
    EXPECT_FALSE(page.summaryDelete()->isVisibleTo(&page));

    selections[1] = {ProjectAssetSelectionKind::project, "Textures/b.png"};
    pane_->refreshNow();
    EXPECT_TRUE(page.summaryDuplicate()->isVisibleTo(&page));
    std::vector<std::string> asked;
    model_->setConfirmDialog([&](const ConfirmRequest& request, std::function<void(bool)> answer) {
        asked.push_back(request.message);
        answer(false);
    });
    QTest::mouseClick(page.summaryDelete(), Qt::LeftButton);
    // Two assets lead to one question that names the count, not to one question each.
    EXPECT_EQ(asked, (std::vector<std::string>{"Delete 2 assets?"}));

    // One left: its own inspector again.
    selections.pop_back();
    pane_->refreshNow();
    EXPECT_TRUE(page.projectInspector()->isVisibleTo(&page));
    EXPECT_FALSE(page.summary()->isVisibleTo(&page));
}

// The slots card lists the stage copy's slots: a choice shows before the
// next record, and a mesh whose copy has none shows no card.
TEST_F(ProjectAssetInspectorTest, TheSlotsCardFollowsTheStageCopyOfTheMesh) {
    ProjectAssetItem rock = projectFile("Models/rock.glb", "Mesh", "Models");
    UsdAsset mesh;
    mesh.path = "/World/TovelAssets/rock";
    mesh.name = "rock";
    mesh.kind = "Mesh";
    mesh.materialSlots = {{"body", ""}, {"trim", "/World/TovelAssets/Brick"}};
    // The mesh goes into the stage as well as into the document's record for its path. The later
    // steps change the stage alone, so what the rows then show must come from there.
    StageInspection stage = model_->stage();
    stage.assets.push_back(mesh);
    model_->setStage(stage);
    publish({rock}, {{rock.path, mesh}});

    ProjectAssetInspector& inspector = showProject(rock.path);
    ASSERT_TRUE(inspector.slotsCard()->isVisibleTo(&inspector));
    ASSERT_EQ(inspector.slotRows().size(), 2u);
    // A slot without a material reads "None"; a bound one shows the last part of its path, "Brick"
    // out of "/World/TovelAssets/Brick".
    EXPECT_EQ(inspector.slotRows()[0]->materialButton()->text(), "None");
    EXPECT_EQ(inspector.slotRows()[1]->materialButton()->text(), "Brick");

    stage.assets.back().materialSlots[0].material = "/World/TovelAssets/Brick";
    model_->setStage(stage);
    // Running the event loop is enough here, with no refresh of the pane: the row picks up the new
    // stage by itself. The published record still has this slot unbound.
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector.slotRows()[0]->materialButton()->text(), "Brick");

    stage.assets.back().materialSlots.clear();
    model_->setStage(stage);
    pane_->refreshNow();
    EXPECT_TRUE(inspector.slotRows().empty());
    EXPECT_FALSE(inspector.slotsCard()->isVisibleTo(&inspector));
}

// The card's texts are compared as a whole and in order, so a section that appears, vanishes or
// moves fails the test.
TEST_F(ProjectAssetInspectorTest, AClassCardShowsTheSectionsItsTypeAndFlagsCall) {
    ProjectAssetItem rock = assetClass("Assets/Classes/Rock.usda", "mesh");
    rock.descriptor->abstract = true;
    rock.descriptor->base = "Stone";
    rock.descriptor->diagnostics = {{"missing-source", "The source file is missing"}};
    ProjectAssetItem odd = assetClass("Assets/Classes/Odd.usda", "Material");
    publish({rock, odd});

    AssetClassInspector& card = showClass(rock.path);
    // The abstract flag changes both the heading and the Kind row, the base adds its own pair, and
    // the diagnostic shows its message without the code "missing-source".
    EXPECT_EQ(card.texts(), (std::vector<QString>{"Abstract Asset", "Asset Type", "mesh", "Kind", "Abstract", "Base",
                                                  "Stone", "Import Settings",
                                                  QStringLiteral("\u26a0 The source file is missing")}));
    EXPECT_EQ(rowTitles(card), (std::vector<std::string>{"Double-sided"}));
    EXPECT_EQ(card.contentButton(), nullptr);
    // For a class the inspector's button speaks of the content, where a plain file has
    // "Replace...".
    EXPECT_EQ(showProject(rock.path).replaceButton()->text(), "Replace Content...");

    // The switch adds the mesh's fake settings, in table order.
    model_->setShowFakeAssetSettings(true);
    QCoreApplication::processEvents();
    pane_->refreshNow();
    EXPECT_EQ(rowTitles(card), (std::vector<std::string>{"Double-sided", "Optimize Mesh", "Generate Tangents",
                                                         "Import Blend Shapes", "Collision"}));

    // A capitalised type is no class type: the inheritance rows only.
    AssetClassInspector& oddCard = showClass(odd.path);
    // The comparison with the known types is case-sensitive: "Material" is shown as written but
    // brings no setting rows or texture slots, even with the fake settings still on.
    EXPECT_EQ(oddCard.texts(), (std::vector<QString>{"Asset Inheritance", "Asset Type", "Material"}));
    EXPECT_TRUE(oddCard.rows().empty());
    EXPECT_TRUE(oddCard.textureSlots().empty());
}

// The settings are chosen to differ: one unreadable, one valid and local, one inherited, and the
// rest absent so that they fall back to defaults.
TEST_F(ProjectAssetInspectorTest, MaterialClassRowsReadTheirPresentationsAndWriteTheirValueTypes) {
    ProjectAssetItem wood = assetClass("Assets/Classes/Wood.usda", "material");
    wood.descriptor->settings = {localSetting("tovel:roughness", "abc"), localSetting("tovel:baseColor", "1,0,0")};
    ProjectAssetDescriptorSetting inherited = localSetting("tovel:metallic", "0.4");
    inherited.authoredLocally = false;
    wood.descriptor->settings.push_back(inherited);
    publish({wood, projectFile("Textures/checker.png", "Image", "Textures")});
    model_->setShowFakeAssetSettings(true);

    AssetClassInspector& card = showClass(wood.path);
    // The count includes the map titles as well as the setting rows. Taking away roughness,
    // metallic and three maps later leaves 9 - 5 = 4.
    EXPECT_EQ(rowTitles(card).size(), 9u);
    EXPECT_EQ(card.row("tovel:shaderModel")->menu()->currentText(), "pbr");
    // An unreadable roughness shows its default; the inherited metallic
    // shows its value and offers no reset.
    EXPECT_EQ(card.row("tovel:roughness")->slider()->control()->field()->text(), "0.55");
    // The slider's field shows two decimals, so the stored "0.4" reads "0.40".
    EXPECT_EQ(card.row("tovel:metallic")->slider()->control()->field()->text(), "0.40");
    EXPECT_FALSE(card.row("tovel:metallic")->offersRemoveOverride());
    EXPECT_FALSE(card.row("tovel:metallic")->dot()->actionable());
    EXPECT_TRUE(card.row("tovel:baseColor")->offersRemoveOverride());

    // "None" on a map writes the empty text; "Remove override" no value.
    AssetReferenceField& normal = *card.textureSlot("tovel:normalTexture")->field();
    // The maps share the rows' layout: their fields line up with the menu.
    const auto left = [&card](const QWidget* widget) { return widget->mapTo(&card, QPoint()).x(); };
    // Positions are settled by the layout in the event loop, hence the wait. They are mapped to
    // the card because the two widgets may have different parents, and their own x values would
    // not compare.
    ASSERT_TRUE(QTest::qWaitFor([&] { return left(&normal) == left(card.row("tovel:shaderModel")->menu()); }, 10000))
        << left(&normal) << " " << left(card.row("tovel:shaderModel")->menu());
    EXPECT_EQ(normal.request(), (AssetPickerRequest{"AssetClassMaterial:" + wood.path, "tovel:normalTexture", "texture"}));
    QTest::mouseClick(normal.pickButton(), Qt::LeftButton);
    // The popup may open after the click has returned, so it is awaited before its list is
    // searched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return normal.popup() != nullptr; }, 10000));
    auto* list = normal.popup()->findChild<AssetPickerList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->pick("None"));
    // Fatal, because the next lines read through the pointer.
    ASSERT_NE(pending(wood.path, "tovel:normalTexture"), nullptr);
    EXPECT_EQ(pending(wood.path, "tovel:normalTexture")->intent.value, std::optional<std::string>(""));
    EXPECT_EQ(pending(wood.path, "tovel:normalTexture")->valueType, "asset");
    card.row("tovel:baseColor")->removeOverride();
    // No value at all is what marks a reset, in contrast to the empty text just written. The value
    // type stays with the edit, and the colour test below shows it being sent with the reset too.
    EXPECT_EQ(pending(wood.path, "tovel:baseColor")->intent.value, std::nullopt);
    EXPECT_EQ(pending(wood.path, "tovel:baseColor")->valueType, "color3");

    // A dropped texture names its future stage prim; other texts are refused.
    card.textureSlot("tovel:emissiveTexture")->acceptDescriptorMaterialTextureDrop("tovel-project-asset:Textures/checker.png");
    // The prim name is the file name without its folder and extension: "Textures/checker.png"
    // becomes "checker" under /World/TovelAssets.
    EXPECT_EQ(pending(wood.path, "tovel:emissiveTexture")->intent.value,
              std::optional<std::string>("/World/TovelAssets/checker"));
    card.textureSlot("tovel:metallicTexture")->acceptDescriptorMaterialTextureDrop("tovel-project-asset:../../etc/passwd");
    EXPECT_EQ(model_->status(), "Drop a concrete texture or image asset onto this slot");
    // The prefix is right but no published asset has this path, so the drop ends in a status
    // message and leaves no edit behind.
    EXPECT_EQ(pending(wood.path, "tovel:metallicTexture"), nullptr);

    // "unlit" takes the roughness, metallic and three maps away, and a
    // Surface spelt otherwise keeps those rows but marks no option.
    card.row("tovel:shaderModel")->menu()->activated(2);
    // Emitting activated stands for a user's choice of the third option; changing the index from
    // code would not emit that signal.
    EXPECT_EQ(pending(wood.path, "tovel:shaderModel")->intent.value, std::optional<std::string>("unlit"));
    EXPECT_EQ(pending(wood.path, "tovel:shaderModel")->valueType, "token");
    QCoreApplication::processEvents();
    pane_->refreshNow();
    // The published class still has no shaderModel setting, so the shorter list shows that the
    // rows follow the pending edit before any new document arrives.
    EXPECT_EQ(rowTitles(card), (std::vector<std::string>{"Surface", "Color", "Base Color Map", "Emissive Map"}));
    model_->setAssetDescriptorSetting(wood, "tovel:shaderModel", " Unlit ", "token");
    QCoreApplication::processEvents();
    pane_->refreshNow();
    // Spaces and capitals are ignored when deciding which rows apply, so " Unlit " still gives
    // four. The menu looks for the exact text and finds none, hence index -1.
    EXPECT_EQ(rowTitles(card).size(), 4u);
    EXPECT_EQ(card.row("tovel:shaderModel")->menu()->currentIndex(), -1);
}

TEST_F(ProjectAssetInspectorTest, AColourBurstSendsOneOverrideAndAResetSendsNoValue) {
    ProjectAssetItem wood = assetClass("Assets/Classes/Wood.usda", "material");
    publish({wood});
    AssetClassInspector& card = showClass(wood.path);
    ColorWell& well = *card.row("tovel:baseColor")->colorWell();
    // Events run between the picks so that each one reaches the model separately, but the
    // scheduler's clock stands still. The three edits share one key, and the last replaces the
    // others.
    for (double red : {0.2, 0.4, 0.6}) {
        well.colorPicked({red, 0.5, 0.25, 1});
        QCoreApplication::processEvents();
    }
    scheduler_.advance(40 * kMillisecond);
    ASSERT_TRUE(requests(1));
    // The whole body is compared. It carries the last red, 0.6, and three components: the picked
    // colour's fourth value, 1, is not sent.
    EXPECT_EQ(fake_->bodies[0], (Json{{"operation", "setProperty"},
                                     {"descriptor", wood.path},
                                     {"property", "tovel:baseColor"},
                                     {"valueType", "color3"},
                                     {"value", "0.6,0.5,0.25"}}));
    fake_->answer(R"({"accepted":true,"revision":0,"message":""})");
    // The reply comes over a real socket, so its effect is awaited through the status text before
    // the reset is tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->status() == "Set asset override"; }, 10000));

    pane_->refreshNow();
    // The published class has no colour setting, so the offer to remove the override comes from
    // the edit that was just accepted.
    ASSERT_TRUE(card.row("tovel:baseColor")->offersRemoveOverride());
    card.row("tovel:baseColor")->removeOverride();
    scheduler_.advance(40 * kMillisecond);
    ASSERT_TRUE(requests(2));
    // The comparison is exact, so the body must have no "value" key; one holding null or an empty
    // text would fail.
    EXPECT_EQ(fake_->bodies[1], (Json{{"operation", "resetProperty"},
                                     {"descriptor", wood.path},
                                     {"property", "tovel:baseColor"},
                                     {"valueType", "color3"}}));
}

}  // namespace
}  // namespace tovel::editor
