// The project pane's pictures for a headless run wait for its tiles: saved
// only once no picture on screen is still on its way (a tile still breathing
// would be in the picture), and at the cap when one never settles. A
// scripted peer is the project server; it holds each request until the test
// answers, so "still on its way" lasts exactly as long as the test says.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QImage>
#include <QTest>

#include "apps/usd_editor/app/screenshot_steps.hpp"
#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/usd_editor/app/tests/scripted_peer_model_fixture.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

constexpr int kWaitCap = 30'000;

class ProjectPanePicture : public ScriptedPeerModelFixture {
protected:
    void SetUp() override {
        ::setenv("TOVEL_EDITOR_SCREENSHOTS", shots().c_str(), 1);
        ScriptedPeerModelFixture::SetUp();
        ProjectAssetItem image;
        image.folder = "Textures";
        image.name = "Tile.png";
        image.path = "Textures/Tile.png";
        image.kind = "Image";
        image.sourceGeneration = "1";
        path_ = image.path;
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(makeSnapshot(StageInspection{}, {image}));
        model_->clientDocument().publish(snapshot, true, true);
        model_->clientDocument().projectProjection().receive(snapshot);
        pane_ = std::make_unique<ProjectPane>(*model_, ProjectPaneHooks{});
        pane_->browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Textures"));
        pane_->refresh();
        pane_->resize(600, 300);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    void TearDown() override {
        pane_.reset();
        ScriptedPeerModelFixture::TearDown();
        ::unsetenv("TOVEL_EDITOR_SCREENSHOTS");
    }
    std::filesystem::path shots() const { return folder_.path() / "shots"; }
    bool previewAsked() const {
        for (const PeerRequest& request : peer_->requests) {
            if (request.target.rfind("/api/asset-preview?", 0) == 0) return true;
        }
        return false;
    }
    // What was on screen when the picture was taken.
    struct Taken {
        std::size_t waiting = 0;
        AssetPreviewDisplay display = AssetPreviewDisplay::symbol;
    };
    std::function<void()> noteTaken() {
        return [this] {
            const AssetPreviewImageView* view = pane_->previews().imageView(path_);
            taken_ = Taken{pane_->previews().waitingCount(), view ? view->display() : AssetPreviewDisplay::symbol};
        };
    }

    std::unique_ptr<ProjectPane> pane_;
    std::string path_;
    std::optional<Taken> taken_;
};

TEST_F(ProjectPanePicture, WaitsUntilTheTilesPictureHasSettled) {
    saveProjectPaneWhenSettled(*pane_, *model_, "pane.png", noteTaken(), kWaitCap);
    // The tile asks as the wait first paints it; the peer holds the request.
    TOVEL_WAIT_UNTIL(previewAsked(), kWaitCap);
    ASSERT_NE(pane_->previews().imageView(path_), nullptr);
    EXPECT_EQ(pane_->previews().imageView(path_)->display(), AssetPreviewDisplay::placeholder);
    EXPECT_FALSE(taken_);
    EXPECT_FALSE(std::filesystem::exists(shots() / "pane.png"));

    // The server has no preview: the tile settles on its symbol, and only
    // then is the picture taken.
    peer_->queueJson(R"({"accepted":false})");
    TOVEL_WAIT_UNTIL(taken_.has_value(), kWaitCap);
    EXPECT_EQ(taken_->waiting, 0u);
    EXPECT_EQ(taken_->display, AssetPreviewDisplay::symbol);
    EXPECT_TRUE(std::filesystem::is_regular_file(shots() / "pane.png"));
    EXPECT_EQ(log_.linesStartingWith("Tovel editor screenshot: saved pane.png").size(), 1u);
    // What was saved is what the settled pane shows.
    const QImage saved(QString::fromStdString((shots() / "pane.png").string()));
    const QImage now = pane_->grab().toImage();
    EXPECT_EQ(saved.convertToFormat(now.format()), now);
}

TEST_F(ProjectPanePicture, APictureThatNeverSettlesIsSavedAtTheCap) {
    // A cap already reached: the first look saves whatever the pane shows.
    saveProjectPaneWhenSettled(*pane_, *model_, "pane.png", noteTaken(), 0);
    TOVEL_WAIT_UNTIL(taken_.has_value(), kWaitCap);
    EXPECT_EQ(taken_->waiting, 1u);
    EXPECT_EQ(taken_->display, AssetPreviewDisplay::placeholder);
    EXPECT_TRUE(std::filesystem::is_regular_file(shots() / "pane.png"));
}

}  // namespace
}  // namespace tovel::editor
