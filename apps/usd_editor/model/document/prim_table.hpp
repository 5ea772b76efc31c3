#pragma once

// A stage's prims by path (or by entity path), kept as positions in the
// stage's own prim list rather than as copies of the prims. A prim carries
// its components and attributes; on a scene of 50,000 prims copying each
// into two tables, and freeing them again, was most of the pause after a
// structural edit. The keys are views of the prims' own paths (or of texts
// the caller keeps), so the list must stay where it is, unchanged, for as
// long as the table is used: the snapshot holds both, and moving a vector
// keeps its elements in place.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/document/view_table.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

class PrimTable {
public:
    using Positions = ViewTable<std::size_t>;

    PrimTable() = default;
    PrimTable(PrimTable&&) = default;
    PrimTable& operator=(PrimTable&&) = default;
    // A copy would view the prims of the list it was built over.
    PrimTable(const PrimTable&) = delete;
    PrimTable& operator=(const PrimTable&) = delete;

    // By each prim's path, or by each entity path a prim has (a prim without
    // one is left out). A later prim of a repeated key wins.
    static PrimTable byPath(const std::vector<UsdPrimDetail>& prims);
    static PrimTable byEntityPath(const std::vector<UsdPrimDetail>& prims);

    // `key` names the prim at `position` from now on; the text it views must
    // outlive the table.
    void assign(std::string_view key, std::size_t position) { positions_.assign(key, position); }

    // The key as the table holds it with its position, or null.
    const Positions::Entry* entry(std::string_view key) const { return positions_.find(key); }
    const std::size_t* find(std::string_view key) const {
        const Positions::Entry* found = entry(key);
        return found ? &found->second : nullptr;
    }
    // The prim of `key` in the list the table indexes, or null.
    const UsdPrimDetail* find(std::string_view key, const std::vector<UsdPrimDetail>& prims) const {
        const std::size_t* position = find(key);
        return position ? &prims[*position] : nullptr;
    }
    std::size_t count(std::string_view key) const { return positions_.count(key); }
    std::size_t size() const { return positions_.size(); }
    bool empty() const { return positions_.empty(); }
    // Key to position, for walking every entry.
    Positions::const_iterator begin() const { return positions_.begin(); }
    Positions::const_iterator end() const { return positions_.end(); }

private:
    Positions positions_;
};

}  // namespace tovel::editor
