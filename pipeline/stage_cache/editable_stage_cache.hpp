#pragma once

// The process-wide cache of editable stages: one composed stage per scene
// file (opened without payloads, with the scene's persisted muting applied),
// shared by every reader and every authoring operation of the process, in
// least-recently-used order with room for 16 scenes. The stages are never
// loaded: a stage opened so is what a mesh cook of the scene composes for
// itself before it loads the mesh's payloads, so a cook may read the held
// stage instead where those payloads are none (see stage_prim_cook). Loading
// one would break that, and so would opinions in its session layer.
//
// Each scene also has one mutex (scene_lock): the store holds it around
// every operation on and every read of that scene's cached stage, since the
// stage's edit target and its layers belong to all callers at once. It is
// recursive so that an operation may call the store's own readers.

#include "libs/usd/usd/stage.hpp"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

namespace tovel {

inline constexpr std::size_t kEditableStageCacheCapacity = 16;

// The scene path made absolute (against the working directory) and lexically
// normal; links are not resolved and the file need not exist. Empty for an
// empty path.
[[nodiscard]] std::string editable_stage_cache_key(const std::string& scene_path);

// The cached stage of the scene, opened and cached when needed; null when the
// scene cannot be opened (nothing is cached then). The mutex of the cache is
// never held while a stage opens: when two callers open one scene at once,
// the first stage cached wins and both get it.
[[nodiscard]] usd::UsdStageRefPtr editable_stage_for_scene(const std::string& scene_path);

// A new stage of the scene (without payloads, not cached) whose layers carry
// the edits their logs hold and their files lack: a killed process's, or
// those of layers dropped from memory before a flush (see layer_edit_logs).
// Every stage of a scene the store edits opens this way.
[[nodiscard]] usd::UsdStageRefPtr open_stage_with_logged_edits(const std::string& scene_path);

// The cached stage of the scene if there is one; never opens.
[[nodiscard]] usd::UsdStageRefPtr cached_editable_stage(const std::string& scene_path);

// Drops the scene's entry; callers still holding the stage keep it.
void invalidate_editable_stage_cache(const std::string& scene_path);

// The keys in recency order, least recently used first (for tests).
[[nodiscard]] std::vector<std::string> editable_stage_cache_keys();

// The lock of one scene, by cache key.
[[nodiscard]] std::unique_lock<std::recursive_mutex> scene_lock(const std::string& scene_path);

// The lock of one scene when it is free or this thread holds it already;
// otherwise a lock that owns nothing (owns_lock() is false). For a reader
// that has another way to its answer and must never wait on the scene's
// operations, nor deadlock with one that waits on it.
[[nodiscard]] std::unique_lock<std::recursive_mutex> try_scene_lock(const std::string& scene_path);

// The folder that holds the scene file: the path made absolute (throws the
// file system's error), lexically normal, its parent.
[[nodiscard]] std::string scene_directory(const std::string& scene_path);

// Re-reads, from their files, the loaded layers whose real path lies in
// `folder` or below; dirty layers are skipped, so no unsaved edit is lost.
// Returns the number of layers reloaded.
std::size_t reload_layers_under(const std::filesystem::path& folder);

}  // namespace tovel
