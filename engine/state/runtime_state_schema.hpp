#pragma once

// The description of every runtime component a captured state may hold, for
// clients that read captured state. It describes; it does not drive capture
// (runtime_component_layout.hpp holds the byte layouts).

#include <cstdint>
#include <string>
#include <vector>

namespace tovel {

struct RuntimeFieldDescriptor {
    std::string name;
    // "float", "float2", "float3", "quaternion", "uint2", "bool", "entity", "asset" or "string[]".
    std::string type;
    std::uint32_t flags = 5;
};

struct RuntimeComponentDescriptor {
    std::string name;
    std::uint32_t version = 1;
    std::uint32_t flags = 0;  // handed to clients; nothing here tests the bits
    std::vector<RuntimeFieldDescriptor> fields;
};

// The 19 components in their fixed order; built once, never freed.
[[nodiscard]] const std::vector<RuntimeComponentDescriptor>& runtime_state_schema();
// {"formatVersion":3,"components":[...]} with no whitespace.
[[nodiscard]] std::string runtime_state_schema_json();

}  // namespace tovel
