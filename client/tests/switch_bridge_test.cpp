// The flat switch bridge: handles, copies of the visible target, generations,
// and null handles answered without a crash.

#include <gtest/gtest.h>

#include <string>

#include "client/switch_bridge.h"

namespace {

struct Handle {
    vorn_client_switch* raw = vorn_client_switch_create();
    ~Handle() { vorn_client_switch_destroy(raw); }
};

std::string visibleProject(const vorn_client_switch* handle) {
    vorn_client_target* target = vorn_client_switch_visible_target_copy(handle);
    const std::string project = vorn_client_target_project_id(target);
    vorn_client_target_destroy(target);
    return project;
}

TEST(SwitchBridge, BeginAcceptAndFail) {
    Handle handle;
    ASSERT_NE(handle.raw, nullptr);
    const auto reset = vorn_client_switch_reset_active(handle.raw, "http://s", "p1", "", "scene.usda", "", "");
    EXPECT_NE(reset, 0u);
    EXPECT_EQ(visibleProject(handle.raw), "p1");
    // The active scope again: no switch, and the generation moves on only with a pending switch.
    EXPECT_EQ(vorn_client_switch_begin_target(handle.raw, "http://s", "p1", "", "scene.usda", "", "", 0), 0u);

    const auto g = vorn_client_switch_begin_target(handle.raw, "http://s", "p2", "", "other.usda", "w", "", 0);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(visibleProject(handle.raw), "p2");  // begun without the preserve flag: visible at once
    EXPECT_EQ(vorn_client_switch_preserves_presented_content(handle.raw, g), 0);
    EXPECT_EQ(vorn_client_switch_accept_target(handle.raw, g + 1, "", "", "", "", "", ""), 0);
    EXPECT_EQ(vorn_client_switch_accept_target(handle.raw, g, "", "", "/root", "", "", "layer.usda"), 1);
    vorn_client_target* active = vorn_client_switch_visible_target_copy(handle.raw);
    EXPECT_STREQ(vorn_client_target_project_root(active), "/root");
    EXPECT_STREQ(vorn_client_target_active_layer(active), "layer.usda");
    EXPECT_STREQ(vorn_client_target_workspace(active), "w");
    vorn_client_target_destroy(active);

    const auto preserved = vorn_client_switch_begin_target(handle.raw, "http://s", "p3", "", "x.usda", "", "", 1);
    ASSERT_NE(preserved, 0u);
    EXPECT_EQ(visibleProject(handle.raw), "p2");  // preserved: the old scope stays visible
    EXPECT_EQ(vorn_client_switch_accept_target(handle.raw, preserved, "", "", "", "", "", ""), 0);
    EXPECT_EQ(vorn_client_switch_fail_target(handle.raw, preserved), 1);
    EXPECT_EQ(vorn_client_switch_fail_target(handle.raw, preserved), 0);
}

TEST(SwitchBridge, NullHandlesAndTargets) {
    EXPECT_EQ(vorn_client_switch_visible_target_copy(nullptr), nullptr);
    EXPECT_STREQ(vorn_client_target_server_url(nullptr), "");
    EXPECT_STREQ(vorn_client_target_scene_uri(nullptr), "");
    EXPECT_EQ(vorn_client_switch_reset_active(nullptr, "a", "b", "c", "d", "e", "f"), 0u);
    EXPECT_EQ(vorn_client_switch_begin_target(nullptr, "a", "b", "c", "d", "e", "f", 0), 0u);
    EXPECT_EQ(vorn_client_switch_accept_target(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vorn_client_switch_fail_target(nullptr, 1), 0);
    EXPECT_EQ(vorn_client_switch_preserves_presented_content(nullptr, 1), 0);
    vorn_client_switch_destroy(nullptr);
    vorn_client_target_destroy(nullptr);
    Handle handle;
    // Null strings count as empty: a target naming nothing begins no switch.
    EXPECT_EQ(vorn_client_switch_begin_target(handle.raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(vorn_client_target_has_render_scope_fields(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // The core renders a scene of a project; a project alone is no render scope.
    EXPECT_EQ(vorn_client_target_has_render_scope_fields("http://s", "p1", "", "scene.usda", "", ""), 1);
    EXPECT_EQ(vorn_client_target_has_render_scope_fields("http://s", "p1", "", "", "", ""), 0);
}

}  // namespace
