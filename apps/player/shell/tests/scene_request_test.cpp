/*
 * Checks how local_scene_for_request turns a scene id into a path inside the project of the
 * current scene, or into a refusal with a status text. A table of ids runs against one temporary
 * package, then a last request starts from a scene outside it.
 */
#include "apps/player/shell/scene_request.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace tovel::runtime {
namespace {

namespace fs = std::filesystem;

TEST(SceneRequest, LocalProjectScenesAndRefusals) {
    const fs::path base = fs::temp_directory_path() / ("tovel-scene-request-" + std::to_string(::getpid()));
    const fs::path package = base / "P.tovelproject";
    fs::create_directories(package / "Scenes");
    // Neither A.usda nor the requested scenes are ever written, so an id can be found without its
    // file being there.
    std::ofstream(package / "project.json") << R"({"name":"P","mainScene":"Scenes/A.usda"})";
    const fs::path current = package / "Scenes" / "A.usda";

    struct Case {
        std::string id;
        std::string found;   // relative to the package, empty when refused
        std::string status;
    };
    const Case cases[] = {
        {"Scenes/B.usda", "Scenes/B.usda", ""},
        {"Scenes/../Scenes/C.usda", "Scenes/C.usda", ""},
        {"../Q.tovelproject/Scenes/X.usda", "", "Scene is outside the open project"},
        {"/etc/passwd", "", "Scene is outside the open project"},
        {"..", "", "Scene is outside the open project"},
        {".", "", "Scene is outside the open project"},
        {"", "", "Scene is outside the open project"},
    };
    for (const auto& c : cases) {
        const auto result = local_scene_for_request(current, c.id);
        if (c.found.empty()) {
            // ASSERT ends the test on the wrong alternative, where std::get would throw.
            ASSERT_TRUE(std::holds_alternative<LocalSceneRefused>(result)) << c.id;
            EXPECT_EQ(std::get<LocalSceneRefused>(result).status, c.status) << c.id;
        } else {
            ASSERT_TRUE(std::holds_alternative<LocalSceneFound>(result)) << c.id;
            EXPECT_EQ(std::get<LocalSceneFound>(result).scene, package / c.found) << c.id;
        }
    }
    // loose.usda lies beside the package, so an id that was found above is now refused, with
    // another status.
    const auto outside = local_scene_for_request(base / "loose.usda", "Scenes/B.usda");
    ASSERT_TRUE(std::holds_alternative<LocalSceneRefused>(outside));
    EXPECT_EQ(std::get<LocalSceneRefused>(outside).status, "Scene loading requires an open Vorn project");
    fs::remove_all(base);
}

}  // namespace
}  // namespace tovel::runtime
