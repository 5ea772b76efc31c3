#pragma once

// The hierarchy's rows in display order, held in a counted balanced tree (a
// treap ordered by position) with an index of the rows by path. Reading the
// row at an index, finding the index of a path's row, putting a run of rows
// in and taking one out each cost O(log rows) besides the rows themselves:
// a row added deep in a large tree moves no other row. Every subtree of the
// tree knows the least depth of its rows, so where a row's own rows end (the
// next row at its depth or above) is found without stepping over them.
//
// The index views each row's node's path: a row must be replaced through
// `assign` (which views the new node's path) before the node it showed dies.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apps/usd_editor/hierarchy/widgets/hierarchy_row.hpp"

namespace tovel::editor {

class HierarchyRowSequence {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    HierarchyRowSequence() = default;
    ~HierarchyRowSequence();
    HierarchyRowSequence(const HierarchyRowSequence&) = delete;
    HierarchyRowSequence& operator=(const HierarchyRowSequence&) = delete;

    std::size_t size() const;
    // `index` < size().
    const HierarchyRow& operator[](std::size_t index) const;
    // The index of the first row (in display order) showing `path`, or npos.
    std::size_t find(std::string_view path) const;
    // Whether two rows show the same path (a stage may repeat one): `find`
    // then names one of them only.
    bool repeatsPaths() const { return repeated_ != 0; }

    // rows[from, to) moved in before the row at `at`.
    void insert(std::size_t at, std::vector<HierarchyRow>& rows, std::size_t from, std::size_t to);
    void erase(std::size_t from, std::size_t to);
    void assign(std::size_t at, HierarchyRow row);

    // The first index from `from` on whose row's depth is at most `depth`,
    // or size() when there is none.
    std::size_t nextAtOrAbove(std::size_t from, int depth) const;
    // The last index up to `upTo` whose row's depth is at most `depth`, or
    // npos when there is none.
    std::size_t lastAtOrAbove(std::size_t upTo, int depth) const;

    struct Node;

private:
    std::size_t indexOf(const Node* node) const;
    void forget(const Node* node);
    void remember(Node* node);

    Node* root_ = nullptr;
    // One row of each path; the others of a repeated path wait in
    // `repeats_`, so a scene without repeats pays one lookup a row.
    std::unordered_map<std::string_view, Node*> byPath_;
    std::unordered_multimap<std::string_view, Node*> repeats_;
    // How many rows share their path with an earlier-inserted one.
    std::size_t repeated_ = 0;
    std::uint64_t seed_ = 0x9e3779b97f4a7c15ull;
};

}  // namespace tovel::editor
