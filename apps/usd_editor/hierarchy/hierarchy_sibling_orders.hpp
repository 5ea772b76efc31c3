#pragma once

// The alphabetical order of prims' children (by name, digits by value, then
// by path), kept across walks of the hierarchy.
//
// A document after a structural edit shares every child the edit did not
// touch with the document before (see shared_list.hpp), so a prim's new
// children list is its last one with a few records gone and a few new: its
// order is the kept one with those dropped and the new ones placed by binary
// search, not a sort of every child again. Orders are kept by the prim's
// path, for a later document's node of the same prim to find, and each
// holds the record of the node it was made for: the children it lists stay
// alive with it, so a child is told from another by its record's address
// alone, never by an address a freed record left behind.
//
// The names' keys are kept as well (a key depends on its name alone). Keys
// and orders are dropped whole before an order would take them past the
// limit, never while one is being made: the keys an order holds stay where
// they are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

using UsdPrimRecord = SharedList<UsdPrimNode>::Record;

// Where sibling `a` (whose name's key is `aKey`) goes against sibling `b` in
// the alphabetical order: negative before, positive after, zero only for the
// same name and path (which keep their list's order).
int compareHierarchySiblings(const StandardSortKey& aKey, const UsdPrimNode& a, const StandardSortKey& bKey,
                             const UsdPrimNode& b);

class HierarchySiblingOrders {
public:
    // A child in the order: where it is in its parent's children list.
    struct Sibling {
        const StandardSortKey* key = nullptr;
        std::uint32_t index = 0;
    };

    explicit HierarchySiblingOrders(std::size_t limit = 1u << 17) : limit_(limit) {}

    // `node`'s children in the alphabetical order. `record`, when given,
    // holds `node`: the order is then kept for the next walk. The list lasts
    // until the next call.
    const std::vector<Sibling>& of(const UsdPrimNode& node, const UsdPrimRecord* record);
    // Drops the orders whose node nothing else holds any more (a prim
    // removed, or a state of one a later document replaced), which would
    // otherwise keep that node and its subtree alive until the limit drops
    // them. Costs a look at every order kept: for after a new document.
    void dropUnheld();
    // The sort key of a name, kept beside the orders' own: valid until the
    // next call of `of`.
    const StandardSortKey& keyOf(const std::string& name);

private:
    struct Kept {
        UsdPrimRecord parent;
        std::vector<Sibling> order;
    };

    // `node`'s children sorted whole.
    std::vector<Sibling> sorted(const UsdPrimNode& node);
    // `node`'s children in order, from `kept`, an order of an earlier list of
    // them; false when the lists differ too much to be worth it or a name and
    // path tie leaves no one place for a new child.
    bool derived(const Kept& kept, const UsdPrimNode& node, std::vector<Sibling>& out);
    void dropAll();

    std::size_t limit_;
    std::unordered_map<std::string, StandardSortKey> keys_;
    std::unordered_map<std::string, Kept> kept_;
    std::size_t keptSiblings_ = 0;
    // The answer for a node whose order is not kept (or room for the next
    // order derived), and the scratch of deriving one.
    std::vector<Sibling> spare_;
    std::vector<std::uint32_t> moved_;
    std::vector<std::uint32_t> added_;
};

}  // namespace tovel::editor
