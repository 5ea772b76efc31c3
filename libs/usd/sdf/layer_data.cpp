#include "libs/usd/sdf/layer_data.hpp"

#include <algorithm>

namespace tovel::usd {

SdfSpecType SdfLayerData::GetSpecType(const SdfPath& path) const {
    auto it = specs_.find(path);
    return it == specs_.end() ? SdfSpecType::Unknown : it->second.type;
}

SdfSpecData* SdfLayerData::find_for_edit(const SdfPath& path) {
    if (last_.spec && path == last_.path) return last_.spec;
    auto it = specs_.find(path);
    if (it == specs_.end()) return nullptr;
    last_.path = path;
    last_.spec = &it->second;
    return last_.spec;
}

void SdfLayerData::CreateSpec(const SdfPath& path, SdfSpecType type) {
    SdfSpecData& spec = specs_[path];
    spec.type = type;
    last_.path = path;
    last_.spec = &spec;
}

const SdfSpecData* SdfLayerData::GetSpec(const SdfPath& path) const {
    auto it = specs_.find(path);
    return it == specs_.end() ? nullptr : &it->second;
}

const VtValue* SdfLayerData::Get(const SdfPath& path, const TfToken& field) const {
    auto it = specs_.find(path);
    return it == specs_.end() ? nullptr : it->second.find(field);
}

void SdfLayerData::Set(const SdfPath& path, const TfToken& field, VtValue value) {
    SdfSpecData* found = find_for_edit(path);
    if (!found) return;
    if (value.IsEmpty()) {
        Erase(path, field);
        return;
    }
    SdfSpecData& spec = *found;
    if (const VtValue* existing = spec.find(field)) {
        *const_cast<VtValue*>(existing) = std::move(value);
        return;
    }
    spec.fields.emplace_back(field, std::move(value));
    if (!spec.index.empty()) spec.index.emplace(field, spec.fields.size() - 1);
    else if (spec.fields.size() > SdfSpecData::kIndexFrom) spec.reindex();
}

VtValue* SdfLayerData::GetMutable(const SdfPath& path, const TfToken& field) {
    SdfSpecData* spec = find_for_edit(path);
    return spec ? const_cast<VtValue*>(spec->find(field)) : nullptr;
}

void SdfLayerData::Erase(const SdfPath& path, const TfToken& field) {
    SdfSpecData* spec = find_for_edit(path);
    if (!spec) return;
    auto& fields = spec->fields;
    if (!spec->find(field)) return;
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field; }),
                 fields.end());
    spec->reindex();
}

std::vector<TfToken> SdfLayerData::ListFields(const SdfPath& path) const {
    std::vector<TfToken> out;
    if (const auto* spec = GetSpec(path))
        for (const auto& field : spec->fields) out.push_back(field.first);
    return out;
}

}  // namespace tovel::usd
