/*
 * Compares two captured frames by indexing their entities by id, joining both indexes into one map
 * of old and new pointers, and walking that map. An entity with one null side yields a single
 * "Entity" record; otherwise the same join is repeated for its components by name. The ordered
 * maps make the output order independent of the order inside the frames. The indexes only borrow
 * from the frames, while the returned records own their strings.
 */
#include "engine/state/runtime_state_diff.hpp"

#include "engine/state/runtime_capsule.hpp"

#include <map>
#include <string_view>

namespace tovel {

namespace {

// The pointers refer into `frame`, which must outlive the index. If an id occurs twice,
// try_emplace keeps the first.
std::map<StableEntityId, const RuntimeEntityState*> index_entities(const RuntimeStateFrame& frame) {
    std::map<StableEntityId, const RuntimeEntityState*> index;
    for (const auto& entity : frame.entities) index.try_emplace(entity.id, &entity);
    return index;
}

// Keys are views of the component names held by `entity`, so they share its lifetime; the first of
// two equal names wins here too.
std::map<std::string_view, const RuntimeComponentState*> index_components(const RuntimeEntityState& entity) {
    std::map<std::string_view, const RuntimeComponentState*> index;
    for (const auto& state : entity.runtime_components) index.try_emplace(state.name, &state);
    return index;
}

}  // namespace

std::vector<RuntimeStateDifference> diff_runtime_states(const RuntimeStateFrame& before,
                                                        const RuntimeStateFrame& after, std::size_t limit) {
    std::vector<RuntimeStateDifference> differences;
    // Needed up front because `add` tests the limit only after appending, which would let one
    // record through.
    if (limit == 0) return differences;
    const auto old_entities = index_entities(before);
    const auto new_entities = index_entities(after);
    std::map<StableEntityId, std::pair<const RuntimeEntityState*, const RuntimeEntityState*>> all;
    for (const auto& [id, entity] : old_entities) all[id].first = entity;
    for (const auto& [id, entity] : new_entities) all[id].second = entity;

    // Returns true once the list is full, telling the caller to stop.
    auto add = [&](StableEntityId id, const std::string& path, std::string_view component, const char* change) {
        differences.push_back({id, path, std::string(component), change});
        return differences.size() >= limit;
    };
    for (const auto& [id, pair] : all) {
        const auto [old_entity, new_entity] = pair;
        if (old_entity == nullptr) {
            if (add(id, new_entity->path, "Entity", "added")) break;
            continue;
        }
        if (new_entity == nullptr) {
            if (add(id, old_entity->path, "Entity", "removed")) break;
            continue;
        }
        const auto old_components = index_components(*old_entity);
        const auto new_components = index_components(*new_entity);
        std::map<std::string_view, std::pair<const RuntimeComponentState*, const RuntimeComponentState*>> names;
        for (const auto& [name, state] : old_components) names[name].first = state;
        for (const auto& [name, state] : new_components) names[name].second = state;
        // Carries the stop signal out of the inner loop, whose break alone would leave the entity
        // loop running.
        bool full = false;
        for (const auto& [name, states] : names) {
            const auto [old_state, new_state] = states;
            if (old_state == nullptr) {
                full = add(id, new_entity->path, name, "added");
            } else if (new_state == nullptr) {
                full = add(id, new_entity->path, name, "removed");
            } else if (old_state->bytes != new_state->bytes) {
                full = add(id, new_entity->path, name, "changed");
            }
            if (full) break;
        }
        if (full) break;
    }
    return differences;
}

}  // namespace tovel
