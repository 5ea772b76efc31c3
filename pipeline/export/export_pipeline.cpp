/*
 * Turns a source scene into cooked entities and asset blobs, as a full snapshot or as a patch for
 * a set of changed entities. Entities pass through exporters looked up by component type name,
 * which can record dependency edges in the graph while they run. A patch reads those edges to
 * choose which entities to export again, then gathers the assets these entities need. Assets take
 * either a facts path, which can leave the payload out, or a full path that compresses it and
 * derives its key, through a content store when one is set. Exporters must be registered before
 * exporting, since a component type without one is copied through unchanged.
 */
#include "pipeline/export/export_pipeline.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/audio/ogg_opus.hpp"
#include "engine/core/artifacts/runtime_asset_closure.hpp"
#include "libs/base/sha256.hpp"
#include "pipeline/cook/source_file.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace tovel {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// On the facts path these kinds yield hashes and sizes but leave `compressed_payload` unfilled;
// other kinds still carry their bytes there.
bool carries_facts_only(AssetKind kind) {
    return kind == AssetKind::texture || kind == AssetKind::mesh || kind == AssetKind::sound ||
           kind == AssetKind::font;
}

// `std::unique` only drops equal neighbours, so the sort has to come first: 7, 3, 7 becomes 3, 7.
void sort_unique(std::vector<StableAssetId>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// A Lua chunk that raises the message, so a script whose source is gone fails
// loudly where it runs instead of vanishing from the scene.
std::vector<std::byte> missing_script_payload(const SourceAsset& asset) {
    // The first non-empty text names the script in the error, with the numeric id as the last
    // resort.
    std::string subject;
    for (const std::string* text : {&asset.resolved_path, &asset.source, &asset.path, &asset.name}) {
        if (!text->empty()) {
            subject = *text;
            break;
        }
    }
    if (subject.empty()) subject = std::to_string(asset.id.value);
    // Escaping keeps the subject inside one Lua string literal. Without it a path such as C:\new
    // would have its backslash and n read as a line break, and a quote would end the string early.
    std::string escaped;
    for (char c : "missing script source: " + subject) {
        switch (c) {
            case '\t': escaped += "\\t"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '"': escaped += "\\\""; break;
            case '\\': escaped += "\\\\"; break;
            default: escaped += c;
        }
    }
    const std::string chunk = "error(\"" + escaped + "\")\n";
    const auto bytes = std::as_bytes(std::span(chunk));
    return {bytes.begin(), bytes.end()};
}

void fill_mesh_bounds(CookedAssetBlob& blob, std::span<const std::byte> payload) {
    try {
        const MeshGeometry geometry = decode_mesh_geometry_payload(payload);
        blob.mesh_bounds_center = geometry.bounds_center;
        blob.mesh_bounds_dimensions = geometry.bounds_dimensions;
    } catch (const std::exception&) {
        // A payload that does not decode leaves the bounds at zero.
    }
}

// Copies what is known without looking at payload bytes. Hash, sizes and key are left to the
// caller, and `describe_payload` later replaces the dependency list with a wider one.
CookedAssetBlob blob_with_asset_facts(const SourceAsset& asset) {
    CookedAssetBlob blob;
    blob.asset_id = asset.id;
    blob.kind = asset.kind;
    blob.name = asset.name;
    blob.source_uri = asset.source;
    blob.source_recipe_hash = asset.source_recipe_hash;
    blob.representations = asset.representations;
    blob.dependency_generation_complete = asset.dependency_generation_complete;
    blob.dependency_generation = asset.dependency_generation;
    blob.dependencies = asset.dependencies;
    return blob;
}

// Hash, size, compressed size and dependencies of a payload; returns the compressed bytes.
std::vector<std::byte> describe_payload(CookedAssetBlob& blob, const SourceAsset& asset,
                                        std::span<const std::byte> payload) {
    // The content hash covers the uncompressed payload, while callers derive the content key from
    // the compressed bytes returned here. The two are not interchangeable.
    blob.content_hash = cooked_asset_content_hash(payload);
    blob.uncompressed_size = payload.size();
    auto compressed = compress_cooked_asset_payload(payload);
    blob.compressed_size = compressed.size();
    blob.dependencies = runtime_dependencies_for_asset(asset, payload);
    if (asset.kind == AssetKind::mesh) fill_mesh_bounds(blob, payload);
    return compressed;
}

// Returns nothing for an inactive asset, or for a kind that needs its bytes but has none.
std::optional<CookedAssetBlob> export_asset_facts(const SourceAsset& asset) {
    if (!asset.active) return std::nullopt;
    CookedAssetBlob blob = blob_with_asset_facts(asset);
    if (carries_facts_only(asset.kind)) {
        // With no payload loaded, the hash, size and bounds recorded on the asset are used, and no
        // content key is computed because there are no bytes to hash.
        if (asset.payload.empty()) {
            blob.content_hash = asset.content_hash;
            blob.uncompressed_size = asset.uncompressed_size;
            blob.mesh_bounds_center = asset.bounds_center;
            blob.mesh_bounds_dimensions = asset.bounds_dimensions;
        } else {
            // The payload is compressed only to measure it and derive its key; the bytes are then
            // dropped.
            blob.content_key = sha256_content_key(describe_payload(blob, asset, asset.payload));
        }
        return blob;
    }
    if (asset.payload.empty()) return std::nullopt;
    blob.compressed_payload = describe_payload(blob, asset, asset.payload);
    blob.content_key = sha256_content_key(blob.compressed_payload);
    return blob;
}

}  // namespace

void ExportPipeline::register_exporter(std::string type_name, ComponentExporter exporter) {
    // Registering a name again replaces the earlier exporter, so a default can be overridden
    // afterwards.
    exporters_.insert_or_assign(std::move(type_name), std::move(exporter));
}

CookedEntity ExportPipeline::export_entity(const SourceScene& scene, StableEntityId id, DependencyGraph& graph) const {
    const SourceEntity* entity = scene.find(id);
    if (entity == nullptr) throw std::runtime_error(kMissingSourceEntity);
    CookedEntity cooked;
    cooked.entity_id = entity->id;
    cooked.parent_id = entity->parent;
    cooked.entity_path = entity->path;
    // Constructing the context records the self edge, so even an entity without components enters
    // the graph.
    ExportContext context(entity->id, graph);
    for (const auto& component : entity->components) {
        // A disabled component is left out of the cooked entity, and because its exporter does not
        // run, it records no dependencies either.
        if (!component.enabled) continue;
        if (const auto it = exporters_.find(component.type_name); it != exporters_.end()) {
            it->second(*entity, component, context, cooked);
        } else {
            cooked.components.push_back(ComponentRecord{make_component_type_id(component.type_name), component.payload});
        }
    }
    return cooked;
}

CookedSceneSnapshot ExportPipeline::export_scene_state(const SourceScene& scene, std::uint64_t revision,
                                                       DependencyGraph& graph) const {
    // Edges of an earlier export must not linger. Callers that still need the old graph have to
    // query it before this call.
    graph.clear();
    CookedSceneSnapshot snapshot;
    snapshot.revision = revision;
    snapshot.world_settings = scene.world_settings;
    for (StableEntityId id : scene.entity_ids()) snapshot.entities.push_back(export_entity(scene, id, graph));
    return snapshot;
}

std::optional<CookedAssetBlob> ExportPipeline::export_asset(const SourceAsset& asset, AssetExportMode mode) const {
    // Scripts take the full path even in referenced mode, so one without a source still becomes a
    // chunk that raises an error. A sound without a payload takes the facts path in both modes.
    const bool facts_path = (mode == AssetExportMode::referenced && asset.kind != AssetKind::script) ||
                            (asset.kind == AssetKind::sound && asset.payload.empty());
    if (facts_path) return export_asset_facts(asset);

    std::vector<std::byte> payload;
    if (asset.kind == AssetKind::sound) {
        // A sound payload in another format is not converted; the asset is left out.
        if (!is_ogg_opus(asset.payload)) return std::nullopt;
        payload = asset.payload;
    } else if (!asset.payload.empty()) {
        payload = asset.payload;
    } else if (asset.kind == AssetKind::mesh) {
        // A mesh payload is encoded geometry, so the raw source file is not used in its place.
        return std::nullopt;
    } else if (auto file = read_asset_file_if_present(asset)) {
        payload = std::move(*file);
    } else if (asset.kind == AssetKind::script) {
        payload = missing_script_payload(asset);
    } else {
        return std::nullopt;
    }

    CookedAssetBlob blob = blob_with_asset_facts(asset);
    blob.compressed_payload = describe_payload(blob, asset, payload);
    // Without a store the key is the hash of the compressed bytes and no URL is set. With one,
    // both key and URL come from the store.
    if (!content_store_) {
        blob.content_key = sha256_content_key(blob.compressed_payload);
        return blob;
    }
    const std::string kind(asset_kind_to_string(asset.kind));
    const std::string identity = asset_content_identity(asset);
    std::string source_key;
    // The source is stored before the cooked bytes because its key becomes part of their context
    // string.
    if (const auto source = read_asset_file_if_present(asset)) {
        source_key = content_store_->put(*source, "tovel:source:" + kind + ":" + identity).key;
    }
    std::string context = "tovel:cooked:" + kind + ":" + identity;
    if (!source_key.empty()) context += ":from:" + source_key;
    // The parts are joined in a fixed order, so a mesh whose source key is K ends in
    // ":from:K:runtime-format:v1:mesh-cook-v4". Changing a tag or the order changes the context
    // given to the store.
    context += ":runtime-format:v1";
    if (asset.kind == AssetKind::sound) context += ":audio-ogg-opus-v2";
    else if (asset.kind == AssetKind::mesh) context += ":mesh-cook-v4";
    const StoredContent stored = content_store_->put(blob.compressed_payload, context);
    blob.content_key = stored.key;
    blob.content_url = stored.url;
    return blob;
}

CookedSceneSnapshot ExportPipeline::full_export(const SourceScene& scene, std::uint64_t revision,
                                                DependencyGraph& graph, AssetExportMode mode) const {
    CookedSceneSnapshot snapshot = export_scene_state(scene, revision, graph);
    for (StableAssetId id : scene.asset_ids()) {
        const SourceAsset* asset = scene.find_asset(id);
        // `export_asset` checks the active flag only on its facts path, so inactive assets have to
        // be skipped here.
        if (!asset->active) continue;
        if (auto blob = export_asset(*asset, mode)) snapshot.assets.push_back(std::move(*blob));
    }
    return snapshot;
}

LiveEditPatch ExportPipeline::export_patch(const SourceScene& scene, const DependencyGraph& previous,
                                           const std::vector<StableEntityId>& changed, std::uint64_t base_revision,
                                           std::uint64_t revision, DependencyGraph& next) const {
    // Taken before `next` is cleared: the two may be the same graph.
    const std::vector<StableEntityId> affected = previous.affected_by(changed);
    LiveEditPatch patch;
    patch.base_revision = base_revision;
    patch.revision = revision;

    next.clear();
    // Exports the whole scene only for the edges it records, so `next` also covers unchanged
    // entities. The affected ones are exported a second time below, which adds no duplicate edges.
    for (StableEntityId id : scene.entity_ids()) (void)export_entity(scene, id, next);
    for (StableEntityId id : affected) {
        // An affected id that is no longer in the scene becomes a deletion. If 2 depends on 1 and
        // 1 was removed, changing 1 deletes 1 and replaces 2.
        if (scene.find(id) != nullptr) patch.replace_entities.push_back(export_entity(scene, id, next));
        else patch.delete_entities.push_back(id);
    }

    add_patch_assets(scene, patch);
    return patch;
}

// Updates one graph without exporting the whole scene. Edges are only added, so a dependency an
// entity has dropped stays recorded and can still trigger its export. The patch's revisions are
// not set here; the caller has to fill them in.
LiveEditPatch ExportPipeline::export_patch_in_place(const SourceScene& scene, DependencyGraph& io_graph,
                                                    const std::vector<StableEntityId>& changed) const {
    // Computed before any export, so edges added by the loop below do not widen this patch.
    const std::vector<StableEntityId> affected = io_graph.affected_by(changed);
    LiveEditPatch patch;
    for (StableEntityId id : affected) {
        if (scene.find(id) != nullptr) patch.replace_entities.push_back(export_entity(scene, id, io_graph));
        else patch.delete_entities.push_back(id);
    }
    add_patch_assets(scene, patch);
    return patch;
}

void ExportPipeline::add_patch_assets(const SourceScene& scene, LiveEditPatch& patch) const {
    // A scratch snapshot holding just the replaced entities, so the roots are the assets these
    // entities use and not those of the whole scene.
    CookedSceneSnapshot needed;
    needed.entities = patch.replace_entities;
    const RuntimeAssetRoots roots = runtime_asset_roots(needed);
    std::vector<StableAssetId> work(roots.begin(), roots.end());
    std::sort(work.begin(), work.end());
    std::unordered_set<StableAssetId> seen;
    // `work` grows inside the loop, which can reallocate it; an index stays valid where an
    // iterator would not.
    for (std::size_t i = 0; i < work.size(); ++i) {
        const StableAssetId id = work[i];
        // Exports a shared dependency once and ends dependency cycles.
        if (!seen.insert(id).second) continue;
        const SourceAsset* asset = scene.find_asset(id);
        // Ids that are unknown, inactive or yield no blob are passed over for now; the closure
        // check below decides whether the patch can stand without them.
        if (asset == nullptr || !asset->active) continue;
        auto blob = export_asset(*asset, AssetExportMode::referenced);
        if (!blob) continue;
        // The dependencies are read before the blob is moved away on the next line.
        work.insert(work.end(), blob->dependencies.begin(), blob->dependencies.end());
        needed.assets.push_back(std::move(*blob));
    }
    const RuntimeAssetClosure closure = resolve_runtime_asset_closure(needed, roots);
    // An incomplete closure fails the whole patch instead of delivering entities whose assets are
    // absent.
    if (!closure.missing.empty() || !closure.incomplete.empty()) throw std::runtime_error(kIncompleteAssetGeneration);
    const std::unordered_set<StableAssetId> in_closure(closure.asset_ids.begin(), closure.asset_ids.end());
    for (auto& blob : needed.assets) {
        // Blobs gathered during the walk but outside the resolved closure are dropped.
        if (in_closure.count(blob.asset_id) != 0) patch.replace_assets.push_back(std::move(blob));
    }
    // Ordering by id makes the list independent of the order in which the walk found the assets.
    std::sort(patch.replace_assets.begin(), patch.replace_assets.end(),
              [](const CookedAssetBlob& a, const CookedAssetBlob& b) { return a.asset_id < b.asset_id; });
}

// Apart from Transform, these exporters copy the payload under its type id, the same result as the
// fallback in `export_entity`.
void register_default_exporters(ExportPipeline& pipeline) {
    for (const char* name : {"Name", "Transform", "Script", "RigidBody", "RenderShape", "MeshAsset", "MeshCollider",
                             "MaterialBinding", "AudioSource", "Light", "Camera", "PingPongMotion", "Orbit2D",
                             "Spin2D", "PulseScale", "KeyboardMove2D"}) {
        const std::string type_name = name;
        const StableComponentTypeId type_id = make_component_type_id(type_name);
        if (type_name == Transform::type_name) {
            // `type_id` is captured by value because the exporter outlives this loop iteration.
            pipeline.register_exporter(type_name, [type_id](const SourceEntity&, const SourceComponent& component,
                                                            ExportContext&, CookedEntity& out) {
                Transform transform = decode_transform_payload(component.payload);
                // Source rotations are in degrees and cooked ones in radians: 90 becomes about
                // 1.5708. The change is made on a decoded copy, so the source component keeps its
                // degrees and can be exported again.
                for (float& angle : transform.rotation) angle *= kDegreesToRadians;
                out.components.push_back(ComponentRecord{type_id, encode_transform_payload(transform)});
            });
        } else {
            pipeline.register_exporter(type_name, [type_id](const SourceEntity&, const SourceComponent& component,
                                                            ExportContext&, CookedEntity& out) {
                out.components.push_back(ComponentRecord{type_id, component.payload});
            });
        }
    }
}

// Starts from the asset's own list and adds the ids found inside the payload: material slots for a
// mesh, textures for a material. Other kinds just get their own list back, sorted and without
// duplicates.
std::vector<StableAssetId> runtime_dependencies_for_asset(const SourceAsset& asset,
                                                          std::span<const std::byte> payload) {
    std::vector<StableAssetId> ids = asset.dependencies;
    try {
        if (asset.kind == AssetKind::mesh && !payload.empty()) {
            for (const auto& slot : decode_mesh_geometry_payload(payload).material_slots) {
                if (slot.material_id.is_set()) ids.push_back(slot.material_id);
            }
        } else if (asset.kind == AssetKind::material && !payload.empty()) {
            const Material material = decode_material_payload(payload);
            // Gathers every texture field first, set or not, so that one loop below can filter out
            // the unset ids.
            std::vector<StableAssetId> textures{material.base_color_texture_id, material.normal_texture_id,
                                                material.roughness_texture_id,  material.metallic_texture_id,
                                                material.emissive_texture_id,   material.occlusion_texture_id,
                                                material.layer_mask_texture_id};
            for (const auto& layer : material.layers) {
                textures.insert(textures.end(), {layer.base_color_texture_id, layer.normal_texture_id,
                                                 layer.mask_texture_id, layer.detail_texture_id});
            }
            for (StableAssetId id : textures) {
                if (id.is_set()) ids.push_back(id);
            }
        }
    } catch (const std::exception&) {
        // A payload that does not decode adds nothing; the asset's own list stays.
    }
    // One texture may serve several layers, and may already be in the asset's own list.
    sort_unique(ids);
    return ids;
}

std::optional<std::vector<std::byte>> read_asset_file_if_present(const SourceAsset& asset) {
    // The resolved path wins over the source text; with both empty there is nothing to read.
    const std::string& name = asset.resolved_path.empty() ? asset.source : asset.resolved_path;
    if (name.empty()) return std::nullopt;
    return read_source_file(name, 0, kMaxCookedAssetPayloadBytes);
}

// The first non-empty text wins, with the numeric id as the fallback. The result goes into the
// content store's context strings, so reordering the candidates would change them for assets that
// have several of these texts.
std::string asset_content_identity(const SourceAsset& asset) {
    for (const std::string* text : {&asset.path, &asset.store_uri, &asset.source, &asset.name}) {
        if (!text->empty()) return *text;
    }
    return std::to_string(asset.id.value);
}

}  // namespace tovel
