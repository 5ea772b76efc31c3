/*
 * Checks what UsdStageStore reports about a scene's layer stack: whether a layer may be edited,
 * which layer edits should go to, and whether the stack still needs setting up. Each test writes
 * small layers to a SceneFolder, then changes muting or sublayers on the open root layer without
 * saving, so the answers must come from memory and not from the file. Every query is also tried on
 * a scene path that does not exist.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::SceneFolder;
using test::usda;

TEST(LayerStackQueries, EditLayersAreEnabledUnlessMutedOrUnknown) {
    SceneFolder folder;
    folder.write("Layers/a.usda", usda("", ""));
    folder.write("Layers/b.usda", usda("", ""));
    const std::string scene =
        folder.write("root.usda", usda("subLayers = [@Layers/a.usda@, @Layers/b.usda@]", "def \"World\" {}\n"));
    const UsdStageStore store;
    // Held: the layer registry alone does not keep a layer (and its unsaved list) alive.
    const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(scene);
    set_muted_layers_on_root(root, {"Layers/a.usda"});
    struct Case {
        std::string layer;
        bool enabled;
    };
    // An empty name means the root layer. Muting a.usda by its relative path disables its absolute
    // path too, and c.usda, which the root does not list, counts as disabled.
    const Case cases[] = {
        {"", true},
        {scene, true},
        {"Layers/a.usda", false},
        {folder.path("Layers/a.usda"), false},
        {"Layers/b.usda", true},
        {folder.path("Layers/b.usda"), true},
        {"Layers/c.usda", false},
    };
    for (const Case& c : cases) EXPECT_EQ(store.is_edit_layer_enabled(scene, c.layer), c.enabled) << c.layer;
    EXPECT_FALSE(store.is_edit_layer_enabled(folder.path("missing.usda"), ""));
    EXPECT_EQ(store.root_layer_identifier(scene), scene);
    EXPECT_EQ(store.root_layer_identifier(folder.path("missing.usda")), "");
}

// Sublayers are tried in listed order, with the root as last resort: b while only missing.usda is
// unusable, c once b is muted, the root once both are.
TEST(LayerStackQueries, PreferredEditLayerSkipsMissingAndMutedSublayers) {
    SceneFolder folder;
    const std::string b = folder.write("Layers/b.usda", usda("", ""));
    const std::string c = folder.write("Layers/c.usda", usda("", ""));
    const std::string scene = folder.write(
        "root.usda", usda("subLayers = [@Layers/missing.usda@, @Layers/b.usda@, @Layers/c.usda@]", ""));
    const UsdStageStore store;
    EXPECT_EQ(store.preferred_edit_layer_identifier(scene), b);
    const auto root = usd::SdfLayer::FindOrOpen(scene);
    set_muted_layers_on_root(root, {"Layers/b.usda"});
    EXPECT_EQ(store.preferred_edit_layer_identifier(scene), c);
    // Mixes a relative path with an absolute identifier, as both forms must mute.
    set_muted_layers_on_root(root, {"Layers/b.usda", c});
    EXPECT_EQ(store.preferred_edit_layer_identifier(scene), scene);
    EXPECT_EQ(store.preferred_edit_layer_identifier(folder.path("none.usda")), "");
}

TEST(LayerStackQueries, InitializationIsNeededUntilTheRootHasASublayer) {
    SceneFolder folder;
    folder.write("Layers/base.usda", usda("", ""));
    const std::string scene = folder.write("root.usda", usda("", "def \"World\" {}\n"));
    const UsdStageStore store;
    EXPECT_TRUE(store.requires_layer_stack_initialization(scene));
    // Never saved, so the next query sees the sublayer only if the layer stays open after this
    // temporary stage handle is gone.
    editable_stage_for_scene(scene)->GetRootLayer()->SetSubLayerPaths({"Layers/base.usda"});
    EXPECT_FALSE(store.requires_layer_stack_initialization(scene));
    EXPECT_FALSE(store.requires_layer_stack_initialization(folder.path("missing.usda")));
}

}  // namespace
}  // namespace tovel
