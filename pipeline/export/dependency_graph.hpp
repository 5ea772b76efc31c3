#pragma once

// Which entities must be exported again when another entity changes. An edge
// a -> b means "b is affected when a changes"; every exported entity has the
// edge to itself. A live-edit patch reads the graph of the previous export to
// find everything its changes reach.

#include "engine/core/ids/stable_id.hpp"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovel {

class DependencyGraph {
public:
    void clear() { dependents_.clear(); }

    // `second` is affected when `first` changes. Adding an edge twice changes nothing.
    void add_dependency(StableEntityId first, StableEntityId second) { dependents_[first].insert(second); }

    // The changed ids and everything reachable from them, ascending and
    // unique. Ids the graph does not know are still part of the result.
    [[nodiscard]] std::vector<StableEntityId> affected_by(const std::vector<StableEntityId>& changed) const;

private:
    std::unordered_map<StableEntityId, std::unordered_set<StableEntityId>> dependents_;
};

// The handle one entity's component exporters get to record what it depends on.
class ExportContext {
public:
    // Records the entity's edge to itself.
    ExportContext(StableEntityId entity, DependencyGraph& graph);

    // Re-export this context's entity whenever `other` changes.
    void depends_on(StableEntityId other) { graph_.add_dependency(other, entity_); }

    [[nodiscard]] StableEntityId entity() const { return entity_; }
    [[nodiscard]] DependencyGraph& graph() const { return graph_; }

private:
    StableEntityId entity_;
    DependencyGraph& graph_;
};

}  // namespace tovel
