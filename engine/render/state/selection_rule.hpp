#pragma once

// Which render items a selection covers: shared by the selection masks,
// the overlays and framing.

#include "engine/render/state/render_records.hpp"

#include <span>
#include <string>

namespace tovel::runtime {

// An item matches by entity id, by equal prim path, or by a path below a
// listed one ("/A" matches "/A/B", not "/AB"). Empty paths and "/World"
// never match.
[[nodiscard]] bool render_item_is_selected(const RenderItem& item, std::span<const StableEntityId> ids,
                                           std::span<const std::string> paths);

} // namespace tovel::runtime
