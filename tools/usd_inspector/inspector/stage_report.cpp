#include "tools/usd_inspector/inspector/stage_report.hpp"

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

bool has_badge(const JsonPrim& prim, std::string_view badge) {
    return std::find(prim.badges.begin(), prim.badges.end(), badge) != prim.badges.end();
}

// The store items the scene's components use, each with where it is used,
// sorted by name.
std::vector<JsonCartItem> cart_items(const std::vector<JsonPrim>& prims) {
    std::map<std::string, JsonCartItem> by_uri;
    for (const JsonPrim& prim : prims) {
        if (has_badge(prim, "internal") || has_badge(prim, "component") || has_badge(prim, "asset")) continue;
        for (const JsonComponent& component : prim.components) {
            for (const JsonProperty& property : component.properties) {
                if (!is_store_uri(property.value)) continue;
                JsonCartItem& item = by_uri[property.value];
                item.uri = property.value;
                if (const auto known = store_catalog_item(property.value)) {
                    item.name = known->name;
                    item.kind = known->kind;
                    item.price = known->price;
                } else {
                    item.name = property.value;
                    item.kind = property.kind;
                    item.price = 0.0f;
                }
                item.usages.push_back(prim.path + " " + component.type + "." + property.name);
            }
        }
    }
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

std::optional<StageReportParts> stage_report_parts(const StageReportInput& input, PhaseTimer& timer,
                                                   std::ostream& err) {
    timer.start();
    // The scene's lock is held from the walk of the source scene to the last
    // read of the stage: in a server, edits write the same in-memory layers
    // from other threads, and the record must be of one state of them.
    std::unique_lock<std::recursive_mutex> hold = scene_lock(input.scene_path);
    SceneLoadOptions load;
    load.attach_cached_manifests = !input.streaming_stage;
    const SourceScene scene = load_source_scene(input.scene_path, timer.enabled() ? &err : nullptr, load);
    timer.end_phase("load_source_scene");
    const std::map<std::string, std::string> fingerprints = asset_source_fingerprints(scene);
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
        return std::nullopt;
    }
    timer.end_phase("open_inspection_stage");

    const std::vector<JsonLayer> layers = layers_from_stage(stage);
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
    const std::string scene_uri = display_scene_uri_for_stage(input.scene_path, stage);
    const bool requires_initialization = UsdStageStore().requires_layer_stack_initialization(input.scene_path);
    hold.unlock();

    StageReportParts parts;
    std::string& head = parts.head;
    append_record_key(head, "sceneUri");
    append_record_string(head, scene_uri);
    head += ',';
    append_record_key(head, "usdLayersEnabled");
    head += "true,";
    append_record_key(head, "requiresLayerStackInitialization");
    append_record_bool(head, requires_initialization);
    head += ',';
    append_record_key(head, "layers");
    append_array(head, layers, append_layer_json);
    head += ',';

    for (const JsonPrimNode& root : roots) parts.root_paths.push_back(root.path);
    parts.nodes.reserve(nodes.nodes.size());
    for (const JsonPrimNode* node : nodes.nodes) {
        StageReportNode part{node->path, nullptr, {}};
        std::string opening;
        append_prim_node_opening_json(opening, *node);
        part.opening = std::make_shared<const std::string>(std::move(opening));
        part.children.reserve(node->children.size());
        for (const JsonPrimNode& child : node->children) part.children.push_back(child.path);
        parts.nodes.push_back(std::move(part));
    }

    const OverrideDefaults defaults = input.override_defaults;
    const auto component_json = [defaults](std::string& text, const JsonComponent& component) {
        append_component_json(text, component, defaults);
    };
    parts.prims.reserve(prims.size());
    for (const JsonPrim& prim : prims) {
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
        parts.prims.push_back(StageReportPrim{prim.path, std::make_shared<const std::string>(std::move(text))});
    }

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
    append_array(tail, cart_items(prims), append_cart_item_json);
    return parts;
}

std::optional<std::string> stage_report_record(const StageReportInput& input, PhaseTimer& timer, std::ostream& err) {
    const std::optional<StageReportParts> parts = stage_report_parts(input, timer, err);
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
