#pragma once

// A stage's prims by path (or by entity path), pointing at the prims of the
// stage's own list rather than holding copies of them. A prim carries its
// components and attributes; on a scene of 50,000 prims copying each into
// two tables, and freeing them again, was most of the pause after a
// structural edit. The keys are views of the prims' own paths (or of texts
// the caller keeps), so the list's records must stay alive, unchanged, for as
// long as the table is used: the snapshot holds both.
//
// A table for a changed list is brought over from the table of the list it
// changed from (`patched`): only the prims that differ are looked at, and the
// two tables share what they hold alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/document/shared_view_table.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// What differs between two states of a prim list (see SharedList::compare),
// found once for both of a document's prim tables.
struct PrimListChange {
    std::vector<const UsdPrimDetail*> removed;
    std::vector<const UsdPrimDetail*> added;

    static PrimListChange between(const PrimList& before, const PrimList& after);
};

class PrimTable {
public:
    // The prim a key names, and how many prims of the list have that key (a
    // prim's children share its entity path; the last of them wins).
    struct Hit {
        const UsdPrimDetail* prim = nullptr;
        std::uint32_t holders = 0;
    };
    using Hits = SharedViewTable<Hit>;

    PrimTable() = default;
    PrimTable(PrimTable&&) = default;
    PrimTable& operator=(PrimTable&&) = default;
    // A copy would point at the prims of the list it was built over.
    PrimTable(const PrimTable&) = delete;
    PrimTable& operator=(const PrimTable&) = delete;

    // By each prim's path, or by each entity path a prim has (a prim without
    // one is left out). A later prim of a repeated key wins.
    static PrimTable byPath(const PrimList& prims);
    static PrimTable byEntityPath(const PrimList& prims);

    // The table `previous`, built over an earlier state of `after`, brought
    // over to `after` by `change` (what differs between the two): the same
    // as building it over `after`, at the cost of copying the table's shard
    // pointers, the shards a change reaches and a look at the prims that
    // changed (and a walk of `after` comparing keys, where a key several
    // prims hold changes its last holder). `previous` and the earlier list
    // are only read, and must live until this returns.
    static PrimTable byPathPatched(const PrimTable& previous, const PrimListChange& change, const PrimList& after);
    static PrimTable byEntityPathPatched(const PrimTable& previous, const PrimListChange& change,
                                         const PrimList& after);

    // `key` names `prim` from now on, as one more prim holding it; the text
    // `key` views must outlive the table.
    void assign(std::string_view key, const UsdPrimDetail& prim);

    // The key as the table holds it with its prim, or null.
    const Hits::Entry* entry(std::string_view key) const { return hits_.find(key); }
    const UsdPrimDetail* find(std::string_view key) const {
        const Hits::Entry* found = entry(key);
        return found ? found->second.prim : nullptr;
    }
    std::size_t count(std::string_view key) const { return hits_.count(key); }
    std::size_t size() const { return hits_.size(); }
    bool empty() const { return hits_.empty(); }
    // Key to hit, for walking every entry.
    Hits::const_iterator begin() const { return hits_.begin(); }
    Hits::const_iterator end() const { return hits_.end(); }

private:
    using KeyOf = std::string_view (*)(const UsdPrimDetail&);
    static PrimTable build(const PrimList& prims, KeyOf keyOf);
    static PrimTable patched(const PrimTable& previous, const PrimListChange& change, const PrimList& after,
                             KeyOf keyOf);

    Hits hits_;
};

}  // namespace tovel::editor
