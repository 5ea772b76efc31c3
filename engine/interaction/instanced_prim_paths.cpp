/*
 * Applies prim edits to the sorted path set in the order given, so for one path the later change
 * decides, and repeating a change has no further effect.
 */
#include "engine/interaction/instanced_prim_paths.hpp"

namespace tovel::runtime {

namespace {

void remove_subtree(std::set<std::string>& paths, const std::string& root) {
    paths.erase(root);
    // The slash sets children apart from siblings: for root /a, the path /a/b goes and /ab stays.
    // The root itself does not match this prefix, so it is erased separately.
    const std::string prefix = root + "/";
    // Paths below the root sort right after the prefix and stay together.
    for (auto it = paths.lower_bound(prefix); it != paths.end() && it->compare(0, prefix.size(), prefix) == 0;) {
        it = paths.erase(it);
    }
}

}  // namespace

void apply_tool_prim_changes(std::set<std::string>& instanced_prim_paths, const std::vector<ToolPrimChange>& changes) {
    for (const ToolPrimChange& change : changes) {
        if (change.source_path.empty()) continue;
        switch (change.kind) {
        case ToolPrimChange::Kind::removes_subtree:
            remove_subtree(instanced_prim_paths, change.source_path);
            break;
        case ToolPrimChange::Kind::sets_instanceable:
            if (change.instanceable) {
                instanced_prim_paths.insert(change.source_path);
            } else {
                instanced_prim_paths.erase(change.source_path);
            }
            break;
        case ToolPrimChange::Kind::other:
            break;
        }
    }
}

}  // namespace tovel::runtime
