// The cooked scene records: snapshot, live edit patch and authoring preview,
// chosen by the first byte.

#include "engine/core/fuzz/sample_records.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

CookedEntity entity(std::uint64_t id, std::optional<std::uint64_t> parent) {
    CookedEntity out;
    out.entity_id = StableEntityId{id};
    if (parent) out.parent_id = StableEntityId{*parent};
    out.entity_path = "/World/E" + std::to_string(id);
    out.components.push_back({component_type_id_of<Name>(), encode_name_payload({"Entity"})});
    out.components.push_back({component_type_id_of<Transform>(), encode_transform_payload({{1, 2, 3}, {0, 0.5f, 0}, {1, 1, 1}})});
    return out;
}

CookedAssetBlob asset(std::uint64_t id) {
    CookedAssetBlob out;
    out.asset_id = StableAssetId{id};
    out.kind = AssetKind::mesh;
    out.name = "crate";
    out.source_uri = "usdprim:/World/Crate";
    out.uncompressed_size = 3;
    out.compressed_payload = {std::byte{1}, std::byte{2}, std::byte{3}};
    out.compressed_size = 3;
    out.content_key = "sha256:22";
    out.representations = {fuzz_samples::gpu_mesh_descriptor(StableAssetId{id})};
    out.dependencies = {StableAssetId{5}};
    return out;
}

constexpr fuzz::Decoder decoders[] = {
    [](std::span<const std::byte> in) { (void)decode_snapshot(in); },
    [](std::span<const std::byte> in) { (void)decode_patch(in); },
    [](std::span<const std::byte> in) { (void)decode_authoring_preview(in); },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 7;
    snapshot.entities = {entity(1, std::nullopt), entity(2, 1)};
    snapshot.assets = {asset(77)};
    snapshot.world_settings = WorldSettings{};

    LiveEditPatch patch;
    patch.base_revision = 4;
    patch.revision = 5;
    patch.replace_entities = {entity(3, 1)};
    patch.replace_components = {{StableEntityId{1}, {component_type_id_of<Name>(), encode_name_payload({"Renamed"})}}};
    patch.delete_components = {{StableEntityId{2}, component_type_id_of<Transform>()}};
    patch.delete_entities = {StableEntityId{8}};
    patch.replace_assets = {asset(78)};
    patch.delete_assets = {StableAssetId{40}};
    patch.world_settings = WorldSettings{};

    AuthoringPreviewPatch preview;
    preview.session_id = "drag-1";
    preview.source_client_id = "editor-7";
    preview.scene_uri = "scenes/main.usda";
    preview.workspace = "main";
    preview.base_revision = 12;
    preview.sequence = 3;
    preview.replace_components = {
        {StableEntityId{1}, {component_type_id_of<Transform>(), encode_transform_payload({})}}};
    preview.entity_paths = {"/World/A"};

    return {tagged(0, encode_snapshot(snapshot)), tagged(0, encode_snapshot({})), tagged(1, encode_patch(patch)),
            tagged(1, encode_patch({})), tagged(2, encode_authoring_preview(preview))};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}
