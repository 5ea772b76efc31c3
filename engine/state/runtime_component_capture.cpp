/*
 * Copies an entity's runtime components into named, versioned byte blobs and puts such blobs back.
 * The RuntimeComponentValue variant drives both directions: capture asks the registry for each of
 * its alternatives, and restore turns a name into an index and reads that alternative. An index
 * must therefore mean the same component in the variant and in kRuntimeComponentNames. Restore
 * decodes the whole list before it touches the registry.
 */
#include "engine/state/runtime_component_capture.hpp"

#include "engine/state/runtime_component_layout.hpp"
#include "engine/world/runtime_registry.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovel {

namespace {

// One number covers every component layout: capture stamps it on each state and restore accepts no
// other, so raising it makes earlier blobs fail to restore.
constexpr std::uint32_t kRuntimeComponentVersion = 1;

template <class T>
void capture_one(const ecs::registry& registry, ecs::entity entity, std::size_t index,
                 std::vector<RuntimeComponentState>& out) {
    if (!registry.all_of<T>(entity)) return;
    BinaryWriter writer;
    // Marker components have no bytes (and no stored instance to read).
    if constexpr (!std::is_empty_v<T>) {
        write_runtime_component(writer, RuntimeComponentValue(std::in_place_type<T>, registry.get<T>(entity)));
    }
    out.push_back({std::string(kRuntimeComponentNames[index]), kRuntimeComponentVersion, std::move(writer).take()});
}

// Expands to one capture_one call per variant alternative, so a type added to the variant is
// captured without a change here.
template <std::size_t... I>
void capture_all(const ecs::registry& registry, ecs::entity entity, std::vector<RuntimeComponentState>& out,
                 std::index_sequence<I...>) {
    (capture_one<std::variant_alternative_t<I, RuntimeComponentValue>>(registry, entity, I, out), ...);
}

void set_component(ecs::registry& registry, ecs::entity entity, RuntimeComponentValue value) {
    std::visit(
        [&](auto& component) {
            using T = std::decay_t<decltype(component)>;
            if constexpr (std::is_same_v<T, AudioSource>) {
                // The state carries five fields; the spatial settings are the
                // entity's own and survive the restore.
                auto& target = registry.all_of<AudioSource>(entity) ? registry.get<AudioSource>(entity)
                                                                    : registry.emplace<AudioSource>(entity);
                target.asset_id = component.asset_id;
                target.volume = component.volume;
                target.loop = component.loop;
                target.autoplay = component.autoplay;
                target.playing = component.playing;
            } else {
                // Adds or overwrites, so when a list names a component twice, the later state
                // wins.
                registry.emplace_or_replace<T>(entity, std::move(component));
            }
        },
        value);
}

}  // namespace

std::vector<RuntimeComponentState> capture_runtime_components(const RuntimeRegistry& registry, StableEntityId id) {
    std::vector<RuntimeComponentState> states;
    const auto entity = registry.entt_entity(id);
    if (!entity) return states;
    capture_all(registry.registry, *entity, states,
                std::make_index_sequence<std::variant_size_v<RuntimeComponentValue>>{});
    // Capture ran in variant order; sorting keeps the result the same if the alternatives are
    // rearranged.
    std::sort(states.begin(), states.end(),
              [](const RuntimeComponentState& a, const RuntimeComponentState& b) { return a.name < b.name; });
    return states;
}

void restore_runtime_components(RuntimeRegistry& registry, StableEntityId id,
                                const std::vector<RuntimeComponentState>& states) {
    const auto entity = registry.entt_entity(id);
    // Returns before the states are looked at, so for an unknown id they are not checked either.
    if (!entity) return;

    std::vector<RuntimeComponentValue> values;
    values.reserve(states.size());
    for (const auto& state : states) {
        if (state.version != kRuntimeComponentVersion) {
            throw std::runtime_error("unsupported runtime component version for " + state.name + ": " +
                                     std::to_string(state.version));
        }
        const auto index = runtime_component_index(state.name);
        if (!index) throw std::runtime_error("unknown runtime component in capsule: " + state.name);
        BinaryReader reader(state.bytes);
        values.push_back(read_runtime_component(*index, reader));
        // Bytes left over mean the blob does not fit this component's layout although the read
        // succeeded: 12 bytes for a layout that uses 8 stop here with 4 remaining.
        if (reader.remaining() != 0) throw std::runtime_error("runtime component has trailing data: " + state.name);
    }

    auto& ecs_registry = registry.registry;
    // remove accepts types the entity lacks. The list is kept by hand: a new purely runtime
    // component must be added, or its old instance would survive a restore that does not list it.
    ecs_registry.remove<RuntimeTag, RuntimeDisabled, RuntimeDisabledInHierarchy, RuntimeParentOverride, RuntimeGroups,
                        AnimationPlayback, RuntimeUvAnimation, RuntimePhysicsControl, RuntimeTransformOverride,
                        RuntimeTransformTween, RuntimeFollowTarget, RuntimeSpinMotion, RuntimeOrbitMotion,
                        RuntimePingPongMotion, RuntimePulseMotion, RuntimeLifetime>(*entity);
    for (auto& value : values) set_component(ecs_registry, *entity, std::move(value));
}

}  // namespace tovel
