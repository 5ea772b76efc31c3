/*
 * Flattens nodes with parent links into display rows: it groups node indexes by parent id, walks
 * down from each root, then walks from whatever is still unvisited. All walks share one set of
 * visited ids, which ends cycles, drops repeated ids and keeps hidden descendants from turning up
 * in the last step.
 */
#include "client/destination_tree.hpp"

#include <unordered_map>
#include <utility>

namespace tovel::client {

std::vector<DestinationTreeRow> destination_tree_rows(const std::vector<DestinationTreeNode>& nodes,
                                                      const std::unordered_set<std::string>& collapsed) {
    std::unordered_set<std::string> ids;
    // All ids are collected before any link is judged, so a child may stand before its parent in
    // the list.
    for (const auto& node : nodes) ids.insert(node.id);
    std::unordered_map<std::string, std::vector<std::size_t>> children;
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        const bool linked = node.parent_id && *node.parent_id != node.id && ids.contains(*node.parent_id);
        if (linked) children[*node.parent_id].push_back(i);
        else roots.push_back(i);
    }
    auto children_of = [&children](const std::string& id) -> const std::vector<std::size_t>* {
        const auto found = children.find(id);
        return found == children.end() ? nullptr : &found->second;
    };

    std::vector<DestinationTreeRow> rows;
    std::unordered_set<std::string> visited;
    // The hidden descendants of a collapsed row count as visited, so they do
    // not come back as roots of their own.
    auto mark_visited = [&](std::size_t start) {
        std::vector<std::size_t> stack{start};
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            if (!visited.insert(nodes[index].id).second) continue;
            if (const auto* list = children_of(nodes[index].id)) stack.insert(stack.end(), list->rbegin(), list->rend());
        }
    };
    auto walk = [&](std::size_t start) {
        std::vector<std::pair<std::size_t, std::int64_t>> stack{{start, 0}};
        while (!stack.empty()) {
            const auto [index, depth] = stack.back();
            stack.pop_back();
            const auto& node = nodes[index];
            // Checked when a node is popped, not when it is pushed, so of several nodes with one
            // id the first one reached gives the row.
            if (!visited.insert(node.id).second) continue;
            const auto* list = children_of(node.id);
            rows.push_back({index, depth, list != nullptr && !list->empty()});
            if (list == nullptr) continue;
            if (collapsed.contains(node.id)) {
                for (const std::size_t child : *list) mark_visited(child);
                continue;
            }
            // Pushed in reverse because the stack pops the last entry first: children b, c go on
            // as c, b, and b's whole subtree comes out before c.
            for (auto it = list->rbegin(); it != list->rend(); ++it) stack.emplace_back(*it, depth + 1);
        }
    };
    for (const std::size_t root : roots) walk(root);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // If a and b name each other as parent, neither is a root. This loop starts at a with
        // depth 0, puts b at depth 1, and stops when a is popped again.
        if (!visited.contains(nodes[i].id)) walk(i);
    }
    return rows;
}

}  // namespace tovel::client
