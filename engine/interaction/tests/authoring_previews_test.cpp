/*
 * Checks how authoring previews are accepted, eased, shown and released. Tests build a patch,
 * apply it directly or as encoded bytes through the host entry, and then read the stored preview,
 * the render items or the physics suspensions. The fixture loads a parent (entity 1) with a child
 * (entity 2) at revision 5, and time moves only when a test advances `now_`.
 */
#include "engine/interaction/authoring_previews.hpp"

#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/interaction/transform_composition.hpp"
#include "engine/interaction/view_state.hpp"

namespace tovel::runtime::testing {
namespace {

// The defaults describe a patch that is accepted: entity 1 exists, base revision 5 is the loaded
// one, and the client is not the runtime's own. A test then spoils just the part it is about.
AuthoringPreviewPatch preview(std::string session, AuthoringPreviewPhase phase, std::uint64_t sequence, float x,
                              std::uint64_t entity = 1, std::uint64_t base_revision = 5,
                              std::string client = "runtime-B") {
    AuthoringPreviewPatch patch;
    patch.session_id = std::move(session);
    patch.source_client_id = std::move(client);
    patch.base_revision = base_revision;
    patch.sequence = sequence;
    patch.phase = phase;
    patch.replace_components.push_back({StableEntityId{entity}, transform_record(x)});
    return patch;
}

class AuthoringPreviews : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        load(parent_and_child(5));
    }
    // Takes the state mutex itself, so tests call it outside their own locked blocks.
    bool apply(const AuthoringPreviewPatch& patch, PreviewApplySource source = PreviewApplySource::remote) {
        std::lock_guard lock(state().mutex);
        return apply_authoring_preview_locked(state(), patch, source);
    }
    // `at` throws for a missing key, which fails a test that expected the preview to be stored.
    // The reference points into the map and is good only while that entry exists.
    const ActivePreview& entry(const std::string& session, std::uint64_t entity = 1) {
        return state().interaction.active_previews.at(preview_storage_key(session, entity));
    }
};

TEST_F(AuthoringPreviews, RemoteUpdatesEaseOverThreeQuartersOfTheirGapBetween8And20Ms) {
    struct Case {
        std::chrono::nanoseconds gap;
        std::chrono::nanoseconds ease;
    };
    // Three quarters of 16 ms is 12 ms. For 5 ms it would be 3.75 ms, raised to 8, and for 40 ms
    // it would be 30, lowered to 20. The last two gaps sit on either side of the lower limit:
    // 7,999,999.5 ns is raised to 8 ms, and 8,000,000.25 ns loses its fraction.
    const Case cases[] = {{16ms, 12ms}, {5ms, 8ms}, {40ms, 20ms}, {10'666'666ns, 8ms}, {10'666'667ns, 8'000'000ns}};
    int n = 0;
    for (const Case& c : cases) {
        // A session of its own makes each case begin with a first update, which has no gap to
        // measure.
        const std::string session = "s" + std::to_string(n++);
        ASSERT_TRUE(apply(preview(session, AuthoringPreviewPhase::update, 1, 2.0f)));
        EXPECT_EQ(entry(session).duration_ns, 8'000'000) << "a first update eases from the base over 8 ms";
        EXPECT_EQ(entry(session).start.translation[0], 0.0f);
        now_ += c.gap;
        ASSERT_TRUE(apply(preview(session, AuthoringPreviewPhase::update, 2, 4.0f)));
        EXPECT_EQ(entry(session).duration_ns, c.ease.count()) << c.gap.count();
        // The first update eases from 0 to 2 over 8 ms. After a 5 ms gap it has reached 2 * 5 / 8
        // = 1.25; with the gaps of 8 ms and more it has arrived at 2.
        const float reached = 2.0f * std::min(1.0f, static_cast<float>(c.gap.count()) / 8'000'000.0f);
        EXPECT_FLOAT_EQ(entry(session).start.translation[0], reached) << "the second starts where the first had got to";
        EXPECT_TRUE(entry(session).remote);
    }
}

TEST_F(AuthoringPreviews, IgnoredUpdates) {
    ASSERT_TRUE(apply(preview("s", AuthoringPreviewPhase::update, 3, 2.0f)));
    EXPECT_FALSE(apply(preview("s", AuthoringPreviewPhase::update, 3, 9.0f))) << "a sequence not above the stored one";
    EXPECT_EQ(entry("s").target.translation[0], 2.0f);
    EXPECT_FALSE(apply(preview("future", AuthoringPreviewPhase::update, 1, 9.0f, 1, 6))) << "newer than the view";
    AuthoringPreviewPatch colour = preview("colour", AuthoringPreviewPhase::update, 1, 0.0f);
    colour.replace_components[0].component = tovel::test::record_of(RenderShape{});
    EXPECT_FALSE(apply(colour)) << "only Transform replacements are previewed";
    EXPECT_FALSE(apply(preview("", AuthoringPreviewPhase::update, 1, 9.0f))) << "no session";
    {
        std::lock_guard lock(state().mutex);
        state().apply_authoring_previews = false;
    }
    EXPECT_FALSE(apply(preview("local", AuthoringPreviewPhase::update, 1, 9.0f), PreviewApplySource::local));
    // Only the first preview is stored, so none of the refused patches left an entry behind.
    EXPECT_EQ(state().interaction.active_previews.size(), 1u);
}

TEST_F(AuthoringPreviews, TheOwnSessionEchoedByTheStreamIsIgnoredButAnotherClientsIsApplied) {
    {
        std::lock_guard lock(state().mutex);
        state().interaction.held_preview_sessions.insert("mine");
    }
    // Session and sequence are the same in both calls; only the client differs. The echo must
    // therefore be recognised by the held session together with the runtime's own client id.
    EXPECT_FALSE(apply(preview("mine", AuthoringPreviewPhase::end, 1, 3.0f, 1, 5, "runtime-A")));
    ASSERT_TRUE(apply(preview("mine", AuthoringPreviewPhase::end, 1, 3.0f, 1, 5, "runtime-B")));
    EXPECT_FALSE(entry("mine").remote) << "a held session shows its target at once";
}

TEST_F(AuthoringPreviews, AParentsPreviewMovesItsChildAndACancelFromBytesRestoresAtOnce) {
    // The parent stands at 0 and the child at 1. One second is far beyond the 8 ms easing, so the
    // parent is drawn at 3 and the child at 1 + 3 = 4.
    ASSERT_TRUE(apply(preview("s", AuthoringPreviewPhase::update, 1, 3.0f)));
    now_ += 1s;
    {
        std::lock_guard lock(state().mutex);
        refresh_runtime_transforms_locked(state());
        EXPECT_FLOAT_EQ(item(1).position[0], 3.0f);
        EXPECT_FLOAT_EQ(item(2).position[0], 4.0f) << "the child follows its previewed parent";
        EXPECT_FLOAT_EQ(item(1).local_translation[0], 3.0f);
        // Only the previewed entity is suspended, not the child that moves along with it.
        EXPECT_EQ(state().world.physics_suspended_entities, (EntityIdSet{StableEntityId{1}}));
        refresh_view_state_locked(state());
        EXPECT_FLOAT_EQ(item(2).position[0], 4.0f) << "a full rebuild lays the same delta";
    }
    // Sequence 2 is above the stored 1, otherwise the cancel would be ignored. Neither the clock
    // nor a refresh is stepped afterwards: the call itself has to put the items back.
    const std::vector<std::byte> cancel = encode_authoring_preview(preview("s", AuthoringPreviewPhase::cancel, 2, 0.0f));
    ASSERT_TRUE(varev_renderer_apply_authoring_preview_bytes(reinterpret_cast<const std::uint8_t*>(cancel.data()),
                                                             cancel.size()));
    std::lock_guard lock(state().mutex);
    EXPECT_FLOAT_EQ(item(1).position[0], 0.0f);
    EXPECT_FLOAT_EQ(item(2).position[0], 1.0f);
    EXPECT_TRUE(state().world.physics_suspended_entities.empty());
}

TEST_F(AuthoringPreviews, AnEndTheSceneAlreadyShowsReleasesTheSession) {
    ASSERT_TRUE(apply(preview("s", AuthoringPreviewPhase::update, 1, 3.0f)));
    // The target lies 0.00005 from the scene's 0, which counts as the same place, so the preview
    // need not wait for a newer snapshot.
    ASSERT_TRUE(apply(preview("s", AuthoringPreviewPhase::end, 2, 0.00005f)));
    EXPECT_TRUE(state().interaction.active_previews.empty());
    EXPECT_TRUE(state().interaction.preview_physics_suspensions.empty());
}

TEST_F(AuthoringPreviews, RemoteEntriesStopAtTheCapWhileKnownKeysAndLocalDragsGoOn) {
    for (std::size_t n = 0; n < kMaxRemotePreviewEntries; ++n) {
        ASSERT_TRUE(apply(preview("peer-" + std::to_string(n), AuthoringPreviewPhase::begin, 1, 1.0f)));
    }
    const std::size_t suspensions = state().interaction.preview_physics_suspensions.size();
    EXPECT_FALSE(apply(preview("one-too-many", AuthoringPreviewPhase::begin, 1, 1.0f)));
    // An update must not slip past the cap either, even for another entity.
    EXPECT_FALSE(apply(preview("one-too-many", AuthoringPreviewPhase::update, 2, 1.0f, 2)));
    EXPECT_EQ(state().interaction.active_previews.size(), kMaxRemotePreviewEntries);
    EXPECT_FALSE(state().interaction.preview_physics_suspensions.contains("one-too-many"))
        << "an ignored preview suspends no physics";
    EXPECT_EQ(state().interaction.preview_physics_suspensions.size(), suspensions);

    EXPECT_TRUE(apply(preview("peer-7", AuthoringPreviewPhase::update, 2, 5.0f))) << "a known key still moves";
    EXPECT_EQ(entry("peer-7").target.translation[0], 5.0f);
    // The cancel brings the count one below the cap and the next begin fills it again, so the
    // local drag after it is accepted with the remote entries at their limit.
    EXPECT_TRUE(apply(preview("peer-8", AuthoringPreviewPhase::cancel, 2, 0.0f)));
    EXPECT_TRUE(apply(preview("after-a-cancel", AuthoringPreviewPhase::begin, 1, 1.0f))) << "room again";
    EXPECT_TRUE(apply(preview("local", AuthoringPreviewPhase::update, 1, 2.0f), PreviewApplySource::local))
        << "the runtime's own drag is not a remote entry";
}

TEST_F(AuthoringPreviews, BadBytesReportThePreviewDecoderAndChangeNothing) {
    EXPECT_FALSE(varev_renderer_apply_authoring_preview_bytes(nullptr, 4));
    const std::uint8_t one = 1;
    EXPECT_FALSE(varev_renderer_apply_authoring_preview_bytes(&one, 0));
    EXPECT_EQ(state().status_text, "Connected") << "null or empty bytes change nothing";
    const std::uint8_t junk[] = {0xff, 0x00, 0x13, 0x37, 0x42};
    EXPECT_FALSE(varev_renderer_apply_authoring_preview_bytes(junk, sizeof junk));
    // `rfind` with position 0 can match only at the start, so this tests the prefix and leaves the
    // decoder's own text open.
    EXPECT_EQ(state().status_text.rfind("Preview decode failed", 0), 0u) << state().status_text;
    EXPECT_TRUE(state().interaction.active_previews.empty());
}

TEST(PreviewStorageKey, TextUnitSeparatorAndDecimalNumber) {
    // The literal is split because a hex escape takes in every hex digit that follows: written as
    // one, the 42 would become part of the escape.
    EXPECT_EQ(preview_storage_key("abc", 42), std::string("abc\x1f") + "42");
    EXPECT_EQ(preview_storage_key("", 0), std::string("\x1f") + "0");
    EXPECT_EQ(preview_storage_key("s", 18446744073709551615ull), std::string("s\x1f") + "18446744073709551615");
}

TEST(DisplayedPreviewTransform, LinearInTimeAndTheTargetWithoutAnEasing) {
    ActivePreview preview;
    preview.start = tovel::test::transform_at(0, 0, 0);
    preview.target = tovel::test::transform_at(4, 0, 0);
    preview.target.rotation = {0.0f, 0.0f, 1.0f};
    preview.start_time = SteadyTime{} + 1s;
    preview.duration_ns = 20'000'000;
    preview.remote = true;
    // A quarter of the 20 ms gives a quarter of the way from 0 to 4. Half the time gives half of
    // the rotation, and a time past the end stays at the target.
    EXPECT_FLOAT_EQ(displayed_preview_transform(preview, preview.start_time + 5ms).translation[0], 1.0f);
    EXPECT_NEAR(displayed_preview_transform(preview, preview.start_time + 10ms).rotation[2], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(displayed_preview_transform(preview, preview.start_time + 1s).translation[0], 4.0f);
    // Without the remote flag the target shows from the first moment, whatever start and duration
    // say.
    preview.remote = false;
    EXPECT_FLOAT_EQ(displayed_preview_transform(preview, preview.start_time).translation[0], 4.0f);
}

}  // namespace
}  // namespace tovel::runtime::testing
