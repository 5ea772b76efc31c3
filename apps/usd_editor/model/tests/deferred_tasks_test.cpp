// The model's delayed actions on the manual scheduler: metadata refreshes
// coalesce into one request, previews reach the viewport at a bounded rate
// with the last value of each key, bursts of property changes commit once,
// a sign-out drops the scheduled metadata refresh, the watcher's restarts
// back off and reset, presence goes stale after 10 s,
// and an audio preview stops after its length unless a newer one started.

#include <gtest/gtest.h>

#include <QObject>
#include <fstream>
#include <set>

#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

constexpr std::uint64_t kMillisecond = 1'000'000;

class DeferredTasksTest : public ModelFixture {
protected:
    // A hosted project whose server never answers: requests are made (and
    // logged) but no reply arrives while the test holds the thread.
    EditorConfiguration hosted() const {
        EditorConfiguration configuration = ModelFixture::configuration();
        configuration.projectServerURL = "http://127.0.0.1:9";
        return configuration;
    }
    std::size_t metadataRequests() { return log_.linesStartingWith("Vorn project timing: project metadata request").size(); }
};

TEST_F(DeferredTasksTest, MetadataRefreshesWithinTheDelayMakeOneRequestAfterTheLast) {
    auto model = makeModel(hosted());
    model->scheduleProjectMetadataRefresh(40 * kMillisecond);
    scheduler_.advance(10 * kMillisecond);
    model->scheduleProjectMetadataRefresh(40 * kMillisecond);
    scheduler_.advance(39 * kMillisecond);
    EXPECT_EQ(metadataRequests(), 0u);  // 49 ms after the first: its task was replaced
    scheduler_.advance(1 * kMillisecond);
    EXPECT_EQ(metadataRequests(), 1u);
    EXPECT_FALSE(model->projectMetadata().projectMetadataRefreshPending());
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_EQ(metadataRequests(), 1u);
}

TEST_F(DeferredTasksTest, AScheduleDuringASeamlessSwitchIsDroppedAndLeavesTheEarlierOne) {
    auto model = makeModel(hosted());
    model->scheduleProjectMetadataRefresh(40 * kMillisecond);
    model->beginSeamlessWorkspaceTransition();
    model->scheduleProjectMetadataRefresh(40 * kMillisecond);
    scheduler_.advance(40 * kMillisecond);
    EXPECT_EQ(metadataRequests(), 1u);  // the first schedule's, at its own time
}

// A signed-out project settles again only on data fetched after the next
// sign-in: a refresh scheduled before the sign-out does not run.
TEST_F(DeferredTasksTest, ASignOutDropsTheScheduledMetadataRefresh) {
    auto model = makeModel(hosted());
    model->scheduleProjectMetadataRefresh(40 * kMillisecond);
    model->connectionIssues().requireSignIn(
        classifyConnectionIssue(401, std::string("login_required"), false, std::nullopt, ""));
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_EQ(metadataRequests(), 0u);
    EXPECT_FALSE(model->projectMetadata().projectMetadataRefreshPending());
    // One scheduled after it runs as before.
    model->scheduleProjectMetadataRefresh(40 * kMillisecond);
    scheduler_.advance(40 * kMillisecond);
    EXPECT_EQ(metadataRequests(), 1u);
}

TEST_F(DeferredTasksTest, ALocalProjectIsListedAtOnce) {
    const std::filesystem::path project = folder_.path() / "Garden";
    std::filesystem::create_directories(project / "Cooked");
    for (const char* file : {"b.lua", "A.png", "project.json", "Cooked/x.bin"}) std::ofstream(project / file) << "x";
    std::filesystem::create_directories(project / ".git");
    std::ofstream(project / ".git" / "HEAD") << "x";
    EditorConfiguration configuration = ModelFixture::configuration();
    configuration.projectPath = project.string();
    auto model = makeModel(configuration);
    model->scheduleProjectMetadataRefresh(40 * kMillisecond);
    ASSERT_EQ(model->projectAssets().size(), 2u);  // without waiting for the delay
    EXPECT_EQ(model->projectAssets()[0].path, "A.png");
    EXPECT_EQ(model->projectAssets()[0].kind, "Image");
    EXPECT_EQ(model->projectAssets()[0].folder, "");
    EXPECT_EQ(model->projectAssets()[1].path, "b.lua");
    EXPECT_EQ(model->projectAssets()[1].kind, "Script");
    EXPECT_FALSE(model->projectAssetCatalogLoading());
    EXPECT_EQ(metadataRequests(), 0u);
}

TEST_F(DeferredTasksTest, PreviewsReachTheViewportAtMost120TimesASecondWithTheLastValues) {
    auto model = makeModel();
    ViewportControlsState& viewport = model->session().viewport();
    std::set<std::uint64_t> serials;
    std::map<std::string, std::string> sent;
    QObject::connect(&viewport, &ViewportControlsState::controlsChanged, [&] {
        if (!serials.insert(viewport.controls().propertyPreviewSerial).second) return;
        for (const EditorViewportPropertyPreview& preview : viewport.controls().propertyPreviews) {
            sent[preview.entityPath] = preview.value;
        }
    });
    const std::uint64_t before = viewport.controls().propertyPreviewSerial;
    serials.insert(before);
    // 300 changes of three properties in one second, one every 10/3 ms.
    for (int change = 0; change < 300; ++change) {
        const std::string entity = "/World/Cube" + std::to_string(change % 3);
        model->pendingViewportPropertyPreviews()[entity] =
            EditorViewportPropertyPreview{entity, "Transform", "position", std::to_string(change), false};
        model->scheduleViewportPropertyPreviewPublish();
        scheduler_.advance(1'000'000'000 / 300);
    }
    const std::uint64_t sends = viewport.controls().propertyPreviewSerial - before;
    EXPECT_LE(sends, 120u);
    EXPECT_GE(sends, 100u);  // throttled, not starved
    scheduler_.advance(20 * kMillisecond);  // the last change's send
    EXPECT_EQ(sent["/World/Cube0"], "297");
    EXPECT_EQ(sent["/World/Cube1"], "298");
    EXPECT_EQ(sent["/World/Cube2"], "299");
    EXPECT_TRUE(model->pendingViewportPropertyPreviews().empty());
}

TEST_F(DeferredTasksTest, ABurstOfChangesCommitsOnce40MillisecondsAfterTheLast) {
    auto model = makeModel();
    std::vector<std::uint64_t> commits;
    for (int change = 0; change < 20; ++change) {
        model->scheduleDeferredPropertyCommit("/World/Cube|Material|color",
                                              [&](EditorModel&) { commits.push_back(clock_.nowNanoseconds()); });
        scheduler_.advance(5 * kMillisecond);
    }
    const std::uint64_t last = clock_.nowNanoseconds() - 5 * kMillisecond;
    model->scheduleDeferredPropertyCommit("/World/Other|Material|color",
                                          [&](EditorModel&) { commits.push_back(0); });
    scheduler_.advance(100 * kMillisecond);
    ASSERT_EQ(commits.size(), 2u);  // one per key
    EXPECT_EQ(commits[0], last + 40 * kMillisecond);
}

TEST_F(DeferredTasksTest, WatcherRestartsBackOffToFiveSecondsAndOutputResets) {
    auto model = makeModel();
    DeferredTasks& tasks = model->deferredTasks();
    int restarts = 0;
    DeferredTasks::Actions actions;
    actions.restartToolWatcher = [&] { ++restarts; };
    tasks.setActions(actions);
    model->scheduleToolWatcherReconnect();
    EXPECT_EQ(scheduler_.pending(), 0u);  // not enabled: nothing
    tasks.setToolWatcherEnabled(true);
    const std::vector<std::uint64_t> waits{200, 400, 800, 1600, 3200, 5000, 5000};
    for (std::size_t attempt = 0; attempt < waits.size(); ++attempt) {
        model->scheduleToolWatcherReconnect();
        scheduler_.advance(waits[attempt] * kMillisecond - 1);
        EXPECT_EQ(restarts, static_cast<int>(attempt)) << "attempt " << attempt + 1;
        scheduler_.advance(1);
        EXPECT_EQ(restarts, static_cast<int>(attempt) + 1) << "attempt " << attempt + 1;
    }
    tasks.noteToolWatcherOutput();
    model->scheduleToolWatcherReconnect();
    scheduler_.advance(200 * kMillisecond);
    EXPECT_EQ(restarts, 8);
    // Disabled while waiting: the pending restart does not run.
    model->scheduleToolWatcherReconnect();
    tasks.setToolWatcherEnabled(false);
    scheduler_.advance(10'000 * kMillisecond);
    EXPECT_EQ(restarts, 8);
}

TEST_F(DeferredTasksTest, StalePresenceGoesAfterTenSeconds) {
    auto model = makeModel();
    const auto now = std::chrono::system_clock::now();
    RemoteSelectionPresence recent;
    recent.clientId = "recent";
    recent.updatedAt = now - std::chrono::seconds(9);
    RemoteSelectionPresence old = recent;
    old.clientId = "old";
    old.updatedAt = now - std::chrono::seconds(11);
    model->presenceStore().setRemoteSelectionPresencesByPath({{"/World/A", {recent, old}}, {"/World/B", {old}}});
    model->presenceStore().setRemoteLayerPresencesByIdentifier({{"layer", {old}}});
    model->pruneRemoteSelectionPresences(now);
    ASSERT_EQ(model->remoteSelectionPresencesByPath().size(), 1u);
    EXPECT_EQ(model->remoteSelectionPresencesByPath().at("/World/A").size(), 1u);
    EXPECT_EQ(model->remoteSelectionPresencesByPath().at("/World/A")[0].clientId, "recent");
    EXPECT_TRUE(model->remoteLayerPresencesByIdentifier().empty());
    EXPECT_TRUE(model->deferredTasks().remoteSelectionCleanupPending());
    model->pruneRemoteSelectionPresences(now + std::chrono::seconds(2));
    EXPECT_TRUE(model->remoteSelectionPresencesByPath().empty());
    // The cleanup already pending runs once and schedules no other.
    scheduler_.advance(kRemoteSelectionCleanupDelay);
    EXPECT_FALSE(model->deferredTasks().remoteSelectionCleanupPending());
}

TEST_F(DeferredTasksTest, AudioPreviewStopsAfterItsLengthUnlessANewerOneStarted) {
    struct Case {
        double duration;
        std::uint64_t stopsAfterMilliseconds;
    };
    for (const Case& row : {Case{2.0, 2250}, Case{0.0, 30250}, Case{-1.0, 30250},
                            Case{std::numeric_limits<double>::quiet_NaN(), 30250},
                            Case{std::numeric_limits<double>::infinity(), 30250}, Case{7200.0, 3'600'000}}) {
        EXPECT_EQ(audioPreviewAutoStopDelay(row.duration), row.stopsAfterMilliseconds * kMillisecond) << row.duration;
    }
    auto model = makeModel();
    DeferredTasks& tasks = model->deferredTasks();
    int stops = 0;
    DeferredTasks::Actions actions;
    actions.stopProjectAudioPreview = [&] { ++stops; };
    tasks.setActions(actions);
    const std::uint64_t first = tasks.beginProjectAudioPreview();
    model->scheduleProjectAudioPreviewAutoStop(first, 0.0);
    scheduler_.advance(10'000 * kMillisecond);
    const std::uint64_t second = tasks.beginProjectAudioPreview();
    model->scheduleProjectAudioPreviewAutoStop(second, 60.0);
    scheduler_.advance(30'000 * kMillisecond);
    EXPECT_EQ(stops, 0);  // the first one's time passed, but a newer preview plays
    scheduler_.advance(30'250 * kMillisecond);
    EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace tovel::editor
