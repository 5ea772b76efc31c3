#pragma once

// The captured runtime state of one entity: its identity, its authored
// component records as cooked, and one named, versioned byte blob per
// runtime component it carries (runtime_component_capture.hpp writes and reads
// the blobs).

#include "engine/core/ids/stable_id.hpp"
#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// One runtime component. A captured list holds at most one state per name,
// sorted by name (plain std::string less-than).
struct RuntimeComponentState {
    std::string name;
    std::uint32_t version = 1;
    std::vector<std::byte> bytes;

    friend bool operator==(const RuntimeComponentState&, const RuntimeComponentState&) = default;
};

struct RuntimeEntityState {
    StableEntityId id;
    std::optional<StableEntityId> parent;
    std::string path;  // empty when the entity has none
    std::vector<ComponentRecord> authored_components;
    std::vector<RuntimeComponentState> runtime_components;

    friend bool operator==(const RuntimeEntityState&, const RuntimeEntityState&) = default;
};

}  // namespace tovel
