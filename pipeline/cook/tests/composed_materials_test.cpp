/*
 * Tests how materials authored inside USD model files become reusable assets and how cooked meshes
 * refer to them. The fixture writes a model with two materials of the same name, opens it as a
 * stage and derives the owner asset that logical material paths hang from. The tests then follow
 * that owner through path naming, face slots, UV transforms and embedded dependencies. The last
 * one cooks whole meshes and checks that slot ids, material records and texture records agree.
 */
#include "pipeline/cook/composed_materials.hpp"
#include "pipeline/cook/embedded_material_dependencies.hpp"
#include "pipeline/cook/face_material_slots.hpp"
#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/cook/model_dependencies.hpp"

#include "pipeline/cook/tests/scratch_folder.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "pipeline/cook/tests/image_fixtures.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using namespace usd;
using test::ScratchFolder;

// Returns USDA text for one group holding a material called Wood. The connections are absolute
// paths below /Root, so the text only resolves when placed directly inside a prim of that name.
// With a texture, the diffuse colour comes from Tex, which reads its coordinates through Uv at a
// scale of 2; without one, the surface has no colour input at all.
std::string wood(const char* group, bool textured) {
    std::string text = std::string("    def Scope \"") + group + "\"\n    {\n        def Scope \"Looks\"\n        {\n"
                       "            def Material \"Wood\"\n            {\n"
                       "                token outputs:surface.connect = </Root/" + group + "/Looks/Wood/S.outputs:surface>\n"
                       "                def Shader \"S\"\n                {\n"
                       "                    uniform token info:id = \"UsdPreviewSurface\"\n";
    if (textured) {
        text += "                    color3f inputs:diffuseColor.connect = </Root/" + std::string(group) + "/Looks/Wood/Tex.outputs:rgb>\n";
    }
    text += "                    token outputs:surface\n                }\n";
    if (textured) {
        text += "                def Shader \"Tex\"\n                {\n                    uniform token info:id = \"UsdUVTexture\"\n"
                "                    asset inputs:file = @wood.png@\n"
                "                    float2 inputs:st.connect = </Root/" + std::string(group) + "/Looks/Wood/Uv.outputs:result>\n"
                "                    float3 outputs:rgb\n                }\n"
                "                def Shader \"Uv\"\n                {\n                    uniform token info:id = \"UsdTransform2d\"\n"
                "                    float2 inputs:scale = (2, 2)\n                    float2 outputs:result\n                }\n";
    }
    return text + "            }\n        }\n    }\n";
}

// Gives each test its own folder, model file and stage. Group A is textured and B is not, and both
// call their material Wood, so anything keyed by name alone would mix them up.
class ComposedMaterials : public ::testing::Test {
protected:
    void SetUp() override {
        // The space in the file name matters: asset paths are expected to turn it into an
        // underscore. The wood.png that A names is not written here; the cooking test supplies it.
        file = scratch.write("Kit Model.usda", "#usda 1.0\n(\n    defaultPrim = \"Root\"\n)\ndef Xform \"Root\"\n{\n" +
                                                   wood("A", true) + wood("B", false) + "}\n");
        stage = UsdStage::Open(file.string());
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can use the stage
        // without checking it again.
        ASSERT_TRUE(stage);
        owner = *model_owner_asset(file, "", true);
    }
    ScratchFolder scratch;
    fs::path file;
    UsdStageRefPtr stage;
    SourceAsset owner;
};

TEST_F(ComposedMaterials, OwnerAndLogicalPaths) {
    EXPECT_EQ(owner.path, "/World/TovelAssets/Kit_Model");
    EXPECT_EQ(owner.kind, AssetKind::mesh);
    EXPECT_EQ(owner.resolved_path, file.string());
    // An FBX file and a USD file that does not exist both give no owner.
    EXPECT_FALSE(model_owner_asset(scratch.write("x.fbx", "fbx"), "", true));
    EXPECT_FALSE(model_owner_asset(scratch.path() / "none.usda", "", true));

    const std::string a = logical_composed_material_path(stage->GetPrimAtPath(SdfPath("/Root/A/Looks/Wood")), owner);
    // The number after the name is the stable id of the file name, with its space and extension,
    // joined by a bar to the authored prim path. It keeps the two materials called Wood apart.
    EXPECT_EQ(a, "/World/TovelAssets/Kit_Model/__VornMaterials/Wood_" +
                     std::to_string(make_stable_asset_id("Kit Model.usda|/Root/A/Looks/Wood").value));

    auto model = compose_openusd_model_for_cook(owner);
    ASSERT_TRUE(model);
    const auto assets = composed_usd_material_assets(*model, owner);
    ASSERT_EQ(assets.size(), 2u);
    // The list is expected in path order. That order depends on the hashed ids, so the test cannot
    // say in advance whether A or B comes first.
    EXPECT_LT(assets[0].path, assets[1].path);
    // Where the material is authored decides the path, not where the model is used.
    EXPECT_TRUE(assets[0].path == a || assets[1].path == a);
    for (const auto& asset : assets) {
        EXPECT_EQ(asset.name, "Wood");
        EXPECT_EQ(asset.kind, AssetKind::material);
        // The payload carries the full logical path as its name, while the asset itself keeps the
        // short one.
        EXPECT_EQ(decode_material_payload(asset.payload).name, asset.path);
    }
}

// Runs the same faces under three binding policies. Slot numbers and names must not depend on the
// policy; only the path and id stored in a slot may.
TEST_F(ComposedMaterials, FaceSlotsAreNamedUniquelyAndBoundByPolicy) {
    struct Case {
        bool owner;
        bool stage_paths;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        MeshGeometry geometry;
        FaceMaterialSlots slots(geometry, stage, c.owner ? std::optional<SourceAsset>(owner) : std::nullopt, c.stage_paths);
        // Slots are numbered in order of first use, so these calls must stay in sequence. The
        // repeated A path has to find slot 0 again instead of adding a fifth slot.
        EXPECT_EQ(slots.slot_for_face("/Root/A/Looks/Wood"), 0u);
        EXPECT_EQ(slots.slot_for_face("/Root/B/Looks/Wood"), 1u);
        EXPECT_EQ(slots.slot_for_face("/Root/A/Looks/Wood"), 0u);
        // A face without a material gets a slot of its own with a display name but no path.
        EXPECT_EQ(slots.slot_for_face(""), 2u);
        EXPECT_EQ(slots.slot_for_face("/Root/__default__"), 3u);  // a prim of that name keeps its own key
        ASSERT_EQ(geometry.material_slots.size(), 4u);
        EXPECT_EQ(slots.slot_indices().size(), 4u);
        // The second Wood gets a number because slot names have to be unique within the mesh.
        EXPECT_EQ(geometry.material_slots[1].name, "Wood 2");
        EXPECT_EQ(geometry.material_slots[2].name, "Default Material");
        EXPECT_TRUE(geometry.material_slots[2].material_path.empty());
        const auto& bound = geometry.material_slots[0];
        // With stage paths a slot keeps the prim path, with an owner it gets the logical path, and
        // with neither it stays unbound.
        if (c.stage_paths) {
            EXPECT_EQ(bound.material_path, "/Root/A/Looks/Wood");
        } else if (c.owner) {
            EXPECT_TRUE(bound.material_path.starts_with("/World/TovelAssets/Kit_Model/__VornMaterials/Wood_"));
        } else {
            EXPECT_TRUE(bound.material_path.empty());
        }
        // The id is always the hash of the bound path, so an unbound slot keeps the default id
        // instead of the hash of an empty string.
        EXPECT_EQ(bound.material_id, bound.material_path.empty() ? StableAssetId{} : make_stable_asset_id(bound.material_path));
    }
}

TEST_F(ComposedMaterials, BaseColourUvTransformPerMaterial) {
    MeshGeometry geometry;
    FaceMaterialSlots slots(geometry, stage, std::nullopt, true);
    // Asked without a slot_for_face call before it, so the transform does not depend on a slot
    // having been made.
    auto scaled = slots.uv_transform_for_face("/Root/A/Looks/Wood");
    ASSERT_TRUE(scaled);
    // A scale of 2 on both axes takes (0.25, 0.5) to (0.5, 1.0).
    EXPECT_EQ(apply_uv_transform(*scaled, {0.25f, 0.5f}), (std::array<float, 2>{0.5f, 1.0f}));
    // No transform comes back for an untextured material, a face without a material, or a path
    // with no prim behind it.
    EXPECT_FALSE(slots.uv_transform_for_face("/Root/B/Looks/Wood"));
    EXPECT_FALSE(slots.uv_transform_for_face(""));
    EXPECT_FALSE(slots.uv_transform_for_face("/Root/Missing"));
}

TEST_F(ComposedMaterials, EmbeddedDependenciesOfTheBoundSlots) {
    SourceAsset mesh_asset;
    mesh_asset.source = mesh_asset.resolved_path = file.string();
    {
        // Five slots bound by stage path give one asset: the two Wood slots share an id and merge,
        // the missing prim and the plain Scope are not materials, and the last slot has no path.
        MeshGeometry geometry;
        const auto id = make_stable_asset_id("/Root/A/Looks/Wood");
        geometry.material_slots = {{"Wood", id, "/Root/A/Looks/Wood"}, {"Again", id, "/Root/A/Looks/Wood"},
                                   {"Gone", make_stable_asset_id("/Root/Missing"), "/Root/Missing"},
                                   {"NotMaterial", make_stable_asset_id("/Root/A"), "/Root/A"}, {"Free", {}, ""}};
        const auto assets = embedded_usd_material_dependencies(stage, UsdPrim(), mesh_asset, geometry, std::nullopt);
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].path, "/Root/A/Looks/Wood");
        EXPECT_EQ(assets[0].id, id);
        EXPECT_EQ(assets[0].source, file.string());
    }
    {
        // Bound through logical paths: A is below the mesh prim, B only elsewhere on the stage.
        MeshGeometry geometry;
        // B is asked for first, so it takes slot 0 although the mesh prim passed below is A. The
        // slots hold logical paths that are no prim paths on the stage, so finding B means looking
        // beyond that prim.
        FaceMaterialSlots slots(geometry, stage, owner, false);
        (void)slots.slot_for_face("/Root/B/Looks/Wood");
        (void)slots.slot_for_face("/Root/A/Looks/Wood");
        const auto assets = embedded_usd_material_dependencies(stage, stage->GetPrimAtPath(SdfPath("/Root/A")), mesh_asset,
                                                               geometry, owner);
        ASSERT_EQ(assets.size(), 2u);
        EXPECT_LT(assets[0].path, assets[1].path);
        for (const auto& asset : assets) {
            // Either slot is accepted, because the assets are sorted by path and not by slot.
            EXPECT_TRUE(asset.id == geometry.material_slots[0].material_id || asset.id == geometry.material_slots[1].material_id);
            // The owner file, not the mesh asset, is where these materials are resolved from.
            EXPECT_EQ(asset.resolved_path, owner.resolved_path);
        }
    }
    // A null stage is allowed and gives an empty list.
    EXPECT_TRUE(embedded_usd_material_dependencies(nullptr, UsdPrim(), mesh_asset, MeshGeometry{}, std::nullopt).empty());
}

// A scene that composes a model file twice: once under a composition root,
// once as plain content. Only the composed use has a reusable owner, and its
// cooked slots and dependency record meet on the owner's logical paths.
TEST_F(ComposedMaterials, ComposedPrimsCookWithTheModelFilesReusableMaterials) {
    // The model refers to wood.png by a relative name, so a real image goes into the same folder
    // before anything is cooked.
    const auto png = test::encode_image(test::ImageFormat::png, 2, 2, test::solid(2, 2, 200, 100, 50, 255));
    scratch.write("wood.png", test::text_of(png));
    // One triangle, indented to sit directly below Root and bound to A's material, so that the
    // cooked mesh has exactly one slot.
    const std::string mesh = "    def Mesh \"Board\" (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n    )\n    {\n"
                             "        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n"
                             "        int[] faceVertexCounts = [3]\n        int[] faceVertexIndices = [0, 1, 2]\n"
                             "        rel material:binding = </Root/A/Looks/Wood>\n    }\n";
    const fs::path model = scratch.write("Board Kit.usda", "#usda 1.0\n(\n    defaultPrim = \"Root\"\n)\ndef Xform \"Root\"\n{\n" +
                                                               wood("A", true) + mesh + "}\n");
    // The references name no prim, so USD takes the model's default prim: Root's children land
    // below Composed and Plain, and the mesh becomes /World/Composed/Board. The two uses differ
    // only in the compositionRoot attribute.
    const fs::path scene = scratch.write("scene.usda", R"(#usda 1.0
def Xform "World"
{
    def Xform "Composed" (references = @./Board Kit.usda@)
    {
        custom bool tovel:compositionRoot = true
    }
    def Xform "Plain" (references = @./Board Kit.usda@)
    {
    }
}
)");
    const UsdStageRefPtr scene_stage = UsdStage::Open(scene.string());
    ASSERT_TRUE(scene_stage);
    SourceAsset cooked;
    cooked.active = true;
    // Asked for the mesh prim, although the mark sits on its parent, so the search has to go up
    // the hierarchy. The owner is the referenced model file and not scene.usda, whose stage is the
    // one open.
    const auto composed_owner =
        composed_reusable_material_owner(scene_stage->GetPrimAtPath(SdfPath("/World/Composed/Board")), cooked, "");
    ASSERT_TRUE(composed_owner);
    EXPECT_EQ(composed_owner->path, "/World/TovelAssets/Board_Kit");
    EXPECT_EQ(composed_owner->resolved_path, model.string());
    // The owner is expected to be active like the asset being cooked.
    EXPECT_TRUE(composed_owner->active);
    EXPECT_FALSE(composed_reusable_material_owner(scene_stage->GetPrimAtPath(SdfPath("/World/Plain/Board")), cooked, ""));
    // Requested by name: the layer whose sanitized stem is the path's last element.
    const auto named = composed_reusable_material_owner(scene_stage->GetPrimAtPath(SdfPath("/World/Composed")), cooked,
                                                        "/World/Library/Board_Kit");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->path, "/World/Library/Board_Kit");
    // Meshes authored only in an anonymous layer have no owner file.
    const UsdStageRefPtr memory = UsdStage::CreateInMemory("anon.usda");
    // This prim carries the mark and a mesh, so the lack of a file behind the layer is the only
    // reason left for having no owner.
    ASSERT_TRUE(memory->GetRootLayer()->ImportFromString(
        "#usda 1.0\ndef Xform \"Root\"\n{\n    custom bool tovel:compositionRoot = true\n" + mesh + "}\n"));
    EXPECT_FALSE(composed_reusable_material_owner(memory->GetPrimAtPath(SdfPath("/Root")), cooked, ""));

    const struct {
        const char* prim;
        bool logical;
    } cases[] = {{"/World/Composed/Board", true}, {"/World/Plain/Board", false}};
    for (const auto& c : cases) {
        SourceAsset asset;
        asset.path = std::string(c.prim) + "Asset";
        asset.id = make_stable_asset_id(asset.path);
        asset.kind = AssetKind::mesh;
        // The mesh is addressed by its prim path in the source, while resolved_path names the
        // scene file that contains the prim.
        asset.source = std::string("usdprim:") + c.prim;
        asset.resolved_path = scene.string();
        asset.active = true;
        // Cooking also leaves the dependency record that is read further down, so it has to run
        // before that lookup.
        auto payload = cooked_mesh_payload_for_asset(asset, scratch.path());
        ASSERT_TRUE(payload) << c.prim;
        const MeshGeometry geometry = decode_mesh_geometry_payload(*payload);
        ASSERT_EQ(geometry.material_slots.size(), 1u) << c.prim;
        const std::string& slot = geometry.material_slots[0].material_path;
        if (c.logical) {
            EXPECT_TRUE(slot.starts_with("/World/TovelAssets/Board_Kit/__VornMaterials/Wood_")) << slot;
        } else {
            // USD maps the binding target through the reference, so /Root/A in the model reads as
            // /World/Plain/A on the scene's stage.
            EXPECT_EQ(slot, "/World/Plain/A/Looks/Wood");
        }
        // The record holds the material under the slot's id and the texture it names.
        const auto record = cook::read_binary_file(cached_model_dependencies_path(asset));
        ASSERT_TRUE(record) << c.prim;
        // The record is looked up and decoded with the same asset that was cooked.
        const auto dependencies = decode_cached_model_dependencies(asset, *record);
        const SourceAsset* material = nullptr;
        const SourceAsset* texture = nullptr;
        for (const auto& dependency : dependencies) {
            if (dependency.kind == AssetKind::material) material = &dependency;
            if (dependency.kind == AssetKind::texture) texture = &dependency;
        }
        ASSERT_TRUE(material && texture) << c.prim;
        // This id is the link between mesh and material: if the cook named the slot one way and
        // the record another, the material could not be found from the mesh.
        EXPECT_EQ(material->id, geometry.material_slots[0].material_id);
        // The chain goes one step further, from the material's payload to the texture entry in the
        // same record.
        EXPECT_EQ(decode_material_payload(material->payload).base_color_texture_id, texture->id);
        // A base colour texture is expected to be marked as sRGB.
        EXPECT_EQ(texture->store_uri, "vorn-texture:srgb");
    }
}

}  // namespace
}  // namespace tovel
