/*
 * Declares plain value records that nest from component to property to option, with a separate
 * record for material slots, along with their JSON conversions and a hash for options. Each record
 * offers one of its own fields as its id, while equality compares every field, so two records with
 * the same id can still be unequal.
 */
#pragma once

// Engine components and their editable properties as the stage report lists
// them; a ComponentProperty also describes a declared script property and a
// MeshMaterialSlotItem one material slot of a mesh asset.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

struct ComponentPropertyOption {
  std::string value;
  std::string label;

  // Returns a reference into the record, so it must not outlive it.
  const std::string& id() const { return value; }
  bool operator==(const ComponentPropertyOption&) const = default;
};

// The value is held as text whatever the kind, while the limits are numbers.
struct ComponentProperty {
  std::string name;
  std::string kind;
  std::string value;
  bool overridden = false;
  bool overriddenInActiveLayer = false;
  std::string overrideLayer;
  std::string overrideLayerName;
  std::optional<std::string> control;
  std::vector<ComponentPropertyOption> options;
  // Empty means no limit was given, and 0 is a real limit. Equality compares these exactly, and a
  // NaN in one makes a property unequal even to itself.
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> step;
  std::optional<std::string> unit;

  const std::string& id() const { return name; }
  bool operator==(const ComponentProperty&) const = default;
};

struct UsdComponent {
  std::string type;
  std::optional<std::string> label;
  bool enabled = false;
  std::vector<ComponentProperty> properties;

  const std::string& id() const { return type; }
  bool operator==(const UsdComponent&) const = default;
};

struct MeshMaterialSlotItem {
  std::string name;
  std::string material;

  const std::string& id() const { return name; }
  bool operator==(const MeshMaterialSlotItem&) const = default;
};

void from_json(const Json& json, ComponentPropertyOption& out);
void from_json(const Json& json, ComponentProperty& out);
void from_json(const Json& json, UsdComponent& out);
void from_json(const Json& json, MeshMaterialSlotItem& out);
void to_json(OrderedJson& json, const ComponentPropertyOption& in);
void to_json(OrderedJson& json, const ComponentProperty& in);
void to_json(OrderedJson& json, const UsdComponent& in);
void to_json(OrderedJson& json, const MeshMaterialSlotItem& in);

}  // namespace tovel::editor

// Has to be visible wherever an option is used as a key of an unordered container, hence its place
// beside the type.
template <>
struct std::hash<tovel::editor::ComponentPropertyOption> {
  std::size_t operator()(const tovel::editor::ComponentPropertyOption& option) const noexcept;
};
