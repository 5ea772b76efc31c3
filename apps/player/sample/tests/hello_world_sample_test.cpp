/*
 * Guards the sample scene's snapshot from two sides: the bytes committed in the source tree must
 * equal what the generator produces now, and the generated bytes must decode to the in-memory
 * snapshot. The first test needs TOVEL_SOURCE_DIR in its environment; the second reads no file.
 */
#include "apps/player/sample/hello_world_sample.hpp"

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "libs/base/file_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tovel::runtime {
namespace {

TEST(HelloWorldSample, CommittedSnapshotMatchesTheGenerator) {
    const char* source = std::getenv("TOVEL_SOURCE_DIR");
    // Stops here when the variable is unset, since a path cannot be built from a null pointer.
    ASSERT_NE(source, nullptr);
    const auto path = std::filesystem::path(source) / "samples" / "HelloWorld.tovelproject" / "Scenes" /
                      "Main.usda.vorn-runtime-snapshot-v1";
    const auto committed = read_file_bytes(path);
    ASSERT_TRUE(committed.has_value()) << path << " is missing; run tovel_player_sample_snapshot " << path;
    EXPECT_EQ(*committed, hello_world_sample_snapshot_bytes())
        << "the committed snapshot is stale; run tovel_player_sample_snapshot " << path;
}

TEST(HelloWorldSample, SnapshotDecodesToTheSampleEntities) {
    const auto decoded = decode_snapshot(hello_world_sample_snapshot_bytes());
    EXPECT_EQ(decoded, hello_world_sample_snapshot());
    // The list is compared as a whole, so a reordered entity fails as well as a missing one.
    std::vector<std::string> paths;
    for (const auto& entity : decoded.entities) paths.push_back(entity.entity_path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/World/Floor", "/World/RedCube", "/World/BlueSphere",
                                               "/World/GreenCylinder", "/World/Spinner", "/World/Sun",
                                               "/World/MainCamera"}));
}

}  // namespace
}  // namespace tovel::runtime
