#pragma once

// Questions about a scene's layer stack (the root layer file and the tree of
// sublayers below it): which layer an edit layer identifier names, which
// layer plays the root for layer operations and muting, and whether a layer
// counts as muted. All of them are read-only; some open sublayer files that
// are not loaded yet.
//
// An edit layer identifier names a layer when it is empty (the root), or
// equals the layer's identifier, its real path, its sublayer path as written
// in its parent, or that path resolved. Comparisons are exact.

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/usd/stage.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tovel {

// The folder a layer's relative asset paths are read from; empty for a
// layer with no file.
[[nodiscard]] std::filesystem::path layer_folder(const usd::SdfLayerHandle& layer);

// `authored` against the layer's folder (the working directory for an
// expired or anonymous layer), lexically normal; an absolute path only made
// normal. Nothing is opened or resolved.
[[nodiscard]] std::filesystem::path resolve_sublayer_path(const usd::SdfLayerHandle& layer,
                                                          const std::string& authored);

// True for a root layer kept under a project's ".derived/workspaces" folder
// (by its real path, else its identifier).
[[nodiscard]] bool is_workspace_overlay_root(const usd::SdfLayerHandle& root);

// The layer that plays the root for layer operations and muting: `root`
// itself, or, for a workspace overlay with a sublayer that opens, that first
// sublayer. Null for an expired root.
[[nodiscard]] usd::SdfLayerRefPtr operation_root_of_root_layer(const usd::SdfLayerHandle& root);

// operation_root_of_root_layer of the stage's root layer; null for a null stage.
[[nodiscard]] usd::SdfLayerHandle layer_operation_root_layer(const usd::UsdStageRefPtr& stage);

// Whether what the layer says of the root prim `root` is nothing of that
// prim's own (no type, metadata or property; an over that only names
// children): its opinions reach the subtrees below it, not the root prim.
// With `allowed`, the properties it takes are not counted either (world
// settings on /World, which the prims below never read).
[[nodiscard]] bool root_opinion_names_only_children(
    const usd::SdfLayerHandle& layer, const usd::SdfPrimSpec& root,
    const std::function<bool(std::string_view property)>& allowed = {});

// Depth-first in sublayer order (strongest first); null when nothing matches.
// A sublayer cycle ends the search of that branch. The layer is returned
// held: a layer the stage does not compose (a muted one) lives only as long
// as someone holds it, so a bare handle could expire on the way out.
[[nodiscard]] usd::SdfLayerRefPtr layer_for_identifier(const usd::UsdStageRefPtr& stage, const std::string& identifier);

// Whether `layer`, asked for as `identifier`, is muted by the muted list of
// `root`. The root itself is never muted. Direct sublayers of the root are
// matched by all their aliases; deeper layers by the identifier asked for,
// their identifier and their real path.
[[nodiscard]] bool layer_is_muted_for_root(const usd::SdfLayerHandle& root, const std::string& identifier,
                                           const usd::SdfLayerHandle& layer);

// True when the layer lists no sublayer and holds at least one root prim:
// the scene's content still lives in one layer.
[[nodiscard]] bool root_content_requires_layer_stack_initialization(const usd::SdfLayerHandle& layer);

}  // namespace tovel
