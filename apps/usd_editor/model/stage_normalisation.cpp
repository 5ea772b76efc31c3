#include "apps/usd_editor/model/stage_normalisation.hpp"

#include <algorithm>
#include <utility>

#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

bool is_or_below(std::string_view path, std::string_view root) {
  return path == root || (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

bool has_badge(const std::vector<std::string>& badges, std::string_view badge) {
  return std::find(badges.begin(), badges.end(), badge) != badges.end();
}

// Only an explicit false marks a prim without a definition; a missing flag
// never does.
template <class Prim>
bool is_override_only(const Prim& prim) {
  return prim.defined == false && !has_badge(prim.badges, "payload") && !has_badge(prim.badges, "entity");
}

bool keeps_node(const UsdPrimNode& node) { return !isHiddenAuthoringPath(node.path) && !is_override_only(node); }

// Every field but the children, which the caller fills.
UsdPrimNode shallow_copy(const UsdPrimNode& node) {
  UsdPrimNode copy;
  copy.path = node.path;
  copy.name = node.name;
  copy.typeName = node.typeName;
  copy.parent = node.parent;
  copy.active = node.active;
  copy.defined = node.defined;
  copy.overridden = node.overridden;
  copy.overriddenInActiveLayer = node.overriddenInActiveLayer;
  copy.overrideLayer = node.overrideLayer;
  copy.overrideLayerName = node.overrideLayerName;
  copy.definingLayer = node.definingLayer;
  copy.badges = node.badges;
  copy.instanceProxy = node.instanceProxy;
  return copy;
}

}  // namespace

bool isHiddenAuthoringPath(std::string_view path) {
  return is_or_below(path, "/_TovelAssets") || is_or_below(path, "/__VornPrototypes") ||
         is_or_below(path, "/World/TovelAssets") || path.ends_with("/TovelComponents") ||
         path.find("/TovelComponents/") != std::string_view::npos;
}

std::vector<UsdPrimNode> prune(const std::vector<UsdPrimNode>& nodes) {
  struct Frame {
    const std::vector<UsdPrimNode>* in;
    std::vector<UsdPrimNode>* out;
  };
  std::vector<UsdPrimNode> result;
  std::vector<Frame> stack{{&nodes, &result}};
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    std::vector<const UsdPrimNode*> kept;
    for (const UsdPrimNode& node : *frame.in) {
      if (keeps_node(node)) kept.push_back(&node);
    }
    // Filled completely before any child frame refers into it.
    frame.out->reserve(kept.size());
    for (const UsdPrimNode* node : kept) frame.out->push_back(shallow_copy(*node));
    for (std::size_t i = 0; i < kept.size(); ++i) {
      stack.push_back({&kept[i]->children, &(*frame.out)[i].children});
    }
  }
  return result;
}

StageInspection normalizedAuthoringStage(const StageInspection& stage) {
  StageInspection out;
  out.sceneUri = stage.sceneUri;
  out.usdLayersEnabled = stage.usdLayersEnabled;
  out.requiresLayerStackInitialization = stage.requiresLayerStackInitialization;
  out.layers = stage.layers;
  out.rootPrims = prune(stage.rootPrims);
  out.prims.reserve(stage.prims.size());
  for (std::size_t i = 0; i < stage.prims.size(); ++i) {
    const UsdPrimDetail& detail = stage.prims[i];
    if (isHiddenAuthoringPath(detail.path)) continue;
    if (is_override_only(detail) && detail.components.empty()) continue;
    out.prims.push_back(stage.prims.record(i));
  }
  out.catalog = stage.catalog;
  out.assets = stage.assets;
  out.storeCatalog = stage.storeCatalog;
  out.cartItems = stage.cartItems;
  return out;
}

std::string clientDocumentFolderDisplayName(std::string_view folder) {
  if (trimmedWhitespace(folder).empty()) return "Assets";
  return std::string(path_text::lastComponent(folder));
}

}  // namespace tovel::editor
