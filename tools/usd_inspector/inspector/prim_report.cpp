/*
 * Turns composed USD prims into report records and those records into JSON text.
 * prim_node_from_usd builds the visible tree, while collect_prim_details makes a flat list that
 * adds attributes, components and binding paths. Both walks prune with hidden_from_hierarchy and
 * stop below a prim with authored payloads, so they meet the same prims in the same order, and
 * pre_order_nodes lets the second reuse fields the first has read. A change to the children or the
 * order of one walk must be made in the other, or that reuse is lost. The append functions work
 * from filled records alone and do not read the stage.
 */
#include "tools/usd_inspector/inspector/prim_report.hpp"

#include "engine/core/ids/stable_id.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"
#include "pipeline/catalog/store_catalog.hpp"
#include "pipeline/prim/store_uri.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"
#include "tools/usd_inspector/inspector/layer_report.hpp"

#include <filesystem>
#include <initializer_list>
#include <sstream>

namespace tovel {

using usd::SdfLayerHandle;
using usd::UsdPrim;

// Matches whole path elements: place "/World/A" covers "/World/A" and "/World/A/B" but not
// "/World/AB", where the character after the prefix is 'B'. The index is in range because equal
// sizes return first. A place of "/" covers only "/" itself, since no '/' follows it in "/World".
bool path_at_or_below(std::string_view path, std::string_view place) {
    if (path.size() < place.size() || path.compare(0, place.size(), place) != 0) return false;
    return path.size() == place.size() || path[place.size()] == '/';
}

namespace {

bool is_reserved_place(const std::string& path) {
    return path_at_or_below(path, "/_TovelAssets") || path_at_or_below(path, "/__VornPrototypes") ||
           path_at_or_below(path, "/World/TovelAssets");
}

// Names the overlay after the path element that follows "Workspaces":
// "/data/Workspaces/blue/Overlays/a.usda" gives "blue workspace edits". A null layer, or a path
// without such an element, gives the general text at the end.
std::string workspace_overlay_name(const SdfLayerHandle& layer) {
    const std::filesystem::path real = layer ? std::filesystem::path(layer->GetRealPath()).lexically_normal()
                                             : std::filesystem::path();
    std::string previous;
    bool has_previous = false;
    for (const auto& element : real) {
        const std::string text = element.string();
        // A workspaces.json lying directly in the folder is a file and not a workspace name, so
        // the search goes on past it.
        if (has_previous && previous == "Workspaces" && text != "workspaces.json") return text + " workspace edits";
        previous = text;
        has_previous = true;
    }
    return "Workspace edits";
}

// Keeps the order of the stack, because override_info_for_specs takes the first element as the
// strongest opinion.
template <class Spec>
std::vector<usd::SdfSpec> as_specs(const std::vector<Spec>& specs) {
    return std::vector<usd::SdfSpec>(specs.begin(), specs.end());
}

std::vector<usd::SdfSpec> prim_stack_specs(const UsdPrim& prim) { return as_specs(prim.GetPrimStack()); }

// True only for an authored or fallback value that is a bool and true; a missing attribute, no
// value or another type all read as false. IsHolding has to come before UncheckedGet, which does
// no type check of its own.
bool read_bool_attribute(const UsdPrim& prim, const char* name) {
    const usd::TfToken token(name);
    if (!prim.HasAttribute(token)) return false;
    usd::VtValue value;
    return prim.GetAttribute(token).Get(&value) && value.IsHolding<bool>() && value.UncheckedGet<bool>();
}

bool has_attribute(const UsdPrim& prim, const char* name) { return prim.HasAttribute(usd::TfToken(name)); }

// A prim counts as a preview when its TovelComponents/MeshAsset child holds a store URI in
// tovel:assetPath. The value must be a plain string; one held as another type does not qualify.
bool is_preview_prim(const UsdPrim& prim) {
    const UsdPrim components = prim.GetChild(usd::TfToken("TovelComponents"));
    if (!components) return false;
    const UsdPrim mesh_asset = components.GetChild(usd::TfToken("MeshAsset"));
    if (!mesh_asset) return false;
    const usd::UsdAttribute attribute = mesh_asset.GetAttribute(usd::TfToken("tovel:assetPath"));
    usd::VtValue value;
    return attribute && attribute.Get(&value) && value.IsHolding<std::string>() &&
           is_store_uri(value.UncheckedGet<std::string>());
}

// Needs two things: an authored reference on the prim or one of its ancestors, and a property
// opinion in the stage's root layer at the prim's path or below it. Opinions that live in a
// sublayer do not count, as only the root layer's own spec is looked up.
bool has_root_layer_override(const UsdPrim& prim) {
    bool referenced = false;
    for (UsdPrim walk = prim; walk && !referenced; walk = walk.GetParent()) {
        referenced = walk.HasAuthoredReferences();
        if (walk.IsPseudoRoot()) break;
    }
    if (!referenced) return false;
    const usd::UsdStageRefPtr stage = prim.GetStage();
    if (!stage) return false;
    const usd::SdfLayerRefPtr root = stage->GetRootLayer();
    if (!root) return false;
    return prim_spec_has_property_specs(root->GetPrimAtPath(prim.GetPath()));
}

void fill_common(const UsdPrim& prim, const std::string& active_layer, JsonPrimFields& fields) {
    fields.path = prim.GetPath().GetString();
    fields.name = prim.GetName().GetString();
    fields.type_name = prim.GetTypeName().GetString();
    fields.parent = prim.GetPath().GetParentPath().GetString();
    fields.active = prim.IsActive();
    fields.defined = prim.IsDefined();
    fields.override_info = override_info_for_specs(prim_stack_specs(prim), active_layer);
    fields.badges = badges_for_prim(prim);
    // Stays unset for a prim with neither references nor payloads, and append_instancing_fields
    // then leaves the key out instead of writing false.
    if (prim.HasAuthoredReferences() || prim.HasAuthoredPayloads()) fields.instanceable = prim.IsInstanceable();
    fields.instance_proxy = prim.IsInstanceProxy();
}

// Finds the strongest spec that defines the prim, passing over stronger specs that are overs or
// classes. With an over in edits.usda above a def in scene.usda the result is scene.usda, while
// the override info names edits.usda. A prim without a def gives an empty text, which drops the
// key from the node.
std::string defining_layer_of(const UsdPrim& prim) {
    for (const usd::SdfPrimSpec& spec : prim.GetPrimStack()) {
        if (spec.IsDormant() || spec.GetSpecifier() != usd::SdfSpecifier::Def) continue;
        const SdfLayerHandle& layer = spec.GetLayer();
        return layer ? layer->GetIdentifier() : std::string();
    }
    return {};
}

// The children a walk of the composed namespace sees: an instance's own
// children are proxies of its prototype, which the walk does not enter
// unless it started inside an instance.
std::vector<UsdPrim> walked_children(const UsdPrim& prim) {
    if (prim.IsInstance() && !prim.IsInstanceProxy()) return {};
    return prim.GetAllChildren();
}

bool visible_child(const UsdPrim& child) { return child && child.IsActive() && !hidden_from_hierarchy(child); }

void append_identity_fields(std::string& out, const std::string& path, const std::string& name,
                            const std::string& type_name, const std::string& parent, bool active, bool defined,
                            const OverrideInfo& info) {
    append_record_member(out, "path", path);
    append_record_member(out, "name", name);
    append_record_member(out, "typeName", type_name);
    append_record_member(out, "parent", parent);
    append_record_bool_member(out, "active", active);
    append_record_bool_member(out, "defined", defined);
    append_override_fields(out, info);
}

void append_instancing_fields(std::string& out, const std::optional<bool>& instanceable, bool instance_proxy) {
    if (instanceable) append_record_bool_member(out, "instanceable", *instanceable);
    if (instance_proxy) append_record_bool_member(out, "instanceProxy", true);
}

// The opening of a tree node or a record and the fields the two share: the
// node names its defining layer among them (none for a record).
void append_shared_fields(std::string& out, const JsonPrimFields& fields, const std::string& defining_layer) {
    // The object opened here is left open, so that each caller can add its own members; whoever
    // uses the text must close it.
    out += '{';
    append_identity_fields(out, fields.path, fields.name, fields.type_name, fields.parent, fields.active,
                           fields.defined, fields.override_info);
    if (!defining_layer.empty()) {
        out += ',';
        append_record_key(out, "definingLayer");
        append_record_string(out, defining_layer);
    }
    out += ',';
    append_record_key(out, "badges");
    append_badges_json(out, fields.badges);
    append_instancing_fields(out, fields.instanceable, fields.instance_proxy);
}

}  // namespace

OverrideInfo property_override_info(const usd::UsdAttribute& attribute, const std::string& active_layer) {
    if (!attribute) return {};
    return override_info_for_specs(as_specs(attribute.GetPropertyStack(usd::UsdTimeCode::Default())), active_layer);
}

// Maps a record's property name to the attribute that stores it. Most names only gain the prefix,
// so Light "range" becomes "tovel:range", but some are stored under another name, so MeshAsset
// "asset" becomes "tovel:assetPath". An unknown type or property gives an empty text, which makes
// mark_component_property_overrides skip the property. A new component type needs a branch here
// before its properties can show override marks.
std::string component_property_attribute(std::string_view type, std::string_view property) {
    const std::string plain = "tovel:" + std::string(property);
    const auto one_of = [&](std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) {
            if (property == name) return true;
        }
        return false;
    };
    if (type == "Transform") return one_of({"translation", "rotation", "scale"}) ? plain : "";
    if (type == "MeshAsset") {
        if (property == "asset") return "tovel:assetPath";
        return property == "proxyDimensions" ? plain : "";
    }
    if (type == "MaterialBinding") return property == "material" ? plain : "";
    if (type == "MeshCollider") return property == "asset" ? "tovel:assetPath" : "";
    if (type == "RenderShape") return one_of({"shape", "color", "dimensions"}) ? plain : "";
    if (type == "Light") return one_of({"color", "intensity", "range"}) ? plain : "";
    if (type == "Camera") return one_of({"fov", "clippingRange", "primary"}) ? plain : "";
    if (type == "AudioSource") {
        if (property == "assetId") return "tovel:assetPath";
        return one_of({"volume", "loop", "autoplay"}) ? plain : "";
    }
    if (type == "RigidBody") {
        return one_of({"bodyType", "collider", "colliderDimensions", "mass", "friction", "restitution", "gravityFactor"})
                   ? plain
                   : "";
    }
    if (type == "UiCanvas") {
        if (property == "enabled") return "tovel:canvasEnabled";
        return one_of({"referenceResolution", "matchWidthOrHeight", "respectSafeArea", "requireDirectTouch",
                       "hideWhenGamepadConnected", "sortingOrder"})
                   ? plain
                   : "";
    }
    // These types accept any non-empty name instead of a fixed list. A name without an attribute
    // on the prim does no harm, since property_override_info returns cleared info for an invalid
    // attribute.
    if (type == "UiLayout" || type == "UiVisual" || type == "UiText") return property.empty() ? "" : plain;
    if (type == "UiImage") {
        if (property == "asset") return "tovel:assetPath";
        return one_of({"tint", "opacity", "fit"}) ? plain : "";
    }
    if (type == "UiInteraction") {
        if (property == "enabled") return "tovel:interactionEnabled";
        return one_of({"action", "focusable"}) ? plain : "";
    }
    if (type == "PingPongMotion") return one_of({"axis", "amplitude", "speed", "phase"}) ? plain : "";
    if (type == "Orbit2D") return one_of({"radius", "speed", "phase"}) ? plain : "";
    if (type == "Spin2D") return one_of({"axis", "angularSpeed"}) ? plain : "";
    if (type == "PulseScale") return one_of({"amplitude", "speed", "phase"}) ? plain : "";
    if (type == "KeyboardMove2D") return property == "speed" ? plain : "";
    // Apart from the module, a script's properties live in their own namespace: "speed" is stored
    // as "tovel:prop:speed".
    if (type == "Script") {
        if (property == "module") return plain;
        return property.empty() ? "" : "tovel:prop:" + std::string(property);
    }
    return "";
}

void mark_component_property_overrides(const usd::UsdStageRefPtr& stage, const std::string& entity_path,
                                       JsonComponent& component, const std::string& active_layer) {
    if (!stage) return;
    const usd::SdfPath entity(entity_path);
    const UsdPrim prim = stage->GetPrimAtPath(entity.AppendChild(usd::TfToken("TovelComponents"))
                                                  .AppendChild(usd::TfToken(component.type)));
    // Without a component prim the properties keep the override info they came with.
    if (!prim) return;
    const UsdPrim entity_prim = stage->GetPrimAtPath(entity);
    for (JsonProperty& property : component.properties) {
        const std::string attribute = component_property_attribute(component.type, property.name);
        if (attribute.empty()) continue;
        OverrideInfo info = property_override_info(prim.GetAttribute(usd::TfToken(attribute)), active_layer);
        if (component.type == "Transform" && entity_prim) {
            // The last case can only be scale: component_property_attribute has already turned
            // away each Transform property other than translation, rotation and scale.
            const char* operation = property.name == "translation" ? "xformOp:translate"
                                    : property.name == "rotation"  ? "xformOp:rotateXYZ"
                                                                   : "xformOp:scale";
            OverrideInfo own = property_override_info(entity_prim.GetAttribute(usd::TfToken(operation)), active_layer);
            // The entity's own transform operation takes precedence only when it is overridden.
            // Otherwise the info of the component's attribute stands, so an override on either
            // side is reported.
            if (own.overridden) info = std::move(own);
        }
        property.override_info = std::move(info);
    }
}

OverrideInfo override_info_for_specs(const std::vector<usd::SdfSpec>& specs, const std::string& active_layer) {
    OverrideInfo info;
    if (specs.empty()) return info;
    const usd::SdfSpec& strongest = specs.front();
    SdfLayerHandle layer;
    // A dormant spec is not asked for its layer; the handle stays null and the layer identifier
    // comes out empty.
    if (!strongest.IsDormant()) layer = strongest.GetLayer();
    info.override_layer = layer_identifier(layer);
    // Both folders must occur in the path, each in either slash style, before the workspace's name
    // replaces the file name.
    if (layer_path_contains_fragment(layer, "/Workspaces/", "\\Workspaces\\") &&
        layer_path_contains_fragment(layer, "/Overlays/", "\\Overlays\\")) {
        info.override_layer_name = workspace_overlay_name(layer);
    } else {
        info.override_layer_name = layer_display_name(layer, info.override_layer);
    }
    // The active layer may be given as an identifier or as a real path, so both are compared. The
    // test for an empty text keeps "no active layer" from matching a layer that has no real path.
    info.overridden_in_active_layer =
        layer && !active_layer.empty() && (active_layer == layer->GetIdentifier() || active_layer == layer->GetRealPath());
    info.overridden = specs.size() > 1 || info.overridden_in_active_layer;
    return info;
}

// Searches the spec and its descendants and stops at the first property found. An over that only
// holds empty children does not count, and neither does a dormant start, so the result of a failed
// path lookup can be passed in directly.
bool prim_spec_has_property_specs(const usd::SdfPrimSpec& start) {
    std::vector<usd::SdfPrimSpec> stack{start};
    while (!stack.empty()) {
        const usd::SdfPrimSpec spec = stack.back();
        stack.pop_back();
        if (spec.IsDormant()) continue;
        if (!spec.GetProperties().empty()) return true;
        const std::vector<usd::SdfPrimSpec> children = spec.GetNameChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return false;
}

// The words are added in a fixed order, which is also their order in the written JSON. "override"
// comes from has_root_layer_override and is independent of the overridden flag in the override
// info, so a prim may have one without the other.
std::vector<std::string> badges_for_prim(const UsdPrim& prim) {
    std::vector<std::string> badges;
    if (read_bool_attribute(prim, "tovel:entity")) badges.emplace_back("entity");
    if (has_attribute(prim, "tovel:componentType")) badges.emplace_back("component");
    if (has_attribute(prim, "tovel:assetType")) badges.emplace_back("asset");
    if (is_preview_prim(prim)) badges.emplace_back("preview");
    const std::string& type = prim.GetTypeName().GetString();
    if (type == "SphereLight" || type == "DistantLight") badges.emplace_back("light");
    if (type == "Camera") badges.emplace_back("camera");
    if (prim.HasAuthoredReferences()) badges.emplace_back("reference");
    if (prim.HasAuthoredPayloads()) badges.emplace_back("payload");
    if (prim.IsInstance()) badges.emplace_back("instance");
    if (has_root_layer_override(prim)) badges.emplace_back("override");
    const std::string path = prim.GetPath().GetString();
    if (is_reserved_place(path) || path.find("/TovelComponents") != std::string::npos) badges.emplace_back("internal");
    return badges;
}

// Decides visibility for the tree and the detail list alike; a change here moves both together.
// The prim's own path is tested in full, so anything below a reserved place is hidden even when
// asked about directly.
bool hidden_from_hierarchy(const UsdPrim& prim) {
    if (!prim || !prim.IsActive()) return true;
    // A prim that is only an over is hidden unless it has authored payloads.
    if (!prim.IsDefined() && !prim.HasAuthoredPayloads()) return true;
    const std::string path = prim.GetPath().GetString();
    if (is_reserved_place(path)) return true;
    // The two latter tests cover the component scope itself and the prims inside it. They match
    // the whole element, so "/World/A/TovelComponentsOld" stays visible.
    return path == "/TovelComponents" || path.ends_with("/TovelComponents") ||
           path.find("/TovelComponents/") != std::string::npos;
}

JsonPrimNode prim_node_fields(const UsdPrim& prim, const std::string& active_layer) {
    JsonPrimNode node;
    fill_common(prim, active_layer, node);
    node.defining_layer = defining_layer_of(prim);
    return node;
}

// The payload test looks at the prim itself: its node is listed, but as a leaf.
// collect_prim_details stops at the same place.
std::vector<UsdPrim> hierarchy_children(const UsdPrim& prim) {
    std::vector<UsdPrim> children;
    if (prim.HasAuthoredPayloads()) return children;
    for (const UsdPrim& child : walked_children(prim)) {
        if (visible_child(child)) children.push_back(child);
    }
    return children;
}

JsonPrimNode prim_node_from_usd(const UsdPrim& top, const std::string& active_layer) {
    JsonPrimNode root;
    // Each entry is a prim and the node it fills; children are appended to a
    // node before any of them is descended into, and a vector's elements are
    // only reached through their parent once it has stopped growing.
    std::vector<std::pair<UsdPrim, JsonPrimNode*>> stack{{top, &root}};
    while (!stack.empty()) {
        // The entry is copied, not bound by reference, because pop_back destroys the element on
        // the stack.
        auto [prim, node] = stack.back();
        stack.pop_back();
        *node = prim_node_fields(prim, active_layer);
        const std::vector<UsdPrim> children = hierarchy_children(prim);
        // Sized once to its final length, so the addresses pushed below stay valid; adding to this
        // vector later could move its nodes and leave the stack with dangling pointers.
        node->children.resize(children.size());
        // Pushed last to first, so the first child is popped next and the nodes are filled in
        // pre-order. The decrement inside the condition lets the unsigned index stop after 0.
        for (std::size_t i = children.size(); i-- > 0;) stack.emplace_back(children[i], &node->children[i]);
    }
    return root;
}

// Roots A (with children B and C) and D give the order A, B, C, D. The cursor holds pointers into
// `roots`, so the trees must outlive it and must not be moved or resized while it is in use.
PrimNodeCursor pre_order_nodes(const std::vector<JsonPrimNode>& roots) {
    PrimNodeCursor cursor;
    std::vector<const JsonPrimNode*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
        const JsonPrimNode* node = stack.back();
        stack.pop_back();
        cursor.nodes.push_back(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
    }
    return cursor;
}

JsonPrim prim_details(const UsdPrim& prim, const SourceScene& scene, const ScriptPropertyTable& scripts,
                      const std::string& active_layer, bool streaming_stage, std::ostream& err,
                      const JsonPrimFields* fields) {
    JsonPrim record;
    // Climbs from the prim towards the root and takes the nearest path the scene knows as an
    // entity. For "/World/Door/Mesh" with an entity at "/World/Door", the record gets the door's
    // path, id and components. If no path matches, the entity path stays empty and the id 0.
    for (usd::SdfPath path = prim.GetPath(); path.IsAbsolutePath() && !path.IsAbsoluteRootPath();
         path = path.GetParentPath()) {
        const StableEntityId id = make_stable_entity_id(path.GetString());
        if (const SourceEntity* entity = scene.find(id)) {
            record.entity_path = path.GetString();
            record.entity_id = id.value;
            record.components =
                components_from_entity(*entity, scripts, [&](const std::string& type, const std::string& error) {
                    err << "prim " << prim.GetPath().GetString() << " component " << type << ": " << error << '\n';
                });
            for (JsonComponent& component : record.components) {
                // The marks are looked up below the entity's path, not the prim's, because the
                // component prims hang under the entity.
                mark_component_property_overrides(prim.GetStage(), record.entity_path, component, active_layer);
            }
            break;
        }
    }
    if (fields != nullptr) {
        // Assigns only the shared base part, so the entity fields and components filled above are
        // kept.
        static_cast<JsonPrimFields&>(record) = *fields;
    } else {
        fill_common(prim, active_layer, record);
    }
    // A streaming stage's records list no properties.
    if (streaming_stage) return record;
    bool binds = false;
    for (const usd::UsdProperty& property : prim.GetProperties()) {
        // Material binding relationships are not listed as attributes. They only set a flag here,
        // and their targets are read together once the loop is done.
        if (usd::UsdShadeMaterialBindingAPI::IsBindingName(property.GetName().GetString()) &&
            property.Is(usd::SdfSpecType::Relationship)) {
            binds = true;
            continue;
        }
        // Other relationships fall through and leave no entry in the record.
        if (property.Is(usd::SdfSpecType::Attribute)) {
            const usd::UsdAttribute attribute = property.AsAttribute();
            JsonAttribute entry;
            entry.name = attribute.GetName().GetString();
            entry.type = attribute.GetTypeName().GetAsString();
            usd::VtValue value;
            // An attribute without a value is still listed, with an empty value text.
            if (attribute.Get(&value)) {
                std::ostringstream text;
                text << value;
                entry.value = text.str();
            }
            entry.override_info = property_override_info(attribute, active_layer);
            record.attributes.push_back(std::move(entry));
        }
    }
    if (binds) {
        const auto reads = usd::UsdShadeMaterialBindingAPI(prim).GetBindingReads();
        for (const usd::SdfPath& path : reads.bound) record.binding_targets.push_back(path.GetString());
        for (const usd::SdfPath& path : reads.collection_holders) {
            record.binding_collections.push_back(path.GetString());
        }
    }
    return record;
}

void collect_prim_details(const UsdPrim& top, const SourceScene& scene, const ScriptPropertyTable& scripts,
                          const std::string& active_layer, bool streaming_stage, std::vector<JsonPrim>& out,
                          std::ostream& err, PrimNodeCursor* nodes) {
    std::vector<UsdPrim> stack{top};
    while (!stack.empty()) {
        const UsdPrim prim = stack.back();
        stack.pop_back();
        // Children are pushed only after this test, so a hidden prim takes its whole subtree out
        // of the list.
        if (!prim || hidden_from_hierarchy(prim)) continue;
        // The cursor moves only when the paths agree. A prim without a node reads its own fields
        // and leaves the cursor waiting for a later match. If the waiting node's prim never comes
        // up, the cursor stays there and the remaining records all read their own fields.
        const JsonPrimNode* node =
            nodes != nullptr && nodes->next < nodes->nodes.size() ? nodes->nodes[nodes->next] : nullptr;
        const bool node_matches = node != nullptr && node->path == prim.GetPath().GetString();
        if (node_matches) ++nodes->next;
        out.push_back(prim_details(prim, scene, scripts, active_layer, streaming_stage, err,
                                   node_matches ? node : nullptr));
        // The prim's own record is already written; only its descendants are left out, as in
        // hierarchy_children.
        if (prim.HasAuthoredPayloads()) continue;
        const std::vector<UsdPrim> children = walked_children(prim);
        // Pushed in reverse so that children are popped in namespace order, which the match with
        // the tree's nodes relies on. Hidden children may be pushed too, as they are dropped when
        // popped.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (*it && it->IsActive()) stack.push_back(*it);
        }
    }
}

void append_badges_json(std::string& out, const std::vector<std::string>& badges) {
    out += '[';
    for (std::size_t i = 0; i < badges.size(); ++i) {
        if (i > 0) out += ',';
        append_record_string(out, badges[i]);
    }
    out += ']';
}

void append_prim_node_opening_json(std::string& out, const JsonPrimNode& node) {
    append_shared_fields(out, node, node.defining_layer);
    out += ',';
    append_record_key(out, "children");
    out += '[';
}

void append_prim_head_json(std::string& out, const JsonPrim& prim) {
    // The empty defining layer keeps that key out of the detail record.
    append_shared_fields(out, prim, {});
    out += ',';
    append_record_key(out, "entityPath");
    append_record_string(out, prim.entity_path);
    out += ',';
    append_record_key(out, "entityId");
    append_record_unsigned(out, prim.entity_id);
}

// Writes a complete, closed object, unlike the two functions above, so entries can be joined with
// commas.
void append_attribute_json(std::string& out, const JsonAttribute& attribute, OverrideDefaults defaults) {
    out += '{';
    append_record_member(out, "name", attribute.name);
    append_record_member(out, "type", attribute.type);
    append_record_member(out, "value", attribute.value);
    append_value_override_fields(out, attribute.override_info, defaults);
    out += '}';
}

}  // namespace tovel
