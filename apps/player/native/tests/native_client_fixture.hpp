#pragma once

#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_utility_queue.hpp"
#include "apps/player/native/tests/recording_renderer.hpp"
#include "apps/player/native/tests/scripted_http_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace tovel::runtime::testing {

// A scripted server, a recording renderer, and a scope of the test's own, so
// fetches of earlier tests (and their counters) cannot leak in. Each test
// ends only once every fetch it started has ended.
class NativeClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> serial{0};
        scope_.project_id = "project-" + std::to_string(++serial);
        scope_.scene_uri = "Scenes/Main.usda";
        scope_.workspace = "main";
        scope_.client_id = "client-a";
        set_native_asset_request_scope(scope_);
        set_native_asset_bearer_token("");
    }
    void TearDown() override {
        wait_for_native_clients_idle();
        set_native_asset_bearer_token("");
    }

    [[nodiscard]] NativeAddressProvider address() const {
        return [base = server_.base()] { return base; };
    }

    ScriptedHttpServer server_;
    RecordingRenderer renderer_;
    tovel::VornRequestScope scope_;
};

}  // namespace tovel::runtime::testing
