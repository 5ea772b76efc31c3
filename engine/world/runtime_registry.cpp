/*
 * Keeps the entities of a running world under their stable ids in two forms: the encoded records
 * as they were given, and the typed ECS components decoded from them. set_component stores a
 * record, then finds its type in a table of functions that install, remove or test the typed form.
 * Separate maps link ids to ECS entities, paths and children, and the methods here must keep them
 * in step with the registry. Setters create a missing entity, while removals and queries leave an
 * unknown id alone. structure_version_ rises when entities or parent links change, and the sorted
 * id list is rebuilt only when asked for.
 */
#include "engine/world/runtime_registry.hpp"

#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <span>

namespace tovel {

namespace {

using Bytes = std::span<const std::byte>;

// The decoder is a template argument so that each instance has the plain signature the table
// stores. Decoding finishes before the registry is touched, so a decoder that throws leaves the
// previous component for set_component to remove.
template <class T, T (*Decode)(Bytes)>
void install_decoded(ecs::registry& reg, ecs::entity e, Bytes payload) {
    reg.emplace_or_replace<T>(e, Decode(payload));
}

// Setting a Transform resets whatever the simulation made of the pose.
void install_transform(ecs::registry& reg, ecs::entity e, Bytes payload) {
    // Decoding and conversion come first, so a payload that fails cannot leave only some of the
    // four components replaced.
    const Transform authored = decode_transform_payload(payload);
    const RuntimeTransform runtime = runtime_transform_from(authored);
    reg.emplace_or_replace<Transform>(e, authored);
    reg.emplace_or_replace<BaseTransform>(e, BaseTransform{authored});
    reg.emplace_or_replace<RuntimeTransform>(e, runtime);
    reg.emplace_or_replace<BaseRuntimeTransform>(e, BaseRuntimeTransform{runtime});
}

// The offset is runtime state the authored record does not carry.
void install_keyboard_move(ecs::registry& reg, ecs::entity e, Bytes payload) {
    KeyboardMove2D decoded = decode_keyboard_move2d_payload(payload);
    if (const KeyboardMove2D* existing = reg.try_get<KeyboardMove2D>(e)) {
        // Read before the replace below, which overwrites the existing component. Without it, any
        // new record would snap the entity back to offset zero.
        decoded.runtime_offset = existing->runtime_offset;
    }
    reg.emplace_or_replace<KeyboardMove2D>(e, decoded);
}

// Hover, press and focus survive a replaced interaction record.
void install_ui_interaction(ecs::registry& reg, ecs::entity e, Bytes payload) {
    reg.emplace_or_replace<UiInteraction>(e, decode_ui_interaction_payload(payload));
    if (!reg.all_of<RuntimeUiInteraction>(e)) {
        reg.emplace<RuntimeUiInteraction>(e);
    }
}

// The list may name components the entity does not have; remove skips those. The table relies on
// this, since few entities carry every motion job or override.
template <class... T>
void remove_typed(ecs::registry& reg, ecs::entity e) {
    reg.remove<T...>(e);
}

template <class T>
bool has_typed(const ecs::registry& reg, ecs::entity e) {
    return reg.all_of<T>(e);
}

// One row of the type table. The has function tests only the main authored component, not the
// derived ones that remove takes along with it.
struct AuthoredKind {
    StableComponentTypeId type_id;
    void (*install)(ecs::registry&, ecs::entity, Bytes);
    void (*remove)(ecs::registry&, ecs::entity);
    bool (*has)(const ecs::registry&, ecs::entity);
};

// The authored types in the order set_component tests them. Removing one
// also removes what only exists because of it: a Transform's derived poses
// and every motion job and override that moves them, a canvas's or layout's
// computed rectangle, an interaction's runtime state.
const std::array<AuthoredKind, 22>& authored_kinds() {
    // Built on the first call and shared after that. A new authored type needs a row here, a
    // higher count in both array types and an entry in the list of clear_components; a count
    // higher than the rows would leave entries with null functions.
    static const std::array<AuthoredKind, 22> kinds = {{
        {component_type_id_of<Name>(), install_decoded<Name, decode_name_payload>, remove_typed<Name>, has_typed<Name>},
        {component_type_id_of<Transform>(), install_transform,
         remove_typed<Transform, BaseTransform, RuntimeTransform, BaseRuntimeTransform, RuntimeTransformOverride,
                      RuntimeTransformTween, RuntimeFollowTarget, RuntimeSpinMotion, RuntimeOrbitMotion,
                      RuntimePingPongMotion, RuntimePulseMotion>, has_typed<Transform>},
        {component_type_id_of<RenderShape>(), install_decoded<RenderShape, decode_render_shape_payload>,
         remove_typed<RenderShape>, has_typed<RenderShape>},
        {component_type_id_of<MeshAsset>(), install_decoded<MeshAsset, decode_mesh_asset_payload>,
         remove_typed<MeshAsset>, has_typed<MeshAsset>},
        {component_type_id_of<MeshCollider>(), install_decoded<MeshCollider, decode_mesh_collider_payload>,
         remove_typed<MeshCollider>, has_typed<MeshCollider>},
        {component_type_id_of<MaterialBinding>(), install_decoded<MaterialBinding, decode_material_binding_payload>,
         remove_typed<MaterialBinding>, has_typed<MaterialBinding>},
        {component_type_id_of<AudioSource>(), install_decoded<AudioSource, decode_audio_source_payload>,
         remove_typed<AudioSource>, has_typed<AudioSource>},
        {component_type_id_of<Light>(), install_decoded<Light, decode_light_payload>, remove_typed<Light>, has_typed<Light>},
        {component_type_id_of<Camera>(), install_decoded<Camera, decode_camera_payload>, remove_typed<Camera>, has_typed<Camera>},
        {component_type_id_of<Script>(), install_decoded<Script, decode_script_payload>, remove_typed<Script>, has_typed<Script>},
        {component_type_id_of<RigidBody>(), install_decoded<RigidBody, decode_rigid_body_payload>,
         remove_typed<RigidBody>, has_typed<RigidBody>},
        {component_type_id_of<PingPongMotion>(), install_decoded<PingPongMotion, decode_ping_pong_motion_payload>,
         remove_typed<PingPongMotion>, has_typed<PingPongMotion>},
        {component_type_id_of<Orbit2D>(), install_decoded<Orbit2D, decode_orbit2d_payload>, remove_typed<Orbit2D>, has_typed<Orbit2D>},
        {component_type_id_of<Spin2D>(), install_decoded<Spin2D, decode_spin2d_payload>, remove_typed<Spin2D>, has_typed<Spin2D>},
        {component_type_id_of<PulseScale>(), install_decoded<PulseScale, decode_pulse_scale_payload>,
         remove_typed<PulseScale>, has_typed<PulseScale>},
        {component_type_id_of<KeyboardMove2D>(), install_keyboard_move, remove_typed<KeyboardMove2D>, has_typed<KeyboardMove2D>},
        {component_type_id_of<UiCanvas>(), install_decoded<UiCanvas, decode_ui_canvas_payload>,
         remove_typed<UiCanvas, UiComputedLayout>, has_typed<UiCanvas>},
        {component_type_id_of<UiLayout>(), install_decoded<UiLayout, decode_ui_layout_payload>,
         remove_typed<UiLayout, UiComputedLayout>, has_typed<UiLayout>},
        {component_type_id_of<UiVisual>(), install_decoded<UiVisual, decode_ui_visual_payload>,
         remove_typed<UiVisual>, has_typed<UiVisual>},
        {component_type_id_of<UiImage>(), install_decoded<UiImage, decode_ui_image_payload>, remove_typed<UiImage>, has_typed<UiImage>},
        {component_type_id_of<UiText>(), install_decoded<UiText, decode_ui_text_payload>, remove_typed<UiText>, has_typed<UiText>},
        {component_type_id_of<UiInteraction>(), install_ui_interaction,
         remove_typed<UiInteraction, RuntimeUiInteraction>, has_typed<UiInteraction>},
    }};
    return kinds;
}

// Null means that the type has no typed form here. Callers treat that as a normal case: such a
// record is stored and nothing is decoded.
const AuthoredKind* authored_kind(StableComponentTypeId type_id) {
    for (const AuthoredKind& kind : authored_kinds()) {
        if (kind.type_id == type_id) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace

// Does nothing but look up when the id is known, so setters can call it freely. A new entity gets
// its id component, which leads from the ECS entity back to the id, and an empty record list, so
// components() is non-null for it even before a record is set.
ecs::entity RuntimeRegistry::ensure_entity(StableEntityId id) {
    if (const auto found = entities_by_id.find(id); found != entities_by_id.end()) {
        return found->second;
    }
    const ecs::entity entity = registry.create();
    ++structure_version_;
    sorted_ids_current_ = false;
    registry.emplace<StableIdComponent>(entity, id);
    entities_by_id.emplace(id, entity);
    component_records.try_emplace(id);
    return entity;
}

// Clears both directions of the path link. The entity itself and its records are not touched.
void RuntimeRegistry::forget_path(StableEntityId id) {
    const auto path = paths_by_id.find(id);
    if (path == paths_by_id.end()) {
        return;
    }
    // Another entity may have taken the path over since; its entry stays.
    if (const auto owner = ids_by_path.find(path->second); owner != ids_by_path.end() && owner->second == id) {
        ids_by_path.erase(owner);
    }
    paths_by_id.erase(path);
}

// Takes the entity out of its parent's child list but leaves its Parent component in place. It
// finds the list through that component, so it must run before the component is removed or
// replaced and before the entity is destroyed.
void RuntimeRegistry::forget_child(StableEntityId id) {
    const auto parent = this->parent(id);
    if (!parent) {
        return;
    }
    ++structure_version_;
    const auto siblings = children_by_parent_.find(*parent);
    if (siblings == children_by_parent_.end()) {
        return;
    }
    std::vector<StableEntityId>& ids = siblings->second;
    // The last child fills the gap, which avoids shifting the rest but means that the order of
    // children can change: removing A from A, B, C leaves C, B.
    if (const auto at = std::find(ids.begin(), ids.end(), id); at != ids.end()) {
        *at = ids.back();
        ids.pop_back();
    }
    // Empty lists are dropped, so the map holds only ids that have children.
    if (ids.empty()) {
        children_by_parent_.erase(siblings);
    }
}

// Children are not destroyed with the entity. They keep their Parent, and their list stays filed
// under this id, so an entity later made with the same id has them as children again.
void RuntimeRegistry::destroy_entity(StableEntityId id) {
    const auto found = entities_by_id.find(id);
    if (found == entities_by_id.end()) {
        return;
    }
    // Comes first because it reads the Parent component, which is gone once the ECS entity is
    // destroyed.
    forget_child(id);
    ++structure_version_;
    sorted_ids_current_ = false;
    registry.destroy(found->second);
    entities_by_id.erase(found);
    forget_path(id);
    component_records.erase(id);
}

void RuntimeRegistry::clear() {
    registry.clear();
    children_by_parent_.clear();
    // The version goes up and is not reset to zero, so a caller that remembers an older value
    // still notices the change.
    ++structure_version_;
    sorted_ids_.clear();
    // An empty list is the correct sorted list of no entities, so there is nothing to rebuild.
    sorted_ids_current_ = true;
    entities_by_id.clear();
    component_records.clear();
    paths_by_id.clear();
    ids_by_path.clear();
}

// Strips the entity but keeps it alive under the same ECS handle, with its id component and its
// path. Its own children stay linked to it. An unknown id is created empty.
void RuntimeRegistry::clear_components(StableEntityId id) {
    const ecs::entity entity = ensure_entity(id);
    // Must come before the remove below, which takes away the Parent that it reads.
    forget_child(id);
    registry.remove<Name, Transform, BaseTransform, RuntimeTransform, BaseRuntimeTransform, Parent, Script,
                    RigidBody, RuntimeTag, RuntimeDisabled, RuntimeDisabledInHierarchy, RuntimeParentOverride,
                    RuntimeGroups, RenderShape, MeshAsset, MeshCollider, MaterialBinding, AudioSource, Light, Camera,
                    PingPongMotion, Orbit2D, Spin2D, PulseScale, KeyboardMove2D, UiCanvas, UiLayout, UiVisual,
                    UiImage, UiText, UiInteraction, UiComputedLayout, RuntimeUiInteraction,
                    RuntimeTransformOverride, RuntimeTransformTween, RuntimeFollowTarget, RuntimeSpinMotion,
                    RuntimeOrbitMotion, RuntimePingPongMotion, RuntimePulseMotion, RuntimeLifetime>(entity);
    component_records[id].clear();
}

void RuntimeRegistry::remove_typed_components(ecs::entity entity, StableComponentTypeId type_id) {
    if (const AuthoredKind* kind = authored_kind(type_id)) {
        kind->remove(registry, entity);
    }
}

// The record list and the typed component are updated together. There is at most one record per
// type: a second one replaces the payload in place and keeps its position, while a new type goes
// to the end.
void RuntimeRegistry::set_component(StableEntityId id, ComponentRecord record) {
    const ecs::entity entity = ensure_entity(id);
    // The decoder reads this copy: the stored record is the caller's, moved in.
    const std::vector<std::byte> payload = record.payload;
    // Taken before the record is moved from, because the table lookup after the move still needs
    // it.
    const StableComponentTypeId type_id = record.type_id;

    std::vector<ComponentRecord>& records = component_records[id];
    const auto same_type = std::find_if(records.begin(), records.end(),
                                        [&](const ComponentRecord& r) { return r.type_id == type_id; });
    if (same_type != records.end()) {
        same_type->payload = std::move(record.payload);
    } else {
        records.push_back(std::move(record));
    }

    const AuthoredKind* kind = authored_kind(type_id);
    if (!kind) {
        return;
    }
    // Failure uses the same removal as remove_component, so a Transform that does not decode also
    // costs the entity its poses, its override and its motion jobs.
    try {
        kind->install(registry, entity, payload);
    } catch (const std::exception&) {
        // The record stays stored; the entity just has no typed component of
        // this kind until a record that decodes arrives.
        kind->remove(registry, entity);
    }
}

// Drops the record and the typed form together. The typed form is removed even if no record of the
// type was stored, and an unknown id is not created.
void RuntimeRegistry::remove_component(StableEntityId id, StableComponentTypeId type_id) {
    const auto found = entities_by_id.find(id);
    if (found == entities_by_id.end()) {
        return;
    }
    std::vector<ComponentRecord>& records = component_records[id];
    std::erase_if(records, [&](const ComponentRecord& r) { return r.type_id == type_id; });
    remove_typed_components(found->second, type_id);
}

// An empty path only removes the current one. A path already in use passes to the new entity: if A
// and then B are set to "/x", a lookup of "/x" gives B, while entity_path(A) still answers "/x".
void RuntimeRegistry::set_entity_path(StableEntityId id, std::string path) {
    ensure_entity(id);
    // The old path has to go first; run after the new entries were written, this would erase them
    // instead.
    forget_path(id);
    if (path.empty()) {
        return;
    }
    ids_by_path[path] = id;
    paths_by_id[id] = std::move(path);
}

// The parent is stored by id only and need not exist yet. Parent links should be changed through
// this method, because writing the Parent component directly would leave the child lists out of
// date.
void RuntimeRegistry::set_parent(StableEntityId id, std::optional<StableEntityId> parent) {
    const ecs::entity entity = ensure_entity(id);
    // Setting the same parent again must stop here, or it would raise the version for no change.
    if (this->parent(id) == parent) {
        return;
    }
    forget_child(id);
    ++structure_version_;
    if (parent) {
        registry.emplace_or_replace<Parent>(entity, *parent);
        children_by_parent_[*parent].push_back(id);
    } else {
        registry.remove<Parent>(entity);
    }
}

bool RuntimeRegistry::contains(StableEntityId id) const { return entities_by_id.contains(id); }

// Null means an unknown entity, whereas an entity without records gives an empty list. The pointer
// leads into the map, so it must not be kept past the entity's destruction or clear().
const std::vector<ComponentRecord>* RuntimeRegistry::components(StableEntityId id) const {
    const auto found = component_records.find(id);
    return found == component_records.end() ? nullptr : &found->second;
}

// Ids come back in ascending order, so walks over the world do not depend on the order of the map.
// Sorting happens on the first call after an entity was made or destroyed; later calls only copy
// the cached list.
std::vector<StableEntityId> RuntimeRegistry::entity_ids() const {
    if (!sorted_ids_current_) {
        sorted_ids_.clear();
        sorted_ids_.reserve(entities_by_id.size());
        for (const auto& [id, entity] : entities_by_id) {
            sorted_ids_.push_back(id);
        }
        std::sort(sorted_ids_.begin(), sorted_ids_.end());
        sorted_ids_current_ = true;
    }
    // A copy: callers make and destroy entities while they walk it.
    return sorted_ids_;
}

std::optional<std::string> RuntimeRegistry::entity_path(StableEntityId id) const {
    const auto found = paths_by_id.find(id);
    return found == paths_by_id.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<StableEntityId> RuntimeRegistry::entity_id_for_path(std::string_view path) const {
    const auto found = ids_by_path.find(std::string(path));
    return found == ids_by_path.end() ? std::nullopt : std::optional<StableEntityId>(found->second);
}

// The id can name an entity that has been destroyed or not made yet, so check contains() before
// relying on it.
std::optional<StableEntityId> RuntimeRegistry::parent(StableEntityId id) const {
    const Parent* p = try_get<Parent>(id);
    return p ? std::optional<StableEntityId>(p->id) : std::nullopt;
}

// The reference is to the live list, which set_parent and destroy_entity change; copy it before
// doing either in a loop. Entities without children share one static empty list, so the result
// always refers to something.
const std::vector<StableEntityId>& RuntimeRegistry::children(StableEntityId id) const {
    static const std::vector<StableEntityId> none;
    const auto found = children_by_parent_.find(id);
    return found == children_by_parent_.end() ? none : found->second;
}

std::optional<ecs::entity> RuntimeRegistry::entt_entity(StableEntityId id) const {
    const auto found = entities_by_id.find(id);
    return found == entities_by_id.end() ? std::nullopt : std::optional<ecs::entity>(found->second);
}

// Looks only at the entity's own marker and ignores its ancestors. An unknown id counts as not
// enabled.
bool RuntimeRegistry::locally_enabled(StableEntityId id) const {
    const auto found = entities_by_id.find(id);
    return found != entities_by_id.end() && !registry.all_of<RuntimeDisabled>(found->second);
}

// Reads a marker that must already be on the entity; it does not walk up the parents, so the
// answer is as current as that marker.
bool RuntimeRegistry::enabled_in_hierarchy(StableEntityId id) const {
    const auto found = entities_by_id.find(id);
    return found != entities_by_id.end() && !registry.all_of<RuntimeDisabledInHierarchy>(found->second);
}

// The typed component wins, so a change made to it in the registry is seen even though the stored
// record still holds the old payload. The record is decoded only when there is no typed form, and
// no value is returned when both are missing.
template <class T, class Decode>
std::optional<T> RuntimeRegistry::typed_or_decoded(StableEntityId id, Decode decode) const {
    if (const T* typed = try_get<T>(id)) {
        return *typed;
    }
    const auto records = component_records.find(id);
    if (records == component_records.end()) {
        return std::nullopt;
    }
    constexpr StableComponentTypeId type_id = component_type_id_of<T>();
    for (const ComponentRecord& record : records->second) {
        if (record.type_id == type_id) {
            return decode(record.payload);
        }
    }
    return std::nullopt;
}

// This and the accessors below return copies, so changing a result does not change the entity.
std::optional<Name> RuntimeRegistry::name(StableEntityId id) const {
    return typed_or_decoded<Name>(id, decode_name_payload);
}
std::optional<Transform> RuntimeRegistry::transform(StableEntityId id) const {
    return typed_or_decoded<Transform>(id, decode_transform_payload);
}
std::optional<RenderShape> RuntimeRegistry::render_shape(StableEntityId id) const {
    return typed_or_decoded<RenderShape>(id, decode_render_shape_payload);
}
std::optional<MeshAsset> RuntimeRegistry::mesh_asset(StableEntityId id) const {
    return typed_or_decoded<MeshAsset>(id, decode_mesh_asset_payload);
}
std::optional<MeshCollider> RuntimeRegistry::mesh_collider(StableEntityId id) const {
    return typed_or_decoded<MeshCollider>(id, decode_mesh_collider_payload);
}
std::optional<MaterialBinding> RuntimeRegistry::material_binding(StableEntityId id) const {
    return typed_or_decoded<MaterialBinding>(id, decode_material_binding_payload);
}
std::optional<Light> RuntimeRegistry::light(StableEntityId id) const {
    return typed_or_decoded<Light>(id, decode_light_payload);
}
std::optional<Camera> RuntimeRegistry::camera(StableEntityId id) const {
    return typed_or_decoded<Camera>(id, decode_camera_payload);
}
std::optional<AudioSource> RuntimeRegistry::audio_source(StableEntityId id) const {
    return typed_or_decoded<AudioSource>(id, decode_audio_source_payload);
}

// For a type in the table this tells whether the typed component is present, which is false after
// a record failed to decode. For a type outside the table it is true for any existing entity, even
// one without such a record, since there is nothing to decode.
bool RuntimeRegistry::has_decoded_component(StableEntityId id, StableComponentTypeId type_id) const {
    const auto found = entities_by_id.find(id);
    if (found == entities_by_id.end()) {
        return false;
    }
    const AuthoredKind* kind = authored_kind(type_id);
    return !kind || kind->has(registry, found->second);
}

// Has no fallback to the record, unlike transform(): the current pose exists only as a typed
// component.
std::optional<RuntimeTransform> RuntimeRegistry::runtime_transform(StableEntityId id) const {
    const RuntimeTransform* typed = try_get<RuntimeTransform>(id);
    return typed ? std::optional<RuntimeTransform>(*typed) : std::nullopt;
}

}  // namespace tovel
