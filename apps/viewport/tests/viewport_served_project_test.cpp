// tovel_runtime_viewport against the real tovel_project_server: the session's
// renderer streams the scene over gRPC and fetches its cooked assets over
// HTTP through the native content client, on the same address.

#include "apps/viewport/test_support/served_box_project.hpp"
#include "apps/viewport/frames/shared_frame.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovel::viewport::test {
namespace {

namespace fs = std::filesystem;

const std::string kServer = TOVEL_RUNTIME_VIEWPORT_PROGRAM;
const std::string kClient = TOVEL_VIEWPORT_CLIENT_PROGRAM;
const std::string kProjectServer = TOVEL_PROJECT_SERVER_PROGRAM;

std::vector<nlohmann::json> json_lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::size_t at = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; at = end + 1, end = out.find('\n', at)) {
        lines.push_back(nlohmann::json::parse(out.substr(at, end - at)));
    }
    return lines;
}

class ViewportServedProject : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tovel-viewport-served-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const ServedBoxProject project = write_box_project(folder_);
        package_ = project.package;
        project_id_ = project.project_id;
        scene_ = project.scene;
    }
    void TearDown() override {
        if (viewport_) viewport_->kill_now();
        if (project_) project_->kill_now();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void start_servers() {
        RunningProjectServer running = start_project_server(kProjectServer, package_);
        project_ = std::move(running.child);
        ASSERT_FALSE(running.address.empty()) << project_->err();
        project_address_ = running.address;
        // The content client's lines show each fetch on the server's output;
        // its content cache starts empty in the test's own folder.
        viewport_ = std::make_unique<ViewportChild>(
            std::vector<std::string>{kServer, "--address", kAnyLoopbackAddress},
            std::vector<std::string>{"TOVEL_RUNTIME_LOGS=1", "XDG_CACHE_HOME=" + (folder_ / "cache").string()});
        viewport_address_ = wait_for_listening_address(*viewport_);
        ASSERT_FALSE(viewport_address_.empty()) << viewport_->err();
    }

    // Everything both servers wrote, for a failure message; ends them.
    std::string servers_output() {
        std::string text;
        for (auto* child : {viewport_.get(), project_.get()}) {
            if (child == nullptr) continue;
            child->kill_now();
            (void)child->wait_exit();
            text += child->out() + child->err();
        }
        return text;
    }

    std::unique_ptr<ViewportChild> client() {
        return std::make_unique<ViewportChild>(std::vector<std::string>{kClient, "--address", viewport_address_});
    }

    fs::path folder_;
    fs::path package_;
    std::string project_id_;
    std::string scene_;
    std::string project_address_;
    std::string viewport_address_;
    std::unique_ptr<ViewportChild> project_;
    std::unique_ptr<ViewportChild> viewport_;
};

TEST_F(ViewportServedProject, ASessionFetchesTheCookedMeshOverHttpAndItsFramesShowIt) {
    start_servers();
    auto session = client();
    const int width = 64;
    const int height = 48;
    // word scene address client w h scale tool sim name color ws token project acks
    session->write_input("open|" + scene_ + "|" + project_address_ + "|served-client|" + std::to_string(width) + "|" +
                         std::to_string(height) + "|1|1|0|||main||" + project_id_ + "|1\n");
    session->write_input("camera-set|0|0|0|0|0|6\n");

    // Frames are read as the editor reads them and acknowledged. Once the
    // session reports every mesh drawn, the next frame is the one looked at.
    std::size_t frames_read = 0;
    // Hands each frame not yet seen to `look` (false: stop reading this
    // output), then acknowledges it.
    const auto each_new_frame = [&](const std::string& out, const std::function<bool(std::uint64_t surface)>& look) {
        std::vector<nlohmann::json> frames;
        for (auto& line : json_lines(out)) {
            if (line["type"] == "frame") frames.push_back(line);
        }
        for (; frames_read < frames.size(); ++frames_read) {
            const nlohmann::json& frame = frames[frames_read];
            const std::uint64_t surface = frame["surfaceId"];
            if (!look(surface)) return false;
            session->write_input("frame-ack|" + frame["frameIndex"].dump() + "|" + std::to_string(surface) + "\n");
        }
        return true;
    };
    std::optional<std::string> all_meshes;
    std::optional<std::array<Bgra, 2>> shown;  // centre, corner
    const bool done = session->read_until([&](const std::string& out, const std::string&) {
        for (auto& line : json_lines(out)) {
            if (line["type"] == "status" && line["message"].get<std::string>().starts_with("all-mesh-content-rendered")) {
                all_meshes = line["message"].get<std::string>();
            }
        }
        const bool read_all = each_new_frame(out, [&](std::uint64_t surface) {
            if (!all_meshes || shown) return true;
            const auto read = SharedFrame::read(surface, width, height);
            if (!read) return false;
            shown = std::array<Bgra, 2>{read->pixel(width / 2, height / 2), read->pixel(1, 1)};
            return true;
        });
        if (!read_all) return false;
        return shown.has_value();
    });
    ASSERT_TRUE(done) << session->err() << servers_output();

    // The mesh was decoded and uploaded: one mesh item, nothing loading, one
    // mesh in the cache.
    EXPECT_NE(all_meshes->find(" meshItems=1 loadingMeshes=0 meshCache=1 "), std::string::npos) << *all_meshes;
    // It came through the content client: metadata, then the blob over HTTP.
    const std::string fetched = viewport_->wait_for_line("Tovel asset e2e blob assetId=");
    EXPECT_FALSE(fetched.empty()) << viewport_->out();
    // The box covers the centre in its own green; the corner is background.
    const auto [centre, corner] = *shown;
    EXPECT_GT(centre.g, centre.r + 60) << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_GT(centre.g, centre.b + 60) << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_NE(centre, corner);

    // A value edit on the server reaches the drawn mesh with nothing else
    // moving (tool mode, simulation stopped): lifted out of view, the box
    // leaves the centre to the background.
    ViewportChild edit({TOVEL_EDIT_CLIENT_PROGRAM, "--json", "--scene", scene_, "--ws", "main", project_address_, "1",
                        "--component-op", "set", "/World/Box", "Transform", "translation", "0", "10", "0"});
    EXPECT_EQ(edit.wait_exit(), 0) << edit.out() << edit.err();
    EXPECT_NE(edit.out().find("\"accepted\":true"), std::string::npos) << edit.out();
    std::optional<Bgra> after;
    const bool moved = session->read_until([&](const std::string& out, const std::string&) {
        (void)each_new_frame(out, [&](std::uint64_t surface) {
            if (const auto read = SharedFrame::read(surface, width, height)) after = read->pixel(width / 2, height / 2);
            return true;
        });
        return after && *after == corner;
    });
    EXPECT_TRUE(moved) << "the box still covers the centre";

    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
}

} // namespace
} // namespace tovel::viewport::test
