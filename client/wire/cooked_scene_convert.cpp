/*
 * Converts scene snapshots, live edit patches and authoring preview patches between the program's
 * records and their protobuf messages. The public to_proto and from_proto overloads walk the lists
 * and leave each element to the helpers above them, which pass an asset's descriptors on to the
 * shared descriptor functions. Each to_proto ends with one UTF-8 check over the complete message
 * and throws if a text is malformed, so no partly valid message is returned. Reading runs no such
 * check and replaces unusable numbers with defaults. Writer and reader are separate lists of
 * assignments, so a new field needs a line in both.
 */
#include "client/wire/convert_internal.hpp"
#include "client/wire/convert_support.hpp"
#include "client/wire/proto_convert.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace tovel::transport {

namespace v1 = protocol::v1;
using detail::bytes_from;
using detail::bytes_text;
using detail::fill_vec3;
using detail::vec3_from;

namespace {

// A strength that is not a number (or infinite) has no meaning on either side;
// it travels and reads as the default instead of reaching the renderer.
float usable_strength(float strength) {
    // The reader depends on this test before it clamps: std::clamp returns NaN for NaN, as both of
    // its comparisons are false.
    return std::isfinite(strength) ? strength : kDefaultAmbientOcclusionStrength;
}

// The type id is not looked up, so a component of a type this program does not know passes through
// with its payload intact.
void fill_component(const ComponentRecord& in, v1::ComponentRecord& out) {
    out.set_type_id(in.type_id.value);
    out.set_payload(bytes_text(in.payload));
}

ComponentRecord component_from(const v1::ComponentRecord& in) {
    return ComponentRecord{StableComponentTypeId{in.type_id()}, bytes_from(in.payload())};
}

void fill_replacement(const ComponentReplacement& in, v1::ComponentReplacement& out) {
    out.mutable_entity_id()->set_value(in.entity_id.value);
    fill_component(in.component, *out.mutable_component());
}

// A missing entity id or component reads as id 0 / type 0 with no payload.
ComponentReplacement replacement_from(const v1::ComponentReplacement& in) {
    return ComponentReplacement{StableEntityId{in.entity_id().value()}, component_from(in.component())};
}

// Components keep their order, and duplicates of a type are passed on as they are.
void fill_entity(const CookedEntity& in, v1::CookedEntity& out) {
    // Always present, also for id 0, so a reader never has to guess.
    out.mutable_entity_id()->set_value(in.entity_id.value);
    // The mutable accessor creates the sub-message even when the value set is 0. That presence is
    // what separates parent 0 from an entity without a parent, so it must not be called for the
    // latter.
    if (in.parent_id) out.mutable_parent_id()->set_value(in.parent_id->value);
    for (const auto& component : in.components) fill_component(component, *out.add_components());
    out.set_entity_path(in.entity_path);
}

CookedEntity entity_from_proto(const v1::CookedEntity& in) {
    CookedEntity out;
    // An entity id that was left out reads as 0, the same as a 0 that was sent.
    out.entity_id = StableEntityId{in.entity_id().value()};
    // Presence, not the value, says whether there is a parent: parent 0 is a parent.
    if (in.has_parent_id()) out.parent_id = StableEntityId{in.parent_id().value()};
    out.components.reserve(static_cast<std::size_t>(in.components_size()));
    for (const auto& component : in.components()) out.components.push_back(component_from(component));
    out.entity_path = in.entity_path();
    return out;
}

// Sizes and hashes are copied from the record and not computed from the payload, so a caller that
// changes the payload has to update them itself.
void fill_asset(const CookedAssetBlob& in, v1::CookedAssetBlob& out) {
    out.mutable_asset_id()->set_value(in.asset_id.value);
    out.set_kind(detail::wire_asset_kind(in.kind));
    out.set_name(in.name);
    out.set_source_uri(in.source_uri);
    out.set_content_hash(in.content_hash);
    out.set_uncompressed_size(in.uncompressed_size);
    out.set_compressed_payload(bytes_text(in.compressed_payload));
    out.set_compressed_size(in.compressed_size);
    out.set_content_key(in.content_key);
    out.set_content_url(in.content_url);
    fill_vec3(*out.mutable_mesh_bounds_center(), in.mesh_bounds_center);
    fill_vec3(*out.mutable_mesh_bounds_dimensions(), in.mesh_bounds_dimensions);
    for (const auto& descriptor : in.representations) {
        // Uses the unchecked shared function rather than the public to_proto for descriptors. The
        // strings are covered by the one check on the whole message and are not walked twice.
        detail::fill_descriptor(descriptor, *out.add_representations());
    }
    for (const auto& dependency : in.dependencies) out.add_dependencies()->set_value(dependency.value);
    out.set_dependency_generation_complete(in.dependency_generation_complete);
    out.set_dependency_generation(in.dependency_generation);
    out.set_source_recipe_hash(in.source_recipe_hash);
}

// The payload is opaque here: neither inflated nor checked against the sizes
// or the hash; the asset cache does that when it needs the content.
CookedAssetBlob asset_from_proto(const v1::CookedAssetBlob& in) {
    CookedAssetBlob out;
    out.asset_id = StableAssetId{in.asset_id().value()};
    // A kind number outside 1 to 7 becomes unknown, and the rest of the asset is still read.
    out.kind = detail::record_asset_kind(in.kind());
    out.name = in.name();
    out.source_uri = in.source_uri();
    out.source_recipe_hash = in.source_recipe_hash();
    out.content_hash = in.content_hash();
    out.uncompressed_size = in.uncompressed_size();
    out.compressed_payload = bytes_from(in.compressed_payload());
    out.compressed_size = in.compressed_size();
    out.content_key = in.content_key();
    out.content_url = in.content_url();
    // No defaults are passed, so bounds that are missing or too short are filled up with zeros:
    // {2, 4} reads as {2, 4, 0}.
    out.mesh_bounds_center = vec3_from(in.mesh_bounds_center());
    out.mesh_bounds_dimensions = vec3_from(in.mesh_bounds_dimensions());
    out.representations.reserve(static_cast<std::size_t>(in.representations_size()));
    for (const auto& descriptor : in.representations()) {
        out.representations.push_back(detail::descriptor_from(descriptor));
    }
    // Dependencies are bare ids here. Nothing checks that the assets they name are part of the
    // same message.
    out.dependencies.reserve(static_cast<std::size_t>(in.dependencies_size()));
    for (const auto& dependency : in.dependencies())
        out.dependencies.push_back(StableAssetId{dependency.value()});
    // Absent reads false, unlike the record's own default of true.
    out.dependency_generation_complete = in.dependency_generation_complete();
    out.dependency_generation = in.dependency_generation();
    return out;
}

// Both optional fields are always written, so a written message states shadows
// and strength explicitly and a reader never falls back to its defaults.
void fill_world_settings(const WorldSettings& in, v1::WorldSettings& out) {
    fill_vec3(*out.mutable_background_color(), in.background_color);
    fill_vec3(*out.mutable_ambient_color(), in.ambient_color);
    out.set_ambient_occlusion_enabled(in.ambient_occlusion_enabled);
    out.set_shadows_enabled(in.shadows_enabled);
    // Only non-finite strengths are replaced on the way out. The range is enforced by the reader,
    // so 5.0 travels as 5.0 and reads as 3.0.
    out.set_ambient_occlusion_strength(usable_strength(in.ambient_occlusion_strength));
}

// Read over the defaults: whatever the message leaves out means the default,
// never "keep the current value".
WorldSettings world_settings_from(const v1::WorldSettings& in) {
    WorldSettings out;
    // The fresh record's own colour serves as the fallback for each channel, so a message with two
    // values takes the third from the default colour.
    out.background_color = vec3_from(in.background_color(), out.background_color);
    out.ambient_color = vec3_from(in.ambient_color(), out.ambient_color);
    // This flag is taken without a presence test, unlike strength and shadows. When it is omitted
    // the message field's default applies, not the record's.
    out.ambient_occlusion_enabled = in.ambient_occlusion_enabled();
    if (in.has_ambient_occlusion_strength()) {
        const float strength = usable_strength(in.ambient_occlusion_strength());
        // Finite values outside the range are pulled to the nearest end: -1 becomes 0 and 7.5
        // becomes 3.
        out.ambient_occlusion_strength = std::clamp(strength, 0.0f, 3.0f);
    }
    // The presence test keeps the record's default when the sender left the field out; a plain
    // read could not tell that from a sent false.
    if (in.has_shadows_enabled()) out.shadows_enabled = in.shadows_enabled();
    return out;
}

// Phases 0 to 3 are cast by number, so both enums must keep the same numbering. The unsigned cast
// turns a negative value into a huge one, which lets a single upper bound cover both ends.
v1::AuthoringPreviewPatch::Phase wire_phase(AuthoringPreviewPhase phase) {
    const auto number = static_cast<std::uint32_t>(phase);
    return number <= 3 ? static_cast<v1::AuthoringPreviewPatch::Phase>(number)
                       : v1::AuthoringPreviewPatch::UPDATE;
}

// Takes an int so that the raw number is tested before it becomes the record's enum. A phase 4
// reads as an update, just as the writer would send it.
AuthoringPreviewPhase record_phase(int phase) {
    return phase >= 0 && phase <= 3 ? static_cast<AuthoringPreviewPhase>(phase)
                                    : AuthoringPreviewPhase::update;
}

}  // namespace

v1::CookedSceneSnapshot to_proto(const CookedSceneSnapshot& record) {
    v1::CookedSceneSnapshot message;
    message.set_revision(record.revision);
    for (const auto& entity : record.entities) fill_entity(entity, *message.add_entities());
    for (const auto& asset : record.assets) fill_asset(asset, *message.add_assets());
    // A snapshot always carries its settings, whereas a patch may leave them out.
    fill_world_settings(record.world_settings, *message.mutable_world_settings());
    // Comes last because it can only see strings that are already in the message. If it throws,
    // the local message is discarded.
    detail::require_valid_utf8(message);
    return message;
}

// Entities and assets are taken in message order. Duplicate ids are kept and parents are not
// resolved, so whoever uses the record has to deal with both.
CookedSceneSnapshot from_proto(const v1::CookedSceneSnapshot& message) {
    CookedSceneSnapshot record;
    record.revision = message.revision();
    record.entities.reserve(static_cast<std::size_t>(message.entities_size()));
    for (const auto& entity : message.entities()) record.entities.push_back(entity_from_proto(entity));
    record.assets.reserve(static_cast<std::size_t>(message.assets_size()));
    for (const auto& asset : message.assets()) record.assets.push_back(asset_from_proto(asset));
    // An absent message reads as the default instance, which gives the defaults.
    record.world_settings = world_settings_from(message.world_settings());
    return record;
}

// The two revisions are copied without being compared with each other; whether the patch fits the
// current scene is not decided here.
v1::LiveEditPatch to_proto(const LiveEditPatch& record) {
    v1::LiveEditPatch message;
    message.set_base_revision(record.base_revision);
    message.set_revision(record.revision);
    for (const auto& entity : record.replace_entities) fill_entity(entity, *message.add_replace_entities());
    for (const auto& id : record.delete_entities) message.add_delete_entities()->set_value(id.value);
    for (const auto& replacement : record.replace_components) {
        fill_replacement(replacement, *message.add_replace_components());
    }
    // A component is identified by entity id and type id together, so a deletion carries both and
    // no payload.
    for (const auto& deletion : record.delete_components) {
        auto* d = message.add_delete_components();
        d->mutable_entity_id()->set_value(deletion.entity_id.value);
        d->set_type_id(deletion.type_id.value);
    }
    for (const auto& asset : record.replace_assets) fill_asset(asset, *message.add_replace_assets());
    for (const auto& id : record.delete_assets) message.add_delete_assets()->set_value(id.value);
    // The test has to guard the mutable accessor, because calling it alone would mark the settings
    // as present and make the reader replace them with defaults.
    if (record.world_settings) fill_world_settings(*record.world_settings, *message.mutable_world_settings());
    message.set_preserve_simulation_state(record.preserve_simulation_state);
    detail::require_valid_utf8(message);
    return message;
}

// Replacements and deletions stay in separate lists. An id that appears in both is passed on in
// both, and no order between them is settled here.
LiveEditPatch from_proto(const v1::LiveEditPatch& message) {
    LiveEditPatch record;
    record.base_revision = message.base_revision();
    record.revision = message.revision();
    record.replace_entities.reserve(static_cast<std::size_t>(message.replace_entities_size()));
    for (const auto& entity : message.replace_entities())
        record.replace_entities.push_back(entity_from_proto(entity));
    record.delete_entities.reserve(static_cast<std::size_t>(message.delete_entities_size()));
    for (const auto& id : message.delete_entities())
        record.delete_entities.push_back(StableEntityId{id.value()});
    record.replace_components.reserve(static_cast<std::size_t>(message.replace_components_size()));
    for (const auto& replacement : message.replace_components()) {
        record.replace_components.push_back(replacement_from(replacement));
    }
    // An entry without an entity id becomes a deletion for entity 0 instead of being dropped, so
    // the record has as many deletions as the message.
    record.delete_components.reserve(static_cast<std::size_t>(message.delete_components_size()));
    for (const auto& deletion : message.delete_components()) {
        record.delete_components.push_back(ComponentDeletion{StableEntityId{deletion.entity_id().value()},
                                                             StableComponentTypeId{deletion.type_id()}});
    }
    record.replace_assets.reserve(static_cast<std::size_t>(message.replace_assets_size()));
    for (const auto& asset : message.replace_assets())
        record.replace_assets.push_back(asset_from_proto(asset));
    record.delete_assets.reserve(static_cast<std::size_t>(message.delete_assets_size()));
    for (const auto& id : message.delete_assets()) record.delete_assets.push_back(StableAssetId{id.value()});
    // Absent settings leave the runtime's as they are; present ones replace them whole.
    if (message.has_world_settings()) record.world_settings = world_settings_from(message.world_settings());
    record.preserve_simulation_state = message.preserve_simulation_state();
    return record;
}

// A phase outside the known four is sent as an update, so the receiver gets a phase number it can
// map.
v1::AuthoringPreviewPatch to_proto(const AuthoringPreviewPatch& record) {
    v1::AuthoringPreviewPatch message;
    message.set_session_id(record.session_id);
    message.set_source_client_id(record.source_client_id);
    message.set_base_revision(record.base_revision);
    message.set_sequence(record.sequence);
    message.set_phase(wire_phase(record.phase));
    for (const auto& replacement : record.replace_components) {
        fill_replacement(replacement, *message.add_replace_components());
    }
    for (const auto& path : record.entity_paths) message.add_entity_paths(path);
    message.set_scene_uri(record.scene_uri);
    message.set_workspace(record.workspace);
    // Covers the session, client, scene and workspace texts and each entity path, so one malformed
    // path makes the whole call throw.
    detail::require_valid_utf8(message);
    return message;
}

// The sequence and base revision are handed over as sent; stale or repeated previews are not
// filtered out here.
AuthoringPreviewPatch from_proto(const v1::AuthoringPreviewPatch& message) {
    AuthoringPreviewPatch record;
    record.session_id = message.session_id();
    record.source_client_id = message.source_client_id();
    record.scene_uri = message.scene_uri();
    record.workspace = message.workspace();
    record.base_revision = message.base_revision();
    record.sequence = message.sequence();
    record.phase = record_phase(message.phase());
    record.replace_components.reserve(static_cast<std::size_t>(message.replace_components_size()));
    for (const auto& replacement : message.replace_components()) {
        record.replace_components.push_back(replacement_from(replacement));
    }
    // The paths are copied in message order. They are not matched against replace_components, so
    // the two lists may differ in length.
    record.entity_paths.assign(message.entity_paths().begin(), message.entity_paths().end());
    return record;
}

}  // namespace tovel::transport
