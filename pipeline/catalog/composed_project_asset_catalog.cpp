/*
 * Builds one sorted asset list out of two inputs, the class records and the file records of the
 * same project. The class loop runs first and notes which paths it has used up: the class layers
 * themselves and the source files that classes take over. The file loop then adds a plain record
 * for what is left, so it depends on the class loop having finished. Paths from both inputs are
 * compared after the same normalisation. A final sort by asset path fixes the order that lookups
 * and the run-time list rely on.
 */
#include "pipeline/catalog/composed_project_asset_catalog.hpp"

#include "project/file_identities.hpp"
#include "pipeline/prim/prim_name.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tovel {

namespace fs = std::filesystem;

namespace {

// Works on the text alone, so "Assets/./Props/../Crate.fbx" and "Assets/Crate.fbx" give one key
// while links and letter case stay as they are. Each key put into or looked up in the path sets
// and the file index has to pass through here, or equal paths would miss each other.
std::string normal_relative(const std::string& relative) { return fs::path(relative).lexically_normal().string(); }

// A file without a hash still yields an identity, with "missing" in place of the hash, so the
// identity changes once the file can be hashed.
std::string content_identity(const std::string& file) {
    return project_file_content_hash(file).value_or("missing");
}

// One component of a prim path made from a file or prim name; the USD
// extensions are dropped exactly as spelled (a ".USDA" stays in the name).
std::string sanitize_path_component(std::string text) {
    // "Crate.usda" loses its five-character extension and goes on as "Crate", while "Crate.v2" is
    // passed on whole.
    const std::string extension = fs::path(text).extension().string();
    if (extension == ".usd" || extension == ".usda" || extension == ".usdc") {
        text.resize(text.size() - extension.size());
    }
    return asset_prim_name(text);
}

// Keeps the folders, unlike the path of a plain file: "Assets/Props/Crate.usda" with default prim
// "/Box" becomes "/World/TovelAssets/Classes/Assets/Props/Crate/Box" when the prim naming leaves
// those words unchanged. Without a default prim the last component is left off.
std::string class_asset_path(const AssetDescriptorRecord& record) {
    std::string path = "/World/TovelAssets/Classes";
    for (const fs::path& part : fs::path(record.relative_path)) path += "/" + sanitize_path_component(part.string());
    const std::string prim_name = record.default_prim_path.empty()
                                      ? std::string()
                                      : fs::path(record.default_prim_path).filename().string();
    if (!prim_name.empty()) path += "/" + sanitize_path_component(prim_name);
    return path;
}

// Joins identifier and content hash of the ancestors in lineage order, then of the class, as in
// "asset-class-composition-v1|base:h1|derived:h2". An edit to a base layer therefore changes the
// identity of the classes derived from it. Ancestors the catalog does not hold are skipped.
std::string composition_identity(const AssetDescriptorRecord& record, const AssetDescriptorCatalog& classes) {
    std::string identity = "asset-class-composition-v1";
    for (const std::string& ancestor : record.lineage) {
        if (const AssetDescriptorRecord* found = classes.find(ancestor)) {
            identity += "|" + found->identifier + ":" + content_identity(found->physical_path);
        }
    }
    return identity + "|" + record.identifier + ":" + content_identity(record.physical_path);
}

// The setting counts for meshes alone, and its value must be exactly "true"; an absent setting
// means single-sided.
bool is_double_sided(const AssetDescriptorRecord& record) {
    if (record.asset_type != "mesh") return false;
    const auto found = record.settings.find("tovel:import:doubleSided");
    return found != record.settings.end() && found->second.value == "true";
}

}  // namespace

// The pointer refers into `records`, so it goes stale when that vector is changed or the catalog
// is destroyed.
const ComposedProjectAssetRecord* ComposedProjectAssetCatalog::find_by_asset_path(std::string_view asset_path) const {
    for (const ComposedProjectAssetRecord& record : records) {
        if (record.asset_path == asset_path) return &record;
    }
    return nullptr;
}

std::vector<ComposedProjectAssetRecord> ComposedProjectAssetCatalog::runtime_assets() const {
    std::vector<ComposedProjectAssetRecord> result;
    for (const ComposedProjectAssetRecord& record : records) {
        if (record.runtime_eligible) result.push_back(record);
    }
    return result;
}

ComposedProjectAssetCatalog compose_project_asset_catalog(const fs::path& project_root,
                                                          const AssetDescriptorCatalog& classes) {
    const std::vector<ProjectAssetRecord> files = list_project_asset_catalog(project_root);
    std::unordered_map<std::string, std::size_t> file_index;
    // Maps a normalised path to a position in `files`, which must keep its order while the map is
    // in use.
    for (std::size_t i = 0; i < files.size(); ++i) file_index.try_emplace(normal_relative(files[i].relative_path), i);
    std::unordered_set<std::string> class_layer_paths;
    std::unordered_set<std::string> consumed_paths;

    ComposedProjectAssetCatalog catalog;
    for (const AssetDescriptorRecord& asset_class : classes.records) {
        class_layer_paths.insert(normal_relative(asset_class.relative_path));
        ComposedProjectAssetRecord record;
        // An inherited source does not count here. Otherwise each derived class would claim its
        // base's source file, and with it the same asset path and id.
        const auto source_file = asset_class.source_authored_locally && !asset_class.source_project_path.empty()
                                     ? file_index.find(normal_relative(asset_class.source_project_path))
                                     : file_index.end();
        if (source_file != file_index.end()) {
            // Assigns just the base part of the record, so id, asset path and file paths come from
            // the source file and references to that file now reach the class. The class then
            // overrides the kind, and the name if it has one.
            static_cast<ProjectAssetRecord&>(record) = files[source_file->second];
            record.kind = asset_class.kind;
            if (!asset_class.asset_name.empty()) record.name = asset_class.asset_name;
            consumed_paths.insert(source_file->first);
        } else {
            // With no listed source of its own, the class gets a path of its own and stands on its
            // layer file. The id is derived from the path, so the path must be set first.
            record.asset_path = class_asset_path(asset_class);
            record.id = make_stable_asset_id(record.asset_path);
            record.kind = asset_class.kind;
            record.name = asset_class.asset_name;
            record.relative_path = asset_class.relative_path;
            record.file_path = asset_class.physical_path;
        }
        record.descriptor_path = asset_class.relative_path;
        record.descriptor_identifier = asset_class.identifier;
        record.source_asset_path = asset_class.source_asset_path;
        record.base_identifier = asset_class.base_identifier.value_or("");
        record.lineage = asset_class.lineage;
        record.composition_identity = composition_identity(asset_class, classes);
        record.cook_recipe_key = asset_descriptor_cook_recipe_key(asset_class);
        record.is_asset_class = true;
        record.abstract = asset_class.abstract;
        record.double_sided = is_double_sided(asset_class);
        // Abstract or faulty classes stay in the list with their diagnostics; this flag is what
        // keeps them out of `runtime_assets`.
        record.runtime_eligible = asset_class.valid_for_runtime();
        record.diagnostics = asset_class.diagnostics;
        catalog.records.push_back(std::move(record));
    }
    for (const ProjectAssetRecord& file : files) {
        const std::string key = normal_relative(file.relative_path);
        // A class layer can also turn up in the file list through its USD extension, and a
        // taken-over source already has its record, so both are passed over.
        if (consumed_paths.contains(key) || class_layer_paths.contains(key)) continue;
        ComposedProjectAssetRecord record;
        static_cast<ProjectAssetRecord&>(record) = file;
        record.runtime_eligible = true;
        catalog.records.push_back(std::move(record));
    }
    // Stability matters for equal asset paths: class records were added before plain files and
    // stay ahead of them, so `find_by_asset_path` returns the class.
    std::stable_sort(catalog.records.begin(), catalog.records.end(),
                     [](const ComposedProjectAssetRecord& a, const ComposedProjectAssetRecord& b) {
                         return a.asset_path < b.asset_path;
                     });
    return catalog;
}

ComposedProjectAssetCatalog list_composed_project_asset_catalog(const fs::path& project_root) {
    // The class scan ends before the file scan inside the call begins, so a change on disk between
    // the two is seen by the second alone.
    return compose_project_asset_catalog(project_root, list_asset_descriptor_catalog(project_root));
}

}  // namespace tovel
