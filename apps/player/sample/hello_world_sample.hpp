#pragma once

// The cooked snapshot of the player's sample scene,
// samples/HelloWorld.tovelproject/Scenes/Main.usda, built from the same
// values as the scene text. It stands in for the server's cook of the
// scene, which is written beside it as "<scene>.vorn-runtime-snapshot-v1".

#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <vector>

namespace tovel::runtime {

[[nodiscard]] CookedSceneSnapshot hello_world_sample_snapshot();
[[nodiscard]] std::vector<std::byte> hello_world_sample_snapshot_bytes();

}  // namespace tovel::runtime
