#include "libs/usd/usd/resolve.hpp"

#include <algorithm>
#include <vector>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/value_map.hpp"

namespace tovel::usd {

void Usd_MergeDictionary(VtDictionary& stronger, const VtDictionary& weaker) {
    for (const auto& [key, value] : weaker) {
        auto it = stronger.find(key);
        if (it == stronger.end()) {
            stronger.emplace(key, value);
        } else if (it->second.IsHolding<VtDictionary>() && value.IsHolding<VtDictionary>()) {
            VtDictionary merged = it->second.UncheckedGet<VtDictionary>();
            Usd_MergeDictionary(merged, value.UncheckedGet<VtDictionary>());
            it->second = VtValue(std::move(merged));
        }
    }
}

namespace {

template <class T>
bool compose_list_op_over(VtValue& stronger, const VtValue& weaker) {
    if (!weaker.IsHolding<SdfListOp<T>>()) return false;
    auto composed = stronger.UncheckedGet<SdfListOp<T>>().ComposedOver(weaker.UncheckedGet<SdfListOp<T>>());
    if (!composed) return false;
    stronger = VtValue(std::move(*composed));
    return true;
}

// Calls f(T{}) with the item type of the plain-value list op `value` holds;
// false when it holds none.
template <class F>
bool with_value_list_op_type(const VtValue& value, F&& f) {
    if (value.IsHolding<SdfIntListOp>()) return f(int{});
    if (value.IsHolding<SdfInt64ListOp>()) return f(std::int64_t{});
    if (value.IsHolding<SdfUIntListOp>()) return f(0u);
    if (value.IsHolding<SdfUInt64ListOp>()) return f(std::uint64_t{});
    if (value.IsHolding<SdfStringListOp>()) return f(std::string());
    if (value.IsHolding<SdfTokenListOp>()) return f(TfToken());
    return false;
}

}  // namespace

bool Usd_IsOpenValueListOp(const VtValue& value) {
    return with_value_list_op_type(value, [&](auto item) {
        return !value.UncheckedGet<SdfListOp<decltype(item)>>().IsExplicit();
    });
}

bool Usd_ComposeListOpOver(VtValue& stronger, const VtValue& weaker) {
    return with_value_list_op_type(stronger, [&](auto item) { return compose_list_op_over<decltype(item)>(stronger, weaker); });
}

VtValue Usd_ComposeField(const Usd_PrimData& data, const TfToken& property, const TfToken& field) {
    return Usd_ComposeMappedField(data, property, field,
                                  [](const VtValue& v, const Usd_SpecSite&) -> const VtValue& { return v; });
}

VtValue Usd_ComposeFieldAtStageTimes(const Usd_PrimData& data, const TfToken& property, const TfToken& field) {
    return Usd_ComposeMappedField(data, property, field, [](const VtValue& v, const Usd_SpecSite& site) {
        return Usd_MapTimeCodesForStage(v, site.Offset());
    });
}

namespace {

// The names met while composing a list of children: an open table of the
// tokens' addresses in the layers' own lists, which stay put while composing.
// A parent may have a great many children, and a node-based set would
// allocate (and count a reference) for each of them at every listing.
class NameSet {
public:
    void reserve(std::size_t names) {
        std::size_t wanted = 16;
        while (wanted < 2 * names) wanted *= 2;
        if (wanted <= slots_.size()) return;
        std::vector<const TfToken*> old = std::move(slots_);
        slots_.assign(wanted, nullptr);
        for (const TfToken* name : old)
            if (name) slots_[free_slot(*name)] = name;
    }
    // True when `name` was not in the set (it is now).
    bool insert(const TfToken& name) {
        if (2 * (count_ + 1) > slots_.size()) reserve(count_ + 1);
        const std::size_t at = free_slot(name);
        if (slots_[at]) return false;
        slots_[at] = &name;
        ++count_;
        return true;
    }

private:
    // The slot holding `name`, or the empty one where it would go.
    std::size_t free_slot(const TfToken& name) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = (name.Hash() * 0x9E3779B97F4A7C15ull) >> 16 & mask;
        while (slots_[at] && *slots_[at] != name) at = (at + 1) & mask;
        return at;
    }
    std::vector<const TfToken*> slots_;
    std::size_t count_ = 0;
};

}  // namespace

const TfTokenVector& Usd_ComposeNamesInPlace(const Usd_PrimData& data, const TfToken& children_field,
                                             const TfToken& order_field, TfTokenVector& storage) {
    // Each spec's list and reordering, strongest first.
    struct Site {
        const TfTokenVector* listed;
        const TfTokenVector* order;
    };
    std::vector<Site> sites;
    std::size_t listing = 0;
    bool reordered = false;
    Usd_ForEachSpec(data, TfToken(), [&](const Usd_SpecSite& site) {
        const auto& layer_data = (*site.layer)->GetData();
        const auto field = [&](const TfToken& name) -> const TfTokenVector* {
            const VtValue* v = layer_data.Get(site.path, name);
            return v && v->IsHolding<TfTokenVector>() ? &v->UncheckedGet<TfTokenVector>() : nullptr;
        };
        Site found{field(children_field), field(order_field)};
        listing += found.listed != nullptr;
        reordered = reordered || found.order != nullptr;
        sites.push_back(found);
        return true;
    });
    storage.clear();
    // A wide parent lists its children again at every add below it: most
    // often one layer holds them all, and copying its list is then the
    // largest part of the work.
    if (listing == 1 && !reordered)
        for (const Site& site : sites)
            if (site.listed) return *site.listed;
    NameSet named;
    for (auto it = sites.rbegin(); it != sites.rend(); ++it) {
        if (it->listed) {
            named.reserve(storage.size() + it->listed->size());
            for (const auto& name : *it->listed)
                if (named.insert(name)) storage.push_back(name);
        }
        if (it->order) {
            SdfTokenListOp op;
            op.SetOrderedItems(*it->order);
            op.ApplyOperations(storage);
        }
    }
    return storage;
}

TfTokenVector Usd_ComposeNames(const Usd_PrimData& data, const TfToken& children_field, const TfToken& order_field) {
    TfTokenVector storage;
    const TfTokenVector& names = Usd_ComposeNamesInPlace(data, children_field, order_field, storage);
    if (&names == &storage) return storage;
    // One spec's list, whose repeats the composed form drops.
    NameSet named;
    named.reserve(names.size());
    for (const auto& name : names)
        if (named.insert(name)) storage.push_back(name);
    return storage;
}

}  // namespace tovel::usd
