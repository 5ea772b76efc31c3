/*
 * Converts components, their properties, the properties' options and mesh material slots to and
 * from JSON, and hashes an option. A component's conversion descends through its properties into
 * their options, so a change to an inner record's keys also changes the outer record's JSON. Each
 * writer names the same keys as its reader.
 */
#include "apps/usd_editor/records/component_records.hpp"

#include <functional>

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

void from_json(const Json& json, ComponentPropertyOption& out) {
  const ObjectReader in(json);
  in.required("value", out.value);
  in.required("label", out.label);
}

// Three kinds of field meet here. Name, kind and value must be present. The override fields and
// options fall back to false or empty, so after reading, a missing key looks the same as that
// value. The numeric limits stay optional because 0 is a usable limit and could not also mean
// "none given".
void from_json(const Json& json, ComponentProperty& out) {
  const ObjectReader in(json);
  in.required("name", out.name);
  in.required("kind", out.kind);
  in.required("value", out.value);
  in.defaulted("overridden", out.overridden, false);
  in.defaulted("overriddenInActiveLayer", out.overriddenInActiveLayer, false);
  in.defaulted("overrideLayer", out.overrideLayer, std::string());
  in.defaulted("overrideLayerName", out.overrideLayerName, std::string());
  in.optional("control", out.control);
  in.defaulted("options", out.options, std::vector<ComponentPropertyOption>());
  in.optional("min", out.min);
  in.optional("max", out.max);
  in.optional("step", out.step);
  in.optional("unit", out.unit);
}

// `enabled` is required, so the struct's initial false never stands in for a missing key.
void from_json(const Json& json, UsdComponent& out) {
  const ObjectReader in(json);
  in.required("type", out.type);
  in.optional("label", out.label);
  in.required("enabled", out.enabled);
  in.required("properties", out.properties);
}

void from_json(const Json& json, MeshMaterialSlotItem& out) {
  const ObjectReader in(json);
  in.required("name", out.name);
  in.required("material", out.material);
}

void to_json(OrderedJson& json, const ComponentPropertyOption& in) {
  ObjectWriter out(json);
  out.put("value", in.value);
  out.put("label", in.label);
}

void to_json(OrderedJson& json, const ComponentProperty& in) {
  ObjectWriter out(json);
  out.put("name", in.name);
  out.put("kind", in.kind);
  out.put("value", in.value);
  out.put("overridden", in.overridden);
  out.put("overriddenInActiveLayer", in.overriddenInActiveLayer);
  out.put("overrideLayer", in.overrideLayer);
  out.put("overrideLayerName", in.overrideLayerName);
  out.put("control", in.control);
  out.put("options", in.options);
  out.put("min", in.min);
  out.put("max", in.max);
  out.put("step", in.step);
  out.put("unit", in.unit);
}

void to_json(OrderedJson& json, const UsdComponent& in) {
  ObjectWriter out(json);
  out.put("type", in.type);
  out.put("label", in.label);
  out.put("enabled", in.enabled);
  out.put("properties", in.properties);
}

void to_json(OrderedJson& json, const MeshMaterialSlotItem& in) {
  ObjectWriter out(json);
  out.put("name", in.name);
  out.put("material", in.material);
}

}  // namespace tovel::editor

// Hashes both fields that operator== compares, so equal options always hash alike.
std::size_t std::hash<tovel::editor::ComponentPropertyOption>::operator()(
    const tovel::editor::ComponentPropertyOption& option) const noexcept {
  const std::size_t first = std::hash<std::string>{}(option.value);
  // Mixing in shifted copies of the first hash makes the order of the fields count. A plain XOR
  // would give value "a" with label "b" the same hash as value "b" with label "a", and 0 whenever
  // value and label are equal.
  return first ^ (std::hash<std::string>{}(option.label) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}
