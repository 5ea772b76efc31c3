/*
 * Walks the two catalog folders, turns the accepted files into records and reduces them to one
 * record per id. A file must pass the name and extension test, have no hidden component in its
 * path and still lie in the project once links are resolved. Asset paths are built from the file
 * stem without its folder, so files of equal stem compete for one id, and the sort before the
 * reduction decides which one stays. The walk reports trouble through error codes and keeps what
 * it has found so far.
 */
#include "pipeline/catalog/project_asset_catalog.hpp"

#include "libs/base/asset_file_kind.hpp"

#include "pipeline/prim/prim_name.hpp"

#include <algorithm>
#include <unordered_set>

namespace tovel {

namespace fs = std::filesystem;

namespace {

// The size test must come first: for a shorter text the subtraction would wrap around and `substr`
// would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Subfolders leave no trace in the name or asset path: "Scripts/ai/Patrol.lua" becomes
// "scripts.Patrol" at "/World/TovelAssets/scripts_Patrol", given a stem that needs no sanitising.
// The path uses an underscore because a dot is not legal in a USD prim name.
void append_catalog_root(std::vector<ProjectAssetRecord>& records, const fs::path& root, const fs::path& folder,
                         bool scripts) {
    const auto listed = [&](const fs::path& file) {
        // Files ending in ".asset.usda" are left out whatever kind their extension gives.
        return !ends_with(file.filename().string(), ".asset.usda") && project_asset_kind(file, scripts) != AssetKind::unknown;
    };
    for (const fs::path& file : project_folder_files(root, folder, listed)) {
        const std::string stem = asset_prim_name(file.stem().string());
        ProjectAssetRecord record;
        record.kind = project_asset_kind(file, scripts);
        record.name = scripts ? "scripts." + stem : stem;
        record.asset_path = "/World/TovelAssets/" + (scripts ? "scripts_" + stem : stem);
        record.id = make_stable_asset_id(record.asset_path);
        record.relative_path = file.lexically_relative(root).string();
        record.file_path = file.string();
        records.push_back(std::move(record));
    }
}

}  // namespace

// Compares whole components, so "/work/game2/a.png" is not inside "/work/game" although the text
// begins the same. The root counts as inside itself, and a path that cannot be resolved counts as
// outside.
bool resolves_inside(const fs::path& root, const fs::path& file) {
    std::error_code error;
    const fs::path real_root = fs::weakly_canonical(root, error);
    if (error) return false;
    const fs::path real_file = fs::weakly_canonical(file, error);
    if (error) return false;
    auto at = real_file.begin();
    for (const fs::path& part : real_root) {
        // A root written with a trailing slash ends in an empty component, which would match
        // nothing in the file's path.
        if (part.empty()) continue;
        if (at == real_file.end() || *at != part) return false;
        ++at;
    }
    return true;
}

std::vector<fs::path> project_folder_files(const fs::path& root, const fs::path& folder,
                                           const std::function<bool(const fs::path&)>& keep) {
    std::vector<fs::path> kept;
    std::error_code error;
    // A project without this folder gives an empty list rather than an error.
    if (!fs::is_directory(folder, error)) return kept;
    // Links to folders are not followed (the iterator's default).
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    while (!error && it != end) {
        const fs::directory_entry& entry = *it;
        std::error_code status_error;
        if (entry.is_directory(status_error)) {
            // Has to happen before the increment below, which is the step that would enter the
            // folder.
            if (entry.path().filename().string().starts_with('.')) it.disable_recursion_pending();
        } else if (entry.is_regular_file(status_error)) {
            const fs::path relative = entry.path().lexically_relative(root);
            // An empty relative path means none could be formed, and the file is dropped. The test
            // for a leading dot also catches "..", so a file outside the root is dropped too.
            bool hidden = relative.empty();
            for (const fs::path& part : relative) hidden = hidden || part.string().starts_with('.');
            // The link check touches the disk and therefore runs last, on files that passed the
            // cheaper tests.
            if (!hidden && keep(entry.path()) && resolves_inside(root, entry.path())) {
                kept.push_back(entry.path().lexically_normal());
            }
        }
        it.increment(error);
    }
    // Directory iteration has no specified order; sorting makes repeated scans agree.
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::optional<fs::path> find_project_files_root(const fs::path& path) {
    std::error_code error;
    fs::path current = fs::absolute(path, error);
    if (error) return std::nullopt;
    current = current.lexically_normal();
    // A file, or a path that does not exist, starts the search at its parent folder.
    if (!fs::is_directory(current, error)) current = current.parent_path();
    while (!current.empty()) {
        if (fs::is_regular_file(current / "project.json", error)) return current;
        const fs::path parent = current.parent_path();
        // The top folder is its own parent, so without this test the loop would not end.
        if (parent == current) return std::nullopt;
        current = parent;
    }
    return std::nullopt;
}

AssetKind project_asset_kind(const fs::path& path, bool scripts) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    const AssetFileKind kind = asset_file_kind(extension);
    if (scripts) return kind == AssetFileKind::script ? AssetKind::script : AssetKind::unknown;
    // Several file kinds fold into one asset kind here. A new file kind needs its own case, or it
    // falls through to the last return and stays unlisted.
    switch (kind) {
        case AssetFileKind::usd_layer:
        case AssetFileKind::usd_package:
        case AssetFileKind::mesh: return AssetKind::mesh;
        case AssetFileKind::image: return AssetKind::texture;
        case AssetFileKind::audio: return AssetKind::sound;
        case AssetFileKind::animation: return AssetKind::animation;
        case AssetFileKind::material: return AssetKind::material;
        case AssetFileKind::font: return AssetKind::font;
        // The catalog cooks none of these: the editor's material documents,
        // scripts outside Scripts, data files and the rest.
        case AssetFileKind::tovel_material:
        case AssetFileKind::script:
        case AssetFileKind::data:
        case AssetFileKind::other: return AssetKind::unknown;
    }
    return AssetKind::unknown;
}

std::vector<ProjectAssetRecord> list_project_asset_catalog(const fs::path& project_folder) {
    const fs::path root = fs::absolute(project_folder).lexically_normal();
    std::vector<ProjectAssetRecord> records;
    append_catalog_root(records, root, root / "Assets", false);
    append_catalog_root(records, root, root / "Scripts", true);
    // The second key settles ties: "Assets/A/Crate.fbx" and "Assets/B/Crate.fbx" share
    // "/World/TovelAssets/Crate", and the one under A comes first and survives the reduction
    // below.
    std::sort(records.begin(), records.end(), [](const ProjectAssetRecord& a, const ProjectAssetRecord& b) {
        if (a.asset_path != b.asset_path) return a.asset_path < b.asset_path;
        return a.relative_path < b.relative_path;
    });
    std::unordered_set<std::uint64_t> seen;
    std::vector<ProjectAssetRecord> unique;
    for (ProjectAssetRecord& record : records) {
        if (seen.insert(record.id.value).second) unique.push_back(std::move(record));
    }
    return unique;
}

}  // namespace tovel
