/*
 * Checks the schema registry by asking it for schemas by name and comparing the answers with
 * expected ones. Two tests loop over tables of known types and properties, one composes
 * definitions from a type plus applied API schemas, and one exercises the static helpers for names
 * with instances. The last walks a JSON file of schema facts from the test corpus and is skipped
 * when that file does not exist. All go through the single registry instance, and fallback values
 * of any type are turned into text so that plain strings can be compared.
 */
#include "libs/usd/schema/schema_registry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/tests/corpus.hpp"

namespace tovel::usd {
namespace {

const UsdSchemaRegistry& registry() { return UsdSchemaRegistry::GetInstance(); }

// Text lets one column of C strings hold expected doubles, tuples, arrays and tokens alike. Token
// values come out quoted, as in "\"inherited\"", so a bare none can't be mistaken for a token of
// that name.
std::string fallback_text(const UsdPrimDefinition::Property& property) {
    if (!property.HasFallbackValue()) return "none";
    std::string out;
    SdfAppendValueText(out, property.GetFallbackValue());
    return out;
}

TEST(UsdSchemaRegistry, ConcreteDefinitionsCarryTypesVariabilityFallbacksAndTokens) {
    // The last field is only a count of allowed tokens, not their names. A relationship row has an
    // empty type name, and in a row whose spec is Unknown the fields after it are not looked at.
    struct Case {
        const char* type;
        const char* property;
        SdfSpecType spec;
        const char* type_name;
        SdfVariability variability;
        const char* fallback;
        std::size_t allowed_tokens;
    };
    // Fallbacks are spelled as fallback_text writes them: a false bool is 0, a double of one is 1
    // without a decimal point, and an array is in square brackets with its tuples in parentheses.
    const Case cases[] = {
        {"Mesh", "points", SdfSpecType::Attribute, "point3f[]", SdfVariability::Varying, "none", 0},
        {"Mesh", "subdivisionScheme", SdfSpecType::Attribute, "token", SdfVariability::Uniform, "\"catmullClark\"", 4},
        {"Mesh", "doubleSided", SdfSpecType::Attribute, "bool", SdfVariability::Uniform, "0", 0},
        {"Mesh", "visibility", SdfSpecType::Attribute, "token", SdfVariability::Varying, "\"inherited\"", 2},
        {"Mesh", "proxyPrim", SdfSpecType::Relationship, "", SdfVariability::Uniform, "none", 0},
        {"Sphere", "radius", SdfSpecType::Attribute, "double", SdfVariability::Varying, "1", 0},
        {"Cube", "extent", SdfSpecType::Attribute, "float3[]", SdfVariability::Varying, "[(-1, -1, -1), (1, 1, 1)]", 0},
        {"SphereLight", "inputs:radius", SdfSpecType::Attribute, "float", SdfVariability::Varying, "0.5", 0},
        // Built-in API schemas' properties, with the type's own fallback where it overrides one.
        {"SphereLight", "light:shaderId", SdfSpecType::Attribute, "token", SdfVariability::Uniform, "\"SphereLight\"", 0},
        {"SphereLight", "collection:lightLink:includeRoot", SdfSpecType::Attribute, "bool", SdfVariability::Uniform,
         "1", 0},
        {"Camera", "clippingRange", SdfSpecType::Attribute, "float2", SdfVariability::Varying, "(1, 1000000)", 0},
        {"Skeleton", "bindTransforms", SdfSpecType::Attribute, "matrix4d[]", SdfVariability::Uniform, "none", 0},
        {"Material", "outputs:surface", SdfSpecType::Attribute, "token", SdfVariability::Varying, "none", 0},
        {"Volume", "xformOpOrder", SdfSpecType::Attribute, "token[]", SdfVariability::Uniform, "none", 0},
        {"Mesh", "noSuchProperty", SdfSpecType::Unknown, "", SdfVariability::Varying, "none", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.property);
        const UsdPrimDefinition* definition = registry().FindConcretePrimDefinition(TfToken(c.type));
        // Fatal, because the next lines dereference the pointer. It ends the whole test, so the
        // rows after a missing type are not tried.
        ASSERT_TRUE(definition);
        // A name the type lacks still yields an object, one that tests false and reports
        // SdfSpecType::Unknown, so asking for its spec type is valid in either case.
        auto property = definition->GetPropertyDefinition(TfToken(c.property));
        EXPECT_EQ(property.GetSpecType(), c.spec);
        // The definition must answer the same when asked directly as through the property object.
        EXPECT_EQ(definition->GetSpecType(TfToken(c.property)), c.spec);
        // The noSuchProperty row ends here, before the checks that need a real property.
        if (c.spec == SdfSpecType::Unknown) {
            EXPECT_FALSE(property);
            continue;
        }
        EXPECT_EQ(property.GetName(), TfToken(c.property));
        EXPECT_EQ(property.GetTypeNameToken().GetString(), c.type_name);
        EXPECT_EQ(property.GetVariability(), c.variability);
        EXPECT_EQ(fallback_text(property), c.fallback);
        EXPECT_EQ(property.GetAllowedTokens().size(), c.allowed_tokens);
        // Exactly one of the two typed lookups may succeed. For Mesh.proxyPrim the attribute
        // lookup must test false and the relationship lookup true, although both are given a name
        // that exists.
        EXPECT_EQ(bool(definition->GetAttributeDefinition(TfToken(c.property))), c.spec == SdfSpecType::Attribute);
        EXPECT_EQ(bool(definition->GetRelationshipDefinition(TfToken(c.property))),
                  c.spec == SdfSpecType::Relationship);
    }
    // Starts at 0, so the 1.0 expected below can only have been written by the call.
    double radius = 0;
    EXPECT_TRUE(registry().FindConcretePrimDefinition(TfToken("Sphere"))->GetAttributeFallbackValue(TfToken("radius"), &radius));
    EXPECT_EQ(radius, 1.0);
    // The fallback of radius is a double; asking for it as a float must fail rather than convert.
    float wrong_type = 0;
    EXPECT_FALSE(registry().FindConcretePrimDefinition(TfToken("Sphere"))->GetAttributeFallbackValue(TfToken("radius"), &wrong_type));
}

TEST(UsdSchemaRegistry, KindsAndLookupsByName) {
    // The two flags are kept apart from the kind because a known kind need not be found by either
    // lookup: Gprim is AbstractTyped and PrimvarsAPI is NonAppliedAPI, yet both lookups return
    // null for them.
    struct Case {
        const char* name;
        UsdSchemaKind kind;
        bool concrete_definition, applied_definition;
    };
    // An unregistered name and the empty name are both expected to give Invalid and two null
    // lookups, so callers can pass a prim's type name without checking it first.
    const Case cases[] = {
        {"Mesh", UsdSchemaKind::ConcreteTyped, true, false},
        {"Xform", UsdSchemaKind::ConcreteTyped, true, false},
        {"Gprim", UsdSchemaKind::AbstractTyped, false, false},
        {"Typed", UsdSchemaKind::AbstractBase, false, false},
        {"MaterialBindingAPI", UsdSchemaKind::SingleApplyAPI, false, true},
        {"CollectionAPI", UsdSchemaKind::MultipleApplyAPI, false, true},
        {"PrimvarsAPI", UsdSchemaKind::NonAppliedAPI, false, false},
        {"SkelBindingAPI", UsdSchemaKind::SingleApplyAPI, false, true},
        {"OpenVDBAsset", UsdSchemaKind::ConcreteTyped, true, false},
        {"MyCustomType", UsdSchemaKind::Invalid, false, false},
        {"", UsdSchemaKind::Invalid, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfToken name(c.name);
        EXPECT_EQ(UsdSchemaRegistry::GetSchemaKind(name), c.kind);
        EXPECT_EQ(registry().FindConcretePrimDefinition(name) != nullptr, c.concrete_definition);
        EXPECT_EQ(registry().FindAppliedAPIPrimDefinition(name) != nullptr, c.applied_definition);
    }
    // IsA has to follow the whole chain of bases, not just one step, and must say no for a
    // concrete type outside it, such as Material against Imageable.
    EXPECT_TRUE(registry().IsA(TfToken("Mesh"), TfToken("Gprim")));
    EXPECT_TRUE(registry().IsA(TfToken("Mesh"), TfToken("Imageable")));
    EXPECT_FALSE(registry().IsA(TfToken("Material"), TfToken("Imageable")));
    // Abstract types count as typed; API schemas do not.
    EXPECT_TRUE(UsdSchemaRegistry::IsTyped(TfToken("Imageable")));
    EXPECT_FALSE(UsdSchemaRegistry::IsTyped(TfToken("CollectionAPI")));
}

TEST(UsdSchemaRegistry, ComposedDefinitionsAddAppliedSchemasAndKeepUnknownTypesBare) {
    // An unknown type keeps no properties; an unknown API schema adds nothing.
    auto unknown = registry().BuildComposedPrimDefinition(TfToken("MyCustomType"), {TfToken("NoSuchAPI")});
    // The result for an unknown type is dereferenced without a null check: it is a definition with
    // empty lists, not a null pointer.
    EXPECT_TRUE(unknown->GetPropertyNames().empty());
    EXPECT_TRUE(unknown->GetAppliedAPISchemas().empty());

    // Of the four names applied, two survive. The second MaterialBindingAPI is a duplicate, and
    // the bare CollectionAPI is a multiple-apply schema without an instance name, so it has
    // nothing to be applied as. The survivors keep the order in which they were first given.
    auto mesh = registry().BuildComposedPrimDefinition(
        TfToken("Mesh"), {TfToken("MaterialBindingAPI"), TfToken("CollectionAPI:hidden"), TfToken("CollectionAPI"),
                          TfToken("MaterialBindingAPI")});
    EXPECT_EQ(mesh->GetAppliedAPISchemas(), (TfTokenVector{TfToken("MaterialBindingAPI"), TfToken("CollectionAPI:hidden")}));
    // Applying CollectionAPI:hidden puts the instance name into the schema's property templates,
    // so collection:__INSTANCE_NAME__:expansionRule is found as collection:hidden:expansionRule.
    auto expansion = mesh->GetAttributeDefinition(TfToken("collection:hidden:expansionRule"));
    ASSERT_TRUE(expansion);
    EXPECT_EQ(fallback_text(expansion), "\"expandPrims\"");
    EXPECT_TRUE(mesh->GetRelationshipDefinition(TfToken("collection:hidden:includes")));
    // The template's own name must not remain among the composed properties.
    EXPECT_FALSE(mesh->GetPropertyDefinition(TfToken("collection:__INSTANCE_NAME__:includes")));
    // The type's own properties come first.
    const auto& names = mesh->GetPropertyNames();
    auto mesh_only = registry().FindConcretePrimDefinition(TfToken("Mesh"))->GetPropertyNames();
    // The three-iterator std::equal below reads as many names as mesh_only has, so the composed
    // list must be shown to be longer first or it would read past the end.
    ASSERT_GT(names.size(), mesh_only.size());
    EXPECT_TRUE(std::equal(mesh_only.begin(), mesh_only.end(), names.begin()));

    // Built-in API schemas of a type are part of its definition.
    auto light = registry().BuildComposedPrimDefinition(TfToken("SphereLight"), {TfToken("ShadowAPI")});
    // The schemas built into SphereLight, with the two collection instances, come before the one
    // applied here.
    EXPECT_EQ(light->GetAppliedAPISchemas(),
              (TfTokenVector{TfToken("LightAPI"), TfToken("CollectionAPI:lightLink"), TfToken("CollectionAPI:shadowLink"),
                             TfToken("ShadowAPI")}));
    EXPECT_TRUE(light->GetAttributeDefinition(TfToken("inputs:shadow:enable")));
}

TEST(UsdSchemaRegistry, MultipleApplyNames) {
    using R = UsdSchemaRegistry;
    // Only the first colon splits the name, so the instance may hold colons itself:
    // CollectionAPI:a:b gives a:b. Without a colon the instance is the empty token.
    EXPECT_EQ(R::GetTypeNameAndInstance(TfToken("CollectionAPI:a:b")), std::make_pair(TfToken("CollectionAPI"), TfToken("a:b")));
    EXPECT_EQ(R::GetTypeNameAndInstance(TfToken("LightAPI")), std::make_pair(TfToken("LightAPI"), TfToken()));
    EXPECT_EQ(R::MakeMultipleApplyNameTemplate("collection", "includes"), TfToken("collection:__INSTANCE_NAME__:includes"));
    EXPECT_EQ(R::MakeMultipleApplyNameInstance("collection:__INSTANCE_NAME__:includes", "lights"),
              TfToken("collection:lights:includes"));
    // The base name is what follows the placeholder, and it is empty when the template ends there.
    EXPECT_EQ(R::GetMultipleApplyNameTemplateBaseName("collection:__INSTANCE_NAME__:includes"), TfToken("includes"));
    EXPECT_EQ(R::GetMultipleApplyNameTemplateBaseName("collection:__INSTANCE_NAME__"), TfToken());
    EXPECT_TRUE(R::IsMultipleApplyNameTemplate("collection:__INSTANCE_NAME__"));
    EXPECT_FALSE(R::IsMultipleApplyNameTemplate("collection:lights"));
}

// A missing key and a JSON null both give "", which is what an empty token's text compares equal
// to. A value that is present but not a string makes get throw, which fails the test.
std::string string_or_empty(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? std::string() : it->get<std::string>();
}

// Anything but an array, null included, gives an empty list. Together with the token overload
// below it brings both sides to the same vector type, so comparisons cover order as well as
// content.
std::vector<std::string> strings_of(const nlohmann::json& list) {
    std::vector<std::string> out;
    if (list.is_array())
        for (const auto& item : list) out.push_back(item.get<std::string>());
    return out;
}

std::vector<std::string> strings_of(const TfTokenVector& tokens) {
    std::vector<std::string> out;
    for (const auto& token : tokens) out.push_back(token.GetString());
    return out;
}

// The fallback as the facts write it: usda text.
std::string facts_fallback_text(const UsdPrimDefinition::Property& property) {
    // Says "null" where fallback_text says "none", to match the word the comparison below
    // substitutes for a JSON null.
    if (!property.HasFallbackValue()) return "null";
    return fallback_text(property);
}

TEST(UsdSchemaRegistry, AgreesWithTheSchemaFacts) {
    auto path = test::corpus_dir() / "schemas.json";
    // The skip returns from the test, so a checkout without the corpus reports it as skipped, not
    // failed.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no schema facts at " << path;
    std::ifstream in(path);
    nlohmann::json facts = nlohmann::json::parse(in);
    const auto& schemas = facts.at("schemas");
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(schemas.empty());
    // The loop only looks up what the facts list; comparing the counts is what reveals a schema
    // the registry has in excess.
    EXPECT_EQ(registry().GetAllSchemaInfos().size(), schemas.size());
    for (const auto& schema : schemas) {
        // Keys read with at() are required and throw when absent; those read with value() below
        // may be left out and count as an empty array.
        std::string type = schema.at("typeName");
        SCOPED_TRACE(type);
        const auto* info = registry().FindSchemaInfo(TfToken(type));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->identifier.GetString(), schema.at("identifier").get<std::string>());
        EXPECT_EQ(info->base.GetString(), string_or_empty(schema, "base"));
        EXPECT_EQ(strings_of(info->inheritsFrom), strings_of(schema.value("inheritsFrom", nlohmann::json::array())));
        EXPECT_EQ(strings_of(info->builtinAPISchemas), strings_of(schema.value("builtinApiSchemas", nlohmann::json::array())));
        // Taken from the schema info, which must hold a definition for every kind. The two lookups
        // below are narrower and return null for abstract and non-applied schemas.
        const UsdPrimDefinition* definition = info->definition;
        ASSERT_TRUE(definition);
        std::string kind = schema.at("kind");
        bool has_definition = kind == "concreteTyped" || kind == "singleApplyAPI" || kind == "multipleApplyAPI";
        EXPECT_EQ(registry().FindConcretePrimDefinition(TfToken(type)) != nullptr, kind == "concreteTyped");
        EXPECT_EQ(registry().FindAppliedAPIPrimDefinition(TfToken(type)) != nullptr,
                  kind == "singleApplyAPI" || kind == "multipleApplyAPI");
        if (has_definition) {
            EXPECT_EQ(strings_of(definition->GetAppliedAPISchemas()),
                      strings_of(schema.value("definitionApiSchemas", nlohmann::json::array())));
        }
        std::vector<std::string> expected_names;
        for (const auto& property : schema.at("properties")) expected_names.push_back(property.at("name"));
        // Order matters here: the names must come in the order the facts list them.
        EXPECT_EQ(strings_of(definition->GetPropertyNames()), expected_names);
        for (const auto& property : schema.at("properties")) {
            std::string name = property.at("name");
            SCOPED_TRACE(name);
            auto ours = definition->GetPropertyDefinition(TfToken(name));
            ASSERT_TRUE(ours);
            EXPECT_EQ(ours.IsRelationship(), property.at("relationship").get<bool>());
            EXPECT_EQ(ours.GetTypeNameToken().GetString(), string_or_empty(property, "typeName"));
            // Any word other than "uniform" in the facts means the property must not be Uniform.
            EXPECT_EQ(ours.GetVariability() == SdfVariability::Uniform, property.at("variability") == "uniform");
            EXPECT_EQ(ours.IsCustom(), property.at("custom").get<bool>());
            EXPECT_EQ(facts_fallback_text(ours),
                      property.at("fallback").is_null() ? "null" : property.at("fallback").get<std::string>());
            std::vector<std::string> allowed;
            for (const auto& token : ours.GetAllowedTokens()) allowed.push_back(token.GetString());
            EXPECT_EQ(allowed, strings_of(property.value("allowedTokens", nlohmann::json::array())));
        }
    }
}

}  // namespace
}  // namespace tovel::usd
