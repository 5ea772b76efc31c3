// Materials of the view rebuild: the bound material with the editor's
// binding and material previews, mesh slots in order, and the materials a
// pending mesh depends on, through the asset caches and texture requests.

#include "engine/interaction/view_materials.hpp"

#include "engine/assets/materials.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_draw_metadata.hpp"
#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/assets/tests/asset_record_test_support.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/interaction/live_edit_patches.hpp"
#include "engine/interaction/property_preview.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/interaction/view_state.hpp"

#include <functional>
#include <memory>
#include <sstream>
#include <utility>

namespace tovel::runtime::testing {
namespace {

using tovel::test::cooked;
using tovel::test::record_of;

constexpr std::uint64_t kRed = 50;        // "/Materials/Red": base colour texture 60
constexpr std::uint64_t kGlass = 51;      // no path, named "Glass": normal texture 62, bound by nothing
constexpr std::uint64_t kMesh = 70;
const char* const kBluePath = "/Materials/Blue"; // bound only by a preview

using runtime::test::material_asset;

CookedAssetBlob texture_asset(std::uint64_t id, std::uint64_t hash) {
    return runtime::test::asset_record(id, AssetKind::texture, hash);
}

// The values are picked so that what the view does to them shows: roughness 0 reaches the item as
// 0.04, "unlit" becomes surface model 2, and the alpha of 0.5 must survive a colour preview that
// gives just three numbers.
Material red_material() {
    Material m;
    m.name = "Red";
    m.shader_model = "unlit";
    m.base_color = {0.2f, 0.3f, 0.4f, 0.5f};
    m.roughness = 0.0f;
    m.metallic = 0.25f;
    m.alpha_mode = 1;
    m.base_color_texture_id = StableAssetId{60};
    return m;
}

// The record carries an id and a path because they do different work: the id finds the material
// asset, while previews typed in the editor are keyed by the path.
ComponentRecord binding_record(std::uint64_t material, const std::string& path) {
    MaterialBinding binding;
    binding.material_id = StableAssetId{material};
    binding.material_path = path;
    return {component_type_id_of<MaterialBinding>(), encode_material_binding_payload(binding)};
}

// The proxy of one unit a side differs from the bounds the geometry tests set, so an item showing
// 1, 1, 1 there would mean that the component had won over the mesh.
ComponentRecord mesh_record(std::uint64_t asset) {
    MeshAsset mesh;
    mesh.asset_id = StableAssetId{asset};
    mesh.asset_path = "meshes/body.glb";
    mesh.proxy_dimensions = {1.0f, 1.0f, 1.0f};
    return {component_type_id_of<MeshAsset>(), encode_mesh_asset_payload(mesh)};
}

// Runs the view rebuild with the host side replaced by recorders. Texture fetches and mesh loads
// are noted in vectors and answered by nothing, so a test decides itself when a mesh or a texture
// request counts as there.
class ViewMaterials : public InteractionTest {
protected:
    // reset_caches takes the state mutex itself, so it has to run before the lock below. It also
    // replaces the residency objects whole, which is why the capabilities and the load hook are
    // set after it.
    void SetUp() override {
        InteractionTest::SetUp();
        reset_caches();
        std::lock_guard lock(state().mutex);
        texture_residency().capabilities = runtime_representation_capabilities("", {});
        // Clearing the callbacks first leaves the texture fetch as the one call the fixture
        // answers. A fetch is recorded by asset id and no bytes are handed back, so the request
        // stays pending.
        state().callbacks = {};
        state().callbacks.fetch_cooked_texture = [this](std::uint64_t id, std::uint64_t, const std::string&) {
            requested_textures_.push_back(id);
        };
        // The hook records the id and loads nothing. A mesh therefore stays pending until a test
        // writes an entry into the mesh cache by hand.
        mesh_residency().start_load = [this](const CookedAssetBlob& record) { started_meshes_.push_back(record.asset_id.value); };
        mesh_material_report() = {};
        // The report keeps a plain pointer to a member of this fixture, so TearDown must replace
        // the report before the stream is destroyed.
        mesh_material_report().log_stream = &log_;
    }
    // Undoes what SetUp hung on shared state. The fetch callback and the load hook both capture
    // this fixture, and either one left behind would refer to a destroyed object in the next test.
    void TearDown() override {
        {
            // The inner scope ends the lock before reset_caches locks the same mutex.
            std::lock_guard lock(state().mutex);
            state().callbacks = {};
        }
        reset_caches();
        mesh_material_report() = {};
        InteractionTest::TearDown();
    }
    // Assigning fresh objects drops the cached entries, pending fetches, capabilities and hooks
    // together, so no test sees what an earlier one decoded or requested. It must be called with
    // the state mutex free.
    static void reset_caches() {
        std::lock_guard lock(state().mutex);
        material_residency() = MaterialResidency{};
        texture_residency() = TextureResidency{};
        mesh_residency() = MeshResidency{};
    }

    // A red-bound box (entity 1), an unbound box (2) and the assets both
    // materials and their textures need; `mesh` adds a mesh entity (3).
    void load_scene(bool mesh = false) {
        // Loads revision 1, so the first live edit a test applies on top has to use 1 as its base
        // revision.
        CookedSceneSnapshot scene;
        scene.revision = 1;
        RenderShape green;
        green.color = {0.0f, 1.0f, 0.0f, 1.0f};
        // The shape is green although the bound material is not, so a test can tell from the
        // item's colour which of the two it was drawn with.
        scene.entities.push_back(
            cooked(1, {transform_record(0), record_of(green), binding_record(kRed, "/Materials/Red")}, std::nullopt, "/World/Red"));
        scene.entities.push_back(cooked(2, {transform_record(2), record_of(green)}, std::nullopt, "/World/Plain"));
        if (mesh) scene.entities.push_back(cooked(3, {transform_record(-2), mesh_record(kMesh)}, std::nullopt, "/World/Body"));
        scene.assets.push_back(material_asset(StableAssetId{kRed}, 500, red_material()));
        // No entity is bound to the glass. It is reached through a mesh's slots or dependencies,
        // and its texture 62 serves as proof that this route was followed.
        Material glass;
        glass.name = "Glass";
        glass.base_color = {0.9f, 0.9f, 1.0f, 0.3f};
        glass.normal_texture_id = StableAssetId{62};
        scene.assets.push_back(material_asset(StableAssetId{kGlass}, 510, glass));
        Material blue;
        blue.name = "Blue";
        blue.base_color = {0.0f, 0.0f, 1.0f, 1.0f};
        // The id is computed from the path. A binding preview supplies just the path, and the test
        // of it expects the item to carry this same computed id.
        scene.assets.push_back(material_asset(make_stable_asset_id(kBluePath), 520, blue));
        scene.assets.push_back(texture_asset(60, 600));
        scene.assets.push_back(texture_asset(61, 610));
        // Three textures with different roles: 60 belongs to the red material, 61 to no material
        // until a preview names it, and 62 to the glass as its normal map.
        scene.assets.push_back(texture_asset(62, 620));
        if (mesh) {
            // The mesh record has a content hash but no payload, so it cannot be decoded. Its
            // dependencies mix materials with a texture, and the rebuild has to pick the materials
            // out of the list.
            CookedAssetBlob body;
            body.asset_id = StableAssetId{kMesh};
            body.kind = AssetKind::mesh;
            body.content_hash = 700;
            body.dependencies = {StableAssetId{kGlass}, StableAssetId{60}, StableAssetId{kRed}};
            scene.assets.push_back(body);
        }
        load(scene);
    }
    // Goes through the same entry point the host calls. The tests call it before they take the
    // state mutex.
    void preview(const std::string& path, const std::string& component, const std::string& property,
                 const std::string& value, bool clear = false) {
        varev_renderer_property_preview(path, component, property, value, clear);
    }
    // What the next frame does when asked to.
    // What the next frame makes of the view, the simulation not ticking.
    void frame_rebuild() {
        // Takes the mutex itself, so a caller must not hold it. The input flag is lowered
        // afterwards because no simulation tick runs here to consume it.
        std::lock_guard lock(state().mutex);
        refresh_view_for_frame_locked(state());
        state().simulation_input_pending = false;
    }
    // The mesh (kMesh) decoded into `metadata`, as its load leaves the
    // cache. State mutex held.
    static void cache_mesh(std::shared_ptr<MeshDrawMetadata> metadata) {
        // The hash 700 is the one load_scene gives the mesh asset, so the entry stands for the
        // current content. Just the draw metadata is filled in: the item can learn its slots and
        // bounds from it but has no geometry to draw.
        MeshCacheEntry entry;
        entry.content_hash = 700;
        entry.draw_metadata = std::move(metadata);
        mesh_residency().mesh_cache[StableAssetId{kMesh}] = entry;
    }
    // A fetch of the texture, for any semantic, waits for the host. State mutex held.
    static bool fetch_pending(std::uint64_t texture) {
        // Fetches are keyed by more than the asset, so the lookup walks the whole map and compares
        // just the asset part of each key.
        const auto& fetches = texture_residency().pending_fetches;
        return std::any_of(fetches.begin(), fetches.end(),
                           [&](const auto& entry) { return entry.first.asset == StableAssetId{texture}; });
    }
    bool requested(std::uint64_t texture) const {
        return std::find(requested_textures_.begin(), requested_textures_.end(), texture) != requested_textures_.end();
    }

    // Filled by the fetch callback in the order of the calls. The same texture may appear more
    // than once, so tests ask whether an id is present and do not compare the whole list.
    std::vector<std::uint64_t> requested_textures_;
    std::vector<std::uint64_t> started_meshes_;
    std::ostringstream log_;
};

TEST_F(ViewMaterials, TheBoundMaterialFillsTheItemAndRequestsItsTextures) {
    load_scene();
    std::lock_guard lock(state().mutex);
    // Entity 1 has a green shape and a red binding. The checks follow the binding through to the
    // item: id and content hash first, then the shader values, then the texture in slot 0 with the
    // hash of its own asset.
    const RenderItem& red = item(1);
    EXPECT_TRUE(red.has_material_binding);
    EXPECT_EQ(red.material_asset_id, StableAssetId{kRed});
    EXPECT_EQ(red.material_content_hash, 500u);
    EXPECT_EQ(red.material.base_color, (std::array<float, 4>{0.2f, 0.3f, 0.4f, 0.5f})) << "the material's colour, not the shape's";
    EXPECT_EQ(red.material.surface_model, 2u) << "unlit";
    // The material says 0 and the item shows 0.04, so roughness has a lower limit by the time it
    // reaches the item.
    EXPECT_EQ(red.material.roughness, 0.04f);
    EXPECT_EQ(red.material.metallic, 0.25f);
    EXPECT_EQ(red.material.alpha_mode, 1u);
    EXPECT_EQ(red.material.texture_asset_ids[0], StableAssetId{60});
    EXPECT_EQ(red.material.texture_content_hashes[0], 600u);
    EXPECT_TRUE(requested(60));
    // Entity 2 is the counterpart without a binding: it keeps the shape's colour, alpha included.
    const RenderItem& plain = item(2);
    EXPECT_FALSE(plain.has_material_binding);
    EXPECT_EQ(plain.material.base_color, (std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f}));
}

TEST_F(ViewMaterials, MaterialPreviewsShowOnTheNextFrame) {
    load_scene();
    // Each case previews one property of the red material and checks just the fields that property
    // decides, because earlier previews are still in place when a later case runs.
    struct Case {
        const char* property;
        const char* value;
        std::function<void(const RenderItem&)> check;
    };
    // The values cover the limits as well as the plain path: roughness 0 becomes 0.04, metallic 2
    // becomes 1, and "layeredLit" selects surface model 3. The texture is given as a decimal asset
    // id.
    const Case cases[] = {
        {"baseColor", "1,0,0.5", [](const RenderItem& i) {
             EXPECT_EQ(i.material.base_color, (std::array<float, 4>{1.0f, 0.0f, 0.5f, 0.5f})) << "alpha stays the material's";
         }},
        {"roughness", "0", [](const RenderItem& i) { EXPECT_EQ(i.material.roughness, 0.04f); }},
        {"metallic", "2", [](const RenderItem& i) { EXPECT_EQ(i.material.metallic, 1.0f); }},
        {"shaderModel", "layeredLit", [](const RenderItem& i) { EXPECT_EQ(i.material.surface_model, 3u); }},
        {"baseColorTexture", "61", [](const RenderItem& i) {
             // Id and hash must change together. An item naming texture 61 with the hash 600 of
             // the old texture would refer to content that does not belong to it.
             EXPECT_EQ(i.material.texture_asset_ids[0], StableAssetId{61});
             EXPECT_EQ(i.material.texture_content_hashes[0], 610u) << "the previewed texture is the one hashed";
         }},
    };
    // The preview and the frame each take the state mutex, so the lock for the check is made after
    // them and ends with each pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        preview("/Materials/Red", "Material", c.property, c.value);
        frame_rebuild();
        std::lock_guard lock(state().mutex);
        c.check(item(1));
    }
    EXPECT_TRUE(requested(61)) << "the previewed texture is requested";
    // Clearing takes an empty value with the clear flag set. The colour previewed in the first
    // case was still active until here, so the red channel falls from 1 back to 0.2.
    preview("/Materials/Red", "Material", "baseColor", "", true);
    frame_rebuild();
    std::lock_guard lock(state().mutex);
    EXPECT_EQ(item(1).material.base_color[0], 0.2f) << "cleared: the material's own colour";
}

TEST_F(ViewMaterials, ABindingPreviewBindsThePreviewedPathAndItsPreviews) {
    load_scene();
    // The roughness is previewed on the blue material before anything is bound to it. The binding
    // preview that follows must pick up previews already stored under the new path.
    preview(kBluePath, "Material", "roughness", "0.75");
    preview("/World/Plain", "MaterialBinding", "material", kBluePath);
    // No frame is run between the binding preview and the checks, unlike the test of material
    // previews above.
    std::lock_guard lock(state().mutex);
    const RenderItem& plain = item(2);
    EXPECT_TRUE(plain.has_material_binding);
    EXPECT_EQ(plain.material_asset_id, make_stable_asset_id(kBluePath));
    // Id, hash and colour are the blue asset's own, so the preview resolved to a real asset and
    // did not merely change the colour.
    EXPECT_EQ(plain.material_content_hash, 520u);
    EXPECT_EQ(plain.material.base_color, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(plain.material.roughness, 0.75f) << "previews keyed by the previewed path";
}

TEST_F(ViewMaterials, AColourPreviewShowsOnlyWithoutABinding) {
    load_scene();
    // The same colour is previewed on both boxes. On the red one the green channel must stay at
    // the material's 0.3; on the plain one it becomes 1, with the alpha still taken from the
    // shape.
    preview("/World/Red", "RenderShape", "color", "1,1,0");
    preview("/World/Plain", "RenderShape", "color", "1,1,0");
    std::lock_guard lock(state().mutex);
    EXPECT_EQ(item(1).material.base_color[1], 0.3f) << "a bound material wins over the shape colour preview";
    EXPECT_EQ(item(2).material.base_color, (std::array<float, 4>{1.0f, 1.0f, 0.0f, 1.0f}));
}

TEST_F(ViewMaterials, MeshSlotsResolveInOrderAndAnUnresolvedSlotKeepsItsPlace) {
    load_scene(true);
    auto metadata = std::make_shared<MeshDrawMetadata>();
    metadata->bounds_size = {1.0f, 2.0f, 1.0f};
    // The three slots cover three ways to be identified: id and path, an id no asset has, and an
    // id with a name but no path. The bad one sits in the middle so that dropping it would shift
    // the glass to index 1.
    metadata->material_slots = {{"Body", StableAssetId{kRed}, "/Materials/Red"},
                                {"Missing", StableAssetId{99}, ""},
                                {"Glass", StableAssetId{kGlass}, ""}};
    // Both previews are sent before the lock is taken, and the explicit refresh further down shows
    // them together with the cached metadata.
    preview("/Materials/Red", "Material", "metallic", "0.5");
    preview("Glass", "Material", "roughness", "0.3");
    std::lock_guard lock(state().mutex);
    // The metadata has to be in the cache before the refresh, which reads the slots from there.
    cache_mesh(metadata);
    refresh_view_state_locked(state());

    const RenderItem& body = item(3);
    EXPECT_EQ(body.material.base_color, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f})) << "an unbound mesh draws white";
    // A fatal check, because the lines after it index slots 0 to 2.
    ASSERT_EQ(body.material_slots.size(), 3u);
    EXPECT_TRUE(body.material_slots[0].valid);
    EXPECT_EQ(body.material_slots[0].material.metallic, 0.5f) << "a slot's previews are keyed by its material path";
    EXPECT_EQ(body.material_slots[0].material.texture_content_hashes[0], 600u);
    EXPECT_FALSE(body.material_slots[1].valid) << "an empty record keeps the submesh order";
    EXPECT_TRUE(body.material_slots[2].valid);
    EXPECT_EQ(body.material_slots[2].material.roughness, 0.3f) << "without a path, by the slot's name";
    // The unresolved slot has no path, so the report prints its name in the path's place, and the
    // kind is -1 as there is no asset 99. One slot counts as textured: the red one has a base
    // colour texture, the glass just a normal map.
    const std::string reported = "[mesh-materials] unresolved id=99 path=Missing assetKind=-1\n"
                                 "[mesh-materials] slots=3 resolved=2 textured=1\n";
    EXPECT_EQ(log_.str(), reported);
    refresh_view_state_locked(state());
    EXPECT_EQ(log_.str(), reported) << "a name is reported once and unchanged counts are not printed again";
}

// The materials a mesh's slots draw with, previewed or made again, show in
// its item from the next frame on, as they do for a bound material.
TEST_F(ViewMaterials, ASlotsMaterialPreviewedOrMadeAgainShowsInTheMeshItem) {
    load_scene(true);
    auto metadata = std::make_shared<MeshDrawMetadata>();
    metadata->material_slots = {{"Body", StableAssetId{kRed}, "/Materials/Red"}, {"Glass", StableAssetId{kGlass}, ""}};
    {
        std::lock_guard lock(state().mutex);
        cache_mesh(metadata);
        refresh_view_state_locked(state());
        // Both flags are lowered as after a finished frame, so that what the next frame remakes is
        // owed to the previews sent below.
        state().view_state_dirty = false;
        state().simulation_input_pending = false;
    }
    preview("/Materials/Red", "Material", "metallic", "0.5");
    preview("Glass", "Material", "roughness", "0.3");
    frame_rebuild();
    {
        std::lock_guard lock(state().mutex);
        // Fatal, since the checks index both slots. The two previews reach their slots by
        // different keys, one by path and one by name.
        ASSERT_EQ(item(3).material_slots.size(), 2u);
        EXPECT_EQ(item(3).material_slots[0].material.metallic, 0.5f) << "previewed by the slot's material path";
        EXPECT_EQ(item(3).material_slots[1].material.roughness, 0.3f) << "previewed by the slot's name";
    }
    // The same name and id with a new colour and the content hash 511 in place of 510. The patch
    // must reach the mesh item although no entity is bound to this material.
    Material clear_glass;
    clear_glass.name = "Glass";
    clear_glass.base_color = {0.1f, 0.2f, 0.3f, 0.4f};
    LiveEditPatch patch;
    // Patches apply on top of an exact revision. The scene was loaded at 1, and the three patches
    // of this test go 1 to 2, 2 to 3 and 3 to 4, so leaving one out would break the chain for
    // those after it.
    patch.base_revision = 1;
    patch.revision = 2;
    patch.replace_assets.push_back(material_asset(StableAssetId{kGlass}, 511, clear_glass));
    std::lock_guard lock(state().mutex);
    ASSERT_TRUE(apply_live_edit_patch_locked(state(), patch));
    ASSERT_EQ(item(3).material_slots.size(), 2u);
    EXPECT_EQ(item(3).material_slots[1].material.base_color, clear_glass.base_color) << "the slot's material made again";
    EXPECT_EQ(item(3).material_slots[1].material_content_hash, 511u);

    // A texture only a slot's material draws with (the glass's normal map,
    // the glass bound by nothing) made again.
    Material mapped_glass = clear_glass;
    mapped_glass.normal_texture_id = StableAssetId{62};
    LiveEditPatch mapped;
    mapped.base_revision = 2;
    mapped.revision = 3;
    mapped.replace_assets.push_back(material_asset(StableAssetId{kGlass}, 512, mapped_glass));
    ASSERT_TRUE(apply_live_edit_patch_locked(state(), mapped));
    ASSERT_EQ(item(3).material_slots.size(), 2u);
    // Index 1 holds the normal map. The hash 620 comes from the texture asset, which the next
    // patch replaces with 1620 without touching the material.
    EXPECT_EQ(item(3).material_slots[1].material.texture_content_hashes[1], 620u);
    LiveEditPatch texture;
    texture.base_revision = 3;
    texture.revision = 4;
    // Just the texture is replaced here. The item has to be found through two steps, from the
    // texture to the glass and from the glass to the mesh slot.
    texture.replace_assets.push_back(texture_asset(62, 1620));
    ASSERT_TRUE(apply_live_edit_patch_locked(state(), texture));
    ASSERT_EQ(item(3).material_slots.size(), 2u);
    EXPECT_EQ(item(3).material_slots[1].material.texture_content_hashes[1], 1620u) << "the slot's texture made again";
}

TEST_F(ViewMaterials, APendingMeshBuildsItsDependencyMaterialsBeforeItLoads) {
    load_scene(true);
    std::lock_guard lock(state().mutex);
    // Forget what the snapshot's own prewarm started (a decode of no bytes).
    mesh_residency().unavailable_mesh_assets.clear();
    // The request marks go together with the unavailable marks and the material cache, so that the
    // refresh below has to ask for the mesh and make the materials anew.
    mesh_residency().requested_mesh_assets.clear();
    material_residency().cache.clear();
    texture_residency() = TextureResidency{};
    // The assignment above also wiped the capabilities, so they are set again as in SetUp.
    texture_residency().capabilities = runtime_representation_capabilities("", {});
    // Emptied so that a request for 62 found later can come just from the refresh. The list of
    // started meshes is not emptied: its single entry therefore covers the load and the refresh
    // together.
    requested_textures_.clear();
    refresh_view_state_locked(state());
    EXPECT_TRUE(item(3).mesh_pending);
    EXPECT_EQ(started_meshes_, std::vector<std::uint64_t>{kMesh});
    EXPECT_TRUE(requested(62)) << "the glass material's texture, known only through the mesh's dependencies";
    // Both materials were erased from the cache above, so finding them again shows that the
    // refresh made them while the mesh was still pending.
    EXPECT_TRUE(material_residency().cache.contains(StableAssetId{kGlass}));
    EXPECT_TRUE(material_residency().cache.contains(StableAssetId{kRed}));
}

TEST_F(ViewMaterials, ASnapshotPoolsMovedMaterialsAndPrunesChangedMaterialsAndTextureRequests) {
    load_scene();
    {
        std::lock_guard lock(state().mutex);
        // Decodes the glass now, with content hash 510. Without this there would be no decoded
        // material for the second snapshot to reuse.
        ASSERT_TRUE(material_for_asset_locked(state(), material_residency(), StableAssetId{kGlass}));
        request_texture_asset_locked(state(), texture_residency(), StableAssetId{61}, 1, 64, 0);
        request_texture_asset_locked(state(), texture_residency(), StableAssetId{62}, 1, 64, 0);
        // Both requests must be pending at this point, or the later checks on which one survives
        // would prove nothing.
        ASSERT_TRUE(fetch_pending(61) && fetch_pending(62));
    }
    // The glass content moves to a new id whose payload is never decoded;
    // asset 51 and texture 62 change, texture 61 stays.
    CookedSceneSnapshot next;
    next.revision = 2;
    // The new scene keeps just the unbound box, so no entity draws with the materials or textures
    // under test and none of them is asked for again on its behalf.
    next.entities.push_back(cooked(2, {transform_record(2), record_of(RenderShape{})}, std::nullopt, "/World/Plain"));
    Material changed;
    changed.name = "Changed";
    // Asset 51 keeps its id but gets hash 511, so the decoded glass stored under it no longer
    // matches.
    next.assets.push_back(material_asset(StableAssetId{kGlass}, 511, changed));
    // Asset 53 has the old hash 510 but a payload built from the material named "Changed", then
    // cut to two bytes. A result named "Glass" can therefore come from nothing but the earlier
    // decoded content, matched by hash.
    CookedAssetBlob moved = material_asset(StableAssetId{53}, 510, changed);
    moved.compressed_payload = {std::byte{1}, std::byte{2}};
    next.assets.push_back(moved);
    // Texture 61 repeats its hash of 610, while 62 goes from 620 to 621. The pending request is
    // kept or dropped by that comparison.
    next.assets.push_back(texture_asset(61, 610));
    next.assets.push_back(texture_asset(62, 621));
    load(next);

    std::lock_guard lock(state().mutex);
    const auto pooled = material_for_asset_locked(state(), material_residency(), StableAssetId{53});
    ASSERT_TRUE(pooled) << "the moved content is taken from the pool, not decoded";
    EXPECT_EQ(pooled->name, "Glass");
    EXPECT_FALSE(material_residency().cache.contains(StableAssetId{kGlass})) << "its content changed";
    EXPECT_TRUE(fetch_pending(61)) << "an unchanged texture keeps its request";
    EXPECT_FALSE(fetch_pending(62)) << "a changed texture's request is forgotten";
}

TEST_F(ViewMaterials, ALiveEditForgetsTheTextureRequestsOfReplacedAndDeletedAssets) {
    load_scene();
    std::lock_guard lock(state().mutex);
    // Texture 60 is not in the list because loading the red box has already requested it; the
    // check that follows covers all three.
    for (const std::uint64_t texture : {61, 62}) {
        request_texture_asset_locked(state(), texture_residency(), StableAssetId{texture}, 1, 64, 0);
    }
    ASSERT_TRUE(fetch_pending(60) && fetch_pending(61) && fetch_pending(62));
    LiveEditPatch patch;
    patch.base_revision = 1;
    patch.revision = 2;
    // One asset is replaced with a new hash, 611 for 610, and one is deleted. Texture 60 is in
    // neither list and acts as the control.
    patch.replace_assets.push_back(texture_asset(61, 611));
    patch.delete_assets.push_back(StableAssetId{62});
    ASSERT_TRUE(apply_live_edit_patch_locked(state(), patch));
    EXPECT_FALSE(fetch_pending(62)) << "deleted";
    EXPECT_TRUE(fetch_pending(60)) << "untouched";
    EXPECT_FALSE(fetch_pending(61)) << "replaced: nothing draws it, so nothing asked again";
}

// Residency references of the rebuild: a disabled entity draws nothing but
// keeps its mesh, material (with its texture), sound and script referenced;
// drawn, its mesh content counts once more with the item's geometry. A
// Script names its asset by name or source path.
TEST_F(ViewMaterials, EveryEntityReferencesWhatItUsesAndADisabledOneDrawsNothing) {
    CookedSceneSnapshot scene;
    scene.revision = 1;
    AudioSource hum;
    hum.asset_id = StableAssetId{80};
    // Wraps the module string in a script component. The string may be the asset's name or its
    // source path, and the entities below use both forms.
    const auto script = [](const char* module) {
        Script s;
        s.module = module;
        return ComponentRecord{component_type_id_of<Script>(), encode_script_payload(s)};
    };
    scene.entities.push_back(cooked(1,
                                    {transform_record(0), mesh_record(kMesh), binding_record(kRed, "/Materials/Red"),
                                     record_of(hum), script("scripts/spin.lua")},
                                    std::nullopt, "/World/Machine"));
    // This entity names the script "spin" while the machine uses the path. Both must lead to asset
    // 90, which is what makes its count 2.
    scene.entities.push_back(cooked(2, {script("spin")}, std::nullopt, "/World/ByName"));
    scene.entities.push_back(cooked(3, {script("scripts/unhashed.lua")}, std::nullopt, "/World/Unhashed"));
    scene.assets.push_back(material_asset(StableAssetId{kRed}, 500, red_material()));
    scene.assets.push_back(texture_asset(60, 600));
    CookedAssetBlob body = runtime::test::asset_record(kMesh, AssetKind::mesh, 700);
    body.mesh_bounds_dimensions = {1.0f, 1.0f, 1.0f};
    scene.assets.push_back(body);
    scene.assets.push_back(runtime::test::asset_record(80, AssetKind::sound, 800));
    CookedAssetBlob spin = runtime::test::asset_record(90, AssetKind::script, 900);
    spin.name = "spin";
    spin.source_uri = "scripts/spin.lua";
    scene.assets.push_back(spin);
    // The content hash is 0, and the expected counts contain no entry for this script: an asset
    // without a hash adds no reference, although an entity uses it.
    CookedAssetBlob unhashed = runtime::test::asset_record(91, AssetKind::script, 0);
    unhashed.source_uri = "scripts/unhashed.lua";
    scene.assets.push_back(unhashed);
    load(scene);

    std::lock_guard lock(state().mutex);
    RuntimeRegistry& registry = state().world.entity_registry;
    // The tag is put straight into the registry, which does not go through a live edit, so the
    // refresh after it is what brings the view over.
    registry.registry.emplace<RuntimeDisabledInHierarchy>(*registry.entt_entity(StableEntityId{1}));
    refresh_view_state_locked(state());
    EXPECT_FALSE(state().render_item_index.contains(StableEntityId{1}));
    // Each key begins with a number for the kind of resource, followed by the content hash. Mesh
    // 700, material 500, texture 600 and sound 800 count once, script 900 twice. The texture is
    // reached through the disabled entity's material.
    const RuntimeResourceReferenceCounts disabled{
        {{2, 700, 0}, 1}, {{6, 500, 0}, 1}, {{1, 600, 1}, 1}, {{3, 800, 0}, 1}, {{5, 900, 0}, 2}};
    EXPECT_EQ(state().frame_resource_references, disabled);

    // Without the tag the same entity is drawn again, and the expected counts differ in the mesh
    // entry alone.
    registry.registry.remove<RuntimeDisabledInHierarchy>(*registry.entt_entity(StableEntityId{1}));
    refresh_view_state_locked(state());
    ASSERT_TRUE(state().render_item_index.contains(StableEntityId{1}));
    RuntimeResourceReferenceCounts drawn = disabled;
    // One reference comes from the entity using the mesh and one from its render item, so the
    // count goes from 1 to 2.
    drawn[{2, 700, 0}] = 2;
    EXPECT_EQ(state().frame_resource_references, drawn);
}

// The item draws from the cached geometry only once its buffers are
// resident; before that it is pending and holds no geometry. Without draw
// metadata the geometry gives the bounds and the skinning flag.
TEST_F(ViewMaterials, AMeshItemHoldsItsGeometryOnceItsBuffersAreResident) {
    // The flags say what is put in the cache, and the other fields what the item must show. Draw
    // metadata wins over geometry when both are present: the bounds become 8, 8, 8 and the
    // skinning flag is false despite the joint.
    struct Case {
        const char* name;
        bool uploaded;
        bool with_metadata;
        bool holds_geometry;
        Vec3 bounds_size;
        bool skinned;
    };
    const Case cases[] = {
        {"resident, geometry only", true, false, true, {2.0f, 4.0f, 6.0f}, true},
        {"resident, with draw metadata", true, true, true, {8.0f, 8.0f, 8.0f}, false},
        {"not uploaded", false, false, false, {2.0f, 4.0f, 6.0f}, true},
    };
    CookedSceneSnapshot scene;
    scene.revision = 1;
    scene.entities.push_back(cooked(3, {transform_record(0), mesh_record(kMesh)}, std::nullopt, "/World/Body"));
    scene.assets.push_back(runtime::test::asset_record(kMesh, AssetKind::mesh, 700));
    // Loaded once for all cases. Each case rewrites the cache entry and refreshes again, so it has
    // to set every field an earlier case may have changed.
    load(scene);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::lock_guard lock(state().mutex);
        auto geometry = std::make_shared<MeshGeometry>();
        geometry->bounds_center = {0.0f, 1.0f, 0.0f};
        geometry->bounds_dimensions = {2.0f, 4.0f, 6.0f};
        // A single joint is enough for the geometry to count as skinned when there is no draw
        // metadata.
        geometry->joints.resize(1);
        MeshCacheEntry& entry = mesh_residency().mesh_cache[StableAssetId{kMesh}];
        entry.content_hash = 700;
        entry.geometry = geometry;
        entry.uploaded = c.uploaded;
        // The second case leaves metadata behind in the shared entry, so it is dropped here before
        // the case decides whether to add its own.
        entry.draw_metadata.reset();
        if (c.with_metadata) {
            entry.draw_metadata = std::make_shared<MeshDrawMetadata>();
            entry.draw_metadata->bounds_size = {8.0f, 8.0f, 8.0f};
        }
        // The buffer is registered in every case, also in the one that is not uploaded. There the
        // uploaded flag alone must keep the geometry out of the item.
        RetainedMeshBuffer& buffer = retained_mesh_buffers()[make_retained_mesh_key(kMesh, 700, "")];
        buffer.vertex_buffer.id = 1;
        buffer.vertex_count = 3;
        refresh_view_state_locked(state());
        // The retained buffers are shared by the whole process, so they are emptied as soon as the
        // refresh has used them, before a check can fail.
        retained_mesh_buffers().clear();
        const RenderItem& body = item(3);
        // The item must hold the very geometry object from the cache, not an equal copy.
        EXPECT_EQ(body.mesh_geometry.get(), c.holds_geometry ? geometry.get() : nullptr);
        EXPECT_EQ(body.mesh_geometry_ready, c.holds_geometry);
        EXPECT_EQ(body.mesh_pending, !c.holds_geometry);
        EXPECT_EQ(body.bounds_size, c.bounds_size);
        // The mesh component asks for a proxy of 1, 1, 1. The item's proxy follows the known
        // bounds instead, also while the mesh is still pending.
        EXPECT_EQ(body.proxy_dimensions, c.bounds_size);
        EXPECT_EQ(body.skinned, c.skinned);
    }
}

// Tests the report on its own object and stream, so the limit and the memory of names start from
// nothing and need no scene.
TEST(MeshMaterialReportLines, NamesAreReportedOnceAndAtMost24) {
    std::ostringstream out;
    MeshMaterialReport report;
    report.log_stream = &out;
    // Thirty different names go in, slot0 to slot29, all under one asset id. The limit lets the
    // first 24 through, so the names count and not the id.
    for (int i = 0; i < 30; ++i) report_unresolved_material_slot(report, StableAssetId{7}, "slot" + std::to_string(i), 6);
    report_unresolved_material_slot(report, StableAssetId{7}, "slot0", 6);
    EXPECT_EQ(report.logged_unresolved_names.size(), 24u);
    const std::string lines = out.str();
    // Searching backwards from position 0 can match just at the start, so this checks that the
    // output begins with slot0's line.
    EXPECT_EQ(lines.rfind("[mesh-materials] unresolved id=7 path=slot0 assetKind=6\n", 0), 0u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 24);
    // Empties the stream, so the checks on the counts do not see the lines about names.
    out.str({});
    report_material_slot_counts(report, {});
    EXPECT_EQ(out.str(), "") << "zero counts match the initial summary";
    // The same counts are reported twice and one line is expected, since a summary is printed when
    // it differs from the one before.
    report_material_slot_counts(report, {4, 3, 1});
    report_material_slot_counts(report, {4, 3, 1});
    EXPECT_EQ(out.str(), "[mesh-materials] slots=4 resolved=3 textured=1\n");
}

}  // namespace
}  // namespace tovel::runtime::testing
