// Preview states as the loader drives them (admission of requests, stale
// marking and its scheduled refresh) and the store's bounded tables.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/previews/asset_preview_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Checks the preview state and the table that hands such states out, without network or disk. A
// state goes through beginRequest, then publish or markUnavailable, then finishRequest;
// beginRequest decides whether a new attempt may start, from the key, the force flag and the time
// since the last finish. Marking a state stale schedules a delayed bump of its refresh epoch,
// which a view answers with a forced request. The store keeps a limited number of states by key
// and drops the least recently asked one, while holders of a dropped state can go on using it.
// Time comes from a manual clock, so the delays are exact.
constexpr std::uint64_t kSecond = 1'000'000'000;

QImage sampleImage() {
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    return image;
}

class AssetPreviewStateTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }
    // Declared before the scheduler, which is built from it.
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
};

// The loader's request situations, each from a fresh state brought into it.
TEST_F(AssetPreviewStateTest, RequestAdmission) {
    enum class Setup { fresh, inFlight, finishedEmpty, failedFirst, shown, unavailable };
    struct Case {
        const char* name;
        Setup setup;
        std::uint64_t waited;
        std::optional<std::string> key;
        bool force;
        bool admitted;
    };
    // A request in flight refuses everything, forced or not. Otherwise force or a key other than
    // the represented one is admitted at once. The same key is refused while a picture or the
    // unavailable mark answers it, even after 60 s; with neither, it is admitted once 5 s have
    // passed since the last finish, and one nanosecond less is too early. A missing or empty key
    // names no new subject, so it follows the rule for the same key.
    const std::vector<Case> cases = {
        {"fresh, no key", Setup::fresh, 0, std::nullopt, false, true},
        {"in flight refuses even forced", Setup::inFlight, 0, "k", true, false},
        {"in flight refuses a new subject", Setup::inFlight, 0, "other", false, false},
        {"just finished, same key", Setup::finishedEmpty, 5 * kSecond - 1, "k", false, false},
        {"finished 5 s ago, same key", Setup::finishedEmpty, 5 * kSecond, "k", false, true},
        {"just finished, no key", Setup::finishedEmpty, 0, std::nullopt, false, false},
        {"just finished, empty key", Setup::finishedEmpty, 0, "", false, false},
        {"just finished, forced", Setup::finishedEmpty, 0, "k", true, true},
        {"just finished, new key", Setup::finishedEmpty, 0, "other", false, true},
        {"first failed, same key is still a new subject", Setup::failedFirst, 0, "k", false, true},
        {"first failed, no key", Setup::failedFirst, 0, std::nullopt, false, false},
        {"shown, same key", Setup::shown, 60 * kSecond, "k", false, false},
        {"shown, new key", Setup::shown, 0, "other", false, true},
        {"shown, forced", Setup::shown, 0, "k", true, true},
        {"unavailable, same key", Setup::unavailable, 60 * kSecond, "k", false, false},
        {"unavailable, new key", Setup::unavailable, 0, "other", false, true},
    };
    for (const Case& test : cases) {
        AssetPreviewImageState state(scheduler_, clock_);
        switch (test.setup) {
            case Setup::fresh: break;
            case Setup::inFlight: ASSERT_TRUE(state.beginRequest("k", false)); break;
            case Setup::finishedEmpty:
                // Represents "k", went stale, and the refresh's request failed:
                // no image, not unavailable, just finished.
                ASSERT_TRUE(state.beginRequest("k", false));
                // This gives the state its key without giving it a picture; marking it stale then
                // removes the mark but keeps the key.
                state.markUnavailable("k");
                state.finishRequest();
                state.markStaleAndScheduleRefresh(kSecond);
                // Without these 5 s the next beginRequest would be refused, since the same key has
                // only just finished.
                clock_.advance(5 * kSecond);
                ASSERT_TRUE(state.beginRequest("k", false));
                state.finishRequest();
                break;
            case Setup::failedFirst:  // the first request failed: no subject yet
                ASSERT_TRUE(state.beginRequest("k", false));
                state.finishRequest();
                break;
            case Setup::shown:
                ASSERT_TRUE(state.beginRequest("k", false));
                state.publish(sampleImage(), "k");
                state.finishRequest();
                break;
            case Setup::unavailable:
                ASSERT_TRUE(state.beginRequest("k", false));
                state.markUnavailable("k");
                state.finishRequest();
                break;
        }
        clock_.advance(test.waited);
        const bool wasUnavailable = state.unavailable();
        // Worked out before the call, from the key the state represents at that moment.
        const bool newSubject = test.key && !test.key->empty() && *test.key != state.representedKey();
        // Attached after the setup, so it counts only what the tested request publishes.
        QSignalSpy unavailable(&state, &AssetPreviewImageState::unavailableChanged);
        EXPECT_EQ(state.beginRequest(test.key, test.force), test.admitted) << test.name;
        if (test.admitted) {
            EXPECT_TRUE(state.requestInFlight()) << test.name;
            EXPECT_FALSE(state.unavailable()) << test.name;
            // Without an image the tile shows it is waiting; with one it keeps showing it.
            EXPECT_EQ(state.pending(), !state.image().has_value()) << test.name;
        } else {
            EXPECT_EQ(state.unavailable(), wasUnavailable) << test.name;
        }
        // A forced request or a new subject always republishes `unavailable`.
        const bool clears = test.admitted && (test.force || newSubject);
        // The signal is counted even when the value was already false. An admitted retry of the
        // same key, such as the one 5 s after the finish, publishes nothing.
        EXPECT_EQ(unavailable.count(), clears ? 1 : 0) << test.name;
    }
}

TEST_F(AssetPreviewStateTest, PublishUnavailableAndFinish) {
    AssetPreviewImageState state(scheduler_, clock_);
    QSignalSpy pending(&state, &AssetPreviewImageState::pendingChanged);
    QSignalSpy image(&state, &AssetPreviewImageState::imageChanged);
    QSignalSpy unavailable(&state, &AssetPreviewImageState::unavailableChanged);

    ASSERT_TRUE(state.beginRequest("a", false));  // unavailable published, pending raised
    EXPECT_EQ(pending.count(), 1);
    state.markUnavailable("a");
    EXPECT_TRUE(state.unavailable());
    EXPECT_FALSE(state.pending());
    EXPECT_EQ(state.representedKey(), "a");
    state.markUnavailable(std::nullopt);  // already so: nothing published
    // One signal came from beginRequest, which republished false for the new subject, and one from
    // the first markUnavailable. Pending was raised once and lowered once.
    EXPECT_EQ(unavailable.count(), 2);
    EXPECT_EQ(pending.count(), 2);
    state.finishRequest();
    EXPECT_FALSE(state.requestInFlight());
    EXPECT_EQ(state.lastFinishedAt(), clock_.nowNanoseconds());
    // The mark had already lowered pending, so finishing has nothing to publish.
    EXPECT_EQ(pending.count(), 2);

    // An image does not clear `unavailable`; an empty key keeps the subject.
    state.publish(sampleImage(), "");
    EXPECT_EQ(image.count(), 1);
    EXPECT_TRUE(state.image().has_value());
    EXPECT_TRUE(state.unavailable());
    EXPECT_EQ(state.representedKey(), "a");
    state.publish(sampleImage(), "b");
    EXPECT_EQ(state.representedKey(), "b");
    EXPECT_EQ(image.count(), 2);

    // Marking stale clears it and keeps the image on show.
    state.markStaleAndScheduleRefresh(kSecond);
    EXPECT_FALSE(state.unavailable());
    EXPECT_TRUE(state.pending());
    EXPECT_TRUE(state.image().has_value());
    // The third signal is the mark being cleared by the stale call; publishing the two images sent
    // none.
    EXPECT_EQ(unavailable.count(), 3);
}

TEST_F(AssetPreviewStateTest, StaleRefreshBumpsTheEpochOnceAfterTheLastDelay) {
    AssetPreviewImageState state(scheduler_, clock_);
    state.publish(sampleImage(), "k");
    QSignalSpy epoch(&state, &AssetPreviewImageState::refreshEpochChanged);
    QSignalSpy pending(&state, &AssetPreviewImageState::pendingChanged);
    state.markStaleAndScheduleRefresh(kSecond);
    // The first refresh would be due at 1 s. Marking again at 0.5 s moves it to 1.5 s, and only
    // one task stays scheduled. The next step stops one nanosecond before 1.5 s, so an epoch bump
    // at 1 s would be noticed.
    scheduler_.advance(kSecond / 2);
    state.markStaleAndScheduleRefresh(kSecond);  // replaces the first
    EXPECT_EQ(pending.count(), 1);               // already pending: not republished
    EXPECT_EQ(scheduler_.pending(), 1u);
    scheduler_.advance(kSecond - 1);
    EXPECT_EQ(epoch.count(), 0);
    EXPECT_TRUE(state.refreshScheduled());
    scheduler_.advance(1);
    EXPECT_EQ(epoch.count(), 1);
    EXPECT_EQ(state.refreshEpoch(), 1);
    EXPECT_FALSE(state.refreshScheduled());
    EXPECT_TRUE(state.pending());  // until the view's new request ends

    // The view's forced request and its end leave the stale situation.
    ASSERT_TRUE(state.beginRequest("k", true));
    state.publish(sampleImage(), "k");
    state.finishRequest();
    EXPECT_FALSE(state.pending());
    // Runs well past both delays to show that no earlier refresh is left over.
    scheduler_.advance(10 * kSecond);
    EXPECT_EQ(epoch.count(), 1);
}

TEST_F(AssetPreviewStateTest, ARefreshOfAReleasedStateDoesNothing) {
    auto state = std::make_shared<AssetPreviewImageState>(scheduler_, clock_);
    state->markStaleAndScheduleRefresh(kSecond);
    // Drops the test's only reference while the refresh is still scheduled. The task must cope
    // with a state that is gone.
    state.reset();
    scheduler_.advance(2 * kSecond);  // the task finds no state
    EXPECT_EQ(scheduler_.pending(), 0u);
}

TEST_F(AssetPreviewStateTest, TablesEvictTheLeastRecentlyAskedKey) {
    AssetPreviewStore store(scheduler_, clock_);
    const auto first = store.imageState("key0", false);
    // Together with key0 this fills the table to its limit of 512 without evicting anything.
    for (int i = 1; i < 512; ++i) store.imageState("key" + std::to_string(i), false);
    EXPECT_EQ(store.imageStateCount(), 512u);
    EXPECT_EQ(store.imageState("key0", false), first);  // a hit renews key0
    // After the renewal of key0, key1 is the oldest. Looking it up here does not renew it, unlike
    // imageState, which is why it is still the one to go below.
    const auto second = store.liveImageState("key1");
    ASSERT_NE(second, nullptr);
    second->publish(sampleImage(), "key1");

    store.imageState("key512", false);  // the 513th key: key1 goes
    EXPECT_EQ(store.imageStateCount(), 512u);
    EXPECT_EQ(store.liveImageState("key1"), nullptr);
    EXPECT_NE(store.liveImageState("key0"), nullptr);
    EXPECT_TRUE(second->image().has_value());  // still valid for its holder

    // Asking for an evicted key builds a new, empty state; the one still held in second is not
    // taken back into the table.
    const auto fresh = store.imageState("key1", false);  // evicts key2 in turn
    EXPECT_NE(fresh, second);
    EXPECT_FALSE(fresh->image().has_value());
    EXPECT_EQ(fresh->refreshEpoch(), 0);
    EXPECT_EQ(store.liveImageState("key2"), nullptr);

    // Text states have their own, smaller table.
    const auto text = store.textState("t0");
    text->setText("print('hi')");
    // These 256 keys come on top of t0, so the last of them pushes t0 out. Asking for t0
    // afterwards gives a new state without the text.
    for (int i = 1; i <= 256; ++i) store.textState("t" + std::to_string(i));
    EXPECT_EQ(store.textStateCount(), 256u);
    EXPECT_FALSE(store.textState("t0")->text().has_value());
    EXPECT_EQ(store.imageStateCount(), 512u);
}

TEST_F(AssetPreviewStateTest, ComposedPreviewsGoStaleAndEvictedKeysAreForgotten) {
    AssetPreviewStore store(scheduler_, clock_);
    const auto composed = store.imageState("composed-old", true);
    const auto live = store.imageState("composed-live", true);
    const auto onDisk = store.imageState("disk", false);
    // Three named states and 509 fillers make exactly 512. Renewing disk next leaves composed-old
    // and composed-live as the two oldest, in that order.
    for (int i = 0; i < 509; ++i) store.imageState("filler" + std::to_string(i), false);
    store.imageState("disk", false);
    store.imageState("overflow", false);  // evicts composed-old
    ASSERT_EQ(store.liveImageState("composed-old"), nullptr);
    // Eviction alone does not shorten the set of composed keys: composed-old is still listed. The
    // marking below drops it, because it no longer finds a live state for it.
    EXPECT_EQ(store.composedImageKeys().size(), 2u);

    QSignalSpy liveEpoch(live.get(), &AssetPreviewImageState::refreshEpochChanged);
    store.markComposedImagesStale();
    EXPECT_EQ(store.composedImageKeys(), std::set<std::string>{"composed-live"});
    EXPECT_TRUE(live->pending());
    // Asked for with false as the second argument, so it is not a composed preview and marking
    // leaves it alone.
    EXPECT_FALSE(onDisk->pending());
    EXPECT_FALSE(composed->pending());  // evicted: the store no longer knows it
    scheduler_.advance(kComposedPreviewRefreshDelay);
    EXPECT_EQ(liveEpoch.count(), 1);

    // Marking renewed nothing: composed-live is still the oldest and goes next.
    store.imageState("overflow2", false);
    EXPECT_EQ(store.liveImageState("composed-live"), nullptr);
    // If marking had counted as use, composed-live would have moved to the end and filler0, the
    // next oldest, would be missing here.
    EXPECT_NE(store.liveImageState("filler0"), nullptr);
}

}  // namespace
}  // namespace tovel::editor
