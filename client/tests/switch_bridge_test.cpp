// The flat switch bridge: handles, copies of the visible target, generations,
// and null handles answered without a crash.

#include <gtest/gtest.h>

#include <string>

#include "client/client_target.hpp"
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

// A parsed link read back through the six getters; null for what is no link.
TEST(SwitchBridge, ParseLinks) {
    struct Case {
        const char* link;
        const char* defaultServer;
        bool parsed;
        std::string server, project, scene, workspace;
    };
    const std::string builtIn(tovel::client::default_server_url);
    const Case cases[] = {
        {"vorn://open?p=abc&s=Scenes/Main.usda&w=w2", "http://127.0.0.1:9/", true, "http://127.0.0.1:9", "abc",
         "Scenes/Main.usda", "w2"},
        // No default server given: the built-in one serves a link naming none.
        {"vorn://open?p=abc", nullptr, true, builtIn, "abc", "", "main"},
        {"vorn://open?p=abc", "", true, builtIn, "abc", "", "main"},
        {"vorn://open?p=x&server=https://other/", "http://a", true, "https://other", "x", "", "main"},
        {"ftp://x/p/abc", "http://a", false, "", "", "", ""},
        {"", "http://a", false, "", "", "", ""},
        {nullptr, "http://a", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link != nullptr ? c.link : "(null)");
        vorn_client_target* target = vorn_client_target_parse(c.link, c.defaultServer);
        ASSERT_EQ(target != nullptr, c.parsed);
        if (target == nullptr) continue;
        EXPECT_EQ(vorn_client_target_server_url(target), c.server);
        EXPECT_EQ(vorn_client_target_project_id(target), c.project);
        EXPECT_EQ(vorn_client_target_scene_uri(target), c.scene);
        EXPECT_EQ(vorn_client_target_workspace(target), c.workspace);
        EXPECT_STREQ(vorn_client_target_project_root(target), "");
        EXPECT_STREQ(vorn_client_target_active_layer(target), "");
        vorn_client_target_destroy(target);
    }
}

// Only the pending switch's own generation is current; a newer begin, a
// failure and an acceptance each end it, and 0 never is.
TEST(SwitchBridge, GenerationIsCurrentOnlyWhilePending) {
    Handle handle;
    EXPECT_EQ(vorn_client_switch_target_is_current(handle.raw, 0), 0);
    vorn_client_switch_reset_active(handle.raw, "http://s", "p1", "", "a.usda", "", "");
    const auto g1 = vorn_client_switch_begin_target(handle.raw, "http://s", "p2", "", "b.usda", "", "", 0);
    ASSERT_NE(g1, 0u);
    EXPECT_EQ(vorn_client_switch_target_is_current(handle.raw, g1), 1);
    const auto g2 = vorn_client_switch_begin_target(handle.raw, "http://s", "p3", "", "c.usda", "", "", 0);
    EXPECT_EQ(g2, g1 + 1);
    EXPECT_EQ(vorn_client_switch_target_is_current(handle.raw, g1), 0);
    EXPECT_EQ(vorn_client_switch_target_is_current(handle.raw, g2), 1);
    EXPECT_EQ(vorn_client_switch_accept_target(handle.raw, g1, "", "", "", "", "", ""), 0);
    EXPECT_EQ(vorn_client_switch_accept_target(handle.raw, g2, "", "", "", "", "", ""), 1);
    EXPECT_EQ(vorn_client_switch_target_is_current(handle.raw, g2), 0);
    EXPECT_EQ(visibleProject(handle.raw), "p3");

    const auto g3 = vorn_client_switch_begin_target(handle.raw, "http://s", "p1", "", "a.usda", "", "", 0);
    EXPECT_EQ(vorn_client_switch_fail_target(handle.raw, g3), 1);
    EXPECT_EQ(vorn_client_switch_target_is_current(handle.raw, g3), 0);
    EXPECT_EQ(visibleProject(handle.raw), "p3");
    // A workspace of the same project keeps the presented content; a project does not.
    const auto sameProject = vorn_client_switch_begin_target(handle.raw, "http://s", "p3", "", "c.usda", "w2", "", 0);
    EXPECT_EQ(vorn_client_switch_preserves_presented_content(handle.raw, sameProject), 1);
    const auto otherProject = vorn_client_switch_begin_target(handle.raw, "http://s", "p1", "", "c.usda", "", "", 0);
    EXPECT_EQ(vorn_client_switch_preserves_presented_content(handle.raw, otherProject), 0);
    EXPECT_EQ(vorn_client_switch_target_is_current(nullptr, otherProject), 0);
}

}  // namespace
