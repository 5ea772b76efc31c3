#include "pipeline/stage_cache/layer_subtree.hpp"

#include "libs/usd/sdf/schema.hpp"

namespace tovel {

using usd::SdfPath;

namespace {

// The names a spec lists under a children field, or none.
const usd::TfTokenVector* children_of(const usd::SdfSpecData& spec, const usd::TfToken& field) {
    const usd::VtValue* value = spec.find(field);
    return value != nullptr && value->IsHolding<usd::TfTokenVector>() ? &value->UncheckedGet<usd::TfTokenVector>()
                                                                      : nullptr;
}

}  // namespace

SdfPath owning_spec_path(const SdfPath& path) {
    if (path.IsPrimVariantSelectionPath()) {
        if (const auto [set, selection] = path.GetVariantSelection(); !selection.empty()) {
            return path.GetParentPath().AppendVariantSelection(set, "");
        }
    }
    return path.GetParentPath();
}

// It walks the subtree only: recording or restoring a one-value edit costs
// the size of that prim, not of the scene.
std::vector<std::pair<SdfPath, const usd::SdfSpecData*>> subtree_specs(const usd::SdfLayerData& data,
                                                                         const SdfPath& top) {
    std::vector<std::pair<SdfPath, const usd::SdfSpecData*>> out;
    if (const usd::SdfSpecData* spec = data.GetSpec(top)) out.emplace_back(top, spec);
    const auto& keys = usd::SdfChildrenKeys();
    for (std::size_t next = 0; next < out.size(); ++next) {
        const SdfPath path = out[next].first;
        const usd::SdfSpecData& spec = *out[next].second;
        const usd::SdfSpecType type = spec.type();
        auto add = [&](const SdfPath& child) {
            if (const usd::SdfSpecData* found = data.GetSpec(child)) out.emplace_back(child, found);
        };
        if (type == usd::SdfSpecType::VariantSet) {
            // "/A{set=}" lists its variants, which sit beside it: "/A{set=v}".
            const std::string set = path.GetVariantSelection().first;
            if (const auto* names = children_of(spec, keys.VariantChildren)) {
                for (const usd::TfToken& name : *names) add(path.GetParentPath().AppendVariantSelection(set, name.GetString()));
            }
            continue;
        }
        if (type != usd::SdfSpecType::Prim && type != usd::SdfSpecType::Variant) continue;
        if (const auto* names = children_of(spec, keys.PropertyChildren)) {
            for (const usd::TfToken& name : *names) add(path.AppendProperty(name));
        }
        if (const auto* names = children_of(spec, keys.PrimChildren)) {
            for (const usd::TfToken& name : *names) add(path.AppendChild(name));
        }
        if (const auto* names = children_of(spec, keys.VariantSetChildren)) {
            for (const usd::TfToken& name : *names) add(path.AppendVariantSelection(name.GetString(), ""));
        }
    }
    return out;
}

void lay_spec_fields(const usd::SdfLayerHandle& layer, const SdfPath& path, const usd::SdfSpecData& before) {
    const std::vector<usd::TfToken> now = layer->ListFields(path);
    bool same_names = now.size() == before.fields.size();
    for (std::size_t i = 0; same_names && i < now.size(); ++i) same_names = now[i] == before.fields[i].first;
    if (same_names) {
        // Only the values that differ are set: an untouched field (a child
        // list above all) must not look like a change of the namespace,
        // which would make every stage on the layer compose again.
        for (const auto& [field, value] : before.fields) {
            if (layer->GetField(path, field) != value) layer->SetField(path, field, value);
        }
        return;
    }
    // Field order is what the writer reproduces, so the fields are laid down
    // again in their recorded order rather than patched in place.
    for (const usd::TfToken& field : now) layer->EraseField(path, field);
    for (const auto& [field, value] : before.fields) layer->SetField(path, field, value);
}

}  // namespace tovel
