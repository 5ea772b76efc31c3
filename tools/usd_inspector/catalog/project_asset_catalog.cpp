/*
 * Finds a project's root folder and lists the usable files below it as asset records. The catalog
 * walks Assets and Scripts, keeps files whose extension maps to a kind, and derives name, asset
 * path and id from each file's stem. It then sorts the records and drops those with a repeated id,
 * so the result does not depend on directory order. The walk skips dot names and files whose real
 * location is outside the root.
 */
#include "tools/usd_inspector/catalog/project_asset_catalog.hpp"

#include "tools/usd_inspector/prim/ascii_case.hpp"
#include "tools/usd_inspector/prim/prim_name.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tovel {

namespace fs = std::filesystem;

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_with(std::string_view text, std::string_view suffix) {
    // The size test must come first: for a text shorter than the suffix the unsigned subtraction
    // would wrap and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void append_catalog_root(std::vector<ProjectAssetRecord>& records, const fs::path& root, const fs::path& folder,
                         bool scripts) {
    // Leaves out names ending in ".asset.usda", which would otherwise count as meshes through
    // their ".usda" extension. It also drops unknown kinds, so the records below have a known one.
    const auto listed = [&](const fs::path& file) {
        return !ends_with(file.filename().string(), ".asset.usda") && project_asset_kind(file, scripts) != AssetKind::unknown;
    };
    for (const fs::path& file : project_folder_files(root, folder, listed)) {
        const std::string stem = sanitize_prim_name(file.stem().string());
        ProjectAssetRecord record;
        record.kind = project_asset_kind(file, scripts);
        record.name = scripts ? "scripts." + stem : stem;
        // Only the stem enters the path, not the subfolder or extension. If sanitizing leaves the
        // stems alone, Assets/a/rock.fbx and Assets/b/rock.png both become
        // /World/TovelAssets/rock, and the id made from that path is the same. The "scripts_"
        // prefix keeps Scripts/door.lua apart from Assets/door.png.
        record.asset_path = "/World/TovelAssets/" + (scripts ? "scripts_" + stem : stem);
        record.id = make_stable_asset_id(record.asset_path);
        record.relative_path = file.lexically_relative(root).string();
        record.file_path = file.string();
        records.push_back(std::move(record));
    }
}

}  // namespace

// Resolves symbolic links and ".." on both sides before comparing, so a link under the root that
// leads elsewhere gives false. The paths need not exist in full; any error counts as outside.
bool resolves_inside(const fs::path& root, const fs::path& file) {
    std::error_code error;
    const fs::path real_root = fs::weakly_canonical(root, error);
    if (error) return false;
    const fs::path real_file = fs::weakly_canonical(file, error);
    if (error) return false;
    auto at = real_file.begin();
    // Compares whole components, not characters: for the root /p/game, the file /p/game2/a.png
    // fails at "game2", where a text prefix test would pass. The root itself counts as inside.
    for (const fs::path& part : real_root) {
        // A trailing separator on the root shows up as an empty last component, which would match
        // nothing in the file path.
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
    if (!fs::is_directory(folder, error)) return kept;
    // Links to folders are not followed (the iterator's default).
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    while (!error && it != end) {
        const fs::directory_entry& entry = *it;
        std::error_code status_error;
        if (entry.is_directory(status_error)) {
            // Must be called before the increment, which would otherwise descend into the folder.
            // The test on relative paths below rejects such files too; this saves walking them.
            if (entry.path().filename().string().starts_with('.')) it.disable_recursion_pending();
        } else if (entry.is_regular_file(status_error)) {
            const fs::path relative = entry.path().lexically_relative(root);
            // An empty relative path means the file could not be expressed relative to the root
            // and is treated as hidden. A folder outside the root gives parts such as "..", which
            // start with a dot and are rejected as well.
            bool hidden = relative.empty();
            for (const fs::path& part : relative) hidden = hidden || part.string().starts_with('.');
            // The cheap name tests run first, as resolves_inside has to query the file system for
            // each file.
            if (!hidden && keep(entry.path()) && resolves_inside(root, entry.path())) {
                kept.push_back(entry.path().lexically_normal());
            }
        }
        // An error here ends the loop, and the files collected so far are still returned, not an
        // exception.
        it.increment(error);
    }
    // Directory iteration has no specified order, so sorting makes the result repeatable.
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::optional<fs::path> find_project_files_root(const fs::path& path) {
    std::error_code error;
    fs::path current = fs::absolute(path, error);
    if (error) return std::nullopt;
    current = current.lexically_normal();
    // A file, or a path that does not exist, starts the search at its parent: /p/Assets/a.png
    // tries /p/Assets, then /p. The nearest project.json wins when projects are nested.
    if (!fs::is_directory(current, error)) current = current.parent_path();
    while (!current.empty()) {
        if (fs::is_regular_file(current / "project.json", error)) return current;
        const fs::path parent = current.parent_path();
        // The parent of the file system root is the root itself; without this test the loop would
        // not end.
        if (parent == current) return std::nullopt;
        current = parent;
    }
    return std::nullopt;
}

AssetKind project_asset_kind(const fs::path& path, bool scripts) {
    // Lowercasing lets "Rock.FBX" match ".fbx". Only the last extension counts, and the table
    // entries must be lowercase with their dot.
    const std::string extension = ascii_lowercase(path.extension().string());
    // The flag selects the rule set: under Scripts only ".lua" counts, while under Assets a ".lua"
    // file is unknown because the table has no row for it.
    if (scripts) return extension == ".lua" ? AssetKind::script : AssetKind::unknown;
    struct Row {
        std::string_view extension;
        AssetKind kind;
    };
    static constexpr std::array<Row, 32> kRows{{
        {".fbx", AssetKind::mesh},       {".obj", AssetKind::mesh},       {".gltf", AssetKind::mesh},
        {".glb", AssetKind::mesh},       {".usd", AssetKind::mesh},       {".usda", AssetKind::mesh},
        {".usdc", AssetKind::mesh},      {".usdz", AssetKind::mesh},      {".wav", AssetKind::sound},
        {".mp3", AssetKind::sound},      {".aif", AssetKind::sound},      {".aiff", AssetKind::sound},
        {".flac", AssetKind::sound},     {".ogg", AssetKind::sound},      {".m4a", AssetKind::sound},
        {".jpg", AssetKind::texture},    {".jpeg", AssetKind::texture},   {".png", AssetKind::texture},
        {".tga", AssetKind::texture},    {".tif", AssetKind::texture},    {".tiff", AssetKind::texture},
        {".exr", AssetKind::texture},    {".hdr", AssetKind::texture},    {".bmp", AssetKind::texture},
        {".gif", AssetKind::texture},    {".webp", AssetKind::texture},   {".anim", AssetKind::animation},
        {".bvh", AssetKind::animation},  {".mat", AssetKind::material},   {".material", AssetKind::material},
        {".ttf", AssetKind::font},       {".otf", AssetKind::font},
    }};
    for (const Row& row : kRows) {
        if (row.extension == extension) return row.kind;
    }
    return AssetKind::unknown;
}

std::vector<ProjectAssetRecord> list_project_asset_catalog(const fs::path& project_folder) {
    // Made absolute and normalized so that the relative paths computed during the walk have a
    // clean base. This overload of absolute throws on failure, unlike the error-code calls above.
    const fs::path root = fs::absolute(project_folder).lexically_normal();
    std::vector<ProjectAssetRecord> records;
    append_catalog_root(records, root, root / "Assets", false);
    append_catalog_root(records, root, root / "Scripts", true);
    std::sort(records.begin(), records.end(), [](const ProjectAssetRecord& a, const ProjectAssetRecord& b) {
        // The second key decides which of several files with one asset path survives below:
        // Assets/rock.fbx sorts before Assets/rock.png, so the mesh is kept.
        if (a.asset_path != b.asset_path) return a.asset_path < b.asset_path;
        return a.relative_path < b.relative_path;
    });
    std::unordered_set<std::uint64_t> seen;
    std::vector<ProjectAssetRecord> unique;
    for (ProjectAssetRecord& record : records) {
        // The first record of each id is moved out and later ones are dropped. The id is read
        // before the move, and the emptied records are not used again.
        if (seen.insert(record.id.value).second) unique.push_back(std::move(record));
    }
    return unique;
}

}  // namespace tovel
