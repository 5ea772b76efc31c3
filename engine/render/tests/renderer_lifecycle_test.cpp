// Start-up, frames and shutdown of the renderer, the frame clock, and
// snapshot bytes from outside.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/frame/renderer_quality_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"
#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/world/tests/ui_test_support.hpp"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>

namespace tovel::runtime::test {
namespace {

// Wraps the encoded payload with its type id, the form in which a cooked entity carries a
// component.
ComponentRecord shape_record(std::array<float, 4> color) {
    RenderShape shape;
    shape.color = color;
    return {component_type_id_of<RenderShape>(), encode_render_shape_payload(shape)};
}

ComponentRecord spin_record(float degrees_per_second) {
    Spin2D spin;
    spin.axis = 1;
    spin.angular_speed = degrees_per_second;
    return {component_type_id_of<Spin2D>(), encode_spin2d_payload(spin)};
}

// One red shape at the origin, entity 20. The revision is left to the caller, because a load is
// recognised afterwards by the applied revision.
CookedSceneSnapshot one_cube_scene(std::uint64_t revision) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = revision;
    snapshot.entities.push_back(tovel::test::cooked(
        20, {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)), shape_record({1, 0, 0, 1})}, std::nullopt,
        "/World/Cube"));
    return snapshot;
}

// Linux lists one directory per thread of the process here, so the distance to the end iterator is
// the thread count, the calling thread included.
std::size_t process_thread_count() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator{}));
}

// Its frames measure themselves, so the quality level may move.
class RendererLifecycle : public RenderGpuTest {
protected:
    // Set in the constructor, because start_renderer reads it and a test may start the renderer in
    // its first line.
    RendererLifecycle() { pin_quality_ = false; }
};

TEST_F(RendererLifecycle, ShutdownLeavesNoRendererThreadBehindEvenInToolMode) {
    VarevRendererConfig config;
    config.tool_mode = true;
    // The first round lets the graphics driver start its own lasting threads.
    start_renderer(config);
    draw_frame();
    stop_renderer();
    // The baseline is taken after a complete start and stop, so threads that the driver keeps are
    // part of it.
    const std::size_t before = process_thread_count();
    for (int round = 0; round < 2; ++round) {
        start_renderer(config);
        // Shows that the renderer has threads of its own to lose; without this, the equality after
        // the stop would prove nothing.
        EXPECT_GT(process_thread_count(), before) << "decode workers and gizmo submit threads run";
        draw_frame();
        stop_renderer();
        // Checked in both rounds, so a thread left behind by each run is caught as well as a
        // single one.
        EXPECT_EQ(process_thread_count(), before) << "round " << round;
    }
    // The state outlives the renderer, so the flag is cleared for the tests that follow.
    renderer_state().tool_mode = false;
}

TEST_F(RendererLifecycle, StartsDrawsAndStopsTwiceInOneProcessAndRestoresTheFormats) {
    // A reference into the process-wide frame state, so the checks below see the same object
    // change as the renderer starts and stops.
    const RendererFormats& formats = renderer_frame_state().formats;
    for (int round = 0; round < 2; ++round) {
        start_renderer();
        EXPECT_EQ(formats.scene_color, SG_PIXELFORMAT_RGBA16F) << "llvmpipe renders and samples RGBA16F";
        EXPECT_EQ(formats.framebuffer_color, SG_PIXELFORMAT_RGBA8);
        EXPECT_FALSE(formats.textures.basis_uastc_transcode);
        EXPECT_FALSE(formats.textures.astc_6x6);
        EXPECT_GE(formats.textures.max_dimension_2d, 1u);
        // Each round loads a higher revision than the last, 1 and then 2, because the state
        // carries on between the runs.
        ASSERT_TRUE(load(one_cube_scene(1 + round)));
        for (int frame = 0; frame < 3; ++frame) draw_frame();
        stop_renderer();
        EXPECT_FALSE(sg_isvalid());
        // While running, the colour format was the RGBA8 that the fixture passes in; shutdown puts
        // the default BGRA8 back, so a later start does not inherit this run's choice.
        EXPECT_EQ(formats.framebuffer_color, SG_PIXELFORMAT_BGRA8);
        EXPECT_EQ(formats.scene_color, SG_PIXELFORMAT_RGBA16F);
        EXPECT_EQ(formats.shadow_color, SG_PIXELFORMAT_R32F);
        EXPECT_EQ(formats.ambient_occlusion_color, SG_PIXELFORMAT_DEFAULT) << "unset until the next start-up";
        EXPECT_EQ(formats.framebuffer_sample_count, 1);
        EXPECT_TRUE(renderer_state().render_items.empty());
    }
}

// The world outlives a shutdown, so the next run meets the same UI revision:
// its panel must be drawn again, and nothing of the old run's items is kept.
TEST_F(RendererLifecycle, ShutdownEmptiesTheUiItemsAndTheNextRunDrawsThemAgain) {
    start_renderer();
    ASSERT_TRUE(load(one_cube_scene(1)));
    {
        // Locked for the edit only; the block ends before draw_frame. The panel is a 10 x 10 child
        // of a canvas the size of the drawable, and its opaque background gives it something to
        // draw.
        const std::lock_guard lock(renderer_state().mutex);
        RuntimeRegistry& reg = renderer_state().world.entity_registry;
        reg.set_component(tovel::test::id(900), tovel::test::record_of(tovel::test::canvas_of(kWidth, kHeight)));
        reg.set_parent(tovel::test::id(901), tovel::test::id(900));
        reg.set_component(tovel::test::id(901), tovel::test::record_of(tovel::test::sized(10, 10)));
        UiVisual visual;
        visual.background_color = {1.0f, 0.0f, 0.0f, 1.0f};
        reg.set_component(tovel::test::id(901), tovel::test::record_of(visual));
    }
    draw_frame();
    const std::size_t drawn = ui_screen_item_cache().size();
    // Guards the comparison further down, which two empty caches would also satisfy.
    ASSERT_GT(drawn, 0u);
    stop_renderer();
    EXPECT_TRUE(ui_screen_item_cache().empty());
    start_renderer();
    draw_frame();
    EXPECT_EQ(ui_screen_item_cache().size(), drawn) << "the kept world's panel is laid out again";
    stop_renderer();
    // Shutdown keeps the world, so the canvas and panel are removed by hand to stay out of later
    // tests.
    renderer_state().world.entity_registry = RuntimeRegistry{};
}

TEST_F(RendererLifecycle, StartUpCopiesTheConfigAndKeepsAnExistingInstanceId) {
    VarevRendererConfig config;
    config.project_id = "p1";
    config.workspace = "main";
    config.client_id = "varev-runtime";
    config.tool_mode = true;
    start_renderer(config);
    auto& state = renderer_state();
    EXPECT_EQ(state.project_id, "p1");
    EXPECT_EQ(state.workspace, "main");
    EXPECT_TRUE(state.free_camera_enabled) << "tool mode turns the free camera on";
    EXPECT_TRUE(state.apply_authoring_previews);
    EXPECT_EQ(state.status_text, "Searching for Tovel authoring server...");
    EXPECT_EQ(state.status_kind, "searching");
    // A copy, not a reference: the value is compared after the renderer has been stopped and
    // started again.
    const std::string instance = state.client_instance_id;
    // The id is the client id, a dash and a generated part; the length check below makes sure that
    // last part is not empty.
    EXPECT_EQ(instance.rfind("varev-runtime-", 0), 0u) << instance;
    EXPECT_GT(instance.size(), std::string("varev-runtime-").size());
    stop_renderer();
    start_renderer(config);
    // The second start finds an id in the kept state and must not make a new one.
    EXPECT_EQ(renderer_state().client_instance_id, instance);
    renderer_state().tool_mode = false;
}

TEST_F(RendererLifecycle, ANonPositiveDrawableRendersOneByOne) {
    start_renderer();
    // Calls the renderer directly because draw_frame passes the fixture's own size. Both sides are
    // raised to 1 on their own: 0 and -5 give 1 x 1.
    varev_renderer_draw_to_pass(host_pass(), 0, -5, 1.0f / 60.0f);
    EXPECT_EQ(renderer_state().viewport_width, 1);
    EXPECT_EQ(renderer_state().viewport_height, 1);
}

// Two clocks follow one delta by different rules. The frame clock steps by 1/60 s when the delta
// is zero or not finite and by at most 0.1 s otherwise, so 0.5 moves it by 0.1. The world takes
// 0.5 in full and stands still for zero, NaN and infinity.
TEST_F(RendererLifecycle, FrameDeltaAdvancesTheClockAndTheWorldAsRuled) {
    struct Case {
        float dt;
        float clock_step;
        float world_dt;
    };
    const Case cases[] = {
        {0.0f, 1.0f / 60.0f, 0.0f},
        {0.5f, 0.1f, 0.5f},
        {0.02f, 0.02f, 0.02f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f / 60.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f / 60.0f, 0.0f},
    };
    start_renderer();
    CookedSceneSnapshot snapshot = one_cube_scene(1);
    snapshot.entities[0].components.push_back(spin_record(90.0f));
    ASSERT_TRUE(load(snapshot));
    // All rows run on one renderer, so a NaN let into a running sum would stay there and fail the
    // rows after it too; the finiteness check names the row where it happened.
    for (const Case& c : cases) {
        const float clock_before = renderer_frame_state().time_seconds;
        const float elapsed_before = renderer_state().world.elapsed_seconds;
        draw_frame(c.dt);
        EXPECT_FLOAT_EQ(renderer_frame_state().time_seconds - clock_before, c.clock_step) << c.dt;
        EXPECT_FLOAT_EQ(renderer_state().frame_dt, c.world_dt) << c.dt;
        EXPECT_TRUE(std::isfinite(renderer_state().world.elapsed_seconds)) << c.dt;
        // The world time is a growing float sum, so the difference of two readings is compared
        // with a small tolerance.
        EXPECT_NEAR(renderer_state().world.elapsed_seconds - elapsed_before, c.world_dt, 1e-5f) << c.dt;
    }
}

// Compares two successive frames instead of one frame with the start, so a rotation applied once
// and then frozen fails. At 90 degrees per second, 0.1 s turns the cube by 9 degrees.
TEST_F(RendererLifecycle, ASpinningEntityTurnsEveryFrame) {
    start_renderer();
    CookedSceneSnapshot snapshot = one_cube_scene(1);
    snapshot.entities[0].components.push_back(spin_record(90.0f));
    ASSERT_TRUE(load(snapshot));
    draw_frame(0.1f);
    // Copied before the next draw, which may replace the items.
    const Quat first = renderer_state().render_items.at(0).rotation;
    draw_frame(0.1f);
    const Quat second = renderer_state().render_items.at(0).rotation;
    EXPECT_NE(first, second);
}

// Adds a script that asks for the scene once. The 'asked' flag in the world state makes its later
// runs return early; without it each frame would ask again. The name is pasted between single
// quotes, so it must not contain a quote or backslash.
CookedSceneSnapshot scene_asking_for(const std::string& scene) {
    CookedSceneSnapshot snapshot = one_cube_scene(1);
    snapshot.assets.push_back(tovel::test::script_asset(
        "next", tovel::test::system_module("if world:state_get('asked') then return end\n"
                                           "world:state_set('asked', true)\n"
                                           "world:load_scene('" + scene + "')")));
    return snapshot;
}

// Without a host callback, the request ends as a message in the status text; with one, the host
// receives the scene name and the status says it is loading.
TEST_F(RendererLifecycle, ScriptSceneRequestReachesTheHostOrTheStatusText) {
    struct Case {
        bool hooked;
        std::string status;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, "This player cannot load another scene", {}},
        {true, "Loading Scenes/Next.usda", {"Scenes/Next.usda"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        VarevRendererConfig config;
        // The callback holds the local vector by reference, so it must not outlive this round of
        // the loop; it is cleared at the end.
        if (c.hooked) config.on_scene_request = [&](const std::string& scene) { calls.push_back(scene); };
        start_renderer(config);
        ASSERT_TRUE(load(scene_asking_for("Scenes/Next.usda")));
        draw_frame();
        // The second frame runs the script again and shows that the host is still called only
        // once.
        draw_frame();
        EXPECT_EQ(renderer_state().status_text, c.status);
        EXPECT_EQ(calls, c.calls);
        stop_renderer();
        // The callbacks are part of the state that stays after a stop, and this one points at a
        // vector about to be destroyed.
        renderer_state().callbacks.on_scene_request = nullptr;
    }
}

TEST_F(RendererLifecycle, DiagnosticsRefreshEverySixtiethFrameAndAtALevelChange) {
    start_renderer();
    // Reads the counter under the diagnostics mutex and lets go of it on return, so no lock is
    // held while a frame is drawn.
    const auto refreshes = [] {
        auto& d = renderer_diagnostics();
        std::lock_guard lock(d.mutex);
        return d.refresh_count;
    };
    {
        auto& d = renderer_diagnostics();
        std::lock_guard lock(d.mutex);
        // No frame has been drawn yet: the start-up itself must have stored these texts.
        EXPECT_NE(d.render_quality.find("\"backend\":\"opengl\""), std::string::npos) << d.render_quality;
        EXPECT_EQ(d.surface_gi.rfind("{\"mode\":\"off\"", 0), 0u) << d.surface_gi;
    }
    // Whatever the machine's speed does to the level, each frame refreshes
    // exactly when its index is a multiple of 60 or the level moved.
    std::vector<std::uint64_t> refreshed_frames;
    for (int i = 0; i < 120; ++i) { // any 120 consecutive frames hold two multiples of 60
        const std::uint64_t before = refreshes();
        // The level is not pinned in these tests, so it is read on both sides of the frame to tell
        // a refresh caused by a level change from a scheduled one.
        const std::uint32_t level_before = render_quality_controller().level();
        draw_frame();
        const bool level_changed = render_quality_controller().level() != level_before;
        const bool refreshed = refreshes() != before;
        EXPECT_EQ(refreshed, level_changed || renderer_frame_state().frame_index % 60 == 0) << renderer_frame_state().frame_index;
        if (refreshed && !level_changed) refreshed_frames.push_back(renderer_frame_state().frame_index % 60);
    }
    // The list holds remainders, so a refresh at a wrong index would show as a value other than 0,
    // and one too many as an extra entry.
    EXPECT_EQ(refreshed_frames, (std::vector<std::uint64_t>{0, 0}));
    // A level change from the frame's own measurement: a 250 ms display
    // interval raises every sample to 250 ms, far over the 60 Hz budget.
    std::uint32_t level = render_quality_controller().level();
    int frames = 0;
    // Ends at the first level change. A run that already stands at level 3 skips the loop, since
    // there is no lower level, and 200 frames bound it if nothing moves.
    while (render_quality_controller().level() == level && level < 3 && frames < 200) {
        const std::uint64_t before = refreshes();
        draw_frame(0.25f);
        ++frames;
        if (render_quality_controller().level() != level) {
            EXPECT_NE(refreshes(), before);
            // The published level must match in the same frame as the change, not at the next
            // scheduled refresh.
            EXPECT_EQ(renderer_stats_snapshot().quality_level.load(), render_quality_controller().level());
        }
    }
    if (level < 3) {
        // One change is a single step, however far over budget the samples were.
        EXPECT_EQ(render_quality_controller().level(), level + 1);
    }
}

// Three kinds of bad input, told apart by the status text: a null pointer and a zero length are
// turned away without touching it, while bytes that fail to decode leave a message. In each case
// the loaded scene, revision 7, stays.
TEST_F(RendererLifecycle, NullEmptyAndUndecodableSnapshotBytesChangeNothingOnScreen) {
    start_renderer();
    ASSERT_TRUE(load(one_cube_scene(7)));
    draw_frame();
    const auto before = read_frame("-before");
    const std::string status = renderer_state().status_text;

    EXPECT_FALSE(varev_renderer_load_snapshot_bytes(nullptr, 10));
    const std::uint8_t one = 0;
    EXPECT_FALSE(varev_renderer_load_snapshot_bytes(&one, 0));
    EXPECT_EQ(renderer_state().status_text, status);

    const std::vector<std::uint8_t> junk{'T', 'V', 'S', 'X', 1, 2, 3};
    std::string decoder_text;
    // Takes the expected message from the decoder itself, so the test does not depend on its
    // wording.
    try {
        (void)decode_snapshot(std::span<const std::byte>(reinterpret_cast<const std::byte*>(junk.data()), junk.size()));
    } catch (const std::exception& error) {
        decoder_text = error.what();
    }
    // Makes sure the decoder did refuse the bytes; otherwise the text compared below would be the
    // bare prefix.
    ASSERT_FALSE(decoder_text.empty());
    EXPECT_FALSE(varev_renderer_load_snapshot_bytes(junk.data(), junk.size()));
    EXPECT_EQ(renderer_state().status_text, "Snapshot decode failed: " + decoder_text);
    EXPECT_EQ(renderer_state().applied_revision, 7u);
    draw_frame();
    // Nothing in this scene moves, so one more frame must give the same pixels byte for byte.
    EXPECT_EQ(read_frame("-after"), before);
}

} // namespace
} // namespace tovel::runtime::test

namespace tovel::runtime::test {
namespace {

TEST_F(RendererLifecycle, RequestedGlobalIlluminationModeIsKeptWithoutAProvider) {
    start_renderer();
    {
        // Written under the lock, which is released before the frames that pick up the request.
        const std::lock_guard lock(renderer_state().mutex);
        renderer_state().requested_global_illumination_mode = 3;
    }
    draw_frame();
    // A second frame shows that the renderer keeps drawing after the one that took the mode over.
    draw_frame();
    // The null backend serves no mode: the mode is stored and reported, no
    // scene is kept, and frames still begin and end.
    EXPECT_EQ(surface_gi().mode(), render::GlobalIlluminationMode::medium);
    const render::SurfaceGiStats stats = surface_gi().stats();
    EXPECT_FALSE(stats.provider_available);
    EXPECT_EQ(stats.retained_geometries, 0u);
    // The published number is the one requested, 3, the same mode that the provider interface
    // calls medium.
    EXPECT_EQ(renderer_stats_snapshot().global_illumination_mode.load(), 3);
    // The guard ends with the test body and so before the tear-down stops the renderer. The
    // request is reset because the state is shared with later tests.
    const std::lock_guard lock(renderer_state().mutex);
    renderer_state().requested_global_illumination_mode = 0;
}

} // namespace
} // namespace tovel::runtime::test
