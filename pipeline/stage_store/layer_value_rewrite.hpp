#pragma once

// Rewriting the values a layer holds in place: what content moved between
// layers needs (its asset paths read from another folder, its times read at
// another offset).

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/list_op.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace tovel {

// Each field value `layer` holds (of its prims, properties and itself) for which `rewrite` gives a
// replacement takes it.
template <class Rewrite>
void rewrite_layer_values(const usd::SdfLayerHandle& layer, const Rewrite& rewrite) {
    std::vector<usd::SdfPath> paths;
    for (const auto& [path, spec] : layer->GetData().specs()) paths.push_back(path);
    for (const usd::SdfPath& path : paths) {
        for (const usd::TfToken& field : layer->ListFields(path)) {
            if (std::optional<usd::VtValue> moved = rewrite(layer->GetField(path, field))) {
                layer->SetField(path, field, *moved);
            }
        }
    }
}

// A reference or payload list op with `edit` applied to each of its items.
template <class Op, class Edit>
Op with_each_arc(Op op, const Edit& edit) {
    for (auto type : {usd::SdfListOpType::Explicit, usd::SdfListOpType::Added, usd::SdfListOpType::Prepended,
                      usd::SdfListOpType::Appended, usd::SdfListOpType::Deleted, usd::SdfListOpType::Ordered}) {
        if (op.GetItems(type).empty()) continue;
        typename Op::ItemVector items = op.GetItems(type);
        for (auto& item : items) edit(item);
        op.SetItems(type, std::move(items));
    }
    return op;
}

// A value holding references or payloads, with `edit` applied to each of
// them; nothing for any other value.
template <class Edit>
std::optional<usd::VtValue> with_each_arc_in(const usd::VtValue& value, const Edit& edit) {
    if (value.IsHolding<usd::SdfReferenceListOp>()) {
        return usd::VtValue(with_each_arc(value.UncheckedGet<usd::SdfReferenceListOp>(), edit));
    }
    if (value.IsHolding<usd::SdfPayloadListOp>()) {
        return usd::VtValue(with_each_arc(value.UncheckedGet<usd::SdfPayloadListOp>(), edit));
    }
    if (value.IsHolding<usd::SdfPayload>()) {
        usd::SdfPayload payload = value.UncheckedGet<usd::SdfPayload>();
        edit(payload);
        return usd::VtValue(std::move(payload));
    }
    return std::nullopt;
}

}  // namespace tovel
