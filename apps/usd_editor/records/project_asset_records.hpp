/*
 * Defines plain value records that compare field by field, and two enums with text forms.
 * ProjectAssetItem is the centre: it may carry a descriptor, and ProjectAssetPresentationRecord
 * sets it beside matching stage and store records. Enumerator values index the text tables and the
 * hashes go through that text, so the enums, their tables and kAllProjectAssetClassTypes have to
 * change together.
 */
#pragma once

// One project file as the project browser lists it, with the class descriptor
// of an asset class, and the editor-side records that name and present
// project assets.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

struct ProjectAssetDescriptorSetting {
  std::string name;
  std::string type;
  std::string value;
  bool authoredLocally = false;
  std::string strongestLayerIdentifier;
  std::string inheritedFromIdentifier;

  // The name is the identity, so two settings of one name in a descriptor share an id.
  const std::string& id() const { return name; }
  bool operator==(const ProjectAssetDescriptorSetting&) const = default;
};

struct ProjectAssetDescriptorDiagnostic {
  std::string code;
  std::string message;

  // Two diagnostics with one code share an id even when their messages differ; operator== still
  // tells them apart.
  const std::string& id() const { return code; }
  bool operator==(const ProjectAssetDescriptorDiagnostic&) const = default;
};

// The optional members can be unset on their own, so having a baseAssetPath says nothing about
// sourceAssetPath.
struct ProjectAssetDescriptorInfo {
  std::string identifier;
  std::string uri;
  std::string assetType;
  bool abstract = false;
  bool runtimeEligible = false;
  std::string base;
  std::string baseIdentifier;
  std::vector<std::string> lineage;
  std::string source;
  std::optional<std::string> baseAssetPath;
  std::optional<std::string> sourceAssetPath;
  std::optional<bool> sourceAuthoredLocally;
  std::vector<ProjectAssetDescriptorSetting> settings;
  std::vector<ProjectAssetDescriptorDiagnostic> diagnostics;

  bool operator==(const ProjectAssetDescriptorInfo&) const = default;
};

struct ProjectAssetItem {
  std::string path;
  std::string name;
  std::string folder;
  std::string kind;
  std::optional<bool> cooked;
  // An absent list and an empty one are different values and compare unequal.
  std::optional<std::vector<SceneClientSummary>> sceneClients;
  std::optional<std::vector<double>> boundsCenter;
  std::optional<std::vector<double>> boundsDimensions;
  // Kept as a 64-bit integer, like contentHash; passing either through a double would round many
  // values above 2^53.
  std::optional<std::uint64_t> runtimeAssetId;
  std::optional<std::string> assetPath;
  std::optional<std::uint64_t> contentHash;
  std::optional<std::string> contentUrl;
  std::optional<std::string> sourceGeneration;
  std::optional<ProjectAssetDescriptorInfo> descriptor;

  // The path alone is the identity, while operator== compares every field: an item whose
  // contentHash changed keeps its id but is unequal to its earlier copy.
  const std::string& id() const { return path; }
  bool operator==(const ProjectAssetItem&) const = default;
};

// Iteration order is the order the project browser lists the classes in.
enum class ProjectAssetClassType { prefab, mesh, material, texture, sound, font, script, animation };

// Written out by hand, so a new class must be added here and the size raised. Raising the size
// alone still compiles and fills the spare slot with value 0, a second prefab.
inline constexpr std::array<ProjectAssetClassType, 8> kAllProjectAssetClassTypes{
    ProjectAssetClassType::prefab, ProjectAssetClassType::mesh,   ProjectAssetClassType::material,
    ProjectAssetClassType::texture, ProjectAssetClassType::sound, ProjectAssetClassType::font,
    ProjectAssetClassType::script, ProjectAssetClassType::animation};

std::string_view rawValue(ProjectAssetClassType type);
// Exact and case-sensitive.
std::optional<ProjectAssetClassType> projectAssetClassTypeFromRaw(std::string_view text);

// The declaration order gives the index into the text table, so a new kind goes in the same place
// in both.
enum class ProjectAssetSelectionKind { project, material, store };

std::string_view rawValue(ProjectAssetSelectionKind kind);
std::optional<ProjectAssetSelectionKind> projectAssetSelectionKindFromRaw(std::string_view text);

// The kind is part of the identity: one key under material and under store makes two selections.
// The default is project with an empty key.
struct ProjectAssetSelection {
  ProjectAssetSelectionKind kind = ProjectAssetSelectionKind::project;
  std::string key;

  bool operator==(const ProjectAssetSelection&) const = default;
};

// The project file is always there; each of the other three may be missing independently. Equality
// covers all four in full.
struct ProjectAssetPresentationRecord {
  ProjectAssetItem asset;
  std::optional<UsdAsset> stageAsset;
  std::optional<UsdAsset> storeLinkedAsset;
  std::optional<StoreCatalogItem> storeItem;

  bool operator==(const ProjectAssetPresentationRecord&) const = default;
};

// A default status is inactive, with progress 0.0 and empty texts. The record itself neither
// limits progress nor ties it to active.
struct ProjectAssetImportStatus {
  std::string label;
  std::string detail;
  double progress = 0.0;
  bool active = false;
  std::string tone;

  bool operator==(const ProjectAssetImportStatus&) const = default;
};

void from_json(const Json& json, ProjectAssetDescriptorSetting& out);
void from_json(const Json& json, ProjectAssetDescriptorDiagnostic& out);
void from_json(const Json& json, ProjectAssetDescriptorInfo& out);
void from_json(const Json& json, ProjectAssetItem& out);
void to_json(OrderedJson& json, const ProjectAssetDescriptorSetting& in);
void to_json(OrderedJson& json, const ProjectAssetDescriptorDiagnostic& in);
void to_json(OrderedJson& json, const ProjectAssetDescriptorInfo& in);
void to_json(OrderedJson& json, const ProjectAssetItem& in);

}  // namespace tovel::editor

template <>
struct std::hash<tovel::editor::ProjectAssetClassType> {
  // Hashes the text rather than the number, so type must be valid for the unchecked lookup in
  // rawValue.
  std::size_t operator()(tovel::editor::ProjectAssetClassType type) const noexcept {
    return std::hash<std::string_view>{}(tovel::editor::rawValue(type));
  }
};

template <>
struct std::hash<tovel::editor::ProjectAssetSelection> {
  // Uses both kind and key, the two fields operator== compares, so equal selections hash alike.
  std::size_t operator()(const tovel::editor::ProjectAssetSelection& selection) const noexcept {
    const std::size_t kind = std::hash<std::string_view>{}(tovel::editor::rawValue(selection.kind));
    // The kind's hash is mixed in three times. If it were 8, the shifts would give 512 and 2, so
    // 514 joins the key's hash and the constant before the xor with 8. Overflow wraps, as unsigned
    // arithmetic allows.
    return kind ^ (std::hash<std::string>{}(selection.key) + 0x9e3779b97f4a7c15ULL + (kind << 6) + (kind >> 2));
  }
};
