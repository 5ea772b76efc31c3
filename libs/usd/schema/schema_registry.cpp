/*
 * Turns the generated schema records into lookup tables once and answers later queries from them.
 * The constructor fills three members in step: the infos, the prim definitions they point to, and
 * a map from type name to a position in the infos. A query finds its info through that map and
 * then filters on the kind. Composing a prim's definition copies the concrete type's one and
 * layers API schemas onto the copy, putting the instance name into the names that multiple-apply
 * schemas give. The static kind queries go through GetInstance, so nothing the constructor runs
 * may call them.
 */
#include "libs/usd/schema/schema_registry.hpp"

#include <stdexcept>
#include <string_view>

#include "libs/usd/schema/schema_data.hpp"
#include "libs/usd/sdf/text_reader.hpp"

namespace tovel::usd {
namespace {

namespace data = schema_data;

constexpr std::string_view kInstancePlaceholder = "__INSTANCE_NAME__";

// A word outside this list gives Invalid instead of an error. Such a schema would still be
// registered and found by FindSchemaInfo, but it would count as neither typed nor applied.
UsdSchemaKind kind_from(std::string_view kind) {
    if (kind == "abstractBase") return UsdSchemaKind::AbstractBase;
    if (kind == "abstractTyped") return UsdSchemaKind::AbstractTyped;
    if (kind == "concreteTyped") return UsdSchemaKind::ConcreteTyped;
    if (kind == "nonAppliedAPI") return UsdSchemaKind::NonAppliedAPI;
    if (kind == "singleApplyAPI") return UsdSchemaKind::SingleApplyAPI;
    if (kind == "multipleApplyAPI") return UsdSchemaKind::MultipleApplyAPI;
    return UsdSchemaKind::Invalid;
}

// A slice {5, 2} gives kNames[5] and kNames[6]. With a count of 0 the table is not read at all, so
// `first` does not matter then.
TfTokenVector names(const data::NameSlice& slice) {
    TfTokenVector out;
    out.reserve(slice.count);
    for (std::size_t i = 0; i < slice.count; ++i) out.emplace_back(data::kNames[slice.first + i]);
    return out;
}

// Replaces the first placeholder only, and text without one comes back unchanged. The inserted
// instance name is not scanned again.
std::string replace_placeholder(std::string_view text, std::string_view instance) {
    std::string out(text);
    auto at = out.find(kInstancePlaceholder);
    if (at != std::string::npos) out.replace(at, kInstancePlaceholder.size(), instance);
    return out;
}

// `schema` serves only the error messages. A relationship skips the whole type and fallback step,
// since its record has an empty type name that the lookup would have to refuse.
std::shared_ptr<const UsdPrimDefinition::PropertyData> property_from(const data::PropertyRecord& record,
                                                                     const char* schema) {
    auto property = std::make_shared<UsdPrimDefinition::PropertyData>();
    property->name = TfToken(record.name);
    property->relationship = record.relationship;
    property->variability = record.uniform ? SdfVariability::Uniform : SdfVariability::Varying;
    property->custom = record.custom;
    for (const auto& token : names(record.allowed_tokens)) property->allowed_tokens.push_back(token);
    if (!record.relationship) {
        property->type_name = SdfValueTypeName::Find(record.type_name);
        // The facts are generated data: a type or fallback this library cannot
        // read is a build fault, not something to limp past.
        if (!property->type_name)
            throw std::logic_error(std::string("schema ") + schema + ": unknown type '" + record.type_name + "'");
        // Null means no fallback. An empty string is not null, so it goes to the parser as the
        // text of a value.
        if (record.fallback) {
            std::string error;
            auto value = SdfParseValueText(property->type_name, record.fallback, &error);
            if (!value)
                throw std::logic_error(std::string("schema ") + schema + ": bad fallback for " + record.name + ": " + error);
            property->fallback = std::move(*value);
        }
    }
    return property;
}

}  // namespace

UsdSchemaRegistry::UsdSchemaRegistry() {
    // FindSchemaInfo and GetAllSchemaInfos hand out pointers into this vector. They stay valid
    // because nothing is added to it once the constructor is done.
    infos_.reserve(data::kSchemaCount);
    for (std::size_t i = 0; i < data::kSchemaCount; ++i) {
        const data::SchemaRecord& record = data::kSchemas[i];
        SchemaInfo info;
        info.identifier = TfToken(record.identifier);
        info.typeName = TfToken(record.type_name);
        info.family = TfToken(record.family);
        info.version = UsdSchemaVersion(record.version);
        info.kind = kind_from(record.kind);
        info.module = TfToken(record.module);
        info.base = TfToken(record.base);
        info.inheritsFrom = names(record.inherits_from);
        info.builtinAPISchemas = names(record.builtin_api_schemas);
        info.propertyNamespacePrefix = TfToken(record.property_namespace_prefix);
        info.canOnlyApplyTo = names(record.can_only_apply_to);
        info.autoApplyTo = names(record.auto_apply_to);

        auto definition = std::make_unique<UsdPrimDefinition>();
        // The record names a run of kProperties: first_property 10 with property_count 3 adds
        // entries 10, 11 and 12, in that order.
        for (std::size_t p = 0; p < record.property_count; ++p)
            definition->add(property_from(data::kProperties[record.first_property + p], record.type_name));
        // The definition takes its API schemas from definition_api_schemas. The separate
        // builtin_api_schemas list is only kept in the info.
        for (const auto& api : names(record.definition_api_schemas)) definition->add_api_schema(api);
        // The raw pointer must be taken before the move empties `definition`. The object itself
        // stays put when definitions_ grows, because the vector holds only the owning pointers.
        info.definition = definition.get();
        definitions_.push_back(std::move(definition));
        // infos_.size() is the position the push_back below is about to fill, so this line has to
        // come first; it also reads info.typeName before info is moved from. emplace keeps an
        // existing entry, so of two records with one type name the earlier is found by name.
        by_name_.emplace(info.typeName, infos_.size());
        infos_.push_back(std::move(info));
    }
}

// Threads that arrive together wait for one construction, as the language guarantees for a local
// static. If the constructor throws, the caller gets the exception and the next call tries again.
const UsdSchemaRegistry& UsdSchemaRegistry::GetInstance() {
    static const UsdSchemaRegistry* registry = new UsdSchemaRegistry;  // never destroyed: definitions outlive statics
    return *registry;
}

const UsdSchemaRegistry::SchemaInfo* UsdSchemaRegistry::FindSchemaInfo(const TfToken& typeName) const {
    auto it = by_name_.find(typeName);
    return it == by_name_.end() ? nullptr : &infos_[it->second];
}

// Gives the infos in record order, abstract and non-applied schemas included.
std::vector<const UsdSchemaRegistry::SchemaInfo*> UsdSchemaRegistry::GetAllSchemaInfos() const {
    std::vector<const SchemaInfo*> out;
    for (const auto& info : infos_) out.push_back(&info);
    return out;
}

// A known API schema gives null too, since only the concreteTyped kind passes.
const UsdPrimDefinition* UsdSchemaRegistry::FindConcretePrimDefinition(const TfToken& typeName) const {
    const SchemaInfo* info = FindSchemaInfo(typeName);
    return info && info->kind == UsdSchemaKind::ConcreteTyped ? info->definition : nullptr;
}

const UsdPrimDefinition* UsdSchemaRegistry::FindAppliedAPIPrimDefinition(const TfToken& typeName) const {
    const SchemaInfo* info = FindSchemaInfo(typeName);
    if (!info) return nullptr;
    bool applied = info->kind == UsdSchemaKind::SingleApplyAPI || info->kind == UsdSchemaKind::MultipleApplyAPI;
    return applied ? info->definition : nullptr;
}

// Does not recurse into built-in schemas: a registered definition is taken to list their names and
// properties already, so copying its two lists is enough. An unknown schema leaves `out` as it
// was.
void UsdSchemaRegistry::add_api_schema(UsdPrimDefinition& out, const TfToken& apiSchemaName) const {
    auto [type, instance] = GetTypeNameAndInstance(apiSchemaName);
    const SchemaInfo* info = FindSchemaInfo(type);
    if (!info) return;
    if (info->kind == UsdSchemaKind::SingleApplyAPI) {
        // A single-apply schema has no instances, so a name such as "LightAPI:key" adds nothing.
        if (!instance.IsEmpty()) return;
        for (const auto& api : info->definition->GetAppliedAPISchemas()) out.add_api_schema(api);
        // The names stay as they are here, so the registry's own property objects are passed on
        // without a copy.
        for (const auto& name : info->definition->GetPropertyNames())
            out.add(info->definition->properties_.at(name));
        return;
    }
    // Typed, abstract and non-applied schemas stop here as well.
    if (info->kind != UsdSchemaKind::MultipleApplyAPI || instance.IsEmpty()) return;
    const std::string& instance_name = instance.GetString();
    for (const auto& api : info->definition->GetAppliedAPISchemas())
        out.add_api_schema(TfToken(replace_placeholder(api.GetString(), instance_name)));
    for (const auto& name : info->definition->GetPropertyNames()) {
        const auto& source = info->definition->properties_.at(name);
        // A copy is needed because the name changes and the source belongs to the registry's
        // template, which serves every other instance. Type, fallback and the remaining data carry
        // over.
        auto property = std::make_shared<UsdPrimDefinition::PropertyData>(*source);
        property->name = TfToken(replace_placeholder(name.GetString(), instance_name));
        out.add(std::move(property));
    }
}

std::unique_ptr<UsdPrimDefinition> UsdSchemaRegistry::BuildComposedPrimDefinition(
    const TfToken& primType, const TfTokenVector& appliedAPISchemas) const {
    auto out = std::make_unique<UsdPrimDefinition>();
    // Assigning copies the definition, so the additions below do not touch the registry's own.
    // With an unknown or abstract type `out` stays empty and the API schemas are still applied.
    if (const UsdPrimDefinition* typed = FindConcretePrimDefinition(primType)) *out = *typed;
    for (const auto& api : appliedAPISchemas) add_api_schema(*out, api);
    return out;
}

UsdSchemaKind UsdSchemaRegistry::GetSchemaKind(const TfToken& typeName) {
    const SchemaInfo* info = GetInstance().FindSchemaInfo(typeName);
    return info ? info->kind : UsdSchemaKind::Invalid;
}

bool UsdSchemaRegistry::IsAbstract(const TfToken& typeName) {
    UsdSchemaKind kind = GetSchemaKind(typeName);
    return kind == UsdSchemaKind::AbstractBase || kind == UsdSchemaKind::AbstractTyped;
}

// An abstractBase schema counts as typed only when it is "Typed" itself; another root of that kind
// gives false.
bool UsdSchemaRegistry::IsTyped(const TfToken& typeName) {
    UsdSchemaKind kind = GetSchemaKind(typeName);
    return kind == UsdSchemaKind::AbstractTyped || kind == UsdSchemaKind::ConcreteTyped ||
           (kind == UsdSchemaKind::AbstractBase && typeName == "Typed");
}

bool UsdSchemaRegistry::IsAppliedAPISchema(const TfToken& typeName) {
    UsdSchemaKind kind = GetSchemaKind(typeName);
    return kind == UsdSchemaKind::SingleApplyAPI || kind == UsdSchemaKind::MultipleApplyAPI;
}

// One pass over inheritsFrom is enough, because it lists the farther bases too. A name compared
// with itself is true only if it is registered, so an unknown type is not even its own base.
bool UsdSchemaRegistry::IsA(const TfToken& typeName, const TfToken& base) const {
    if (typeName == base) return FindSchemaInfo(typeName) != nullptr;
    const SchemaInfo* info = FindSchemaInfo(typeName);
    if (!info) return false;
    for (const auto& ancestor : info->inheritsFrom)
        if (ancestor == base) return true;
    return false;
}

// Splits at the first colon only, so "CollectionAPI:a:b" gives "CollectionAPI" and "a:b".
std::pair<TfToken, TfToken> UsdSchemaRegistry::GetTypeNameAndInstance(const TfToken& apiSchemaName) {
    const std::string& text = apiSchemaName.GetString();
    auto colon = text.find(':');
    if (colon == std::string::npos) return {apiSchemaName, TfToken()};
    return {TfToken(text.substr(0, colon)), TfToken(text.substr(colon + 1))};
}

TfToken UsdSchemaRegistry::MakeMultipleApplyNameInstance(const std::string& nameTemplate,
                                                         const std::string& instanceName) {
    return TfToken(replace_placeholder(nameTemplate, instanceName));
}

// Either part may be empty, and its colon then goes with it: ("", "includes") gives
// "__INSTANCE_NAME__:includes" and ("collection", "") gives "collection:__INSTANCE_NAME__".
TfToken UsdSchemaRegistry::MakeMultipleApplyNameTemplate(const std::string& namespacePrefix,
                                                         const std::string& baseName) {
    std::string out = namespacePrefix.empty() ? std::string(kInstancePlaceholder)
                                              : namespacePrefix + ":" + std::string(kInstancePlaceholder);
    if (!baseName.empty()) out += ":" + baseName;
    return TfToken(out);
}

// The result is empty both for a name without the placeholder and for a template that ends in it.
// IsMultipleApplyNameTemplate tells the two apart.
TfToken UsdSchemaRegistry::GetMultipleApplyNameTemplateBaseName(const std::string& nameTemplate) {
    auto at = nameTemplate.find(kInstancePlaceholder);
    if (at == std::string::npos) return TfToken();
    std::size_t rest = at + kInstancePlaceholder.size();
    if (rest < nameTemplate.size() && nameTemplate[rest] == ':') ++rest;
    return TfToken(nameTemplate.substr(rest));
}

bool UsdSchemaRegistry::IsMultipleApplyNameTemplate(const std::string& nameTemplate) {
    return nameTemplate.find(kInstancePlaceholder) != std::string::npos;
}

// The limit belongs to the schema, so an instance name is cut off before the lookup. An unknown
// schema gives the same empty list as one without a limit.
TfTokenVector UsdSchemaRegistry::GetAPISchemaCanOnlyApplyToTypeNames(const TfToken& apiSchemaName) const {
    const SchemaInfo* info = FindSchemaInfo(GetTypeNameAndInstance(apiSchemaName).first);
    return info ? info->canOnlyApplyTo : TfTokenVector{};
}

std::map<TfToken, TfTokenVector> UsdSchemaRegistry::GetAutoApplyAPISchemas() const {
    std::map<TfToken, TfTokenVector> out;
    for (const auto& info : infos_)
        if (!info.autoApplyTo.empty()) out[info.typeName] = info.autoApplyTo;
    return out;
}

}  // namespace tovel::usd
