#pragma once

// Authoring previews: transient transforms of entities another client (or
// the local gizmo) is dragging, kept in the active preview table and laid
// over the world's transforms without touching the world. Remote previews
// ease from what is shown to each new target.

#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovel::runtime {

struct RuntimeAppState;

enum class PreviewApplySource : std::uint8_t { local = 0, remote = 1 };

// Remote entries the active preview table keeps at most: a BEGIN or UPDATE
// of another client for a new key beyond it is ignored, so a peer cannot
// grow every runtime's table without bound.
inline constexpr std::size_t kMaxRemotePreviewEntries = 4096;

// Host entry, any thread. True when the active preview table changed; false
// for null, empty or undecodable bytes ("Preview decode failed: " and the
// decoder's text) and while previews are not accepted.
bool varev_renderer_apply_authoring_preview_bytes(const std::uint8_t* data, std::size_t size);

// State mutex held. True when the active preview table changed.
bool apply_authoring_preview_locked(RuntimeAppState& state, const AuthoringPreviewPatch& patch,
                                    PreviewApplySource source);

// The entity of every Transform replacement, in patch order, duplicates kept.
[[nodiscard]] std::vector<StableEntityId> preview_transform_entities(const AuthoringPreviewPatch& patch);

// An END whose Transform for the entity the committed scene already shows.
[[nodiscard]] bool end_preview_matches_committed_transform_locked(const RuntimeAppState& state,
                                                                  const AuthoringPreviewPatch& patch,
                                                                  StableEntityId entity);

// Re-copies the world's transforms into the view records, lays the previews
// on top and runs the smoothing pass; the record lists keep their members.
void refresh_runtime_transforms_locked(RuntimeAppState& state);

}  // namespace tovel::runtime
