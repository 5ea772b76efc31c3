/*
 * Writes and reads three binary messages: the full scene snapshot, the live-edit patch and the
 * authoring preview. Each begins with its own magic and a shared version, followed by fields found
 * by position, with lists as a count and then the items. Snapshot and patch share the entity,
 * asset and world-settings helpers, and patch and preview share the component replacement, so a
 * change to one helper can alter several formats at once. Decoders read in the encoder's order and
 * throw on a wrong header or a cut field.
 */
#include "engine/core/scene/cooked_scene_payloads.hpp"

#include "engine/core/binary/codec_support.hpp"
#include "engine/core/artifacts/derived_artifact_manifest.hpp"

#include <cmath>
#include <stdexcept>

namespace tovel {

using codec::bounded_reserve;
using codec::read_bool_u8;
using codec::read_f32s;
using codec::write_bool_u8;
using codec::write_count;
using codec::write_f32s;

namespace {

constexpr std::uint32_t kSnapshotMagic = 0x4E535654;  // "TVSN"
constexpr std::uint32_t kPatchMagic = 0x54505654;     // "TVPT"
constexpr std::uint32_t kPreviewMagic = 0x56505654;   // "TVPV"
// One number serves all three messages and is compared for equality, so raising it makes every
// older snapshot, patch and preview unreadable. Fields added at the very end of a message can
// instead be read only when bytes remain, without a new number.
constexpr std::uint32_t kVersion = 12;

// Smallest encoded size of each listed item, used only to cap reservations.
constexpr std::uint64_t kMinEntityBytes = 8 + 1 + 8 + 4 + 4;
// A type id and the length of an empty payload: with 120 bytes left, a list can hold at most 10
// components.
constexpr std::uint64_t kMinComponentBytes = 8 + 4;
// Ids, kind, two strings, three hashes, payload block, size, two strings, an
// embedded manifest of at least its 12-byte header, bounds, dependency count,
// flag and generation.
constexpr std::uint64_t kMinAssetBytes = 8 + 4 + 4 + 4 + 8 + 8 + 8 + 4 + 8 + 4 + 4 + (4 + 12) + 24 + 4 + 1 + 8;
constexpr std::uint64_t kMinReplacementBytes = 8 + 8 + 4;
constexpr std::uint64_t kMinDeletionBytes = 8 + 8;
constexpr std::uint64_t kIdBytes = 8;
constexpr std::uint64_t kMinStringBytes = 4;

void write_header(BinaryWriter& out, std::uint32_t magic) {
    out.write_u32(magic);
    out.write_u32(kVersion);
}

// The magic is tested first, so a message of another kind is reported as such whatever its
// version. On success the reader stands at byte 8, the first field.
void read_header(BinaryReader& in, std::uint32_t magic) {
    if (in.read_u32() != magic) throw std::runtime_error("unexpected cooked binary magic");
    if (in.read_u32() != kVersion) throw std::runtime_error("unsupported cooked binary version");
}

template <class T, class WriteItem>
void write_list(BinaryWriter& out, const std::vector<T>& items, WriteItem write_item) {
    write_count(out, items.size());
    for (const auto& item : items) write_item(out, item);
}

// Reads a count and that many items; read_item must consume exactly one item's bytes, or all later
// fields shift. The minimum size affects only the reservation. The loop runs to the full count, so
// a count larger than the data ends when an item read throws.
template <class T, class ReadItem>
void read_list(BinaryReader& in, std::vector<T>& items, std::uint64_t min_item_bytes, ReadItem read_item) {
    const std::uint32_t count = in.read_u32();
    items.reserve(bounded_reserve(in, count, min_item_bytes));
    for (std::uint32_t i = 0; i < count; ++i) items.push_back(read_item(in));
}

template <class Id>
void write_id(BinaryWriter& out, Id id) {
    out.write_u64(id.value);
}

template <class Id>
Id read_id(BinaryReader& in) {
    return Id{in.read_u64()};
}

void write_component(BinaryWriter& out, const ComponentRecord& component) {
    out.write_u64(component.type_id.value);
    // The payload is stored with its length, so a component can be stepped over without knowing
    // its type, and a malformed payload does not disturb the records after it.
    out.write_bytes(component.payload);
}

ComponentRecord read_component(BinaryReader& in) {
    ComponentRecord component;
    component.type_id = StableComponentTypeId{in.read_u64()};
    component.payload = in.read_bytes();
    return component;
}

// Has no optional tail: inside a list, the bytes that remain may belong to the next entity, so a
// remaining() test could not detect a missing field. A new field here needs a new version; the
// same holds for assets.
void write_entity(BinaryWriter& out, const CookedEntity& entity) {
    out.write_u64(entity.entity_id.value);
    write_bool_u8(out, entity.parent_id.has_value());
    // Written even for a root entity, as 0, so the path always begins 17 bytes into the entity and
    // the reader needs no branch to find it.
    out.write_u64(entity.parent_id ? entity.parent_id->value : 0);
    out.write_string(entity.entity_path);
    write_list(out, entity.components, write_component);
}

CookedEntity read_entity(BinaryReader& in) {
    CookedEntity entity;
    entity.entity_id = StableEntityId{in.read_u64()};
    const bool has_parent = read_bool_u8(in);
    const std::uint64_t parent = in.read_u64();
    // The flag decides, not the number: a parent id of 0 is kept when the flag is set, and an id
    // with the flag clear is read past and dropped.
    if (has_parent) entity.parent_id = StableEntityId{parent};
    entity.entity_path = in.read_string();
    read_list(in, entity.components, kMinComponentBytes, read_component);
    return entity;
}

// Sizes and hashes are copied from the record, not computed from the payload, so an empty
// compressed_payload can stand beside a non-zero compressed_size when the stream is fetched
// separately.
void write_asset(BinaryWriter& out, const CookedAssetBlob& asset) {
    out.write_u64(asset.asset_id.value);
    out.write_u32(static_cast<std::uint32_t>(asset.kind));
    out.write_string(asset.name);
    out.write_string(asset.source_uri);
    out.write_u64(asset.source_recipe_hash);
    out.write_u64(asset.content_hash);
    out.write_u64(asset.uncompressed_size);
    out.write_bytes(asset.compressed_payload);
    out.write_u64(asset.compressed_size);
    out.write_string(asset.content_key);
    out.write_string(asset.content_url);
    // Always a complete manifest, even for an empty list, so readers need no
    // special case.
    out.write_bytes(encode_derived_artifact_manifest(asset.representations));
    write_f32s(out, asset.mesh_bounds_center);
    write_f32s(out, asset.mesh_bounds_dimensions);
    write_list(out, asset.dependencies, write_id<StableAssetId>);
    write_bool_u8(out, asset.dependency_generation_complete);
    out.write_u64(asset.dependency_generation);
}

CookedAssetBlob read_asset(BinaryReader& in) {
    CookedAssetBlob asset;
    asset.asset_id = StableAssetId{in.read_u64()};
    asset.kind = static_cast<AssetKind>(in.read_u32());  // kept as it is, known or not
    asset.name = in.read_string();
    asset.source_uri = in.read_string();
    asset.source_recipe_hash = in.read_u64();
    asset.content_hash = in.read_u64();
    asset.uncompressed_size = in.read_u64();
    asset.compressed_payload = in.read_bytes();
    asset.compressed_size = in.read_u64();
    asset.content_key = in.read_string();
    asset.content_url = in.read_string();
    // The view covers just the embedded manifest, which keeps its decoder from running into the
    // bounds that follow, and it is needed only during this call.
    asset.representations = decode_derived_artifact_manifest(in.read_bytes_view());
    read_f32s(in, asset.mesh_bounds_center);
    read_f32s(in, asset.mesh_bounds_dimensions);
    read_list(in, asset.dependencies, kIdBytes, read_id<StableAssetId>);
    asset.dependency_generation_complete = read_bool_u8(in);
    asset.dependency_generation = in.read_u64();
    return asset;
}

// The strength is not part of the block: each payload writes it last.
void write_world_settings(BinaryWriter& out, const WorldSettings& settings) {
    write_f32s(out, settings.background_color);
    write_f32s(out, settings.ambient_color);
    write_bool_u8(out, settings.ambient_occlusion_enabled);
    write_bool_u8(out, settings.shadows_enabled);
}

// The shadows flag came later; a block without it leaves shadows on.
WorldSettings read_world_settings(BinaryReader& in) {
    WorldSettings settings;
    read_f32s(in, settings.background_color);
    read_f32s(in, settings.ambient_color);
    settings.ambient_occlusion_enabled = read_bool_u8(in);
    // A snapshot that ends before this byte has no strength either, so both defaults stay: shadows
    // on and 1.65.
    if (in.remaining() > 0) settings.shadows_enabled = read_bool_u8(in);
    return settings;
}

// Limits the strength to 0 to 3 before writing: -1 becomes 0, while 4.2 and positive infinity
// become 3.
void write_strength(BinaryWriter& out, float strength) {
    // NaN fails both comparisons and is written as it is; the reader turns it into the default.
    if (strength < 0.0f) strength = 0.0f;
    if (strength > 3.0f) strength = 3.0f;
    out.write_f32(strength);
}

// The finite test must come first, since NaN would pass through both comparisons unchanged. A
// stored 7.5 gives 3, but a stored infinity gives 1.65, not the limit that write_strength would
// choose.
float read_strength(BinaryReader& in) {
    const float strength = in.read_f32();
    if (!std::isfinite(strength)) return kDefaultAmbientOcclusionStrength;
    return strength < 0.0f ? 0.0f : (strength > 3.0f ? 3.0f : strength);
}

void write_replacement(BinaryWriter& out, const ComponentReplacement& replacement) {
    out.write_u64(replacement.entity_id.value);
    write_component(out, replacement.component);
}

ComponentReplacement read_replacement(BinaryReader& in) {
    ComponentReplacement replacement;
    replacement.entity_id = StableEntityId{in.read_u64()};
    replacement.component = read_component(in);
    return replacement;
}

}  // namespace

// The strength goes last, where the reader can treat it as optional. As it is clamped on the way,
// a snapshot holding 4.2 does not equal its decoded copy.
std::vector<std::byte> encode_snapshot(const CookedSceneSnapshot& snapshot) {
    BinaryWriter out;
    write_header(out, kSnapshotMagic);
    out.write_u64(snapshot.revision);
    write_list(out, snapshot.entities, write_entity);
    write_list(out, snapshot.assets, write_asset);
    write_world_settings(out, snapshot.world_settings);
    write_strength(out, snapshot.world_settings.ambient_occlusion_strength);
    return std::move(out).take();
}

CookedSceneSnapshot decode_snapshot(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    read_header(in, kSnapshotMagic);
    CookedSceneSnapshot snapshot;
    snapshot.revision = in.read_u64();
    read_list(in, snapshot.entities, kMinEntityBytes, read_entity);
    read_list(in, snapshot.assets, kMinAssetBytes, read_asset);
    snapshot.world_settings = read_world_settings(in);
    if (in.remaining() > 0) snapshot.world_settings.ambient_occlusion_strength = read_strength(in);
    return snapshot;
}

std::vector<std::byte> encode_patch(const LiveEditPatch& patch) {
    BinaryWriter out;
    write_header(out, kPatchMagic);
    out.write_u64(patch.base_revision);
    out.write_u64(patch.revision);
    write_list(out, patch.replace_entities, write_entity);
    write_list(out, patch.replace_components, write_replacement);
    write_list(out, patch.delete_components, [](BinaryWriter& o, const ComponentDeletion& deletion) {
        o.write_u64(deletion.entity_id.value);
        o.write_u64(deletion.type_id.value);
    });
    write_list(out, patch.delete_entities, write_id<StableEntityId>);
    write_list(out, patch.replace_assets, write_asset);
    write_list(out, patch.delete_assets, write_id<StableAssetId>);
    write_bool_u8(out, patch.world_settings.has_value());
    if (patch.world_settings) write_world_settings(out, *patch.world_settings);
    write_bool_u8(out, patch.preserve_simulation_state);
    // The strength follows the preserve flag, not its own block, and exists only with settings.
    // After the asset deletions a patch therefore has 2 bytes without settings, and 1 + 26 + 1 + 4
    // = 32 with them.
    if (patch.world_settings) write_strength(out, patch.world_settings->ambient_occlusion_strength);
    return std::move(out).take();
}

// Only decodes: it neither compares the revisions nor checks that the named entities and assets
// exist, so whoever applies the patch must do that.
LiveEditPatch decode_patch(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    read_header(in, kPatchMagic);
    LiveEditPatch patch;
    patch.base_revision = in.read_u64();
    patch.revision = in.read_u64();
    read_list(in, patch.replace_entities, kMinEntityBytes, read_entity);
    read_list(in, patch.replace_components, kMinReplacementBytes, read_replacement);
    read_list(in, patch.delete_components, kMinDeletionBytes, [](BinaryReader& i) {
        ComponentDeletion deletion;
        deletion.entity_id = StableEntityId{i.read_u64()};
        deletion.type_id = StableComponentTypeId{i.read_u64()};
        return deletion;
    });
    read_list(in, patch.delete_entities, kIdBytes, read_id<StableEntityId>);
    read_list(in, patch.replace_assets, kMinAssetBytes, read_asset);
    read_list(in, patch.delete_assets, kIdBytes, read_id<StableAssetId>);
    // The shadows byte inside the block is taken whenever bytes remain, so a
    // patch that lacks it also lacks the preserve flag that would follow.
    if (read_bool_u8(in)) patch.world_settings = read_world_settings(in);
    if (in.remaining() > 0) patch.preserve_simulation_state = read_bool_u8(in);
    // Without settings there is no record to hold a strength, and any bytes after the preserve
    // flag are ignored.
    if (patch.world_settings && in.remaining() > 0) patch.world_settings->ambient_occlusion_strength = read_strength(in);
    return patch;
}

// The scene URI and workspace are written last, although they come earlier in the record, because
// the decoder treats them as optional.
std::vector<std::byte> encode_authoring_preview(const AuthoringPreviewPatch& preview) {
    BinaryWriter out;
    write_header(out, kPreviewMagic);
    out.write_string(preview.session_id);
    out.write_string(preview.source_client_id);
    out.write_u64(preview.base_revision);
    out.write_u64(preview.sequence);
    out.write_u32(static_cast<std::uint32_t>(preview.phase));
    write_list(out, preview.replace_components, write_replacement);
    write_list(out, preview.entity_paths, [](BinaryWriter& o, const std::string& path) { o.write_string(path); });
    out.write_string(preview.scene_uri);
    out.write_string(preview.workspace);
    return std::move(out).take();
}

AuthoringPreviewPatch decode_authoring_preview(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    read_header(in, kPreviewMagic);
    AuthoringPreviewPatch preview;
    preview.session_id = in.read_string();
    preview.source_client_id = in.read_string();
    preview.base_revision = in.read_u64();
    preview.sequence = in.read_u64();
    preview.phase = static_cast<AuthoringPreviewPhase>(in.read_u32());
    read_list(in, preview.replace_components, kMinReplacementBytes, read_replacement);
    read_list(in, preview.entity_paths, kMinStringBytes, [](BinaryReader& i) { return i.read_string(); });
    // The tests are nested because the workspace can be found only after the scene URI. An empty
    // URI still takes four length bytes, so a workspace can follow it.
    if (in.remaining() > 0) {
        preview.scene_uri = in.read_string();
        if (in.remaining() > 0) preview.workspace = in.read_string();
    }
    return preview;
}

}  // namespace tovel
