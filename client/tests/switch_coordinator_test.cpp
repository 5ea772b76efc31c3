/*
 * Drives the state machine that moves a client from one target to another. begin returns a plan
 * with a new generation number; a switch that waits for writes must then be flushed, and accept or
 * fail with that number ends it. Answers that carry a superseded number change nothing. The last
 * tests cover the connection tables, which turn a status, an error code and a transport flag into
 * a kind, and a kind into its texts and actions.
 */
#include "client/switch_coordinator.hpp"

#include "client/connection_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tovel::client {
namespace {

// Leaves the other fields at their defaults, so two calls with the same arguments name the same
// target for begin.
ClientTarget project(std::string id, std::string scene = "s.usda") {
    ClientTarget t;
    t.project_id = std::move(id);
    t.scene_uri = std::move(scene);
    return t;
}

TEST(SwitchCoordinator, StartsIdle) {
    SwitchCoordinator c;
    EXPECT_EQ(c.generation(), 0u);
    EXPECT_EQ(c.active_target().server_url, default_server_url);
    EXPECT_EQ(c.active_target().workspace, "main");
    // 0 stands for no switch, so it is neither current nor owned even while the counter itself is
    // 0.
    EXPECT_FALSE(c.is_current(0));
    EXPECT_FALSE(c.owns_generation(0));
}

TEST(SwitchCoordinator, BeginWithoutDestinationOrForTheActiveTarget) {
    SwitchCoordinator c(project("a"));
    ClientTarget workspace_only;
    workspace_only.workspace = "w";
    // A workspace alone names no destination, so no plan is made and no number is used up.
    EXPECT_FALSE(c.begin(workspace_only, false));
    EXPECT_EQ(c.generation(), 0u);
    EXPECT_FALSE(c.begin(project("a"), false));
    EXPECT_EQ(c.generation(), 0u) << "nothing pending, nothing advances";

    const auto plan = c.begin(project("b"), false);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(c.begin(project("a"), false)) << "asking for the active target drops the pending switch";
    // Dropping the pending switch moves the counter past the plan's number, so a late accept for
    // it is refused.
    EXPECT_EQ(c.generation(), plan->generation + 1);
    EXPECT_FALSE(c.pending());
    EXPECT_FALSE(c.accept(plan->generation, {}));
}

TEST(SwitchCoordinator, StaleGenerationsAreDropped) {
    SwitchCoordinator c(project("a"));
    const auto first = c.begin(project("b"), false);
    const auto second = c.begin(project("c"), false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->generation, first->generation + 1);
    EXPECT_FALSE(first->same_project);

    // A slow answer for the superseded request changes nothing.
    EXPECT_FALSE(c.accept(first->generation, project("b")));
    EXPECT_FALSE(c.fail(first->generation));
    EXPECT_FALSE(c.writes_flushed(first->generation));
    EXPECT_FALSE(c.is_current(first->generation));
    EXPECT_TRUE(c.is_current(second->generation));

    EXPECT_TRUE(c.accept(second->generation, {}));
    EXPECT_EQ(c.active_target().project_id, "c");
    // Acceptance ends the pending state, so the number is no longer current, but it is still the
    // latest one and therefore still owned.
    EXPECT_FALSE(c.is_current(second->generation));
    EXPECT_TRUE(c.owns_generation(second->generation));
    EXPECT_FALSE(c.accept(second->generation, {})) << "accepted once";

    // Failing the current switch keeps the active target and the counter.
    const auto third = c.begin(project("d"), false);
    EXPECT_TRUE(c.fail(third->generation));
    EXPECT_EQ(c.active_target().project_id, "c");
    EXPECT_EQ(c.generation(), third->generation);

    const auto fourth = c.begin(project("e"), false);
    // Unlike fail, cancel advances the counter, so the cancelled number loses ownership as well.
    c.cancel();
    EXPECT_FALSE(c.accept(fourth->generation, {}));
    EXPECT_FALSE(c.owns_generation(fourth->generation));
}

TEST(SwitchCoordinator, WaitForWrites) {
    SwitchCoordinator c(project("a"));
    // With the flag set, the old target stays visible and accept is refused until writes_flushed
    // is called. That call works once and makes the new target visible before it is accepted.
    const auto plan = c.begin(project("a", "other.usda"), true);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->phase, SwitchPhase::awaiting_writes);
    EXPECT_FALSE(plan->same_project) << "another scene is another project scope";
    EXPECT_EQ(c.visible_target().scene_uri, "s.usda");
    EXPECT_FALSE(c.accept(plan->generation, {}));
    EXPECT_TRUE(c.writes_flushed(plan->generation));
    EXPECT_FALSE(c.writes_flushed(plan->generation));
    EXPECT_EQ(c.visible_target().scene_uri, "other.usda");
    EXPECT_TRUE(c.accept(plan->generation, {}));
}

TEST(SwitchCoordinator, SameProjectPreservesContent) {
    SwitchCoordinator c(project("a"));
    ClientTarget other_workspace = project("a");
    other_workspace.workspace = "w2";
    // Project and scene are unchanged and only the workspace differs, so the presented content may
    // stay. The answer holds for this plan's number alone.
    const auto plan = c.begin(other_workspace, false);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->same_project);
    EXPECT_TRUE(c.preserves_presented_content(plan->generation));
    EXPECT_FALSE(c.preserves_presented_content(plan->generation + 1));
}

TEST(SwitchCoordinator, AcceptOverlaysTheResolvedTarget) {
    SwitchCoordinator c(project("a"));
    ClientTarget request = project("b", "req.usda");
    request.host = "h";
    request.port = 1234;
    request.selection_paths = {"/a"};
    request.pause_on_open = true;
    const auto plan = c.begin(request, false);
    // The resolved target fills in just a name and a tick. Fields it leaves unset keep the
    // requested values, so the port stays 1234 and the scene "req.usda".
    ClientTarget resolved;
    resolved.project_name = "Resolved";
    resolved.tick = 9;
    EXPECT_TRUE(c.accept(plan->generation, resolved));
    const auto& active = c.active_target();
    EXPECT_EQ(active.scene_uri, "req.usda");
    EXPECT_EQ(active.port, 1234);
    EXPECT_EQ(active.project_name, "Resolved");
    EXPECT_EQ(active.selection_paths, (std::vector<std::string>{"/a"}));
    EXPECT_EQ(active.tick, 9u);
    EXPECT_TRUE(active.pause_on_open);
}

TEST(SwitchCoordinator, GenerationNeverWrapsToZero) {
    EXPECT_EQ(next_switch_generation(0), 1u);
    EXPECT_EQ(next_switch_generation(41), 42u);
    // The largest 64-bit value plus one would be 0, the number for no switch, so the counter goes
    // on to 1.
    EXPECT_EQ(next_switch_generation(18446744073709551615ull), 1u);
    SwitchCoordinator c(project("a"));
    // Both calls advance the counter even with nothing pending: 0 to 1, then to 2.
    c.cancel();
    c.reset_active(project("b"));
    EXPECT_EQ(c.generation(), 2u);
    EXPECT_EQ(c.active_target().project_id, "b");
}

TEST(ConnectionStates, Classification) {
    struct Case {
        int status;
        const char* code;
        int transport;
        int kind;
    };
    // A transport failure wins over the rest: 401 with "login_required" is still 6. Next a known
    // code outranks the status, so 404 with "server_error" is 7, not 9. A null or empty code
    // leaves the choice to the status. Codes are compared with case, so "Server_Error" is not
    // recognized and 200 ends at 9.
    const std::vector<Case> cases = {
        {401, nullptr, 0, 3},  {403, nullptr, 0, 4},  {404, nullptr, 0, 9},  {499, nullptr, 0, 9},
        {500, nullptr, 0, 7},  {502, nullptr, 0, 7},  {200, "network_unavailable", 0, 6},
        {403, "project_context_required", 0, 10},    {404, "server_error", 0, 7},
        {404, "", 0, 9},       {401, "", 0, 3},       {403, "", 0, 4},       {503, "", 0, 7},
        {200, "session_expired", 0, 3},               {200, "scene_load_timeout", 0, 11},
        {200, "project_not_found", 0, 5},             {200, "invalid_deep_link", 0, 8},
        {200, "Server_Error", 0, 9},                  {0, nullptr, 1, 6},    {401, "login_required", 1, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn_connection_classify(c.status, c.code, c.transport), c.kind)
            << c.status << " " << (c.code ? c.code : "null") << " " << c.transport;
    }
}

TEST(ConnectionStates, Descriptors) {
    for (unsigned kind = 0; kind < 12; ++kind) EXPECT_EQ(vorn_connection_descriptor(kind)->kind, static_cast<int>(kind));
    // A number past the last kind yields the descriptor of kind 9, not null, so the result can be
    // read directly. 4294967295 is what -1 becomes as a 32-bit unsigned value.
    EXPECT_EQ(vorn_connection_descriptor(12)->kind, 9);
    EXPECT_EQ(vorn_connection_descriptor(4294967295u)->kind, 9);
    EXPECT_STREQ(vorn_connection_kind_name(0), "");
    EXPECT_STREQ(vorn_connection_kind_name(99), "request_failed");
    const auto* denied = vorn_connection_descriptor(4);
    EXPECT_STREQ(denied->code, "project_access_denied");
    EXPECT_EQ(denied->primary_action, VornConnectionActionRequestAccess);
    EXPECT_EQ(denied->secondary_action, VornConnectionActionChooseProject);
    EXPECT_STREQ(denied->secondary_label, "Choose Another Project");
    EXPECT_EQ(vorn_connection_descriptor(11)->retryable, 1);
    EXPECT_EQ(vorn_connection_descriptor(9)->blocks_project, 0);
}

}  // namespace
}  // namespace tovel::client
