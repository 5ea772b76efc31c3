/*
 * Builds what the server tests start from: a loopback TCP connection, a project package, scene
 * files and a cooked snapshot beside a scene. The scene writers compose USD text in memory and
 * hand it to write_file_atomically in one piece. They and the snapshot writer throw
 * std::runtime_error when the write fails, so a test stops at its broken setup instead of at a
 * later, misleading check. Nothing is remembered between calls.
 */
#include "server/tests/server_test_support.hpp"

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "libs/base/atomic_file.hpp"
#include "project/project.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tovel::server::testing {

// The caller owns the returned descriptor and has to close it; SOCK_CLOEXEC keeps it out of any
// program the test process execs.
int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port has to lie in 0 to 65535, because the cast keeps only the low 16 bits. htons and
    // htonl put port and address in network byte order.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string make_project(const std::filesystem::path& package, const std::string& name) {
    create_project_package(package, name, {});
    // The id is read back from the package on disk, so it is the one stored in the manifest.
    return read_project(package).manifest.id;
}

void write_entity_scene(const std::filesystem::path& scene) {
    // The translate counts only because xformOpOrder names it: USD ignores a transform op that
    // this list leaves out.
    const std::string text = R"(#usda 1.0
(
    defaultPrim = "World"
    metersPerUnit = 1
    upAxis = "Y"
)

def Xform "World"
{
    def Xform "Spinner"
    {
        custom bool tovel:entity = true
        custom string tovel:name = "Spinner"
        double3 xformOp:translate = (1.5, 0.75, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]

        def "TovelComponents"
        {
            def "RenderShape"
            {
                custom token tovel:shape = "sphere"
                custom float3 tovel:color = (0.3, 0.6, 0.9)
                custom float3 tovel:dimensions = (0.8, 0.8, 0.8)
            }
        }
    }
}
)";
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(text.data()), text.size());
    if (!write_file_atomically(scene, bytes).ok()) throw std::runtime_error("could not write " + scene.string());
}

void write_aimed_jar_scene(const std::filesystem::path& scene) {
    // The relationship holds an absolute path, so moving the Jar to the Table means rewriting it
    // from /World/Shelf/Jar to /World/Table/Jar.
    const std::string text = R"(#usda 1.0
(
    defaultPrim = "World"
)

def Xform "World"
{
    def Xform "Shelf"
    {
        def Xform "Jar"
        {
        }
    }

    def Xform "Table"
    {
    }

    def Xform "Lamp"
    {
        rel aims = </World/Shelf/Jar>
    }
}
)";
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(text.data()), text.size());
    if (!write_file_atomically(scene, bytes).ok()) throw std::runtime_error("could not write " + scene.string());
}

void write_generated_scene(const std::filesystem::path& scene, std::size_t bytes) {
    std::string text = "#usda 1.0\n(\n    defaultPrim = \"World\"\n    metersPerUnit = 1\n    upAxis = \"Y\"\n)\n\n"
                       "def Xform \"World\"\n{\n";
    // The size is tested before each entity, so the text overshoots `bytes` by less than one
    // entity plus the closing brace. A `bytes` smaller than the header gives a World without
    // entities.
    for (int i = 0; text.size() < bytes; ++i) {
        // Entities fill a grid 100 wide: i = 250 lands at (50, 0.5, 2). The same text goes into
        // the xformOp and the Transform component below, which keeps the two positions equal.
        const std::string at = "(" + std::to_string(i % 100) + ", 0.5, " + std::to_string(i / 100) + ")";
        text += "    def Xform \"Gen" + std::to_string(i) + "\"\n    {\n        custom bool tovel:entity = 1\n"
                "        double3 xformOp:translate = " + at + "\n"
                "        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n\n"
                "        def Scope \"TovelComponents\"\n        {\n"
                "            def \"RenderShape\"\n            {\n"
                "                custom token tovel:shape = \"cube\"\n"
                "                custom float3 tovel:color = (0.85, 0.2, 0.15)\n"
                "                custom float3 tovel:dimensions = (1, 1, 1)\n            }\n\n"
                "            def Scope \"Transform\" (\n                active = true\n            )\n            {\n"
                "                token tovel:componentType = \"Transform\"\n"
                "                bool tovel:enabled = 1\n"
                "                double3 tovel:translation = " + at + "\n"
                "                double3 tovel:rotation = (0, 0, 0)\n"
                "                double3 tovel:scale = (1, 1, 1)\n            }\n        }\n    }\n\n";
    }
    text += "}\n";
    const std::span<const std::byte> written(reinterpret_cast<const std::byte*>(text.data()), text.size());
    if (!write_file_atomically(scene, written).ok()) throw std::runtime_error("could not write " + scene.string());
}

CookedSceneSnapshot sample_snapshot(int count) {
    CookedSceneSnapshot snapshot;
    for (int index = 0; index < count; ++index) {
        CookedEntity entity;
        entity.entity_path = "/World/E" + std::to_string(index);
        // The id is derived from the path alone, so each call yields the same ids for the same
        // paths. A count of zero or less gives an empty snapshot.
        entity.entity_id = make_stable_entity_id(entity.entity_path);
        snapshot.entities.push_back(entity);
    }
    return snapshot;
}

void write_snapshot(const std::filesystem::path& scene, const CookedSceneSnapshot& snapshot) {
    const auto bytes = encode_snapshot(snapshot);
    // The suffix is added to the whole name and replaces no extension: Main.usda gets
    // Main.usda.vorn-runtime-snapshot-v1 beside it. The scene file itself is neither read nor
    // written.
    if (!write_file_atomically(std::filesystem::path(scene.string() + ".vorn-runtime-snapshot-v1"), bytes).ok()) {
        throw std::runtime_error("could not write the snapshot of " + scene.string());
    }
}

}  // namespace tovel::server::testing
