/*
 * Checks how a layer is found by name in a stage's layer stack, whether it counts as muted, and
 * which layer takes the layer operations. Names are relative to the layer that mentions them, so a
 * nested sublayer is reached through its parent's folder and not the root's. Muting is looked up
 * in the root's stored list, by the name asked for and by the layer itself. A workspace overlay
 * passes layer operations on to its first sublayer, while other scenes use their own root.
 */
#include "pipeline/stage_cache/layer_stack.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::SceneFolder;
using test::usda;

TEST(ResolveSublayerPath, AbsolutePathsStayAndRelativeOnesFollowTheLayer) {
    SceneFolder folder;
    const std::string scene = folder.write("a/root.usda", usda("", ""));
    const auto layer = usd::SdfLayer::FindOrOpen(scene);
    EXPECT_EQ(resolve_sublayer_path(layer, "/x/./y/../z.usda").string(), "/x/z.usda");
    // The layer lies in a/, so one step up and into b/ gives b/c.usda.
    EXPECT_EQ(resolve_sublayer_path(layer, "../b/c.usda").string(), folder.path("b/c.usda"));
    // An anonymous layer has no folder, so relative paths fall back to the working directory.
    const auto anonymous = usd::SdfLayer::CreateAnonymous("x.usda");
    EXPECT_EQ(resolve_sublayer_path(anonymous, "c.usda").string(),
              (std::filesystem::current_path() / "c.usda").string());
}

class LayerStackTest : public ::testing::Test {
protected:
    // The sublayers are written before the stage is opened, since composing it reads them. If the
    // stage does not open, the fatal check here keeps the test body from running.
    void SetUp() override {
        folder.write("layers/nested.usda", usda("", ""));
        folder.write("layers/lighting.usda", usda("subLayers = [@nested.usda@]", ""));
        folder.write("layers/props.usda", usda("", ""));
        scene = folder.write("root.usda", usda("subLayers = [@layers/lighting.usda@, @layers/props.usda@]",
                                               "def \"World\" {}\n"));
        stage = editable_stage_for_scene(scene);
        ASSERT_TRUE(stage);
    }
    SceneFolder folder;
    std::string scene;
    usd::UsdStageRefPtr stage;
};

TEST_F(LayerStackTest, EveryFormOfANameFindsItsLayer) {
    const std::string lighting = folder.path("layers/lighting.usda");
    const std::string nested = folder.path("layers/nested.usda");
    struct Case {
        std::string identifier;
        std::string real_path;  // empty: no layer
    };
    // The empty name means the root layer. "nested.usda" is found although no such file lies
    // beside the root, because lighting.usda names it that way. The absolute path with "/./" finds
    // nothing: unlike cache keys, it is not normalised before it is compared.
    const Case cases[] = {
        {"", scene},
        {scene, scene},
        {"layers/lighting.usda", lighting},
        {lighting, lighting},
        {folder.path("layers/./lighting.usda"), ""},
        {"nested.usda", nested},
        {nested, nested},
        {"layers/props.usda", folder.path("layers/props.usda")},
        {"missing.usda", ""},
    };
    for (const Case& c : cases) {
        const usd::SdfLayerHandle layer = layer_for_identifier(stage, c.identifier);
        if (c.real_path.empty()) {
            EXPECT_FALSE(layer) << c.identifier;
        } else {
            ASSERT_TRUE(layer) << c.identifier;
            EXPECT_EQ(layer->GetRealPath(), c.real_path) << c.identifier;
        }
    }
    EXPECT_FALSE(layer_for_identifier(nullptr, ""));
}

TEST(LayerForIdentifier, ASublayerCycleEndsTheSearch) {
    SceneFolder folder;
    folder.write("a.usda", usda("subLayers = [@b.usda@]", ""));
    folder.write("b.usda", usda("subLayers = [@a.usda@]", ""));
    const std::string scene = folder.write("root.usda", usda("subLayers = [@a.usda@]", "def \"World\" {}\n"));
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    ASSERT_TRUE(stage);
    // A name that matches nothing is the hard case, as the search must go through every layer;
    // without remembering those it has seen it would circle between a and b forever.
    EXPECT_FALSE(layer_for_identifier(stage, "elsewhere.usda"));
    // The cycle does not hide the layers that are part of it.
    EXPECT_TRUE(layer_for_identifier(stage, "b.usda"));
}

TEST_F(LayerStackTest, MutingIsReadFromTheRootsListByEveryAlias) {
    const auto root = stage->GetRootLayer();
    const auto lighting = layer_for_identifier(stage, "layers/lighting.usda");
    const auto nested = layer_for_identifier(stage, "nested.usda");
    EXPECT_FALSE(layer_is_muted_for_root(root, "layers/lighting.usda", lighting));

    // The list may hold the relative or the absolute name, and the question may use either: all
    // four pairings must agree. The root itself is not muted by them.
    for (const std::string& member : {std::string("layers/lighting.usda"), folder.path("layers/lighting.usda")}) {
        set_muted_layers_on_root(root, {member});
        EXPECT_TRUE(layer_is_muted_for_root(root, "layers/lighting.usda", lighting)) << member;
        EXPECT_TRUE(layer_is_muted_for_root(root, lighting->GetIdentifier(), lighting)) << member;
        EXPECT_FALSE(layer_is_muted_for_root(root, "", root)) << member;
    }
    // A nested layer counts only by its own names, not by its parent's.
    EXPECT_FALSE(layer_is_muted_for_root(root, "nested.usda", nested));
    set_muted_layers_on_root(root, {"nested.usda"});
    EXPECT_TRUE(layer_is_muted_for_root(root, "nested.usda", nested));
    // Resolved against the root, "nested.usda" would be a file beside root.usda and not
    // layers/nested.usda, so the entry does not match the full identifier.
    EXPECT_FALSE(layer_is_muted_for_root(root, nested->GetIdentifier(), nested));
    // The cache may keep this stage, and with it the root layer, beyond the test, so the list is
    // emptied again.
    set_muted_layers_on_root(root, {});
}

TEST(LayerOperationRoot, AWorkspaceOverlayHandsOverToItsFirstSublayer) {
    SceneFolder folder;
    folder.write("scene/Layers/x.usda", usda("", "def \"World\" {}\n"));
    folder.write("scene/Layers/y.usda", usda("", ""));
    const std::string overlay = folder.write(
        "p/.derived/workspaces/w/root.usda",
        usda("subLayers = [@../../../../scene/Layers/x.usda@, @../../../../scene/Layers/y.usda@]", ""));
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(overlay);
    ASSERT_TRUE(stage);
    const usd::SdfLayerHandle root = layer_operation_root_layer(stage);
    ASSERT_TRUE(root);
    // Both x and y are sublayers; x is listed first and is chosen.
    EXPECT_EQ(root->GetRealPath(), folder.path("scene/Layers/x.usda"));
    // The overlay has a sublayer; x, its operation root, has none and holds a prim.
    EXPECT_TRUE(root_content_requires_layer_stack_initialization(root));
    EXPECT_FALSE(root_content_requires_layer_stack_initialization(stage->GetRootLayer()));

    const std::string plain = folder.write("plain.usda", usda("", "def \"World\" {}\n"));
    const usd::UsdStageRefPtr plain_stage = editable_stage_for_scene(plain);
    // A scene that is no overlay is its own operation root.
    EXPECT_EQ(layer_operation_root_layer(plain_stage), plain_stage->GetRootLayer());
    EXPECT_FALSE(layer_operation_root_layer(nullptr));
}

// Only a layer that holds prims and has no sublayers needs the set-up: an empty layer has nothing
// to move, a layered one is already arranged, and a null handle gives false.
TEST(RootContentRequiresLayerStackInitialization, PrimsWithoutSublayers) {
    SceneFolder folder;
    const auto empty = usd::SdfLayer::FindOrOpen(folder.write("empty.usda", usda("", "")));
    const auto prims = usd::SdfLayer::FindOrOpen(folder.write("prims.usda", usda("", "def \"World\" {}\n")));
    folder.write("sub.usda", usda("", ""));
    const auto layered =
        usd::SdfLayer::FindOrOpen(folder.write("layered.usda", usda("subLayers = [@sub.usda@]", "def \"World\" {}\n")));
    EXPECT_FALSE(root_content_requires_layer_stack_initialization(empty));
    EXPECT_TRUE(root_content_requires_layer_stack_initialization(prims));
    EXPECT_FALSE(root_content_requires_layer_stack_initialization(layered));
    EXPECT_FALSE(root_content_requires_layer_stack_initialization(usd::SdfLayerHandle()));
}

}  // namespace
}  // namespace tovel
