#pragma once

// The asset-class descriptor catalog: every asset-class layer of a project
// (a ".usd", ".usda" or ".usdc" layer under "Assets" or "Scripts" whose
// custom layer data says "tovel:schema" = "assetClass"), composed with its
// one optional base class and checked. A pure function of what is on disk:
// nothing is cached, nothing written, and every problem of a class is a
// diagnostic in its record, never an exception.

#include "engine/core/artifacts/derived_artifact.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// Numbered as stored; the names are what clients match on.
enum class AssetDescriptorDiagnosticCode : std::int32_t {
    InvalidLayer = 0,
    MissingSchema = 1,  // no check emits it
    UnsupportedSchemaVersion = 2,
    MissingDefaultPrim = 3,
    MissingAssetInfo = 4,
    MissingAssetType = 5,
    InvalidRootType = 6,
    MultipleBases = 7,
    MissingBase = 8,
    BaseTypeMismatch = 9,
    InheritanceCycle = 10,
    ConcreteSourceMissing = 11,
    AbstractUsage = 12,  // no check emits it
    OrphanedOverride = 13,
};

// "assetClass.<name>"; any value outside 1..13 is "assetClass.invalidLayer".
[[nodiscard]] std::string_view asset_descriptor_diagnostic_code_name(AssetDescriptorDiagnosticCode code);

struct AssetDescriptorDiagnostic {
    AssetDescriptorDiagnosticCode code = AssetDescriptorDiagnosticCode::InvalidLayer;
    std::string message;
};

// One import or material setting of a class, as composed.
struct AssetDescriptorSetting {
    std::string name;
    std::string type;   // the USD value type name
    std::string value;  // the composed value as text
    bool authored_locally = false;
    std::string strongest_layer_identifier;
    std::string inherited_from_identifier;  // the catalog class holding the value, when inherited
};

struct AssetDescriptorRecord {
    std::string identifier;     // resolver identifier of the class file; the key of find
    std::string relative_path;  // from the project root, "/" separators; the sort key
    std::string physical_path;  // canonical path of the file
    std::string default_prim_path;
    std::string asset_name;
    std::string asset_type;
    std::string root_type_name;
    AssetKind kind = AssetKind::unknown;
    std::string source_asset_path;
    std::string source_resolved_path;
    std::string source_project_path;
    bool source_authored_locally = false;
    bool abstract = false;
    std::optional<std::string> base_identifier;
    std::string base_asset_path;
    std::string base_project_path;
    std::vector<std::string> lineage;  // most distant ancestor first
    std::map<std::string, AssetDescriptorSetting> settings;
    std::vector<AssetDescriptorDiagnostic> diagnostics;  // sorted by code name

    // Not abstract, no diagnostic and a known kind.
    [[nodiscard]] bool valid_for_runtime() const;
    [[nodiscard]] bool has_diagnostic(AssetDescriptorDiagnosticCode code) const;
};

struct AssetDescriptorCatalog {
    std::vector<AssetDescriptorRecord> records;  // by relative_path

    // The first record with that identifier, or null.
    [[nodiscard]] const AssetDescriptorRecord* find(std::string_view identifier) const;
};

// Scans `project_root` (the folder holding "project.json") again on every call.
[[nodiscard]] AssetDescriptorCatalog list_asset_descriptor_catalog(const std::filesystem::path& project_root);

// How the class's asset is cooked: its type, its source and the settings
// that change the cook, in name order.
[[nodiscard]] std::string asset_descriptor_cook_recipe_key(const AssetDescriptorRecord& record);

}  // namespace tovel
