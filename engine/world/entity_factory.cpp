/*
 * Turns cooked entities into registry content by looking up, for each component record, the
 * function registered for its type. Installing an entity and replacing a single component both go
 * through replace_component, so a custom factory takes effect on either path. None of these calls
 * catches exceptions, so a throwing factory leaves the entity partly installed.
 */
#include "engine/world/entity_factory.hpp"

#include <array>
#include <string_view>

namespace tovel {

void EntityFactory::register_factory(StableComponentTypeId type_id, Factory factory) {
    factories.insert_or_assign(type_id, std::move(factory));
}

void EntityFactory::instantiate_entity(const CookedEntity& entity, RuntimeRegistry& registry) const {
    registry.ensure_entity(entity.entity_id);
    registry.set_entity_path(entity.entity_id, entity.entity_path);
    registry.set_parent(entity.entity_id, entity.parent_id);
    for (const ComponentRecord& record : entity.components) {
        replace_component(entity.entity_id, record, registry);
    }
}

void EntityFactory::replace_component(StableEntityId id, const ComponentRecord& record,
                                      RuntimeRegistry& registry) const {
    const auto found = factories.find(record.type_id);
    if (found == factories.end()) {
        registry.set_component(id, record);
        return;
    }
    // A registered function is fully in charge: the record is not stored unless the function does
    // so.
    found->second(id, record, registry);
}

void EntityFactory::replace_entity(const CookedEntity& entity, RuntimeRegistry& registry) const {
    registry.destroy_entity(entity.entity_id);
    instantiate_entity(entity, registry);
}

void register_default_factories(EntityFactory& factory) {
    // The size must match the list. Too many names do not compile, while too few leave an empty
    // name that would be registered as well.
    static constexpr std::array<std::string_view, 22> kAuthoredTypes = {
        "Name",           "Transform", "RenderShape", "MeshAsset",  "MeshCollider", "MaterialBinding",
        "AudioSource",    "Light",     "Camera",      "Script",     "RigidBody",    "PingPongMotion",
        "Orbit2D",        "Spin2D",    "PulseScale",  "KeyboardMove2D", "UiCanvas", "UiLayout",
        "UiVisual",       "UiImage",   "UiText",      "UiInteraction",
    };
    for (std::string_view type_name : kAuthoredTypes) {
        factory.register_factory(make_component_type_id(type_name),
                                 [](StableEntityId id, const ComponentRecord& record, RuntimeRegistry& registry) {
                                     registry.set_component(id, record);
                                 });
    }
}

}  // namespace tovel
