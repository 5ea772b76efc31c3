#pragma once

#include "engine/core/ids/stable_id.hpp"

namespace tovel {

// What transform composition needs to know of the physics system: whether it
// simulates a body (or character) for an entity. A dynamic entity with a body
// keeps the pose the simulation gave it instead of being recomposed from its
// parent.
class PhysicsBodyLookup {
public:
    virtual ~PhysicsBodyLookup() = default;
    [[nodiscard]] virtual bool has_body(StableEntityId id) const = 0;
};

}  // namespace tovel
