#pragma once

// The stage store's prims by path (or by entity path): the published client
// document's table and prims, shared rather than copied, with the prims the store has
// changed since in place ahead of the next document (a component edit). On a
// scene of 50,000 prims a copy of the table, and freeing it again, is a
// visible pause on every structural edit. GUI thread only.

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/document/prim_table.hpp"

namespace tovel::editor {

class StagePrimIndex {
public:
    using Table = TextMap<UsdPrimDetail>;
    using Entry = std::pair<std::string_view, const UsdPrimDetail&>;

    // Every entry once, as the shared table holds it unless the store
    // changed it.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;

        const_iterator() = default;
        const_iterator(PrimTable::Hits::const_iterator at, const StagePrimIndex* index) : at_(at), index_(index) {}
        reference operator*() const;
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        PrimTable::Hits::const_iterator at_;
        const StagePrimIndex* index_ = nullptr;
    };

    StagePrimIndex();
    // `table` is shared, never copied; its owner (the document it aliases)
    // keeps the prims it points at alive.
    explicit StagePrimIndex(std::shared_ptr<const PrimTable> table);
    // An index over a table of its own (keys as given).
    static StagePrimIndex holding(Table table);

    const UsdPrimDetail* find(const std::string& path) const;
    std::size_t count(const std::string& path) const { return table_->count(path); }
    // Throws std::out_of_range for a path it does not hold.
    const UsdPrimDetail& at(const std::string& path) const;
    std::size_t size() const { return table_->size(); }
    bool empty() const { return table_->empty(); }
    const_iterator begin() const { return {table_->begin(), this}; }
    const_iterator end() const { return {table_->end(), this}; }
    // A table of its own with every entry as this index shows it.
    Table toTable() const;

    // Runs `change` on the prim at `path`, when there is one, keeping the
    // result only if it answers that it changed it.
    bool patch(const std::string& path, const std::function<bool(UsdPrimDetail&)>& change);

private:
    const UsdPrimDetail& shown(std::string_view key, const UsdPrimDetail& prim) const;

    std::shared_ptr<const PrimTable> table_;
    // Keyed by views of the shared table's keys.
    std::unordered_map<std::string_view, UsdPrimDetail> changed_;
};

}  // namespace tovel::editor
