#pragma once

// Live edit patches: one authored change of the running scene, applied only
// when its base revision matches the world's, after which the renderer tables
// that depend on the changed assets and entities are brought in line. A
// patch that does not fit shows "Out of sync"; on the runtime stream the
// false result then makes the stream resynchronise.

#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <cstdint>

namespace tovel::runtime {

struct RuntimeAppState;

// Host entry, any thread. False for null or empty bytes, for bytes that do not
// decode ("Patch decode failed: " and the decoder's text) and for a patch that
// does not fit the loaded revision.
bool varev_renderer_apply_patch_bytes(const std::uint8_t* data, std::size_t size);

// State mutex held. True when the world took the patch.
bool apply_live_edit_patch_locked(RuntimeAppState& state, const LiveEditPatch& patch);

}  // namespace tovel::runtime
