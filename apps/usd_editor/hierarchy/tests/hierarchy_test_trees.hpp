#pragma once

// Small prim trees for the hierarchy tests, built by path: "/World/B/C"
// lands under "/World/B", which must come first.

#include <string>
#include <utility>
#include <vector>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor::testing {

inline UsdPrimNode primNode(const std::string& path, std::string typeName = "Xform") {
    UsdPrimNode node;
    node.path = path;
    const auto slash = path.rfind('/');
    node.name = path.substr(slash + 1);
    node.parent = slash == 0 ? "/" : path.substr(0, slash);
    node.typeName = std::move(typeName);
    return node;
}

inline UsdPrimNode* findNode(SharedList<UsdPrimNode>& nodes, const std::string& path) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].path == path) return &nodes.edit(i);
        if (path.rfind(nodes[i].path + "/", 0) == 0) return findNode(nodes.edit(i).children, path);
    }
    return nullptr;
}

// Paths in stage order, each parent before its children.
inline SharedList<UsdPrimNode> primTree(const std::vector<std::string>& paths) {
    SharedList<UsdPrimNode> roots;
    for (const std::string& path : paths) {
        UsdPrimNode node = primNode(path);
        if (node.parent == "/") {
            roots.push_back(std::move(node));
        } else {
            findNode(roots, node.parent)->children.push_back(std::move(node));
        }
    }
    return roots;
}

}  // namespace tovel::editor::testing
