// The preview loaders against a scripted peer on 127.0.0.1, on the manual
// scheduler and clock: the poll's waits (the server's hint, the doubling
// delay, the deadline), where the picture is fetched from and with which
// credentials, what is kept on disk, and the script preview's lines.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

#include <sys/stat.h>

#include "apps/usd_editor/model/previews/asset_preview_requests.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Drives the picture and script loaders end to end: a test queues replies on the peer, starts a
// request through the rig, and then either advances the manual scheduler to let a poll's wait run
// out or spins the Qt event loop until the request ends. Network replies and worker reads arrive
// in real time through the event loop, while poll delays move only when a test advances them, so
// waits can be checked to the nanosecond. The rig owns the stores, cache, workers and loader of
// one configuration, and the tests read the outcome from the preview state, the peer's recorded
// requests, the disk and the log. The later tests check the cache keys, file paths and content
// addresses built from the same stores.
constexpr int kWaitCap = 30'000;
// The manual clock counts nanoseconds, so this is one millisecond.
constexpr std::uint64_t kMs = 1'000'000;
constexpr const char* kKey = "project-preview|scope|Textures/a.png|1";

// The picture is 3 by 2, so a size check can tell it from the other pictures used here and would
// notice swapped sides.
std::string pngBytes() {
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The project folder lies one level below the root. The path tests rely on that gap: a file placed
// directly in the root is outside the project but next to it.
EditorConfiguration configurationFor(const std::string& serverURL, const fs::path& root) {
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, root.string());
    configuration.projectServerURL = serverURL;
    configuration.projectPath = (root / "Garden.tovelproject").string();
    configuration.scenePath = (root / "Garden.tovelproject" / "Scenes" / "Main.usda").string();
    configuration.clientId = "c1";
    return configuration;
}

// The loaders with the stores their addresses read, on their own scheduler:
// the only tasks it holds are the polls' waits.
class PreviewRig {
public:
    // The members are built in the order they are declared, and the loader comes last because its
    // services refer to nearly all the others. The two address callbacks read the configuration
    // when they are called, so a later change to the project store is seen by the next request.
    PreviewRig(const std::string& serverURL, const fs::path& root)
        : project_(configurationFor(serverURL, root)), stage_(scheduler_, 0),
          identity_(UserIdentity{"Ada", "user-ada", "#2f80ed"}, {}, "secret-token"),
          addresses_(ProjectServerAddresses::Stores{project_, workspaces_, history_, stage_, identity_}),
          urls_(project_, addresses_), disk_(root / "previews", 1 << 20),
          requests_(AssetPreviewRequests::Services{
              scheduler_, clock_, http_, disk_, workers_, urls_, addresses_,
              [this] { return project_.configuration().projectServerURL; },
              [this](const std::string& url) -> std::optional<std::string> {
                  // The token is handed out per address: none for an address the configured
                  // server's rule does not cover, so the request goes out without an authorization
                  // header.
                  if (!bearerAllowed(project_.configuration().projectServerURL, url)) return std::nullopt;
                  return std::string("secret-token");
              },
              log_.sink()}) {
        // Every scoped address carries this id as its p parameter, which the tests match
        // literally.
        project_.setProjectId("garden-sample-0001");
    }

    std::shared_ptr<AssetPreviewImageState> state() {
        return std::make_shared<AssetPreviewImageState>(scheduler_, clock_);
    }
    // Starts a request; `done` is raised when it ends.
    void request(const std::shared_ptr<AssetPreviewImageState>& state, bool force = false, bool persist = false,
                 const std::string& key = kKey) {
        // Cleared before the call, because a request can end before requestAssetPreview returns,
        // as it does for a blank key or a missing server. Clearing it afterwards would erase that
        // end and leave the test waiting.
        done = false;
        handle = requests_.requestAssetPreview(key, {{"type", "project"}, {"path", "Textures/a.png"}}, state, force,
                                               persist, [this] { done = true; });
    }

    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    HttpGetter http_;
    ProjectStore project_;
    WorkspaceStore workspaces_;
    HistoryPreviewStore history_;
    StageStore stage_;
    UserIdentityStore identity_;
    ProjectServerAddresses addresses_;
    AssetContentURLs urls_;
    AssetPreviewDiskCache disk_;
    // After the cache, before the loaders: joined before the cache goes.
    WorkerThreads workers_;
    CapturedLog log_;
    AssetPreviewRequests requests_;
    // Holds the latest request only; each call to request() replaces it.
    AssetPreviewRequestHandle handle;
    bool done = false;
};

class AssetPreviewRequestsTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }
    // Built on first use, so a test that never asks for it starts no loader. Later calls return
    // the same rig, which keeps the clock, the disk cache and the stores shared across the
    // requests of one test.
    PreviewRig& rig() {
        if (!rig_) rig_ = std::make_unique<PreviewRig>(peer_.url(), folder_.path());
        return *rig_;
    }
    // The same without a project server (local files only).
    PreviewRig& localRig() {
        // Uses the same folder as the other rig, so files written to the project are visible to
        // both, but its empty server address makes the script loader read the file itself.
        if (!localRig_) localRig_ = std::make_unique<PreviewRig>("", folder_.path());
        return *localRig_;
    }
    // Waits for the poll's next wait to be scheduled (or for the end).
    void waitForWaitOrEnd() { TOVEL_WAIT_UNTIL(rig().done || rig().scheduler_.pending() == 1, kWaitCap); }

    // The application first: a socket made before it has no event loop.
    struct Application {
        Application() { qtTestApplication(); }
    } application_;
    TemporaryFolder folder_;
    ScriptedHttpPeer peer_;
    // The rigs are declared after the folder and the peer and are therefore destroyed first, while
    // the files and the server they use still exist.
    std::unique_ptr<PreviewRig> rig_;
    std::unique_ptr<PreviewRig> localRig_;
};

// Three requests are expected: the first poll, the poll after the 300 ms hint, and the picture.
TEST_F(AssetPreviewRequestsTest, TheServersHintTimesTheNextPollAndABarePathIsFetchedOnTheServerWithTheScope) {
    auto state = rig().state();
    peer_.queueJson(R"({"processing":true,"retryAfterMs":300,"averageColor":[1,0,0,0.5],"aspect":2})");
    rig().request(state);
    waitForWaitOrEnd();
    ASSERT_FALSE(rig().done);
    EXPECT_TRUE(state->pending());
    // The reply's alpha of 0.5 is dropped: the placeholder colour is opaque.
    EXPECT_EQ(state->placeholderColor(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(state->placeholderAspect(), 2.0);
    // One millisecond short of the hint, the wait must still be scheduled. The next replies are
    // queued before the last millisecond passes, since that step sends the poll that consumes
    // them.
    rig().scheduler_.advance(299 * kMs);
    EXPECT_EQ(rig().scheduler_.pending(), 1u);
    peer_.queueJson(R"({"accepted":true,"contentUrl":"/api/project-asset/content?path=Textures%2Fa.png"})");
    peer_.queue(PeerReply{200, "image/png", pngBytes()});
    rig().scheduler_.advance(1 * kMs);
    EXPECT_EQ(rig().scheduler_.pending(), 0u);
    TOVEL_WAIT_UNTIL(rig().done, kWaitCap);

    ASSERT_TRUE(state->image());
    EXPECT_EQ(state->image()->size(), QSize(3, 2));
    EXPECT_EQ(state->representedKey(), kKey);
    EXPECT_FALSE(state->pending());
    EXPECT_FALSE(state->requestInFlight());
    ASSERT_EQ(peer_.requests.size(), 3u);
    // rfind with position 0 tests for a prefix, which leaves room for the scope parameters that
    // follow the project id. The same idiom is used for the other addresses below.
    EXPECT_EQ(peer_.requests[0].target.rfind("/api/asset-preview?type=project&path=Textures/a.png&p=garden-sample-0001", 0),
              0u)
        << peer_.requests[0].target;
    const std::string& content = peer_.requests[2].target;
    EXPECT_EQ(content.rfind("/api/project-asset/content?path=Textures/a.png&p=garden-sample-0001", 0), 0u) << content;
    EXPECT_NE(content.find("&w=main"), std::string::npos) << content;
    // An encoded question mark would mean that the bare address had been taken as a path as a
    // whole, query included, instead of being split at the question mark.
    EXPECT_EQ(content.find("%3F"), std::string::npos) << content;
    for (const PeerRequest& request : peer_.requests) {
        EXPECT_EQ(request.headers.at("authorization"), "Bearer secret-token");
    }
}

// Hints of 0 and -20 fall back to the first delay of 500 ms, 60000 is cut to 5000 ms, and 1 is the
// smallest hint used as given.
TEST_F(AssetPreviewRequestsTest, AHintBelowOneMillisecondUsesTheDelayAndALongOneIsCutToFiveSeconds) {
    struct Case {
        std::string hint;
        std::uint64_t wait;
    };
    for (const Case& row : std::vector<Case>{{"0", 500 * kMs}, {"-20", 500 * kMs}, {"60000", 5000 * kMs},
                                             {"1", 1 * kMs}}) {
        SCOPED_TRACE(row.hint);
        auto state = rig().state();
        peer_.queueJson(R"({"processing":true,"retryAfterMs":)" + row.hint + "}");
        rig().request(state, true);
        waitForWaitOrEnd();
        ASSERT_EQ(rig().scheduler_.pending(), 1u);
        // Stops one nanosecond before the expected wait and then adds it, so a wait that is
        // shorter or longer by any amount fails the row.
        rig().scheduler_.advance(row.wait - 1);
        EXPECT_EQ(rig().scheduler_.pending(), 1u);
        // A refusal ends the request, so the next row starts with no wait left in the shared
        // scheduler.
        peer_.queueJson(R"({"accepted":false})");
        rig().scheduler_.advance(1);
        EXPECT_EQ(rig().scheduler_.pending(), 0u);
        TOVEL_WAIT_UNTIL(rig().done, kWaitCap);
        EXPECT_TRUE(state->unavailable());
    }
}

TEST_F(AssetPreviewRequestsTest, AServerStillRenderingAtTheDeadlineLeavesTheTileWithoutPictureOrMark) {
    auto state = rig().state();
    // More replies than the 62 polls that fit before the deadline, so the peer does not run out
    // and end the request for another reason.
    for (int reply = 0; reply < 100; ++reply) peer_.queueJson(R"({"processing":true,"aspect":1.5})");
    rig().request(state);
    // Polls at 0, 0.5, 1.5, 3.5 s and then every 2 s; the one at 121.5 s
    // would pass the two minutes.
    std::vector<std::uint64_t> delays{500 * kMs, 1000 * kMs};
    // The list is longer than needed; the loop leaves it as soon as the request ends.
    for (int poll = 0; poll < 70; ++poll) delays.push_back(2000 * kMs);
    for (const std::uint64_t delay : delays) {
        waitForWaitOrEnd();
        if (rig().done) break;
        rig().scheduler_.advance(delay);
    }
    ASSERT_TRUE(rig().done);
    // Three polls at 0, 0.5 and 1.5 s, then one every 2 s from 3.5 s to 119.5 s, which is 59 more:
    // 62 in all.
    EXPECT_EQ(peer_.requests.size(), 62u);
    EXPECT_FALSE(state->image());
    // Running out of time is not a refusal, so the tile gets no mark, and the aspect learned from
    // the replies stays for the placeholder.
    EXPECT_FALSE(state->unavailable());
    EXPECT_FALSE(state->pending());
    EXPECT_EQ(state->placeholderAspect(), 1.5);
}

TEST_F(AssetPreviewRequestsTest, APictureOnAnotherOriginIsFetchedAsGivenWithoutTheToken) {
    // A second peer listens on another port, and a different port is already a different origin
    // even on the same host.
    ScriptedHttpPeer other;
    auto state = rig().state();
    const std::string elsewhere = other.url() + "/cdn/a.png?sig=1";
    peer_.queueJson(R"({"accepted":true,"contentUrl":")" + elsewhere + R"("})");
    other.queue(PeerReply{200, "image/png", pngBytes()});
    rig().request(state);
    TOVEL_WAIT_UNTIL(rig().done, kWaitCap);
    ASSERT_TRUE(state->image());
    ASSERT_EQ(other.requests.size(), 1u);
    // The address arrives unchanged, with no scope parameters added to its query.
    EXPECT_EQ(other.requests[0].target, "/cdn/a.png?sig=1");
    EXPECT_FALSE(other.requests[0].has("authorization"));
    // The poll to the project server still carries the token; it is withheld only from the other
    // origin.
    EXPECT_TRUE(peer_.requests[0].has("authorization"));
}

TEST_F(AssetPreviewRequestsTest, AnAbsoluteURLOnTheServersOriginIsRebuiltWithTheScopeAndTheToken) {
    auto state = rig().state();
    peer_.queueJson(R"({"accepted":true,"contentUrl":")" + peer_.url() + R"(/pictures/a.png?size=2"})");
    peer_.queue(PeerReply{200, "image/png", pngBytes()});
    rig().request(state);
    TOVEL_WAIT_UNTIL(rig().done, kWaitCap);
    ASSERT_TRUE(state->image());
    ASSERT_EQ(peer_.requests.size(), 2u);
    // The query that came with the address stays in front and the scope is appended to it with an
    // ampersand.
    EXPECT_EQ(peer_.requests[1].target.rfind("/pictures/a.png?size=2&p=garden-sample-0001", 0), 0u)
        << peer_.requests[1].target;
    EXPECT_EQ(peer_.requests[1].headers.at("authorization"), "Bearer secret-token");
}

TEST_F(AssetPreviewRequestsTest, BytesThatAreNoImageMarkTheTileUnavailableAndAreNotKept) {
    auto state = rig().state();
    peer_.queueJson(R"({"accepted":true,"contentUrl":"/api/project-asset/content?path=a.png"})");
    peer_.queue(PeerReply{200, "image/png", "certainly not a picture"});
    // Requested with persist on, so the empty disk entry checked below comes from the failed
    // decoding and not from the request having asked for no copy.
    rig().request(state, false, true);
    TOVEL_WAIT_UNTIL(rig().done, kWaitCap);
    EXPECT_FALSE(state->image());
    EXPECT_TRUE(state->unavailable());
    EXPECT_EQ(state->representedKey(), kKey);
    EXPECT_FALSE(rig().disk_.data(kKey));
    // The payload text is 23 characters long, and the line must be logged once.
    EXPECT_EQ(rig().log_.linesStartingWith("Asset preview payload for " + std::string(kKey) +
                                           " did not decode as an image (23 bytes)")
                  .size(),
              1u);
}

TEST_F(AssetPreviewRequestsTest, RepliesThatAreNeitherPicturesNorProcessingEndAsTheirClassSays) {
    struct Case {
        std::string name;
        PeerReply reply;
        bool retried;  // else the tile is marked unavailable at once
    };
    // Only the second row has processing set to true, and its blank address counts as no address,
    // so the poll goes on. Without processing, an accepted reply that names no picture is final.
    // Among the failures, a body that is not JSON and a 503 are retried, while a 403 ends the
    // request.
    const std::vector<Case> cases{
        {"accepted without a content URL", {200, "application/json", R"({"accepted":true,"processing":false})"}, false},
        {"a blank content URL while processing", {200, "application/json", R"({"accepted":true,"processing":true,"contentUrl":"  "})"}, true},
        {"no JSON", {200, "application/json", "<html>"}, true},
        {"forbidden", {403, "application/json", R"({"accepted":false,"code":"forbidden","message":"no"})"}, false},
        {"server busy", {503, "application/json", R"({"accepted":false,"code":"server_unavailable","message":"busy"})"}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto state = rig().state();
        peer_.queue(row.reply);
        rig().request(state, true);
        waitForWaitOrEnd();
        // A retry shows as a scheduled wait with the request still open; a final answer shows as
        // done with the mark set.
        EXPECT_EQ(!rig().done, row.retried);
        EXPECT_EQ(state->unavailable(), !row.retried);
        if (!rig().done) {
            // Cancelled during the wait. Advancing by 5 s, the longest wait a hint can set, covers
            // whatever delay was chosen, and no reply is queued for another poll. A cancelled
            // request must leave the tile unmarked.
            rig().handle.cancel();
            rig().scheduler_.advance(5000 * kMs);
            ASSERT_TRUE(rig().done);
            EXPECT_FALSE(state->unavailable());
        }
        EXPECT_FALSE(state->requestInFlight());
        EXPECT_FALSE(state->pending());
    }
}

TEST_F(AssetPreviewRequestsTest, APictureOnDiskIsShownWithoutARequestUnlessForced) {
    // Stored directly, as if an earlier session had kept it; the peer has no reply queued for this
    // part.
    rig().disk_.store(pngBytes(), kKey);
    auto state = rig().state();
    // Cancelled while the disk is read (on a worker): the picture read is dropped.
    rig().request(state, false, true);
    // The read happens on a worker and its result needs the event loop, which has not run yet, so
    // the cancellation comes in time.
    EXPECT_FALSE(rig().done);
    rig().handle.cancel();
    TOVEL_WAIT_UNTIL(rig().done, kWaitCap);
    EXPECT_FALSE(state->image());
    EXPECT_FALSE(state->pending());

    // The manual clock has not moved since the cancelled attempt, yet this request is admitted
    // without force: that attempt left no represented key, so the key counts as a new subject and
    // the pause between repeats does not apply.
    rig().request(state, false, true);
    TOVEL_WAIT_UNTIL(rig().done, kWaitCap);
    ASSERT_TRUE(state->image());
    EXPECT_EQ(state->representedKey(), kKey);
    EXPECT_TRUE(peer_.requests.empty());

    // Forced: the disk is skipped, and the old picture stays until the new one.
    QImage wider(5, 1, QImage::Format_RGBA8888);
    wider.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    wider.save(&buffer, "PNG");
    peer_.queueJson(R"({"accepted":true,"contentUrl":"/x.png"})");
    rig().request(state, true, true);
    // Checked before the event loop runs again: starting the forced request must not blank the
    // tile.
    EXPECT_EQ(state->image()->size(), QSize(3, 2));
    peer_.queue(PeerReply{200, "image/png", bytes.toStdString()});
    TOVEL_WAIT_UNTIL(rig().done, kWaitCap);
    EXPECT_EQ(state->image()->size(), QSize(5, 1));
    // The entry under the same key is replaced by the bytes as received, not by a picture encoded
    // again.
    EXPECT_EQ(*rig().disk_.data(kKey), bytes.toStdString());
}

TEST_F(AssetPreviewRequestsTest, ABlankKeyTouchesNothing) {
    auto state = rig().state();
    rig().request(state, false, false, "  ");
    // The end is reported at once, without the event loop, so a caller waiting for it is released.
    // The missing finish time shows that the state was never taken into a request.
    EXPECT_TRUE(rig().done);
    EXPECT_FALSE(state->lastFinishedAt());
    EXPECT_FALSE(state->unavailable());
    EXPECT_TRUE(peer_.requests.empty());
}

// A preview that cannot be asked for ends as unavailable (the tile shows
// its symbol) instead of waiting for a reply that never comes; a picture
// already shown stays.
TEST_F(AssetPreviewRequestsTest, WithoutAServerToAskThePreviewEndsUnavailable) {
    struct Case {
        const char* name;
        std::string serverURL;
    };
    for (const Case& row : std::vector<Case>{{"no server", ""}, {"blank server", "  "}, {"no host", "http://"}}) {
        SCOPED_TRACE(row.name);
        // Each row needs its own rig, because the fixture's rig is tied to the peer's address.
        PreviewRig local(row.serverURL, folder_.path());
        auto state = local.state();
        QSignalSpy marked(state.get(), &AssetPreviewImageState::unavailableChanged);
        local.request(state);
        // Ends inside the call, with no event loop run between the request and this check.
        EXPECT_TRUE(local.done);
        EXPECT_TRUE(state->unavailable());
        // Views hear of it (an admitted request clears the mark first).
        EXPECT_GE(marked.count(), 1);
        EXPECT_EQ(state->representedKey(), kKey);
        EXPECT_FALSE(state->requestInFlight());
        EXPECT_FALSE(state->pending());
        EXPECT_FALSE(state->image());

        QImage picture(2, 2, QImage::Format_RGBA8888);
        picture.fill(Qt::red);
        auto shown = local.state();
        // Publishing gives the state both a picture and the requested key, so the request that
        // follows ends with that picture still shown and no mark beside it.
        shown->publish(picture, std::string(kKey));
        local.request(shown);
        EXPECT_TRUE(local.done);
        EXPECT_FALSE(shown->unavailable());
        ASSERT_TRUE(shown->image());
    }
    EXPECT_TRUE(peer_.requests.empty());
}

// Keys and addresses: pure functions of the stores.
class AssetContentURLsTest : public AssetPreviewRequestsTest {};

TEST_F(AssetContentURLsTest, TheGenerationTokenAndTheScopeNameEveryKey) {
    struct Case {
        std::optional<std::string> generation;
        std::optional<std::uint64_t> hash;
        std::string token;
    };
    // The generation comes first, with surrounding white space removed. A blank one counts as
    // missing and the content hash takes its place; with neither, the token is 0. A changed token
    // yields a new key, so a picture kept for the old content is not found under it.
    for (const Case& row : std::vector<Case>{{" g7\n", 42, "g7"}, {"  ", 42, "42"}, {std::nullopt, std::nullopt, "0"}}) {
        ProjectAssetItem asset;
        asset.path = "Textures/a.png";
        asset.sourceGeneration = row.generation;
        asset.contentHash = row.hash;
        EXPECT_EQ(rig().urls_.projectAssetPreviewCacheKey(asset),
                  "project-preview|" + peer_.url() + "|garden-sample-0001|" + rig().project_.configuration().projectPath +
                      "|main|Textures/a.png|" + row.token);
    }
    const std::string before = rig().urls_.projectAssetScopeCachePrefix();
    rig().workspaces_.setCurrentWorkspace("review");
    EXPECT_NE(rig().urls_.projectAssetScopeCachePrefix(), before);
    // The earlier prefix ends in main, the workspace in use before the switch. Skipping all but
    // those four characters lands on the workspace name in the new prefix.
    EXPECT_EQ(rig().urls_.projectAssetScopeCachePrefix().substr(before.size() - 4), "review");
}

TEST_F(AssetContentURLsTest, LocalFilesStayInTheProjectFolder) {
    const fs::path project = folder_.path() / "Garden.tovelproject";
    fs::create_directories(project / "Scripts");
    std::ofstream(folder_.path() / "secret.lua") << "secret";
    // The link's own path lies inside the project, so a comparison of path text would accept it.
    // It is refused because its target lies outside.
    fs::create_symlink(folder_.path() / "secret.lua", project / "Scripts" / "leak.lua");
    struct Case {
        std::string path;
        std::optional<fs::path> file;
    };
    // Scripts/Spin.lua is never created in this test but still resolves, so the lookup decides
    // where a file may be and not whether it exists. Relative and absolute spellings of the same
    // file give the same result.
    const std::vector<Case> cases{
        {"Scripts/Spin.lua", project / "Scripts/Spin.lua"},
        {(project / "Scripts/Spin.lua").string(), project / "Scripts/Spin.lua"},
        {"../secret.lua", std::nullopt},
        {"Scripts/../../secret.lua", std::nullopt},
        {(folder_.path() / "secret.lua").string(), std::nullopt},
        {"Scripts/leak.lua", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        ProjectAssetItem asset;
        asset.path = row.path;
        const auto file = rig().urls_.assetAbsoluteURL(asset);
        EXPECT_EQ(file, row.file ? std::optional<std::string>(row.file->string()) : std::nullopt);
    }
    // Without a project folder, the workspace root is the folder.
    rig().project_.setProjectPath("");
    ProjectAssetItem asset;
    asset.path = "Garden.tovelproject/Scripts/Spin.lua";
    EXPECT_EQ(rig().urls_.assetAbsoluteURL(asset), (project / "Scripts/Spin.lua").string());
}

TEST_F(AssetContentURLsTest, ContentURLsResolveOnTheServerOrStandAsGiven) {
    const std::string server = peer_.url();
    const std::string scope = "&p=garden-sample-0001";
    struct Case {
        std::string text;
        std::optional<std::string> prefix;  // the result begins with it
    };
    // On the server's origin an encoded slash in the query is written plainly while %20 stays
    // encoded, and the scope joins with ? or & depending on whether a query is present. The
    // address on port 1 shares the server's host but not its origin, so it gets no scope. Blank
    // text gives no address.
    const std::vector<Case> cases{
        {"  ", std::nullopt},
        {" /api/project-asset/content?path=Textures%2Fa%20b.png ",
         server + "/api/project-asset/content?path=Textures/a%20b.png" + scope},
        {"/plain.png", server + "/plain.png?p=garden-sample-0001"},
        {server + "/api/pic?x=1", server + "/api/pic?x=1" + scope},
        {"http://127.0.0.1:1/api/pic?x=1", "http://127.0.0.1:1/api/pic?x=1"},
        {"https://cdn.example/pic.png", "https://cdn.example/pic.png"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        const auto url = rig().urls_.projectServerContentURL(row.text);
        if (!row.prefix) {
            EXPECT_FALSE(url);
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->rfind(*row.prefix, 0), 0u) << *url;
    }
}

TEST_F(AssetPreviewRequestsTest, AScriptShowsItsOpeningLinesFromTheServerOrItsFile) {
    ProjectAssetItem script;
    script.path = "Scripts/Spin.lua";
    // The upper-case spelling is accepted as a script.
    script.kind = "SCRIPT";
    auto remote = std::make_shared<AssetPreviewTextState>();
    peer_.queue(PeerReply{200, "text/x-lua", "\n\n-- spins\r\n\tlocal speed = 2\n"});
    bool done = false;
    rig().requests_.requestScriptAssetPreview(script, remote, [&] { done = true; });
    TOVEL_WAIT_UNTIL(done, kWaitCap);
    // Leading blank lines are dropped, CR LF becomes LF, and the tab becomes two spaces.
    EXPECT_EQ(remote->text(), "-- spins\n  local speed = 2\n");
    ASSERT_EQ(peer_.requests.size(), 1u);
    EXPECT_EQ(peer_.requests[0].target.rfind("/api/project-asset/content?path=Scripts/Spin.lua&p=", 0), 0u);
    // Loaded once per state.
    rig().requests_.requestScriptAssetPreview(script, remote);
    EXPECT_EQ(peer_.requests.size(), 1u);

    // Local: the file, read up to a cut that falls inside a character.
    const fs::path project = folder_.path() / "Garden.tovelproject";
    fs::create_directories(project / "Scripts");
    std::ofstream(project / "Scripts" / "Spin.lua") << "-- local\n";
    // The file has 16385 bytes: 16383 letters and one two-byte character. A cut after 16384 bytes
    // keeps only the first half of that character, which is not valid UTF-8, so no text is shown.
    std::ofstream(project / "Scripts" / "Cut.lua") << std::string(16383, 'a') << "\xc3\xa9";
    ::mkfifo((project / "Scripts" / "Pipe.lua").c_str(), 0600);
    struct Local {
        std::string path;
        std::optional<std::string> text;
    };
    // A FIFO is no regular file: refused, never opened (which would block).
    for (const Local& row : {Local{"Scripts/Spin.lua", "-- local\n"}, Local{"Scripts/Cut.lua", std::nullopt},
                             Local{"Scripts/Pipe.lua", std::nullopt}, Local{"Scripts/Missing.lua", std::nullopt}}) {
        SCOPED_TRACE(row.path);
        ProjectAssetItem local = script;
        local.path = row.path;
        auto localState = std::make_shared<AssetPreviewTextState>();
        bool localDone = false;
        localRig().requests_.requestScriptAssetPreview(local, localState, [&] { localDone = true; });
        TOVEL_WAIT_UNTIL(localDone, kWaitCap);
        // The rows without text still report their end, so the caller is not left waiting for a
        // refused or missing file.
        EXPECT_EQ(localState->text(), row.text);
    }
    // Cancelled while the file is read on a worker: what it read is dropped.
    ProjectAssetItem spin = script;
    spin.path = "Scripts/Spin.lua";
    auto cancelledState = std::make_shared<AssetPreviewTextState>();
    bool cancelledDone = false;
    // Cancelled through the returned handle before the event loop runs, so the worker's result
    // cannot have been delivered yet. The end is still reported.
    localRig().requests_.requestScriptAssetPreview(spin, cancelledState, [&] { cancelledDone = true; }).cancel();
    TOVEL_WAIT_UNTIL(cancelledDone, kWaitCap);
    EXPECT_FALSE(cancelledState->text());
    // Any text would have to come from a script; an asset of another kind leaves the state empty.
    ProjectAssetItem texture = script;
    texture.kind = "Image";
    auto textureState = std::make_shared<AssetPreviewTextState>();
    localRig().requests_.requestScriptAssetPreview(texture, textureState);
    EXPECT_FALSE(textureState->text());
}

}  // namespace
}  // namespace tovel::editor
