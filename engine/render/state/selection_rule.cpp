/*
 * Decides selection by entity id first and falls back to prim paths only when no id matched, so an
 * item without a path can still be selected.
 */
#include "engine/render/state/selection_rule.hpp"

#include <algorithm>

namespace tovel::runtime {

bool render_item_is_selected(const RenderItem& item, std::span<const StableEntityId> ids,
                             std::span<const std::string> paths) {
    if (item.entity_id.value != 0 && std::find(ids.begin(), ids.end(), item.entity_id) != ids.end()) return true;
    const std::string& path = item.entity_path;
    if (path.empty() || path == "/World") return false;
    for (const std::string& selected : paths) {
        if (selected.empty() || selected == "/World") continue;
        if (path == selected) return true;
        // The strict size test keeps path[selected.size()] in range; for "/A", "/AB" has 'B' there
        // and fails.
        if (path.size() > selected.size() && path.compare(0, selected.size(), selected) == 0 &&
            path[selected.size()] == '/') {
            return true;
        }
    }
    return false;
}

} // namespace tovel::runtime
