/*
 * Turns a script query into a walk over component storages and answers single presence tests from
 * the same index-to-storage table. Names are resolved to storages once per query, before the walk.
 * The view then does the required, forbidden and disabled filtering, while the "any" list and the
 * groups are tested per entity. Matches reach the caller as stable ids, not as registry entities.
 */
#include "engine/scripting/lua_query.hpp"

#include "engine/core/scene/ui_payloads.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>

namespace tovel {
namespace {

// The storage behind a known component name. The five authored types that
// every scene has or that only presence tests need are looked up without
// being created; every other storage is created on first use.
const ecs::sparse_set* component_storage(RuntimeRegistry& registry, std::uint8_t component) {
    ecs::registry& store = registry.registry;
    // The case numbers must agree with the indices known_component_index returns, because
    // named_storage passes them straight in; a shifted number would silently match a different
    // component.
    switch (component) {
        case 0: return &store.storage<StableIdComponent>();
        case 1: return store.find_storage<Name>();
        case 2: return &store.storage<Light>();
        case 3: return &store.storage<UiText>();
        case 4: return store.find_storage<Parent>();
        case 5: return store.find_storage<Script>();
        case 6: return &store.storage<Camera>();
        case 7: return &store.storage<UiImage>();
        case 8: return &store.storage<UiCanvas>();
        case 9: return &store.storage<UiLayout>();
        case 10: return &store.storage<UiVisual>();
        case 11: return &store.storage<MeshAsset>();
        case 12: return store.find_storage<Transform>();
        case 13: return &store.storage<RigidBody>();
        case 14: return &store.storage<AudioSource>();
        case 15: return &store.storage<RenderShape>();
        case 16: return &store.storage<MeshCollider>();
        case 17: return &store.storage<UiInteraction>();
        case 18: return &store.storage<RuntimeGroups>();
        case 19: return &store.storage<RuntimeDisabled>();
        case 20: return &store.storage<MaterialBinding>();
        case 21: return &store.storage<RuntimeLifetime>();
        case 22: return &store.storage<RuntimeTransform>();
        case 23: return &store.storage<AnimationPlayback>();
        case 24: return &store.storage<RuntimeUvAnimation>();
        case 25: return &store.storage<RuntimePhysicsControl>();
        default: return nullptr;
    }
}

// Null covers both an unknown name and a known component whose storage does not exist yet; callers
// treat either as a storage without members.
const ecs::sparse_set* named_storage(RuntimeRegistry& registry, const std::string& name) {
    const std::optional<std::uint8_t> index = known_component_index(name);
    return index ? component_storage(registry, *index) : nullptr;
}

// An empty list passes without a lookup, while an entity without RuntimeGroups fails any non-empty
// one. With groups {"a", "b"} and held values {"b", "c"}, the search for "a" fails and the entity
// is rejected.
bool in_every_group(const RuntimeRegistry& registry, StableEntityId id, const std::vector<std::string>& groups) {
    if (groups.empty()) {
        return true;
    }
    const RuntimeGroups* held = registry.try_get<RuntimeGroups>(id);
    if (!held) {
        return false;
    }
    return std::all_of(groups.begin(), groups.end(), [&](const std::string& group) {
        return std::find(held->values.begin(), held->values.end(), group) != held->values.end();
    });
}

}  // namespace

void execute_query(RuntimeRegistry& registry, const LuaQuery& query,
                   const std::function<bool(StableEntityId)>& visit) {
    ecs::runtime_view view;
    // Starting from the stable ids makes an otherwise empty query match every entity that has one,
    // and guarantees that ids.get in the loop below finds a component.
    view.iterate(registry.registry.storage<StableIdComponent>());
    for (const std::string& name : query.all) {
        // The base storage already covers this name, so it adds no further restriction.
        if (name == "Entity") {
            continue;
        }
        const ecs::sparse_set* storage = named_storage(registry, name);
        if (!storage) {
            return;  // a storage nobody made has no members
        }
        view.iterate(*storage);
    }
    for (const std::string& name : query.none) {
        if (const ecs::sparse_set* storage = named_storage(registry, name)) {
            view.exclude(*storage);
        }
    }
    if (!query.include_disabled) {
        view.exclude(registry.registry.storage<RuntimeDisabledInHierarchy>());
    }
    // Unlike "all", a missing storage here only drops one alternative.
    std::vector<const ecs::sparse_set*> any;
    bool any_entity = false;
    for (const std::string& name : query.any) {
        any_entity |= name == "Entity";
        if (const ecs::sparse_set* storage = named_storage(registry, name)) {
            any.push_back(storage);
        }
    }
    const auto& ids = registry.registry.storage<StableIdComponent>();
    for (const ecs::entity entity : view) {
        const StableEntityId id = ids.get(entity).id;
        if (!query.include_disabled && !registry.enabled_in_hierarchy(id)) {
            continue;
        }
        // With any = {Light, Camera}, an entity holding only Camera passes. If no listed name gave
        // a storage, none_of over the empty vector is true and every entity is skipped, unless
        // "Entity" was listed, which switches the test off.
        if (!query.any.empty() && !any_entity &&
            std::none_of(any.begin(), any.end(), [&](const ecs::sparse_set* set) { return set->contains(entity); })) {
            continue;
        }
        if (!in_every_group(registry, id, query.groups)) {
            continue;
        }
        if (!visit(id)) {
            return;
        }
    }
}

// False also when the id has no entity or the index is outside the table. The storage lookup does
// not wait for the entity check, so even a false answer may create an empty storage, hence the
// non-const registry.
bool entity_has_component(RuntimeRegistry& registry, StableEntityId id, std::uint8_t component) {
    const std::optional<ecs::entity> entity = registry.entt_entity(id);
    const ecs::sparse_set* storage = component_storage(registry, component);
    return entity && storage && storage->contains(*entity);
}

}  // namespace tovel
