#pragma once

// UsdPrimDefinition: the properties a prim has by its type and applied API
// schemas, before any layer says anything: each property's kind, value
// type, variability, fallback value and allowed tokens.
//
// Definitions come from UsdSchemaRegistry, which owns them (or from
// BuildComposedPrimDefinition, whose caller owns the result). The property
// records are shared and immutable, so handing them out is cheap.

#include <memory>
#include <unordered_map>
#include <vector>

#include "libs/usd/sdf/types.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

class UsdSchemaRegistry;

class UsdPrimDefinition {
public:
    struct PropertyData {
        TfToken name;
        bool relationship = false;
        SdfVariability variability = SdfVariability::Varying;
        bool custom = false;
        SdfValueTypeName type_name;  // invalid for relationships
        VtValue fallback;            // empty when there is none
        VtArray<TfToken> allowed_tokens;
    };

    // One property of a definition; false when the definition has no such property.
    class Property {
    public:
        Property() = default;
        explicit Property(const PropertyData* data) : data_(data) {}
        explicit operator bool() const { return data_ != nullptr; }

        const TfToken& GetName() const;
        bool IsAttribute() const { return data_ && !data_->relationship; }
        bool IsRelationship() const { return data_ && data_->relationship; }
        SdfSpecType GetSpecType() const;
        SdfVariability GetVariability() const { return data_ ? data_->variability : SdfVariability::Varying; }
        bool IsCustom() const { return data_ && data_->custom; }
        // Attributes only: the declared type ("float3", "token[]").
        SdfValueTypeName GetTypeName() const { return data_ ? data_->type_name : SdfValueTypeName(); }
        TfToken GetTypeNameToken() const { return GetTypeName().GetAsToken(); }
        bool HasFallbackValue() const { return data_ && !data_->fallback.IsEmpty(); }
        // Empty when there is no fallback.
        const VtValue& GetFallbackValue() const;
        template <class T>
        bool GetFallbackValue(T* value) const {
            const VtValue& fallback = GetFallbackValue();
            if (!fallback.IsHolding<T>()) return false;
            if (value) *value = fallback.UncheckedGet<T>();
            return true;
        }
        const VtArray<TfToken>& GetAllowedTokens() const;

    protected:
        const PropertyData* data_ = nullptr;
    };
    class Attribute : public Property {
    public:
        Attribute() = default;
        explicit Attribute(const Property& property) : Property(property.IsAttribute() ? property : Property()) {}
    };
    class Relationship : public Property {
    public:
        Relationship() = default;
        explicit Relationship(const Property& property) : Property(property.IsRelationship() ? property : Property()) {}
    };

    // In definition order: the type's own properties, then those of its
    // built-in and applied API schemas, each name once.
    const TfTokenVector& GetPropertyNames() const { return names_; }
    // The API schemas the definition includes, built-in ones first, with
    // multiple-apply instances as "CollectionAPI:name".
    const TfTokenVector& GetAppliedAPISchemas() const { return applied_api_schemas_; }

    Property GetPropertyDefinition(const TfToken& name) const;
    Attribute GetAttributeDefinition(const TfToken& name) const { return Attribute(GetPropertyDefinition(name)); }
    Relationship GetRelationshipDefinition(const TfToken& name) const {
        return Relationship(GetPropertyDefinition(name));
    }
    SdfSpecType GetSpecType(const TfToken& name) const { return GetPropertyDefinition(name).GetSpecType(); }
    template <class T>
    bool GetAttributeFallbackValue(const TfToken& name, T* value) const {
        return GetAttributeDefinition(name).GetFallbackValue(value);
    }

private:
    friend class UsdSchemaRegistry;
    // Adds a property unless one of that name is already there (the first, stronger one wins).
    void add(std::shared_ptr<const PropertyData> property);
    void add_api_schema(const TfToken& name);

    TfTokenVector names_;
    TfTokenVector applied_api_schemas_;
    std::unordered_map<TfToken, std::shared_ptr<const PropertyData>, TfTokenHash> properties_;
};

}  // namespace tovel::usd
