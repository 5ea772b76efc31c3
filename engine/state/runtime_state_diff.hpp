#pragma once

// What the simulation changed between two captured frames of one world:
// entities that appeared or disappeared, and runtime components added,
// removed or changed on the entities present in both.

#include "engine/core/ids/stable_id.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace tovel {

struct RuntimeStateDifference {
    StableEntityId entity_id;
    std::string entity_path;  // from the later frame when both have the entity
    std::string component;    // a runtime component name, or "Entity"
    std::string change;       // "added", "removed" or "changed"

    friend bool operator==(const RuntimeStateDifference&, const RuntimeStateDifference&) = default;
};

}  // namespace tovel

namespace tovel {

struct RuntimeStateFrame;

// At most `limit` differences, by ascending entity id and, within an entity
// present in both frames, by component name: "Entity" added or removed for an
// entity in one frame only, else each runtime component added, removed or
// changed (bytes differ; versions are not compared). Paths, parents,
// authored components and every world-wide value are not compared.
[[nodiscard]] std::vector<RuntimeStateDifference> diff_runtime_states(const RuntimeStateFrame& before,
                                                                      const RuntimeStateFrame& after,
                                                                      std::size_t limit);

}  // namespace tovel
