/*
 * Checks the drop hover from pointer to placement. A hover answers at once with a guess on the
 * ground or the camera plane and leaves a pick request pending; the tests then file that request
 * as in flight and feed back a made-up GPU readback, which yields the real placement, highlight
 * and preview. Further tests follow the preview's lifetime, its commit, and the mesh records and
 * pin that belong to it. `hover`, `file_pending_request` and `resolve` are called without the
 * state mutex held, while the `_locked` functions are called directly where a test already holds
 * it.
 */
#include "engine/interaction/drop_preview.hpp"

#include "engine/assets/mesh_cache.hpp"
#include "engine/interaction/drop_placement.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

#include <functional>
#include <limits>
#include <numbers>

namespace tovel::runtime::testing {
namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;

void expect_near(Vec3 actual, Vec3 expected, const char* what, float tolerance = 1e-4f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

// The camera sits at (0, 2, 10) looking level at (0, 2, 0), pixel (480, 270); the
// Room (entity 10) stands at x = 2, turned a quarter about Z and scaled 2,
// with its Table (11) inside; the Crate (12) hangs at the top of the tree.
class DropHover : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        CookedSceneSnapshot scene;
        scene.revision = 4;
        scene.entities.push_back(tovel::test::cooked(
            10, {transform_record(2, 0, 0, kQuarterTurn, 2), tovel::test::record_of(RenderShape{})}, std::nullopt,
            "/World/Room"));
        // The Table has no offset of its own, so it sits at the Room's origin and inherits its
        // turn and scale.
        scene.entities.push_back(
            tovel::test::cooked(11, {transform_record(0), tovel::test::record_of(RenderShape{})}, 10, "/World/Room/Table"));
        scene.entities.push_back(
            tovel::test::cooked(12, {transform_record(5), tovel::test::record_of(RenderShape{})}, std::nullopt, "/Crate"));
        load(scene);
        std::lock_guard lock(state().mutex);
        look_from_the_front_locked();
        // Raises the target to the camera's height, which makes the view level. The centre ray
        // then never meets the ground, and several tests count on that.
        state().free_camera_pose.target = {0.0f, 2.0f, 0.0f};
        // Kept for `pixel`, which needs the same near and far planes to turn a distance into a
        // depth.
        camera_ = active_camera_locked(state());
        // Replaces real loading by a record of the ids asked for.
        mesh_residency().start_load = [this](const CookedAssetBlob& record) { loads_.push_back(record.asset_id.value); };
    }
    void TearDown() override {
        {
            std::lock_guard lock(state().mutex);
            MeshResidency& meshes = mesh_residency();
            // The hook captures this fixture and the residency outlives it, so it has to be
            // emptied here. The tables below are cleared for the same reason: a record or request
            // left over would change what the next test's hover does.
            meshes.start_load = {};
            meshes.drop_preview_mesh_assets.clear();
            meshes.mesh_cache.clear();
            meshes.requested_mesh_assets.clear();
            meshes.mesh_representation_fetches.clear();
            meshes.drop_preview_pinned_mesh_hash = 0;
        }
        InteractionTest::TearDown();
    }

    // Uses `bounds_` as it stands at the call, so a test can change it between hovers. The default
    // asset names no mesh, which leaves a plain box.
    VarevDropPlacement hover(std::array<float, 2> pointer, bool target_only = false, VarevDropAsset asset = {}) {
        std::lock_guard lock(state().mutex);
        return drop_hover_locked(state(), pointer, bounds_, asset, target_only);
    }

    // The frame takes the pending request and files it with the pass's
    // identities (1 Room, 2 Table, 3 Crate); returns its id.
    std::uint64_t file_pending_request() {
        std::lock_guard lock(state().mutex);
        // Taking the request also removes it from the pending slot, as a frame would.
        auto request = take_pending_pick_request_locked(state());
        EXPECT_TRUE(request);
        // An `EXPECT` does not stop the helper, so the empty optional must not be read further on;
        // the caller gets id 0.
        if (!request) return 0;
        const std::uint64_t id = request->request_id;
        store_gpu_pick_in_flight_locked(state(), std::move(*request),
                                        {{StableEntityId{10}, "/World/Room"},
                                         {StableEntityId{11}, "/World/Room/Table"},
                                         {StableEntityId{12}, "/Crate"}},
                                        1000);
        return id;
    }

    // A readback of pixel (token, window depth of view distance `distance`, normal).
    PickReadback pixel(std::uint64_t id, float token, float distance, Vec3 normal) const {
        const float n = camera_.near_plane, f = camera_.far_plane;
        // Inverse of the perspective depth: distance n gives (f - f) / (f - n) = 0 and distance f
        // gives 1. A distance of 0 stands for nothing hit and yields the far depth 1.
        const float depth = distance > 0.0f ? (f - n * f / distance) / (f - n) : 1.0f;
        // The normal is packed octahedrally: divided by the sum of its absolute parts, then x and
        // y are moved from -1..1 to 0..1, so (1, 0, 0) becomes (1, 0.5). The fold for the lower
        // half is not applied, so pass only normals whose z is not negative.
        const float l1 = std::fabs(normal[0]) + std::fabs(normal[1]) + std::fabs(normal[2]);
        return {id, {token, depth, normal[0] / l1 * 0.5f + 0.5f, normal[1] / l1 * 0.5f + 0.5f}, true};
    }

    void resolve(const PickReadback& readback) { process_gpu_pick_readbacks({readback}, 2000); }

    // Hands out a reference without locking; hold the mutex while using it.
    DropHoverState& drop() { return state().interaction.drop; }

    // Dimensions (1, 2, 3), centre lifted 0.5 along z.
    VarevDropBounds bounds_{{0.0f, 0.0f, 0.5f}, {1.0f, 2.0f, 3.0f}};
    std::vector<std::uint64_t> loads_;
    CameraView camera_;
};

TEST_F(DropHover, TheCameraPlaneIsUsedForTheGuessOfTheCamerasViewAxis) {
    // Through the centre the ray runs level: no ground, the plane through the
    // camera target instead. Below the centre it reaches the ground.
    const VarevDropPlacement level = hover({480.0f, 270.0f});
    ASSERT_TRUE(level.valid);
    expect_near(level.surface_position, {0.0f, 2.0f, 0.0f}, "level surface");
    expect_near(level.translation, {0.0f, 3.0f, 0.0f}, "level translation");  // half of dimension y up
    EXPECT_EQ(level.parent_path, "/World");
    EXPECT_EQ(level.entity_path, "");
    expect_near(level.surface_normal, {0.0f, 1.0f, 0.0f}, "level normal");

    const VarevDropPlacement low = hover({480.0f, 500.0f});
    ASSERT_TRUE(low.valid);
    EXPECT_NEAR(low.surface_position[1], 0.0f, 1e-4f) << "on the ground";
    EXPECT_GT(low.surface_position[2], 0.5f) << "in front of the target";

    // Taken only now because `hover` locks for itself.
    std::lock_guard lock(state().mutex);
    const auto& pending = state().interaction.pending_pick_request;
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->kind, GpuPickKind::drop_target);
    EXPECT_EQ(pending->request_id, drop().current_request_id);
    // The pending request is for the second pointer, so a newer hover replaces the request of the
    // one before.
    EXPECT_EQ(pending->rect_origin, (std::array<std::int32_t, 2>{480, 500}));
    EXPECT_EQ(pending->drop_bounds.dimensions, bounds_.dimensions);
    ASSERT_TRUE(drop().preview);
    const runtime::DropPreview& preview = *drop().preview;
    EXPECT_EQ(preview.item.display_name, "drop-preview");
    // Id 0 keeps the preview from being taken for an entity of the scene.
    EXPECT_EQ(preview.item.entity_id.value, 0u);
    expect_near(preview.item.position, low.translation, "preview at the placement");
    EXPECT_EQ(preview.item.bounds_size, bounds_.dimensions);
    EXPECT_EQ(preview.item.proxy_dimensions, bounds_.dimensions);
    EXPECT_FALSE(preview.committed);
    EXPECT_EQ(preview.expires_at, now_ + kDropPreviewHoverLifetime);
    EXPECT_FALSE(drop().last_placement) << "a guess is not the pick's answer";
}

TEST_F(DropHover, AHitGoesBesideTheEntityInItsParentsSpace) {
    struct Case {
        float token;
        const char* entity;
        const char* parent;
        Vec3 translation;  // in the parent's space
        Vec3 preview;      // world
    };
    // The surface point (0, 2, 1) facing +x. In the Room's space that normal
    // is -y, along the bounds' 2-unit side: the offset is 1 there and 2 in the
    // world (the Room's scale), not the 0.5 of the 1-unit x side.
    const Case cases[] = {
        {2.0f, "/World/Room/Table", "/World/Room", {1.0f, 0.0f, 0.5f}, {2.0f, 2.0f, 1.0f}},
        {3.0f, "/Crate", "/World", {0.5f, 2.0f, 1.0f}, {0.5f, 2.0f, 1.0f}},
    };
    // The window depth read back carries float rounding: millimetre tolerances.
    for (const Case& c : cases) {
        hover({480.0f, 270.0f});
        // The camera stands at z = 10 and looks level at height 2, so a distance of 9 through the
        // centre pixel lands on (0, 2, 1).
        resolve(pixel(file_pending_request(), c.token, 9.0f, {1.0f, 0.0f, 0.0f}));
        std::lock_guard lock(state().mutex);
        ASSERT_TRUE(drop().last_placement) << c.entity;
        const VarevDropPlacement& placement = *drop().last_placement;
        EXPECT_TRUE(placement.valid);
        EXPECT_EQ(placement.entity_path, c.entity);
        EXPECT_EQ(placement.parent_path, c.parent);
        expect_near(placement.surface_position, {0.0f, 2.0f, 1.0f}, c.entity, 1e-3f);
        expect_near(placement.surface_normal, {1.0f, 0.0f, 0.0f}, c.entity);
        // For the Table: the surface point is (-2, 2, 1) from the Room, (2, 2, 1) with the quarter
        // turn undone and (1, 1, 0.5) with the scale undone. The offset of 1 along -y gives (1, 0,
        // 0.5). Back in the world that is (2, 2, 1), the expected preview position.
        expect_near(placement.translation, c.translation, c.entity, 1e-3f);
        ASSERT_TRUE(drop().preview);
        expect_near(drop().preview->item.position, c.preview, c.entity, 1e-3f);
        ASSERT_TRUE(drop().highlight);
        EXPECT_EQ(drop().highlight->entity_path, c.entity);
        // A hover at the same spot answers from the pick, without a new request.
        state().interaction.pending_pick_request.reset();
        // The pointer moved by less than a pixel. Comparing with the pick's placement shows that
        // the stored answer is returned and not a new guess, whose surface normal would be +y.
        EXPECT_EQ(drop_hover_locked(state(), {480.3f, 270.3f}, bounds_, {}, false), placement);
        EXPECT_FALSE(state().interaction.pending_pick_request);
        // Otherwise the next case, which hovers over the same pixel, would be answered from this
        // placement and make no request.
        drop().last_placement.reset();
    }
}

TEST_F(DropHover, NothingUnderThePointerFallsBackToTheGroundOnly) {
    struct Case {
        std::array<float, 2> pointer;
        PickReadback readback;  // id filled in
        bool valid;
    };
    const Case cases[] = {
        {{480.0f, 500.0f}, pixel(0, 0.0f, 0.0f, {0, 0, 1}), true},        // background
        {{480.0f, 500.0f}, pixel(0, 2.0f, 0.0f, {0, 0, 1}), true},        // token, far depth
        {{480.0f, 500.0f}, {0, {}, false}, true},                         // failed readback
        {{480.0f, 270.0f}, pixel(0, 0.0f, 0.0f, {0, 0, 1}), false},       // level ray: no view plane here
        {{480.0f, 100.0f}, pixel(0, 0.0f, 0.0f, {0, 0, 1}), false},       // above the horizon
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(state().mutex);
            // A highlight is planted so that the test sees it being removed, not merely never set.
            drop().highlight = DropTargetHighlight{StableEntityId{12}, "/Crate"};
        }
        hover(c.pointer);
        PickReadback readback = c.readback;
        // The request id is known only after the hover, so it is filled in here; a readback with
        // another id would be ignored.
        readback.request_id = file_pending_request();
        resolve(readback);
        std::lock_guard lock(state().mutex);
        EXPECT_FALSE(drop().highlight) << c.pointer[1];
        ASSERT_TRUE(drop().last_placement);
        EXPECT_EQ(drop().last_placement->valid, c.valid) << c.pointer[1];
        // The level pointer had a guess and therefore a preview. The pick's answer does not use
        // the camera plane, so that preview has to go again.
        EXPECT_EQ(drop().preview.has_value(), c.valid) << c.pointer[1];
        if (c.valid) {
            EXPECT_NEAR(drop().last_placement->surface_position[1], 0.0f, 1e-4f);
        }
        drop().last_placement.reset();
    }
}

TEST_F(DropHover, TargetOnlyAnswersTheTargetAndShowsNothing) {
    // Puts a preview on screen first, so the target-only hover has something to take away.
    hover({480.0f, 500.0f});
    EXPECT_EQ(hover({480.0f, 270.0f}, true), VarevDropPlacement{}) << "no guess";
    {
        std::lock_guard lock(state().mutex);
        EXPECT_FALSE(drop().preview) << "the earlier preview is gone";
        EXPECT_TRUE(state().interaction.pending_pick_request->target_only);
    }
    // The same hit on the Table as in a normal hover: the parent is still worked out, while the
    // translation stays zero because nothing is placed.
    resolve(pixel(file_pending_request(), 2.0f, 9.0f, {1.0f, 0.0f, 0.0f}));
    std::lock_guard lock(state().mutex);
    ASSERT_TRUE(drop().last_placement);
    EXPECT_TRUE(drop().last_placement->valid);
    EXPECT_EQ(drop().last_placement->parent_path, "/World/Room");
    expect_near(drop().last_placement->translation, {0.0f, 0.0f, 0.0f}, "no translation");
    EXPECT_TRUE(drop().highlight);
    EXPECT_FALSE(drop().preview);
}

TEST_F(DropHover, ReadbacksOfOlderRequestsChangeNothing) {
    hover({480.0f, 270.0f});
    const std::uint64_t older = file_pending_request();
    hover({480.0f, 500.0f});  // a newer request
    // The readback hits the Table and would give a placement and a highlight if the newer hover
    // had not made its request out of date.
    resolve(pixel(older, 2.0f, 9.0f, {1.0f, 0.0f, 0.0f}));
    {
        std::lock_guard lock(state().mutex);
        EXPECT_FALSE(drop().last_placement);
        EXPECT_FALSE(drop().highlight);
    }
    // Commit and clear both make an in-flight drop pick stale.
    for (const auto end : {&commit_drop_hover_locked, &clear_drop_hover_locked}) {
        {
            std::lock_guard lock(state().mutex);
            // Starts both rounds without a pick left in flight by the step before.
            state().interaction.gpu_picks_in_flight.clear();
        }
        hover({480.0f, 400.0f});
        const std::uint64_t id = file_pending_request();
        {
            std::lock_guard lock(state().mutex);
            // Called after the request was filed, so the pick is in flight and no longer pending:
            // withdrawing the pending slot alone would not stop its answer.
            end(state());
        }
        resolve(pixel(id, 2.0f, 9.0f, {1.0f, 0.0f, 0.0f}));
        std::lock_guard lock(state().mutex);
        EXPECT_FALSE(drop().last_placement);
        EXPECT_FALSE(drop().highlight);
    }
}

TEST_F(DropHover, CommitAndClearWithdrawOnlyAPendingDrop) {
    struct Case {
        void (*end)(RuntimeAppState&);
        GpuPickKind pending;
        bool pending_kept;
        bool preview_kept;
    };
    const Case cases[] = {
        {&commit_drop_hover_locked, GpuPickKind::drop_target, false, true},
        {&commit_drop_hover_locked, GpuPickKind::click, true, true},
        {&clear_drop_hover_locked, GpuPickKind::drop_target, false, false},
        {&clear_drop_hover_locked, GpuPickKind::click, true, false},
    };
    for (const Case& c : cases) {
        hover({480.0f, 500.0f});
        std::lock_guard lock(state().mutex);
        // Rewrites the kind of the pending request, so that the same slot can stand for a click
        // that the end of a drop must leave alone.
        state().interaction.pending_pick_request->kind = c.pending;
        // Highlight and placement are planted so that both ends have something to remove.
        drop().highlight = DropTargetHighlight{StableEntityId{12}, "/Crate"};
        drop().last_placement = VarevDropPlacement{};
        const std::uint64_t before = drop().current_request_id;
        c.end(state());
        EXPECT_EQ(state().interaction.pending_pick_request.has_value(), c.pending_kept);
        EXPECT_EQ(drop().preview.has_value(), c.preview_kept);
        EXPECT_FALSE(drop().highlight);
        EXPECT_FALSE(drop().last_placement);
        // The raised id is what makes a readback still under way count as old.
        EXPECT_GT(drop().current_request_id, before);
        if (c.preview_kept) {
            EXPECT_TRUE(drop().preview->committed);
            // The commit starts a new, longer lifetime from the present moment instead of keeping
            // the hover's expiry.
            EXPECT_EQ(drop().preview->expires_at, now_ + kDropPreviewCommitLifetime);
        }
        // A click that was kept would otherwise still be pending in the next round.
        state().interaction.pending_pick_request.reset();
    }
}

TEST_F(DropHover, AFrameWithoutARayRemovesTargetAndPreview) {
    hover({480.0f, 500.0f});
    std::lock_guard lock(state().mutex);
    drop().highlight = DropTargetHighlight{StableEntityId{12}, "/Crate"};
    // A viewport one pixel wide yields no ray. The hover must then also remove what an earlier one
    // had shown, not just return an empty answer.
    state().viewport_width = 1;
    EXPECT_EQ(drop_hover_locked(state(), {0.0f, 0.0f}, bounds_, {}, false), VarevDropPlacement{});
    EXPECT_FALSE(drop().preview);
    EXPECT_FALSE(drop().highlight);
    // Non-finite pointers count as 0 and are served like any other.
    look_from_the_front_locked();
    const float nan = std::nanf("");
    EXPECT_TRUE(drop_hover_locked(state(), {nan, INFINITY}, bounds_, {}, false).valid);
    // Both the NaN and the infinite coordinate end up as pixel 0, so no undefined conversion to an
    // integer takes place.
    EXPECT_EQ(state().interaction.pending_pick_request->rect_origin, (std::array<std::int32_t, 2>{0, 0}));
}

TEST_F(DropHover, AHugePointerOrHugeBoundsNeverAnswerWithNonFiniteNumbers) {
    // The largest finite float passes any finiteness test on the input and overflows only once it
    // is added up or multiplied.
    constexpr float kHuge = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        std::array<float, 2> pointer;
        VarevDropBounds bounds;
    };
    const Case cases[] = {
        {"pointer far right", {3e38f, 270.0f}, {}},
        {"pointer far above", {480.0f, -3e38f}, {}},
        // Finite but huge: the offset's sums overflow.
        {"huge bounds", {480.0f, 500.0f}, {{kHuge, kHuge, kHuge}, {kHuge, kHuge, kHuge}}},
        {"huge bounds, centre below", {480.0f, 500.0f}, {{-kHuge, -kHuge, -kHuge}, {kHuge, kHuge, kHuge}}},
    };
    const auto expect_finite = [](const VarevDropPlacement& placement, const std::string& what) {
        for (const Vec3* v : {&placement.translation, &placement.surface_position, &placement.surface_normal}) {
            for (const float value : *v) EXPECT_TRUE(std::isfinite(value)) << what;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the call, because `hover` passes on the fixture's bounds.
        bounds_ = c.bounds;
        expect_finite(hover(c.pointer), "the hover's answer");
        bool pending = false;
        {
            std::lock_guard lock(state().mutex);
            // Not every case need leave a request, and `file_pending_request` reports a failure
            // without one, so this is looked up first.
            pending = state().interaction.pending_pick_request.has_value();
        }
        // The pick finds the Crate's oblique face under the (clamped) pixel.
        if (pending) resolve(pixel(file_pending_request(), 3.0f, 9.0f, {0.6f, 0.8f, 0.0f}));
        std::lock_guard lock(state().mutex);
        if (drop().last_placement) expect_finite(*drop().last_placement, "the pick's placement");
        if (drop().preview) {
            for (const float value : drop().preview->item.position) EXPECT_TRUE(std::isfinite(value)) << "preview";
        }
        // Everything is dropped between cases, so that no answer or request of one is checked
        // under the name of the next.
        drop().last_placement.reset();
        drop().preview.reset();
        state().interaction.pending_pick_request.reset();
        state().interaction.gpu_picks_in_flight.clear();
    }
}

TEST_F(DropHover, AHoverPreviewExpiresAndACommittedOneWaitsForItsObject) {
    struct Case {
        bool committed;
        std::chrono::seconds later;
        bool new_revision;
        std::uint64_t arriving_asset;  // 0: a plain shape arrives
        Vec3 arrival_offset;
        bool kept;
    };
    const Case cases[] = {
        {false, 4s, false, 0, {}, true},
        {false, 5s, false, 0, {}, false},
        {true, 59s, false, 0, {}, true},
        {true, 60s, false, 0, {}, false},
        {true, 1s, true, 0, {0.02f, 0.0f, 0.0f}, false},  // within 0.03 (1% of 3)
        {true, 1s, true, 0, {0.04f, 0.0f, 0.0f}, true},
        {true, 1s, false, 0, {}, true},  // same revision: not looked for
    };
    for (const Case& c : cases) {
        hover({480.0f, 500.0f});
        std::lock_guard lock(state().mutex);
        if (c.committed) commit_drop_hover_locked(state());
        // Read before the clock moves, since the preview may be gone after the update.
        const Vec3 at = drop().preview->item.position;
        if (c.new_revision) {
            // An arrival is looked for only in a view newer than the commit, so the revision has
            // to rise along with the new item.
            state().view_revision += 1;
            RenderItem arrived;
            arrived.entity_id = StableEntityId{99};
            // The bounds' largest side is 3, so 1% allows 0.03: an item 0.02 away is taken for the
            // dropped object, one 0.04 away is not.
            arrived.position = {at[0] + c.arrival_offset[0], at[1], at[2]};
            state().render_items.push_back(arrived);
        }
        // The clock keeps running over the cases. That does no harm, because each hover sets its
        // expiry from the present `now_`. Reaching the limit exactly already ends the preview: 4 s
        // is kept and 5 s is not.
        now_ += c.later;
        update_drop_preview_lifetime_locked(state());
        EXPECT_EQ(drop().preview.has_value(), c.kept) << c.committed << " " << c.later.count();
        // The added item must go again, or a later case could find it as its own arrival.
        if (c.new_revision) state().render_items.pop_back();
        drop().preview.reset();
    }
}

TEST_F(DropHover, ADroppedMeshIsRecordedAndOnlyItsOwnMeshCountsAsArrival) {
    const VarevDropAsset asset{77, 0xabc, "https://example.test/mesh"};
    hover({480.0f, 500.0f}, false, asset);
    std::lock_guard lock(state().mutex);
    MeshResidency& meshes = mesh_residency();
    ASSERT_TRUE(meshes.drop_preview_mesh_assets.contains(StableAssetId{77}));
    const CookedAssetBlob& record = meshes.drop_preview_mesh_assets.at(StableAssetId{77});
    EXPECT_EQ(record.kind, AssetKind::mesh);
    EXPECT_EQ(record.content_hash, 0xabcu);
    EXPECT_EQ(record.content_url, "https://example.test/mesh");
    // The id comes from the hook set in `SetUp`; nothing is really loaded.
    EXPECT_EQ(loads_, std::vector<std::uint64_t>{77}) << "the mesh is asked for";
    const RenderItem& item = drop().preview->item;
    EXPECT_TRUE(item.is_mesh) << "a proxy box until the mesh is there";
    EXPECT_EQ(item.mesh_asset_id.value, 77u);
    EXPECT_EQ(item.mesh_content_hash, 0xabcu);
    update_drop_preview_lifetime_locked(state());
    EXPECT_EQ(meshes.drop_preview_pinned_mesh_hash, 0xabcu) << "the shown mesh stays resident";

    // Another content hash starts the asset over.
    meshes.mesh_cache[StableAssetId{77}].content_hash = 0xabc;
    (void)drop_hover_locked(state(), {480.0f, 400.0f}, bounds_, {77, 0xdef, ""}, false);
    EXPECT_FALSE(meshes.mesh_cache.contains(StableAssetId{77}));
    EXPECT_EQ(meshes.drop_preview_mesh_assets.at(StableAssetId{77}).content_hash, 0xdefu);
    // The new asset carries no address, and the old one must not live on beside the new hash.
    EXPECT_EQ(meshes.drop_preview_mesh_assets.at(StableAssetId{77}).content_url, "") << "the record was reset";

    // After the commit only an item drawing that mesh counts as the dropped object.
    commit_drop_hover_locked(state());
    state().view_revision += 1;
    RenderItem other;
    other.entity_id = StableEntityId{99};
    // Position and revision both fit, so only the missing mesh keeps this item from counting as
    // the arrival.
    other.position = drop().preview->item.position;
    state().render_items.push_back(other);
    update_drop_preview_lifetime_locked(state());
    EXPECT_TRUE(drop().preview) << "a shape is not the dropped mesh";
    // The asset id alone is enough here; the item carries no content hash.
    state().render_items.back().mesh_asset_id = StableAssetId{77};
    update_drop_preview_lifetime_locked(state());
    EXPECT_FALSE(drop().preview);
    EXPECT_EQ(meshes.drop_preview_pinned_mesh_hash, 0u) << "and no longer once the preview is gone";
    state().render_items.pop_back();
}

// A placed model layer draws its mesh as cooked for the new prim: another
// asset id than the one dropped, with the same content. The real case drops
// the asset without a hash and the preview knows the content from the cache.
TEST_F(DropHover, APlacedModelDrawingTheDroppedContentUnderItsOwnIdEndsTheCommittedPreview) {
    struct Case {
        const char* name;
        std::uint64_t dropped_hash;
        std::uint64_t arriving_asset;
        std::uint64_t arriving_hash;
        bool kept;
    };
    const Case cases[] = {
        {"same content, hash from the cache", 0, 78, 0xabc, false},
        {"same content, hash dropped", 0xabc, 78, 0xabc, false},
        {"other content", 0, 78, 0xdef, true},
        {"content unknown", 0, 78, 0, true},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(state().mutex);
            // Gives the cache the content of asset 77, from which a drop without a hash can learn
            // it. It is filled anew for each case because the end of the loop clears it.
            mesh_residency().mesh_cache[StableAssetId{77}].content_hash = 0xabc;
        }
        hover({480.0f, 500.0f}, false, {77, c.dropped_hash, ""});
        std::lock_guard lock(state().mutex);
        commit_drop_hover_locked(state());
        state().view_revision += 1;
        RenderItem placed;
        placed.entity_id = StableEntityId{99};
        placed.entity_path = "/World/Marker";
        placed.is_mesh = true;
        placed.position = drop().preview->item.position;
        // The centre differs from the (0, 0, 0.5) of the dropped bounds, and the arrival must
        // still be recognised.
        placed.bounds_center = {0.0f, 0.6f, 0.0f};
        placed.mesh_asset_id = StableAssetId{c.arriving_asset};
        // The placed id is 78 and never the dropped 77, so the content hash has to decide. A hash
        // of 0 says nothing about the content and must not count as a match.
        placed.mesh_content_hash = c.arriving_hash;
        state().render_items.push_back(placed);
        update_drop_preview_lifetime_locked(state());
        EXPECT_EQ(drop().preview.has_value(), c.kept) << c.name;
        state().render_items.pop_back();
        drop().preview.reset();
        mesh_residency().mesh_cache.clear();
    }
}

// Every path that shows or ends the preview settles its mesh pin at once,
// without waiting for a frame: a residency step between two frames never
// sees a shown preview unpinned, nor keeps a mesh for a preview gone.
TEST_F(DropHover, EveryPathSettlesThePreviewMeshPin) {
    struct Case {
        const char* name;
        // `std::function` is needed because some of the paths capture the fixture and so cannot be
        // plain function pointers.
        std::function<void()> path;
        std::uint64_t pinned; // after the path
    };
    const std::vector<Case> cases = {
        {"hover moves", [this] { (void)drop_hover_locked(state(), {470.0f, 500.0f}, bounds_, {77, 0xabc, ""}, false); }, 0xabc},
        {"commit", [] { commit_drop_hover_locked(state()); }, 0xabc},
        {"clear", [] { clear_drop_hover_locked(state()); }, 0},
        {"target-only hover", [this] { (void)drop_hover_locked(state(), {300.0f, 300.0f}, bounds_, {77, 0xabc, ""}, true); }, 0},
        {"expiry", [this] {
             // Advances by exactly the lifetime, the first moment at which the preview counts as
             // expired.
             now_ += kDropPreviewHoverLifetime;
             update_drop_preview_lifetime_locked(state());
         }, 0},
        {"shutdown", [] { reset_drop_hover_locked(state()); }, 0},
    };
    for (const Case& c : cases) {
        // Each path starts from a shown and pinned preview, so a pin of 0 afterwards is the path's
        // own doing.
        hover({480.0f, 500.0f}, false, {77, 0xabc, ""});
        std::lock_guard lock(state().mutex);
        MeshResidency& meshes = mesh_residency();
        EXPECT_EQ(meshes.drop_preview_pinned_mesh_hash, 0xabcu) << c.name << ": pinned on the hover itself";
        // Runs with the mutex held, which is why the paths call `_locked` functions and not the
        // `hover` helper.
        c.path();
        EXPECT_EQ(meshes.drop_preview_pinned_mesh_hash, c.pinned) << c.name;
        // Ties the two together: a pin is set exactly while a preview is shown.
        EXPECT_EQ(drop().preview.has_value(), c.pinned != 0) << c.name;
        // Also after paths that keep the preview, so the next round does not begin with this one's
        // pin or placement.
        clear_drop_hover_locked(state());
        state().interaction.drop.last_placement.reset();
    }
}

TEST_F(DropHover, TheMeshRecordsMakeRoomOnlyWithIdleRecords) {
    std::lock_guard lock(state().mutex);
    MeshResidency& meshes = mesh_residency();
    // Fills the table to its limit of 64 with ids 1000 to 1063, so the next new asset needs a
    // record to be given up.
    for (std::uint64_t id = 1000; id < 1064; ++id) meshes.drop_preview_mesh_assets[StableAssetId{id}].asset_id = StableAssetId{id};
    // The first two records are busy in different ways, and dropping either would leave a running
    // load without its record. The search therefore has to pass over both and take 1002.
    meshes.requested_mesh_assets[StableAssetId{1000}] = 1;        // a fetch asked for
    meshes.mesh_representation_fetches[StableAssetId{1001}] = 1;  // a fetch in flight
    meshes.mesh_cache[StableAssetId{1002}].content_hash = 5;
    (void)drop_hover_locked(state(), {480.0f, 500.0f}, bounds_, {2000, 1, ""}, false);
    // One record went and one came: 64 - 1 + 1. The size alone would not show which, so the ids
    // are checked too.
    EXPECT_EQ(meshes.drop_preview_mesh_assets.size(), 64u);
    EXPECT_TRUE(meshes.drop_preview_mesh_assets.contains(StableAssetId{1000}));
    EXPECT_TRUE(meshes.drop_preview_mesh_assets.contains(StableAssetId{1001}));
    EXPECT_FALSE(meshes.drop_preview_mesh_assets.contains(StableAssetId{1002})) << "the first idle record";
    EXPECT_FALSE(meshes.mesh_cache.contains(StableAssetId{1002})) << "with its cached mesh";
    // A known asset needs no room.
    (void)drop_hover_locked(state(), {480.0f, 400.0f}, bounds_, {2000, 1, ""}, false);
    // Asset 2000 already has its record, so this hover must not push out another idle one.
    EXPECT_EQ(meshes.drop_preview_mesh_assets.size(), 64u);
}

}  // namespace
}  // namespace tovel::runtime::testing
