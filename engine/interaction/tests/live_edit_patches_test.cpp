/*
 * Applies live edit patches to a small two-entity scene and checks what each one leaves behind:
 * the applied revision and status text, the sound, texture and font requests, the easing of moved
 * entities, and the previews a commit confirms. Patches chain by revision, so each one in a test
 * must start from the revision the one before it reached. Time passes only when a test advances
 * the fixture's clock, and shown positions change when the transforms are refreshed.
 */
#include "engine/interaction/live_edit_patches.hpp"

#include "engine/assets/texture_requests.hpp"

#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/font_fetch_hook.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/render/state/frame_demand.hpp"

#include <set>
#include <vector>

namespace tovel::runtime::testing {
namespace {

// Builds the smallest useful patch, one replaced transform. The record is whole, so y, z and the
// rotation become 0 and the scale 1 along with the new x.
LiveEditPatch move(std::uint64_t base, std::uint64_t revision, float x, std::uint64_t entity = 1) {
    LiveEditPatch patch;
    patch.base_revision = base;
    patch.revision = revision;
    patch.replace_components.push_back({StableEntityId{entity}, transform_record(x)});
    return patch;
}

// Each test starts from a scene at revision 5, so its first patch runs from 5 to 6.
class LiveEdits : public InteractionTest {
protected:
    // Frames streaming, as while anything moves; one test puts the viewport
    // at rest.
    void SetUp() override {
        // The base goes first: it resets the interaction state and stops the simulation, and load
        // reads that simulation flag.
        InteractionTest::SetUp();
        load(parent_and_child(5));
        end_frame_demand(true);
    }
    void TearDown() override {
        // Takes back the frame demand of SetUp, so the next test does not inherit it.
        end_frame_demand(false);
        InteractionTest::TearDown();
    }
    bool apply(const LiveEditPatch& patch) {
        std::lock_guard lock(state().mutex);
        return apply_live_edit_patch_locked(state(), patch);
    }
    // Acts as one frame at the current clock time. It is more than a read: the refresh also drops
    // an easing that has run its course, so tests call it before expecting the smoothing list to
    // be empty.
    float shown_x(std::uint64_t entity) {
        std::lock_guard lock(state().mutex);
        refresh_runtime_transforms_locked(state());
        return item(entity).position[0];
    }
};

TEST_F(LiveEdits, AFittingPatchAppliesOnceAndItsCopyIsOutOfSync) {
    ASSERT_TRUE(apply(move(5, 6, 2.0f)));
    EXPECT_EQ(state().applied_revision, 6u);
    EXPECT_EQ(state().status_text, "Connected");
    // The scene is now at 6 while this copy still starts from 5, so it is refused and the revision
    // stays.
    EXPECT_FALSE(apply(move(5, 6, 2.0f)));
    EXPECT_EQ(state().status_text, "Out of sync");
    EXPECT_EQ(state().applied_revision, 6u);
}

TEST_F(LiveEdits, LoadsAndReplacedSoundsAskTheFrameToRequestTheScenesSounds) {
    EXPECT_TRUE(state().sound_request_pending) << "set by the snapshot load";
    // Cleared by hand, so that what follows shows the effect of the patches and not of the load.
    state().sound_request_pending = false;
    LiveEditPatch texture = move(5, 6, 1.0f);
    texture.replace_assets.push_back(CookedAssetBlob{StableAssetId{40}, AssetKind::texture});
    ASSERT_TRUE(apply(texture));
    EXPECT_FALSE(state().sound_request_pending);
    LiveEditPatch sound = move(6, 7, 1.0f);
    sound.replace_assets.push_back(CookedAssetBlob{StableAssetId{41}, AssetKind::sound});
    ASSERT_TRUE(apply(sound));
    EXPECT_TRUE(state().sound_request_pending);
}

// Texture request bookkeeping seeded for some assets; the residency is
// process-wide, so every test takes its entries out again.
class TextureRequestsOf {
public:
    // Puts the same key in all three tables, so that forgetting an asset can be checked in each of
    // them.
    explicit TextureRequestsOf(std::initializer_list<std::uint64_t> assets) {
        for (const std::uint64_t asset : assets) {
            const TextureRequestKey key{StableAssetId{asset}, 0};
            textures().alpha_modes[key] = 2;
            textures().failures[key] = {asset, 1, 0};
            textures().known_content_hashes[key] = asset;
        }
    }
    // Empties the tables completely, not just the seeded keys.
    ~TextureRequestsOf() {
        textures().alpha_modes.clear();
        textures().failures.clear();
        textures().known_content_hashes.clear();
    }
    // Lists the assets that still have entries, in the order of alpha_modes, and reports a key
    // that was dropped from only one of the other two tables.
    static std::vector<std::uint64_t> requested() {
        std::vector<std::uint64_t> assets;
        for (const auto& [key, mode] : textures().alpha_modes) {
            const bool failed = textures().failures.contains(key);
            const bool known = textures().known_content_hashes.contains(key);
            EXPECT_EQ(failed, known) << "one asset's tables go together";
            if (failed) assets.push_back(key.asset.value);
        }
        return assets;
    }

private:
    static TextureResidency& textures() { return texture_residency(); }
};

// Asset 40 is deleted and 41 replaced as a texture, so both are forgotten. 42 is not in the patch,
// and 43 is replaced as a material, which leaves its texture entries alone.
TEST_F(LiveEdits, DeletedAndReplacedTexturesForgetTheirRequestsWhileOtherAssetsKeepTheirs) {
    const TextureRequestsOf seeded{40, 41, 42, 43};
    LiveEditPatch patch = move(5, 6, 1.0f);
    patch.delete_assets.push_back(StableAssetId{40});
    patch.replace_assets.push_back(CookedAssetBlob{StableAssetId{41}, AssetKind::texture});
    patch.replace_assets.push_back(CookedAssetBlob{StableAssetId{43}, AssetKind::material});
    ASSERT_TRUE(apply(patch));
    EXPECT_EQ(TextureRequestsOf::requested(), (std::vector<std::uint64_t>{42, 43}));
}

// Any deleted asset and a replaced font leave the font fetch bookkeeping and
// rebuild the text; other replaced assets keep both.
TEST_F(LiveEdits, DeletedAssetsAndReplacedFontsForgetTheirFontFetches) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> deleted;
        std::vector<CookedAssetBlob> replaced;
        std::set<std::uint64_t> kept;
        int rebuilds;
    };
    const Case cases[] = {
        {"deleted", {40}, {}, {41, 42}, 1},
        {"replaced font", {}, {CookedAssetBlob{StableAssetId{41}, AssetKind::font}}, {40, 42}, 1},
        {"replaced texture", {}, {CookedAssetBlob{StableAssetId{42}, AssetKind::texture}}, {40, 41, 42}, 0},
    };
    // The cases share one scene, so the revision runs on through them: 5 to 6, 6 to 7, 7 to 8.
    std::uint64_t revision = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::uint64_t> fetches{40, 41, 42};
        int rebuilds = 0;
        // Stands in for the font fetcher: the patch hands over a predicate, and the ids it accepts
        // leave the set. Both callbacks hold references to locals of this loop pass.
        install_font_fetch_hook({[&](const std::function<bool(StableAssetId)>& forget) {
                                     std::erase_if(fetches, [&](std::uint64_t id) { return forget(StableAssetId{id}); });
                                 },
                                 [&] { ++rebuilds; }});
        LiveEditPatch patch = move(revision, revision + 1, 1.0f);
        ++revision;
        for (const std::uint64_t id : c.deleted) patch.delete_assets.push_back(StableAssetId{id});
        patch.replace_assets = c.replaced;
        // EXPECT rather than ASSERT, because returning here would leave the hook installed with
        // references to locals that are gone.
        EXPECT_TRUE(apply(patch));
        install_font_fetch_hook({});
        EXPECT_EQ(fetches, c.kept);
        EXPECT_EQ(rebuilds, c.rebuilds);
    }
}

TEST_F(LiveEdits, AnAuthoredMoveEasesOverOneFrameInToolModeWithTheSimulationStopped) {
    ASSERT_TRUE(apply(move(5, 6, 2.0f)));
    ASSERT_EQ(state().interaction.visual_transform_smoothing.size(), 1u);
    EXPECT_FLOAT_EQ(shown_x(1), 0.0f) << "starts where it was shown";
    // Half of a 16.67 ms easing from 0 to 2. A linear curve would give 1.0; the wide bounds leave
    // the shape of the curve open.
    now_ += std::chrono::nanoseconds(16'666'666 / 2);
    const float halfway = shown_x(1);
    EXPECT_GT(halfway, 0.5f);
    EXPECT_LT(halfway, 1.5f);
    // 8.33 ms and 10 ms make 18.33 ms, past the end of the easing.
    now_ += 10ms;
    EXPECT_FLOAT_EQ(shown_x(1), 2.0f);
    EXPECT_TRUE(state().interaction.visual_transform_smoothing.empty());

    ASSERT_TRUE(apply(move(6, 7, 2.00005f)));
    EXPECT_TRUE(state().interaction.visual_transform_smoothing.empty()) << "a move under 0.0001 does not ease";
}

// An idle viewport (the last frame asked for no other) is woken by the patch,
// and that first frame must show the move, not the old place.
TEST_F(LiveEdits, AMoveThatWakesAnIdleViewportIsShownInPlaceByTheFirstFrame) {
    // Overrides the streaming set up by the fixture, before the patch arrives.
    end_frame_demand(false);
    ASSERT_TRUE(apply(move(5, 6, 2.0f)));
    EXPECT_FLOAT_EQ(shown_x(1), 2.0f) << "drawn where the edit put it";
    EXPECT_TRUE(state().interaction.visual_transform_smoothing.empty()) << "no frame is asked for to ease";

    end_frame_demand(true);
    ASSERT_TRUE(apply(move(6, 7, 4.0f)));
    EXPECT_FLOAT_EQ(shown_x(1), 2.0f) << "while frames stream, the move still eases from where it was shown";
}

TEST_F(LiveEdits, NoSmoothingWhileThePatchMovesTheDraggedEntityOrPreservesTheSimulation) {
    {
        std::lock_guard lock(state().mutex);
        state().interaction.gizmo_drag_active = true;
        // The dragged entity is the one the patch moves; easing it would make it trail behind the
        // pointer.
        state().interaction.gizmo_drag_targets.push_back({StableEntityId{1}, "/World/Parent", "drag"});
    }
    ASSERT_TRUE(apply(move(5, 6, 2.0f))) << "a patch during a drag is applied at once";
    EXPECT_TRUE(state().interaction.visual_transform_smoothing.empty());
    {
        std::lock_guard lock(state().mutex);
        // The drag is ended first, so that only the preserve flag can prevent easing in the second
        // half.
        state().interaction.gizmo_drag_active = false;
        state().interaction.gizmo_drag_targets.clear();
    }
    LiveEditPatch preserving = move(6, 7, 4.0f);
    preserving.preserve_simulation_state = true;
    ASSERT_TRUE(apply(preserving));
    EXPECT_TRUE(state().interaction.visual_transform_smoothing.empty());
}

TEST_F(LiveEdits, SmoothingTakesOneFrameIntervalClampedTo8To20Ms) {
    // Float seconds truncated to whole nanoseconds: within one of the ideal value.
    EXPECT_NEAR(visual_smoothing_duration(1.0f / 60.0f).count(), 16'666'667, 1);
    // 33.3 ms is cut to 20 and, below, 4.2 ms is raised to 8.
    EXPECT_NEAR(visual_smoothing_duration(1.0f / 30.0f).count(), 20'000'000, 1);
    EXPECT_NEAR(visual_smoothing_duration(1.0f / 240.0f).count(), 8'000'000, 1);
    // NaN compares false with both bounds, so an ordinary clamp would pass it through; the lower
    // bound is expected instead.
    EXPECT_NEAR(visual_smoothing_duration(std::nanf("")).count(), 8'000'000, 1);
}

TEST_F(LiveEdits, ACommitConfirmingARemoteEndReleasesItsPreviewAndSuspension) {
    AuthoringPreviewPatch end;
    end.session_id = "remote-drag";
    // Differs from the fixture's own client id, runtime-A, so the preview comes from another
    // client.
    end.source_client_id = "runtime-B";
    end.base_revision = 5;
    end.sequence = 4;
    end.phase = AuthoringPreviewPhase::end;
    end.replace_components.push_back({StableEntityId{1}, transform_record(3.0f)});
    {
        std::lock_guard lock(state().mutex);
        ASSERT_TRUE(apply_authoring_preview_locked(state(), end, PreviewApplySource::remote));
        // These two checks show there is something to release; without them the empty lists below
        // would prove nothing.
        ASSERT_TRUE(state().interaction.ended_previews.contains("remote-drag"));
        ASSERT_FALSE(state().world.physics_suspended_entities.empty());
    }
    // Commits the same x = 3 that the preview ended on.
    ASSERT_TRUE(apply(move(5, 6, 3.0f)));
    EXPECT_TRUE(state().interaction.active_previews.empty());
    EXPECT_TRUE(state().interaction.preview_physics_suspensions.empty());
    EXPECT_TRUE(state().interaction.ended_previews.empty());
    EXPECT_TRUE(state().world.physics_suspended_entities.empty());
    EXPECT_TRUE(state().interaction.visual_transform_smoothing.empty()) << "the preview already showed the move";
}

TEST_F(LiveEdits, BadBytesReportThePatchDecoderAndLeaveTheScene) {
    // A null pointer with a size and a real pointer without one are both refused.
    EXPECT_FALSE(varev_renderer_apply_patch_bytes(nullptr, 3));
    const std::uint8_t one = 1;
    EXPECT_FALSE(varev_renderer_apply_patch_bytes(&one, 0));
    const std::uint8_t junk[] = {0xde, 0xad, 0xbe, 0xef, 0x01};
    EXPECT_FALSE(varev_renderer_apply_patch_bytes(junk, sizeof junk));
    // Searching from position 0 and finding 0 means the text starts with this prefix; what follows
    // it is free.
    EXPECT_EQ(state().status_text.rfind("Patch decode failed", 0), 0u) << state().status_text;
    EXPECT_EQ(state().applied_revision, 5u);
    EXPECT_EQ(state().render_items.size(), 2u);
    // Revision 5 is still a valid base after the refusals, so a good patch goes through.
    const std::vector<std::byte> bytes = encode_patch(move(5, 6, 1.0f));
    EXPECT_TRUE(varev_renderer_apply_patch_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace
}  // namespace tovel::runtime::testing
