#pragma once

// The one walk that turns a flat list of destinations with parent links into
// the rows of a collapsible tree, shared by the workspace listing and the
// destination pickers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovel::client {

struct DestinationTreeNode {
    std::string id;
    std::optional<std::string> parent_id;  // none for a top-level destination
};

struct DestinationTreeRow {
    std::size_t index = 0;  // into the nodes the rows were computed from
    std::int64_t depth = 0;
    bool has_children = false;  // something was grouped under it, shown or not

    bool operator==(const DestinationTreeRow&) const = default;
};

// Depth-first pre-order. A node goes under its parent when the parent id is
// present, differs from its own id and names a node of the list; everything
// else is a root. Roots and siblings keep list order; nodes no root reaches
// (parent cycles) follow, the first of each cycle at depth 0. Each id gives at
// most one row; the descendants of a collapsed id give none. Linear in the
// number of nodes, with an explicit stack (a long parent chain from a server
// must not exhaust the call stack).
[[nodiscard]] std::vector<DestinationTreeRow> destination_tree_rows(const std::vector<DestinationTreeNode>& nodes,
                                                                    const std::unordered_set<std::string>& collapsed);

}  // namespace tovel::client
