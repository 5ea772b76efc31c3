#pragma once

// The edit log's record of a change its request could not be applied again
// from: a prim made, moved, copied or removed, an asset brought in or taken
// out, a component added, removed, enabled, disabled or reordered, a
// material of the project's catalog bound (and brought onto the stage), an
// undo or a redo, a layer added, removed, moved, muted, unmuted or cleared.
// Such a change is logged as what it left in the places its history step
// covers (a layer operation, which has no step, in the root's metadata and a
// cleared layer's prims), layer by layer (place images, see
// pipeline/stage_cache/place_images), so that it costs a synced record of
// its own size instead of a save of every layer it touched. Laid again onto
// the files the log lies on, in order with the value edits' records, the
// records give the layers the text the change left in memory; laid onto a
// file that already holds them (a save that a kill cut short) they leave it
// as it is.
//
// A change is only logged this way when every spec it wrote lies in a place
// its step covers (an SdfLayerEditWatch over the change tells): an unmute
// that drops the root's values of what the layer authors, at prims its
// record does not cover, is saved whole.
//
// The record: a first line naming the format, then per layer a line
// "L <bytes> <layer file>" and that many bytes of its place image.

#include "libs/usd/sdf/layer_edit_watch.hpp"
#include "libs/usd/usd/stage.hpp"
#include "server/history_specs.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::server {

[[nodiscard]] bool is_scene_places_record(std::string_view record);

// The record of what `covered` holds now in each of `changed` (the layers
// the change left to be saved, each with a file), `step` being the change's
// covered specs (recorded right after it) and `watch` its edits. None when the change
// wrote outside the covered places, replaced a layer whole, made or removed
// a spec the places cannot carry, or a place cannot be written: the caller
// saves the layers instead.
[[nodiscard]] std::optional<std::string> scene_places_record(const std::vector<CoveredPlace>& covered,
                                                             const CoveredStep& step,
                                                             const std::vector<usd::SdfLayerRefPtr>& changed,
                                                             const usd::SdfLayerEditWatch& watch);

// Lays a record onto the stage's local layers; each layer it wrote is added
// to `written` (once). False, with the layers as they were, when the record
// does not read, names a layer the stage's local stack lacks, or does not
// fit a layer (a subtree whose parent is gone); false too in the rare case
// a layer refused an entry part-way, and the layers in `written` then hold
// part of it.
[[nodiscard]] bool apply_scene_places_record(const usd::UsdStageRefPtr& stage, std::string_view record,
                                             std::vector<usd::SdfLayerRefPtr>& written);

}  // namespace tovel::server
