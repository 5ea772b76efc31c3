#pragma once

// The prim side of the stage report: where a prim's or attribute's strongest
// opinion lives, the badge words, the visible prim tree and the flat list of
// prim detail records. Every walk uses an explicit stack, so a namespace
// thousands of prims deep is as safe as a flat one.

#include "libs/usd/sdf/spec.hpp"
#include "libs/usd/usd/stage.hpp"
#include "tools/usd_inspector/inspector/component_records.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// `specs` strongest first.
[[nodiscard]] OverrideInfo override_info_for_specs(const std::vector<usd::SdfSpec>& specs,
                                                   const std::string& active_layer);

// The override state of one attribute; cleared for an invalid attribute or
// one that exists only through its schema.
[[nodiscard]] OverrideInfo property_override_info(const usd::UsdAttribute& attribute, const std::string& active_layer);

// The attribute on a component prim that holds a record's property; empty
// when the property is not stored there.
[[nodiscard]] std::string component_property_attribute(std::string_view type, std::string_view property);

// Fills the override fields of `component`'s properties from its component
// prim below the entity (and, for Transform, the entity's own operations).
void mark_component_property_overrides(const usd::UsdStageRefPtr& stage, const std::string& entity_path,
                                       JsonComponent& component, const std::string& active_layer);

[[nodiscard]] bool prim_spec_has_property_specs(const usd::SdfPrimSpec& spec);
[[nodiscard]] std::vector<std::string> badges_for_prim(const usd::UsdPrim& prim);
[[nodiscard]] bool hidden_from_hierarchy(const usd::UsdPrim& prim);

// What the hierarchy's node and the prim's record both say of a prim.
struct JsonPrimFields {
    std::string path;
    std::string name;
    std::string type_name;
    std::string parent;
    bool active = true;
    bool defined = true;
    OverrideInfo override_info;
    std::vector<std::string> badges;
    std::optional<bool> instanceable;
    bool instance_proxy = false;
};

struct JsonPrimNode : JsonPrimFields {
    std::string defining_layer;
    std::vector<JsonPrimNode> children;
};

struct JsonAttribute {
    std::string name;
    std::string type;
    std::string value;
    OverrideInfo override_info;
};

// Whether the prim path `path` is `place` or a path below it, as texts.
[[nodiscard]] bool path_at_or_below(std::string_view path, std::string_view place);

struct JsonPrim : JsonPrimFields {
    std::vector<JsonAttribute> attributes;
    std::string entity_path;
    std::uint64_t entity_id = 0;
    std::vector<JsonComponent> components;
    // The paths the prim's material bindings point at (a collection
    // binding's material), and the prims holding the collections its
    // collection bindings use (and those these include): not written, kept
    // by a report made to be the base of the next. Neither is read on a
    // streaming stage.
    std::vector<std::string> binding_targets;
    std::vector<std::string> binding_collections;
};

// A visible prim's tree node without its children, and the children the
// tree lists below it (none below a prim with payloads).
[[nodiscard]] JsonPrimNode prim_node_fields(const usd::UsdPrim& prim, const std::string& active_layer);
[[nodiscard]] std::vector<usd::UsdPrim> hierarchy_children(const usd::UsdPrim& prim);

// The visible tree below (and including) `prim`, which must be visible.
[[nodiscard]] JsonPrimNode prim_node_from_usd(const usd::UsdPrim& prim, const std::string& active_layer);

// The nodes of trees prim_node_from_usd built, in the pre-order the prim
// details walk the same prims in, and the next one to be matched.
struct PrimNodeCursor {
    std::vector<const JsonPrimNode*> nodes;
    std::size_t next = 0;
};
[[nodiscard]] PrimNodeCursor pre_order_nodes(const std::vector<JsonPrimNode>& roots);

// Appends one record per visible prim of the subtree at `prim`, pre-order.
// A component whose payload does not decode is left out with one line on
// `err` naming the prim and the error. With `nodes`, a record takes the
// fields it shares with its prim's tree node from there instead of reading
// them again (a record whose node is not next reads its own); the cursor
// moves past the nodes used.
// The detail record of one visible prim; with `fields`, the fields it
// shares with the prim's tree node are taken from there.
[[nodiscard]] JsonPrim prim_details(const usd::UsdPrim& prim, const SourceScene& scene,
                                    const ScriptPropertyTable& scripts, const std::string& active_layer,
                                    bool streaming_stage, std::ostream& err, const JsonPrimFields* fields = nullptr);

void collect_prim_details(const usd::UsdPrim& prim, const SourceScene& scene, const ScriptPropertyTable& scripts,
                          const std::string& active_layer, bool streaming_stage, std::vector<JsonPrim>& out,
                          std::ostream& err, PrimNodeCursor* nodes = nullptr);

void append_badges_json(std::string& out, const std::vector<std::string>& badges);
// A tree node's record up to its children, ending in `"children":[`: the
// report writes the children after it, then "]}".
void append_prim_node_opening_json(std::string& out, const JsonPrimNode& node);
// The detail record without its components array and the fields after it;
// the report writes "components" and "attributes" (see append_prim_tail_json).
void append_prim_head_json(std::string& out, const JsonPrim& prim);
void append_attribute_json(std::string& out, const JsonAttribute& attribute,
                           OverrideDefaults defaults = OverrideDefaults::written);

}  // namespace tovel
