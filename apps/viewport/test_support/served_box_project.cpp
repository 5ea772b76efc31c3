/*
 * Writes a small project package to disk and starts a server program on it, so that a test can
 * connect to real content. The package path is the server's last argument, so the package is
 * written first. The server's ready line on stdout then tells where to connect.
 */
#include "apps/viewport/test_support/served_box_project.hpp"

#include <fstream>
#include <stdexcept>

namespace tovel::viewport::test {

namespace {

// The six quads wind counterclockwise seen from outside: 4, 5, 6, 7 is the face at z = 1.
constexpr const char* kBoxScene = R"(#usda 1.0
(
    defaultPrim = "World"
    metersPerUnit = 1
    upAxis = "Y"
)

def Xform "World"
{
    def Mesh "Box"
    {
        point3f[] points = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1),
                            (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
        int[] faceVertexIndices = [4, 5, 6, 7, 1, 0, 3, 2, 5, 1, 2, 6, 0, 4, 7, 3, 7, 6, 2, 3, 0, 1, 5, 4]
        color3f[] primvars:displayColor = [(0.1, 0.9, 0.2)]
    }
}
)";

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush brings buffered write errors out here; a failed open ends in the same throw.
    if (!out.flush()) throw std::runtime_error("could not write " + path.string());
}

} // namespace

ServedBoxProject write_box_project(const std::filesystem::path& folder) {
    ServedBoxProject project;
    project.package = folder / "Boxes.tovelproject";
    project.project_id = "served-box-project-0001";
    // File streams create no folders, so both levels must exist before the first write.
    std::filesystem::create_directories(project.package / "Scenes");
    write_text(project.package / "project.json", "{\n  \"version\": 1,\n  \"id\": \"" + project.project_id +
                                                     "\",\n  \"name\": \"Boxes\",\n  \"mainScene\": \"Scenes/Main.usda\"\n}\n");
    project.scene = (project.package / "Scenes" / "Main.usda").string();
    write_text(project.scene, kBoxScene);
    return project;
}

RunningProjectServer start_project_server(const std::string& program, const std::filesystem::path& package) {
    RunningProjectServer server;
    server.child = std::make_unique<ViewportChild>(
        std::vector<std::string>{program, "--address", "127.0.0.1:0", package.string()});
    const std::string prefix = "Project server listening on ";
    const std::string ready = server.child->wait_for_line(prefix);
    if (!ready.empty()) server.address = ready.substr(prefix.size());
    return server;
}

} // namespace tovel::viewport::test
