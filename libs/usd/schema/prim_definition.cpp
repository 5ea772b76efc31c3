#include "libs/usd/schema/prim_definition.hpp"

#include <algorithm>

namespace tovel::usd {

const TfToken& UsdPrimDefinition::Property::GetName() const {
    static const TfToken empty;
    return data_ ? data_->name : empty;
}

SdfSpecType UsdPrimDefinition::Property::GetSpecType() const {
    if (!data_) return SdfSpecType::Unknown;
    return data_->relationship ? SdfSpecType::Relationship : SdfSpecType::Attribute;
}

const VtValue& UsdPrimDefinition::Property::GetFallbackValue() const {
    static const VtValue empty;
    return data_ ? data_->fallback : empty;
}

const VtArray<TfToken>& UsdPrimDefinition::Property::GetAllowedTokens() const {
    static const VtArray<TfToken> empty;
    return data_ ? data_->allowed_tokens : empty;
}

UsdPrimDefinition::Property UsdPrimDefinition::GetPropertyDefinition(const TfToken& name) const {
    auto it = properties_.find(name);
    return it == properties_.end() ? Property() : Property(it->second.get());
}

void UsdPrimDefinition::add(std::shared_ptr<const PropertyData> property) {
    TfToken name = property->name;
    if (properties_.emplace(name, std::move(property)).second) names_.push_back(name);
}

void UsdPrimDefinition::add_api_schema(const TfToken& name) {
    if (std::find(applied_api_schemas_.begin(), applied_api_schemas_.end(), name) == applied_api_schemas_.end())
        applied_api_schemas_.push_back(name);
}

}  // namespace tovel::usd
