#pragma once

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "engine/core/ids/stable_id.hpp"
#include "engine/core/scene/ui_payloads.hpp"
#include "engine/world/runtime_components.hpp"
#include "libs/ecs/registry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovel {

// Every entity of one running world, known by its StableEntityId.
//
// Per entity it keeps three kinds of data side by side:
//   - the authored component records exactly as cooked, in arrival order
//     (state capture stores them unchanged);
//   - typed components decoded from those records, which the systems iterate
//     with views on `registry`;
//   - runtime-only components the systems add while the world runs.
// and the entity's scene path with a reverse index.
//
// Invariants: every id in `entities_by_id` has a StableIdComponent holding
// that id and an entry (possibly empty) in `component_records`; the typed
// component of an authored type is the decoded form of the entity's record of
// that type, except after a failed decode, which leaves the record without
// typed components; a path in `ids_by_path` maps to the entity that set it
// most recently.
//
// ECS handles change when an entity is destroyed and made again (entity
// replacement), so callers keep StableEntityIds and look handles up with
// `entt_entity` when they need one. No locking: the owning world's thread
// serialises every access.
class RuntimeRegistry {
public:
    ecs::registry registry;
    std::unordered_map<StableEntityId, ecs::entity> entities_by_id;
    std::unordered_map<StableEntityId, std::vector<ComponentRecord>> component_records;
    std::unordered_map<StableEntityId, std::string> paths_by_id;
    std::unordered_map<std::string, StableEntityId> ids_by_path;

    // Entity lifetime.
    ecs::entity ensure_entity(StableEntityId id);
    // Children keep their Parent component.
    void destroy_entity(StableEntityId id);
    void clear();
    // Removes the entity's authored and transient components and empties its
    // records; the entity, its path and a few long-lived runtime components
    // (physics control, animation playback, UV animation) stay.
    void clear_components(StableEntityId id);

    // Authored data.
    void set_component(StableEntityId id, ComponentRecord record);
    void remove_component(StableEntityId id, StableComponentTypeId type_id);
    // An empty path removes the entity's path.
    void set_entity_path(StableEntityId id, std::string path);
    void set_parent(StableEntityId id, std::optional<StableEntityId> parent);

    // Queries. Unknown ids give empty results or false.
    [[nodiscard]] bool contains(StableEntityId id) const;
    [[nodiscard]] const std::vector<ComponentRecord>* components(StableEntityId id) const;
    // Ascending as unsigned 64-bit numbers.
    [[nodiscard]] std::vector<StableEntityId> entity_ids() const;
    [[nodiscard]] std::optional<std::string> entity_path(StableEntityId id) const;
    [[nodiscard]] std::optional<StableEntityId> entity_id_for_path(std::string_view path) const;
    // The authored parent; a RuntimeParentOverride is not consulted.
    [[nodiscard]] std::optional<StableEntityId> parent(StableEntityId id) const;
    // The entities whose authored parent is `id`, registered or not, in no
    // particular order; `id` itself need not be registered (children keep
    // their Parent when it is destroyed).
    [[nodiscard]] const std::vector<StableEntityId>& children(StableEntityId id) const;
    // Moves on whenever an entity is made or destroyed or an authored parent
    // changes: what is derived from the hierarchy alone holds while it stays.
    [[nodiscard]] std::uint64_t structure_version() const { return structure_version_; }
    [[nodiscard]] std::optional<ecs::entity> entt_entity(StableEntityId id) const;
    [[nodiscard]] bool locally_enabled(StableEntityId id) const;
    [[nodiscard]] bool enabled_in_hierarchy(StableEntityId id) const;

    // The typed component when the entity has one, else the first record of
    // the type decoded (a decoder error passes to the caller), else nothing.
    [[nodiscard]] std::optional<Name> name(StableEntityId id) const;
    [[nodiscard]] std::optional<Transform> transform(StableEntityId id) const;
    [[nodiscard]] std::optional<RenderShape> render_shape(StableEntityId id) const;
    [[nodiscard]] std::optional<MeshAsset> mesh_asset(StableEntityId id) const;
    [[nodiscard]] std::optional<MeshCollider> mesh_collider(StableEntityId id) const;
    [[nodiscard]] std::optional<MaterialBinding> material_binding(StableEntityId id) const;
    [[nodiscard]] std::optional<Light> light(StableEntityId id) const;
    [[nodiscard]] std::optional<Camera> camera(StableEntityId id) const;
    [[nodiscard]] std::optional<AudioSource> audio_source(StableEntityId id) const;
    // For a registered entity: false when `type_id` is an authored type whose
    // typed component the entity lacks (its record did not decode, or there is
    // none); true for any other type.
    [[nodiscard]] bool has_decoded_component(StableEntityId id, StableComponentTypeId type_id) const;

    // From the typed component only.
    [[nodiscard]] std::optional<RuntimeTransform> runtime_transform(StableEntityId id) const;

    // The typed component of a registered entity, or null.
    template <class T>
    [[nodiscard]] T* try_get(StableEntityId id) {
        const auto found = entities_by_id.find(id);
        return found == entities_by_id.end() ? nullptr : registry.try_get<T>(found->second);
    }
    template <class T>
    [[nodiscard]] const T* try_get(StableEntityId id) const {
        const auto found = entities_by_id.find(id);
        return found == entities_by_id.end() ? nullptr : registry.try_get<T>(found->second);
    }

private:
    template <class T, class Decode>
    std::optional<T> typed_or_decoded(StableEntityId id, Decode decode) const;
    void remove_typed_components(ecs::entity entity, StableComponentTypeId type_id);
    void forget_path(StableEntityId id);
    // Takes `id` out of the children of the parent its Parent names.
    void forget_child(StableEntityId id);

    // Every Parent component, read the other way: a live edit reaches an
    // entity's descendants without a walk of the whole world.
    std::unordered_map<StableEntityId, std::vector<StableEntityId>> children_by_parent_;
    std::uint64_t structure_version_ = 0;
    // The ids in ascending order, sorted again only after an entity was made
    // or destroyed: a view refresh of a large world asks for them after
    // every edit.
    mutable std::vector<StableEntityId> sorted_ids_;
    mutable bool sorted_ids_current_ = true;
};

}  // namespace tovel
