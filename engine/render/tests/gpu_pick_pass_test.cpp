// GPU picks drawn headless and read back through the readback backend:
// tokens, depths and normals of the pick texels, exclusions, rectangles, and
// the backend's queue rules.

#include "engine/assets/material_textures.hpp"
#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/passes/gpu_pick_pass.hpp"
#include "engine/render/pick/gpu_pick_backend.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"

#include <chrono>

namespace tovel::runtime::test {
namespace {

// Goes only into window_depth and is not passed to the camera, so it has to equal the near plane
// the renderer projects with, or the depth checks drift.
constexpr float kNear = 0.1f;
constexpr float kFar = 100.0f;

// The eye sits at z = 5 looking down the Z axis, so a face at world z lies 5 - z in front of it.
// The expected depths below rest on this.
CameraView pick_camera() { return perspective_camera({0, 0, 5}, {0, 0, 0}, kFar); }

RenderItem cube_item(std::uint64_t entity, std::string path, Vec3 position, Vec3 dimensions) {
    RenderItem item;
    item.entity_id = StableEntityId{entity};
    item.entity_path = std::move(path);
    item.shape_kind = 0; // every kind without a shape of its own is the cube
    item.position = position;
    item.shape_dimensions = dimensions;
    return item;
}

// Window depth of a surface at view distance z: the perspective row of the
// world-lit clip transform divided by w = z.
float window_depth(float z) { return (kFar / (kFar - kNear) * z - kFar * kNear / (kFar - kNear)) / z; }

// Leaves the region fields alone, which makes the result a single texel. Tests that want a
// rectangle set region and its size afterwards, and x and y then become its first corner.
GpuPickPassRequest point_request(std::uint64_t id, int x, int y) {
    GpuPickPassRequest request;
    request.request_id = id;
    request.camera = pick_camera();
    request.target_width = RenderGpuTest::kWidth;
    request.target_height = RenderGpuTest::kHeight;
    request.pick_x = x;
    request.pick_y = y;
    return request;
}

// Runs a pick from draw to result on a started renderer. The backend tests skip pick() and call
// the queue functions themselves, so that they can step between queueing, commit and polling.
class GpuPick : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        start_renderer();
    }

    // Draws the pick, commits, starts the copy and waits for its result.
    VarevGpuPickReadback pick(const FrameView& view, const GpuPickPassRequest& request,
                              std::vector<GpuPickTarget>* identities = nullptr) {
        auto targets = draw_gpu_pick_pass(view, request);
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function. The test goes on after a failure, hence the check of targets before it is
        // dereferenced.
        EXPECT_TRUE(targets.has_value());
        if (identities != nullptr && targets) *identities = *targets;
        // The draw has to be committed before the copy starts, since the copy reads the image that
        // this draw fills.
        sg_commit();
        varev_gpu_pick_after_commit();
        return wait_for_readback();
    }

    // Polls in a loop until something arrives or 20 seconds pass, so a lost readback fails the
    // test instead of hanging it. A test must have just one pick outstanding when it calls this:
    // two results in one poll fail the count, and a timeout returns an empty readback.
    static VarevGpuPickReadback wait_for_readback() {
        std::vector<VarevGpuPickReadback> results;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (results.empty() && std::chrono::steady_clock::now() < give_up) poll_varev_gpu_pick_readbacks(results);
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? VarevGpuPickReadback{} : std::move(results.front());
    }
};

// Texels are stored row by row with four floats each: token, depth, then the two values of the
// packed normal. In an 8 x 3 result, texel (7, 2) starts at (2 * 8 + 7) * 4 = 92, the last four of
// 96 floats. The position counts from the corner of the rectangle, not of the target.
std::array<float, 4> texel(const VarevGpuPickReadback& r, int x, int y) {
    const std::size_t at = static_cast<std::size_t>((y * r.width + x) * 4);
    return {r.pixels[at], r.pixels[at + 1], r.pixels[at + 2], r.pixels[at + 3]};
}

TEST_F(GpuPick, BackgroundReadsNoTokenFarDepthAndTheUpNormal) {
    FrameView view;
    view.camera = pick_camera();
    view.render_items.push_back(cube_item(7, "/World/Cube", {0, 0, 0}, {0.5f, 0.5f, 0.5f}));
    const VarevGpuPickReadback r = pick(view, point_request(41, 0, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.request_id, 41u);
    ASSERT_EQ(r.width, 1);
    ASSERT_EQ(r.height, 1);
    // The normal (0.5, 0.5) also belongs to a face turned towards +Z, so only token 0 tells
    // background from a hit.
    EXPECT_EQ(texel(r, 0, 0), (std::array<float, 4>{0.0f, 1.0f, 0.5f, 0.5f}));
}

TEST_F(GpuPick, ItemReadsItsTokenDepthAndNormal) {
    FrameView view;
    view.camera = pick_camera();
    view.render_items.push_back(cube_item(7, "/World/Cube", {0, 0, 0}, {2, 2, 2}));
    std::vector<GpuPickTarget> identities;
    const VarevGpuPickReadback r = pick(view, point_request(5, 16, 16), &identities);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(identities.size(), 1u);
    EXPECT_EQ(identities[0], (GpuPickTarget{StableEntityId{7}, "/World/Cube"}));
    const auto t = texel(r, 0, 0);
    EXPECT_EQ(t[0], 1.0f);
    // window_depth(4) is about 0.97598.
    EXPECT_NEAR(t[1], window_depth(4.0f), 1e-4f); // the front face at z = 1, 4 in front of the eye
    EXPECT_NEAR(t[2], 0.5f, 1e-3f);               // normal (0, 0, 1)
    EXPECT_NEAR(t[3], 0.5f, 1e-3f);
}

TEST_F(GpuPick, ExcludedEntityIsPassedThroughToTheItemBehind) {
    FrameView view;
    view.camera = pick_camera();
    // The front face is at z = 1.5, before that of the back cube at z = -1.5, so without the
    // exclusion this cube wins the depth test.
    view.render_items.push_back(cube_item(7, "/World/Front", {0, 0, 1}, {1, 1, 1}));
    view.render_items.push_back(cube_item(9, "/World/Back", {0, 0, -2}, {4, 4, 1}));
    GpuPickPassRequest request = point_request(6, 16, 16);
    EXPECT_EQ(texel(pick(view, request), 0, 0)[0], 1.0f);
    request.request_id = 7;
    request.excluded_entities.insert(StableEntityId{7});
    const auto t = texel(pick(view, request), 0, 0);
    // The back cube keeps token 2: an excluded item is not drawn but still takes its place in the
    // numbering. Its front face is 5 + 1.5 = 6.5 from the eye.
    EXPECT_EQ(t[0], 2.0f);
    EXPECT_NEAR(t[1], window_depth(6.5f), 1e-4f);
}

TEST_F(GpuPick, PendingMeshDrawnFromTheStreamReadsItsToken) {
    FrameView view;
    view.camera = pick_camera();
    // Takes token 1 and stands away from the picked centre, so reading 2 there can only come from
    // the pending mesh.
    view.render_items.push_back(cube_item(3, "/World/Shape", {1.5f, 1.5f, 0}, {0.2f, 0.2f, 0.2f}));
    RenderItem pending = cube_item(8, "/World/Loading", {0, 0, 0}, {1, 1, 1});
    pending.is_mesh = true;
    pending.mesh_pending = true;
    view.render_items.push_back(pending);
    ASSERT_TRUE(ensure_material_texture_resources());
    // Built after both items are in the view, because the vertices are made from that list.
    view.dynamic_geometry = build_world_lit_vertices(view.render_items, view.retained_submissions, 0.0f);
    ASSERT_FALSE(view.dynamic_geometry.vertices.empty());
    EXPECT_EQ(texel(pick(view, point_request(8, 16, 16)), 0, 0)[0], 2.0f);
}

TEST_F(GpuPick, RegionReadsEveryTexelOfItsRectangle) {
    FrameView view;
    view.camera = pick_camera();
    // The cube's left edge falls between columns: the left half of the
    // rectangle is background, the right half the cube.
    view.render_items.push_back(cube_item(7, "/World/Cube", {2, 0, 0}, {4, 4, 0.1f}));
    // Covers columns 12 to 19 and rows 14 to 16 of the target. The cube spans x = 0 to 4, so its
    // left edge lies on the view axis.
    GpuPickPassRequest request = point_request(9, 12, 14);
    request.region = true;
    request.region_width = 8;
    request.region_height = 3;
    const VarevGpuPickReadback r = pick(view, request);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.width, 8);
    ASSERT_EQ(r.height, 3);
    ASSERT_EQ(r.pixels.size(), 8u * 3u * 4u);
    // Only the outermost columns are compared, well away from the cube's edge.
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(texel(r, 0, y)[0], 0.0f);
        EXPECT_EQ(texel(r, 7, y)[0], 1.0f);
    }
}

TEST_F(GpuPick, RectangleIsClampedToTheTarget) {
    FrameView view;
    view.camera = pick_camera();
    // Starts 2 columns and 3 rows before the end of the target, so 6 x 6 shrinks to 2 x 3. The
    // view holds no items, and the pick must still succeed.
    GpuPickPassRequest request = point_request(10, kWidth - 2, kHeight - 3);
    request.region = true;
    request.region_width = 6;
    request.region_height = 6;
    const VarevGpuPickReadback r = pick(view, request);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 3);
}

TEST_F(GpuPick, NewTargetSizeRecreatesImagesAndPipelines) {
    FrameView view;
    view.camera = pick_camera();
    view.render_items.push_back(cube_item(7, "/World/Cube", {0, 0, 0}, {2, 2, 2}));
    (void)pick(view, point_request(11, 16, 16));
    // These are plain handles copied by value, so they keep the old ids after the pass replaces
    // its resources.
    const sg_image first_image = gpu_picking().color_image;
    const sg_pipeline first_pipeline = gpu_picking().pipelines.plain;
    GpuPickPassRequest smaller = point_request(12, 8, 8);
    smaller.target_width = 16;
    smaller.target_height = 16;
    const VarevGpuPickReadback r = pick(view, smaller);
    EXPECT_EQ(gpu_picking().width, 16);
    EXPECT_NE(gpu_picking().color_image.id, first_image.id);
    EXPECT_NE(gpu_picking().pipelines.plain.id, first_pipeline.id);
    // A handle reads as invalid once its pipeline is destroyed, so this shows that the old one was
    // released and not merely replaced.
    EXPECT_EQ(sg_query_pipeline_state(first_pipeline), SG_RESOURCESTATE_INVALID);
    EXPECT_EQ(texel(r, 0, 0)[0], 1.0f);
}

TEST_F(GpuPick, BackendQueuesNothingForZeroIdsOrEmptyRectangles) {
    const sg_image image = make_varev_gpu_pick_color_image(0, -4); // 1 x 1
    // The image must be real, or the calls below would be turned down for the image and not for
    // the argument each one tests.
    ASSERT_NE(image.id, 0u);
    enqueue_varev_gpu_pick_readback(image, 0, 0, 0, 1, 1, 1, 1);
    enqueue_varev_gpu_pick_readback(sg_image{}, 3, 0, 0, 1, 1, 1, 1);
    enqueue_varev_gpu_pick_readback(image, 4, 1, 0, 1, 1, 1, 1); // starts past the right edge
    enqueue_varev_gpu_pick_readback(image, 5, 0, 0, 0, 1, 1, 1);
    sg_commit();
    varev_gpu_pick_after_commit();
    std::vector<VarevGpuPickReadback> results;
    poll_varev_gpu_pick_readbacks(results);
    EXPECT_TRUE(results.empty());
    // A negative origin counts as 0 and keeps the requested size within the image.
    enqueue_varev_gpu_pick_readback(image, 6, -3, -3, 1, 1, 1, 1);
    varev_gpu_pick_after_commit();
    const VarevGpuPickReadback r = wait_for_readback();
    // Getting id 6 alone also shows that none of the earlier requests was merely late.
    EXPECT_EQ(r.request_id, 6u);
    EXPECT_TRUE(r.ok);
    sg_destroy_image(image);
}

TEST_F(GpuPick, ShutdownDropsQueuedAndRunningReadbacks) {
    const sg_image image = make_varev_gpu_pick_color_image(4, 4);
    enqueue_varev_gpu_pick_readback(image, 1, 0, 0, 4, 4, 4, 4);
    varev_gpu_pick_after_commit();
    // Queued after the last after-commit call, so request 1 has been started and request 2 is
    // still waiting when the backend shuts down.
    enqueue_varev_gpu_pick_readback(image, 2, 0, 0, 4, 4, 4, 4);
    shutdown_varev_gpu_pick_backend();
    // Must not start request 2, which the shutdown removed from the queue.
    varev_gpu_pick_after_commit();
    std::vector<VarevGpuPickReadback> results;
    poll_varev_gpu_pick_readbacks(results);
    EXPECT_TRUE(results.empty());
    sg_destroy_image(image);
}

TEST_F(GpuPick, ImageDestroyedBeforeTheCommitFailsThePick) {
    const sg_image image = make_varev_gpu_pick_color_image(2, 2);
    enqueue_varev_gpu_pick_readback(image, 21, 0, 0, 2, 2, 2, 2);
    // The copy only starts in the after-commit call, so by then the queued request names an image
    // that no longer exists.
    sg_destroy_image(image);
    varev_gpu_pick_after_commit();
    // The failure arrives as an ordinary result with its request id, so whoever waits for the pick
    // gets an answer.
    const VarevGpuPickReadback r = wait_for_readback();
    EXPECT_EQ(r.request_id, 21u);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.pixels.empty());
}

} // namespace
} // namespace tovel::runtime::test
