#pragma once

// What the simulation changed between two captured frames of one world:
// entities that appeared or disappeared, and runtime components added,
// removed or changed on the entities present in both.

#include "engine/core/ids/stable_id.hpp"

#include <string>

namespace tovel {

struct RuntimeStateDifference {
    StableEntityId entity_id;
    std::string entity_path;  // from the later frame when both have the entity
    std::string component;    // a runtime component name, or "Entity"
    std::string change;       // "added", "removed" or "changed"

    friend bool operator==(const RuntimeStateDifference&, const RuntimeStateDifference&) = default;
};

}  // namespace tovel
