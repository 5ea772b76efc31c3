#pragma once

// The client's records of authoring edits, sent to the server inside a
// UsdOperationDiff (authoring_calls.hpp sends them). Each kind enumeration is
// numbered from 0 here while the wire numbers from 1 with 0 as "unspecified";
// a value outside an enumeration's range is still carried and sent as the
// fallback kind named beside it.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tovel::transport {

// Out of range: sent as set_property.
enum class ComponentEditKind : int { add = 0, remove = 1, set_enabled = 2, set_property = 3, reset_property = 4, reorder = 5 };

struct ComponentEditOperation {
    ComponentEditKind kind = ComponentEditKind::set_property;
    std::string entity_path;
    std::string component_type;
    std::string property_name;
    std::vector<double> number_values;
    std::string string_value;
    bool bool_value = false;
};

// Anything but set is sent as reset.
enum class UsdPropertyEditKind : int { reset = 0, set = 1 };

struct UsdPropertyEditOperation {
    UsdPropertyEditKind kind = UsdPropertyEditKind::set;
    std::string prim_path;
    std::string property_name;
    std::vector<double> number_values;
    std::string string_value;
    bool bool_value = false;
};

// Anything but remove is sent as replace.
enum class AssetEditKind : int { replace = 0, remove = 1 };

struct AssetEditOperation {
    AssetEditKind kind = AssetEditKind::replace;
    std::string name;
    std::string asset_kind;
    std::string source_uri;
    std::string store_uri;
};

// Out of range: sent as set_active.
enum class LayerEditKind : int {
    add = 0,
    remove = 1,
    move = 2,
    mute = 3,
    set_active = 4,
    clear = 5,
    merge_down = 6,
    import = 7,
};

struct LayerEditOperation {
    LayerEditKind kind = LayerEditKind::set_active;
    std::string identifier;
    std::string name;
    std::string direction;
    bool muted = false;
    std::string contents;
    bool move_root_content_to_base_layer = false;
};

// Out of range: sent as add. `delete_` carries the underscore only because the
// plain word is reserved.
enum class PrimEditKind : int {
    add = 0,
    add_reference = 1,
    add_payload = 2,
    delete_ = 3,
    duplicate = 4,
    reparent = 5,
    reset = 6,
    set_instanceable = 7,
};

struct PrimEditOperation {
    PrimEditKind kind = PrimEditKind::add;
    std::string parent_path = "/World";
    std::string prim_name;
    std::string primitive_kind = "cube";
    std::string reference_uri;
    std::string reference_prim_path;
    bool instanceable = false;
    std::string payload_uri;
    std::string asset_name;
    std::string source_path;
    // Sent as three numbers when present and as nothing when absent.
    std::optional<std::array<float, 3>> initial_translation;
    std::optional<std::array<float, 3>> initial_rotation;
    std::optional<std::array<float, 3>> initial_scale;

    friend bool operator==(const PrimEditOperation&, const PrimEditOperation&) = default;
};

// Which scene, client and edit layer an edit belongs to (each left to the
// server when empty), and the per-call bearer token (the process-wide token
// when empty).
struct AuthoringScope {
    std::string scene_uri;
    std::string source_client_id;
    std::string edit_layer_identifier;
    std::string authorization;
};

// A property edit that travels as operation trace lines.
struct PropertyEditRequest {
    std::string name;
    std::array<float, 3> translate{0.0f, 0.0f, 0.0f};
    std::array<float, 3> color{0.0f, 0.0f, 0.0f};
    float size = 0.0f;
};

}  // namespace tovel::transport
