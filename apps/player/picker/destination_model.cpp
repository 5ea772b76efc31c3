#include "apps/player/picker/destination_model.hpp"

#include "client/destination_tree.hpp"

namespace tovel::picker {

std::optional<VornDestinationKind> vorn_destination_kind_from_raw(std::int32_t raw) {
    if (raw == 0) return VornDestinationKind::project;
    if (raw == 1) return VornDestinationKind::workspace;
    return std::nullopt;
}

DestinationLoadState destination_load_state(bool is_loading, bool has_items, bool has_error) {
    if (is_loading && !has_items) return DestinationLoadState::loading;
    if (has_error && !has_items) return DestinationLoadState::error;
    return DestinationLoadState::none;
}

std::vector<VornDestinationTreeRow> vornDestinationTreeRows(const std::vector<VornDestinationItem>& items,
                                                            const std::unordered_set<std::string>& collapsed) {
    std::vector<client::DestinationTreeNode> nodes;
    nodes.reserve(items.size());
    for (const auto& item : items) nodes.push_back({item.id, item.parentId});
    std::vector<VornDestinationTreeRow> rows;
    for (const auto& row : client::destination_tree_rows(nodes, collapsed)) {
        rows.push_back({items[row.index], row.depth, row.has_children});
    }
    return rows;
}

}  // namespace tovel::picker
