/*
 * Decides whether one entity passes a runtime query by running the filters in turn and stopping at
 * the first that fails. Ids, path prefix and enabled state are asked of the registry by stable id.
 * Only the component filter needs the ECS handle, which it uses to run presence tests picked by
 * name from a fixed table. Nothing is cached or modified between calls.
 */
#include "engine/state/runtime_query.hpp"

#include "engine/core/scene/ui_payloads.hpp"
#include "engine/world/runtime_registry.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tovel {

namespace {

using PresenceTest = bool (*)(const ecs::registry&, ecs::entity);

template <class T>
bool has(const ecs::registry& registry, ecs::entity entity) {
    return registry.all_of<T>(entity);
}

// Lets "Entity" share the table's function signature; the handle was already resolved by the
// caller, so there is nothing left to test.
bool always(const ecs::registry&, ecs::entity) {
    return true;
}

struct QueryableComponent {
    std::string_view name;
    PresenceTest present;
};

constexpr std::array<QueryableComponent, 26> kQueryableComponents = {{
    {"Name", has<Name>},
    {"Transform", has<Transform>},
    {"RenderShape", has<RenderShape>},
    {"MeshAsset", has<MeshAsset>},
    {"MeshCollider", has<MeshCollider>},
    {"MaterialBinding", has<MaterialBinding>},
    {"AudioSource", has<AudioSource>},
    {"Light", has<Light>},
    {"Camera", has<Camera>},
    {"Script", has<Script>},
    {"RigidBody", has<RigidBody>},
    {"UiCanvas", has<UiCanvas>},
    {"UiLayout", has<UiLayout>},
    {"UiVisual", has<UiVisual>},
    {"UiImage", has<UiImage>},
    {"UiText", has<UiText>},
    {"UiInteraction", has<UiInteraction>},
    {"RuntimeTransform", has<RuntimeTransform>},
    {"RuntimeDisabled", has<RuntimeDisabled>},
    {"RuntimeGroups", has<RuntimeGroups>},
    {"RuntimeLifetime", has<RuntimeLifetime>},
    {"RuntimePhysicsControl", has<RuntimePhysicsControl>},
    {"RuntimeTransformTween", has<RuntimeTransformTween>},
    {"AnimationPlayback", has<AnimationPlayback>},
    {"RuntimeUvAnimation", has<RuntimeUvAnimation>},
    {"Entity", always},
}};

// Exact, case-sensitive match by linear scan, so a misspelt requirement rejects the entity instead
// of being ignored.
bool has_named_component(const ecs::registry& registry, ecs::entity entity, std::string_view name) {
    for (const auto& component : kQueryableComponents) {
        if (component.name == name) return component.present(registry, entity);
    }
    return false;
}

}  // namespace

bool runtime_entity_matches_query(const RuntimeRegistry& registry, StableEntityId id, const RuntimeQuery& query) {
    if (!query.entity_ids.empty() &&
        std::find(query.entity_ids.begin(), query.entity_ids.end(), id) == query.entity_ids.end()) {
        return false;
    }
    if (!query.path_prefix.empty()) {
        const auto path = registry.entity_path(id);
        // Compares plain characters: the prefix "world/en" accepts both "world/en/a" and
        // "world/enemy". An entity without a path fails any non-empty prefix.
        if (!path || !std::string_view(*path).starts_with(query.path_prefix)) return false;
    }
    if (!query.include_disabled && !registry.enabled_in_hierarchy(id)) return false;
    // Answers before the handle lookup, so requiring "Entity" is what makes a query depend on that
    // lookup.
    if (query.require_components.empty()) return true;
    const auto entity = registry.entt_entity(id);
    if (!entity) return false;
    for (const auto& name : query.require_components) {
        if (!has_named_component(registry.registry, *entity, name)) return false;
    }
    return true;
}

}  // namespace tovel
