#pragma once

#include <string_view>

namespace tovel {

// What a project file holds, judged by its extension alone. This is the one
// extension table of the platform: the inspector's asset catalog and the
// editor's kind words both read it, each mapping these kinds to its own
// vocabulary (the catalog lists USD layers and packages as meshes and leaves
// out what it does not cook).
enum class AssetFileKind {
    other,          // no extension, or one the table does not know
    usd_layer,      // usd, usda
    usd_package,    // usdz
    mesh,           // fbx, obj, gltf, glb, and usdc: a crate layer counts as a mesh
    image,
    audio,
    material,       // mat, material
    tovel_material, // the editor's own material documents
    animation,
    font,
    script,
    data,
};

// The kind of an extension given without its dot, in any letter case.
[[nodiscard]] AssetFileKind asset_file_kind(std::string_view extension);

// The kind word project listings show: "USD", "USDZ", "Image", "Audio",
// "Mesh", "Material", "Animation", "Font", "Script", "Data", or "File".
[[nodiscard]] std::string_view asset_file_kind_word(AssetFileKind kind);
// The kind word of a file by the extension of the last component of `path`.
[[nodiscard]] std::string_view project_file_kind_word(std::string_view path);

}  // namespace tovel
