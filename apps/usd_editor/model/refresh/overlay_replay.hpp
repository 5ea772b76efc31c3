#pragma once

// Lays the structural edits still on their way back over a refreshed stage:
// the overlay drops what the incoming revision already covers, and what
// remains is replayed on the local stage mirror in the order the edits were
// made (inserts and moves), then deletions, then instanceable flags.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "apps/usd_editor/model/catalog/optimistic_overlay.hpp"

namespace tovel::editor {

// The local stage mirror's four operations; an empty one does nothing.
struct OverlayReplayMirror {
    std::function<void(const PrimAtomicOperation&)> insertPrim;
    std::function<void(const std::string& sourcePath, const std::string& parentPath, const std::string& primName)>
        movePrim;
    std::function<void(const std::string& path)> removePrim;
    std::function<void(const std::string& path, bool instanceable)> applyInstanceableOverride;
};

void applyOptimisticStructuralOverlay(OptimisticOverlay& overlay, std::optional<std::uint64_t> incomingRevision,
                                      const OverlayReplayMirror& mirror);

}  // namespace tovel::editor
