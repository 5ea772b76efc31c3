// A live edit brings the view over by what it changed; what it leaves must be
// what a whole refresh of the same world makes, field by field, and every
// pose what a world loaded from the edited scene composes.

#include "engine/assets/tests/asset_record_test_support.hpp"
#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/live_edit_patches.hpp"
#include "engine/interaction/pointer_input.hpp"
#include "engine/interaction/property_preview.hpp"
#include "engine/interaction/selection_state.hpp"
#include "engine/interaction/simulation_state.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/state/frame_demand.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tovel::runtime::testing {
namespace {

using tovel::test::cooked;
using tovel::test::record_of;

// The scene as the authoring side holds it. Each edit goes both into it and
// into the patch it hands back, so a world loaded from it is what the edited
// world must compose.
class SceneModel {
public:
    // Ordered by id, so a snapshot lists its entities in ascending order whatever order they were
    // added in.
    std::map<std::uint64_t, CookedEntity> entities;
    std::vector<CookedAssetBlob> assets;
    WorldSettings world_settings;
    // The revision the edited world should have reached. Each patch moves it on by one, so patches
    // have to be applied in the order they were made, and a patch thrown away leaves the model
    // ahead of the world.
    std::uint64_t revision = 1;

    // Copies the whole model at its current revision. Loading the result gives the world that a
    // correct run of patches must arrive at.
    [[nodiscard]] CookedSceneSnapshot snapshot() const {
        CookedSceneSnapshot out;
        out.revision = revision;
        out.assets = assets;
        out.world_settings = world_settings;
        for (const auto& [id, entity] : entities) out.entities.push_back(entity);
        return out;
    }

    // The base is read before the counter is raised: at revision 1 the patch gets base 1 and
    // revision 2. The other edits call this once each and then add their own change.
    LiveEditPatch next_patch() {
        LiveEditPatch patch;
        patch.base_revision = revision;
        patch.revision = ++revision;
        return patch;
    }

    // An entity holds one record per component type, so a record of the same type is overwritten
    // and any other appended. The entity must exist, as the lookup throws otherwise. The model
    // gets a copy first, because the record is moved into the patch.
    LiveEditPatch set_component(std::uint64_t entity, ComponentRecord record) {
        std::vector<ComponentRecord>& components = entities.at(entity).components;
        const auto same = std::find_if(components.begin(), components.end(),
                                       [&](const ComponentRecord& c) { return c.type_id == record.type_id; });
        if (same == components.end()) {
            components.push_back(record);
        } else {
            *same = record;
        }
        LiveEditPatch patch = next_patch();
        patch.replace_components.push_back({StableEntityId{entity}, std::move(record)});
        return patch;
    }

    // A type the entity does not have leaves the model as it was, but the patch still asks for the
    // deletion. The random test sends such patches.
    LiveEditPatch remove_component(std::uint64_t entity, StableComponentTypeId type) {
        std::erase_if(entities.at(entity).components, [&](const ComponentRecord& c) { return c.type_id == type; });
        LiveEditPatch patch = next_patch();
        patch.delete_components.push_back({StableEntityId{entity}, type});
        return patch;
    }

    // Adds a new entity or replaces one with the same id, components and parent included. Children
    // refer to it by id and are not touched.
    LiveEditPatch put_entity(CookedEntity entity) {
        entities[entity.entity_id.value] = entity;
        LiveEditPatch patch = next_patch();
        patch.replace_entities.push_back(std::move(entity));
        return patch;
    }

    // Sends the whole entity again with just the parent changed. No check is made for cycles: one
    // test closes a cycle on purpose, and the random test has to rule them out itself.
    LiveEditPatch reparent(std::uint64_t entity, std::optional<std::uint64_t> parent) {
        CookedEntity moved = entities.at(entity);
        moved.parent_id = parent ? std::optional(StableEntityId{*parent}) : std::nullopt;
        return put_entity(std::move(moved));
    }

    // Takes out this one entity. Its children stay in the model with a parent id that no longer
    // names anything, and the world is expected to treat them as roots.
    LiveEditPatch remove_entity(std::uint64_t entity) {
        entities.erase(entity);
        LiveEditPatch patch = next_patch();
        patch.delete_entities.push_back(StableEntityId{entity});
        return patch;
    }

    LiveEditPatch set_world_settings(const WorldSettings& settings) {
        world_settings = settings;
        LiveEditPatch patch = next_patch();
        patch.world_settings = settings;
        return patch;
    }

    // The replaced asset moves to the end of the list. An id the model does not hold yet is simply
    // added, which is how a missing material is made later on.
    LiveEditPatch replace_asset(CookedAssetBlob blob) {
        std::erase_if(assets, [&](const CookedAssetBlob& a) { return a.asset_id == blob.asset_id; });
        assets.push_back(blob);
        LiveEditPatch patch = next_patch();
        patch.replace_assets.push_back(std::move(blob));
        return patch;
    }
};

// One scale for all axes and a turn about z keep the composed poses easy to state, while still
// making a child's place depend on its parent's turn and size.
Transform turned(float x, float y, float z, float turn_z, float scale = 1.0f) {
    Transform transform = tovel::test::transform_at(x, y, z);
    transform.rotation = {0.0f, 0.0f, turn_z};
    transform.scale = {scale, scale, scale};
    return transform;
}

RenderShape shape(float size) {
    RenderShape out;
    out.dimensions = {size, size, size};
    return out;
}

// The hash depends on the id, so swapping sound 300 for 301 changes the resource key that is
// counted and not just the id.
CookedAssetBlob sound_asset(std::uint64_t id) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{id};
    blob.kind = AssetKind::sound;
    blob.content_hash = 0x5000 + id;
    return blob;
}

// Just the red channel varies; blue is 0.5 throughout, which is what the checks of previewed
// colours compare against. Texture 0 stands for no texture.
Material coloured(const std::string& name, float red, std::uint64_t texture = 0) {
    Material material;
    material.name = name;
    material.base_color = {red, 0.25f, 0.5f, 1.0f};
    material.base_color_texture_id = StableAssetId{texture};
    return material;
}

// A material drawn in layers, the second's normal map being `texture`.
Material layered(const std::string& name, float red, std::uint64_t texture) {
    // The texture sits in the second layer and not in the material's main slots, so an edit of it
    // is noticed just by code that also looks through the layers.
    Material material = coloured(name, red);
    material.shader_model = "layeredLit";
    material.layers.resize(2);
    material.layers[1].normal_texture_id = StableAssetId{texture};
    return material;
}

// Material 100 is named by path, 102 by its own name alone (drawn in
// layers); 101 is bound by nothing.
std::vector<CookedAssetBlob> material_assets() {
    // Texture 400 is used by material 100 and texture 401 by a layer of 102. Texture 402 is used
    // by no material, so that edits with no effect on the view can be tested, and previews that
    // bring it in.
    return {runtime::test::material_asset(StableAssetId{100}, 0x100, coloured("Red", 0.9f, 400)),
            runtime::test::material_asset(StableAssetId{101}, 0x101, coloured("Blue", 0.1f)),
            runtime::test::material_asset(StableAssetId{102}, 0x102, layered("Green", 0.3f, 401)),
            runtime::test::asset_record(400, AssetKind::texture, 0x400),
            runtime::test::asset_record(401, AssetKind::texture, 0x401),
            runtime::test::asset_record(402, AssetKind::texture, 0x402)};
}

// A root box bound to a material with an arm (playing a sound) holding a
// lamp; a camera that is drawn too; a mesh; an empty group holding a scaled
// box (bound to a material by its name) with a tip.
SceneModel base_scene() {
    // Each test starts from its own copy of this scene. The hierarchy is 1, 2, 3 in one chain and
    // 6, 7, 8 in another, with 4 and 5 alone, so an edit in one chain can be checked for leaving
    // the other as it was.
    SceneModel scene;
    // Sound 300 is played by the arm. Sound 301 is used by nothing until the case that swaps the
    // two.
    scene.assets = {sound_asset(300), sound_asset(301)};
    for (CookedAssetBlob& material : material_assets()) scene.assets.push_back(std::move(material));
    const auto add = [&](std::uint64_t id, std::vector<ComponentRecord> components, std::optional<std::uint64_t> parent,
                         std::string path) {
        scene.entities[id] = cooked(id, std::move(components), parent, std::move(path));
    };
    Name root_name;
    root_name.value = "Root";
    // The material is found by id 100, and the path is what previews of it are keyed by. The box
    // with id 7 below has an empty path, so its previews go by the material's name, "Green".
    add(1,
        {record_of(root_name), record_of(turned(0, 0, 0, 0.3f)), record_of(shape(1)),
         record_of(MaterialBinding{StableAssetId{100}, "/World/Looks/Red"})},
        std::nullopt, "/World/Root");
    AudioSource hum;
    hum.asset_id = StableAssetId{300};
    add(2, {record_of(turned(1, 0, 0, 0.5f)), record_of(shape(0.5f)), record_of(hum)}, 1, "/World/Root/Arm");
    // The lamp is two levels below the root and has no shape: it adds a light item but no render
    // item, and its pose depends on both entities above it.
    add(3, {record_of(turned(0, 1, 0, 0)), record_of(Light{})}, 2, "/World/Root/Arm/Lamp");
    add(4, {record_of(turned(0, 2, 10, 0)), record_of(Camera{}), record_of(shape(0.2f))}, std::nullopt, "/World/Cam");
    // Mesh 200 is not among the assets of this scene. The test that needs its content adds the
    // asset before loading.
    add(5, {record_of(turned(3, 0, 0, 0)), record_of(MeshAsset{StableAssetId{200}, "/World/Ship", {1, 1, 1}})},
        std::nullopt, "/World/Ship");
    // The group has a transform and nothing to draw, so moving it changes no item of its own but
    // does move those of the box and the tip.
    add(6, {record_of(turned(0, 0, -2, 0))}, std::nullopt, "/World/Group");
    add(7, {record_of(turned(1, 1, 1, 0.2f, 2.0f)), record_of(shape(1)), record_of(MaterialBinding{StableAssetId{102}, ""})},
        6, "/World/Group/Box");
    add(8, {record_of(turned(0, 1, 0, 0)), record_of(shape(0.25f))}, 7, "/World/Group/Box/Tip");
    return scene;
}

// Everything a refresh leaves for the renderer and residency.
struct ViewLists {
    // A copy of the view by value, so that it stays as it was while the state is refreshed again.
    // It serves both for comparing and for restoring.
    std::vector<RenderItem> render_items;
    std::unordered_map<StableEntityId, std::size_t> render_item_index;
    std::vector<LightItem> light_items;
    std::unordered_map<StableEntityId, std::size_t> light_item_index;
    std::vector<CameraItem> camera_items;
    std::unordered_map<StableEntityId, std::size_t> camera_item_index;
    RuntimeResourceReferenceCounts frame_resource_references;
    std::unordered_map<std::string, RuntimeResourceKey> script_resource_keys;
    std::string status_kind;
    std::uint64_t view_revision = 0;
    std::size_t pending_mesh_items = 0;
    // Kept only to put a state back, not compared.
    std::unordered_map<StableEntityId, std::vector<std::pair<RuntimeResourceKey, std::uint32_t>>>
        entity_resource_references;
    std::vector<std::pair<RuntimeResourceKey, std::uint32_t>> startup_resource_references;

    // The braces fill the members by position, so this list must keep the order in which they are
    // declared above. Two fields of the same type swapped here would compile and compare the wrong
    // things.
    static ViewLists of(const RuntimeAppState& state) {
        return {state.render_items,        state.render_item_index,          state.light_items,
                state.light_item_index,    state.camera_items,               state.camera_item_index,
                state.frame_resource_references, state.script_resource_keys, state.status_kind,
                state.view_revision,       state.pending_mesh_items,         state.entity_resource_references,
                state.startup_resource_references};
    }
    // Has to cover each field that a refresh rewrites. One left out would keep the refresh's
    // value, and the next edit in a sequence would build on that and not on its own result.
    void put_back(RuntimeAppState& state) const {
        state.render_items = render_items;
        state.render_item_index = render_item_index;
        state.light_items = light_items;
        state.light_item_index = light_item_index;
        state.camera_items = camera_items;
        state.camera_item_index = camera_item_index;
        state.frame_resource_references = frame_resource_references;
        state.script_resource_keys = script_resource_keys;
        state.status_kind = status_kind;
        state.view_revision = view_revision;
        state.pending_mesh_items = pending_mesh_items;
        state.entity_resource_references = entity_resource_references;
        state.startup_resource_references = startup_resource_references;
    }
};

// Reduces a list to its entity ids, so that a difference in order or membership is printed as a
// short list of numbers.
template <class Item>
std::vector<std::uint64_t> entity_order(const std::vector<Item>& items) {
    std::vector<std::uint64_t> order;
    std::transform(items.begin(), items.end(), std::back_inserter(order), [](const Item& i) { return i.entity_id.value; });
    return order;
}

// The order is checked first with a fatal check, which leaves this function before the loop can
// index past a shorter list. After that the items are compared exactly, field by field, with no
// tolerance for rounding.
template <class Item>
void expect_same_items(const std::vector<Item>& edited, const std::vector<Item>& whole, const std::string& what) {
    ASSERT_EQ(entity_order(edited), entity_order(whole)) << what << ": the entities and their order";
    for (std::size_t i = 0; i < edited.size(); ++i) {
        EXPECT_TRUE(edited[i] == whole[i]) << what << ": the item of entity " << edited[i].entity_id.value
                                           << " differs from a whole refresh's";
    }
}

// The tests here share one pattern: load a scene, change it, then hold the resulting view against
// a whole refresh made at the same moment on the same world.
class ViewStateEdits : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        // Frames streaming, so that moves start eases as in a running viewport.
        end_frame_demand(true);
    }
    // Streaming is turned off again so that the setting does not carry over to the next test.
    void TearDown() override {
        end_frame_demand(false);
        InteractionTest::TearDown();
    }

    // Leaves the view as a running viewport has it between frames: refreshed, with nothing marked
    // as waiting. It takes the state mutex after the load, so callers must not hold it.
    void load_scene(const SceneModel& scene) {
        load(scene.snapshot());
        std::lock_guard lock(state().mutex);
        // The frame after a load refreshes the view and clears the flags.
        refresh_view_state_locked(state());
        // With the flags left up, a later change could be covered by a refresh that was already
        // due, and the comparison would no longer test the change itself.
        state().view_state_dirty = false;
        state().simulation_input_pending = false;
    }

    // Holds the view the last change left against a whole refresh of the
    // same world, then puts the view back, so that later changes build on
    // its own results. The state's lock is held.
    void expect_view_of_a_whole_refresh_locked(const std::string& what) {
        // The order of the four steps matters. The edited view is copied before the refresh
        // overwrites it, the refreshed one is copied next, and the first is put back before any
        // check runs. The clock does not move in between, so poses that are easing are taken at
        // the same instant.
        const ViewLists edited = ViewLists::of(state());
        refresh_view_state_locked(state());

        const ViewLists whole = ViewLists::of(state());
        edited.put_back(state());

        expect_same_items(edited.render_items, whole.render_items, what + ", render items");
        expect_same_items(edited.light_items, whole.light_items, what + ", light items");
        expect_same_items(edited.camera_items, whole.camera_items, what + ", camera items");
        EXPECT_EQ(edited.render_item_index, whole.render_item_index) << what;
        EXPECT_EQ(edited.light_item_index, whole.light_item_index) << what;
        EXPECT_EQ(edited.camera_item_index, whole.camera_item_index) << what;
        EXPECT_EQ(edited.frame_resource_references, whole.frame_resource_references) << what << ", resource counts";
        EXPECT_EQ(edited.script_resource_keys, whole.script_resource_keys) << what;
        EXPECT_EQ(edited.status_kind, whole.status_kind) << what;
        EXPECT_EQ(edited.pending_mesh_items, whole.pending_mesh_items) << what << ": the items waiting for a mesh";
        // The refresh is expected to leave the view's revision number alone when the world has not
        // changed, so the two numbers must agree as well.
        EXPECT_EQ(edited.view_revision, whole.view_revision) << what;
    }

    // Another client's drag of `entity`, its preview number `sequence`.
    void drag_by_another_client(const SceneModel& scene, std::uint64_t entity, std::uint64_t sequence) {
        // The session name comes from the entity, so repeated calls for one entity continue the
        // same drag. Sequence 1 puts it at x = 2 and sequence 2 at x = 4. The mutex is taken here,
        // so the caller must not hold it.
        AuthoringPreviewPatch preview;
        preview.session_id = "drag-" + std::to_string(entity);
        preview.source_client_id = "runtime-B";
        // The preview is based on the model's revision, so the model and the world have to be at
        // the same one when this is called.
        preview.base_revision = scene.revision;
        preview.sequence = sequence;
        preview.phase = AuthoringPreviewPhase::update;
        preview.replace_components.push_back(
            {StableEntityId{entity}, transform_record(2.0f * static_cast<float>(sequence), 1, 0, 0.1f)});
        std::lock_guard lock(state().mutex);
        ASSERT_TRUE(apply_authoring_preview_locked(state(), preview, PreviewApplySource::remote));
    }

    // Applies the patch the way the runtime stream does, then holds what it
    // left against a whole refresh of the same world and its poses against a
    // world loaded from the scene; puts the edited view back afterwards, so
    // a sequence of edits builds on its own results.
    void apply_and_compare(const LiveEditPatch& patch, const SceneModel& scene, const std::string& what) {
        // The lock covers the patch and the comparison, so nothing can move the view between them.
        // The scene passed in must already contain the edit, as it is the source of the expected
        // world.
        std::lock_guard lock(state().mutex);
        ASSERT_TRUE(apply_live_edit_patch_locked(state(), patch)) << what;
        expect_view_of_a_whole_refresh_locked(what);

        // A second world is built from the model with the simulation switched off before the load,
        // so that its poses are the authored ones and nothing has moved them.
        RuntimeWorld loaded;
        loaded.set_simulation_enabled(false);
        loaded.load_snapshot(scene.snapshot());
        const RuntimeRegistry& registry = state().world.entity_registry;
        // Fatal, because the loop looks up each id in both worlds.
        ASSERT_EQ(registry.entity_ids(), loaded.entity_registry.entity_ids()) << what;
        for (const StableEntityId id : registry.entity_ids()) {
            const auto pose = registry.runtime_transform(id);
            const auto expected = loaded.entity_registry.runtime_transform(id);
            ASSERT_EQ(pose.has_value(), expected.has_value()) << what << ", entity " << id.value;
            // An entity without a transform has no pose in either world, and the check above has
            // already made sure that both agree on that.
            if (!pose) continue;
            for (int i = 0; i < 3; ++i) {
                // Poses get a tolerance, unlike the view items: here two worlds that reached the
                // pose by different steps are compared, so the last bits may differ.
                EXPECT_NEAR(pose->translation[i], expected->translation[i], 1e-5f) << what << ", entity " << id.value;
                EXPECT_NEAR(pose->scale[i], expected->scale[i], 1e-5f) << what << ", entity " << id.value;
            }
            for (int i = 0; i < 4; ++i) {
                // The quaternion is compared number by number. The same turn written with all
                // signs reversed would count as a difference.
                EXPECT_NEAR(pose->rotation[i], expected->rotation[i], 1e-5f) << what << ", entity " << id.value;
            }
        }
    }
};

// The edit receives the model by reference and changes it while it makes the patch, so one call
// yields both what is sent to the world and what the world must become.
struct EditCase {
    const char* name;
    std::function<LiveEditPatch(SceneModel&)> edit;
};

TEST_F(ViewStateEdits, EachKindOfEditLeavesWhatAWholeRefreshMakes) {
    // Same id and same content hash, 0x100, as the red material already loaded, but no payload. It
    // tests a replacement that the hash alone would not reveal as a change.
    CookedAssetBlob material;
    material.asset_id = StableAssetId{100};
    material.kind = AssetKind::material;
    material.content_hash = 0x100;
    Name viewer;
    viewer.value = "Viewer";
    Camera narrow;
    narrow.fov_degrees = 30.0f;
    narrow.near_clip = 0.5f;
    narrow.far_clip = 50.0f;
    AudioSource other_sound;
    other_sound.asset_id = StableAssetId{301};
    Light bright;
    bright.intensity = 4.0f;
    const std::vector<EditCase> cases = {
        {"a leaf's transform", [](SceneModel& s) { return s.set_component(3, record_of(turned(0, 2, 0, 0.1f))); }},
        {"a parent's transform, which carries its children",
         [](SceneModel& s) { return s.set_component(1, record_of(turned(5, 0, 1, 0.7f, 1.5f))); }},
        {"an empty group's transform", [](SceneModel& s) { return s.set_component(6, record_of(turned(0, 3, 0, 0))); }},
        {"a prim added under a parent",
         [](SceneModel& s) {
             // The new box goes under the arm, so its pose has to be composed through two parents
             // from its first appearance.
             return s.put_entity(cooked(9, {record_of(turned(0, 0, 1, 0)), record_of(shape(0.3f))}, 2, "/World/Root/Arm/New"));
         }},
        {"a prim added after the others", [](SceneModel& s) {
             // The id is far larger than the others, so the entity comes last in the model's order
             // and its item is expected at the end of the list.
             return s.put_entity(cooked(0x00ff'0000'0000'0000, {record_of(turned(2, 2, 2, 0)), record_of(shape(1))},
                                        std::nullopt, "/World/Late"));
         }},
        {"a leaf removed", [](SceneModel& s) { return s.remove_entity(8); }},
        {"a parent removed, its children left as roots", [](SceneModel& s) { return s.remove_entity(2); }},
        {"a prim reparented", [](SceneModel& s) { return s.reparent(7, 1); }},
        {"a prim made a root", [](SceneModel& s) { return s.reparent(2, std::nullopt); }},
        {"a light added", [&](SceneModel& s) { return s.set_component(8, record_of(bright)); }},
        {"a light changed", [&](SceneModel& s) { return s.set_component(3, record_of(bright)); }},
        {"a light removed", [](SceneModel& s) { return s.remove_component(3, component_type_id_of<Light>()); }},
        {"a render shape removed",
         [](SceneModel& s) { return s.remove_component(7, component_type_id_of<RenderShape>()); }},
        {"a render shape added to an empty group", [](SceneModel& s) { return s.set_component(6, record_of(shape(2))); }},
        {"a transform removed above a lamp",
         [](SceneModel& s) { return s.remove_component(2, component_type_id_of<Transform>()); }},
        {"a material binding changed",
         [](SceneModel& s) {
             // Material 101 is in the scene but was bound by nothing, so this edit is the first to
             // make the view need it.
             return s.set_component(7, record_of(MaterialBinding{StableAssetId{101}, "/World/Looks/Blue"}));
         }},
        {"a mesh asset swapped",
         [](SceneModel& s) { return s.set_component(5, record_of(MeshAsset{StableAssetId{201}, "/World/Ship", {2, 1, 1}})); }},
        {"a sound swapped", [&](SceneModel& s) { return s.set_component(2, record_of(other_sound)); }},
        {"a sound removed", [](SceneModel& s) { return s.remove_component(2, component_type_id_of<AudioSource>()); }},
        {"a name changed", [&](SceneModel& s) { return s.set_component(4, record_of(viewer)); }},
        {"a camera's lens changed", [&](SceneModel& s) { return s.set_component(4, record_of(narrow)); }},
        {"a material asset replaced by one without a payload", [&](SceneModel& s) { return s.replace_asset(material); }},
        {"a material's value changed",
         [](SceneModel& s) {
             return s.replace_asset(runtime::test::material_asset(StableAssetId{100}, 0x1100, coloured("Red", 0.2f, 400)));
         }},
        {"a material bound by its name changed",
         [](SceneModel& s) {
             // The new version has no layers and no texture, so the change also takes away the use
             // of texture 401.
             return s.replace_asset(runtime::test::material_asset(StableAssetId{102}, 0x1102, coloured("Green", 0.6f)));
         }},
        {"a material's texture taken away",
         [](SceneModel& s) {
             return s.replace_asset(runtime::test::material_asset(StableAssetId{100}, 0x2100, coloured("Red", 0.9f)));
         }},
        {"a material nothing draws with changed",
         [](SceneModel& s) {
             return s.replace_asset(runtime::test::material_asset(StableAssetId{101}, 0x1101, coloured("Blue", 0.7f)));
         }},
        {"a bound material deleted",
         [](SceneModel& s) {
             // The model has no call for deleting an asset, so the case does both halves by hand.
             // The binding on the root stays and now names a material that is gone.
             std::erase_if(s.assets, [](const CookedAssetBlob& a) { return a.asset_id == StableAssetId{100}; });
             LiveEditPatch patch = s.next_patch();
             patch.delete_assets.push_back(StableAssetId{100});
             return patch;
         }},
        {"a material made where a binding named one missing",
         [](SceneModel& s) {
             // Two edits are folded into one patch. They move the model from revision 1 to 2 and
             // from 2 to 3, so the combined patch has base 1 and revision 3, and a jump of two
             // revisions must be accepted.
             LiveEditPatch bound = s.set_component(8, record_of(MaterialBinding{StableAssetId{103}, "/World/Looks/Late"}));
             LiveEditPatch made = s.replace_asset(runtime::test::material_asset(StableAssetId{103}, 0x103, coloured("Late", 0.4f)));
             // The base is taken from the first edit. With its own base of 2 the patch would not
             // fit the world, which is still at revision 1.
             made.base_revision = bound.base_revision;
             made.replace_components = bound.replace_components;
             return made;
         }},
        {"a sound's asset made again",
         [](SceneModel& s) {
             CookedAssetBlob hum = sound_asset(300);
             // Just the hash changes, and with it the key under which the sound's reference is
             // counted.
             hum.content_hash = 0x6300;
             return s.replace_asset(hum);
         }},
        {"a texture a material draws with made again",
         [](SceneModel& s) { return s.replace_asset(runtime::test::asset_record(400, AssetKind::texture, 0x1400)); }},
        {"the world's settings changed",
         [](SceneModel& s) {
             // The settings belong to no entity, so the case checks that the view still matches
             // when a patch names neither entities nor assets.
             WorldSettings settings;
             settings.background_color = {0.5f, 0.1f, 0.1f};
             settings.shadows_enabled = false;
             settings.ambient_occlusion_enabled = true;
             return s.set_world_settings(settings);
         }},
        {"the world's settings changed with a material's value",
         [](SceneModel& s) {
             WorldSettings settings;
             settings.ambient_color = {0.4f, 0.4f, 0.2f};
             LiveEditPatch patch = s.set_world_settings(settings);
             LiveEditPatch material =
                 s.replace_asset(runtime::test::material_asset(StableAssetId{100}, 0x3100, coloured("Red", 0.3f, 400)));
             // Folded in the opposite direction to the case above: the first patch is kept with
             // base 1 and takes revision 3 from the second. Otherwise the world would stop at 2
             // while the model stands at 3.
             patch.revision = material.revision;
             patch.replace_assets = material.replace_assets;
             return patch;
         }},
        {"a texture a material's layer draws with made again",
         [](SceneModel& s) { return s.replace_asset(runtime::test::asset_record(401, AssetKind::texture, 0x1401)); }},
        {"a texture nothing draws with made again",
         [](SceneModel& s) { return s.replace_asset(runtime::test::asset_record(402, AssetKind::texture, 0x1402)); }},
        {"a texture a material draws with made a material",
         [](SceneModel& s) {
             // The id stays and the asset's kind changes. The red material still names 400 as its
             // texture, which now leads to something that is no texture.
             return s.replace_asset(runtime::test::material_asset(StableAssetId{400}, 0x1400, coloured("Map", 0.4f)));
         }},
        {"a material made a texture",
         [](SceneModel& s) { return s.replace_asset(runtime::test::asset_record(102, AssetKind::texture, 0x1102)); }},
        {"a prim removed and made again under another parent in one patch",
         [](SceneModel& s) {
             // One patch both deletes entity 2 and carries it again under the group. The model
             // holds it under 6, so the deletion has to take effect before the replacement. The
             // lamp keeps 2 as its parent throughout.
             LiveEditPatch patch = s.reparent(2, 6);
             patch.delete_entities.push_back(StableEntityId{2});
             return patch;
         }},
        {"a parent cycle closed", [](SceneModel& s) { return s.reparent(6, 8); }},
    };
    // Each case loads its own scene, so no case depends on the one before it. The last one puts
    // the group under its own grandchild, 6 below 8 below 7 below 6, and the edited world must
    // treat the cycle as a loaded one does.
    for (const EditCase& edit : cases) {
        SceneModel scene = base_scene();
        load_scene(scene);
        // The edit has to run before the comparison, since it also brings the model up to the
        // state to compare against.
        const LiveEditPatch patch = edit.edit(scene);
        apply_and_compare(patch, scene, edit.name);
    }
}

// What came before an edit (a reset, a run of the simulation, a preview laid
// over the view, a refused patch) must not show through what it leaves.
TEST_F(ViewStateEdits, EditsAfterOtherChangesLeaveWhatAWholeRefreshMakes) {
    // A case has two halves: something that happens to the running world first, then the edit
    // whose result is checked. If the first half changes the model too, the edit builds on that.
    struct HistoryCase {
        const char* name;
        // Runs with the state mutex free, as the host's calls do.
        std::function<void(SceneModel&)> before;
        std::function<LiveEditPatch(SceneModel&)> edit;
    };
    // The root carries the arm and the lamp with it, so anything left over from before would show
    // in three poses. The values are the same as in the drag that one case commits.
    const auto move_root = [](SceneModel& s) { return s.set_component(1, transform_record(4, 0, 0, 0.2f)); };

    // Stands for the frame between two host calls. It takes the mutex, so the cases close their
    // own lock before they call it.
    const auto frame = [] {
        std::lock_guard lock(state().mutex);
        refresh_view_state_locked(state());
        state().view_state_dirty = false;
    };
    const std::vector<HistoryCase> cases = {
        {"a game reset",
         [&](SceneModel&) {
             {
                 std::lock_guard lock(state().mutex);
                 reset_game_locked(state(), false);
             }
             frame();
         },
         move_root},
        {"a play and a stop",
         [&](SceneModel&) {
             // The call to the host interface is made without the lock, then three ticks run under
             // it, so the simulation has really advanced before the stop.
             varev_renderer_set_simulation_state(true, false);
             {
                 std::lock_guard lock(state().mutex);
                 for (int tick = 0; tick < 3; ++tick) state().world.tick(1.0f / 60.0f);
                 refresh_view_state_locked(state());
             }
             varev_renderer_set_simulation_state(false, true);
             frame();
         },
         move_root},
        {"a colour preview on another prim",
         [&](SceneModel&) {
             // The colour is on the tip, in the chain that the edit does not touch. The edit must
             // keep the preview showing there.
             varev_renderer_property_preview("/World/Group/Box/Tip", "RenderShape", "color", "0.1,0.2,0.3", false);
             frame();
         },
         move_root},
        {"another client's move of the root, released by its commit",
         [&](SceneModel& s) {
             AuthoringPreviewPatch preview;
             preview.session_id = "drag";
             preview.source_client_id = "runtime-B";
             preview.base_revision = s.revision;
             preview.sequence = 1;
             preview.phase = AuthoringPreviewPhase::update;
             // The drag shows the very transform that the edit later commits. The commit ends the
             // drag without a change of target, and no remains of the easing may be left in the
             // poses.
             preview.replace_components.push_back({StableEntityId{1}, transform_record(4, 0, 0, 0.2f)});
             {
                 std::lock_guard lock(state().mutex);
                 ASSERT_TRUE(apply_authoring_preview_locked(state(), preview, PreviewApplySource::remote));
             }
             frame();
             // The clock moves on and the poses are laid again, so the root is shown part of the
             // way through or at the end of its ease when the commit comes.
             now_ += 50ms;
             std::lock_guard lock(state().mutex);
             refresh_runtime_transforms_locked(state());
         },
         move_root},
        {"another client's drag of the root, still shown while its arm's lamp is edited",
         [&](SceneModel& s) {
             // The drag is still open when the lamp is edited. The lamp hangs below the dragged
             // root, so its item has to follow the dragged pose, while the world's own pose must
             // stay the authored one.
             drag_by_another_client(s, 1, 1);
             frame();
             now_ += 30ms;
             std::lock_guard lock(state().mutex);
             refresh_runtime_transforms_locked(state());
         },
         [](SceneModel& s) { return s.set_component(3, transform_record(0, 3, 0)); }},
        {"another client's drag of a group, moved on since the last frame, while a box elsewhere is edited",
         [&](SceneModel& s) {
             drag_by_another_client(s, 6, 1);
             frame();
             now_ += 20ms;
             // A second move arrives after the last frame: the view was made for x = 2 while the
             // drag now heads for x = 4. The edit of the camera must bring the dragged items up to
             // date as well, though it does not concern them.
             drag_by_another_client(s, 6, 2);
             now_ += 20ms;
         },
         [](SceneModel& s) { return s.set_component(4, transform_record(1, 2, 3)); }},
        {"another client's drag of a group, its frames laying every pose again, while a box elsewhere is edited",
         [&](SceneModel& s) {
             // A turn of the lamp that normalising its quaternion changes
             // in the last bit: the frames' poses must be the refresh's.
             Transform arm = turned(1, 0, 0, 0.5f);
             // A turn about two axes in place of the plain turn about z used elsewhere, chosen for
             // how its quaternion rounds.
             arm.rotation = {1.65f, 0.0f, 0.5f};
             {
                 std::lock_guard lock(state().mutex);
                 // The set-up is itself a real edit. It goes through the model too, so both sides
                 // reach revision 2 before the drag is based on that number.
                 ASSERT_TRUE(apply_live_edit_patch_locked(state(), s.set_component(2, record_of(arm))));
                 const Quat turn = state().light_items[state().light_item_index.at(StableEntityId{3})].rotation;
                 // Guards the case itself. If a change in the maths made this turn already normal
                 // to the last bit, the case would pass without testing anything, so it fails here
                 // instead.
                 ASSERT_NE(normalize_quat(turn), turn) << "the case needs a turn that normalising changes";
             }
             drag_by_another_client(s, 6, 1);
             frame();
             now_ += 20ms;
             std::lock_guard lock(state().mutex);
             refresh_runtime_transforms_locked(state());
         },
         [](SceneModel& s) { return s.set_component(4, transform_record(1, 2, 3)); }},
        {"another client's drag of a group, while a prim is moved into it",
         [&](SceneModel& s) {
             // The lamp is then moved below the tip, which hangs below the dragged group. It must
             // take on the dragged pose at once, although the drag began before it belonged there.
             drag_by_another_client(s, 6, 1);
             frame();
         },
         [](SceneModel& s) { return s.reparent(3, 8); }},
        {"a texture previewed on a material, which is then made again",
         [&](SceneModel&) {
             // Texture 402 is used by no material in the scene, just through this preview. A
             // search through the stored materials alone would miss that the root draws with it.
             varev_renderer_property_preview("/World/Looks/Red", "Material", "baseColorTexture", "402", false);
             frame();
         },
         [](SceneModel& s) { return s.replace_asset(runtime::test::asset_record(402, AssetKind::texture, 0x1402)); }},
        {"a refused patch",
         [&](SceneModel& s) {
             // The base is five revisions ahead of the world, so the patch has to be refused. The
             // model is left alone, so the edit that follows still fits.
             LiveEditPatch stale;
             stale.base_revision = s.revision + 5;
             stale.revision = s.revision + 6;
             // If any part of the refused patch were applied, the box would sit at x = 9 and the
             // comparison with the loaded world would fail.
             stale.replace_components.push_back({StableEntityId{7}, transform_record(9)});
             std::lock_guard lock(state().mutex);
             EXPECT_FALSE(apply_live_edit_patch_locked(state(), stale));
         },
         move_root},
    };
    for (const HistoryCase& history : cases) {
        SceneModel scene = base_scene();
        load_scene(scene);
        // Called without the lock, since several cases use host calls or helpers that take it.
        history.before(scene);
        // A fatal check inside the callback leaves just the callback, so the test has to ask for
        // it here before it goes on with a half-prepared world.
        if (HasFatalFailure()) return;
        const LiveEditPatch patch = history.edit(scene);
        apply_and_compare(patch, scene, std::string("after ") + history.name);
    }
}

// A value previewed on an entity (as a drag in the inspector sends it)
// remakes that entity's items; set and then cleared, each view is the one a
// whole refresh makes, and the previewed value shows.
TEST_F(ViewStateEdits, PropertyPreviewsLeaveWhatAWholeRefreshMakes) {
    // The path names an entity for component values, and a material by path or by name for
    // material values.
    struct PreviewCase {
        const char* path;
        const char* component;
        const char* property;
        const char* value;
    };
    // Besides plain values the list has some that find nothing: a collider size on a group that
    // has no rigid body, a binding to a path no asset here was made for, and a colour for a
    // material that nothing names. These must leave the view consistent too.
    const std::vector<PreviewCase> cases = {
        {"/World/Group/Box", "RenderShape", "color", "0.1,0.2,0.3"},
        {"/World/Group/Box", "RenderShape", "dimensions", "2,3,4"},
        {"/World/Root", "MaterialBinding", "material", "/World/Looks/Other"},
        {"/World/Root/Arm/Lamp", "Light", "color", "1,0,0"},
        {"/World/Root/Arm/Lamp", "Light", "intensity", "7"},
        {"/World/Root/Arm/Lamp", "Light", "range", "3"},
        {"/World/Ship", "MeshAsset", "proxyDimensions", "5,5,5"},
        {"/World/Group", "RigidBody", "colliderDimensions", "1,1,1"},
        {"/World/Looks/Red", "Material", "baseColor", "0.1,0.2,0.3"},
        {"/World/Looks/Red", "Material", "roughness", "0.5"},
        {"Green", "Material", "baseColor", "0.4,0.5,0.6"},
        {"/World/Looks/Nothing", "Material", "baseColor", "1,1,1"},
    };
    // One scene serves all cases, because each case clears its preview before the next one starts.
    SceneModel scene = base_scene();
    load_scene(scene);
    for (const PreviewCase& c : cases) {
        const std::string what = std::string(c.component) + "." + c.property + " on " + c.path;
        // First the value is set, then cleared. The clearing pass also checks that nothing of the
        // preview stays behind in the items.
        for (const bool clear : {false, true}) {
            // The host call runs before the lock is taken, and the lock is released at the end of
            // each pass.
            varev_renderer_property_preview(c.path, c.component, c.property, c.value, clear);
            std::lock_guard lock(state().mutex);
            // A material's value shows from the next frame.
            refresh_view_for_frame_locked(state());
            expect_view_of_a_whole_refresh_locked(what + (clear ? ", cleared" : ", previewed"));
        }
    }
    // Runs a frame and reads the colour the entity is drawn with. An entity without an item gives
    // all zeros, which fails the check without reading outside the list.
    const auto drawn_colour = [&](std::uint64_t entity) {
        std::lock_guard lock(state().mutex);
        refresh_view_for_frame_locked(state());
        const auto item = state().render_item_index.find(StableEntityId{entity});
        return item == state().render_item_index.end() ? std::array<float, 4>{}
                                                       : state().render_items[item->second].material.base_color;
    };
    // The comparisons above would also pass if a preview were ignored by edit and refresh alike.
    // These checks look at the value itself: 0.3, 0.7 and 0.8 in the blue channel, where both
    // materials have 0.5 of their own.
    varev_renderer_property_preview("/World/Group/Box/Tip", "RenderShape", "color", "0.1,0.2,0.3", false);
    EXPECT_FLOAT_EQ(drawn_colour(8)[2], 0.3f) << "the previewed colour is drawn";
    varev_renderer_property_preview("/World/Looks/Red", "Material", "baseColor", "0.1,0.2,0.7", false);
    EXPECT_FLOAT_EQ(drawn_colour(1)[2], 0.7f) << "a material's previewed colour is drawn by what is bound to it by path";
    varev_renderer_property_preview("Green", "Material", "baseColor", "0.1,0.2,0.8", false);
    EXPECT_FLOAT_EQ(drawn_colour(7)[2], 0.8f) << "and by what is bound to it with no path, by its name";
}

// A mesh's asset made again: the items drawing it show its new bounds, and
// the others are left as they were.
TEST_F(ViewStateEdits, AMeshMadeAgainRemakesTheItemsDrawingIt) {
    SceneModel scene = base_scene();
    // The ship, entity 5, already names mesh 200. Adding the asset before the load gives the item
    // real bounds of 1, 2, 3 to start from.
    CookedAssetBlob mesh = runtime::test::asset_record(200, AssetKind::mesh, 0x200);
    mesh.mesh_bounds_dimensions = {1.0f, 2.0f, 3.0f};
    scene.assets.push_back(mesh);
    load_scene(scene);
    // The hash and the bounds change together, so the check can tell an item remade from the new
    // asset from one that just took over part of it.
    mesh.content_hash = 0x1200;
    mesh.mesh_bounds_dimensions = {4.0f, 5.0f, 6.0f};
    const LiveEditPatch patch = scene.replace_asset(mesh);
    // The lock is held to the end, because the item is read by reference and compared with a copy
    // taken before the patch.
    std::lock_guard lock(state().mutex);
    const ViewLists before = ViewLists::of(state());
    ASSERT_TRUE(apply_live_edit_patch_locked(state(), patch));
    // The position is looked up after the patch and then also used to skip the ship in the older
    // list. That works because the patch adds and removes no entity, so the items keep their
    // places.
    const auto index = state().render_item_index.at(StableEntityId{5});
    const RenderItem& ship = state().render_items[index];
    EXPECT_EQ(ship.mesh_content_hash, 0x1200u);
    EXPECT_EQ(ship.bounds_size, (Vec3{4.0f, 5.0f, 6.0f})) << "the new mesh's bounds";
    for (std::size_t i = 0; i < before.render_items.size(); ++i) {
        if (i == index) continue;
        EXPECT_TRUE(state().render_items[i] == before.render_items[i])
            << "entity " << before.render_items[i].entity_id.value << " draws no mesh and keeps its item";
    }
}

// While another client's drag moves a group, a value previewed on a prim
// elsewhere, and the next frame, leave what a whole refresh makes: the
// dragged prims show where the drag is now.
TEST_F(ViewStateEdits, PreviewsAndFramesDuringADragLeaveWhatAWholeRefreshMakes) {
    SceneModel scene = base_scene();
    load_scene(scene);
    // Drags the group, which moves the box and the tip. Both later previews are on things in the
    // other chain, so their own items have nothing to do with the drag.
    drag_by_another_client(scene, 6, 1);
    {
        std::lock_guard lock(state().mutex);
        refresh_view_for_frame_locked(state());
    }
    // The clock moves, the drag takes its second step, and the clock moves again with no frame
    // between. The view now lags behind the drag when the first preview arrives.
    now_ += 20ms;
    drag_by_another_client(scene, 6, 2);
    now_ += 5ms;
    varev_renderer_property_preview("/World/Root/Arm/Lamp", "Light", "intensity", "3", false);
    {
        // No frame is run before this comparison. The call that stores the light's value must by
        // itself leave the dragged items at their present poses.
        std::lock_guard lock(state().mutex);
        expect_view_of_a_whole_refresh_locked("a light's value previewed during the drag");
    }
    now_ += 5ms;
    varev_renderer_property_preview("/World/Looks/Red", "Material", "baseColor", "0,0,1", false);
    // This preview is on a material, whose value shows with a frame. The frame has to remake the
    // root for its colour and move the dragged items in the same pass.
    std::lock_guard lock(state().mutex);
    refresh_view_for_frame_locked(state());
    expect_view_of_a_whole_refresh_locked("a frame after a material's value previewed during the drag");
}

// A material's previews and the bindings previewed go with a new material:
// what drew with them is remade with the patch.
TEST_F(ViewStateEdits, PreviewsDroppedByANewMaterialLeaveWhatAWholeRefreshMakes) {
    // Replaces the material that the root draws with, under a new hash.
    const auto new_red = [](SceneModel& s) {
        return s.replace_asset(runtime::test::material_asset(StableAssetId{100}, 0x3100, coloured("Red", 0.5f, 400)));
    };
    // Replaces a material that nothing is bound to. An item that changes after this patch does so
    // just because a preview was dropped.
    const auto new_unused = [](SceneModel& s) {
        return s.replace_asset(runtime::test::material_asset(StableAssetId{101}, 0x3101, coloured("Blue", 0.5f)));
    };
    struct DropCase {
        const char* name;
        // A list, so that a case can lay several previews before its edit. Each one is set and
        // left for the edit to remove.
        std::vector<std::array<const char*, 4>> previews;  // path, component, property, value
        std::function<LiveEditPatch(SceneModel&)> edit;
    };
    // The second and third cases replace the unused blue material while the preview is on
    // something else: the green one, or the ship's binding. Their items must be remade although
    // the patch names neither.
    const std::vector<DropCase> cases = {
        {"a colour previewed on the material made again", {{"/World/Looks/Red", "Material", "baseColor", "0,1,0"}}, new_red},
        {"a colour previewed on a material another one's edit drops",
         {{"Green", "Material", "baseColor", "0,0,1"}},
         new_unused},
        {"a binding previewed", {{"/World/Ship", "MaterialBinding", "material", "/World/Looks/Red"}}, new_unused},
        {"a colour previewed, and shown by no frame yet", {{"/World/Looks/Red", "Material", "metallic", "1"}}, new_red},
    };
    for (const DropCase& c : cases) {
        SceneModel scene = base_scene();
        load_scene(scene);
        for (const auto& [path, component, property, value] : c.previews) {
            varev_renderer_property_preview(path, component, property, value, false);
        }
        // The case's name decides the flow here. The one whose name contains "no frame" skips the
        // frame, so its preview is still waiting when the patch arrives. Rewording that name would
        // quietly turn it into an ordinary case.
        if (std::string(c.name).find("no frame") == std::string::npos) {
            std::lock_guard lock(state().mutex);
            refresh_view_for_frame_locked(state());
        }
        // The model is passed by reference, so the comparison sees the scene with the edit in it,
        // in whichever order the arguments are worked out.
        apply_and_compare(c.edit(scene), scene, c.name);
    }
}

// Random edits of the same kinds, one after another on one world, the clock
// moving between them so that eases start, run and end on the way.
TEST_F(ViewStateEdits, RandomSequencesLeaveWhatAWholeRefreshMakes) {
    // The seeds are fixed, so a failure can be run again, and the seed and step in the message say
    // which edit it was. Each seed starts from a fresh scene.
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        SceneModel scene = base_scene();
        load_scene(scene);
        // Above the ids of the base scene, and raised with each addition. An id is not used twice,
        // so a child whose parent was removed cannot find itself under a newcomer.
        std::uint64_t next_id = 20;
        // With true it gives some entity, with false it gives none about one time in four, which
        // serves as the choice of a root. An empty scene gives none in both cases.
        const auto pick = [&](bool any_entity) -> std::optional<std::uint64_t> {
            if (scene.entities.empty()) return std::nullopt;
            std::vector<std::uint64_t> ids;
            for (const auto& [id, entity] : scene.entities) ids.push_back(id);
            if (!any_entity && random() % 4 == 0) return std::nullopt;
            return ids[random() % ids.size()];
        };
        // Walks from the entity up through its parents and says whether it meets the ancestor; an
        // entity counts as below itself. It ends at a root or at a parent that was removed. It
        // relies on the scene having no cycle, which the reparent step keeps true.
        const auto below = [&](std::uint64_t ancestor, std::uint64_t entity) {
            for (std::optional<std::uint64_t> current = entity; current;) {
                if (*current == ancestor) return true;
                const auto found = scene.entities.find(*current);
                if (found == scene.entities.end() || !found->second.parent_id) return false;
                current = found->second.parent_id->value;
            }
            return false;
        };
        // Gives steps of 0.5 from -5 to 5: a remainder of 0 leads to -5 and 20 leads to 5. The
        // number is made signed before 10 is taken away, as the generator's values are unsigned.
        const auto coordinate = [&] { return static_cast<float>(static_cast<int>(random() % 21) - 10) * 0.5f; };
        for (int step = 0; step < 60; ++step) {
            // Drawn before the kind of edit is known, so it uses up random numbers even in steps
            // that have no use for a target.
            const std::optional<std::uint64_t> target = pick(true);
            // Stays empty when a step does not fit the scene or does its own checking, and such a
            // step is left before the comparison below.
            std::optional<LiveEditPatch> patch;
            std::string what;
            // Twelve equally likely outcomes. Moves have two of them, and 7 has no label of its
            // own, so it ends in the default branch and binds a material.
            switch (random() % 12) {
                case 0:
                case 1:
                    if (!target) break;
                    what = "move";
                    patch = scene.set_component(*target, record_of(turned(coordinate(), coordinate(), coordinate(),
                                                                          coordinate() * 0.1f)));
                    break;
                case 2: {
                    const std::uint64_t id = next_id++;
                    const std::optional<std::uint64_t> parent = pick(false);
                    what = "add";
                    patch = scene.put_entity(cooked(id, {record_of(turned(coordinate(), 0, 0, 0)), record_of(shape(1))},
                                                    parent, "/World/Added_" + std::to_string(id)));
                    break;
                }
                case 3:
                    // With fewer than four entities nothing is removed, so the scene does not run
                    // empty and later steps have targets.
                    if (!target || scene.entities.size() < 4) break;
                    what = "remove";
                    patch = scene.remove_entity(*target);
                    break;
                case 4: {
                    const std::optional<std::uint64_t> parent = pick(false);
                    // Refuses a parent that is the target itself or lies below it. With 6 as the
                    // target and 8 as the parent the walk goes 8, 7, 6 and finds the target, so
                    // the step is skipped.
                    if (!target || (parent && below(*target, *parent))) break;
                    what = "reparent";
                    patch = scene.reparent(*target, parent);
                    break;
                }
                case 5:
                    if (!target) break;
                    what = "light";
                    // Half the time the light is set and half the time removed, without asking
                    // whether there was one. Setting an equal light again and removing an absent
                    // one are therefore part of the test.
                    patch = random() % 2 == 0 ? scene.set_component(*target, record_of(Light{}))
                                              : scene.remove_component(*target, component_type_id_of<Light>());
                    break;
                case 6:
                    if (!target) break;
                    what = "shape";
                    // The size comes from the same range as the positions, so a shape can also get
                    // a size of zero or below, and the view must still match.
                    patch = random() % 2 == 0 ? scene.set_component(*target, record_of(shape(coordinate())))
                                              : scene.remove_component(*target, component_type_id_of<RenderShape>());
                    break;
                case 8: {
                    const std::uint64_t material = 100 + random() % 3;
                    what = "material value";
                    // Material 102 keeps the name "Green", since the box is bound to it without a
                    // path and its previews are found by that name. Texture 400 comes and goes at
                    // random, and the layers of 102 are lost with its first replacement.
                    Material value = coloured(material == 102 ? "Green" : "M" + std::to_string(material),
                                              coordinate() * 0.1f, random() % 2 == 0 ? 400 : 0);
                    // The step is part of the hash, so a replacement has a different hash from any
                    // earlier one in the same run.
                    patch = scene.replace_asset(runtime::test::material_asset(StableAssetId{material},
                                                                              0x9000 + step, value));
                    break;
                }
                case 9: {
                    // The first key is the path that the default branch binds with, the second the
                    // root's own, and the third the name used where there is no path.
                    static const char* const keys[] = {"/World/Looks/M", "/World/Looks/Red", "Green"};
                    const std::string value = std::to_string(coordinate() * 0.1f) + ",0.5,0.5";
                    varev_renderer_property_preview(keys[random() % 3], "Material", "baseColor", value,
                                                    random() % 4 == 0);
                    // Half of the previews get no frame of their own. They stay waiting and meet
                    // whatever edit the following steps bring.
                    if (random() % 2 == 0) {
                        std::lock_guard lock(state().mutex);
                        refresh_view_for_frame_locked(state());
                        expect_view_of_a_whole_refresh_locked("seed " + std::to_string(seed) + " step " +
                                                              std::to_string(step) + " (material preview)");
                    }
                    break;
                }
                case 10: {
                    // Another client's drag moves on or is cancelled; the
                    // frame that follows lays every pose again in place.
                    if (!target) break;
                    AuthoringPreviewPatch preview;
                    // Just two session names are shared by all targets, so a session can jump from
                    // one entity to another, and two drags can run side by side.
                    preview.session_id = "drag-" + std::to_string(random() % 2);
                    preview.source_client_id = "runtime-B";
                    preview.base_revision = scene.revision;
                    // Follows the step, so the numbers of a session keep rising even when other
                    // steps lie between its moves.
                    preview.sequence = static_cast<std::uint64_t>(step) + 1;
                    // One in four is a cancel, which may also arrive for a session that was not
                    // started. The result of the call is therefore ignored.
                    preview.phase = random() % 4 == 0 ? AuthoringPreviewPhase::cancel : AuthoringPreviewPhase::update;
                    preview.replace_components.push_back(
                        {StableEntityId{*target}, transform_record(coordinate(), 1, 0, coordinate() * 0.1f)});
                    std::lock_guard lock(state().mutex);
                    (void)apply_authoring_preview_locked(state(), preview, PreviewApplySource::remote);
                    refresh_runtime_transforms_locked(state());
                    break;
                }
                case 11: {
                    // A frame in the middle of whatever is going on: waiting previews, open drags
                    // and unfinished eases. It changes no model data, so it compares directly and
                    // makes no patch.
                    std::lock_guard lock(state().mutex);
                    refresh_view_for_frame_locked(state());
                    expect_view_of_a_whole_refresh_locked("seed " + std::to_string(seed) + " step " +
                                                          std::to_string(step) + " (frame)");
                    break;
                }
                default:
                    // Binds one of the three materials by id but under one common path. A preview
                    // on that path then applies to entities bound to different materials.
                    if (!target) break;
                    what = "material";
                    patch = scene.set_component(
                        *target, record_of(MaterialBinding{StableAssetId{100 + random() % 3}, "/World/Looks/M"}));
                    break;
            }
            if (!patch) continue;
            apply_and_compare(*patch, scene,
                              "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + what + ")");
            // Stops at the first fatal failure, because the steps after it would build on a world
            // that no longer agrees with the model.
            if (HasFatalFailure()) return;
            // Reached just after steps that made a patch. The clock stands still during the
            // others, so several changes can fall on the same instant.
            now_ += 7ms;
        }
    }
}


// This client's own gizmo drag of a parent: an edit elsewhere and a frame
// while it moves, an edit while its end pose is held for the commit, and the
// commit itself each leave what a whole refresh makes.
TEST_F(ViewStateEdits, AnEditDuringAGizmoDragHereLeavesWhatAWholeRefreshMakes) {
    // Adds an entity apart from the parent and child, with a shape and a light, so that edits
    // elsewhere touch two kinds of item while the drag goes on.
    CookedSceneSnapshot scene = parent_and_child(2);
    scene.entities.push_back(
        cooked(3, {transform_record(5), record_of(RenderShape{}), record_of(Light{})}, std::nullopt, "/World/Other"));
    load(scene);
    std::vector<std::array<float, 3>> committed;
    {
        std::lock_guard lock(state().mutex);
        look_from_the_front_locked();
        // Makes the end of the drag go out through the commit callback. The test then plays the
        // host: it keeps the value and sends it back later as a patch.
        state().host_submits_transform_commits = true;
        state().callbacks = {};
        state().callbacks.on_transform_commit = [&](const std::string&, const std::string& property, float x, float y,
                                                    float z, const std::string&, bool, bool) {
            // The callback is called per property, and just the translation is kept, as the
            // dragged parent is moved and not turned or scaled.
            if (property == "translation") committed.push_back({x, y, z});
        };
        state().callbacks.on_gizmo_preview = [](const std::vector<std::uint8_t>&, bool) {};
        // Starts from a view with nothing waiting, as load_scene does for the other tests.
        state().view_state_dirty = false;
        state().simulation_input_pending = false;
    }
    varev_renderer_set_selection_paths({"/World/Parent"});
    // Has to agree with the revision of the loaded scene, as the first patch takes it for its base
    // and each later one continues from there.
    std::uint64_t revision = 2;
    // Replaces the transform of one entity and compares at once. It takes the mutex itself and is
    // called between pointer events, which are sent without the lock.
    const auto apply = [&](StableEntityId entity, const std::array<float, 3>& at, const std::string& what) {
        LiveEditPatch patch;
        patch.base_revision = revision;
        patch.revision = ++revision;
        patch.replace_components.push_back({entity, transform_record(at[0], at[1], at[2])});
        std::lock_guard lock(state().mutex);
        ASSERT_TRUE(apply_live_edit_patch_locked(state(), patch)) << what;
        expect_view_of_a_whole_refresh_locked(what);
    };
    // What a frame of the drag does: the poses laid again in place.
    const auto drag_frame = [&] {
        std::lock_guard lock(state().mutex);
        refresh_runtime_transforms_locked(state());
    };

    varev_renderer_pointer_down(560.0f, 270.0f, 0, 0);
    // The pointer positions are tied to the camera set up above and to where the gizmo is drawn.
    // If either changes, the press misses, and this check says so before the rest fails for
    // unclear reasons.
    ASSERT_TRUE(state().interaction.gizmo_drag_active) << "the press starts a drag";
    now_ += 40ms;
    varev_renderer_pointer_move(580.0f, 270.0f, 0);
    // The pointer has moved but no frame has shown it yet, so the edit finds the parent's item
    // behind the drag. The same kind of edit is repeated after a frame.
    apply(StableEntityId{3}, {6, 0, 0}, "another prim moved before a frame shows the drag's move");
    drag_frame();
    apply(StableEntityId{3}, {6, 1, 0}, "another prim moved during the drag");
    now_ += 40ms;
    varev_renderer_pointer_move(620.0f, 260.0f, 0);
    drag_frame();
    {
        std::lock_guard lock(state().mutex);
        // Here the frame and not a patch has to bring the view over, after the poses were already
        // laid in place by the drag.
        refresh_view_for_frame_locked(state());
        expect_view_of_a_whole_refresh_locked("a frame that remakes what changed during the drag");
    }
    varev_renderer_pointer_up(620.0f, 260.0f, 0, 0);
    drag_frame();
    // After the release the pose stays as a held session until the host's patch arrives. Without
    // that session the next edit would test nothing about it.
    ASSERT_FALSE(state().interaction.held_preview_sessions.empty()) << "the end pose is held for the commit";
    apply(StableEntityId{3}, {7, 0, 0}, "another prim moved while the end pose is held");
    // Fatal, because the next line takes the last element of the list.
    ASSERT_FALSE(committed.empty());
    // Sends back the translation that the release reported. The held pose and the authored one
    // then agree, so the held session can go without the parent moving.
    apply(StableEntityId{1}, committed.back(), "the drag's commit");
    std::lock_guard lock(state().mutex);
    EXPECT_TRUE(state().interaction.active_previews.empty()) << "the commit releases the held pose";
    // The commit callback refers to a local vector of this test, so it must be removed before the
    // test returns. The commit flag is put back for the same reason of not reaching into later
    // tests.
    state().callbacks = {};
    state().host_submits_transform_commits = false;
}

}  // namespace
}  // namespace tovel::runtime::testing
