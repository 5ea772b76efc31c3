/*
 * Checks the text and counters the renderer reports about itself: start-up marks with their
 * budgets, the profile document, the render statistics and the UI layout check. Most tests fill a
 * state by hand, ask for the JSON and parse it; where key order or number format matters they
 * search the raw text instead. Several of them write to process-wide objects (the residencies, the
 * diagnostics snapshots, the renderer state), and those writes are visible to later tests unless
 * put back.
 */
#include "engine/render/renderer_diagnostics.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/render/frame/renderer_quality_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovel::runtime {
namespace {

// Any origin well above zero will do. An unset mark reads as 0, and a mark slightly before the
// origin has to stay positive to be told apart from an unset one.
constexpr std::int64_t kOrigin = 5'000'000'000;
constexpr std::int64_t kMs = 1'000'000;

// Marks become milliseconds since the connect start. A budget is met up to and including its
// limit: 300 of 300 passes, 301 misses, and 501 of 500 misses. Without the mark the verdict stays
// pending.
TEST(StartupMarks, NullsPendingPassAndMiss) {
    EXPECT_EQ(startup_marks_json({}),
              "{\"snapshotMs\":null,\"firstVisualRequestMs\":null,\"firstVisibleGeometryMs\":null,"
              "\"firstTexturedGeometryMs\":null,\"physicsReadyMs\":null,\"firstVisualRequestBudgetMs\":300,"
              "\"firstTexturedGeometryBudgetMs\":500,\"firstVisualRequestBudget\":\"pending\","
              "\"firstTexturedGeometryBudget\":\"pending\"}");
    RendererStartupMarks marks;
    marks.connect_started_at_ns = kOrigin;
    marks.snapshot_applied_ns = kOrigin + 120 * kMs + 999'999; // whole milliseconds, rounded down
    marks.first_visual_request_ns = kOrigin + 300 * kMs;
    marks.first_textured_geometry_ns = kOrigin + 501 * kMs;
    marks.physics_ready_ns = kOrigin - kMs; // earlier than its origin: null, never a wrapped number
    const auto json = nlohmann::json::parse(startup_marks_json(marks));
    EXPECT_EQ(json["snapshotMs"], 120);
    EXPECT_EQ(json["firstVisualRequestMs"], 300);
    EXPECT_TRUE(json["firstVisibleGeometryMs"].is_null());
    EXPECT_EQ(json["firstTexturedGeometryMs"], 501);
    EXPECT_TRUE(json["physicsReadyMs"].is_null());
    EXPECT_EQ(json["firstVisualRequestBudget"], "pass");
    EXPECT_EQ(json["firstTexturedGeometryBudget"], "miss");
    // One millisecond over the limit is enough to turn the verdict.
    marks.first_visual_request_ns = kOrigin + 301 * kMs;
    EXPECT_EQ(nlohmann::json::parse(startup_marks_json(marks))["firstVisualRequestBudget"], "miss");
}

TEST(StartupMarks, ReadFromTheStateAndTheResidencies) {
    RuntimeAppState state;
    EXPECT_EQ(renderer_startup_marks_locked(state).connect_started_at_ns, 0);
    EXPECT_EQ(renderer_startup_marks_locked(state).snapshot_applied_ns, 0);
    // Set seven seconds after the clock's epoch, because a time point at the epoch itself would
    // convert to 0 and look like a mark that was never set.
    const auto origin = std::chrono::steady_clock::time_point{} + std::chrono::seconds(7);
    state.connect_started_at = origin;
    state.snapshot_loaded_at = origin + std::chrono::milliseconds(40);
    mesh_residency().first_visual_request_at = origin + std::chrono::milliseconds(90);
    texture_residency().first_textured_geometry_at = origin + std::chrono::milliseconds(450);
    const auto json = nlohmann::json::parse(startup_marks_json(renderer_startup_marks_locked(state)));
    // The residencies are shared by the process, so they are reset as soon as the text is taken,
    // before any check can fail.
    mesh_residency().first_visual_request_at.reset();
    texture_residency().first_textured_geometry_at.reset();
    EXPECT_EQ(json["snapshotMs"], 40);
    EXPECT_EQ(json["firstVisualRequestMs"], 90);
    EXPECT_TRUE(json["firstVisibleGeometryMs"].is_null());
    EXPECT_EQ(json["firstTexturedGeometryMs"], 450);
    EXPECT_EQ(json["firstTexturedGeometryBudget"], "pass");
}

TEST(ProfileDocument, IsValidJsonBeforeStartUpStoredTheQualityText) {
    {
        // Emptied under the lock, and the block ends before the document is built, so the lock is
        // free by then. An empty text pasted in as it is would leave a key without a value and
        // break the whole document; an empty object must stand in for it.
        RendererDiagnosticsSnapshots& d = renderer_diagnostics();
        const std::lock_guard lock(d.mutex);
        d.render_quality.clear();
    }
    const std::string text = renderer_profile_capabilities_json({});
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["schemaVersion"], 2);
    EXPECT_TRUE(json["renderer"].is_object());
    EXPECT_TRUE(json["renderer"].empty());
    EXPECT_TRUE(json["surfaceGi"].is_object());
    EXPECT_TRUE(json["performance"].is_object());
    EXPECT_EQ(json["startup"]["firstVisualRequestBudget"], "pending");
    // rfind from position 0 is a starts-with test. The order of the first keys shows only in the
    // raw text, since the parsed object sorts them.
    EXPECT_EQ(text.rfind("{\"schemaVersion\":2,\"performance\":", 0), 0u);
}

TEST(RenderStats, CountItemsAndCopyThePublishedQuality) {
    RuntimeAppState& state = renderer_state();
    {
        const std::lock_guard lock(state.mutex);
        // Three items, two of them meshes, one of those pending. Item 2 stays plain and counts
        // only towards the total, so the three counters get different values.
        state.render_items.assign(3, RenderItem{});
        state.render_items[0].is_mesh = true;
        state.render_items[1].is_mesh = true;
        state.render_items[1].mesh_pending = true;
        state.view_revision = 17;
        state.resource_residency.begin_frame(4);
        // The byte counts are CPU first, then GPU. The two resources differ in both, and only the
        // second is pinned, so the checks below can tell resident from referenced and 512 from
        // 4096.
        state.resource_residency.add_resident_bytes({1, 0x10, 1}, 0, 4096);
        state.resource_residency.add_resident_bytes({2, 0x20, 0}, 512, 0);
        state.resource_residency.add_pin({2, 0x20, 0}, 1);
        state.resource_residency.finish_frame();
    }
    // Values other than the resting 0 and 1.0 restored below, so a match shows they were copied.
    renderer_stats_snapshot().quality_level = 2;
    renderer_stats_snapshot().scene_scale = 0.75f;
    const VarevRenderStats stats = varev_renderer_render_stats();
    EXPECT_EQ(stats.render_item_count, 3u);
    EXPECT_EQ(stats.mesh_item_count, 2u);
    EXPECT_EQ(stats.pending_mesh_item_count, 1u);
    EXPECT_EQ(stats.view_revision, 17u);
    EXPECT_EQ(stats.quality_level, 2u);
    EXPECT_EQ(stats.scene_resolution_scale, 0.75f);
    EXPECT_EQ(stats.resident_cpu_bytes, 512u);
    EXPECT_EQ(stats.resident_gpu_bytes, 4096u);
    EXPECT_EQ(stats.resident_resource_count, 2u);
    EXPECT_EQ(stats.referenced_resource_count, 1u);
    // The state is shared by the process, so the items, residency, revision and published quality
    // go back to their resting values for the tests that follow.
    const std::lock_guard lock(state.mutex);
    state.resource_residency.clear();
    state.render_items.clear();
    state.view_revision = 0;
    renderer_stats_snapshot().quality_level = 0;
    renderer_stats_snapshot().scene_scale = 1.0f;
}

class UiLayoutCheck : public ::testing::Test {
protected:
    // Puts a finished rectangle straight into the draw commands, so the check sees exactly these
    // numbers and no layout runs. Kind 2 is text.
    void element(std::uint64_t entity, Rect rect, std::uint8_t kind = 0) {
        UiDrawCommand command;
        command.kind = kind;
        command.entity = StableEntityId{entity};
        command.layout.rect = rect;
        world.ui_system.draw_commands.push_back(command);
    }
    // The size is that of the viewport the elements are held against, not of an element.
    nlohmann::json check(int width = 200, int height = 100) {
        return nlohmann::json::parse(ui_layout_capture_diagnostics_json(world, width, height));
    }
    RuntimeWorld world;
};

// Element 1 ends at 110 + 92 = 202 and is 2 pixels over; element 2 ends at 201, which is
// tolerated. The third lies outside on two sides but is only half a pixel wide, so it is neither
// counted nor reported. None of them overlap, which keeps the issue count at 1.
TEST_F(UiLayoutCheck, ReportsOverflowBeyondOnePixel) {
    world.entity_registry.set_entity_path(StableEntityId{1}, "/Ui/Wide");
    element(1, {110, 10, 92, 20});  // 2 past the right edge
    element(2, {0, 50, 201, 20});   // 1 past: not reported
    element(3, {-5, 80, 0.5f, 30}); // too thin to count
    const std::string text = ui_layout_capture_diagnostics_json(world, 200, 100);
    // Searched in the text, because the six decimals are lost once the number is parsed.
    EXPECT_NE(text.find("\"overflowPixels\":2.000000"), std::string::npos) << text;
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["elementCount"], 2);
    ASSERT_EQ(json["issueCount"], 1);
    EXPECT_EQ(json["issues"][0]["path"], "/Ui/Wide");
}

// The shared strip is 10 x 100 = 1000 of 10000, a fraction of exactly 0.1, and that is already
// reported; 9 x 100 gives 0.09 and is not. The viewport of 400 x 400 keeps out-of-bounds issues
// away.
TEST_F(UiLayoutCheck, SiblingOverlapFromATenthOfTheSmallerArea) {
    element(1, {0, 0, 100, 100});
    element(2, {90, 0, 100, 100}); // 10 x 100: reported
    element(3, {0, 0, 100, 100}, 2); // text is not checked for overlap
    const std::string text = ui_layout_capture_diagnostics_json(world, 400, 400);
    EXPECT_NE(text.find("\"overlapFraction\":0.100000"), std::string::npos) << text;
    const auto json = nlohmann::json::parse(text);
    ASSERT_EQ(json["issueCount"], 1);
    // Neither entity was given a path, so the report names them by id.
    EXPECT_EQ(json["issues"][0]["paths"], (nlohmann::json{"entity:1", "entity:2"}));
    world.ui_system.draw_commands[1].layout.rect.x = 91; // 9 x 100
    EXPECT_EQ(check(400, 400)["issueCount"], 0);
    // Different parents never overlap as siblings.
    world.ui_system.draw_commands[1].layout.rect.x = 50;
    // At x = 50 half of each square is covered, far over the limit, so only the differing parent
    // can keep the count at 0.
    world.entity_registry.set_parent(StableEntityId{2}, StableEntityId{9});
    EXPECT_EQ(check(400, 400)["issueCount"], 0);
}

// Nine equal squares give 9 * 8 / 2 = 36 pairs, over the limit of 32 before any overlap with
// element 100 is added. The reported count is cut as well, not just the list, and the
// out-of-bounds issue must survive the cut by coming first.
TEST_F(UiLayoutCheck, KeepsThirtyTwoIssuesOutOfBoundsFirst) {
    element(100, {-10, 0, 50, 50});
    for (std::uint64_t i = 0; i < 9; ++i) element(i + 1, {0, 0, 50, 50}); // 36 overlapping pairs
    const auto json = check(400, 400);
    EXPECT_EQ(json["issueCount"], 32);
    ASSERT_EQ(json["issues"].size(), 32u);
    EXPECT_EQ(json["issues"][0]["kind"], "outOfBounds");
    EXPECT_EQ(json["issues"][1]["kind"], "siblingOverlap");
}

TEST_F(UiLayoutCheck, PathsAreEscapedIntoValidJson) {
    // A hex escape swallows every hex digit that follows, so the character after \x01 must not be
    // one; 't' ends it. The length of 14 has to follow any change to the text.
    world.entity_registry.set_entity_path(StableEntityId{1}, std::string("/Ui/\"q\"\\\n\x01tab\t", 14));
    // Lies 20 pixels outside so that there is an issue to carry the path.
    element(1, {-20, 0, 50, 50});
    const std::string text = ui_layout_capture_diagnostics_json(world, 100, 100);
    EXPECT_NE(text.find("\\n\\u0001tab\\u0009"), std::string::npos) << text;
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["issues"][0]["path"], std::string("/Ui/\"q\"\\\n\x01tab\t", 14));
}

} // namespace
} // namespace tovel::runtime
