// The model's previews against the real project server over a copy of
// Garden: the checker image's state gets its picture and keeps it on disk, a
// fresh state of that key is filled from disk with the server gone, and the
// script's state gets its opening lines.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QTest>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitCap = 60'000;

// Each test starts a server process of its own over its own copy of Garden and points a new model
// at the address that server came up on. Stopping the server or filling the cache in one test
// therefore leaves the other test alone.
class AssetPreviewsRealServerTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // The model's disk cache lives under the cache home: this test's own.
        ::setenv("XDG_CACHE_HOME", (folder_.path() / "cache").c_str(), 1);
        project_ = folder_.path() / "Garden.tovelproject";
        server_ = serveSampleCopy(TOVEL_EDITOR_PROJECT_SERVER, TOVEL_EDITOR_GARDEN, project_, folder_.path());
        // A fatal failure here leaves SetUp early. The test body is then skipped but TearDown
        // still runs, with model_ still null and perhaps no process.
        ASSERT_FALSE(server_.address.empty());
        EditorConfiguration configuration = hostedTestConfiguration(folder_.path().string(),
                                                                    "http://" + server_.address, "garden-sample-0001");
        configuration.clientId = "c1";
        model_ = std::make_unique<EditorModel>(configuration,
                                               testModelServices(*defaults_, scheduler_, clock_, log_.sink()));
        model_->projectStore().setProjectId("garden-sample-0001");
    }
    // The model goes first, while the server it talks to is still up and the cache home is still
    // set. The variable is cleared last because it belongs to the whole process and would
    // otherwise reach later tests.
    void TearDown() override {
        model_.reset();
        // The image test has already stopped the server by the time it gets here, so stop() must
        // bear a second call.
        if (server_.process) server_.process->stop();
        ::unsetenv("XDG_CACHE_HOME");
    }

    ProjectAssetItem checker() const {
        ProjectAssetItem asset;
        asset.path = "Textures/checker.png";
        asset.kind = "Image";
        // A made-up hash, not one computed from the file. It must agree with the "7" that itemsOf
        // sends as the generation and with the last field of the expected key.
        asset.contentHash = 7;
        return asset;
    }
    ProjectServerAddresses::QueryItems itemsOf(const ProjectAssetItem& asset) const {
        return {{"type", "project"}, {"path", asset.path}, {"kind", asset.kind}, {"generation", "7"}};
    }

    fs::path project_;
    RunningProjectServer server_;
    std::unique_ptr<EditorModel> model_;
};

TEST_F(AssetPreviewsRealServerTest, AnImageIsShownAndKeptOnDiskAndAFreshStateIsFilledFromDisk) {
    const ProjectAssetItem asset = checker();
    const std::string key = model_->projectAssetPreviewCacheKey(asset);
    // The key carries server address, project, path and content hash, so the same path with
    // another hash gets another key and does not find this picture.
    EXPECT_EQ(key, "project-preview|http://" + server_.address + "|garden-sample-0001||main|Textures/checker.png|7");
    // The store knows the state by a prefixed name, while representedKey() below gives the bare
    // key.
    auto state = model_->assetPreviewStore().imageState("project-preview-state|" + key, false);
    bool done = false;
    // The callback writes to a local by reference, so the wait has to see it run before the test
    // may return.
    model_->requestAssetPreview(key, itemsOf(asset), state, false, true, [&] { done = true; });
    TOVEL_WAIT_UNTIL(done, kWaitCap);
    ASSERT_TRUE(state->image());
    EXPECT_FALSE(state->image()->isNull());
    EXPECT_EQ(state->representedKey(), key);
    // Checked while the server is still up: the second half of the test has nothing but this entry
    // to draw on.
    EXPECT_TRUE(model_->assetPreviewDiskCache().data(key));

    // The server gone: a new state of the key asks nothing of it.
    server_.process->stop();
    // Made directly instead of asked of the store, so it starts without a picture and can't be the
    // state filled above.
    auto fresh = std::make_shared<AssetPreviewImageState>(scheduler_, clock_);
    // Left at true, the flag would end the next wait before the request had answered.
    done = false;
    model_->requestAssetPreview(key, itemsOf(asset), fresh, false, true, [&] { done = true; });
    TOVEL_WAIT_UNTIL(done, kWaitCap);  // the disk is read on a worker
    ASSERT_TRUE(fresh->image());
    EXPECT_EQ(fresh->image()->size(), state->image()->size());
}

TEST_F(AssetPreviewsRealServerTest, AScriptShowsItsFirstLinesAndAScriptHasNoPicture) {
    ProjectAssetItem script;
    script.path = "Scripts/Spin.lua";
    script.kind = "script";
    auto text = model_->assetPreviewStore().textState("script|Spin");
    bool done = false;
    model_->requestScriptAssetPreview(script, text, [&] { done = true; });
    TOVEL_WAIT_UNTIL(done, kWaitCap);
    ASSERT_TRUE(text->text());
    // The 46 characters end on the first letter of the second sentence. A shorter text makes
    // substr return less, and the comparison fails.
    EXPECT_EQ(text->text()->substr(0, 46), "-- Turns its entity about the vertical axis. T");
    // This counts newlines, not lines: six of them make seven lines if the last one has no newline
    // of its own.
    EXPECT_EQ(std::count(text->text()->begin(), text->text()->end(), '\n'), 6);

    auto picture = std::make_shared<AssetPreviewImageState>(scheduler_, clock_);
    done = false;
    model_->requestAssetPreview("project-preview|spin", itemsOf(script), picture, false, false, [&] { done = true; });
    TOVEL_WAIT_UNTIL(done, kWaitCap);
    // Having no picture is an outcome of its own: the callback still runs, and the state says so
    // instead of just staying empty.
    EXPECT_TRUE(picture->unavailable());
    EXPECT_FALSE(picture->image());
}

}  // namespace
}  // namespace tovel::editor
