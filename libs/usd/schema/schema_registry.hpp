#pragma once

// UsdSchemaRegistry: every typed and API schema this library knows (UsdGeom,
// UsdShade, UsdLux, UsdSkel, UsdVol and the rest of the schema facts), with
// the prim definition each one gives.
//
//   const auto& registry = UsdSchemaRegistry::GetInstance();
//   const UsdPrimDefinition* mesh = registry.FindConcretePrimDefinition(TfToken("Mesh"));
//   auto composed = registry.BuildComposedPrimDefinition(TfToken("Mesh"), {TfToken("CollectionAPI:hidden")});
//
// A type name the registry does not know has no definition: a prim of that
// type keeps its type name and has no schema properties. Multiple-apply API
// schemas are named "Schema:instance"; their property names replace the
// "__INSTANCE_NAME__" placeholder with the instance name.
//
// The registry is built once, on first use, and is read-only after that,
// so any thread may use it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/usd/schema/prim_definition.hpp"
#include "libs/usd/tf/token.hpp"

namespace tovel::usd {

enum class UsdSchemaKind {
    Invalid,
    AbstractBase,
    AbstractTyped,
    ConcreteTyped,
    NonAppliedAPI,
    SingleApplyAPI,
    MultipleApplyAPI,
};

using UsdSchemaVersion = std::uint32_t;

class UsdSchemaRegistry {
public:
    struct SchemaInfo {
        TfToken identifier;
        TfToken typeName;  // the name prims and apiSchemas use
        TfToken family;
        UsdSchemaVersion version = 0;
        UsdSchemaKind kind = UsdSchemaKind::Invalid;
        TfToken module;  // "usdGeom", "usdShade", ...
        TfToken base;    // the schema it derives from ("" for SchemaBase)
        TfTokenVector inheritsFrom;  // typed schemas: bases from nearest to farthest
        TfTokenVector builtinAPISchemas;
        TfToken propertyNamespacePrefix;  // multiple-apply schemas ("collection")
        TfTokenVector canOnlyApplyTo;
        TfTokenVector autoApplyTo;
        // The schema's properties. For concrete and applied API schemas this
        // is the prim definition (built-in API schemas' properties
        // included); for abstract and non-applied schemas, the properties
        // the class itself declares.
        const UsdPrimDefinition* definition = nullptr;
    };

    static const UsdSchemaRegistry& GetInstance();

    const SchemaInfo* FindSchemaInfo(const TfToken& typeName) const;
    std::vector<const SchemaInfo*> GetAllSchemaInfos() const;
    // Null for an abstract or unknown type.
    const UsdPrimDefinition* FindConcretePrimDefinition(const TfToken& typeName) const;
    // Single-apply schemas by name; multiple-apply ones by schema name alone
    // ("CollectionAPI"), giving the template with the placeholder names.
    const UsdPrimDefinition* FindAppliedAPIPrimDefinition(const TfToken& typeName) const;
    const UsdPrimDefinition* GetEmptyPrimDefinition() const { return &empty_; }
    // The definition of a prim of `primType` (may be empty or unknown) with
    // `appliedAPISchemas` applied in that order, built-in schemas expanded.
    // Unknown API schemas, and multiple-apply ones without an instance name,
    // add nothing.
    std::unique_ptr<UsdPrimDefinition> BuildComposedPrimDefinition(const TfToken& primType,
                                                                   const TfTokenVector& appliedAPISchemas) const;

    static UsdSchemaKind GetSchemaKind(const TfToken& typeName);
    static bool IsConcrete(const TfToken& typeName) { return GetSchemaKind(typeName) == UsdSchemaKind::ConcreteTyped; }
    static bool IsAbstract(const TfToken& typeName);
    static bool IsTyped(const TfToken& typeName);
    static bool IsAppliedAPISchema(const TfToken& typeName);
    static bool IsMultipleApplyAPISchema(const TfToken& typeName) {
        return GetSchemaKind(typeName) == UsdSchemaKind::MultipleApplyAPI;
    }
    // Whether schema `typeName` is `base` or derives from it ("Mesh" is a "Gprim").
    bool IsA(const TfToken& typeName, const TfToken& base) const;

    // "CollectionAPI:lights" -> ("CollectionAPI", "lights"); "LightAPI" -> ("LightAPI", "").
    static std::pair<TfToken, TfToken> GetTypeNameAndInstance(const TfToken& apiSchemaName);
    // "collection:__INSTANCE_NAME__:includes" with "lights" -> "collection:lights:includes".
    static TfToken MakeMultipleApplyNameInstance(const std::string& nameTemplate, const std::string& instanceName);
    // ("collection", "includes") -> "collection:__INSTANCE_NAME__:includes".
    static TfToken MakeMultipleApplyNameTemplate(const std::string& namespacePrefix, const std::string& baseName);
    // "collection:__INSTANCE_NAME__:includes" -> "includes".
    static TfToken GetMultipleApplyNameTemplateBaseName(const std::string& nameTemplate);
    static bool IsMultipleApplyNameTemplate(const std::string& nameTemplate);

    // The prim types an API schema is limited to (empty: any type).
    TfTokenVector GetAPISchemaCanOnlyApplyToTypeNames(const TfToken& apiSchemaName) const;
    // Schemas applied to prims of a type without being authored, by schema.
    std::map<TfToken, TfTokenVector> GetAutoApplyAPISchemas() const;

    UsdSchemaRegistry(const UsdSchemaRegistry&) = delete;
    UsdSchemaRegistry& operator=(const UsdSchemaRegistry&) = delete;

private:
    UsdSchemaRegistry();
    void add_api_schema(UsdPrimDefinition& out, const TfToken& apiSchemaName) const;

    std::vector<SchemaInfo> infos_;
    std::unordered_map<TfToken, std::size_t, TfTokenHash> by_name_;
    std::vector<std::unique_ptr<UsdPrimDefinition>> definitions_;  // one per schema, by info index
    UsdPrimDefinition empty_;
};

}  // namespace tovel::usd
