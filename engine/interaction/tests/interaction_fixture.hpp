#pragma once

// The process-wide renderer state prepared for one interaction test: a clock
// the test advances, previews accepted, and helpers that build and load
// scenes and patches.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/snapshot_loading.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>

namespace tovel::runtime::testing {

using namespace std::chrono_literals;

inline ComponentRecord transform_record(float x, float y = 0.0f, float z = 0.0f, float rotation_z = 0.0f,
                                        float scale = 1.0f) {
    Transform transform = tovel::test::transform_at(x, y, z);
    transform.rotation = {0.0f, 0.0f, rotation_z};
    transform.scale = {scale, scale, scale};
    return tovel::test::record_of(transform);
}

class InteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(state().mutex);
        state().interaction = {};
        state().interaction.clock = [this] { return now_; };
        state().tool_mode = true;
        state().simulation_playing = false;
        state().apply_authoring_previews = true;
        state().client_id = "runtime-A";
        state().frame_dt = 1.0f / 60.0f;
        state().status_text.clear();
    }
    void TearDown() override {
        std::lock_guard lock(state().mutex);
        state().interaction = {};
        state().tool_mode = false;
        state().simulation_playing = true;
    }

    static RuntimeAppState& state() { return renderer_state(); }

    void load(const CookedSceneSnapshot& snapshot) {
        std::lock_guard lock(state().mutex);
        load_cooked_snapshot_locked(state(), snapshot);
        state().world.set_simulation_enabled(state().simulation_playing);
    }

    // Entities 1 (a box at x = 0) and 2 (its child at local x = 1).
    static CookedSceneSnapshot parent_and_child(std::uint64_t revision) {
        CookedSceneSnapshot snapshot;
        snapshot.revision = revision;
        snapshot.entities.push_back(
            tovel::test::cooked(1, {transform_record(0), tovel::test::record_of(RenderShape{})}, std::nullopt, "/World/Parent"));
        snapshot.entities.push_back(
            tovel::test::cooked(2, {transform_record(1), tovel::test::record_of(RenderShape{})}, 1, "/World/Parent/Child"));
        return snapshot;
    }

    // A 960 x 540 frame seen by the free camera from z = 10, looking at the
    // origin (which lies at pixel (480, 270)). State mutex held.
    static void look_from_the_front_locked() {
        state().viewport_width = 960;
        state().viewport_height = 540;
        state().free_camera_enabled = true;
        state().free_camera_pose = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 10.0f};
    }

    const RenderItem& item(std::uint64_t entity) {
        return state().render_items.at(state().render_item_index.at(StableEntityId{entity}));
    }

    SteadyTime now_ = SteadyTime{} + 1h;
};

}  // namespace tovel::runtime::testing
