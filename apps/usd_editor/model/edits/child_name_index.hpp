#pragma once

// The names of a parent's children in the stage's flat list, in any ASCII
// case, so a new name is checked against them by one lookup: a parent of
// 50,000 children had them all read for every name picked under it. Every
// prim of the list counts, those the tree leaves out too: a prim the tree
// does not show still holds its name.
//
// A parent's names are gathered the first time a name is asked under it,
// from the runs of the list that may hold a child of it (see
// SharedList::indicesWhereSpans), and then follow the list by what changed:
// brought to a later state of the list (one sharing the records it did not
// change), the index walks the two lists run by run, a run both share in
// one step, and changes the names of the parents it holds only. A list that
// differs in more than a quarter of its prims (a stage made afresh) drops
// every parent's names instead, to be gathered again when asked.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

class ChildNameIndex {
public:
    // Brought to `prims`, the list at stage version `version`: nothing is
    // read while the version is the one it was last brought to.
    void bringTo(const PrimList& prims, std::uint64_t version);

    // Whether a prim of the list last brought to, other than any at
    // `exceptPath`, is the child named `lowerName` (lower-cased) in any
    // ASCII case of the parent whose child prefix is `prefix` ("/World/").
    bool holds(std::string_view prefix, std::string_view lowerName, std::string_view exceptPath = {});

private:
    // The paths of a parent's children, hashed and compared by their last
    // name in any ASCII case. Each views the path of a record of the list
    // brought to (which holds every record viewed), once for each prim of
    // that path.
    struct FoldedName {
        std::size_t operator()(std::string_view path) const;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using Names = std::unordered_multiset<std::string_view, FoldedName, FoldedName>;

    // The parent's names, gathered now when they were not held.
    const Names& namesUnder(std::string_view prefix);
    void add(std::string_view path);
    void remove(std::string_view path);

    std::map<std::string, Names, std::less<>> parents_;
    // The list last brought to, shared: its records are what the next walk
    // compares against, and what a parent's names are gathered from.
    PrimList indexed_;
    std::uint64_t version_ = 0;
    bool brought_ = false;
};

}  // namespace tovel::editor
