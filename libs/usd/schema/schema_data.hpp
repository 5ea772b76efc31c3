#pragma once

// The schema facts the registry is built from, as plain records generated
// by generate_schema_data.py (schema_data.cpp). A list of names is a slice
// of kNames. Nothing but the registry reads these.

#include <cstddef>

namespace tovel::usd::schema_data {

struct NameSlice {
    std::size_t first;
    std::size_t count;
};

struct PropertyRecord {
    const char* name;
    const char* type_name;  // "" for a relationship
    bool relationship;
    bool uniform;
    bool custom;
    const char* fallback;  // as the text format writes it; null when there is none
    NameSlice allowed_tokens;
};

struct SchemaRecord {
    const char* type_name;
    const char* identifier;
    const char* family;
    const char* module;
    const char* kind;  // abstractBase, abstractTyped, concreteTyped, nonAppliedAPI, singleApplyAPI, multipleApplyAPI
    const char* base;
    int version;
    NameSlice inherits_from;
    NameSlice builtin_api_schemas;
    NameSlice definition_api_schemas;
    const char* instance_placeholder;  // multiple-apply schemas: "__INSTANCE_NAME__"
    const char* property_namespace_prefix;
    NameSlice can_only_apply_to;
    NameSlice auto_apply_to;
    std::size_t first_property;
    std::size_t property_count;
    // The schema's own properties come first; the rest come from its built-in API schemas.
    std::size_t class_property_count;
};

extern const PropertyRecord kProperties[];
extern const std::size_t kPropertyCount;
extern const SchemaRecord kSchemas[];
extern const std::size_t kSchemaCount;
extern const char* const kNames[];
extern const std::size_t kNameCount;

}  // namespace tovel::usd::schema_data
