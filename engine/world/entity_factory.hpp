#pragma once

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/core/ids/stable_id.hpp"
#include "engine/world/runtime_registry.hpp"

#include <functional>
#include <unordered_map>

namespace tovel {

// Installs cooked entities and component records into a RuntimeRegistry, one
// function per component type. A type without a function is stored as a plain
// record, so with only the default factories every type installs the same way.
class EntityFactory {
public:
    using Factory = std::function<void(StableEntityId, const ComponentRecord&, RuntimeRegistry&)>;

    std::unordered_map<StableComponentTypeId, Factory> factories;

    // Inserts `factory` for the type, replacing any registered before.
    void register_factory(StableComponentTypeId type_id, Factory factory);

    // Creates the entity or updates it: path, parent, then every record in
    // list order, so a later record of the same type wins. Components the
    // cooked entity does not list stay as they are.
    void instantiate_entity(const CookedEntity& entity, RuntimeRegistry& registry) const;
    // Runs the factory of the record's type; an empty function throws
    // std::bad_function_call.
    void replace_component(StableEntityId id, const ComponentRecord& record, RuntimeRegistry& registry) const;
    // Destroys the entity first, so it ends with exactly the cooked content
    // (and a new ECS handle).
    void replace_entity(const CookedEntity& entity, RuntimeRegistry& registry) const;
};

// Registers the one default factory, which hands a copy of the record to
// RuntimeRegistry::set_component, for each of the 22 authored component types.
void register_default_factories(EntityFactory& factory);

}  // namespace tovel
