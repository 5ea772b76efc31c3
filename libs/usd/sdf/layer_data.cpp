#include "libs/usd/sdf/layer_data.hpp"

#include <algorithm>

namespace tovel::usd {

SdfSpecType SdfLayerData::GetSpecType(const SdfPath& path) const {
    auto it = specs_.find(path);
    return it == specs_.end() ? SdfSpecType::Unknown : it->second.type;
}

void SdfLayerData::CreateSpec(const SdfPath& path, SdfSpecType type) { specs_[path].type = type; }

const SdfSpecData* SdfLayerData::GetSpec(const SdfPath& path) const {
    auto it = specs_.find(path);
    return it == specs_.end() ? nullptr : &it->second;
}

const VtValue* SdfLayerData::Get(const SdfPath& path, const TfToken& field) const {
    auto it = specs_.find(path);
    return it == specs_.end() ? nullptr : it->second.find(field);
}

void SdfLayerData::Set(const SdfPath& path, const TfToken& field, VtValue value) {
    auto it = specs_.find(path);
    if (it == specs_.end()) return;
    if (value.IsEmpty()) {
        Erase(path, field);
        return;
    }
    SdfSpecData& spec = it->second;
    if (const VtValue* existing = spec.find(field)) {
        *const_cast<VtValue*>(existing) = std::move(value);
        return;
    }
    spec.fields.emplace_back(field, std::move(value));
    if (!spec.index.empty()) spec.index.emplace(field, spec.fields.size() - 1);
    else if (spec.fields.size() > SdfSpecData::kIndexFrom) spec.reindex();
}

void SdfLayerData::Erase(const SdfPath& path, const TfToken& field) {
    auto it = specs_.find(path);
    if (it == specs_.end()) return;
    auto& fields = it->second.fields;
    if (!it->second.find(field)) return;
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field; }),
                 fields.end());
    it->second.reindex();
}

std::vector<TfToken> SdfLayerData::ListFields(const SdfPath& path) const {
    std::vector<TfToken> out;
    if (const auto* spec = GetSpec(path))
        for (const auto& field : spec->fields) out.push_back(field.first);
    return out;
}

}  // namespace tovel::usd
