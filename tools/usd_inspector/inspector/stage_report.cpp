#include "tools/usd_inspector/inspector/stage_report.hpp"

#include "tools/usd_inspector/inspector/stage_report_base.hpp"

#include "tools/usd_inspector/inspector/asset_records.hpp"
#include "tools/usd_inspector/inspector/component_catalog.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"
#include "tools/usd_inspector/inspector/layer_report.hpp"
#include "tools/usd_inspector/inspector/prim_report.hpp"
#include "tools/usd_inspector/inspector/stage_report_parts.hpp"
#include "pipeline/catalog/store_catalog.hpp"
#include "pipeline/prim/store_uri.hpp"

#include "libs/usd/usd/stage.hpp"
#include "pipeline/reader/scene_loader.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

namespace tovel {

namespace {

std::string default_active_layer(const usd::UsdStageRefPtr& stage) {
    const usd::SdfLayerHandle root = stage->GetRootLayer();
    if (const usd::SdfLayerRefPtr edit = workspace_edit_layer_from_composed_root(root)) return layer_identifier(edit);
    return root ? layer_identifier(root) : std::string();
}

void append_store_item_json(std::string& out, const StoreCatalogItem& item) {
    out += '{';
    append_record_member(out, "uri", item.uri);
    append_record_member(out, "name", item.name);
    append_record_member(out, "kind", item.kind);
    append_record_member(out, "description", item.description);
    append_record_member(out, "source", item.source);
    out += ',';
    append_record_key(out, "price");
    append_record_float(out, item.price);
    // A mesh item's box, centred on its origin: a drop places the item by
    // it, so that its base stands on the surface it is dropped on.
    if (item.kind == "mesh") {
        out += ',';
        append_record_key(out, "dimensions");
        append_record_float_array(out, item.dimensions.data(), item.dimensions.size());
    }
    out += '}';
}

struct JsonCartItem {
    std::string uri;
    std::string name;
    std::string kind;
    float price = 0.0f;
    std::vector<std::string> usages;
};

}  // namespace

PrimCartUses prim_cart_uses(const JsonPrim& prim) {
    const auto has_badge = [&prim](std::string_view badge) {
        return std::find(prim.badges.begin(), prim.badges.end(), badge) != prim.badges.end();
    };
    if (has_badge("internal") || has_badge("component") || has_badge("asset")) return nullptr;
    std::vector<CartUse> uses;
    for (const JsonComponent& component : prim.components) {
        for (const JsonProperty& property : component.properties) {
            if (!is_store_uri(property.value)) continue;
            uses.push_back(CartUse{property.value, property.kind, prim.path + " " + component.type + "." + property.name});
        }
    }
    if (uses.empty()) return nullptr;
    return std::make_shared<const std::vector<CartUse>>(std::move(uses));
}

namespace {

// The store items the scene's components use, each with where it is used,
// sorted by name.
std::vector<JsonCartItem> cart_items(const StageReportRuns<StageReportPrim>& prims) {
    std::map<std::string, JsonCartItem> by_uri;
    prims.for_each_flagged([&](const StageReportPrim& prim) {
        for (const CartUse& use : *prim.cart) {
            JsonCartItem& item = by_uri[use.uri];
            item.uri = use.uri;
            if (const auto known = store_catalog_item(use.uri)) {
                item.name = known->name;
                item.kind = known->kind;
                item.price = known->price;
            } else {
                item.name = use.uri;
                item.kind = use.kind;
                item.price = 0.0f;
            }
            item.usages.push_back(use.usage);
        }
    });
    std::vector<JsonCartItem> items;
    for (auto& [uri, item] : by_uri) items.push_back(std::move(item));
    std::stable_sort(items.begin(), items.end(),
                     [](const JsonCartItem& a, const JsonCartItem& b) { return a.name < b.name; });
    return items;
}

void append_cart_item_json(std::string& out, const JsonCartItem& item) {
    out += '{';
    append_record_member(out, "uri", item.uri);
    append_record_member(out, "name", item.name);
    append_record_member(out, "kind", item.kind);
    out += ',';
    append_record_key(out, "price");
    append_record_float(out, item.price);
    out += ',';
    append_record_key(out, "usages");
    out += '[';
    for (std::size_t i = 0; i < item.usages.size(); ++i) {
        if (i > 0) out += ',';
        append_record_string(out, item.usages[i]);
    }
    out += "]}";
}

template <class T, class Write>
void append_array(std::string& out, const std::vector<T>& items, Write write) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        write(out, items[i]);
    }
    out += ']';
}

}  // namespace

StageReportNode report_node_part(const JsonPrimNode& node) {
    StageReportNode part{node.path, nullptr, nullptr};
    std::string opening;
    append_prim_node_opening_json(opening, node);
    part.opening = std::make_shared<const std::string>(std::move(opening));
    std::vector<std::string> children;
    children.reserve(node.children.size());
    for (const JsonPrimNode& child : node.children) children.push_back(child.path);
    part.children = std::make_shared<const std::vector<std::string>>(std::move(children));
    return part;
}

void append_report_nodes(const std::vector<const JsonPrimNode*>& pre_order, StageReportRuns<StageReportNode>& out) {
    // A node's subtree is itself and its children's, which follow it: told
    // from the last node back, each child's subtree is known before its
    // parent's.
    std::vector<std::size_t> subtree(pre_order.size(), 1);
    for (std::size_t i = pre_order.size(); i-- > 0;) {
        std::size_t child = i + 1;
        for (std::size_t left = pre_order[i]->children.size(); left > 0 && child < pre_order.size(); --left) {
            subtree[i] += subtree[child];
            child += subtree[child];
        }
    }
    for (std::size_t i = 0; i < pre_order.size(); ++i) {
        StageReportNode part = report_node_part(*pre_order[i]);
        part.subtree = subtree[i];
        out.push_back(std::move(part));
    }
}

StageReportPrim report_prim_part(const JsonPrim& prim, OverrideDefaults defaults) {
    const auto component_json = [defaults](std::string& text, const JsonComponent& component) {
        append_component_json(text, component, defaults);
    };
    std::string text;
    append_prim_head_json(text, prim);
    text += ',';
    append_record_key(text, "components");
    append_array(text, prim.components, component_json);
    text += ',';
    append_record_key(text, "attributes");
    append_array(text, prim.attributes, [defaults](std::string& out, const JsonAttribute& attribute) {
        append_attribute_json(out, attribute, defaults);
    });
    text += '}';
    return StageReportPrim{prim.path, std::make_shared<const std::string>(std::move(text)), prim_cart_uses(prim)};
}

namespace {

// What the record says beside the prims, read under the scene's lock.
struct RecordFrame {
    std::vector<JsonLayer> layers;
    std::string scene_uri;
    bool requires_initialization = false;
};

RecordFrame record_frame(const StageReportInput& input, const usd::UsdStageRefPtr& stage) {
    return RecordFrame{layers_from_stage(stage), display_scene_uri_for_stage(input.scene_path, stage),
                       UsdStageStore().requires_layer_stack_initialization(input.scene_path)};
}

void write_head_and_tail(const StageReportInput& input, const RecordFrame& frame, const AssetRecords& asset_records,
                         StageReportParts& parts) {
    std::string& head = parts.head;
    append_record_key(head, "sceneUri");
    append_record_string(head, frame.scene_uri);
    head += ',';
    append_record_key(head, "usdLayersEnabled");
    head += "true,";
    append_record_key(head, "requiresLayerStackInitialization");
    append_record_bool(head, frame.requires_initialization);
    head += ',';
    append_record_key(head, "layers");
    append_array(head, frame.layers, append_layer_json);
    head += ',';

    const OverrideDefaults defaults = input.override_defaults;
    const auto component_json = [defaults](std::string& text, const JsonComponent& component) {
        append_component_json(text, component, defaults);
    };
    std::string& tail = parts.tail;
    tail += ',';
    append_record_key(tail, "catalog");
    append_array(tail, component_catalog(), component_json);
    tail += ',';
    append_record_key(tail, "assets");
    append_array(tail, asset_records.assets, [&](std::string& text, const JsonAsset& asset) {
        append_asset_json(text, asset, input.streaming_stage);
    });
    tail += ',';
    append_record_key(tail, "storeCatalog");
    append_array(tail, store_catalog(), append_store_item_json);
    tail += ',';
    append_record_key(tail, "cartItems");
    append_array(tail, cart_items(parts.prims), append_cart_item_json);
}

bool same_inputs(const StageReportBase& base, const StageReportInput& input, const std::string& active_layer) {
    return base.scene_path == input.scene_path && base.active_layer == active_layer &&
           base.no_asset_cook == input.no_asset_cook && base.streaming_stage == input.streaming_stage &&
           base.override_defaults == input.override_defaults;
}

// The texts of `made` alike with the last report's become the last
// report's, and `base` holds `made` as its last.
std::shared_ptr<const StageReportParts> keep_in_base(StageReportParts&& made, StageReportBase& base) {
    if (base.parts) share_report_texts(*base.parts, made);
    base.parts = std::make_shared<const StageReportParts>(std::move(made));
    return base.parts;
}

// The report after the one `base` holds, read where the edits since
// reached; null (the caller reads whole) when that cannot be told.
std::shared_ptr<const StageReportParts> parts_from_changes(const StageReportInput& input, PhaseTimer& timer,
                                                           std::ostream& err, StageReportBase& base,
                                                           std::unique_lock<std::recursive_mutex>& hold) {
    if (!base.usable || !base.parts) return nullptr;
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(input.scene_path);
    if (!stage || stage != base.stage.lock()) return nullptr;
    const std::string active_layer = input.active_layer.empty() ? default_active_layer(stage) : input.active_layer;
    if (!same_inputs(base, input, active_layer)) return nullptr;
    auto counts = layer_edit_counts(stage);
    std::vector<LayerHead> heads = layer_heads(counts);
    std::vector<usd::SdfLayerHandle> rooted = layers_holding_root_opinions(stage, counts, heads);
    // Composed up to the edits counted: what composing them recomposed is
    // before the count the next report starts from.
    stage->Refresh();
    const std::uint64_t recomposed = stage->GetRecomposedCount();
    const std::uint64_t child_lists = stage->GetChildListChangeCount();
    if (project_catalog_assets(input.scene_path) != base.catalog) return nullptr;
    std::optional<ReportChanges> changes = report_changes(base, stage, counts, heads, rooted);
    if (!changes) return nullptr;
    // Taken before the cook cache is read: a cook writing meanwhile moves
    // them again for the next report.
    const std::map<StableAssetId, std::string> seen = mesh_recipe_fingerprints(base.scene);
    const std::optional<std::vector<StableAssetId>> moved = moved_mesh_recipes(base.mesh_fingerprints, seen);
    if (!moved) return nullptr;
    const std::optional<std::vector<StableAssetId>> scripts_on_disk =
        files_changed_on_disk(base, counts, asset_source_fingerprints(base.scene), *moved);
    if (!scripts_on_disk) return nullptr;
    const std::filesystem::path scope = scene_project_scope(input.scene_path);
    // The scripts' properties as the records are to take them.
    ScriptPropertyTable scripts = base.scripts;
    if (!read_scripts_again(base, stage, *scripts_on_disk, scope, scripts, *changes)) return nullptr;
    widen_to_assets(base, *changes);
    // The base is of this report from here on: a failure (or an exception)
    // leaves the next to read whole.
    base.usable = false;
    if (!refresh_mesh_recipes(base.scene, base.scene_path, *moved)) return nullptr;
    if (!widen_to_bound_prims(base, stage, *changes)) return nullptr;
    forget_stage_bindings_within(base.bindings, changes->fresh);
    timer.end_phase("find_changes");
    // The meshes read again, as their cooked records were read; the others
    // as they were seen above.
    std::map<StableAssetId, std::string> read_states;
    if (!refresh_report_scene(base, *changes, read_states)) return nullptr;
    read_states.insert(seen.begin(), seen.end());
    if (!changes->own.empty()) base.scene.set_world_settings(read_world_settings(stage));
    timer.end_phase("refresh_source_scene");
    std::map<std::string, std::string> fingerprints = asset_source_fingerprints(base.scene);
    std::map<StableAssetId, std::string> mesh_fingerprints = mesh_recipe_fingerprints(base.scene, &read_states);
    const AssetRecords asset_records = build_asset_records(
        base.scene, fingerprints, scope, AssetRecordOptions{input.no_asset_cook, input.streaming_stage});
    timer.end_phase("build_asset_metadata");
    // Another table than the one the records below took (a script asset gone
    // with its prim, a file changed meanwhile) reads whole.
    if (asset_records.scripts != scripts) return nullptr;
    StageReportParts parts;
    StageBindings read_again;
    if (!report_prims_from_changes(base, stage, *changes, asset_records.scripts, err, parts, read_again)) {
        return nullptr;
    }
    add_stage_bindings(base.bindings, std::move(read_again));
    timer.end_phase("build_changed_prims");
    const RecordFrame frame = record_frame(input, stage);
    const std::uint64_t whole_recomposes = stage->GetRecomposeCounts().whole;
    hold.unlock();
    write_head_and_tail(input, frame, asset_records, parts);
    std::shared_ptr<const StageReportParts> made = keep_in_base(std::move(parts), base);
    base.layers = std::move(counts);
    base.heads = std::move(heads);
    base.rooted = std::move(rooted);
    base.fingerprints = std::move(fingerprints);
    base.mesh_fingerprints = std::move(mesh_fingerprints);
    base.scripts = std::move(scripts);
    base.whole_recomposes = whole_recomposes;
    base.recomposed = recomposed;
    base.child_lists = child_lists;
    base.made_from_changes = true;
    base.usable = true;
    return made;
}

}  // namespace

std::shared_ptr<StageReportBase> make_stage_report_base() { return std::make_shared<StageReportBase>(); }

bool stage_report_made_from_changes(const StageReportBase& base) { return base.made_from_changes; }

std::shared_ptr<const StageReportParts> stage_report_parts(const StageReportInput& input, PhaseTimer& timer,
                                                           std::ostream& err, StageReportBase* base) {
    timer.start();
    // The scene's lock is held from the walk of the source scene to the last
    // read of the stage: in a server, edits write the same in-memory layers
    // from other threads, and the record must be of one state of them.
    std::unique_lock<std::recursive_mutex> hold = scene_lock(input.scene_path);
    if (base != nullptr) {
        if (std::shared_ptr<const StageReportParts> parts = parts_from_changes(input, timer, err, *base, hold)) {
            return parts;
        }
        base->usable = false;
        base->made_from_changes = false;
    }
    // The edit counts come first: an edit made while the stage is read is
    // then one the next report reads again.
    std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>> counts;
    // The count is the stage's own: one the cache opened meanwhile counts
    // afresh, and is taken when the report is done.
    usd::UsdStageRefPtr counted;
    std::vector<LayerHead> heads;
    std::vector<usd::SdfLayerHandle> rooted;
    std::uint64_t recomposed = 0;
    std::uint64_t child_lists = 0;
    std::vector<SourceAsset> catalog;
    if (base != nullptr) {
        if ((counted = editable_stage_for_scene(input.scene_path))) {
            counts = layer_edit_counts(counted);
            heads = layer_heads(counts);
            rooted = layers_holding_root_opinions(counted, counts, heads);
            counted->Refresh();
            recomposed = counted->GetRecomposedCount();
            child_lists = counted->GetChildListChangeCount();
        }
        catalog = project_catalog_assets(input.scene_path);
    }
    SceneLoadOptions load;
    load.attach_cached_manifests = !input.streaming_stage;
    // Each mesh's cooked state as the load read its records: one a cook
    // writes meanwhile is one the next report reads.
    std::map<StableAssetId, std::string> read_states;
    if (base != nullptr) load.mesh_states = &read_states;
    SourceScene scene = load_source_scene(input.scene_path, timer.enabled() ? &err : nullptr, load);
    timer.end_phase("load_source_scene");
    std::map<std::string, std::string> fingerprints = asset_source_fingerprints(scene);
    std::map<StableAssetId, std::string> mesh_fingerprints;
    if (base != nullptr) mesh_fingerprints = mesh_recipe_fingerprints(scene, &read_states);
    timer.end_phase("prewarm_asset_sources");
    const AssetRecords asset_records =
        build_asset_records(scene, fingerprints, scene_project_scope(input.scene_path),
                            AssetRecordOptions{input.no_asset_cook, input.streaming_stage});
    const ScriptPropertyTable& scripts = asset_records.scripts;
    timer.end_phase("build_asset_metadata");

    // The process's cached stage of the scene, which the source scene was
    // read from: composed once and kept up to date by the process's own
    // edits, rather than composed afresh for every record and freed again.
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(input.scene_path);
    if (!stage) {
        err << "Could not open composed stage " << input.scene_path << '\n';
        return nullptr;
    }
    timer.end_phase("open_inspection_stage");

    const std::string active_layer = input.active_layer.empty() ? default_active_layer(stage) : input.active_layer;

    const std::vector<usd::UsdPrim> top_prims = stage->GetPseudoRoot().GetAllChildren();
    std::vector<JsonPrimNode> roots;
    for (const usd::UsdPrim& prim : top_prims) {
        if (prim && prim.IsActive() && !hidden_from_hierarchy(prim)) roots.push_back(prim_node_from_usd(prim, active_layer));
    }
    timer.end_phase("build_hierarchy");

    // The details walk the tree's prims again: they take the fields the two
    // share from the tree instead of reading each prim twice.
    std::vector<JsonPrim> prims;
    PrimNodeCursor nodes = pre_order_nodes(roots);
    for (const usd::UsdPrim& prim : top_prims) {
        collect_prim_details(prim, scene, scripts, active_layer, input.streaming_stage, prims, err, &nodes);
    }
    timer.end_phase("build_prim_details");
    // Only a report that does not cook is a base the next is made from: a
    // cook gives an asset the form its cook cache holds (a material as a
    // mesh's cook read it), which only a whole read tells. A streaming
    // stage's records list no properties, so no bindings either. Only such
    // a base keeps an index of them.
    const bool next_from_changes = base != nullptr && input.no_asset_cook && !input.streaming_stage;
    StageBindings bindings;
    if (next_from_changes) {
        for (const JsonPrim& prim : prims) add_stage_bindings(bindings, stage, prim);
    }
    const RecordFrame frame = record_frame(input, stage);
    const std::uint64_t whole_recomposes = stage->GetRecomposeCounts().whole;
    hold.unlock();

    StageReportParts parts;
    for (const JsonPrimNode& root : roots) parts.root_paths.push_back(root.path);
    append_report_nodes(nodes.nodes, parts.nodes);
    for (const JsonPrim& prim : prims) parts.prims.push_back(report_prim_part(prim, input.override_defaults));
    write_head_and_tail(input, frame, asset_records, parts);
    if (base == nullptr) return std::make_shared<const StageReportParts>(std::move(parts));

    // The next report starts from this one only where the tree's nodes
    // and the records are of the same prims, one for one.
    bool one_for_one = parts.nodes.size() == parts.prims.size() && !counts.empty();
    auto prim = parts.prims.begin();
    for (auto node = parts.nodes.begin(); one_for_one && node != parts.nodes.end(); ++node, ++prim) {
        one_for_one = node->path == prim->path;
    }
    base->scene_path = input.scene_path;
    base->active_layer = active_layer;
    base->no_asset_cook = input.no_asset_cook;
    base->streaming_stage = input.streaming_stage;
    base->override_defaults = input.override_defaults;
    base->stage = stage;
    base->whole_recomposes = whole_recomposes;
    base->recomposed = counted == stage ? recomposed : stage->GetRecomposedCount();
    base->child_lists = counted == stage ? child_lists : stage->GetChildListChangeCount();
    base->layers = std::move(counts);
    base->heads = std::move(heads);
    base->rooted = std::move(rooted);
    base->scene = std::move(scene);
    base->entity_paths.clear();
    for (const auto& [id, entity] : base->scene.entities) base->entity_paths.insert(entity.path);
    base->script_users.assign(base->scene);
    base->fingerprints = std::move(fingerprints);
    base->mesh_fingerprints = std::move(mesh_fingerprints);
    base->catalog = std::move(catalog);
    base->scripts = scripts;
    base->bindings = std::move(bindings);
    base->usable = one_for_one && next_from_changes;
    return keep_in_base(std::move(parts), *base);
}

std::optional<std::string> stage_report_record(const StageReportInput& input, PhaseTimer& timer, std::ostream& err) {
    const std::shared_ptr<const StageReportParts> parts = stage_report_parts(input, timer, err);
    if (!parts) return std::nullopt;
    return stage_report_text(*parts);
}

int run_stage_report(const StageReportInput& input, PhaseTimer& timer, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> record = stage_report_record(input, timer, err);
    if (!record) return 1;
    out << *record << '\n' << std::flush;
    timer.end_phase("write_json");
    return 0;
}

}  // namespace tovel
