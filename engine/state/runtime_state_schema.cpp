/*
 * Holds a fixed table describing runtime components and writes it out as compact JSON. The table
 * is created on the first call and shared by later ones, and the JSON is built anew from it each
 * time. Array order in the text follows table order, so reordering rows changes what clients
 * receive.
 */
#include "engine/state/runtime_state_schema.hpp"

#include "engine/state/json_numbers.hpp"
#include "engine/state/runtime_json.hpp"

namespace tovel {

// The vector is allocated and deliberately not destroyed, so the reference stays usable even while
// other static objects are being torn down at exit. Initialisation of a function-local static is
// thread-safe.
const std::vector<RuntimeComponentDescriptor>& runtime_state_schema() {
    // Each row gives name, version, component flags and fields. Fields name only themselves and
    // their type, so their own flags take the default of 5.
    static const auto* schema = new std::vector<RuntimeComponentDescriptor>{
        {"RuntimeTransform", 1, 7, {{"translation", "float3"}, {"rotation", "quaternion"}, {"scale", "float3"}}},
        {"RuntimeTag", 1, 5, {}},
        {"RuntimeDisabled", 1, 7, {}},
        {"RuntimeDisabledInHierarchy", 1, 21, {}},
        {"RuntimeParentOverride", 1, 5, {{"originalParent", "entity"}, {"hadOriginalParent", "bool"}}},
        {"RuntimeGroups", 1, 7, {{"values", "string[]"}}},
        {"AudioSource",
         1,
         7,
         {{"assetId", "asset"}, {"volume", "float"}, {"loop", "bool"}, {"autoplay", "bool"}, {"playing", "bool"}}},
        {"AnimationPlayback",
         1,
         7,
         {{"range", "uint2"},
          {"framesPerSecond", "float"},
          {"elapsed", "float"},
          {"loop", "bool"},
          {"playing", "bool"}}},
        {"RuntimeUvAnimation",
         1,
         7,
         {{"offset", "float2"}, {"scale", "float2"}, {"rotationRadians", "float"}, {"playing", "bool"}}},
        {"RuntimePhysicsControl", 1, 13, {}},
        {"RuntimeTransformOverride", 1, 5, {}},
        {"RuntimeTransformTween", 1, 5, {}},
        {"RuntimeFollowTarget", 1, 5, {}},
        {"RuntimeSpinMotion", 1, 5, {}},
        {"RuntimeOrbitMotion", 1, 5, {}},
        {"RuntimePingPongMotion", 1, 5, {}},
        {"RuntimePulseMotion", 1, 5, {}},
        {"RuntimeLifetime", 1, 5, {{"remainingSeconds", "float"}}},
        {"KeyboardMove2D", 1, 5, {{"runtimeOffset", "float2"}}},
    };
    return *schema;
}

// The row for RuntimeTag becomes {"name":"RuntimeTag","version":1,"flags":5,"fields":[]}; a
// component without fields still gets the empty array.
std::string runtime_state_schema_json() {
    std::string out = "{\"formatVersion\":3,\"components\":[";
    bool first_component = true;
    for (const auto& component : runtime_state_schema()) {
        // Commas go before every element but the first, which avoids a trailing comma that JSON
        // forbids.
        if (!first_component) out += ',';
        first_component = false;
        out += "{\"name\":";
        append_json_string(out, component.name);
        out += ",\"version\":";
        append_json_unsigned(out, component.version);
        out += ",\"flags\":";
        append_json_unsigned(out, component.flags);
        out += ",\"fields\":[";
        // Restarts for each component, since every field list is an array of its own.
        bool first_field = true;
        for (const auto& field : component.fields) {
            if (!first_field) out += ',';
            first_field = false;
            out += "{\"name\":";
            append_json_string(out, field.name);
            out += ",\"type\":";
            append_json_string(out, field.type);
            out += ",\"flags\":";
            append_json_unsigned(out, field.flags);
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

}  // namespace tovel
