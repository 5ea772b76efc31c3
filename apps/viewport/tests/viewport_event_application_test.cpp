// Viewport events against a host that records the renderer calls they
// become, and the answers they produce.

#include "apps/viewport/server/viewport_event_application.hpp"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tovel::viewport {
namespace {

namespace pb = tovel::protocol::v1;
namespace rt = tovel::runtime;

// Stands in for the renderer: each override writes its name and arguments as one line into calls,
// and tests compare the whole list. That also catches extra calls, missing ones and a wrong order.
// Flags appear as 1 or 0. The two members pose and placement are what the host gives back when it
// is asked.
class RecordingHost : public ViewportRendererHost {
public:
    std::vector<std::string> calls;
    rt::VarevFreeCameraState pose{};

    void pointer_move(float x, float y, std::uint32_t m) override { add("move", x, y, m); }
    void pointer_down(float x, float y, std::int32_t b, std::uint32_t m) override { add("down", x, y, b, m); }
    void pointer_up(float x, float y, std::int32_t b, std::uint32_t m) override { add("up", x, y, b, m); }
    void key(std::uint32_t k, bool down, std::uint32_t m) override { add("key", k, down, m); }
    void set_simulation_state(bool playing, bool reset) override { add("simulation", playing, reset); }
    void set_free_camera_enabled(bool on) override { add("free_camera", on); }
    void set_transform_tool(std::uint32_t tool, std::uint32_t space) override { add("tool", tool, space); }
    void camera_gesture(std::uint32_t g, float dx, float dy) override { add("gesture", g, dx, dy); }
    void frame(std::uint32_t target) override { add("frame", target); }
    void property_preview(const std::string& e, const std::string& c, const std::string& p, const std::string& v,
                          bool clear) override {
        add("preview", e, c, p, v, clear);
    }
    void set_selection_paths(const std::vector<std::string>& paths) override { add("selection", join(paths)); }
    void set_remote_selections(const std::vector<rt::VarevRemoteSelection>& selections) override {
        std::ostringstream text;
        // Only the red and blue parts are written, enough to tell the test colors apart: #ff0000
        // gives 1/0 and #0000ff gives 0/1.
        for (const auto& s : selections) text << s.entity_path << '=' << s.color[0] << '/' << s.color[2] << ';';
        add("remote", text.str());
    }
    void set_rigid_body_debug(bool on) override { add("rigid", on); }
    void set_viewport_grid(bool on) override { add("grid", on); }
    void set_review_comment_anchors(const std::vector<rt::VarevReviewCommentAnchor>& anchors) override {
        std::ostringstream text;
        for (const auto& a : anchors) text << a.entity_path << ':' << a.count << ':' << a.active << ';';
        add("anchors", text.str());
    }
    rt::VarevFreeCameraState get_free_camera() override {
        // The query is recorded too, so a test can see that the pose was read, and read once.
        add("get_camera");
        return pose;
    }
    void set_free_camera(const rt::VarevFreeCameraState& p) override {
        add("set_camera", p.target[0], p.target[1], p.target[2], p.yaw, p.pitch, p.distance);
    }
    void set_instanced_prim_paths(const std::vector<std::string>& paths) override { add("instanced", join(paths)); }
    void set_snap_settings(const rt::VarevSnapSettings& s) override {
        // Both placement flags come before the three increments here, an order the expected texts
        // have to follow.
        add("snap", s.enabled, s.mode, s.align_to_surface_normal, s.bounds_placement, s.translate_increment,
            s.rotate_degrees, s.scale_increment);
    }
    rt::VarevDropPlacement drop_hover(float x, float y, const rt::VarevDropBounds& b, const rt::VarevDropAsset& a,
                                      bool target_only) override {
        // The fields are separated by single blanks, so an empty content url shows up as two
        // blanks in a row before the last flag.
        add("drop_hover", x, y, b.centre[0], b.centre[1], b.centre[2], b.dimensions[0], b.dimensions[1],
            b.dimensions[2], a.asset_id, a.content_hash, a.content_url, target_only);
        return placement;
    }
    void commit_drop_hover() override { add("drop_commit"); }
    void clear_drop_hover() override { add("drop_clear"); }
    // In order: valid, the entity hit, its parent, translation, surface position and surface
    // normal. The values differ from those of an empty placement, so an answer shows which of the
    // two it was built from.
    rt::VarevDropPlacement placement{true, "/World/Room/Table", "/World/Room", {1, 2, 3}, {4, 5, 6}, {0, 0, 1}};

private:
    static std::string join(const std::vector<std::string>& paths) {
        std::string text;
        // Each path ends in a semicolon, so an empty path that slipped through would show as a
        // lone ";", and an empty list leaves nothing after the call's name.
        for (const std::string& path : paths) text += path + ";";
        return text;
    }
    template <typename... Args> void add(const char* name, const Args&... args) {
        std::ostringstream text;
        text << name;
        ((text << ' ' << args), ...);
        calls.push_back(text.str());
    }
};

pb::ViewportEvent event_from_text(const std::string& text) {
    pb::ViewportEvent event;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &event)) << text;
    return event;
}

// These events need no answer, so the recorded calls are their whole effect. An empty expected
// list means that the event must not touch the renderer.
TEST(ViewportEventApplication, EventsBecomeRendererCalls) {
    struct Case {
        std::string event;
        std::vector<std::string> calls;
    };
    // An unspecified kind is treated differently by type: a pointer event is ignored, a key counts
    // as released, and a gesture is passed on as 0. Key lines show the translated key, so code 13
    // appears as 4. Empty paths are removed from selections, instanced prims and anchors, but a
    // remote selection keeps its entry, "=0/1;", so that later colors stay with their paths.
    // Entries without a color of their own take the shared one, here blue. An anchor count of -3
    // becomes 0, and a debug option is passed on only when it is set, even to false.
    const Case cases[] = {
        {"pointer { kind: MOVE x_px: 10.5 y_px: 20 modifiers: 4 }", {"move 10.5 20 4"}},
        {"pointer { kind: DOWN x_px: 1 y_px: 2 button: 1 modifiers: 8 }", {"down 1 2 1 8"}},
        {"pointer { kind: UP x_px: 3 y_px: 4 button: 2 }", {"up 3 4 2 0"}},
        {"pointer { kind: KIND_UNSPECIFIED x_px: 3 }", {}},
        {"key { kind: DOWN key_code: 13 modifiers: 2 }", {"key 4 1 2"}},
        {"key { kind: UP key_code: 49 }", {"key 6 0 0"}},
        {"key { kind: KIND_UNSPECIFIED key_code: 123 }", {"key 2 0 0"}},
        {"simulation { playing: true reset: true command_serial: 9 }", {"simulation 1 1"}},
        {"camera { mode: FREE }", {"free_camera 1"}},
        {"camera { mode: GAME }", {"free_camera 0"}},
        {"tool { mode: ROTATE space: LOCAL }", {"tool 1 1"}},
        {"tool { mode: SCALE }", {"tool 2 0"}},
        {"tool { mode: TRANSLATE space: WORLD }", {"tool 0 0"}},
        {"gesture { kind: KIND_UNSPECIFIED delta_x_px: 2 delta_y_px: -3 }", {"gesture 0 2 -3"}},
        {"gesture { kind: PAN delta_x_px: 1 }", {"gesture 1 1 0"}},
        {"gesture { kind: ZOOM delta_y_px: 5 }", {"gesture 2 0 5"}},
        {"gesture { kind: TURN_TABLE }", {"gesture 3 0 0"}},
        {"frame_request { target: ALL }", {"frame 1"}},
        {"frame_request { target: SELECTION }", {"frame 0"}},
        {"property_preview { entity_path: '/World/A' component_type: 'Light' property_name: 'intensity' "
         "value: '2' clear: true }",
         {"preview /World/A Light intensity 2 1"}},
        {"selection { entity_paths: '/World/A' entity_paths: '' entity_paths: '/World/B' }",
         {"selection /World/A;/World/B;"}},
        {"selection { }", {"selection "}},
        {"remote_selection { entity_paths: '/A' entity_paths: '' entity_paths: '/C' colors: '#ff0000' "
         "color: '#0000ff' }",
         {"remote /A=1/0;=0/1;/C=0/1;"}},
        {"debug_options { show_viewport_grid: false }", {"grid 0"}},
        {"debug_options { show_rigid_body_shapes: true show_viewport_grid: true }", {"rigid 1", "grid 1"}},
        {"debug_options { }", {}},
        {"review_comment_anchors { anchors { entity_path: '' count: 2 } anchors { entity_path: '/B' count: -3 "
         "active: true } }",
         {"anchors /B:0:1;"}},
        {"set_free_camera { target_x: 1 target_y: 2 target_z: 3 yaw: 0.5 pitch: -0.25 distance: 7 }",
         {"set_camera 1 2 3 0.5 -0.25 7"}},
        {"instanced_prims { entity_paths: '' entity_paths: '/World/I' }", {"instanced /World/I;"}},
        {"snap_settings { enabled: true mode: 1 align_to_surface_normal: true bounds_placement: true "
         "translate_increment: 0.5 rotate_degrees: 45 scale_increment: 0.25 }",
         {"snap 1 1 1 1 0.5 45 0.25"}},
        // Host-owned events and an empty event change nothing here.
        {"resize { width_px: 10 height_px: 10 }", {}},
        {"auth { token: 't' }", {}},
        {"frame_acknowledgement { frame_index: 1 surface_id: 2 }", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps earlier calls out of the comparison.
        RecordingHost host;
        const auto answer = apply_viewport_event(event_from_text(c.event), host);
        EXPECT_FALSE(answer.has_value()) << c.event;
        EXPECT_EQ(host.calls, c.calls) << c.event;
    }
}

TEST(ViewportEventApplication, KeyTable) {
    // Each pair is a key code and the renderer's key. Two codes can share a key, as 0 and 123 both
    // give 2. Codes outside the table give 0, up to the largest 32-bit value, so a lookup must not
    // use the code as an unchecked index.
    const std::pair<std::uint32_t, std::uint32_t> table[] = {{15, 1},  {0, 2},   {123, 2}, {2, 3},  {124, 3},
                                                             {13, 4},  {126, 4}, {1, 5},   {125, 5}, {49, 6},
                                                             {3, 0},   {36, 0},  {0xffffffffu, 0}};
    for (const auto& [code, key] : table) EXPECT_EQ(runtime_key_from_key_code(code), key) << code;
}

TEST(ViewportEventApplication, FreeCameraQueryAnswersTheRendererPose) {
    RecordingHost host;
    // The six values all differ, so swapped fields would show. Each is exact in binary, so
    // widening from float to double changes nothing.
    host.pose.target = {1.5f, -2.0f, 3.25f};
    host.pose.yaw = 0.75f;
    host.pose.pitch = -0.5f;
    host.pose.distance = 6.0f;
    const auto answer = apply_viewport_event(event_from_text("free_camera_query { }"), host);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_free_camera_state());
    const auto& state = answer->free_camera_state();
    // The pose is read once and no other call is made, so asking for the camera does not move it.
    EXPECT_EQ(host.calls, std::vector<std::string>{"get_camera"});
    EXPECT_DOUBLE_EQ(state.target_x(), 1.5);
    EXPECT_DOUBLE_EQ(state.target_y(), -2.0);
    EXPECT_DOUBLE_EQ(state.target_z(), 3.25);
    EXPECT_DOUBLE_EQ(state.yaw(), 0.75);
    EXPECT_DOUBLE_EQ(state.pitch(), -0.5);
    EXPECT_DOUBLE_EQ(state.distance(), 6.0);
}

// Copies the field so that one comparison covers its length as well as its values.
std::vector<double> values(const google::protobuf::RepeatedField<double>& field) {
    return {field.begin(), field.end()};
}

// The answer carries the request's own id, even an empty one, so the sender can match it to its
// question.
TEST(ViewportEventApplication, DropRequestsReachTheRendererAndAreAnsweredWithTheirRequestId) {
    struct Case {
        const char* text;
        const char* call;
        bool placed; // answered with the renderer's placement, else the empty one
    };
    // Clear wins when commit is set as well, and neither leads to a hover. Bounds are read as two
    // separate groups that need three values each: a short centre becomes 0 0 0, and missing
    // dimensions become 0.75 each. In the last case the two blanks stand around an empty content
    // url.
    const Case cases[] = {
        {"drop_target_request { request_id: 'r1' clear: true commit: true }", "drop_clear", false},
        {"drop_target_request { request_id: '' commit: true }", "drop_commit", false},
        // Two centre values are not a centre; the dimensions are taken.
        {"drop_target_request { request_id: 'r2' x_px: 4 y_px: 5 bounds_center: 1 bounds_center: 2 "
         "bounds_dimensions: 1 bounds_dimensions: 2 bounds_dimensions: 3 asset_id: 7 content_hash: 9 "
         "content_url: 'u' target_only: true }",
         "drop_hover 4 5 0 0 0 1 2 3 7 9 u 1", true},
        {"drop_target_request { request_id: 'r3' x_px: 1 y_px: 2 bounds_center: 1 bounds_center: 2 bounds_center: 3 }",
         "drop_hover 1 2 1 2 3 0.75 0.75 0.75 0 0  0", true},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        const pb::ViewportEvent event = event_from_text(c.text);
        const auto answer = apply_viewport_event(event, host);
        // Exactly one renderer call may result, so the first case also proves that its commit was
        // not carried out after the clear.
        EXPECT_EQ(host.calls, std::vector<std::string>{c.call}) << c.text;
        ASSERT_TRUE(answer.has_value()) << c.text;
        const pb::ViewportDropTarget& drop = answer->drop_target();
        EXPECT_EQ(drop.request_id(), event.drop_target_request().request_id());
        // The host's placement is valid in every case, so a false here shows that clear and commit
        // do not report a placement.
        EXPECT_EQ(drop.valid(), c.placed);
        EXPECT_EQ(drop.entity_path(), c.placed ? "/World/Room/Table" : "");
        // An empty placement is not blank: it names /World as the parent.
        EXPECT_EQ(drop.parent_path(), c.placed ? "/World/Room" : "/World");
        using Values = std::vector<double>;
        EXPECT_EQ(values(drop.translation()), (c.placed ? Values{1, 2, 3} : Values{0, 0, 0}));
        EXPECT_EQ(values(drop.surface_position()), (c.placed ? Values{4, 5, 6} : Values{0, 0, 0}));
        // The normal of an empty placement points along y, while its two positions are zero. The
        // host's own normal points along z, which keeps the two apart.
        EXPECT_EQ(values(drop.surface_normal()), (c.placed ? Values{0, 0, 1} : Values{0, 1, 0}));
    }
}

} // namespace
} // namespace tovel::viewport
