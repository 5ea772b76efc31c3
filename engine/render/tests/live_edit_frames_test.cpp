// What a value edit shows in the drawn frame while nothing else moves (the
// editor's usual case: tool mode, simulation stopped). A live patch and the
// gizmo's own preview must both reach the retained draw, not only the state
// the gizmo and the outline read.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/pointer_input.hpp"
#include "engine/interaction/selection_state.hpp"
#include "engine/render/renderer_diagnostics.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime::test {
namespace {

using namespace std::chrono_literals;
using tovel::test::cooked;
using tovel::test::record_of;

constexpr std::uint64_t kCube = 20;
constexpr const char* kCubePath = "/World/Crate";

// Magenta: neither a gizmo axis colour nor the outline's.
RenderShape magenta_cube() {
    RenderShape shape;
    shape.color = {1.0f, 0.0f, 1.0f, 1.0f};
    return shape;
}

CookedSceneSnapshot scene_with(std::uint64_t revision, const Transform& transform, const RenderShape& shape) {
    CookedSceneSnapshot scene;
    scene.revision = revision;
    scene.entities.push_back(cooked(kCube, {record_of(transform), record_of(shape)}, std::nullopt, kCubePath));
    return scene;
}

bool magenta(const Rgba8& p) { return p[0] > p[1] + 60 && p[2] > p[1] + 60; }

// The cube's pixels: how many, and their mean column and row.
struct Coverage {
    int count = 0;
    double x = 0.0;
    double y = 0.0;
};

class LiveEditFrames : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        // The gizmo keeps its size on screen: the frame must be large enough
        // for the cube to show beside it.
        width_ = 480;
        height_ = 320;
        VarevRendererConfig config;
        config.tool_mode = true;
        config.simulation_playing = false;
        start_renderer(config);
        // Easing runs on this clock; the test moves it past any ease itself.
        renderer_state().interaction.clock = [this] { return now_; };
        ASSERT_TRUE(load(scene_with(1, tovel::test::transform_at(0, 0, 0), magenta_cube())));
        varev_renderer_set_free_camera({{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 4.0f});
    }
    void TearDown() override {
        renderer_state().interaction.clock = nullptr;
        stop_renderer();
        renderer_state().tool_mode = false;
        RenderGpuTest::TearDown();
    }

    // Frames until the picture stops changing (an ease ends within one frame
    // of clock time; the clock is moved a whole second per frame).
    std::vector<std::uint8_t> settled_frame(const std::string& suffix) {
        std::vector<std::uint8_t> previous;
        for (int frame = 0; frame < 8; ++frame) {
            now_ += 1s;
            draw_frame();
            std::vector<std::uint8_t> current = read_frame(suffix);
            if (current == previous) return current;
            previous = std::move(current);
        }
        return previous;
    }

    Coverage coverage(const std::vector<std::uint8_t>& frame) const {
        Coverage c;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (!magenta(pixel(frame, x, y))) continue;
                ++c.count;
                c.x += x;
                c.y += y;
            }
        }
        if (c.count > 0) {
            c.x /= c.count;
            c.y /= c.count;
        }
        return c;
    }

    bool apply(const LiveEditPatch& patch) {
        const std::vector<std::byte> bytes = encode_patch(patch);
        return varev_renderer_apply_patch_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }

    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

struct EditCase {
    const char* name;
    Transform transform;
    RenderShape shape;
    // Which record the patch replaces: the Transform, else the RenderShape.
    bool edits_transform;
};

Transform rotated_about_z(float radians) {
    Transform t;
    t.rotation = {0.0f, 0.0f, radians};
    return t;
}

Transform scaled(float factor) {
    Transform t;
    t.scale = {factor, factor, factor};
    return t;
}

RenderShape with_dimensions(std::array<float, 3> dimensions) {
    RenderShape shape = magenta_cube();
    shape.dimensions = dimensions;
    return shape;
}

RenderShape with_color(std::array<float, 4> color) {
    RenderShape shape = magenta_cube();
    shape.color = color;
    return shape;
}

TEST_F(LiveEditFrames, EveryKindOfValueEditIsDrawnAsIfTheSceneHadBeenLoadedWithIt) {
    const EditCase cases[] = {
        {"translation", tovel::test::transform_at(0.0f, 1.25f, 0.0f), magenta_cube(), true},
        {"rotation", rotated_about_z(0.785398f), magenta_cube(), true},
        {"scale", scaled(1.6f), magenta_cube(), true},
        {"dimensions", tovel::test::transform_at(0, 0, 0), with_dimensions({2.0f, 1.0f, 1.0f}), false},
        {"color", tovel::test::transform_at(0, 0, 0), with_color({0.9f, 0.8f, 0.1f, 1.0f}), false},
    };
    std::uint64_t revision = 1;
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(scene_with(++revision, tovel::test::transform_at(0, 0, 0), magenta_cube())));
        const std::vector<std::uint8_t> before = settled_frame(std::string("-") + c.name + "-before");

        LiveEditPatch patch;
        patch.base_revision = revision;
        patch.revision = revision + 1;
        patch.replace_components.push_back(
            {StableEntityId{kCube}, c.edits_transform ? record_of(c.transform) : record_of(c.shape)});
        ASSERT_TRUE(apply(patch));
        ++revision;
        const std::vector<std::uint8_t> edited = settled_frame(std::string("-") + c.name + "-edited");

        ASSERT_TRUE(load(scene_with(++revision, c.transform, c.shape)));
        const std::vector<std::uint8_t> reference = settled_frame(std::string("-") + c.name + "-reference");

        EXPECT_NE(before, reference) << "the edit must change the picture";
        EXPECT_EQ(edited, reference) << "the live edit is drawn as the loaded scene is";
    }
}

TEST_F(LiveEditFrames, TheObjectFollowsTheMoveGizmoWhileItIsDragged) {
    varev_renderer_set_selection_paths({kCubePath});
    const Coverage before = coverage(settled_frame("-before"));
    ASSERT_GT(before.count, 0);

    // The X handle: the first point right of the pivot that the gizmo's own
    // hover test takes for axis 0.
    const float row = height_ / 2.0f;
    std::optional<float> handle;
    for (float x = width_ / 2.0f + 1.0f; x < width_ && !handle; x += 0.5f) {
        varev_renderer_pointer_move(x, row, 0);
        std::lock_guard lock(renderer_state().mutex);
        if (renderer_state().interaction.gizmo_hover_axis == 0) handle = x;
    }
    ASSERT_TRUE(handle) << "no X handle on the centre row";

    varev_renderer_pointer_down(*handle, row, 0, 0);
    varev_renderer_pointer_move(*handle - 12.0f, row, 0);
    varev_renderer_pointer_move(*handle - 20.0f, row, 0);
    const Coverage dragging = coverage(settled_frame("-dragging"));
    varev_renderer_pointer_up(*handle - 20.0f, row, 0, 0);

    EXPECT_LT(dragging.x, before.x - 15.0) << "the cube moves left with the pointer before the release";
    EXPECT_NEAR(dragging.y, before.y, 2.0);
}

TEST_F(LiveEditFrames, AnIdleViewportWantsNoFrameUntilSomethingMayHaveChanged) {
    const auto settle = [this] {
        for (int frame = 0; frame < 20 && varev_renderer_frame_due(); ++frame) {
            now_ += 1s;
            draw_frame();
        }
        return !varev_renderer_frame_due();
    };
    ASSERT_TRUE(settle()) << "a still scene stops asking for frames";
    (void)varev_renderer_render_stats();
    EXPECT_FALSE(varev_renderer_frame_due()) << "a query changes nothing drawn";

    LiveEditPatch patch;
    patch.base_revision = 1;
    patch.revision = 2;
    patch.replace_components.push_back({StableEntityId{kCube}, record_of(tovel::test::transform_at(0.5f, 0, 0))});
    ASSERT_TRUE(apply(patch));
    EXPECT_TRUE(varev_renderer_frame_due()) << "a live patch";
    ASSERT_TRUE(settle());

    varev_renderer_pointer_move(3.0f, 3.0f, 0);
    EXPECT_TRUE(varev_renderer_frame_due()) << "input";
}

// An authored move eases over one frame interval only where frames stream
// anyway: a host that waits for a change (the editor's viewports) draws the
// frame the patch wakes with the cube already in place; a host that draws
// every refresh (the player) shows that frame where the cube was, and the
// move over the interval after it.
TEST_F(LiveEditFrames, AMoveIsDrawnInPlaceByTheFrameItWakesAndEasedWhereFramesStream) {
    struct Case {
        const char* host;
        bool draws_every_refresh;
        float x;
    };
    std::uint64_t revision = 1;
    for (const Case& c : {Case{"waits for a change", false, 0.5f}, Case{"draws every refresh", true, 1.0f}}) {
        SCOPED_TRACE(c.host);
        for (int frame = 0; frame < 20 && varev_renderer_frame_due(); ++frame) {
            now_ += 1s;
            draw_frame();
        }
        ASSERT_FALSE(varev_renderer_frame_due());
        const Coverage before = coverage(read_frame("-before"));
        ASSERT_GT(before.count, 0);
        // A frame nobody asked for, as the player draws at every refresh.
        if (c.draws_every_refresh) draw_frame();

        LiveEditPatch patch;
        patch.base_revision = revision;
        patch.revision = ++revision;
        patch.replace_components.push_back({StableEntityId{kCube}, record_of(tovel::test::transform_at(c.x, 0, 0))});
        ASSERT_TRUE(apply(patch));
        ASSERT_TRUE(varev_renderer_frame_due());
        draw_frame();
        const Coverage first = coverage(read_frame("-first"));
        const Coverage settled = coverage(settled_frame("-settled"));
        ASSERT_GT(settled.x, before.x + 10.0) << "the move shows once the picture settles";
        if (c.draws_every_refresh) {
            EXPECT_NEAR(first.x, before.x, 1.0) << "the frame after the patch starts the ease where the cube was";
        } else {
            EXPECT_NEAR(first.x, settled.x, 1.0) << "the frame the patch woke draws the cube in place";
        }
    }
}

// A host asleep with no frame due is woken by the next change, made on any
// thread, once; a disarmed waker is never called.
TEST_F(LiveEditFrames, AnArmedWakerIsCalledOnceByTheNextChange) {
    for (int frame = 0; frame < 20 && varev_renderer_frame_due(); ++frame) {
        now_ += 1s;
        draw_frame();
    }
    ASSERT_FALSE(varev_renderer_frame_due());
    std::atomic<int> wakes{0};
    const VarevFrameWaker waker{[](void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }, &wakes};
    varev_renderer_arm_frame_waker(&waker);
    std::thread stream([this] {
        LiveEditPatch patch;
        patch.base_revision = 1;
        patch.revision = 2;
        patch.replace_components.push_back({StableEntityId{kCube}, record_of(tovel::test::transform_at(0.5f, 0, 0))});
        EXPECT_TRUE(apply(patch));
    });
    stream.join();
    EXPECT_EQ(wakes.load(), 1) << "the live patch woke the host";
    varev_renderer_pointer_move(3.0f, 3.0f, 0);
    EXPECT_EQ(wakes.load(), 1) << "a waker is called once per arming";

    varev_renderer_arm_frame_waker(&waker);
    varev_renderer_arm_frame_waker(nullptr);
    varev_renderer_pointer_move(4.0f, 4.0f, 0);
    EXPECT_EQ(wakes.load(), 1) << "a disarmed waker";
}

}  // namespace
}  // namespace tovel::runtime::test
