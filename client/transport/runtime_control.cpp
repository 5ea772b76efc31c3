/*
 * Copies runtime control requests and responses between the client's structs and their protobuf
 * messages, field by field and in both directions. The update stream uses one direction of each:
 * it reads a request from the wire and writes the response back. Nothing is validated or filled in
 * here, so limits and identities pass through as given. A field added to a struct has to be added
 * to both of its functions, or it is lost on the way.
 */
#include "client/transport/runtime_control.hpp"

#include "client/transport/transport_detail.hpp"
#include "client/wire/convert_support.hpp"

namespace tovel::transport::detail {
namespace v1 = protocol::v1;

// Scalars are written whatever their value. Defaults such as 1024 entities or a 5000 ms asset
// timeout live in the client's struct, and the receiver sees them only because they are sent.
v1::RuntimeControlRequest to_wire(const RuntimeControlRequest& request) {
    v1::RuntimeControlRequest wire;
    wire.set_request_id(request.request_id);
    wire.set_runtime_id(request.runtime_id);
    wire.set_runtime_instance_id(request.runtime_instance_id);
    wire.set_project_id(request.project_id);
    wire.set_scene_uri(request.scene_uri);
    wire.set_workspace(request.workspace);
    // Numbers the schema does not name still travel: proto3 enums are open.
    wire.set_kind(static_cast<v1::RuntimeControlKind>(request.kind));
    // Each id travels wrapped in a small message with a `value` field. Order and duplicates are
    // kept.
    for (std::uint64_t id : request.entity_ids) {
        wire.add_entity_ids()->set_value(id);
    }
    wire.set_path_prefix(request.path_prefix);
    for (const auto& component : request.require_components) {
        wire.add_require_components(component);
    }
    wire.set_include_disabled(request.include_disabled);
    wire.set_max_entities(request.max_entities);
    wire.set_step_count(request.step_count);
    wire.set_fixed_delta_seconds(request.fixed_delta_seconds);
    // An empty capsule leaves the field unset, which a proto3 reader sees as empty bytes as well.
    if (!request.capsule.empty()) {
        wire.set_capsule(bytes_text(request.capsule));
    }
    wire.set_tick(request.tick);
    wire.set_observation_mode(request.observation_mode);
    wire.set_settle_frames(request.settle_frames);
    wire.set_wait_for_assets(request.wait_for_assets);
    wire.set_asset_timeout_ms(request.asset_timeout_ms);
    wire.set_minimum_revision(request.minimum_revision);
    wire.set_profile_max_events(request.profile_max_events);
    for (const auto& category : request.profile_categories) {
        wire.add_profile_categories(category);
    }
    wire.set_profile_label(request.profile_label);
    return wire;
}

// Every field is overwritten, so the struct's defaults do not survive: if the sender left out
// max_entities, the result holds 0 and not 1024. Code that handles the request has to expect such
// zeros.
RuntimeControlRequest from_wire(const v1::RuntimeControlRequest& wire) {
    RuntimeControlRequest request;
    request.request_id = wire.request_id();
    request.runtime_id = wire.runtime_id();
    request.runtime_instance_id = wire.runtime_instance_id();
    request.project_id = wire.project_id();
    request.scene_uri = wire.scene_uri();
    request.workspace = wire.workspace();
    // Kept as a plain int, with no shift and no range check, so a number this build has no name
    // for is preserved and can be refused by whoever handles the request.
    request.kind = static_cast<int>(wire.kind());
    request.entity_ids.reserve(static_cast<std::size_t>(wire.entity_ids_size()));
    for (const auto& id : wire.entity_ids()) {
        request.entity_ids.push_back(id.value());
    }
    request.path_prefix = wire.path_prefix();
    // The wire's repeated strings are copied out, so the request does not refer to the message
    // once it is returned.
    request.require_components.assign(wire.require_components().begin(), wire.require_components().end());
    request.include_disabled = wire.include_disabled();
    request.max_entities = wire.max_entities();
    request.step_count = wire.step_count();
    request.fixed_delta_seconds = wire.fixed_delta_seconds();
    request.capsule = bytes_from(wire.capsule());
    request.tick = wire.tick();
    request.observation_mode = wire.observation_mode();
    request.settle_frames = wire.settle_frames();
    request.wait_for_assets = wire.wait_for_assets();
    request.asset_timeout_ms = wire.asset_timeout_ms();
    request.minimum_revision = wire.minimum_revision();
    request.profile_max_events = wire.profile_max_events();
    request.profile_categories.assign(wire.profile_categories().begin(), wire.profile_categories().end());
    request.profile_label = wire.profile_label();
    return request;
}

// A refusal takes the same path as a success: `accepted` is false and `message` carries the
// reason, while the identity fields are still written for matching the answer to its request.
v1::RuntimeControlResponse to_wire(const RuntimeControlResponse& response) {
    v1::RuntimeControlResponse wire;
    wire.set_request_id(response.request_id);
    wire.set_runtime_id(response.runtime_id);
    wire.set_runtime_instance_id(response.runtime_instance_id);
    wire.set_accepted(response.accepted);
    wire.set_message(response.message);
    wire.set_revision(response.revision);
    wire.set_tick(response.tick);
    wire.set_json(response.json);
    // Skipped when empty, as in the request, so answers without a capsule do not carry the field.
    if (!response.capsule.empty()) {
        wire.set_capsule(bytes_text(response.capsule));
    }
    wire.set_scene_uri(response.scene_uri);
    wire.set_workspace(response.workspace);
    return wire;
}

// The reverse of the function above. A field missing from the message comes back as false, zero or
// empty, so a blank message reads as not accepted.
RuntimeControlResponse from_wire(const v1::RuntimeControlResponse& wire) {
    RuntimeControlResponse response;
    response.request_id = wire.request_id();
    response.runtime_id = wire.runtime_id();
    response.runtime_instance_id = wire.runtime_instance_id();
    response.accepted = wire.accepted();
    response.message = wire.message();
    response.revision = wire.revision();
    response.tick = wire.tick();
    response.json = wire.json();
    response.capsule = bytes_from(wire.capsule());
    response.scene_uri = wire.scene_uri();
    response.workspace = wire.workspace();
    return response;
}

}  // namespace tovel::transport::detail
