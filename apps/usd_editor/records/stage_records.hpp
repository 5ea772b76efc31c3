#pragma once

// The editor's picture of an open USD stage: the layer stack, the prim tree,
// one detail record per prim, the component catalog, the stage's assets and
// the store records that travel with them. The stage inspector prints one
// StageInspection; the project server wraps one in a RemoteStageResponse.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/component_records.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/shared_list.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

// Prim trees from a server nest without bound; anything deeper than the USD
// library's path cap is refused while decoding, and every walk over a tree
// keeps its own stack, so no input can exhaust the call stack.
inline constexpr std::size_t kMaxPrimTreeDepth = 4096;

struct UsdLayerInfo {
  std::string identifier;
  std::string name;
  std::string path;
  std::optional<std::int64_t> depth;
  bool root = false;
  bool muted = false;
  bool writable = false;
  std::optional<bool> system;

  const std::string& id() const { return identifier; }
  bool operator==(const UsdLayerInfo&) const = default;
};

struct UsdPrimNode {
  std::string path;
  std::string name;
  std::string typeName;
  std::string parent;
  bool active = false;
  std::optional<bool> defined;
  std::optional<bool> overridden;
  std::optional<bool> overriddenInActiveLayer;
  std::optional<std::string> overrideLayer;
  std::optional<std::string> overrideLayerName;
  std::optional<std::string> definingLayer;
  std::vector<std::string> badges;
  std::optional<bool> instanceProxy;
  // Shared with the copies of the tree until one of them changes a node.
  SharedList<UsdPrimNode> children;

  const std::string& id() const { return path; }
  // Shallow on purpose: definingLayer is left out and children compare by
  // path only, so a change deeper down shows through the flat prim details.
  bool operator==(const UsdPrimNode& other) const;
};

struct UsdAttribute {
  std::string name;
  std::string type;
  std::string value;
  bool overridden = false;
  bool overriddenInActiveLayer = false;
  std::string overrideLayer;
  std::string overrideLayerName;

  bool operator==(const UsdAttribute&) const = default;
};

struct UsdPrimDetail {
  std::string path;
  std::string name;
  std::string typeName;
  std::string parent;
  bool active = false;
  std::optional<bool> defined;
  std::optional<bool> overridden;
  std::optional<bool> overriddenInActiveLayer;
  std::optional<std::string> overrideLayer;
  std::optional<std::string> overrideLayerName;
  std::vector<std::string> badges;
  std::optional<bool> instanceable;
  std::optional<bool> instanceProxy;
  std::string entityPath;
  std::uint64_t entityId = 0;
  std::vector<UsdComponent> components;
  std::vector<UsdAttribute> attributes;

  const std::string& id() const { return path; }
  bool operator==(const UsdPrimDetail&) const = default;
};

// A stage's flat prim list; copying it shares the prims (see shared_list.hpp).
using PrimList = SharedList<UsdPrimDetail>;

struct StageInspection {
  std::string sceneUri;
  // Note: false here (and in empty()), but true when a decoded object omits it.
  bool usdLayersEnabled = false;
  bool requiresLayerStackInitialization = false;
  std::vector<UsdLayerInfo> layers;
  SharedList<UsdPrimNode> rootPrims;
  PrimList prims;
  std::vector<UsdComponent> catalog;
  std::vector<UsdAsset> assets;
  std::vector<StoreCatalogItem> storeCatalog;
  std::vector<CartItem> cartItems;

  // What the model holds before the first stage and after a reset.
  static StageInspection empty() { return {}; }

  bool operator==(const StageInspection&) const = default;
};

struct RemoteStageResponse {
  std::uint64_t revision = 0;
  StageInspection stage;
  // The run of the project server that made it, from the reply that
  // brought it (not a member of the envelope's own JSON); "" when unknown.
  // A later read may ask that run for the changes since this stage.
  std::string epoch = {};
};

void from_json(const Json& json, UsdLayerInfo& out);
void from_json(const Json& json, UsdPrimNode& out);
void from_json(const Json& json, UsdAttribute& out);
void from_json(const Json& json, UsdPrimDetail& out);
void from_json(const Json& json, StageInspection& out);
void from_json(const Json& json, RemoteStageResponse& out);
// Parts of the decoders above that the streamed stage decoder
// (stage_reply_decoder.hpp) shares, so that both read a record by one rule:
// a tree node's members but `children`, and a stage's members but
// `rootPrims` and `prims`.
void read_prim_node_fields(const json_fields::ObjectReader& in, UsdPrimNode& out);
void read_stage_fields_beside_prims(const json_fields::ObjectReader& in, StageInspection& out);

void to_json(OrderedJson& json, const UsdLayerInfo& in);
void to_json(OrderedJson& json, const UsdPrimNode& in);
void to_json(OrderedJson& json, const UsdAttribute& in);
void to_json(OrderedJson& json, const UsdPrimDetail& in);
void to_json(OrderedJson& json, const StageInspection& in);
void to_json(OrderedJson& json, const RemoteStageResponse& in);

}  // namespace tovel::editor
