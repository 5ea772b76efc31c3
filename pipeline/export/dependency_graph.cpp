/*
 * Walks the dependents edges breadth-first from the changed ids to collect what they reach, and
 * gives each new export context its self edge.
 */
#include "pipeline/export/dependency_graph.hpp"

#include <algorithm>
#include <deque>

namespace tovel {

std::vector<StableEntityId> DependencyGraph::affected_by(const std::vector<StableEntityId>& changed) const {
    // Seeding the set with the changed ids keeps them in the result even when they have no edges.
    std::unordered_set<StableEntityId> reached(changed.begin(), changed.end());
    std::deque<StableEntityId> queue(changed.begin(), changed.end());
    // Each id enters the queue at most once after the start, so cycles end.
    while (!queue.empty()) {
        const StableEntityId id = queue.front();
        queue.pop_front();
        const auto it = dependents_.find(id);
        if (it == dependents_.end()) continue;
        for (StableEntityId next : it->second) {
            if (reached.insert(next).second) queue.push_back(next);
        }
    }
    std::vector<StableEntityId> result(reached.begin(), reached.end());
    // Hash set order is unspecified, so sorting makes the result repeatable.
    std::sort(result.begin(), result.end());
    return result;
}

ExportContext::ExportContext(StableEntityId entity, DependencyGraph& graph) : entity_(entity), graph_(graph) {
    graph_.add_dependency(entity_, entity_);
}

}  // namespace tovel
