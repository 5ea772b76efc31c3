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

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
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
    return read_project(package).manifest.id;
}

void write_entity_scene(const std::filesystem::path& scene) {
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

CookedSceneSnapshot sample_snapshot(int count) {
    CookedSceneSnapshot snapshot;
    for (int index = 0; index < count; ++index) {
        CookedEntity entity;
        entity.entity_path = "/World/E" + std::to_string(index);
        entity.entity_id = make_stable_entity_id(entity.entity_path);
        snapshot.entities.push_back(entity);
    }
    return snapshot;
}

void write_snapshot(const std::filesystem::path& scene, const CookedSceneSnapshot& snapshot) {
    const auto bytes = encode_snapshot(snapshot);
    if (!write_file_atomically(std::filesystem::path(scene.string() + ".vorn-runtime-snapshot-v1"), bytes).ok()) {
        throw std::runtime_error("could not write the snapshot of " + scene.string());
    }
}

}  // namespace tovel::server::testing
