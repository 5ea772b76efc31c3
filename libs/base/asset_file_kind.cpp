/*
 * Turns a file extension or a whole path into a file kind, and a kind into the word shown for it.
 * A path is cut to the extension of its last component, which is lower-cased and looked up in one
 * constant table; a switch then maps the kind to its word. The words are string literals, so the
 * returned views stay valid.
 */
#include "libs/base/asset_file_kind.hpp"

#include <array>
#include <string>

namespace tovel {

namespace {

struct Row {
    std::string_view extension;
    AssetFileKind kind;
};

// Extensions here must be lower case and without a dot, because the lookup lower-cases the query
// and compares whole strings; a row longer than kLongest could never match.
constexpr std::array<Row, 35> kRows{{
    {"usd", AssetFileKind::usd_layer},       {"usda", AssetFileKind::usd_layer},
    {"usdz", AssetFileKind::usd_package},
    {"jpg", AssetFileKind::image},           {"jpeg", AssetFileKind::image},
    {"png", AssetFileKind::image},           {"tga", AssetFileKind::image},
    {"tif", AssetFileKind::image},           {"tiff", AssetFileKind::image},
    {"exr", AssetFileKind::image},           {"hdr", AssetFileKind::image},
    {"bmp", AssetFileKind::image},           {"gif", AssetFileKind::image},
    {"webp", AssetFileKind::image},
    {"wav", AssetFileKind::audio},           {"mp3", AssetFileKind::audio},
    {"aif", AssetFileKind::audio},           {"aiff", AssetFileKind::audio},
    {"flac", AssetFileKind::audio},          {"ogg", AssetFileKind::audio},
    {"m4a", AssetFileKind::audio},
    {"fbx", AssetFileKind::mesh},            {"obj", AssetFileKind::mesh},
    {"gltf", AssetFileKind::mesh},           {"glb", AssetFileKind::mesh},
    {"usdc", AssetFileKind::mesh},
    {"mat", AssetFileKind::material},        {"material", AssetFileKind::material},
    {"tovelmaterial", AssetFileKind::tovel_material},
    {"anim", AssetFileKind::animation},      {"bvh", AssetFileKind::animation},
    {"ttf", AssetFileKind::font},            {"otf", AssetFileKind::font},
    {"lua", AssetFileKind::script},
    {"json", AssetFileKind::data},
}};

}  // namespace

AssetFileKind asset_file_kind(std::string_view extension) {
    // No row is longer than this; a longer extension is "other" without
    // copying it.
    constexpr std::size_t kLongest = 13;
    if (extension.empty() || extension.size() > kLongest) return AssetFileKind::other;
    std::string lowered(extension);
    for (char& c : lowered) {
        // Only ASCII letters change, whatever the locale; other bytes stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Row& row : kRows) {
        if (row.extension == lowered) return row.kind;
    }
    return AssetFileKind::other;
}

std::string_view project_file_kind_word(std::string_view path) {
    // The folder part goes first, so a dot in a folder name is not taken for an extension:
    // v1.2/readme gives File.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the part after the last dot counts: a.tar.PNG gives Image, while a name ending in a dot
    // yields an empty extension and gives File.
    return asset_file_kind_word(asset_file_kind(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1)));
}

std::string_view asset_file_kind_word(AssetFileKind kind) {
    switch (kind) {
        case AssetFileKind::usd_layer: return "USD";
        case AssetFileKind::usd_package: return "USDZ";
        case AssetFileKind::image: return "Image";
        case AssetFileKind::audio: return "Audio";
        case AssetFileKind::mesh: return "Mesh";
        case AssetFileKind::material:
        case AssetFileKind::tovel_material: return "Material";
        case AssetFileKind::animation: return "Animation";
        case AssetFileKind::font: return "Font";
        case AssetFileKind::script: return "Script";
        case AssetFileKind::data: return "Data";
        case AssetFileKind::other: return "File";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "File";
}

}  // namespace tovel
