#pragma once

// The edit logs of the layers the stage store edits outside a server: an
// edit applied in memory is made durable by one synced record (a place
// image, see place_images) in the layer's log instead of a save of the whole
// layer, so an edit costs the size of what it touched, not of the layer.
// The log is an EditLog (the server's format) beside the layer file, hidden:
// "<folder>/.<file name>.edits", stamped with the layer file it lies on.
//
// The layer file is written whole only when its edits are flushed: when the
// records pass the size of the layer file (at least kFlushBytes), when a
// caller asks (flush_layer_edits, flush_all_layer_edits), at any save of the
// layer through save_layer, and when the process exits normally. Every
// written file is a whole text layer, readable by any tool; the log is
// removed once the file holds its records. A reader of the files of a scene
// that another part of the process may have edited flushes first; a reader
// in the process reads the layers in memory.
//
// After a crash (or once a layer with records was dropped from memory), the
// next open of a scene's stage applies each log still stamped with its file
// (replay_layer_edits): every acknowledged edit is back.
//
// Under DeferredLayerSaves (the server) nothing is logged here: the caller
// owns durability, with a log of its own.

#include "libs/usd/sdf/layer.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace tovel {

inline constexpr std::size_t kLayerEditFlushBytes = std::size_t{1} << 20;

// The log file of a layer file.
[[nodiscard]] std::filesystem::path layer_edit_log_file(const std::filesystem::path& layer_file);

// Appends `record` to the layer's log and waits for it to be on disk; true
// when the edit is durable that way. False (nothing logged) when the caller
// must save the layer whole instead: a layer without a file, a log that
// cannot be written, a layer changed beside the log (`clean_before`, whether
// the layer matched its file before the edit, is false and the log has no
// records), or a file replaced under the log. Call with the scene's lock
// held; may flush the layer (a whole save) once its records grow.
[[nodiscard]] bool log_layer_edit(const usd::SdfLayerHandle& layer, bool clean_before, std::string record);

// The layer file now holds everything: its log goes. save_layer calls it
// after every save it made.
void forget_layer_edits(const usd::SdfLayerHandle& layer);

// After a rollback put the layer's file back to its older text (a new file,
// so the log's stamp no longer matches it) and the log back to its bytes:
// the log is started again on that file with the records it holds, which
// the layer (dirty, as it was) still has in memory.
void restamp_layer_edits(const usd::SdfLayerHandle& layer);

// Records logged for the layer and not yet in its file.
[[nodiscard]] std::size_t logged_layer_edits(const usd::SdfLayerHandle& layer);

// Saves the layer when its log holds records. False when that save failed
// (the log stays, so nothing is lost). Call with the scene's lock held.
bool flush_layer_edits(const usd::SdfLayerHandle& layer);

// Saves every live layer whose log holds records; false when one failed.
bool flush_all_layer_edits();

// Called as a layer's stage opens: applies the records of its log that the
// file lacks. A log of this process (the layer was dropped from memory with
// records) goes on taking records; one a killed process left is applied,
// the layer saved and the log removed. A log whose file was replaced since
// it began is stale and removed. Returns the records applied.
std::size_t replay_layer_edits(const usd::SdfLayerHandle& layer);

}  // namespace tovel
