/*
 * Replaces a value that repeats an earlier one with the remembered copy. A value of a supported
 * type is reduced to a hash, the hash looks up one remembered value, and a full comparison decides
 * whether that value may stand in. Types without a hash here, and lists over the size limit, pass
 * through untouched. The hash only finds a candidate, so a collision costs a missed match and not
 * a wrong value.
 */
#include "libs/usd/sdf/value_sharer.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/path.hpp"
#include "libs/usd/tf/token.hpp"

namespace tovel::usd {
namespace {

// Depends on order, so the same items in another order normally hash differently. The shift brings
// high bits down, which the multiplication alone carries only upward.
std::size_t mix(std::size_t seed, std::size_t h) { return (seed ^ h) * 0x100000001b3ull + (seed >> 29); }

// Hashes the bits and not the number, in step with same_bits: 0.0 and -0.0 compare equal but get
// separate hashes.
std::size_t bits_hash(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return std::hash<std::uint64_t>()(bits);
}

std::size_t item_hash(const TfToken& token) { return TfTokenHash()(token); }
std::size_t item_hash(const SdfPath& path) { return path.Hash(); }
// Leaves out customData; shareable_hash admits only references that have none.
template <class Arc>
    requires std::is_same_v<Arc, SdfReference> || std::is_same_v<Arc, SdfPayload>
std::size_t item_hash(const Arc& arc) {
    std::size_t h = mix(std::hash<std::string>()(arc.assetPath), arc.primPath.Hash());
    return mix(mix(h, bits_hash(arc.layerOffset.offset)), bits_hash(arc.layerOffset.scale));
}
// A map iterates in key order, so equal selections hash alike however they were filled.
std::size_t item_hash(const SdfVariantSelectionMap::value_type& selection) {
    return mix(std::hash<std::string>()(selection.first), std::hash<std::string>()(selection.second));
}

constexpr SdfListOpType kListOpTypes[] = {SdfListOpType::Explicit, SdfListOpType::Added,     SdfListOpType::Deleted,
                                          SdfListOpType::Ordered,  SdfListOpType::Prepended, SdfListOpType::Appended};

template <class Items>
std::optional<std::size_t> items_hash(const Items& items, std::size_t seed) {
    // Tested before any item is read, so an oversized list costs only a size check.
    if (items.size() > SdfValueSharer::kMaxItems) return std::nullopt;
    seed = mix(seed, items.size());
    for (const auto& item : items) seed = mix(seed, item_hash(item));
    return seed;
}

template <class T>
std::optional<std::size_t> list_op_hash(const SdfListOp<T>& op, std::size_t seed) {
    // Keeps an explicit op with no items apart from a non-explicit one with no items.
    seed = mix(seed, op.IsExplicit() ? 1 : 2);
    std::size_t count = 0;
    for (SdfListOpType type : kListOpTypes) {
        const auto& items = op.GetItems(type);
        // The limit holds for the six lists together: two lists that each fit can still exceed it
        // as a sum.
        count += items.size();
        // Mixing in the type separates the same items prepended from those items appended.
        auto h = items_hash(items, mix(seed, std::size_t(type)));
        if (!h || count > SdfValueSharer::kMaxItems) return std::nullopt;
        seed = *h;
    }
    return seed;
}

// References carrying customData are left alone: a dictionary may hold
// floating-point values, and equal ones need not be the same.
bool plain_arcs(const SdfReferenceListOp& op) {
    for (SdfListOpType type : kListOpTypes)
        for (const SdfReference& arc : op.GetItems(type))
            if (!arc.customData.empty()) return false;
    return true;
}

// == on layer offsets compares numbers (0 equals -0); sharing needs the
// same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Expects ops already found equal: `y` is indexed by the length of `x`.
template <class Arc>
bool same_offsets(const SdfListOp<Arc>& a, const SdfListOp<Arc>& b) {
    for (SdfListOpType type : kListOpTypes) {
        const auto& x = a.GetItems(type);
        const auto& y = b.GetItems(type);
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same_bits(x[i].layerOffset.offset, y[i].layerOffset.offset) ||
                !same_bits(x[i].layerOffset.scale, y[i].layerOffset.scale))
                return false;
    }
    return true;
}

// Whether `value` may stand for `seen`: equal, and for values holding
// numbers the same numbers bit for bit.
bool identical(const VtValue& seen, const VtValue& value) {
    // Must come first, since the unchecked reads of `seen` below test only the type of `value`.
    if (!(seen == value)) return false;
    if (value.IsHolding<SdfReferenceListOp>())
        return same_offsets(seen.UncheckedGet<SdfReferenceListOp>(), value.UncheckedGet<SdfReferenceListOp>());
    if (value.IsHolding<SdfPayloadListOp>())
        return same_offsets(seen.UncheckedGet<SdfPayloadListOp>(), value.UncheckedGet<SdfPayloadListOp>());
    return true;
}

// The hash of a value of a shareable type (each type seeds differently),
// or nothing.
std::optional<std::size_t> shareable_hash(const VtValue& value) {
    // The seeds keep a token vector and a token array with the same items from sharing a hash.
    if (value.IsHolding<TfTokenVector>()) return items_hash(value.UncheckedGet<TfTokenVector>(), 1);
    if (value.IsHolding<VtArray<TfToken>>()) return items_hash(value.UncheckedGet<VtArray<TfToken>>(), 2);
    if (value.IsHolding<SdfPathVector>()) return items_hash(value.UncheckedGet<SdfPathVector>(), 3);
    if (value.IsHolding<VtArray<SdfPath>>()) return items_hash(value.UncheckedGet<VtArray<SdfPath>>(), 4);
    if (value.IsHolding<SdfListOp<SdfPath>>()) return list_op_hash(value.UncheckedGet<SdfListOp<SdfPath>>(), 5);
    if (value.IsHolding<SdfListOp<TfToken>>()) return list_op_hash(value.UncheckedGet<SdfListOp<TfToken>>(), 6);
    if (value.IsHolding<SdfReferenceListOp>()) {
        const auto& op = value.UncheckedGet<SdfReferenceListOp>();
        return plain_arcs(op) ? list_op_hash(op, 7) : std::nullopt;
    }
    if (value.IsHolding<SdfPayloadListOp>()) return list_op_hash(value.UncheckedGet<SdfPayloadListOp>(), 8);
    if (value.IsHolding<SdfVariantSelectionMap>()) return items_hash(value.UncheckedGet<SdfVariantSelectionMap>(), 9);
    return std::nullopt;
}

}  // namespace

void SdfValueSharer::Share(VtValue& value) {
    std::optional<std::size_t> hash = shareable_hash(value);
    if (!hash) return;
    auto it = seen_.find(*hash);
    if (it != seen_.end()) {
        // One value is kept per hash, the latest. If A and B collide, the sequence A, B, A shares
        // nothing, as each displaces the other.
        if (identical(it->second, value)) value = it->second;
        else it->second = value;
        return;
    }
    // Reached only for a new hash. A full table is emptied whole, so this value becomes its sole
    // entry and earlier ones must be seen again to be matched.
    if (seen_.size() >= kMaxRemembered) seen_.clear();
    seen_.emplace(*hash, value);
}

}  // namespace tovel::usd
