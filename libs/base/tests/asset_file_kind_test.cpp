/*
 * Runs asset_file_kind over a table of extensions in mixed case, the empty one and near misses
 * included, and compares the kind for each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/base/asset_file_kind.hpp"

namespace tovel {
namespace {

TEST(AssetFileKind, ExtensionsInAnyCase) {
    struct Case {
        const char* extension;
        AssetFileKind kind;
    };
    // The last rows fix that the whole extension has to match, without its dot: ".png", "png "
    // with a trailing space and "us", a mere beginning of "usd", all give other.
    const std::vector<Case> cases{
        {"usd", AssetFileKind::usd_layer},     {"USDA", AssetFileKind::usd_layer},
        {"UsdZ", AssetFileKind::usd_package},  {"usdc", AssetFileKind::mesh},
        {"glb", AssetFileKind::mesh},          {"FBX", AssetFileKind::mesh},
        {"webp", AssetFileKind::image},        {"Tiff", AssetFileKind::image},
        {"m4a", AssetFileKind::audio},         {"FLAC", AssetFileKind::audio},
        {"material", AssetFileKind::material}, {"TovelMaterial", AssetFileKind::tovel_material},
        {"bvh", AssetFileKind::animation},     {"otf", AssetFileKind::font},
        {"LUA", AssetFileKind::script},        {"json", AssetFileKind::data},
        {"", AssetFileKind::other},            {"txt", AssetFileKind::other},
        {".png", AssetFileKind::other},        {"png ", AssetFileKind::other},
        {"tovelmaterials", AssetFileKind::other}, {"us", AssetFileKind::other},
    };
    // The quotes in the message make an empty extension or a trailing space visible.
    for (const Case& c : cases) EXPECT_EQ(asset_file_kind(c.extension), c.kind) << '"' << c.extension << '"';
}

}  // namespace
}  // namespace tovel
