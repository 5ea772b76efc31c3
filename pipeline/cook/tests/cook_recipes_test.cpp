/*
 * Pins the texts from which cooked files get their names, for meshes, textures and fonts. One test
 * edits a single asset field at a time and checks which texts move, and the others compare
 * complete texts literally. A change of a version tag, a separator or the order of pieces
 * therefore shows up here, and it also moves every cooked file whose name comes from that text.
 */
#include "pipeline/cook/cook_recipes.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::ScratchFolder;

// Which changes of an asset name another cooked file, per kind.
TEST(CookRecipes, WhatNamesAnotherCookedFile) {
    ScratchFolder scratch;
    const fs::path project = scratch.path() / "Game.tovelproject";
    const fs::path source = scratch.write("Game.tovelproject/models/chair.fbx", "first");
    // This file has to exist, so that switching to another present source is a different case from
    // a source that disappears.
    scratch.write("Game.tovelproject/models/other.fbx", "other");

    SourceAsset base;
    base.path = "/World/TovelAssets/Chair";
    base.id = make_stable_asset_id(base.path);
    base.name = "Chair";
    base.source = source.string();
    base.active = true;

    using Edit = std::function<void(SourceAsset&)>;
    // The three flags say whether the edit must change the text of that kind. A false is checked
    // as strictly as a true: a text that moves without need would cause a needless cook.
    struct Case {
        const char* change;
        Edit edit;
        bool mesh, texture, font;
    } cases[] = {
        {"id", [](SourceAsset& a) { a.id = StableAssetId{7}; }, true, true, true},
        {"path", [](SourceAsset& a) { a.path = "/World/TovelAssets/Other"; }, true, true, true},
        {"other source file", [&](SourceAsset& a) { a.source = (project / "models/other.fbx").string(); }, true, true, true},
        {"source disappears", [&](SourceAsset& a) { a.source = (project / "models/gone.fbx").string(); }, true, true, true},
        {"recipe", [](SourceAsset& a) { a.recipe = "lod1"; }, true, true, true},
        {"store uri", [](SourceAsset& a) { a.store_uri = "vorn-texture:linear"; }, false, true, false},
        {"double sided", [](SourceAsset& a) { a.double_sided = true; }, true, false, false},
        {"material slots", [](SourceAsset& a) { a.material_slots = {"/World/Looks/Red"}; }, true, false, false},
        {"shared cook key", [](SourceAsset& a) { a.shared_cook_key = "kit"; }, true, false, false},
        {"name", [](SourceAsset& a) { a.name = "Renamed"; }, false, false, false},
        {"active", [](SourceAsset& a) { a.active = false; }, false, false, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so edits do not add up and the difference comes from
        // one field.
        SourceAsset changed = base;
        c.edit(changed);
        EXPECT_EQ(mesh_asset_source_fingerprint(changed) != mesh_asset_source_fingerprint(base), c.mesh) << c.change;
        EXPECT_EQ(texture_asset_recipe_text(changed) != texture_asset_recipe_text(base), c.texture) << c.change;
        EXPECT_EQ(font_asset_recipe_text(changed) != font_asset_recipe_text(base), c.font) << c.change;
    }

    // A change of the file's bytes names another file for every kind.
    const std::string mesh_before = mesh_asset_source_fingerprint(base);
    const std::string texture_before = texture_asset_recipe_text(base);
    scratch.write("Game.tovelproject/models/chair.fbx", "second and longer");
    EXPECT_NE(mesh_asset_source_fingerprint(base), mesh_before);
    EXPECT_NE(texture_asset_recipe_text(base), texture_before);
}

TEST(CookRecipes, TextsSpellOutTheirPieces) {
    ScratchFolder scratch;
    const fs::path project = scratch.path() / "Game.tovelproject";
    // The source lies in a workspace folder, but its identity in the text is the project's own
    // path: ".derived/skerry-workspaces/w1/tex/a.png" becomes "tex/a.png".
    const fs::path image = scratch.write("Game.tovelproject/.derived/skerry-workspaces/w1/tex/a.png", "png!");

    SourceAsset texture;
    texture.path = "/World/TovelAssets/A";
    texture.id = StableAssetId{5};
    texture.source = image.string();
    texture.store_uri = "vorn-texture:srgb";
    const std::string identity = (project / "tex/a.png").string();
    // The identity appears twice because no separate resolved path is set. "size:4" is the length
    // of "png!", and the digest after it covers the file's content.
    EXPECT_EQ(texture_asset_recipe_text(texture),
              "vorn-texture-cook-v2|5|/World/TovelAssets/A|" + identity + "|vorn-texture:srgb|" + identity +
                  "|size:4|skerry-hash:sha256:" +
                  "53ec22c455168e29791219d4017c53b8203153e83853cc7a232b4ab446a8c6b7");
}

TEST(CookRecipes, MissingSourcesAndSharedCompositions) {
    ScratchFolder scratch;
    SourceAsset missing;
    missing.path = "/World/TovelAssets/F";
    missing.id = StableAssetId{9};
    missing.source = (scratch.path() / "gone.ttf").string();
    // For a file that cannot be read the texture text just ends after the identities, and the
    // empty store uri still leaves its separator, giving "||". The font text says so in words, and
    // the mesh text goes straight on to its double-sided piece.
    EXPECT_EQ(texture_asset_recipe_text(missing),
              "vorn-texture-cook-v2|9|/World/TovelAssets/F|" + missing.source + "||" + missing.source);
    EXPECT_EQ(font_asset_recipe_text(missing),
              "vorn-font-cook-v1|9|/World/TovelAssets/F|" + missing.source + "|" + missing.source +
                  "|content-hash-unavailable");
    EXPECT_EQ(mesh_asset_source_fingerprint(missing), "vorn-mesh-cook-v30-skerry-leaf-dependencies|9|/World/TovelAssets/F|" +
                                                          missing.source + "|" + missing.source + "|double-sided:false");

    SourceAsset store;
    store.path = "/World/TovelAssets/Cube";
    store.id = StableAssetId{3};
    store.source = "tovel-store://meshes/cube";
    store.resolved_path = "/somewhere/resolved.usda";
    // The resolved path does not appear. Treating the uri as a path also folds "//" into "/", and
    // that spelling is part of the cooked file's name.
    EXPECT_EQ(mesh_asset_source_recipe_prefix(store),
              "vorn-mesh-cook-v30-skerry-leaf-dependencies|3|/World/TovelAssets/Cube|tovel-store:/meshes/cube|"
              "tovel-store:/meshes/cube|double-sided:false");  // identities pass through the path mapping

    // With a shared cook key only the composition's layers bring files in.
    const fs::path layer = scratch.write("Kit.tovelproject/kit/layer.usda", "#usda 1.0\n");
    SourceAsset shared;
    shared.path = "/World/TovelAssets/Kit";
    shared.id = make_stable_asset_id(shared.path);
    shared.source = scratch.write("Kit.tovelproject/kit/kit.usda", "#usda 1.0\n").string();
    // The key takes the place of id, path and source in the prefix, so assets with equal key,
    // sidedness and slots share one cooked file.
    shared.shared_cook_key = "kit";
    shared.double_sided = true;
    // The empty slot still yields a "|material:" piece, so slot positions count.
    shared.material_slots = {"", "/World/Looks/Red"};
    const std::string prefix = "vorn-mesh-cook-v30-skerry-leaf-dependencies|shared-composition:kit|double-sided:true"
                               "|material:|material:/World/Looks/Red";
    EXPECT_EQ(mesh_asset_source_recipe_prefix(shared), prefix);
    // The index must be written before the fingerprint is taken, since the layers come from it.
    // The asset's own kit.usda is not listed and so does not appear in the text.
    write_mesh_composition_dependency_index(shared, {layer, scratch.path() / "Kit.tovelproject/kit/gone.usda"});
    // The missing layer comes first although it was passed second, so the pieces do not follow the
    // order of the call. "size:10" is the ten bytes of "#usda 1.0" with its line end.
    EXPECT_EQ(mesh_asset_source_fingerprint(shared),
              prefix + "|missing-layer:" + (scratch.path() / "Kit.tovelproject/kit/gone.usda").string() + "|layer:" +
                  layer.string() + ":size:10:skerry-hash:sha256:" +
                  "28f84f705dab5dc6d5baaee8ee94e59b93b71bcd708c048c71066e7a8956e2d1");
    // The file name is the decimal hash of the whole fingerprint, so a changed layer leads to
    // another file.
    EXPECT_EQ(cooked_mesh_cache_path(shared),
              scratch.path() / "Kit.tovelproject/.derived/derived-artifacts/cooked/Meshes" /
                  (std::to_string(cook_cache_hash(mesh_asset_source_fingerprint(shared))) + ".tovelmesh"));
}

}  // namespace
}  // namespace tovel
