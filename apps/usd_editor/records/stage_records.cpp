/*
 * Converts the stage records to and from JSON and compares tree nodes. Decoders state for each
 * member whether it is required, optional or filled with a default, and throw RecordDecodeError on
 * input that does not fit; encoders put the same keys back. A response reads its stage, which
 * reads its members in turn, while a prim tree is walked in both directions with an explicit
 * stack. The readers of a node's own fields and of the members beside the prims stand apart
 * because the stage delta decoder calls them too.
 */
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

bool UsdPrimNode::operator==(const UsdPrimNode& o) const {
  if (path != o.path || name != o.name || typeName != o.typeName || parent != o.parent || active != o.active ||
      defined != o.defined || overridden != o.overridden || overriddenInActiveLayer != o.overriddenInActiveLayer ||
      overrideLayer != o.overrideLayer || overrideLayerName != o.overrideLayerName || badges != o.badges ||
      instanceProxy != o.instanceProxy) {
    return false;
  }
  // The path comparison also ends the descent: comparing the children with this operator would
  // call it again at every level, as deep as the tree goes. With it, a new typeName on /A/B makes
  // /A/B unequal but leaves /A equal.
  return SharedList<UsdPrimNode>::equalBy(children, o.children,
                                         [](const UsdPrimNode& a, const UsdPrimNode& b) { return a.path == b.path; });
}

namespace {

// The ten leading fields that a tree node and a prim detail share, in their
// common declaration order.
template <class Prim>
void read_shared_prim_fields(const ObjectReader& in, Prim& out) {
  in.required("path", out.path);
  in.required("name", out.name);
  in.required("typeName", out.typeName);
  in.required("parent", out.parent);
  in.required("active", out.active);
  // From here on a missing member leaves the optional unset, so "not told" stays distinct from
  // false or an empty string.
  in.optional("defined", out.defined);
  in.optional("overridden", out.overridden);
  in.optional("overriddenInActiveLayer", out.overriddenInActiveLayer);
  in.optional("overrideLayer", out.overrideLayer);
  in.optional("overrideLayerName", out.overrideLayerName);
}

template <class Prim>
void write_shared_prim_fields(ObjectWriter& out, const Prim& in) {
  out.put("path", in.path);
  out.put("name", in.name);
  out.put("typeName", in.typeName);
  out.put("parent", in.parent);
  out.put("active", in.active);
  out.put("defined", in.defined);
  out.put("overridden", in.overridden);
  out.put("overriddenInActiveLayer", in.overriddenInActiveLayer);
  out.put("overrideLayer", in.overrideLayer);
  out.put("overrideLayerName", in.overrideLayerName);
}

// Every member but `children`; returns the children array, checked.
const Json& read_node_fields(const Json& json, UsdPrimNode& out) {
  // The array is returned by reference into `json`, not copied. The tree decoder keeps its address
  // in a frame, so the document has to outlive the walk.
  const ObjectReader in(json);
  read_prim_node_fields(in, out);
  const Json& children = in.member("children");
  if (!children.is_array()) throw RecordDecodeError("children", "not an array");
  return children;
}

void write_node_fields(OrderedJson& json, const UsdPrimNode& in) {
  ObjectWriter out(json);
  write_shared_prim_fields(out, in);
  out.put("definingLayer", in.definingLayer);
  out.put("badges", in.badges);
  out.put("instanceProxy", in.instanceProxy);
}

}  // namespace

// Leaves `out.children` alone: the tree decoder fills it from nested records, while a delta node
// carries child paths or "childrenAsHeld" instead.
void read_prim_node_fields(const ObjectReader& in, UsdPrimNode& out) {
  read_shared_prim_fields(in, out);
  in.optional("definingLayer", out.definingLayer);
  in.required("badges", out.badges);
  in.optional("instanceProxy", out.instanceProxy);
}

// Depth first with an explicit stack; a node joins its parent's children
// once its own are read.
void from_json(const Json& json, UsdPrimNode& out) {
  struct Frame {
    const Json* children;
    UsdPrimNode node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  {
    UsdPrimNode root;
    const Json& root_children = read_node_fields(json, root);
    root.children.reserve(root_children.size());
    stack.push_back({&root_children, std::move(root), 0});
  }
  while (true) {
    Frame& frame = stack.back();
    if (frame.next == frame.children->size()) {
      // Moved out before the pop, which destroys the frame holding it.
      UsdPrimNode finished = std::move(frame.node);
      stack.pop_back();
      if (stack.empty()) {
        // The one place `out` is assigned, so a decode that throws midway leaves the caller's node
        // as it was.
        out = std::move(finished);
        return;
      }
      stack.back().node.children.push_back(std::move(finished));
      continue;
    }
    // Advanced before the child is read, so while a child is being read or is on the stack, its
    // index in the parent is `next - 1`. The error path below counts on this.
    const std::size_t index = frame.next++;
    UsdPrimNode node;
    try {
      // The stack holds the ancestors of the node about to be read, and the root counts as level
      // one: with 4096 frames open, one more level is refused. The check sits inside the try so
      // that this error gets its location too.
      if (stack.size() + 1 > kMaxPrimTreeDepth) {
        throw RecordDecodeError("", "prim tree deeper than " + std::to_string(kMaxPrimTreeDepth) + " levels");
      }
      const Json& children = read_node_fields((*frame.children)[index], node);
      node.children.reserve(children.size());
      // May move the frames and leave `frame` dangling, so the loop takes the reference afresh on
      // each pass.
      stack.push_back({&children, std::move(node), 0});
    } catch (const RecordDecodeError& error) {
      RecordDecodeError located = error;
      // Wraps the error from the innermost frame outwards. If the root's first child has a second
      // child without "badges", the frames hold `next` 2 and 1, and the location reads children,
      // 0, children, 1, badges.
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        located = located.inside_index(it->next - 1).inside_key("children");
      }
      throw located;
    }
  }
}

void to_json(OrderedJson& json, const UsdPrimNode& in) {
  struct Frame {
    const UsdPrimNode* node;
    OrderedJson* json;
  };
  std::vector<Frame> stack{{&in, &json}};
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    write_node_fields(*frame.json, *frame.node);
    // Sized in one go and never grown afterwards: the element pointers pushed
    // below stay valid while their subtrees are written.
    OrderedJson& children = (*frame.json)["children"] =
        OrderedJson(OrderedJson::array_t(frame.node->children.size()));
    // The last child pushed is written first, but each writes into its own slot, so the array
    // keeps the list's order: of two children, the second is popped first and fills slot 1.
    for (std::size_t i = 0; i < frame.node->children.size(); ++i) {
      stack.push_back({&frame.node->children[i], &children[i]});
    }
  }
}

void from_json(const Json& json, UsdLayerInfo& out) {
  const ObjectReader in(json);
  in.required("identifier", out.identifier);
  in.required("name", out.name);
  in.required("path", out.path);
  in.optional("depth", out.depth);
  in.required("root", out.root);
  in.required("muted", out.muted);
  in.required("writable", out.writable);
  in.optional("system", out.system);
}

void from_json(const Json& json, UsdAttribute& out) {
  const ObjectReader in(json);
  in.required("name", out.name);
  in.required("type", out.type);
  in.required("value", out.value);
  // Unlike the same fields of a prim, these are plain values: a missing member becomes false or
  // "", and afterwards nothing tells it from one that was sent so.
  in.defaulted("overridden", out.overridden, false);
  in.defaulted("overriddenInActiveLayer", out.overriddenInActiveLayer, false);
  in.defaulted("overrideLayer", out.overrideLayer, std::string());
  in.defaulted("overrideLayerName", out.overrideLayerName, std::string());
}

void from_json(const Json& json, UsdPrimDetail& out) {
  const ObjectReader in(json);
  read_shared_prim_fields(in, out);
  in.required("badges", out.badges);
  in.optional("instanceable", out.instanceable);
  in.optional("instanceProxy", out.instanceProxy);
  in.required("entityPath", out.entityPath);
  in.required("entityId", out.entityId);
  in.required("components", out.components);
  in.required("attributes", out.attributes);
}

// A delta's members are read by these rules as well, and its result starts from them, not from the
// held stage. A delta without "layers" therefore yields an empty layer list, not the held one.
void read_stage_fields_beside_prims(const ObjectReader& in, StageInspection& out) {
  in.required("sceneUri", out.sceneUri);
  in.defaulted("usdLayersEnabled", out.usdLayersEnabled, true);
  in.defaulted("requiresLayerStackInitialization", out.requiresLayerStackInitialization, false);
  in.defaulted("layers", out.layers, std::vector<UsdLayerInfo>());
  in.required("catalog", out.catalog);
  in.required("assets", out.assets);
  in.defaulted("storeCatalog", out.storeCatalog, std::vector<StoreCatalogItem>());
  in.defaulted("cartItems", out.cartItems, std::vector<CartItem>());
}

void from_json(const Json& json, StageInspection& out) {
  const ObjectReader in(json);
  read_stage_fields_beside_prims(in, out);
  // Members are read straight into `out`, so if a prim list fails to decode, the members read
  // before it have already been overwritten.
  in.required("rootPrims", out.rootPrims);
  in.required("prims", out.prims);
}

void from_json(const Json& json, RemoteStageResponse& out) {
  const ObjectReader in(json);
  in.required("revision", out.revision);
  in.required("stage", out.stage);
}

void to_json(OrderedJson& json, const UsdLayerInfo& in) {
  ObjectWriter out(json);
  out.put("identifier", in.identifier);
  out.put("name", in.name);
  out.put("path", in.path);
  out.put("depth", in.depth);
  out.put("root", in.root);
  out.put("muted", in.muted);
  out.put("writable", in.writable);
  out.put("system", in.system);
}

void to_json(OrderedJson& json, const UsdAttribute& in) {
  ObjectWriter out(json);
  out.put("name", in.name);
  out.put("type", in.type);
  out.put("value", in.value);
  out.put("overridden", in.overridden);
  out.put("overriddenInActiveLayer", in.overriddenInActiveLayer);
  out.put("overrideLayer", in.overrideLayer);
  out.put("overrideLayerName", in.overrideLayerName);
}

void to_json(OrderedJson& json, const UsdPrimDetail& in) {
  ObjectWriter out(json);
  write_shared_prim_fields(out, in);
  out.put("badges", in.badges);
  out.put("instanceable", in.instanceable);
  out.put("instanceProxy", in.instanceProxy);
  out.put("entityPath", in.entityPath);
  out.put("entityId", in.entityId);
  out.put("components", in.components);
  out.put("attributes", in.attributes);
}

void to_json(OrderedJson& json, const StageInspection& in) {
  ObjectWriter out(json);
  out.put("sceneUri", in.sceneUri);
  out.put("usdLayersEnabled", in.usdLayersEnabled);
  out.put("requiresLayerStackInitialization", in.requiresLayerStackInitialization);
  out.put("layers", in.layers);
  out.put("rootPrims", in.rootPrims);
  out.put("prims", in.prims);
  out.put("catalog", in.catalog);
  out.put("assets", in.assets);
  out.put("storeCatalog", in.storeCatalog);
  out.put("cartItems", in.cartItems);
}

// `epoch` is neither written here nor set by the decoder, so it does not survive a round trip
// through JSON.
void to_json(OrderedJson& json, const RemoteStageResponse& in) {
  ObjectWriter out(json);
  out.put("revision", in.revision);
  out.put("stage", in.stage);
}

}  // namespace tovel::editor
