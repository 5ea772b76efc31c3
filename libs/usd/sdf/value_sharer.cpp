#include "libs/usd/sdf/value_sharer.hpp"

#include <optional>
#include <vector>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/path.hpp"
#include "libs/usd/tf/token.hpp"

namespace tovel::usd {
namespace {

std::size_t mix(std::size_t seed, std::size_t h) { return (seed ^ h) * 0x100000001b3ull + (seed >> 29); }

std::size_t item_hash(const TfToken& token) { return TfTokenHash()(token); }
std::size_t item_hash(const SdfPath& path) { return path.Hash(); }

template <class Items>
std::optional<std::size_t> items_hash(const Items& items, std::size_t seed) {
    if (items.size() > SdfValueSharer::kMaxItems) return std::nullopt;
    seed = mix(seed, items.size());
    for (const auto& item : items) seed = mix(seed, item_hash(item));
    return seed;
}

template <class T>
std::optional<std::size_t> list_op_hash(const SdfListOp<T>& op, std::size_t seed) {
    seed = mix(seed, op.IsExplicit() ? 1 : 2);
    std::size_t count = 0;
    for (SdfListOpType type : {SdfListOpType::Explicit, SdfListOpType::Added, SdfListOpType::Deleted,
                               SdfListOpType::Ordered, SdfListOpType::Prepended, SdfListOpType::Appended}) {
        const auto& items = op.GetItems(type);
        count += items.size();
        auto h = items_hash(items, mix(seed, std::size_t(type)));
        if (!h || count > SdfValueSharer::kMaxItems) return std::nullopt;
        seed = *h;
    }
    return seed;
}

// The hash of a value of a shareable type (each type seeds differently),
// or nothing.
std::optional<std::size_t> shareable_hash(const VtValue& value) {
    if (value.IsHolding<TfTokenVector>()) return items_hash(value.UncheckedGet<TfTokenVector>(), 1);
    if (value.IsHolding<VtArray<TfToken>>()) return items_hash(value.UncheckedGet<VtArray<TfToken>>(), 2);
    if (value.IsHolding<SdfPathVector>()) return items_hash(value.UncheckedGet<SdfPathVector>(), 3);
    if (value.IsHolding<VtArray<SdfPath>>()) return items_hash(value.UncheckedGet<VtArray<SdfPath>>(), 4);
    if (value.IsHolding<SdfListOp<SdfPath>>()) return list_op_hash(value.UncheckedGet<SdfListOp<SdfPath>>(), 5);
    if (value.IsHolding<SdfListOp<TfToken>>()) return list_op_hash(value.UncheckedGet<SdfListOp<TfToken>>(), 6);
    return std::nullopt;
}

}  // namespace

void SdfValueSharer::Share(VtValue& value) {
    std::optional<std::size_t> hash = shareable_hash(value);
    if (!hash) return;
    auto it = seen_.find(*hash);
    if (it != seen_.end()) {
        // Equal values of one type are the same value: == on these types
        // compares items exactly (and the list op's explicitness).
        if (it->second == value) value = it->second;
        else it->second = value;
        return;
    }
    if (seen_.size() >= kMaxRemembered) seen_.clear();
    seen_.emplace(*hash, value);
}

}  // namespace tovel::usd
