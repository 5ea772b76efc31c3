#include "pipeline/cook/held_prim_content.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/cook/tests/cook_test_support.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"
#include "pipeline/cook/tests/skinned_rig_fixture.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/usd/stage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::has_point_x;
using test::ScratchFolder;
using usd::SdfPath;
using usd::TfToken;

// A mesh below a world that binds a material to everything under it and
// lends it a colour, a subset of the mesh bound to a second material, a
// child placed inside the mesh, a neighbour and a material nobody binds.
constexpr const char* kScene = R"(#usda 1.0
(
    upAxis = "Y"
)
def Xform "World" (
    prepend apiSchemas = ["MaterialBindingAPI"]
)
{
    rel material:binding = </Looks/Red>
    color3f[] primvars:displayColor = [(1, 1, 1)] (
        interpolation = "constant"
    )
    def Mesh "M"
    {
        double3 xformOp:translate = (0, 0, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
        int[] faceVertexCounts = [3, 3]
        int[] faceVertexIndices = [0, 1, 2, 1, 3, 2]
        def GeomSubset "Right" (
            prepend apiSchemas = ["MaterialBindingAPI"]
        )
        {
            uniform token elementType = "face"
            int[] indices = [1]
            rel material:binding = </Looks/Blue>
        }
        def Mesh "Inner"
        {
            double3 xformOp:translate = (0, 0, 1)
            uniform token[] xformOpOrder = ["xformOp:translate"]
            point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
            int[] faceVertexCounts = [3]
            int[] faceVertexIndices = [0, 1, 2]
        }
    }
    def Xform "Other"
    {
        double3 xformOp:translate = (5, 0, 0)
    }
}
def Scope "Looks"
{
    def Material "Red"
    {
        token outputs:surface.connect = </Looks/Red/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (1, 0, 0)
            token outputs:surface
        }
        def Shader "Place"
        {
            uniform token info:id = "UsdTransform2d"
            float2 inputs:scale = (1, 1)
            float2 outputs:result
        }
    }
    def Material "Blue"
    {
        token outputs:surface.connect = </Looks/Shared.outputs:surface>
    }
    def Shader "Shared"
    {
        uniform token info:id = "UsdPreviewSurface"
        color3f inputs:diffuseColor = (0, 0, 1)
        token outputs:surface
    }
    def Material "Green"
    {
        token outputs:surface.connect = </Looks/Green/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (0, 1, 0)
            token outputs:surface
        }
    }
}
)";

const SdfPath kMesh("/World/M");

usd::UsdAttribute attribute(const usd::UsdStageRefPtr& stage, const char* prim, const char* name) {
    return stage->GetPrimAtPath(SdfPath(prim)).GetAttribute(TfToken(name));
}

class HeldPrimContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = scratch.write("P.tovelproject/scene.usda", kScene);
        stage = editable_stage_for_scene(scene.string());
        ASSERT_TRUE(stage);
    }
    void TearDown() override { invalidate_editable_stage_cache(scene.string()); }

    ScratchFolder scratch;
    fs::path scene;
    usd::UsdStageRefPtr stage;
};

// The key moves with whatever the cook of the mesh reads (its subtree's
// opinions, the bindings above it and what they lead to, the stage's own
// metadata) and with nothing else, its own place included. The key kept
// between edits is always the one taken afresh.
TEST_F(HeldPrimContentTest, TheKeyMovesWithWhatTheCookReadsAndWithNothingElse) {
    struct Case {
        const char* what;
        std::function<bool()> edit;
        bool moves;
    } cases[] = {
        {"the mesh moved", [&] { return attribute(stage, "/World/M", "xformOp:translate").Set(usd::GfVec3d(3, 0, 0)); },
         false},
        {"the mesh's order of operations",
         [&] {
             return attribute(stage, "/World/M", "xformOpOrder")
                 .Set(usd::VtArray<TfToken>{TfToken("xformOp:translate"), TfToken("xformOp:translate")});
         },
         false},
        {"a neighbour's value", [&] { return attribute(stage, "/World/Other", "xformOp:translate").Set(usd::GfVec3d(6, 0, 0)); },
         false},
        {"a new prim beside the mesh", [&] { return bool(stage->DefinePrim(SdfPath("/World/New"), TfToken("Xform"))); },
         false},
        {"a material nobody binds",
         [&] { return attribute(stage, "/Looks/Green/S", "inputs:diffuseColor").Set(usd::GfVec3f(0, 0.5f, 0)); }, false},
        {"the mesh's points",
         [&] {
             return attribute(stage, "/World/M", "points")
                 .Set(usd::VtArray<usd::GfVec3f>{usd::GfVec3f(0, 0, 0), usd::GfVec3f(2, 0, 0), usd::GfVec3f(0, 1, 0),
                                                 usd::GfVec3f(1, 1, 0)});
         },
         true},
        {"a subset's faces", [&] { return attribute(stage, "/World/M/Right", "indices").Set(usd::VtArray<int>{0}); },
         true},
        {"a child's place inside the mesh",
         [&] { return attribute(stage, "/World/M/Inner", "xformOp:translate").Set(usd::GfVec3d(0, 0, 2)); }, true},
        // A material's values travel as the material's own asset.
        {"a colour of the material bound above the mesh",
         [&] { return attribute(stage, "/Looks/Red/S", "inputs:diffuseColor").Set(usd::GfVec3f(0.5f, 0, 0)); }, false},
        {"a colour of a shader a subset's material connects to from outside it",
         [&] { return attribute(stage, "/Looks/Shared", "inputs:diffuseColor").Set(usd::GfVec3f(0, 0, 0.5f)); }, false},
        {"the UV transform of the material bound above the mesh",
         [&] { return attribute(stage, "/Looks/Red/Place", "inputs:scale").Set(usd::GfVec2f(2, 2)); }, true},
        // The cook looks for textures and UV transforms by their shaders'
        // ids, whatever their case.
        {"the id of a shader a subset's material wires to",
         [&] { return attribute(stage, "/Looks/Shared", "info:id").Set(TfToken("UsdUVTexture")); }, true},
        {"the UV transform's id in another case",
         [&] { return attribute(stage, "/Looks/Red/Place", "info:id").Set(TfToken("usdtransform2d")); }, true},
        {"the scale of a UV transform named in another case",
         [&] { return attribute(stage, "/Looks/Red/Place", "inputs:scale").Set(usd::GfVec2f(3, 3)); }, true},
        {"the bound material's surface wired to another shader",
         [&] {
             return attribute(stage, "/Looks/Red", "outputs:surface")
                 .SetConnections({SdfPath("/Looks/Shared.outputs:surface")});
         },
         true},
        {"the shader a subset's material wires to retyped",
         [&] { return stage->GetPrimAtPath(SdfPath("/Looks/Shared")).SetTypeName(TfToken("NodeGraph")); }, true},
        {"the binding above the mesh retargeted",
         [&] {
             return stage->GetPrimAtPath(SdfPath("/World"))
                 .GetRelationship(TfToken("material:binding"))
                 .SetTargets({SdfPath("/Looks/Green")});
         },
         true},
        {"the stage's up axis", [&] { return stage->SetMetadata(TfToken("upAxis"), usd::VtValue(TfToken("Z"))); }, true},
        // The mesh has no colour of its own: the cook takes the one above.
        {"the colour the world lends the mesh",
         [&] {
             return attribute(stage, "/World", "primvars:displayColor")
                 .Set(usd::VtArray<usd::GfVec3f>{usd::GfVec3f(0, 1, 0)});
         },
         true},
        // Inside a composition the cook names the material slots after the
        // composition's model.
        {"the world made a composition's root",
         [&] {
             return stage->GetPrimAtPath(SdfPath("/World"))
                 .CreateAttribute(TfToken("tovel:compositionRoot"), usd::SdfValueTypeNames::Bool, false)
                 .Set(true);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> before = held_prim_content_key_kept(stage, kMesh);
        ASSERT_TRUE(before);
        ASSERT_TRUE(c.edit());
        const std::optional<std::string> after = held_prim_content_key_kept(stage, kMesh);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after != *before, c.moves);
        EXPECT_EQ(after, held_prim_content_key(*stage, kMesh));
    }
}

// The key names what the scene says, not which stage of it was read: a
// stage opened again (after the cache let it go, or in the next run of the
// server) keeps every cooked mesh.
TEST_F(HeldPrimContentTest, AStageOpenedAgainGivesTheSameKey) {
    const std::optional<std::string> first = held_prim_content_key_kept(stage, kMesh);
    ASSERT_TRUE(first);
    invalidate_editable_stage_cache(scene.string());
    const usd::UsdStageRefPtr again = editable_stage_for_scene(scene.string());
    ASSERT_TRUE(again);
    ASSERT_NE(again.get(), stage.get());
    EXPECT_EQ(held_prim_content_key_kept(again, kMesh), first);
    EXPECT_EQ(held_prim_content_key(*again, kMesh), first);
}

// A world whose crate's surface is bound through a collection, beside a
// prim that holds a second collection the first includes.
constexpr const char* kCollectionScene = R"(#usda 1.0
def Xform "World" (
    prepend apiSchemas = ["MaterialBindingAPI", "CollectionAPI:shiny"]
)
{
    rel collection:shiny:includes = [</World/Crate>, </Sets.collection:more>]
    rel collection:shiny:excludes = []
    uniform token collection:shiny:expansionRule = "expandPrims"
    rel material:binding:collection:Shiny = [</World.collection:shiny>, </Looks/Green>]
    double3 xformOp:translate = (0, 0, 0)
    def Mesh "Crate"
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
    }
    def Xform "Other"
    {
    }
}
def Scope "Sets" (
    prepend apiSchemas = ["CollectionAPI:more"]
)
{
    rel collection:more:includes = [</World/Other>]
    double3 xformOp:translate = (0, 0, 0)
}
def Scope "Looks"
{
    def Material "Green"
    {
        token outputs:surface.connect = </Looks/Green/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            token outputs:surface
        }
    }
    def Material "Red"
    {
    }
}
)";

// A skinned body inside a skeleton root, the root inside a world beside
// another prim.
const std::string kSkinnedScene = "#usda 1.0\n(\n    timeCodesPerSecond = 24\n)\ndef Xform \"World\"\n{\n" +
                                 test::skinned_rig_usda("/World/Rig") + R"(
    def Xform "Other"
    {
        double3 xformOp:translate = (5, 0, 0)
    }
}
)";

const SdfPath kCrate("/World/Crate");
const SdfPath kBody("/World/Rig/Body");

struct KeyCase {
    const char* what;
    std::function<bool(const usd::UsdStageRefPtr&)> edit;
    bool moves;
};

// Runs each case on the scene's held stage, one after another: the key
// moves exactly when the case says, and the key kept between edits is the
// one taken afresh.
void expect_key_moves(const std::string& text, const SdfPath& mesh, const std::vector<KeyCase>& cases) {
    ScratchFolder scratch;
    const fs::path scene = scratch.write("P.tovelproject/scene.usda", text);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene.string());
    ASSERT_TRUE(stage);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> before = held_prim_content_key_kept(stage, mesh);
        ASSERT_TRUE(before);
        ASSERT_TRUE(c.edit(stage));
        const std::optional<std::string> after = held_prim_content_key_kept(stage, mesh);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after != *before, c.moves);
        EXPECT_EQ(after, held_prim_content_key(*stage, mesh));
    }
    invalidate_editable_stage_cache(scene.string());
}

usd::UsdRelationship relationship(const usd::UsdStageRefPtr& stage, const char* prim, const char* name) {
    return stage->GetPrimAtPath(SdfPath(prim)).GetRelationship(TfToken(name));
}

// A binding through a collection: the key reads what decides the
// collection's members, not the rest of the prim that holds it.
TEST(HeldPrimContent, ACollectionBindingIsKeyedByWhatDecidesItsMembers) {
    expect_key_moves(
        kCollectionScene, kCrate,
        {
            {"a value of the prim holding the collection",
             [](const auto& stage) { return attribute(stage, "/World", "xformOp:translate").Set(usd::GfVec3d(1, 0, 0)); },
             false},
            {"a value of the prim holding an included collection",
             [](const auto& stage) { return attribute(stage, "/Sets", "xformOp:translate").Set(usd::GfVec3d(1, 0, 0)); },
             false},
            {"a neighbour's child", [](const auto& stage) { return bool(stage->DefinePrim(SdfPath("/World/Other/C"))); },
             false},
            {"the crate excluded",
             [](const auto& stage) {
                 return relationship(stage, "/World", "collection:shiny:excludes").SetTargets({kCrate});
             },
             true},
            {"the exclusion taken back",
             [](const auto& stage) { return relationship(stage, "/World", "collection:shiny:excludes").SetTargets({}); },
             true},
            {"the expansion rule",
             [](const auto& stage) {
                 return attribute(stage, "/World", "collection:shiny:expansionRule").Set(TfToken("explicitOnly"));
             },
             true},
            {"what the included collection includes",
             [](const auto& stage) {
                 return relationship(stage, "/Sets", "collection:more:includes").SetTargets({SdfPath("/World")});
             },
             true},
            {"the root included",
             [](const auto& stage) {
                 return stage->GetPrimAtPath(SdfPath("/World"))
                     .CreateAttribute(TfToken("collection:shiny:includeRoot"), usd::SdfValueTypeNames::Bool, false)
                     .Set(true);
             },
             true},
            {"the binding's material",
             [](const auto& stage) {
                 return relationship(stage, "/World", "material:binding:collection:Shiny")
                     .SetTargets({SdfPath("/World.collection:shiny"), SdfPath("/Looks/Red")});
             },
             true},
        });
}

// A mesh inside a skeleton root is read with the root's subtree: the key
// moves with the skeleton, the animation, the binding and the mesh's place
// beside them, and not with the root's own place or with prims outside.
TEST(HeldPrimContent, ASkinnedMeshIsKeyedByItsSkeletonRootsSubtree) {
    expect_key_moves(
        kSkinnedScene, kBody,
        {
            {"a neighbour outside the skeleton root",
             [](const auto& stage) { return attribute(stage, "/World/Other", "xformOp:translate").Set(usd::GfVec3d(6, 0, 0)); },
             false},
            {"the skeleton root moved",
             [](const auto& stage) { return attribute(stage, "/World/Rig", "xformOp:translate").Set(usd::GfVec3d(0, 3, 0)); },
             false},
            {"a frame of the animation",
             [](const auto& stage) {
                 return attribute(stage, "/World/Rig/Skel/Anim", "translations")
                     .Set(usd::VtArray<usd::GfVec3f>{usd::GfVec3f(4, 0, 0), usd::GfVec3f(0, 1, 0)}, usd::UsdTimeCode(24));
             },
             true},
            {"the body moved beside its skeleton",
             [](const auto& stage) {
                 return attribute(stage, "/World/Rig/Body", "xformOp:translate").Set(usd::GfVec3d(1, 0, 0));
             },
             true},
            {"a joint weight",
             [](const auto& stage) {
                 return attribute(stage, "/World/Rig/Body", "primvars:skel:jointWeights")
                     .Set(usd::VtArray<float>{1, 0.5f, 1});
             },
             true},
            {"a prim added inside the skeleton root",
             [](const auto& stage) { return bool(stage->DefinePrim(SdfPath("/World/Rig/Prop"), TfToken("Xform"))); },
             true},
            {"the frame rate",
             [](const auto& stage) { return stage->SetMetadata(TfToken("timeCodesPerSecond"), usd::VtValue(30.0)); },
             true},
        });
}

// A skinned mesh and one bound through a collection keep their keys when
// the scene's stage is opened again.
TEST(HeldPrimContent, SkinnedAndCollectionBoundMeshesKeepTheirKeysOnAStageOpenedAgain) {
    const struct {
        const char* what;
        std::string text;
        SdfPath mesh;
    } cases[] = {{"skinned", kSkinnedScene, kBody}, {"bound through a collection", kCollectionScene, kCrate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const fs::path scene = scratch.write("P.tovelproject/scene.usda", c.text);
        const usd::UsdStageRefPtr first = editable_stage_for_scene(scene.string());
        ASSERT_TRUE(first);
        const std::optional<std::string> key = held_prim_content_key_kept(first, c.mesh);
        ASSERT_TRUE(key);
        invalidate_editable_stage_cache(scene.string());
        const usd::UsdStageRefPtr again = editable_stage_for_scene(scene.string());
        ASSERT_TRUE(again);
        ASSERT_NE(again.get(), first.get());
        EXPECT_EQ(held_prim_content_key(*again, c.mesh), key);
        invalidate_editable_stage_cache(scene.string());
    }
}

// Where the cook reads beyond what a key covers, there is none, and the
// recipe names the layers' content instead.
TEST(HeldPrimContent, NoKeyWhereTheCookReadsBeyondIt) {
    struct Case {
        const char* what;
        std::string scene;
        SdfPath mesh;
        std::function<bool(const usd::UsdStageRefPtr&)> edit;
    } cases[] = {
        {"a skeleton outside the mesh bound to it", kScene, kMesh,
         [](const usd::UsdStageRefPtr& stage) {
             return stage->GetPrimAtPath(kMesh)
                 .CreateRelationship(TfToken("skel:skeleton"), false)
                 .SetTargets({SdfPath("/World/Other")});
         }},
        {"a skeleton outside the skeleton root bound inside it", kSkinnedScene, kBody,
         [](const usd::UsdStageRefPtr& stage) {
             return relationship(stage, "/World/Rig/Body", "skel:skeleton").SetTargets({SdfPath("/World/Other")});
         }},
        {"a skeleton binding above the skeleton root", kSkinnedScene, kBody,
         [](const usd::UsdStageRefPtr& stage) {
             return stage->GetPrimAtPath(SdfPath("/World"))
                 .CreateRelationship(TfToken("skel:skeleton"), false)
                 .SetTargets({SdfPath("/World/Rig/Skel")});
         }},
        {"animations chosen from the whole stage", kSkinnedScene, kBody,
         [](const usd::UsdStageRefPtr& stage) {
             return stage->GetPrimAtPath(SdfPath("/World"))
                 .CreateAttribute(TfToken("tovel:animationClips"), usd::SdfValueTypeNames::String, false)
                 .Set(std::string("*"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const fs::path scene = scratch.write("P.tovelproject/scene.usda", c.scene);
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene.string());
        ASSERT_TRUE(stage);
        ASSERT_TRUE(held_prim_content_key_kept(stage, c.mesh));
        ASSERT_TRUE(c.edit(stage));
        EXPECT_FALSE(held_prim_content_key(*stage, c.mesh));
        EXPECT_FALSE(held_prim_content_key_kept(stage, c.mesh));
        invalidate_editable_stage_cache(scene.string());
    }
}

std::set<fs::path> cooked_files(const SourceAsset& asset) {
    std::set<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(mesh_cache_directory_for_asset(asset), error))
        files.insert(entry.path());
    return files;
}

// Cooked from the held stage, a mesh keeps its cooked file through edits
// elsewhere in its layer and through moves of its own; an edit of the mesh
// names a new one. Each cooked file comes with its generation record and
// material record under the recipe it was cooked under.
TEST_F(HeldPrimContentTest, AHeldMeshIsCookedAgainOnlyWhenWhatItReadsChanges) {
    SourceAsset asset;
    asset.path = "/World/TovelAssets/M";
    asset.id = make_stable_asset_id("usdprim:/World/M");
    asset.kind = AssetKind::mesh;
    asset.source = "usdprim:/World/M";
    asset.resolved_path = scene.string();
    asset.active = true;

    const auto cook = [&] {
        auto payload = cooked_mesh_payload_for_asset(asset, scratch.path());
        EXPECT_TRUE(payload);
        const std::string recipe = mesh_asset_source_fingerprint(asset);
        EXPECT_TRUE(read_cached_asset_generation(asset, recipe));
        EXPECT_TRUE(cook::read_binary_file(cached_model_dependencies_path(asset)));
        return payload.value_or(std::vector<std::byte>{});
    };
    const std::vector<std::byte> first = cook();
    const std::set<fs::path> files = cooked_files(asset);
    ASSERT_FALSE(files.empty());

    ASSERT_TRUE(attribute(stage, "/World/Other", "xformOp:translate").Set(usd::GfVec3d(9, 0, 0)));
    ASSERT_TRUE(attribute(stage, "/World/M", "xformOp:translate").Set(usd::GfVec3d(0, 4, 0)));
    EXPECT_EQ(cook(), first);
    EXPECT_EQ(cooked_files(asset), files);

    ASSERT_TRUE(attribute(stage, "/World/M", "points")
                    .Set(usd::VtArray<usd::GfVec3f>{usd::GfVec3f(0, 0, 0), usd::GfVec3f(7, 0, 0), usd::GfVec3f(0, 1, 0),
                                                    usd::GfVec3f(1, 1, 0)}));
    const std::vector<std::byte> edited = cook();
    EXPECT_TRUE(has_point_x(edited, 7));
    EXPECT_GT(cooked_files(asset).size(), files.size());

    // The colour the mesh takes from above is cooked into its vertices.
    ASSERT_TRUE(attribute(stage, "/World", "primvars:displayColor")
                    .Set(usd::VtArray<usd::GfVec3f>{usd::GfVec3f(0, 1, 0)}));
    const std::vector<MeshVertex> vertices = decode_mesh_geometry_payload(cook()).vertices;
    ASSERT_FALSE(vertices.empty());
    EXPECT_EQ(vertices.front().color[0], 0.0f);
    EXPECT_EQ(vertices.front().color[1], 1.0f);
}

// The skinned body of `scene` as the mesh asset a scene reading makes.
SourceAsset skinned_body_asset(const fs::path& scene) {
    SourceAsset asset;
    asset.path = "/World/TovelAssets/Body";
    asset.id = make_stable_asset_id("usdprim:/World/Rig/Body");
    asset.kind = AssetKind::mesh;
    asset.source = "usdprim:/World/Rig/Body";
    asset.resolved_path = scene.string();
    asset.active = true;
    return asset;
}

std::vector<std::byte> cooked_payload(const SourceAsset& asset, const fs::path& cache) {
    auto payload = cooked_mesh_payload_for_asset(asset, cache);
    EXPECT_TRUE(payload);
    return payload.value_or(std::vector<std::byte>{});
}

// A skinned mesh cooked from the held stage keeps its cooked file through
// edits outside its skeleton root, where it used to be cooked again after
// every edit of its layer, and is cooked again when its animation changes.
TEST(HeldPrimContent, ASkinnedMeshIsCookedAgainOnlyWhenItsSkeletonRootChanges) {
    ScratchFolder scratch;
    const fs::path scene = scratch.write("P.tovelproject/scene.usda", kSkinnedScene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene.string());
    ASSERT_TRUE(stage);
    const SourceAsset asset = skinned_body_asset(scene);
    const auto cook = [&] { return cooked_payload(asset, scratch.path()); };
    const std::vector<std::byte> first = cook();
    ASSERT_FALSE(decode_mesh_geometry_payload(first).vertices.empty());
    const std::set<fs::path> files = cooked_files(asset);
    ASSERT_FALSE(files.empty());

    ASSERT_TRUE(attribute(stage, "/World/Other", "xformOp:translate").Set(usd::GfVec3d(9, 0, 0)));
    EXPECT_EQ(cook(), first);
    EXPECT_EQ(cooked_files(asset), files);

    ASSERT_TRUE(attribute(stage, "/World/Rig/Skel/Anim", "translations")
                    .Set(usd::VtArray<usd::GfVec3f>{usd::GfVec3f(4, 0, 0), usd::GfVec3f(0, 1, 0)}, usd::UsdTimeCode(24)));
    EXPECT_NE(cook(), first);
    EXPECT_GT(cooked_files(asset).size(), files.size());
    invalidate_editable_stage_cache(scene.string());
}

// A skinned body whose animation's frames come from value clips that a
// prim above its skeleton root names: the skinning reads those frames, so
// clips given there cook the body again.
TEST(HeldPrimContent, ASkinnedMeshPlayingValueClipsNamedAboveItsRootIsCookedAgainWhenTheyChange) {
    ScratchFolder scratch;
    std::string text = kSkinnedScene;
    const std::size_t samples = text.find("            float3[] translations.timeSamples");
    ASSERT_NE(samples, std::string::npos);
    text.erase(samples, text.find("            quatf[] rotations") - samples);
    const fs::path scene = scratch.write("P.tovelproject/scene.usda", text);
    scratch.write("P.tovelproject/clip.usda", R"(#usda 1.0
over "World"
{
    over "Rig"
    {
        over "Skel"
        {
            over "Anim"
            {
                float3[] translations.timeSamples = {
                    0: [(0, 0, 0), (0, 1, 0)],
                    24: [(3, 0, 0), (0, 1, 0)],
                }
            }
        }
    }
}
)");
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene.string());
    ASSERT_TRUE(stage);
    const SourceAsset asset = skinned_body_asset(scene);
    const auto cook = [&] { return cooked_payload(asset, scratch.path()); };
    const std::vector<std::byte> still = cook();
    ASSERT_TRUE(decode_mesh_geometry_payload(still).skinning_frames.empty());

    const usd::VtDictionary clip{
        {"assetPaths", usd::VtValue(usd::VtArray<usd::SdfAssetPath>{usd::SdfAssetPath("./clip.usda")})},
        {"primPath", usd::VtValue(std::string("/World"))},
        {"active", usd::VtValue(usd::VtArray<usd::GfVec2d>{usd::GfVec2d(0, 0)})},
    };
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World"))
                    .SetMetadata(TfToken("clips"), usd::VtValue(usd::VtDictionary{{"default", usd::VtValue(clip)}})));
    EXPECT_FALSE(decode_mesh_geometry_payload(cook()).skinning_frames.empty());
    invalidate_editable_stage_cache(scene.string());
}

}  // namespace
}  // namespace tovel
