#pragma once

// A test with a project package "Demo" in a fresh folder whose main scene
// has a cooked snapshot of `snapshot_entities` entities.

#include "client/transport/channels.hpp"
#include "server/project_server.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/tests/server_test_support.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace tovel::server::testing {

class ServedProjectTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        package_ = root_ / "Demo.tovelproject";
        project_id_ = make_project(package_, "Demo");
        scene_ = (package_ / "Scenes" / "Main.usda").string();
        write_snapshot(scene_, sample_snapshot(snapshot_entities));
    }
    void TearDown() override {
        // Cached channels point at servers that are gone after the test.
        transport::shutdown_live_update_client();
        TempFolderTest::TearDown();
    }

    int snapshot_entities = 3;
    std::filesystem::path package_;
    std::string project_id_;
    std::string scene_;
};

// The same with the server running in process on 127.0.0.1:0.
class InProcessServerTest : public ServedProjectTest {
protected:
    void TearDown() override {
        if (server_) server_->stop();
        ServedProjectTest::TearDown();
    }
    void start(ProjectServerConfig config = {}) {
        config.packages = {package_};
        server_ = std::make_unique<ProjectServer>(std::move(config));
        server_->start();
        address_ = server_->address();
        port_ = std::stoi(address_.substr(address_.rfind(':') + 1));
    }

    std::unique_ptr<ProjectServer> server_;
    std::string address_;
    int port_ = 0;
};

}  // namespace tovel::server::testing
