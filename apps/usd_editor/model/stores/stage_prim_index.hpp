#pragma once

// The stage store's prims by path (or by entity path): the published client
// document's table, shared rather than copied, with the prims the store has
// changed since in place ahead of the next document (a component edit). On a
// scene of 50,000 prims a copy of the table, and freeing it again, is a
// visible pause on every structural edit. GUI thread only.

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"

namespace tovel::editor {

class StagePrimIndex {
public:
    using Table = TextMap<UsdPrimDetail>;
    using Entry = Table::value_type;

    // Every entry once, as the shared table holds it unless the store
    // changed it.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        const_iterator(Table::const_iterator at, const Table* changed) : at_(at), changed_(changed) {}
        reference operator*() const;
        pointer operator->() const { return &**this; }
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
        Table::const_iterator at_;
        const Table* changed_ = nullptr;
    };

    StagePrimIndex();
    explicit StagePrimIndex(std::shared_ptr<const Table> shared);

    const UsdPrimDetail* find(const std::string& path) const;
    std::size_t count(const std::string& path) const { return shared_->count(path); }
    // Throws std::out_of_range for a path it does not hold.
    const UsdPrimDetail& at(const std::string& path) const;
    std::size_t size() const { return shared_->size(); }
    bool empty() const { return shared_->empty(); }
    const_iterator begin() const { return {shared_->begin(), &changed_}; }
    const_iterator end() const { return {shared_->end(), &changed_}; }
    // A table of its own with every entry as this index shows it.
    Table toTable() const;

    // Runs `change` on the prim at `path`, when there is one, keeping the
    // result only if it answers that it changed it.
    bool patch(const std::string& path, const std::function<bool(UsdPrimDetail&)>& change);

private:
    std::shared_ptr<const Table> shared_;
    Table changed_;
};

}  // namespace tovel::editor
