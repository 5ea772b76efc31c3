/*
 * Checks the way from pixels read back from the GPU to selections and comment placements reported
 * to the host. The first tests cover decoding: tokens, depths, folded normals, and the hit point
 * along a ray. The fixture's tests then store a request as in flight together with its list of
 * identities, and hand in a made-up readback with the same id. A token is a position in that list
 * counted from 1, with 0 for nothing. Functions ending in _locked run with the mutex held, while
 * process_gpu_pick_readbacks is called without it.
 */
#include "engine/interaction/gpu_picking.hpp"

#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

// Maps -1..1 to the 0..1 range of a colour channel: -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
float encode(float n) { return n * 0.5f + 0.5f; }

TEST(PickDecoding, TokensDepthsAndNormals) {
    // The red channel is rounded to the nearest token, so 2.4 is 2 and 2.5 is 3. With three
    // identities, 3.6 rounds to 4, which is past the end and counts as nothing, as do negative and
    // non-finite values.
    const std::pair<float, std::uint32_t> tokens[] = {{0.0f, 0}, {1.0f, 1}, {2.4f, 2}, {2.5f, 3}, {3.6f, 0},
                                                      {-1.0f, 0}, {std::nanf(""), 0}, {INFINITY, 0}};
    for (const auto& [red, token] : tokens) EXPECT_EQ(pick_token(red, 3), token) << red;
    EXPECT_TRUE(pick_depth_usable(0.0f));
    EXPECT_TRUE(pick_depth_usable(-0.0f));
    EXPECT_FALSE(pick_depth_usable(1.0f)) << "the background";
    EXPECT_FALSE(pick_depth_usable(std::nanf("")));
    EXPECT_EQ(decode_pick_normal(0.5f, 0.5f), (Vec3{0.0f, 0.0f, 1.0f})) << "the background normal";
    const Vec3 down = decode_pick_normal(encode(1.0f), encode(1.0f));  // z < 0 folded: (0, 0, -1)
    EXPECT_NEAR(down[2], -1.0f, 1e-6f);
    // (1, 0) lies on the fold, where z = 1 - |x| - |y| = 0, so the normal points along X.
    const Vec3 side = decode_pick_normal(encode(1.0f), encode(0.0f));
    EXPECT_NEAR(side[0], 1.0f, 1e-6f);
}

TEST(PickDecoding, PixelFloorsStayInsideTheFrameForAnyPointer) {
    // 3e9 and 1e20 do not fit in an int32, where a plain cast would be undefined behaviour. They
    // must end at the last pixel, 99, and NaN at 0.
    const std::pair<float, std::int32_t> cases[] = {{2.7f, 2},       {-0.5f, 0},      {99.9f, 99},       {250.0f, 99},
                                                    {3e9f, 99},      {1e20f, 99},     {-3e9f, 0},        {-1e20f, 0},
                                                    {INFINITY, 99},  {-INFINITY, 0},  {std::nanf(""), 0}};
    for (const auto& [value, floor] : cases) EXPECT_EQ(clamped_pixel_floor(value, 100), floor) << value;
    EXPECT_EQ(clamped_pixel_floor(1e20f, 0), 0) << "an empty frame";
}

TEST(PickDecoding, TheHitPointLiesOnTheSurfaceAwayFromTheCentre) {
    // A wall at z = 0 seen from z = 10: every hit must land on z = 0.
    CameraView camera;
    camera.position = {0.0f, 0.0f, 10.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.near_plane = 0.1f;
    camera.far_plane = 100.0f;
    // The centre column and both edges. At the edges the ray leans away from the view axis, so its
    // length to the wall is more than 10.
    for (const float x : {480.0f, 959.0f, 0.0f}) {
        const auto ray = screen_ray_for_camera({x, 10.0f}, camera, 960, 540);
        ASSERT_TRUE(ray);
        // The window depth the pass writes for view-axis distance 10.
        const float n = camera.near_plane, f = camera.far_plane, z = 10.0f;
        // Depth is 0 at the near plane and 1 at the far one. Here it is (100 - 0.1 * 100 / 10) /
        // 99.9 = 99 / 99.9, about 0.991, so most of the range is used up close to the camera.
        const float window_depth = (f - n * f / z) / (f - n);
        const float linear = pick_linear_depth(camera, window_depth);
        EXPECT_NEAR(linear, 10.0f, 1e-3f);
        // The linear depth is measured along the view axis, not along the ray. Using it as the ray
        // length would stop short of the wall, at z above 0, except at the centre.
        EXPECT_NEAR(pick_hit_point(camera, ray->origin, ray->direction, linear)[2], 0.0f, 1e-3f) << x;
    }
}

// Plays the part of the render pass: it stores requests as in flight, makes up their readbacks and
// records what the host is told.
class GpuPicking : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        CookedSceneSnapshot scene = parent_and_child(3);
        scene.entities.push_back(tovel::test::cooked(3, {transform_record(5), tovel::test::record_of(RenderShape{})},
                                                     std::nullopt, "/World/Other"));
        load(scene);
        std::lock_guard lock(state().mutex);
        state().callbacks = {};
        state().callbacks.on_selection_changed = [this](const std::vector<std::string>& paths) { reported_.push_back(paths); };
        state().callbacks.on_comment_placement = [this](const VarevRuntimeCommentPlacement& p) { placements_.push_back(p); };
    }
    void TearDown() override {
        {
            std::lock_guard lock(state().mutex);
            // The callbacks hold a pointer to this fixture and must be gone before it is
            // destroyed.
            state().callbacks = {};
        }
        InteractionTest::TearDown();
    }
    // A click request in flight, with the pass's identities 1 -> entity 1, 2 -> entity 3.
    std::uint64_t click_in_flight(bool additive, std::int64_t submitted_ns = 1000) {
        std::lock_guard lock(state().mutex);
        GpuPickRequest request;
        request.request_id = take_pick_request_id_locked(state());
        request.kind = GpuPickKind::click;
        request.additive = additive;
        // The id of the click being waited for. A readback with a different id is taken as stale
        // and selects nothing.
        state().interaction.pending_selection_pick_id = request.request_id;
        // Copied first, because the request is moved from in the next statement.
        const std::uint64_t id = request.request_id;
        // Token 2 stands for entity 3, so a token mistaken for an entity id would give the wrong
        // path.
        store_gpu_pick_in_flight_locked(state(), std::move(request),
                                        {{StableEntityId{1}, "/World/Parent"}, {StableEntityId{3}, "/World/Other"}},
                                        submitted_ns);
        return id;
    }
    // One pixel is four floats with the token first.
    static PickReadback pixel(std::uint64_t id, float token) { return {id, {token, 0.5f, 0.5f, 1.0f}, true}; }
    std::vector<std::vector<std::string>> reported_;
    std::vector<VarevRuntimeCommentPlacement> placements_;
};

TEST_F(GpuPicking, ClicksAdditiveClicksAndEmptyClicksReachTheHost) {
    // The request is stored while the argument is being built, before processing starts. Times
    // 1000 and 2000 are far closer than the expiry limit.
    process_gpu_pick_readbacks({pixel(click_in_flight(false), 1.0f)}, 2000);
    process_gpu_pick_readbacks({pixel(click_in_flight(true), 2.0f)}, 2000);
    process_gpu_pick_readbacks({pixel(click_in_flight(true), 0.0f)}, 2000);  // additive on nothing: untold
    process_gpu_pick_readbacks({pixel(click_in_flight(false), 0.0f)}, 2000);
    // Four clicks but three reports, as the additive click on nothing changes no selection.
    ASSERT_EQ(reported_.size(), 3u);
    EXPECT_EQ(reported_[0], std::vector<std::string>{"/World/Parent"});
    EXPECT_EQ(reported_[1], (std::vector<std::string>{"/World/Other", "/World/Parent"}));
    // A plain click on nothing does count: it empties the selection and the host hears of it.
    EXPECT_TRUE(reported_[2].empty());
    // 0 means that no click is being waited for.
    EXPECT_EQ(state().interaction.pending_selection_pick_id, 0u);
}

TEST_F(GpuPicking, ABoxSelectsEveryDistinctTokenAndStaleOrExpiredReadbacksAreIgnored) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state().mutex);
        GpuPickRequest request;
        request.request_id = id = take_pick_request_id_locked(state());
        request.kind = GpuPickKind::box;
        state().interaction.pending_selection_pick_id = id;
        store_gpu_pick_in_flight_locked(state(), request,
                                        {{StableEntityId{1}, "/World/Parent"}, {StableEntityId{3}, "/World/Other"}}, 1000);
    }
    // Four pixels with the tokens 1, 2, 1 and 0. The repeated 1 is taken once and 0 is skipped,
    // which leaves two paths in a single report.
    process_gpu_pick_readbacks({{id, {1, 0.5f, 0.5f, 1, 2, 0.5f, 0.5f, 1, 1, 0.4f, 0.5f, 1, 0, 1, 0.5f, 0.5f}, true}}, 2000);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_[0].size(), 2u);

    const std::uint64_t stale = click_in_flight(false);
    click_in_flight(false);  // a newer click: the first is stale
    process_gpu_pick_readbacks({pixel(stale, 1.0f)}, 2000);
    EXPECT_EQ(reported_.size(), 1u);

    const std::uint64_t lost = click_in_flight(false, 5000);
    // One nanosecond past the limit. Expiry has to work with an empty list as well, since a lost
    // readback never arrives to trigger it.
    process_gpu_pick_readbacks({}, 5000 + kGpuPickExpiryNanoseconds + 1);
    EXPECT_EQ(state().interaction.pending_selection_pick_id, 0u) << "a lost click no longer blocks";
    process_gpu_pick_readbacks({pixel(lost, 1.0f)}, 5000 + kGpuPickExpiryNanoseconds + 2);
    EXPECT_EQ(reported_.size(), 1u) << "its late readback is ignored";
}

TEST_F(GpuPicking, CommentPlacementOnASurfaceAndInEmptySpace) {
    CameraView camera;
    // From 5 up and 10 back, the ray through the centre pixel meets the ground y = 0 at the
    // origin.
    camera.position = {0.0f, 5.0f, 10.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    const auto ray = screen_ray_for_camera({480.0f, 270.0f}, camera, 960, 540);
    // Token 0 is empty space and gives the first placement; token 1 is the parent entity and gives
    // the second.
    for (const float token : {0.0f, 1.0f}) {
        std::lock_guard lock(state().mutex);
        GpuPickRequest request;
        request.request_id = take_pick_request_id_locked(state());
        request.kind = GpuPickKind::comment_placement;
        request.camera = camera;
        // The ray travels with the request, so the placement uses the view at the time of the
        // click and not the one when the readback arrives.
        request.ray_origin = ray->origin;
        request.ray_direction = ray->direction;
        state().interaction.pending_pick_request = request;
        state().tool_mode = false;
        auto taken = take_pending_pick_request_locked(state());
        ASSERT_TRUE(taken) << "comment placement is served outside tool mode";
        store_gpu_pick_in_flight_locked(state(), *taken, {{StableEntityId{1}, "/World/Parent"}}, 1000);
        // Processing runs without the lock, as in the other tests. It is taken again right after,
        // because the guard unlocks at the end of the loop body and must own the mutex then.
        state().mutex.unlock();
        process_gpu_pick_readbacks({{request.request_id, {token, 0.9f, 0.5f, 1.0f}, true}}, 2000);
        state().mutex.lock();
    }
    ASSERT_EQ(placements_.size(), 2u);
    EXPECT_TRUE(placements_[0].valid);
    EXPECT_EQ(placements_[0].entity_path, "");
    EXPECT_NEAR(placements_[0].world_position[1], 0.0f, 1e-4f) << "the ground plane";
    EXPECT_EQ(placements_[1].entity_path, "/World/Parent");
    EXPECT_EQ(placements_[1].entity_id, 1u);
}

TEST_F(GpuPicking, TheFrameTakesOnlyWithNothingInFlightAndPlayerModeWaitsForClicks) {
    // Held for the whole test, which calls nothing but _locked functions and reads the state
    // directly.
    std::lock_guard lock(state().mutex);
    GpuPickRequest request;
    request.request_id = take_pick_request_id_locked(state());
    state().interaction.pending_pick_request = request;
    state().tool_mode = false;
    // A refused take leaves the request pending, which is why the last take can still succeed
    // without setting it again.
    EXPECT_FALSE(take_pending_pick_request_locked(state()));
    state().tool_mode = true;
    store_gpu_pick_in_flight_locked(state(), request, {}, 1);
    EXPECT_FALSE(take_pending_pick_request_locked(state())) << "one pick in flight at a time";
    // Emptying the list ends the wait, as a finished readback would.
    state().interaction.gpu_picks_in_flight.clear();
    EXPECT_TRUE(take_pending_pick_request_locked(state()));
    // A successful take also removes the request, so the next frame does not render the same pick
    // again.
    EXPECT_FALSE(state().interaction.pending_pick_request);
}

}  // namespace
}  // namespace tovel::runtime::testing
