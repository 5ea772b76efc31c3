#pragma once

// SdfListOp<T>: an edit of an ordered list. Either explicit (replace the
// whole list) or a combination of deleted, prepended and appended items (and
// the legacy "add" and "reorder" forms). Stronger list ops apply after weaker
// ones: ApplyOperations edits the list composed so far.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "libs/usd/sdf/types.hpp"

namespace tovel::usd {

// Hashes of list op items, so long lists are searched through a set instead
// of scanned once per item. Equal items hash alike; a type without a hash
// of its own hashes every item alike, which stays correct, only slower.
inline std::size_t SdfListOpItemHash(const TfToken& item) { return item.Hash(); }
inline std::size_t SdfListOpItemHash(const SdfPath& item) { return item.Hash(); }
inline std::size_t SdfListOpItemHash(const std::string& item) { return std::hash<std::string>()(item); }
template <class Arc>
    requires std::is_same_v<Arc, SdfReference> || std::is_same_v<Arc, SdfPayload>
std::size_t SdfListOpItemHash(const Arc& item) {
    std::size_t h = std::hash<std::string>()(item.assetPath);
    h = h * 1099511628211ull ^ item.primPath.Hash();
    h = h * 1099511628211ull ^ std::hash<double>()(item.layerOffset.offset);
    return h * 1099511628211ull ^ std::hash<double>()(item.layerOffset.scale);
}
template <class T>
    requires std::is_arithmetic_v<T>
std::size_t SdfListOpItemHash(const T& item) {
    return std::hash<T>()(item);
}
template <class T>
std::size_t SdfListOpItemHash(const T&) {
    return 0;
}

template <class T>
struct SdfListOpItemHasher {
    std::size_t operator()(const T& item) const { return SdfListOpItemHash(item); }
};

// A set of list op items (the items are copied in).
template <class T>
using SdfListOpItemSet = std::unordered_set<T, SdfListOpItemHasher<T>>;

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
    bool HasItems() const { return explicit_ || !lists_.empty(); }
    const ItemVector& GetExplicitItems() const { return list(SdfListOpType::Explicit); }
    const ItemVector& GetAddedItems() const { return list(SdfListOpType::Added); }
    const ItemVector& GetPrependedItems() const { return list(SdfListOpType::Prepended); }
    const ItemVector& GetAppendedItems() const { return list(SdfListOpType::Appended); }
    const ItemVector& GetDeletedItems() const { return list(SdfListOpType::Deleted); }
    const ItemVector& GetOrderedItems() const { return list(SdfListOpType::Ordered); }
    const ItemVector& GetItems(SdfListOpType type) const { return list(type); }

    // Setting explicit items makes the op explicit and clears the other
    // lists; setting any other list makes it non-explicit. Duplicates are
    // dropped, keeping the first.
    void SetExplicitItems(ItemVector items) {
        explicit_ = true;
        lists_.clear();
        set_list(SdfListOpType::Explicit, std::move(items));
    }
    void SetAddedItems(ItemVector items) { SetItems(SdfListOpType::Added, std::move(items)); }
    void SetPrependedItems(ItemVector items) { SetItems(SdfListOpType::Prepended, std::move(items)); }
    void SetAppendedItems(ItemVector items) { SetItems(SdfListOpType::Appended, std::move(items)); }
    void SetDeletedItems(ItemVector items) { SetItems(SdfListOpType::Deleted, std::move(items)); }
    void SetOrderedItems(ItemVector items) { SetItems(SdfListOpType::Ordered, std::move(items)); }
    void SetItems(SdfListOpType type, ItemVector items) {
        if (type == SdfListOpType::Explicit) return SetExplicitItems(std::move(items));
        if (explicit_) {
            explicit_ = false;
            lists_.clear();
        }
        set_list(type, std::move(items));
    }
    void ClearAndMakeExplicit() { SetExplicitItems({}); }
    void Clear() { *this = SdfListOp(); }

    // Edits `io` (the weaker opinion's result) the way this op says.
    void ApplyOperations(ItemVector& io) const {
        if (explicit_) {
            io = GetExplicitItems();
            return;
        }
        // Delete, then add missing items at the back, prepend (moving existing
        // items to the front), append (moving existing items to the back), reorder.
        if (const ItemVector& deleted = GetDeletedItems(); !deleted.empty()) erase_all(io, deleted);
        if (const ItemVector& added = GetAddedItems(); !added.empty()) {
            SdfListOpItemSet<T> present(io.begin(), io.end());
            for (const auto& item : added)
                if (present.insert(item).second) io.push_back(item);
        }
        if (const ItemVector& prepended = GetPrependedItems(); !prepended.empty()) {
            erase_all(io, prepended);
            io.insert(io.begin(), prepended.begin(), prepended.end());
        }
        if (const ItemVector& appended = GetAppendedItems(); !appended.empty()) {
            erase_all(io, appended);
            io.insert(io.end(), appended.begin(), appended.end());
        }
        if (!GetOrderedItems().empty()) reorder(io);
    }

    // The one op that edits any list as applying `weaker` and then this op
    // do, so opinions on a list-valued field compose into one. Nothing when
    // the legacy "add" or "reorder" forms leave that op undefined.
    std::optional<SdfListOp> ComposedOver(const SdfListOp& weaker) const {
        if (explicit_) return *this;
        if (weaker.explicit_) {
            ItemVector items = weaker.GetExplicitItems();
            ApplyOperations(items);
            return CreateExplicit(std::move(items));
        }
        for (const SdfListOp* op : {this, &weaker})
            if (!op->GetAddedItems().empty() || !op->GetOrderedItems().empty()) return std::nullopt;
        // An item this op places or deletes ends where this op says, whatever
        // the weaker op did with it; the weaker op's other items keep their
        // edits, inside this op's prepends and appends.
        SdfListOpItemSet<T> mine;
        for (auto type : {SdfListOpType::Prepended, SdfListOpType::Appended, SdfListOpType::Deleted})
            mine.insert(list(type).begin(), list(type).end());
        auto weaker_only = [&](ItemVector& out, const ItemVector& items) {
            for (const auto& item : items)
                if (!mine.count(item)) out.push_back(item);
        };
        ItemVector prepended = GetPrependedItems(), appended, deleted = GetDeletedItems();
        weaker_only(prepended, weaker.GetPrependedItems());
        weaker_only(appended, weaker.GetAppendedItems());
        appended.insert(appended.end(), GetAppendedItems().begin(), GetAppendedItems().end());
        weaker_only(deleted, weaker.GetDeletedItems());
        return Create(std::move(prepended), std::move(appended), std::move(deleted));
    }

    // The list this op gives on its own (applied to an empty list).
    ItemVector GetAppliedItems() const {
        ItemVector out;
        ApplyOperations(out);
        return out;
    }

    bool operator==(const SdfListOp& o) const {
        if (explicit_ != o.explicit_ || lists_.size() != o.lists_.size()) return false;
        for (const auto& [type, items] : lists_)
            if (items != o.list(type)) return false;
        return true;
    }

private:
    const ItemVector& list(SdfListOpType type) const {
        for (const auto& [held, items] : lists_)
            if (held == type) return items;
        static const ItemVector none;
        return none;
    }
    // Stores `items` (without repeats) as the list of `type`; an empty list
    // is not held.
    void set_list(SdfListOpType type, ItemVector items) {
        items = unique(std::move(items));
        auto it = std::find_if(lists_.begin(), lists_.end(), [&](const auto& held) { return held.first == type; });
        if (items.empty()) {
            if (it != lists_.end()) lists_.erase(it);
        } else if (it != lists_.end()) {
            it->second = std::move(items);
        } else {
            lists_.emplace_back(type, std::move(items));
        }
    }
    // Removes from `v` every item `items` holds.
    static void erase_all(ItemVector& v, const ItemVector& items) {
        SdfListOpItemSet<T> gone(items.begin(), items.end());
        v.erase(std::remove_if(v.begin(), v.end(), [&](const T& item) { return gone.count(item) != 0; }), v.end());
    }
    static ItemVector unique(ItemVector items) {
        // Most lists hold a few items: a scan costs less than building a set.
        if (items.size() <= 8) {
            for (std::size_t i = 1; i < items.size(); ++i)
                if (std::find(items.begin(), items.begin() + i, items[i]) != items.begin() + i)
                    return unique_by_set(std::move(items));
            return items;
        }
        return unique_by_set(std::move(items));
    }
    static ItemVector unique_by_set(ItemVector items) {
        ItemVector out;
        out.reserve(items.size());
        SdfListOpItemSet<T> seen;
        for (auto& item : items)
            if (seen.insert(item).second) out.push_back(std::move(item));
        return out;
    }
    // Items named in the order list move into that order, at the place of
    // the first of them; the rest keep their relative positions around them.
    void reorder(ItemVector& io) const {
        SdfListOpItemSet<T> present(io.begin(), io.end());
        ItemVector ordered;
        for (const auto& item : GetOrderedItems())
            if (present.count(item)) ordered.push_back(item);
        if (ordered.empty()) return;
        SdfListOpItemSet<T> named(ordered.begin(), ordered.end());
        auto first = std::find_if(io.begin(), io.end(), [&](const T& item) { return named.count(item) != 0; });
        ItemVector before(io.begin(), first), after;
        for (auto it = first; it != io.end(); ++it)
            if (!named.count(*it)) after.push_back(*it);
        io = std::move(before);
        io.insert(io.end(), ordered.begin(), ordered.end());
        io.insert(io.end(), after.begin(), after.end());
    }

    bool explicit_ = false;
    // Only the lists that hold items, tagged with their kind: most ops have
    // one, and a layer holds an op for every spec with targets, arcs or
    // list-edited metadata.
    std::vector<std::pair<SdfListOpType, ItemVector>> lists_;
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
