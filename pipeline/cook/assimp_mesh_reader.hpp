#pragma once

// FBX and OBJ mesh files read through assimp into one flat MeshGeometry:
// triangulated faces in world space (node transforms applied), the file's up
// axis and unit converted to +Y up and metres, one material slot per file
// material, and for a skinned file the bones of its meshes as joints with
// palettes sampled from its longest animation.
//
// Only the named file is opened, plus, for OBJ, material libraries in the
// file's own folder. The scene is checked against the cook budget before any
// conversion.

#include "engine/core/mesh/mesh_geometry.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

struct aiScene;

namespace tovel {

// The sample times of an animation of `duration` seconds at 30 per second:
// ceil(30 d) + 1 samples, at least 2 and at most 240, both ends included.
// Empty when the duration is not finite and positive.
[[nodiscard]] std::vector<double> animation_sample_times(double begin, double duration);

// None when the file cannot be read or holds no triangle. Throws "composed
// USD mesh is too large to cook" for a scene beyond the cook budget.
[[nodiscard]] std::optional<MeshGeometry> read_assimp_mesh_geometry(const std::filesystem::path& file);

// The conversion of an already imported (triangulated) scene; `fbx` applies
// the FBX axis and unit settings of its metadata.
[[nodiscard]] std::optional<MeshGeometry> convert_assimp_scene(const aiScene& scene, bool fbx);

}  // namespace tovel
