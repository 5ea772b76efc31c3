/*
 * Converts the project asset enums to text and back, and the project file records to JSON and
 * back. Both enums rely on tables indexed by enumerator value, so table order and declaration
 * order must agree. The JSON functions nest: an item may hold a descriptor, which holds settings
 * and diagnostics, and each of these has its own reader and writer. A reader and its writer name
 * the same keys in the same order.
 */
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

namespace {

// Slot i holds the text of the enumerator with value i, from prefab at 0 to animation at 7.
// Reordering one side alone would silently swap names, and a new enumerator needs its text here
// and a larger array size.
constexpr std::array<std::string_view, 8> kClassTypeTexts{"prefab", "mesh",   "material", "texture",
                                                           "sound",  "font",   "script",   "animation"};
// Paired by position in the same way: project 0, material 1, store 2.
constexpr std::array<std::string_view, 3> kSelectionKindTexts{"project", "material", "store"};

}  // namespace

// The index is not checked, so type must be a declared enumerator. The view points at a string
// literal and stays valid for the whole run.
std::string_view rawValue(ProjectAssetClassType type) { return kClassTypeTexts[static_cast<std::size_t>(type)]; }

// Searches the table and casts the slot back to the enum: "texture" is found at 3, which is
// ProjectAssetClassType::texture. Unknown or empty text gives nullopt.
std::optional<ProjectAssetClassType> projectAssetClassTypeFromRaw(std::string_view text) {
  for (std::size_t i = 0; i < kClassTypeTexts.size(); ++i) {
    if (kClassTypeTexts[i] == text) return static_cast<ProjectAssetClassType>(i);
  }
  return std::nullopt;
}

std::string_view rawValue(ProjectAssetSelectionKind kind) {
  return kSelectionKindTexts[static_cast<std::size_t>(kind)];
}

// Exact match without trimming: "store" is found at 2, while "Store" gives nullopt.
std::optional<ProjectAssetSelectionKind> projectAssetSelectionKindFromRaw(std::string_view text) {
  for (std::size_t i = 0; i < kSelectionKindTexts.size(); ++i) {
    if (kSelectionKindTexts[i] == text) return static_cast<ProjectAssetSelectionKind>(i);
  }
  return std::nullopt;
}

// All six fields are plain values with no absent state, so each is read as required.
void from_json(const Json& json, ProjectAssetDescriptorSetting& out) {
  const ObjectReader in(json);
  in.required("name", out.name);
  in.required("type", out.type);
  in.required("value", out.value);
  in.required("authoredLocally", out.authoredLocally);
  in.required("strongestLayerIdentifier", out.strongestLayerIdentifier);
  in.required("inheritedFromIdentifier", out.inheritedFromIdentifier);
}

void from_json(const Json& json, ProjectAssetDescriptorDiagnostic& out) {
  const ObjectReader in(json);
  in.required("code", out.code);
  in.required("message", out.message);
}

void from_json(const Json& json, ProjectAssetDescriptorInfo& out) {
  const ObjectReader in(json);
  in.required("identifier", out.identifier);
  in.required("uri", out.uri);
  in.required("assetType", out.assetType);
  in.required("abstract", out.abstract);
  in.required("runtimeEligible", out.runtimeEligible);
  in.required("base", out.base);
  in.required("baseIdentifier", out.baseIdentifier);
  in.required("lineage", out.lineage);
  in.required("source", out.source);
  // These three may be absent. An unset sourceAuthoredLocally is kept apart from false.
  in.optional("baseAssetPath", out.baseAssetPath);
  in.optional("sourceAssetPath", out.sourceAssetPath);
  in.optional("sourceAuthoredLocally", out.sourceAuthoredLocally);
  in.required("settings", out.settings);
  in.required("diagnostics", out.diagnostics);
}

// Four fields identify and place the file and are required; the rest is extra detail an item can
// lack.
void from_json(const Json& json, ProjectAssetItem& out) {
  const ObjectReader in(json);
  in.required("path", out.path);
  in.required("name", out.name);
  in.required("folder", out.folder);
  in.required("kind", out.kind);
  in.optional("cooked", out.cooked);
  in.optional("sceneClients", out.sceneClients);
  // The lengths of the two bounds lists are not checked here, so code that indexes them must do so
  // first.
  in.optional("boundsCenter", out.boundsCenter);
  in.optional("boundsDimensions", out.boundsDimensions);
  in.optional("runtimeAssetId", out.runtimeAssetId);
  in.optional("assetPath", out.assetPath);
  in.optional("contentHash", out.contentHash);
  in.optional("contentUrl", out.contentUrl);
  in.optional("sourceGeneration", out.sourceGeneration);
  in.optional("descriptor", out.descriptor);
}

void to_json(OrderedJson& json, const ProjectAssetDescriptorSetting& in) {
  ObjectWriter out(json);
  out.put("name", in.name);
  out.put("type", in.type);
  out.put("value", in.value);
  out.put("authoredLocally", in.authoredLocally);
  out.put("strongestLayerIdentifier", in.strongestLayerIdentifier);
  out.put("inheritedFromIdentifier", in.inheritedFromIdentifier);
}

void to_json(OrderedJson& json, const ProjectAssetDescriptorDiagnostic& in) {
  ObjectWriter out(json);
  out.put("code", in.code);
  out.put("message", in.message);
}

void to_json(OrderedJson& json, const ProjectAssetDescriptorInfo& in) {
  ObjectWriter out(json);
  out.put("identifier", in.identifier);
  out.put("uri", in.uri);
  out.put("assetType", in.assetType);
  out.put("abstract", in.abstract);
  out.put("runtimeEligible", in.runtimeEligible);
  out.put("base", in.base);
  out.put("baseIdentifier", in.baseIdentifier);
  out.put("lineage", in.lineage);
  out.put("source", in.source);
  out.put("baseAssetPath", in.baseAssetPath);
  out.put("sourceAssetPath", in.sourceAssetPath);
  out.put("sourceAuthoredLocally", in.sourceAuthoredLocally);
  out.put("settings", in.settings);
  out.put("diagnostics", in.diagnostics);
}

// Optional fields are handed to put as they are, without defaults, so absence is not turned into
// false, zero or an empty list here.
void to_json(OrderedJson& json, const ProjectAssetItem& in) {
  ObjectWriter out(json);
  out.put("path", in.path);
  out.put("name", in.name);
  out.put("folder", in.folder);
  out.put("kind", in.kind);
  out.put("cooked", in.cooked);
  out.put("sceneClients", in.sceneClients);
  out.put("boundsCenter", in.boundsCenter);
  out.put("boundsDimensions", in.boundsDimensions);
  out.put("runtimeAssetId", in.runtimeAssetId);
  out.put("assetPath", in.assetPath);
  out.put("contentHash", in.contentHash);
  out.put("contentUrl", in.contentUrl);
  out.put("sourceGeneration", in.sourceGeneration);
  out.put("descriptor", in.descriptor);
}

}  // namespace tovel::editor
