// Material binding, material and mesh settings and material creation on the
// model, time on the manual scheduler and clock. The queue is held (as it is
// while an added layer waits), so the queued edits stay to be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

// Times are counted in nanoseconds, so 40 * kMillisecond is 40,000,000 units and advancing a clock
// by 1 is the smallest possible step.
constexpr std::uint64_t kMillisecond = 1'000'000;
constexpr std::uint64_t kSecond = 1'000 * kMillisecond;

// The name is the part after the last slash: "/World/Ground/Shape" gives "Shape". It is read from
// detail.path because the parameter has already been moved from. The badges decide whether the
// commands accept the prim as an editable object.
UsdPrimDetail prim(std::string path, std::string entityPath = "", std::vector<std::string> badges = {}) {
    UsdPrimDetail detail;
    detail.path = std::move(path);
    detail.name = detail.path.substr(detail.path.rfind('/') + 1);
    detail.entityPath = std::move(entityPath);
    detail.badges = std::move(badges);
    return detail;
}

// The component starts out disabled, so a test that finds it enabled later knows that the command
// did it.
UsdComponent bindingComponent(std::string material) {
    UsdComponent component;
    component.type = "MaterialBinding";
    component.enabled = false;
    ComponentProperty property;
    property.name = "material";
    property.kind = "asset:material";
    property.value = std::move(material);
    component.properties.push_back(property);
    return component;
}

// The default colour has three numbers and no alpha, which the base colour test relies on. The
// name is copied and not moved because the path is built from it afterwards.
UsdAsset material(std::string name, std::vector<double> baseColor = {0.1, 0.2, 0.3}) {
    UsdAsset asset;
    asset.name = name;
    asset.path = "/World/TovelAssets/" + name;
    asset.kind = "Material";
    asset.baseColor = std::move(baseColor);
    return asset;
}

// Slots are named "slot0", "slot1" and so on and start without a material. With slotCount 1 the
// valid index is 0, so index 1 serves as the out-of-range case.
UsdAsset mesh(std::string name, std::size_t slotCount) {
    UsdAsset asset;
    asset.name = name;
    asset.path = "/World/TovelAssets/" + name;
    asset.kind = "mesh";
    for (std::size_t i = 0; i < slotCount; ++i) asset.materialSlots.push_back({"slot" + std::to_string(i), ""});
    return asset;
}

// A project asset that describes a material class. The catalog path is what the commands are given
// as the material, while the uri is the file in the project. The name is "Brick" for whatever uri
// is passed. The uri is copied into the path first, since the descriptor then takes it over by
// move.
ProjectAssetItem materialClass(std::string uri, std::string catalogPath, bool abstract) {
    ProjectAssetItem item;
    item.path = uri;
    item.name = "Brick";
    item.kind = "USD";
    item.assetPath = std::move(catalogPath);
    ProjectAssetDescriptorInfo descriptor;
    descriptor.uri = std::move(uri);
    descriptor.assetType = "material";
    descriptor.abstract = abstract;
    item.descriptor = descriptor;
    return item;
}

class MaterialCommandsTest : public ModelFixture {
protected:
    // The base class is set up before the model is made. The queue is put on hold before a test
    // can issue a command, so edits stay in pendingOperations() for queued() to read.
    void SetUp() override {
        ModelFixture::SetUp();
        model_ = makeModel();
        model_->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        // The held queue answers every submission with its own note; the
        // commands' texts are the ones before it.
        QObject::connect(&model_->statusLine(), &StatusLineStore::statusChanged, &model_->statusLine(), [this] {
            const std::string& line = model_->statusLine().status();
            if (line != "Waiting for added layer") statuses_.push_back(line);
        });
    }
    // Returns the latest recorded text, or an empty one when nothing was recorded. After
    // statuses_.clear() an empty result therefore means that the command stayed silent.
    std::string status() const { return statuses_.empty() ? std::string() : statuses_.back(); }
    // The stage, its indexes and the document the commands read, as one
    // client document build would leave them.
    void setScene(std::vector<UsdPrimDetail> prims, std::vector<UsdAsset> assets,
                  std::vector<ProjectAssetItem> projectAssets = {}) {
        // The same prims and assets go into the document's stage, the model's stage and the
        // indexes, because the commands read from more than one of them. If one were left out, a
        // lookup could miss a prim that the stage shows.
        StageInspection stage;
        stage.prims = prims;
        stage.assets = assets;
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>();
        snapshot->stage = stage;
        for (const UsdAsset& asset : assets) {
            // Accepts both spellings of the kind, as the document keeps its materials in a list
            // apart from the other assets.
            if (asset.kind == "Material" || asset.kind == "material") snapshot->materialAssets.push_back(asset);
        }
        snapshot->projectAssets = std::move(projectAssets);
        model_->clientDocument().publish(snapshot, true, true);
        model_->setStage(std::move(stage));
        TextMap<UsdPrimDetail> byPath;
        TextMap<UsdPrimDetail> byEntity;
        for (const UsdPrimDetail& each : prims) {
            byPath.emplace(each.path, each);
            // A prim without an entity path is entered by its own path alone. An empty key here
            // would make unrelated prims share one entry.
            if (!each.entityPath.empty()) byEntity.emplace(each.entityPath, each);
        }
        model_->stageStore().setIndex(std::move(byPath), std::move(byEntity));
    }
    void selectEntities(std::vector<std::string> entities) {
        EditorSelectionSnapshot snapshot;
        // The first entity becomes the primary one. It has to be read before the vector is moved
        // on the next line, and the check for an empty list is needed because front() must not be
        // called on one.
        snapshot.entityPath = entities.empty() ? std::string() : entities.front();
        snapshot.entityPaths = std::move(entities);
        model_->session().inspector().setSceneSnapshot(std::move(snapshot));
    }
    template <typename Operation>
    std::vector<Operation> queued() const {
        // Picks the pending operations of one type and keeps their order among themselves. How
        // they were interleaved with other types is lost, so a test that mixes types sees separate
        // lists.
        std::vector<Operation> operations;
        for (const AtomicOperation& operation : model_->pendingOperations()) {
            if (const auto* each = std::get_if<Operation>(&operation)) operations.push_back(*each);
        }
        return operations;
    }
    // The path must belong to an asset on the stage. The reference points into the model's stage,
    // so take it after the commands whose effect is to be checked, not before.
    const UsdAsset& stageAsset(const std::string& path) const {
        const auto& assets = model_->stage().assets;
        return *std::find_if(assets.begin(), assets.end(), [&](const UsdAsset& asset) { return asset.path == path; });
    }
    // A default state is enough to start a preview. The fixture has no way back out of it, so
    // tests do this as their last phase.
    void enterHistoryPreview() { model_->historyPreview().setPreview(WorkspaceHistoryPreviewState{}); }

    std::unique_ptr<EditorModel> model_;
    std::vector<std::string> statuses_;
};

using Kind = ComponentOperationKind;

// An add names the component and nothing else, so property and value stay empty. The value follows
// in a separate set operation.
ComponentAtomicOperation bindingAdd(const std::string& target) {
    return {Kind::add, target, "MaterialBinding", "", ""};
}
ComponentAtomicOperation bindingSet(const std::string& target, const std::string& value) {
    return {Kind::set, target, "MaterialBinding", "material", value};
}

TEST_F(MaterialCommandsTest, AStoreMaterialQueuesTheAddOnlyWhenThePrimLacksTheComponent) {
    UsdPrimDetail bound = prim("/World/Bound");
    bound.components.push_back(bindingComponent("/World/TovelAssets/Old"));
    // The "asset" badge makes the third prim a support prim that does not take materials.
    setScene({prim("/World/Plain"), bound, prim("/World/Support", "", {"asset"})}, {});
    const StoreCatalogItem brick{"tovel-store://brick", "Brick", "Material", "", std::nullopt, 0};
    const StoreCatalogItem rock{"tovel-store://rock", "Rock", "mesh", "", std::nullopt, 0};

    applyStoreMaterial(*model_, brick, "/World/Plain", false);
    EXPECT_EQ(status(), "Previewing Brick");
    applyStoreMaterial(*model_, brick, "/World/Bound", true);
    // "/World/Plain" has no binding, so an add precedes its set. "/World/Bound" already has one
    // and gets the set alone, which makes three operations for two commands.
    EXPECT_EQ(queued<ComponentAtomicOperation>(),
              (std::vector<ComponentAtomicOperation>{bindingAdd("/World/Plain"),
                                                     bindingSet("/World/Plain", "tovel-store://brick"),
                                                     bindingSet("/World/Bound", "tovel-store://brick")}));
    // Nothing shows locally for a Store material.
    EXPECT_TRUE(model_->livePropertyPreviews().pendingValues.empty());

    struct Refusal {
        StoreCatalogItem item;
        std::string target;
        std::string status;
    };
    // Covers a wrong asset kind, a support prim and a path that is not on the stage. The last two
    // give the same text.
    for (const Refusal& each : {Refusal{rock, "/World/Plain", "Only Store material assets can be applied as materials"},
                                Refusal{brick, "/World/Support", "Select an editable object to preview Brick"},
                                Refusal{brick, "/World/Missing", "Select an editable object to preview Brick"}}) {
        applyStoreMaterial(*model_, each.item, each.target, true);
        EXPECT_EQ(status(), each.status) << each.target;
    }
    // Still the three operations from above, so no refusal queued anything.
    EXPECT_EQ(queued<ComponentAtomicOperation>().size(), 3u);
}

TEST_F(MaterialCommandsTest, AProjectMaterialBindsTheEntityAndShowsAtOnce) {
    // Two prim records share the entity: both take the binding locally.
    UsdPrimDetail shape = prim("/World/Ground/Shape", "/World/Ground");
    // This record has no entity path but sits at the path that the Shape record names as its
    // entity. It starts with an old, disabled binding, so the test covers both updating a
    // component and adding one.
    UsdPrimDetail entity = prim("/World/Ground");
    entity.components.push_back(bindingComponent("/World/TovelAssets/Old"));
    setScene({shape, entity, prim("/World/Free")}, {material("Checker")});

    // The target is the Shape prim, but selection, operations, preview and draft all use its
    // entity "/World/Ground". The add is queued although the record at that path has a binding,
    // since the Shape record has none.
    model_->applyMaterialAsset("/World/TovelAssets/Checker", "/World/Ground/Shape");
    EXPECT_EQ(status(), "Applied Checker");
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/Ground");
    EXPECT_EQ(queued<ComponentAtomicOperation>(),
              (std::vector<ComponentAtomicOperation>{bindingAdd("/World/Ground"),
                                                     bindingSet("/World/Ground", "/World/TovelAssets/Checker")}));
    for (const UsdPrimDetail& each : model_->stage().prims) {
        if (each.path == "/World/Free") continue;
        // Exactly one component in both records: Shape gained a binding, and the existing one on
        // "/World/Ground" was changed in place instead of being doubled.
        ASSERT_EQ(each.components.size(), 1u) << each.path;
        EXPECT_TRUE(each.components[0].enabled);
        ASSERT_EQ(each.components[0].properties.size(), 1u);
        EXPECT_EQ(each.components[0].properties[0].value, "/World/TovelAssets/Checker");
        EXPECT_TRUE(each.components[0].properties[0].overridden);
    }
    // The key joins entity path, component type and property name with bars. It uses the entity
    // path, not the path of the prim that was the target.
    const std::string key = "/World/Ground|MaterialBinding|material";
    EXPECT_EQ(model_->livePropertyPreviews().value("/World/Ground", "MaterialBinding", "material"),
              "/World/TovelAssets/Checker");
    EXPECT_TRUE(model_->resolvingAssetPointers().count(key));
    EXPECT_EQ(model_->drafts().at("/World/Ground").at("MaterialBinding").at("material"), "/World/TovelAssets/Checker");

    // A prim without an entity path binds to its own path.
    model_->applyMaterialAsset("/World/TovelAssets/Checker", "/World/Free");
    // Looks at the last operation, since the set comes after the add for a prim without a binding.
    EXPECT_EQ(queued<ComponentAtomicOperation>().back(), bindingSet("/World/Free", "/World/TovelAssets/Checker"));
}

TEST_F(MaterialCommandsTest, AProjectMaterialIsFoundOnStageOrAsAConcreteClass) {
    setScene({prim("/World/A"), prim("/World/Support", "", {"internal"})}, {material("Checker")},
             {materialClass("Assets/Materials/Brick.usda", "/Classes/Brick", false),
              materialClass("Assets/Materials/Base.usda", "/Classes/Base", true)});
    struct Case {
        std::string material;
        std::string target;
        std::string status;
    };
    // "/Classes/Brick" is not on the stage but matches a concrete class in the project.
    // "/Classes/Base" matches one too, yet it is abstract and is reported like a material that
    // does not exist.
    const Case cases[] = {
        {"/Classes/Brick", "/World/A", "Applied Brick"},
        {"/Classes/Base", "/World/A", "Unknown material asset"},
        {"/World/TovelAssets/Nothing", "/World/A", "Unknown material asset"},
        {"/World/TovelAssets/Checker", "/World/Support", "Drop Checker onto an editable object"},
        {"/World/TovelAssets/Checker", "/World/Missing", "Drop Checker onto an editable object"},
    };
    for (const Case& each : cases) {
        model_->applyMaterialAsset(each.material, each.target);
        EXPECT_EQ(status(), each.status) << each.material << " on " << each.target;
    }
    // One of the five cases succeeds, and it queues an add and a set because "/World/A" had no
    // binding.
    EXPECT_EQ(queued<ComponentAtomicOperation>().size(), 2u);

    // The material and the target are both valid here, so the preview is the sole reason for the
    // refusal. The two operations queued earlier remain.
    enterHistoryPreview();
    model_->applyMaterialAsset("/World/TovelAssets/Checker", "/World/A");
    EXPECT_EQ(status(), "History preview is read-only");
    EXPECT_EQ(queued<ComponentAtomicOperation>().size(), 2u);
}

TEST_F(MaterialCommandsTest, TheSelectionCountsEveryCandidateAndARefusedQueueKeepsItsText) {
    setScene({prim("/World/A"), prim("/World/B"), prim("/World/Support", "", {"component"})}, {material("Checker")});
    const UsdAsset checker = material("Checker");
    // The support prim stands between the two editable ones, so skipping it must not end the loop
    // before "/World/B".
    selectEntities({"/World/A", "/World/Support", "/World/B"});
    model_->applyMaterialAssetToSelection(checker);
    // The support prim is skipped but still counted.
    EXPECT_EQ(status(), "Applied Checker to 3 objects");
    // Two editable prims with an add and a set each give four operations, even though the status
    // speaks of 3 objects.
    EXPECT_EQ(queued<ComponentAtomicOperation>().size(), 4u);

    // With a single object the text carries no count.
    selectEntities({"/World/A"});
    model_->applyMaterialAssetToSelection(checker);
    EXPECT_EQ(status(), "Applied Checker");

    selectEntities({});
    model_->applyMaterialAssetToSelection(checker);
    EXPECT_EQ(status(), "Select an object to apply Checker");
    // The kind is in lower case here and "Material" in the earlier Store test, and both are
    // accepted.
    const StoreCatalogItem brick{"tovel-store://brick", "Brick", "material", "", std::nullopt, 0};
    model_->applyStoreMaterialToSelection(brick);
    EXPECT_EQ(status(), "Select an object to preview Brick");

    selectEntities({"/World/A", "/World/B"});
    model_->applyStoreMaterialToSelection(brick);
    EXPECT_EQ(status(), "Previewing Brick on 2 objects");

    // During a history preview the queue refuses: no success over it.
    enterHistoryPreview();
    const std::size_t before = model_->pendingOperations().size();
    // Forgets the earlier texts, so the refusal found next must come from the command that
    // follows.
    statuses_.clear();
    model_->applyMaterialAssetToSelection(checker);
    EXPECT_EQ(status(), "History preview is read-only");
    model_->applyStoreMaterialToSelection(brick);
    EXPECT_EQ(status(), "History preview is read-only");
    // The refused commands must not add operations. The comparison allows the number to shrink.
    EXPECT_LE(model_->pendingOperations().size(), before);
}

TEST_F(MaterialCommandsTest, ABaseColourBurstCommitsOnceAndKeepsTheOldAlpha) {
    // One material has no alpha and the other has 0.4, so the commit has to handle both a missing
    // and an existing fourth number.
    setScene({}, {material("Three", {0.1, 0.2, 0.3}), material("Four", {0.1, 0.2, 0.3, 0.4})});
    // Two numbers are not a colour, and the mesh on the next line is not a material. Both are
    // dropped without a status, so nothing is due after 40 ms.
    updateMaterialBaseColor(*model_, material("Three"), "1, 0.5");
    updateMaterialBaseColor(*model_, mesh("Rock", 1), "1,0.5,0.25");
    scheduler_.advance(40 * kMillisecond);
    EXPECT_TRUE(model_->pendingOperations().empty());
    EXPECT_EQ(status(), "");

    updateMaterialBaseColor(*model_, material("Three"), "0.2,0.2,0.2");
    scheduler_.advance(20 * kMillisecond);
    // Restarts the wait for this material: the first edit was made at 0 ms and would be due at 40
    // ms, but this one at 20 ms moves that to 60 ms. At 59 ms the queue is still empty, and 1 ms
    // later the commit arrives.
    updateMaterialBaseColor(*model_, material("Three"), "1, 0.5 ,0.25");
    updateMaterialBaseColor(*model_, material("Four"), "1,0.5,0.25");
    scheduler_.advance(39 * kMillisecond);
    EXPECT_TRUE(model_->pendingOperations().empty());
    scheduler_.advance(1 * kMillisecond);
    // One operation per material, with the last colour of the burst. The text is written anew from
    // the parsed numbers, so "1, 0.5 ,0.25" is queued without its spaces. Alpha is not part of the
    // property value.
    EXPECT_EQ(queued<UsdPropertyAtomicOperation>(),
              (std::vector<UsdPropertyAtomicOperation>{
                  {UsdPropertyOperationKind::set, "/World/TovelAssets/Three", "tovel:baseColor", "1,0.5,0.25"},
                  {UsdPropertyOperationKind::set, "/World/TovelAssets/Four", "tovel:baseColor", "1,0.5,0.25"}}));
    // The local asset has four numbers. Without an old alpha the fourth becomes 1.0, while the
    // other material keeps its 0.4.
    EXPECT_EQ(stageAsset("/World/TovelAssets/Three").baseColor, (std::vector<double>{1, 0.5, 0.25, 1.0}));
    EXPECT_EQ(stageAsset("/World/TovelAssets/Four").baseColor, (std::vector<double>{1, 0.5, 0.25, 0.4}));
    EXPECT_EQ(status(), "Pending material color");
    EXPECT_EQ(model_->livePropertyPreviews().value("/World/TovelAssets/Four", "Material", "baseColor"), "1,0.5,0.25");
}

TEST_F(MaterialCommandsTest, SlidersClampAndStoreUnderTheShortName) {
    setScene({}, {material("Checker")});
    struct Case {
        std::string property;
        double value;
        std::string text;
    };
    // Values are limited to 0 through 1, so -0.2 becomes "0" and 1.7 becomes "1". NaN, which fails
    // ordinary range comparisons, becomes "0". The last roughness and metallic cases also
    // determine the asset values checked after the loop.
    const Case cases[] = {{"tovel:roughness", -0.2, "0"},  {"tovel:roughness", 1.7, "1"},
                          {"tovel:roughness", 0.25, "0.25"}, {"tovel:metallic", 0.125, "0.125"},
                          {"tovel:metallic", std::nan(""), "0"}, {"tovel:clearcoat", 0.5, "0.5"}};
    for (const Case& each : cases) {
        commitRetainedMaterialSlider(*model_, material("Checker"), each.property, each.value);
        ASSERT_FALSE(queued<UsdPropertyAtomicOperation>().empty());
        // A copy is needed because queued() returns a temporary vector, and a reference to its
        // last element would not outlive this statement.
        const UsdPropertyAtomicOperation last = queued<UsdPropertyAtomicOperation>().back();
        EXPECT_EQ(last.propertyName, each.property);
        EXPECT_EQ(last.value, each.text) << each.value;
        // Cuts off the six characters of "tovel:", so "tovel:roughness" is previewed as
        // "roughness" while the queued operation keeps the full name.
        const std::string shortName = each.property.substr(6);
        EXPECT_EQ(model_->livePropertyPreviews().value("/World/TovelAssets/Checker", "Material", shortName), each.text);
    }
    EXPECT_EQ(stageAsset("/World/TovelAssets/Checker").roughness, 0.25);
    EXPECT_EQ(stageAsset("/World/TovelAssets/Checker").metallic, 0);
    EXPECT_EQ(status(), "Pending material edit");

    // A drag previews only.
    const std::size_t before = model_->pendingOperations().size();
    previewRetainedMaterialSlider(*model_, material("Checker"), "tovel:roughness", 0.75);
    // A commit does queue, but not for a mesh, so the size stays the same after both calls.
    commitRetainedMaterialSlider(*model_, mesh("Rock", 1), "tovel:roughness", 0.75);
    EXPECT_EQ(model_->pendingOperations().size(), before);
}

TEST_F(MaterialCommandsTest, TexturesShaderAndMeshSettingsWriteTheirProperties) {
    setScene({}, {material("Checker"), mesh("Rock", 1)});
    // The image is a project file and not yet an asset of the scene. Its file name without the
    // extension gives the scene name "checker", which does not clash with the material "Checker"
    // because the two differ in case.
    ProjectAssetItem image;
    image.path = "Textures/checker.png";
    image.name = "checker.png";
    image.kind = "Image";
    ProjectAssetItem sound;
    sound.path = "Audio/hit.wav";
    sound.name = "hit.wav";
    sound.kind = "Audio";
    struct Case {
        std::function<void(EditorModel&)> command;
        std::string property;  // "" when nothing is queued
        std::string value;
        std::string status;
    };
    const UsdAsset checker = material("Checker");
    const UsdAsset rock = mesh("Rock", 1);
    // The cases run in order on one model, so later checks see their combined result. An empty
    // property marks a command that must queue nothing: a sound file, a blank shader name, slot 1
    // of a mesh with one slot, and a material passed as a mesh. The sound file alone gives a
    // message.
    const Case cases[] = {
        {[&](EditorModel& m) { updateMaterialTexture(m, checker, "normalTexture", "/World/TovelAssets/n"); },
         "tovel:normalTexture", "/World/TovelAssets/n", "Pending material texture"},
        {[&](EditorModel& m) { updateMaterialTexture(m, checker, "occlusionTexture", "/World/TovelAssets/o"); },
         "tovel:occlusionTexture", "/World/TovelAssets/o", "Pending material texture"},
        {[&](EditorModel& m) { updateMaterialTexture(m, checker, "baseColorTexture", image); },
         "tovel:baseColorTexture", "/World/TovelAssets/checker", "Pending material image"},
        {[&](EditorModel& m) { updateMaterialTexture(m, checker, "baseColorTexture", sound); }, "", "",
         "Drop an image asset onto this texture slot"},
        {[&](EditorModel& m) { updateMaterialShaderModel(m, checker, "  unlit\n"); }, "tovel:shaderModel", "unlit",
         "Pending material shader"},
        {[&](EditorModel& m) { updateMaterialShaderModel(m, checker, " \n"); }, "", "", ""},
        {[&](EditorModel& m) { updateMeshMaterialSlot(m, rock, 0, "/World/TovelAssets/Checker"); },
         "tovel:materialSlot0", "/World/TovelAssets/Checker", "Pending mesh material"},
        {[&](EditorModel& m) { updateMeshMaterialSlot(m, rock, 1, "/World/TovelAssets/Checker"); }, "", "", ""},
        {[&](EditorModel& m) { updateMeshDoubleSided(m, rock, true); }, "tovel:doubleSided", "true",
         "Recooking model"},
        {[&](EditorModel& m) { updateMeshDoubleSided(m, checker, true); }, "", "", ""},
    };
    for (const Case& each : cases) {
        // Without this, a silent command would seem to repeat the status of the case before it.
        statuses_.clear();
        const std::size_t before = queued<UsdPropertyAtomicOperation>().size();
        each.command(*model_);
        EXPECT_EQ(status(), each.status) << each.property;
        if (each.property.empty()) {
            EXPECT_EQ(queued<UsdPropertyAtomicOperation>().size(), before) << each.status;
            continue;
        }
        // Counts property operations alone. The image case also queues an asset operation, which
        // is checked after the loop. The assertion also makes sure that back() has an element to
        // return.
        ASSERT_EQ(queued<UsdPropertyAtomicOperation>().size(), before + 1) << each.property;
        EXPECT_EQ(queued<UsdPropertyAtomicOperation>().back().propertyName, each.property);
        EXPECT_EQ(queued<UsdPropertyAtomicOperation>().back().value, each.value);
    }
    // Taken after the loop, when the commands have finished changing the stage. The edits are
    // still waiting in the held queue, so these values come from the local change.
    const UsdAsset& local = stageAsset("/World/TovelAssets/Checker");
    EXPECT_EQ(local.normalTexture, "/World/TovelAssets/n");
    EXPECT_EQ(local.baseColorTexture, "/World/TovelAssets/checker");
    EXPECT_EQ(local.shaderModel, "unlit");
    EXPECT_EQ(stageAsset("/World/TovelAssets/Rock").materialSlots[0].material, "/World/TovelAssets/Checker");
    EXPECT_TRUE(stageAsset("/World/TovelAssets/Rock").doubleSided);
    // The image is registered in the scene before the slot points at it.
    const auto assets = queued<AssetAtomicOperation>();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].name, "checker");
    EXPECT_EQ(assets[0].assetKind, "texture");
}

TEST_F(MaterialCommandsTest, TwoMaterialsInARowTakeTwoNamesAndExpireAfterAMinute) {
    setScene({}, {});
    EXPECT_EQ(model_->createMaterialAsset(), "/World/TovelAssets/Material");
    EXPECT_EQ(status(), "Creating material asset");
    // The stage is still empty, so the second name can differ only because the first creation is
    // remembered as pending.
    EXPECT_EQ(model_->createMaterialAsset(), "/World/TovelAssets/Material2");
    const auto queuedAssets = queued<AssetAtomicOperation>();
    ASSERT_EQ(queuedAssets.size(), 2u);
    EXPECT_EQ(queuedAssets[0].name, "Material");
    EXPECT_EQ(queuedAssets[1].name, "Material2");
    // Each reports its own creation once accepted.
    EXPECT_EQ(queuedAssets[1].acceptedStatus, "Created Material2");
    std::vector<UsdAsset> pending = model_->activePendingCreatedAssets();
    ASSERT_EQ(pending.size(), 2u);
    // The ids follow each other in the order of creation, so the two pending materials can be told
    // apart before the stage has them.
    EXPECT_EQ(pending[0].id, 4042260481u);
    EXPECT_EQ(pending[1].id, 4042260482u);
    EXPECT_EQ(pending[1].shaderModel, "lit");
    EXPECT_EQ(pending[1].baseColor, (std::vector<double>{0.62, 0.62, 0.66, 1.0}));

    // A failed edit drops its record; the other expires at exactly 60 s.
    discardPendingCreatedAsset(*model_, "Material2");
    // The clock has not moved since the materials were created, so this is one nanosecond short of
    // the minute. The next step reaches it exactly, and the record is gone at the limit itself,
    // not after it.
    clock_.advance(60 * kSecond - 1);
    EXPECT_EQ(model_->activePendingCreatedAssets().size(), 1u);
    clock_.advance(1);
    EXPECT_TRUE(model_->activePendingCreatedAssets().empty());
    // The name is free again once nothing holds it.
    EXPECT_EQ(model_->createMaterialAsset(), "/World/TovelAssets/Material");

    // A refused creation keeps the refusal and leaves no record.
    enterHistoryPreview();
    // An empty path tells the caller that nothing was created.
    EXPECT_EQ(model_->createMaterialAsset(), "");
    EXPECT_EQ(status(), "History preview is read-only");
    // The remaining record belongs to the "Material" made just before the preview started.
    EXPECT_EQ(model_->activePendingCreatedAssets().size(), 1u);
}

TEST_F(MaterialCommandsTest, RemovingAMaterialQueuesOnlyForANamedMaterial) {
    setScene({}, {material("Checker")});
    // Has the right kind but no name, while the mesh passed next has a name but the wrong kind.
    // Both are ignored without a status.
    UsdAsset nameless = material("");
    model_->removeMaterialAsset(nameless);
    model_->removeMaterialAsset(mesh("Rock", 0));
    EXPECT_TRUE(model_->pendingOperations().empty());
    EXPECT_EQ(status(), "");
    model_->removeMaterialAsset(material("Checker"));
    // Stops the test before the element access below if nothing was queued.
    ASSERT_EQ(queued<AssetAtomicOperation>().size(), 1u);
    EXPECT_EQ(queued<AssetAtomicOperation>()[0].kind, AssetOperationKind::remove);
    EXPECT_EQ(status(), "Removing Checker");
}

TEST_F(MaterialCommandsTest, WithoutAProjectServerTheBrowserMakesASceneMaterial) {
    setScene({}, {});
    // Returns the new material as a selection, with the same kind of scene path that
    // createMaterialAsset() gives, so the caller can select it straight away.
    const ProjectAssetSelection selection = model_->createProjectBrowserMaterialAsset();
    EXPECT_EQ(selection, (ProjectAssetSelection{ProjectAssetSelectionKind::material, "/World/TovelAssets/Material"}));
    EXPECT_EQ(queued<AssetAtomicOperation>().size(), 1u);
}

TEST(MaterialNames, UniqueTovelAssetNamesCountStageAndPendingPaths) {
    // Only the paths are filled in, as the name search compares paths and not asset names.
    UsdAsset taken;
    taken.path = "/World/TovelAssets/Material";
    UsdAsset takenThree;
    takenThree.path = "/World/TovelAssets/Material3";
    struct Case {
        std::string base;
        std::vector<UsdAsset> stage;
        std::vector<std::string> pending;
        std::string name;
    };
    // Numbers start at 2 and the first free one is used. With "Material" and "Material3" on the
    // stage and "Material2" pending, the result is "Material4". An empty base falls back to
    // "StoreAsset", and a leading digit gets an underscore in front.
    const Case cases[] = {
        {"Material", {}, {}, "Material"},
        {"Material", {taken}, {}, "Material2"},
        {"Material", {taken, takenThree}, {"/World/TovelAssets/Material2"}, "Material4"},
        {"Material", {}, {"/World/TovelAssets/Material"}, "Material2"},
        {"", {}, {}, "StoreAsset"},
        {"1abc", {}, {}, "_1abc"},
    };
    for (const Case& each : cases) EXPECT_EQ(uniqueTovelAssetName(each.base, each.stage, each.pending), each.name) << each.base;
}

TEST(MaterialNames, AssetClassURIsKeepCountingUntilOneIsFree) {
    // Builds the files a project would hold after upTo creations: the first has no number, and the
    // later ones run from "Material 2.usda" to the given count.
    const auto assets = [](int upTo) {
        std::vector<ProjectAssetItem> items;
        for (int n = 1; n <= upTo; ++n) {
            ProjectAssetItem item;
            item.path = "Assets/Materials/Material" + (n > 1 ? " " + std::to_string(n) : std::string()) + ".usda";
            items.push_back(item);
        }
        return items;
    };
    EXPECT_EQ(uniqueAssetClassURI({}, "Assets/Materials", "Material"), "Assets/Materials/Material.usda");
    // File names put a space before the number, unlike the scene names above. With the first two
    // taken, 3 is the next one free.
    EXPECT_EQ(uniqueAssetClassURI(assets(2), "Assets/Materials", "Material"), "Assets/Materials/Material 3.usda");
    // A thousand taken names show that the search does not stop at a round limit and hand out a
    // name already in use.
    EXPECT_EQ(uniqueAssetClassURI(assets(1000), "Assets/Materials", "Material"), "Assets/Materials/Material 1001.usda");
}

}  // namespace
}  // namespace tovel::editor
