/*
 * Checks what dropping something onto the scene hierarchy does: which payloads are routed where,
 * which atomic operations get queued, and which drops are refused with a status. DropFixture
 * supplies a small project and services that write to log_ and queued_, so a test runs a drop and
 * compares those two. The route table covers payload text, and the tests after it look inside the
 * queued operations or at the refusals.
 */
#include "apps/usd_editor/project_assets/scene_asset_drops.hpp"

#include <gtest/gtest.h>

namespace tovel::editor {
namespace {

ProjectAssetItem asset(std::string path, std::string kind) {
    ProjectAssetItem item;
    item.path = path;
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = std::move(kind);
    return item;
}

// Records what a drop asks of the model, in order.
class DropFixture : public ::testing::Test {
protected:
    void SetUp() override {
        configuration_.workspaceRoot = "/work";
        configuration_.projectPath = "Garden";
        configuration_.scenePath = "Garden/Scenes/Main.usda";
        for (auto item : {asset("Scenes/Lighting.usda", "USD"), asset("Models/Chair.usdz", "Model"),
                          asset("Models/Crate.fbx", "Mesh"), asset("Models/Rock.usdc", "Asset"),
                          asset("Audio/Wind.WAV", "Audio"), asset("Audio/Bird.mp3", "Sound"),
                          asset("Audio/Rain.wave", "File"), asset("Textures/Bark.png", "Image")}) {
            snapshot_.projectAssetsByPath[item.path] = item;
        }
        // The descriptor's type makes this a material class. Its stage path is padded, and the
        // route table expects the binding call to receive it trimmed.
        ProjectAssetItem material = asset("Materials/Steel.usda", "Material");
        material.descriptor = ProjectAssetDescriptorInfo{};
        material.descriptor->assetType = "material";
        material.assetPath = " /World/TovelAssets/Steel ";
        snapshot_.projectAssetsByPath[material.path] = material;
        // A copy of the Steel material that keeps its stage path, so the abstract flag alone
        // accounts for the refusal in the route table.
        ProjectAssetItem abstract = material;
        abstract.path = "Materials/Base.usda";
        abstract.descriptor->abstract = true;
        snapshot_.projectAssetsByPath[abstract.path] = abstract;
        // A material known to the stage but not to the project, reached by its prim path.
        UsdAsset looks;
        looks.path = "/World/Looks/Red";
        snapshot_.materialAssetsByPath[looks.path] = looks;
    }

    // The services hold this fixture by pointer and read its fields when called, so a test may
    // change the configuration or the preview flag between drops. No Store operations are
    // supplied, which is why a Store payload ends as unsupported.
    SceneAssetDrops drops() {
        SceneAssetDropServices services;
        // The return type is spelled out to keep this a reference; a plain lambda would return the
        // snapshot by value.
        services.snapshot = [this]() -> const EditorClientDocumentSnapshot& { return snapshot_; };
        services.configuration = [this]() -> const EditorConfiguration& { return configuration_; };
        services.historyPreview = [this] { return historyPreview_; };
        services.setStatus = [this](std::string status) { log_.push_back("status " + status); };
        services.queue = [this](AtomicOperation operation) { queued_.push_back(std::move(operation)); };
        // Logs the queue's size at the moment of submitting, so "submit 2" shows that both
        // operations were queued before one single submit.
        services.submitNextOperation = [this] { log_.push_back("submit " + std::to_string(queued_.size())); };
        // The suffix depends on the parent, so a test can tell that the drop passed the right
        // parent and used the name it got back: under /World a base stays as it is, elsewhere
        // Lighting becomes Lighting_1.
        services.uniquePrimName = [](const std::string& base, const std::string& parent, std::set<std::string>&) {
            return base + (parent == "/World" ? "" : "_1");
        };
        services.applyMaterialAsset = [this](const std::string& material, const std::string& target) {
            log_.push_back("material " + material + " -> " + target);
        };
        services.reparentPrims = [this](const std::vector<std::string>& sources, const std::string& target) {
            log_.push_back("reparent " + std::to_string(sources.size()) + " -> " + target);
        };
        return SceneAssetDrops(services);
    }

    EditorClientDocumentSnapshot snapshot_;
    EditorConfiguration configuration_;
    bool historyPreview_ = false;
    std::vector<std::string> log_;
    std::vector<AtomicOperation> queued_;
};

struct RouteCase {
    const char* name;
    std::string payload;
    // With false, a valid prim payload is dropped in silence, without a status.
    bool allowReparent;
    // The whole expected log in order; an empty one means that the drop must also say nothing.
    std::vector<std::string> log;
    std::size_t queued;
};

class RouteTable : public DropFixture, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTable, PayloadRouting) {
    const RouteCase& c = GetParam();
    drops().handleSceneAssetDropPayload(c.payload, "/World/Crate", StoreDropBehavior::buy, std::nullopt,
                                        c.allowReparent);
    EXPECT_EQ(log_, c.log);
    EXPECT_EQ(queued_.size(), c.queued);
}

// A USD scene queues one operation, while a mesh or a WAV file queues two. For audio the extension
// decides: Wind.WAV passes whatever its case, and Rain.wave gets the audio refusal although its
// kind is just "File". Layer and component payloads are recognised and ignored, unlike unknown
// text, which is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteTable,
    ::testing::Values(
        RouteCase{"prims_reparent", "tovel-prims:[\"/World/A\",\"/World/B\"]", true, {"reparent 2 -> /World/Crate"}, 0},
        RouteCase{"prims_without_reparent_do_nothing", "tovel-prim:/World/A", false, {}, 0},
        RouteCase{"empty_prim_array_unsupported", "tovel-prims:[]", true, {"status Unsupported drop payload"}, 0},
        RouteCase{"malformed_prims_unsupported", "tovel-prims:[\"/A\"", true, {"status Unsupported drop payload"}, 0},
        RouteCase{"asset_reference", " tovel-asset:Scenes/Lighting.usda\n", true, {"submit 1"}, 1},
        RouteCase{"project_asset_prefix", "tovel-project-asset:Scenes/Lighting.usda", true, {"submit 1"}, 1},
        RouteCase{"material_prefix_binds", "tovel-material:/World/Looks/Red", true,
                  {"material /World/Looks/Red -> /World/Crate"}, 0},
        RouteCase{"bare_material_path_goes_to_drop", "/World/Looks/Red", true,
                  {"material /World/Looks/Red -> /World/Crate"}, 0},
        RouteCase{"bare_asset_path", "Models/Crate.fbx", true, {"submit 2"}, 2},
        RouteCase{"layer_ignored", "tovel-layer:Lighting.usda", true, {}, 0},
        RouteCase{"component_ignored", "tovel-component:RigidBody", true, {}, 0},
        RouteCase{"store_without_store_operations", "tovel-store:tovel-store://tree", true,
                  {"status Unsupported drop payload"}, 0},
        RouteCase{"image_refused", "tovel-asset:Textures/Bark.png", true,
                  {"status Drop a USD scene, model, USDZ package, or audio asset onto the hierarchy"}, 0},
        RouteCase{"unknown_asset", "tovel-asset:Nowhere.usda", true, {"status Unknown project asset"}, 0},
        RouteCase{"unknown_text", "hello", true, {"status Unsupported drop payload"}, 0},
        RouteCase{"material_class_binds_its_path", "tovel-asset:Materials/Steel.usda", true,
                  {"material /World/TovelAssets/Steel -> /World/Crate"}, 0},
        RouteCase{"abstract_material_class_refused", "tovel-asset:Materials/Base.usda", true,
                  {"status This material class is abstract or unavailable"}, 0},
        RouteCase{"wav_any_case", "tovel-asset:Audio/Wind.WAV", true, {"submit 2"}, 2},
        RouteCase{"mp3_refused", "tovel-asset:Audio/Bird.mp3", true,
                  {"status Runtime audio playback currently supports WAV files"}, 0},
        RouteCase{"wave_refused", "tovel-asset:Audio/Rain.wave", true,
                  {"status Runtime audio playback currently supports WAV files"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropFixture, ReferenceOperation) {
    drops().dropProjectAsset("Scenes/Lighting.usda", "/World/Crate", std::vector<double>{1, 2, 3});
    // An assertion that ends the test, since the indexing below would read past the end of a
    // shorter queue.
    ASSERT_EQ(queued_.size(), 1u);
    PrimAtomicOperation expected;
    expected.kind = PrimOperationKind::reference;
    expected.parentPath = "/World/Crate";
    expected.primName = "Lighting_1";
    expected.primitiveKind = "reference";
    expected.referenceURI = "Lighting.usda";
    expected.initialTranslation = std::vector<double>{1, 2, 3};
    // Compares the whole operation, so a field that the drop sets beyond the expected ones fails
    // too. The name ends in _1 because the parent is not /World, and the reference is bare because
    // scene and asset are both in Scenes.
    EXPECT_EQ(std::get<PrimAtomicOperation>(queued_[0]), expected);
}

TEST_F(DropFixture, UsdcIsAModelAndEmptyTargetMeansWorld) {
    drops().dropProjectAsset("Models/Rock.usdc", "", std::nullopt);
    ASSERT_EQ(queued_.size(), 2u);
    // The asset operation goes into the queue ahead of the prim operation that places it.
    EXPECT_EQ(std::get<AssetAtomicOperation>(queued_[0]),
              (AssetAtomicOperation{AssetOperationKind::replace, "Rock", "mesh", "../Models/Rock.usdc", ""}));
    const auto& prim = std::get<PrimAtomicOperation>(queued_[1]);
    // The fixture gives this file the kind "Asset", neither "Model" nor "USD", and it still takes
    // the payload form.
    EXPECT_EQ(prim.kind, PrimOperationKind::payload);
    EXPECT_EQ(prim.parentPath, "/World");
    EXPECT_EQ(prim.primitiveKind, "payload");
    EXPECT_EQ(prim.payloadURI, "../Models/Rock.usdc");
    EXPECT_EQ(log_, std::vector<std::string>{"submit 2"});
}

// FBX has no layer format of its own here: locally it is added as a mesh of
// its registered asset, the hosted form.
TEST_F(DropFixture, LocalFbxTakesTheMeshForm) {
    drops().dropProjectAsset("Models/Crate.fbx", "/World", std::nullopt);
    ASSERT_EQ(queued_.size(), 2u);
    const auto& prim = std::get<PrimAtomicOperation>(queued_[1]);
    EXPECT_EQ(prim.kind, PrimOperationKind::add);
    EXPECT_EQ(prim.primitiveKind, "mesh");
    // The mesh form finds its geometry through the asset's name, so the prim carries no file path.
    EXPECT_EQ(prim.payloadURI, "");
    EXPECT_EQ(prim.assetName, "Crate");
}

TEST_F(DropFixture, HostedModelIsAddedAsMesh) {
    // Set before the drop, which reads the configuration through its service; a server URL is what
    // makes the project hosted.
    configuration_.projectServerURL = "http://127.0.0.1:50051";
    // Called directly because a payload drop has no place for the Store URI, which must end up on
    // the asset operation beside the scene-relative source path.
    drops().instantiateModelAsset(snapshot_.projectAssetsByPath.at("Models/Chair.usdz"), "/World", "tovel-store://c",
                                  std::nullopt);
    ASSERT_EQ(queued_.size(), 2u);
    EXPECT_EQ(std::get<AssetAtomicOperation>(queued_[0]).storeURI, "tovel-store://c");
    EXPECT_EQ(std::get<AssetAtomicOperation>(queued_[0]).sourceURI, "../Models/Chair.usdz");
    EXPECT_EQ(std::get<PrimAtomicOperation>(queued_[1]).primitiveKind, "mesh");
}

TEST_F(DropFixture, RefusalsQueueNothing) {
    historyPreview_ = true;
    drops().dropProjectAsset("Scenes/Lighting.usda", "/World", std::nullopt);
    historyPreview_ = false;
    // This entry point takes USD only: an FBX file is refused here, though dropProjectAsset()
    // accepts the same file as a mesh.
    drops().referenceUsdAsset("Models/Crate.fbx", "/World", std::nullopt);
    EXPECT_EQ(log_, (std::vector<std::string>{"status History preview is read-only",
                                              "status Drop a USD scene or USDZ package to create a reference"}));
    // A refused drop must leave no operation behind that a later submit would carry along.
    EXPECT_TRUE(queued_.empty());
}

}  // namespace
}  // namespace tovel::editor
