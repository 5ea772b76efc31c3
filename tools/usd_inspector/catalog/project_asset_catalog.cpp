#include "tools/usd_inspector/catalog/project_asset_catalog.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tovel {

namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Files of one catalog folder, in path order (component by component).
std::vector<fs::path> catalog_files(const fs::path& root, const fs::path& folder, bool scripts) {
    std::vector<fs::path> kept;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return kept;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    while (!error && it != end) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code status_error;
        if (entry.is_directory(status_error)) {
            if (!name.empty() && name.front() == '.') it.disable_recursion_pending();
        } else if (entry.is_regular_file(status_error) && !ends_with(name, ".asset.usda")) {
            const fs::path relative = entry.path().lexically_relative(root);
            bool hidden = relative.empty();
            for (const fs::path& part : relative) hidden = hidden || part.string().starts_with('.');
            if (!hidden && project_asset_kind(entry.path(), scripts) != AssetKind::unknown) {
                kept.push_back(entry.path().lexically_normal());
            }
        }
        it.increment(error);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

void append_catalog_root(std::vector<ProjectAssetRecord>& records, const fs::path& root, const fs::path& folder,
                         bool scripts) {
    for (const fs::path& file : catalog_files(root, folder, scripts)) {
        const std::string stem = sanitize_asset_name(file.stem().string());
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

std::optional<fs::path> find_project_files_root(const fs::path& path) {
    std::error_code error;
    fs::path current = fs::absolute(path, error);
    if (error) return std::nullopt;
    current = current.lexically_normal();
    if (!fs::is_directory(current, error)) current = current.parent_path();
    while (!current.empty()) {
        if (fs::is_regular_file(current / "project.json", error)) return current;
        const fs::path parent = current.parent_path();
        if (parent == current) return std::nullopt;
        current = parent;
    }
    return std::nullopt;
}

AssetKind project_asset_kind(const fs::path& path, bool scripts) {
    const std::string extension = lower_ascii(path.extension().string());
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

std::string sanitize_asset_name(std::string_view text) {
    if (text.empty()) return "Asset";
    std::string name(text);
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '_';
        if (!keep) c = '_';
    }
    if (is_ascii_digit(name.front())) name.insert(name.begin(), '_');
    return name;
}

std::vector<ProjectAssetRecord> list_project_asset_catalog(const fs::path& project_folder) {
    const fs::path root = fs::absolute(project_folder).lexically_normal();
    std::vector<ProjectAssetRecord> records;
    append_catalog_root(records, root, root / "Assets", false);
    append_catalog_root(records, root, root / "Scripts", true);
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
