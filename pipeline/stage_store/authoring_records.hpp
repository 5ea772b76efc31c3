#pragma once

// The native records the authoring operations apply. Each mirrors the wire
// message of the same name field for field; a native kind is the wire kind
// less one (the wire's unspecified kind has no native value).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

struct ComponentOperation {
    enum class Kind : std::int32_t { Add = 0, Remove = 1, SetEnabled = 2, SetProperty = 3, ResetProperty = 4, Reorder = 5 };
    Kind kind = Kind::Add;
    std::string entity_path;     // empty: "/World/HelloBox"
    std::string component_type;  // also the component prim's name
    std::string property_name;
    std::vector<double> number_values;
    std::string string_value;
    bool bool_value = false;
};

// A boolean word of `string_value` ("true", "1", "yes", "on" / "false", "0",
// "no", "off"); `fallback` for any other text; `bool_value` for no text.
[[nodiscard]] bool bool_or(const ComponentOperation& operation, bool fallback);

// A compact edit of the fixed entity "/World/HelloBox"; absent fields are
// left alone.
struct EntityPropertyEdit {
    std::optional<std::string> name;
    std::optional<std::array<float, 3>> translation;
    std::optional<std::array<float, 3>> color;
    std::optional<float> size;
};

// Create, replace or remove the asset prim of one named asset.
struct AssetOperation {
    enum class Kind : std::int32_t { Replace = 0, Remove = 1 };
    Kind kind = Kind::Replace;  // any value but Remove replaces
    std::string name;           // empty: "Asset"
    std::string asset_kind;     // empty: "mesh"
    std::string source_uri;     // a file path or a store URI
    std::string store_uri;
};

// A set or reset of one attribute of one prim.
struct UsdPropertyOperation {
    enum class Kind : std::int32_t { Reset = 0, Set = 1 };
    Kind kind = Kind::Set;
    std::string prim_path;
    std::string property_name;  // with its namespace, e.g. "tovel:roughness"
    std::vector<double> number_values;
    std::string string_value;
    bool bool_value = false;
};

// One structural edit of a scene's prim hierarchy.
struct PrimOperation {
    enum class Kind : std::int32_t {
        Add = 0, AddReference = 1, AddPayload = 2, Delete = 3, Duplicate = 4, Reparent = 5, Reset = 6, SetInstanceable = 7
    };
    Kind kind = Kind::Add;
    std::string parent_path;  // empty: "/World"
    std::string prim_name;
    std::string primitive_kind;
    std::string reference_uri;
    std::string reference_prim_path;
    bool instanceable = false;
    std::string payload_uri;
    std::string asset_name;
    std::string source_path;
    std::optional<std::array<float, 3>> initial_translation;
    std::optional<std::array<float, 3>> initial_rotation;
    std::optional<std::array<float, 3>> initial_scale;
};

// One edit of a scene's layer stack (the sublayer list of its operation root).
struct LayerOperation {
    enum class Kind : std::int32_t { Add = 0, Remove = 1, Move = 2, Mute = 3, SetActive = 4, Clear = 5, MergeDown = 6, Import = 7 };
    Kind kind = Kind::Add;
    std::string identifier;  // a sublayer as authored, resolved or by identifier
    std::string name;        // display name of a new layer
    std::string direction;   // "up", "down" or "index:<n>"
    bool muted = false;
    std::string contents;    // usda text to import
    bool move_root_content_to_base_layer = false;
};

}  // namespace tovel
