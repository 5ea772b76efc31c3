#pragma once

// A project package with one scene holding one mesh prim (a closed green box
// of side 2 around the origin), and the real tovel_project_server serving it.
// The server cooks the prim into a mesh asset whose payload its asset route
// serves, so a runtime connected to it fetches the mesh over HTTP.

#include "apps/viewport/test_support/viewport_child.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace tovel::viewport::test {

struct ServedBoxProject {
    std::filesystem::path package;
    std::string project_id;
    std::string scene;  // absolute path of the scene file
};

// Writes the package into `folder` (which must exist).
ServedBoxProject write_box_project(const std::filesystem::path& folder);

// `program` serving `package` on 127.0.0.1 with an ephemeral port; `address`
// is empty when it did not start.
struct RunningProjectServer {
    std::unique_ptr<ViewportChild> child;
    std::string address;
};
RunningProjectServer start_project_server(const std::string& program, const std::filesystem::path& package);

} // namespace tovel::viewport::test
