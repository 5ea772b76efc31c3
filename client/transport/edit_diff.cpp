/*
 * Maps the client's edit records onto protobuf operations and builds the diff message that carries
 * them. Each to_wire overload returns a finished message by value and touches no shared state.
 * diff_envelope supplies the header fields of a diff, to which operations are then added, as
 * append_prim_operation does for prims. Enumerations are translated with a fallback, so an
 * unexpected kind does not stop an edit from being built. The last two helpers format a property
 * edit as text lines instead.
 */
#include "client/transport/edit_diff.hpp"

#include "client/transport/transport_detail.hpp"

#include <cstdio>
#include <sstream>

namespace tovel::transport {
namespace v1 = protocol::v1;

namespace {

// Client kinds count from 0, wire kinds from 1 (0 is "unspecified").
template <class WireKind, class ClientKind>
WireKind shifted_kind(ClientKind kind, int last_client_value, WireKind fallback) {
    // The range is tested on the client's number before the shift: 0 becomes 1 and
    // `last_client_value`, which is inclusive, becomes one more. Without the lower bound, -1 would
    // turn into the wire's "unspecified" 0; it gives the fallback instead.
    const int value = static_cast<int>(kind);
    return (value >= 0 && value <= last_client_value) ? static_cast<WireKind>(value + 1) : fallback;
}

// An absent value leaves the repeated field empty, which keeps "not given" distinct from an
// explicit 0,0,0. Widening float to double loses nothing.
template <class Repeated>
void append_float3(Repeated* out, const std::optional<std::array<float, 3>>& values) {
    if (values) {
        for (float v : *values) {
            out->Add(static_cast<double>(v));
        }
    }
}

}  // namespace

// Adds at the end, so operations stand in the diff in the order of the calls.
void append_prim_operation(v1::UsdOperationDiff& diff, const PrimEditOperation& operation) {
    *diff.add_prim_operations() = detail::to_wire(operation);
}

namespace detail {

v1::ComponentOperation to_wire(const ComponentEditOperation& operation) {
    v1::ComponentOperation wire;
    // 5 is `reorder`, the last ComponentEditKind. A kind added after it would be sent as
    // SET_PROPERTY until this limit is raised.
    wire.set_kind(shifted_kind(operation.kind, 5, v1::ComponentOperation::SET_PROPERTY));
    wire.set_entity_path(operation.entity_path);
    wire.set_component_type(operation.component_type);
    wire.set_property_name(operation.property_name);
    // Number, string and bool values are all copied whatever the kind; nothing here checks that
    // they fit the property.
    wire.mutable_number_values()->Add(operation.number_values.begin(), operation.number_values.end());
    wire.set_string_value(operation.string_value);
    wire.set_bool_value(operation.bool_value);
    return wire;
}

v1::UsdPropertyOperation to_wire(const UsdPropertyEditOperation& operation) {
    v1::UsdPropertyOperation wire;
    // Chosen by name, not by shifting, so the result does not depend on how the two enumerations
    // are numbered.
    wire.set_kind(operation.kind == UsdPropertyEditKind::set ? v1::UsdPropertyOperation::SET
                                                             : v1::UsdPropertyOperation::RESET);
    wire.set_prim_path(operation.prim_path);
    wire.set_property_name(operation.property_name);
    wire.mutable_number_values()->Add(operation.number_values.begin(), operation.number_values.end());
    wire.set_string_value(operation.string_value);
    wire.set_bool_value(operation.bool_value);
    return wire;
}

v1::AssetOperation to_wire(const AssetEditOperation& operation) {
    v1::AssetOperation wire;
    // Only an exact `remove` becomes REMOVE, so a stray number cannot turn into a removal.
    wire.set_kind(operation.kind == AssetEditKind::remove ? v1::AssetOperation::REMOVE : v1::AssetOperation::REPLACE);
    wire.set_name(operation.name);
    wire.set_asset_kind(operation.asset_kind);
    wire.set_source_uri(operation.source_uri);
    wire.set_store_uri(operation.store_uri);
    return wire;
}

v1::LayerOperation to_wire(const LayerEditOperation& operation) {
    v1::LayerOperation wire;
    // 7 is `import`, the last LayerEditKind, and has to grow with that enumeration.
    wire.set_kind(shifted_kind(operation.kind, 7, v1::LayerOperation::SET_ACTIVE));
    wire.set_identifier(operation.identifier);
    wire.set_name(operation.name);
    wire.set_direction(operation.direction);
    wire.set_muted(operation.muted);
    wire.set_contents(operation.contents);
    wire.set_move_root_content_to_base_layer(operation.move_root_content_to_base_layer);
    return wire;
}

v1::PrimOperation to_wire(const PrimEditOperation& operation) {
    v1::PrimOperation wire;
    // 7 is `set_instanceable`, the last PrimEditKind; from_wire's upper bound of 8 is the same
    // limit after the shift, so the two change together.
    wire.set_kind(shifted_kind(operation.kind, 7, v1::PrimOperation::ADD));
    wire.set_parent_path(operation.parent_path);
    wire.set_prim_name(operation.prim_name);
    wire.set_primitive_kind(operation.primitive_kind);
    wire.set_reference_uri(operation.reference_uri);
    wire.set_reference_prim_path(operation.reference_prim_path);
    wire.set_instanceable(operation.instanceable);
    wire.set_payload_uri(operation.payload_uri);
    wire.set_asset_name(operation.asset_name);
    wire.set_source_path(operation.source_path);
    append_float3(wire.mutable_initial_translation(), operation.initial_translation);
    append_float3(wire.mutable_initial_rotation(), operation.initial_rotation);
    append_float3(wire.mutable_initial_scale(), operation.initial_scale);
    return wire;
}

PrimEditOperation from_wire(const v1::PrimOperation& wire) {
    PrimEditOperation operation;
    const int kind = static_cast<int>(wire.kind());
    // Undoes the shift: wire 4 becomes 3, `delete_`. Wire 1 is left to the fallback because it
    // means `add` anyway, as do 0 and numbers above 8.
    operation.kind = (kind >= 2 && kind <= 8) ? static_cast<PrimEditKind>(kind - 1) : PrimEditKind::add;
    operation.parent_path = wire.parent_path();
    operation.prim_name = wire.prim_name();
    operation.primitive_kind = wire.primitive_kind();
    operation.reference_uri = wire.reference_uri();
    operation.reference_prim_path = wire.reference_prim_path();
    operation.instanceable = wire.instanceable();
    operation.payload_uri = wire.payload_uri();
    operation.asset_name = wire.asset_name();
    operation.source_path = wire.source_path();
    return operation;
}

// Empty members stay unset instead of being sent as empty text. The scope's authorization is not
// copied, so the token does not end up inside the diff.
void set_authoring_scope_if_requested(v1::UsdOperationDiff& diff, const AuthoringScope& scope) {
    if (!scope.scene_uri.empty()) {
        diff.set_scene_uri(scope.scene_uri);
    }
    if (!scope.source_client_id.empty()) {
        diff.set_source_client_id(scope.source_client_id);
    }
    if (!scope.edit_layer_identifier.empty()) {
        diff.set_edit_layer_identifier(scope.edit_layer_identifier);
    }
}

// Author and base revision are always written, the workspace only when it is not empty. The result
// holds no operations yet.
v1::UsdOperationDiff diff_envelope(std::uint64_t base_revision, const std::string& author,
                                   const std::string& workspace, const AuthoringScope& scope) {
    v1::UsdOperationDiff diff;
    diff.set_author(author);
    diff.set_base_revision(base_revision);
    if (!workspace.empty()) {
        diff.set_workspace(workspace);
    }
    set_authoring_scope_if_requested(diff, scope);
    return diff;
}

// Uses the stream's default format of six significant digits without trailing zeros: {1, 0.5, 0}
// gives "1,0.5,0".
std::string float3_string(const std::array<float, 3>& values) {
    std::ostringstream out;
    out << values[0] << ',' << values[1] << ',' << values[2];
    return out.str();
}

std::vector<std::string> property_edit_trace_lines(const PropertyEditRequest& request) {
    // The largest float has 39 digits before the point; with sign, point, six decimals and the
    // terminator that makes 48 characters, so 64 is enough.
    char size[64];
    // %f writes six decimals, so a size of 2.5 reads "2.500000", unlike the shorter form used for
    // the vectors.
    std::snprintf(size, sizeof size, "%f", static_cast<double>(request.size));
    return {
        "name=" + request.name,
        "translate=" + float3_string(request.translate),
        "color=" + float3_string(request.color),
        std::string("size=") + size,
    };
}

}  // namespace detail
}  // namespace tovel::transport
