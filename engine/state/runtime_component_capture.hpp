#pragma once

// Turns an entity's runtime components (the state the running simulation
// changed and the cooked scene cannot reproduce) into a sorted list of named,
// versioned byte blobs, and such a list back into components.

#include "engine/core/ids/stable_id.hpp"
#include "engine/state/runtime_component_state.hpp"

#include <vector>

namespace tovel {

class RuntimeRegistry;

// One state per runtime component the entity carries, sorted by name; empty
// for an unknown id. Reads the registry only.
[[nodiscard]] std::vector<RuntimeComponentState> capture_runtime_components(const RuntimeRegistry& registry,
                                                                            StableEntityId id);

// Rebuilds the entity's runtime components from `states`: the purely runtime
// components are removed and those listed are set; RuntimeTransform,
// AudioSource and KeyboardMove2D stay as they are unless listed, and a listed
// AudioSource changes only the five fields its state carries.
//
// All or nothing: every state is read and checked before the entity changes,
// so on failure the entity is as it was. Throws std::runtime_error with
// "unsupported runtime component version for <name>: <version>",
// "unknown runtime component in capsule: <name>",
// "runtime component has trailing data: <name>" or the reader's overrun text.
// An unknown id is left alone without error.
void restore_runtime_components(RuntimeRegistry& registry, StableEntityId id,
                                const std::vector<RuntimeComponentState>& states);

}  // namespace tovel
