#pragma once

// SdfListOp<T>: an edit of an ordered list. Either explicit (replace the
// whole list) or a combination of deleted, prepended and appended items (and
// the legacy "add" and "reorder" forms). Stronger list ops apply after weaker
// ones: ApplyOperations edits the list composed so far.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/usd/sdf/types.hpp"

namespace tovel::usd {

enum class SdfListOpType { Explicit, Added, Deleted, Ordered, Prepended, Appended };

template <class T>
class SdfListOp {
public:
    using ItemVector = std::vector<T>;

    static SdfListOp CreateExplicit(ItemVector items = {}) {
        SdfListOp op;
        op.SetExplicitItems(std::move(items));
        return op;
    }
    static SdfListOp Create(ItemVector prepended, ItemVector appended = {}, ItemVector deleted = {}) {
        SdfListOp op;
        op.SetPrependedItems(std::move(prepended));
        op.SetAppendedItems(std::move(appended));
        op.SetDeletedItems(std::move(deleted));
        return op;
    }

    bool IsExplicit() const { return explicit_; }
    bool HasItems() const {
        return explicit_ ? true : !added_.empty() || !prepended_.empty() || !appended_.empty() || !deleted_.empty() || !ordered_.empty();
    }
    const ItemVector& GetExplicitItems() const { return explicit_items_; }
    const ItemVector& GetAddedItems() const { return added_; }
    const ItemVector& GetPrependedItems() const { return prepended_; }
    const ItemVector& GetAppendedItems() const { return appended_; }
    const ItemVector& GetDeletedItems() const { return deleted_; }
    const ItemVector& GetOrderedItems() const { return ordered_; }
    const ItemVector& GetItems(SdfListOpType type) const {
        switch (type) {
            case SdfListOpType::Explicit: return explicit_items_;
            case SdfListOpType::Added: return added_;
            case SdfListOpType::Deleted: return deleted_;
            case SdfListOpType::Ordered: return ordered_;
            case SdfListOpType::Prepended: return prepended_;
            case SdfListOpType::Appended: return appended_;
        }
        return explicit_items_;
    }

    // Setting explicit items makes the op explicit and clears the other
    // lists; setting any other list makes it non-explicit. Duplicates are
    // dropped, keeping the first.
    void SetExplicitItems(ItemVector items) {
        explicit_ = true;
        explicit_items_ = unique(std::move(items));
        added_.clear(), prepended_.clear(), appended_.clear(), deleted_.clear(), ordered_.clear();
    }
    void SetAddedItems(ItemVector items) { make_composable(); added_ = unique(std::move(items)); }
    void SetPrependedItems(ItemVector items) { make_composable(); prepended_ = unique(std::move(items)); }
    void SetAppendedItems(ItemVector items) { make_composable(); appended_ = unique(std::move(items)); }
    void SetDeletedItems(ItemVector items) { make_composable(); deleted_ = unique(std::move(items)); }
    void SetOrderedItems(ItemVector items) { make_composable(); ordered_ = unique(std::move(items)); }
    void SetItems(SdfListOpType type, ItemVector items) {
        switch (type) {
            case SdfListOpType::Explicit: SetExplicitItems(std::move(items)); break;
            case SdfListOpType::Added: SetAddedItems(std::move(items)); break;
            case SdfListOpType::Deleted: SetDeletedItems(std::move(items)); break;
            case SdfListOpType::Ordered: SetOrderedItems(std::move(items)); break;
            case SdfListOpType::Prepended: SetPrependedItems(std::move(items)); break;
            case SdfListOpType::Appended: SetAppendedItems(std::move(items)); break;
        }
    }
    void ClearAndMakeExplicit() { SetExplicitItems({}); }
    void Clear() { *this = SdfListOp(); }

    // Edits `io` (the weaker opinion's result) the way this op says.
    void ApplyOperations(ItemVector& io) const {
        if (explicit_) {
            io = explicit_items_;
            return;
        }
        // Delete, then add missing items at the back, prepend (moving existing
        // items to the front), append (moving existing items to the back), reorder.
        for (const auto& item : deleted_) erase(io, item);
        for (const auto& item : added_)
            if (std::find(io.begin(), io.end(), item) == io.end()) io.push_back(item);
        if (!prepended_.empty()) {
            for (const auto& item : prepended_) erase(io, item);
            io.insert(io.begin(), prepended_.begin(), prepended_.end());
        }
        for (const auto& item : appended_) {
            erase(io, item);
            io.push_back(item);
        }
        if (!ordered_.empty()) reorder(io);
    }

    // The list this op gives on its own (applied to an empty list).
    ItemVector GetAppliedItems() const {
        ItemVector out;
        ApplyOperations(out);
        return out;
    }

    bool operator==(const SdfListOp& o) const {
        return explicit_ == o.explicit_ && explicit_items_ == o.explicit_items_ && added_ == o.added_ &&
               prepended_ == o.prepended_ && appended_ == o.appended_ && deleted_ == o.deleted_ &&
               ordered_ == o.ordered_;
    }

private:
    void make_composable() {
        if (explicit_) {
            explicit_ = false;
            explicit_items_.clear();
        }
    }
    static void erase(ItemVector& v, const T& item) { v.erase(std::remove(v.begin(), v.end(), item), v.end()); }
    static ItemVector unique(ItemVector items) {
        ItemVector out;
        out.reserve(items.size());
        for (auto& item : items)
            if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(std::move(item));
        return out;
    }
    // Items named in the order list move into that order, at the place of
    // the first of them; the rest keep their relative positions around them.
    void reorder(ItemVector& io) const {
        ItemVector ordered;
        for (const auto& item : ordered_)
            if (std::find(io.begin(), io.end(), item) != io.end()) ordered.push_back(item);
        if (ordered.empty()) return;
        auto first = std::find_if(io.begin(), io.end(), [&](const T& item) {
            return std::find(ordered.begin(), ordered.end(), item) != ordered.end();
        });
        ItemVector before(io.begin(), first), after;
        for (auto it = first; it != io.end(); ++it)
            if (std::find(ordered.begin(), ordered.end(), *it) == ordered.end()) after.push_back(*it);
        io = std::move(before);
        io.insert(io.end(), ordered.begin(), ordered.end());
        io.insert(io.end(), after.begin(), after.end());
    }

    bool explicit_ = false;
    ItemVector explicit_items_, added_, prepended_, appended_, deleted_, ordered_;
};

using SdfTokenListOp = SdfListOp<TfToken>;
using SdfStringListOp = SdfListOp<std::string>;
using SdfPathListOp = SdfListOp<SdfPath>;
using SdfReferenceListOp = SdfListOp<SdfReference>;
using SdfPayloadListOp = SdfListOp<SdfPayload>;
using SdfIntListOp = SdfListOp<int>;
using SdfInt64ListOp = SdfListOp<std::int64_t>;
using SdfUIntListOp = SdfListOp<unsigned int>;
using SdfUInt64ListOp = SdfListOp<std::uint64_t>;

}  // namespace tovel::usd
