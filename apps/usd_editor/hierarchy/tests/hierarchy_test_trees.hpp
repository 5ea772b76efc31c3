#pragma once

// Small prim trees for the hierarchy tests, built by path: "/World/B/C"
// lands under "/World/B", which must come first.

#include <random>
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

// A prim name whose place in the alphabetical order a slip would show:
// digits by value ("Cube2" before "Cube10", "Cube02" beside "Cube2"), case
// and accents. Drawn from a few hundred, so names repeat across parents,
// and among siblings when nothing keeps them apart.
inline std::string collatingName(std::mt19937& random) {
    const char* stems[] = {"Cube", "cube", "CUBE", "Cub\u00e9", "C\u00fcbe",
                           "\u00c9b\u00e8ne", "ebene", "Zed", "a", "B"};
    const char* numbers[] = {"", "1", "2", "02", "9", "10", "001", "100"};
    const char* tails[] = {"", "a", "_2", "B"};
    return std::string(stems[random() % 10]) + numbers[random() % 8] + tails[random() % 4];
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
