#pragma once

// SdfListOp<T>: an edit of an ordered list. Either explicit (replace the
// whole list) or a combination of deleted, prepended and appended items (and
// the legacy "add" and "reorder" forms). Stronger list ops apply after weaker
// ones: ApplyOperations edits the list composed so far.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_set>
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
        if (!deleted_.empty()) erase_all(io, deleted_);
        if (!added_.empty()) {
            SdfListOpItemSet<T> present(io.begin(), io.end());
            for (const auto& item : added_)
                if (present.insert(item).second) io.push_back(item);
        }
        if (!prepended_.empty()) {
            erase_all(io, prepended_);
            io.insert(io.begin(), prepended_.begin(), prepended_.end());
        }
        if (!appended_.empty()) {
            erase_all(io, appended_);
            io.insert(io.end(), appended_.begin(), appended_.end());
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
    // Removes from `v` every item `items` holds.
    static void erase_all(ItemVector& v, const ItemVector& items) {
        SdfListOpItemSet<T> gone(items.begin(), items.end());
        v.erase(std::remove_if(v.begin(), v.end(), [&](const T& item) { return gone.count(item) != 0; }), v.end());
    }
    static ItemVector unique(ItemVector items) {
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
        for (const auto& item : ordered_)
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
