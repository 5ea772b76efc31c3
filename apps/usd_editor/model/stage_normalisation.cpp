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

SharedList<UsdPrimNode> prune(const SharedList<UsdPrimNode>& nodes) {
  // One frame per list being pruned, with the copy of the node whose
  // children it fills (the first frame's node only holds the result); a node
  // joins its parent's list once its own list is done.
  struct Frame {
    const SharedList<UsdPrimNode>* in;
    std::size_t next;
    UsdPrimNode out;
  };
  std::vector<Frame> stack;
  stack.push_back({&nodes, 0, UsdPrimNode{}});
  while (true) {
    Frame& top = stack.back();
    if (top.next == top.in->size()) {
      UsdPrimNode finished = std::move(top.out);
      stack.pop_back();
      if (stack.empty()) return std::move(finished.children);
      stack.back().out.children.push_back(std::move(finished));
      continue;
    }
    const UsdPrimNode& node = (*top.in)[top.next++];
    if (!keeps_node(node)) continue;
    stack.push_back({&node.children, 0, shallow_copy(node)});
  }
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
