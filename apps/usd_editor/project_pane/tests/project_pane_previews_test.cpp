// The pictures of the project pane on its real widgets, offscreen, with a
// scripted peer as the project server: a picture is asked for only once its
// tile is painted, and a tile scrolled away drops its picture; what a
// picture shows follows its state (symbol, placeholder, image, unavailable)
// and its request identity asks again when an epoch rises; scripts show
// their opening lines; the audio button shows on hover or while playing and
// takes no clicks while hidden.

#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/asset_browser/views/project_audio_preview_button.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/usd_editor/app/tests/scripted_peer_model_fixture.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

constexpr int kWaitCap = 30'000;

// An asset in the Textures folder, which the pane shows.
ProjectAssetItem folderAsset(std::string name, std::string kind) {
    ProjectAssetItem item;
    item.folder = "Textures";
    item.name = std::move(name);
    item.path = item.folder + "/" + item.name;
    item.kind = std::move(kind);
    item.sourceGeneration = "1";
    return item;
}

ProjectAssetItem imageAsset(int i) { return folderAsset("Tile " + std::to_string(i) + ".png", "Image"); }

// The paths of the preview requests the peer has seen.
std::set<std::string> requestedPreviewPaths(const ScriptedHttpPeer& peer) {
    std::set<std::string> paths;
    for (const PeerRequest& request : peer.requests) {
        if (request.target.rfind("/api/asset-preview?", 0) != 0) continue;
        const QUrlQuery query(QUrl(QString::fromStdString(request.target)).query());
        paths.insert(query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded).toStdString());
    }
    return paths;
}

class PanePreviews : public ScriptedPeerModelFixture {
protected:
    void TearDown() override {
        pane_.reset();
        ScriptedPeerModelFixture::TearDown();
    }
    // Publishes `assets` as the project and shows the pane on Textures, by folder.
    void showPane(std::vector<ProjectAssetItem> assets, QSize size = {900, 420}) {
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(makeSnapshot(StageInspection{}, std::move(assets)));
        model_->clientDocument().publish(snapshot, true, true);
        model_->clientDocument().projectProjection().receive(snapshot);
        pane_ = std::make_unique<ProjectPane>(*model_, ProjectPaneHooks{});
        pane_->browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Textures"));
        pane_->refresh();
        pane_->resize(size);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
        paintNow();
    }
    // Paints the browser as the window system would, now.
    void paintNow() {
        QApplication::processEvents();
        pane_->view().viewport()->repaint();
    }
    // The project assets whose tiles are inside the viewport now.
    std::set<std::string> onScreen() {
        std::set<std::string> paths;
        ProjectBrowserView& view = pane_->view();
        for (int row = 0; row < pane_->items().rowCount(); ++row) {
            const ProjectBrowserEntry* entry = pane_->items().entry(row);
            if (entry->kind != ProjectBrowserEntry::Kind::projectAsset) continue;
            if (view.visualRect(pane_->items().index(row)).intersects(view.viewport()->rect())) {
                paths.insert(entry->selection->key);
            }
        }
        return paths;
    }
    int rowOf(const std::string& path) {
        for (int row = 0; row < pane_->items().rowCount(); ++row) {
            const ProjectBrowserEntry* entry = pane_->items().entry(row);
            if (entry->selection && entry->selection->key == path) return row;
        }
        return -1;
    }

    std::unique_ptr<ProjectPane> pane_;
};

TEST_F(PanePreviews, ScrollingTenThousandAssetsAsksOnlyForPaintedTiles) {
    std::vector<ProjectAssetItem> assets;
    for (int i = 0; i < 10'000; ++i) assets.push_back(imageAsset(i));
    // Every preview the peer is asked for ends at once (the server has
    // none), so none holds a connection the next ones would wait behind.
    for (int i = 0; i < 2'000; ++i) peer_->queueJson(R"({"accepted":false})");
    showPane(std::move(assets));
    std::set<std::string> painted = onScreen();
    ASSERT_FALSE(painted.empty());
    TOVEL_WAIT_UNTIL(requestedPreviewPaths(*peer_).size() == painted.size(), kWaitCap)
        << requestedPreviewPaths(*peer_).size() << " of " << painted.size() << "; pictures "
        << pane_->previews().count() << " first " << pane_->previews().imageView(*painted.begin())->requestedIdentity()
        << " enabled " << pane_->previews().imageView(*painted.begin())->fields().previewEnabled << " url "
        << model_->configuration().projectServerURL << "; requests " << peer_->requests.size() << " "
        << (peer_->requests.empty() ? "" : peer_->requests.front().target) << "; log " << (log_.linesStartingWith("").empty() ? std::string() : log_.linesStartingWith("").back());

    QScrollBar* bar = pane_->view().verticalScrollBar();
    for (int step = 0; step < 6; ++step) {
        bar->setValue(bar->value() + bar->pageStep());
        paintNow();
        const std::set<std::string> now = onScreen();
        painted.insert(now.begin(), now.end());
        TOVEL_WAIT_UNTIL(requestedPreviewPaths(*peer_).count(*now.rbegin()) == 1, kWaitCap);
        // Only the tiles on screen keep a picture; the others' requests went with theirs.
        EXPECT_EQ(pane_->previews().count(), now.size());
    }
    bar->setValue(bar->maximum());
    paintNow();
    const std::set<std::string> last = onScreen();
    painted.insert(last.begin(), last.end());
    TOVEL_WAIT_UNTIL(requestedPreviewPaths(*peer_).count(*last.begin()) == 1, kWaitCap);
    const std::set<std::string> requested = requestedPreviewPaths(*peer_);
    for (const std::string& path : requested) EXPECT_EQ(painted.count(path), 1u) << path << " was never painted";
    EXPECT_LT(requested.size(), 1'000u);
    EXPECT_EQ(requested.count("Textures/Tile 5000.png"), 0u);
}

// However wide the pane, each line holds exactly the column count's tiles
// (the count the arrow keys move by), and a tile is never wider than 132:
// a few columns leave the rest of the line empty rather than stretch.
TEST_F(PanePreviews, EachGridLineHoldsTheColumnCountOfTilesAtMost132Wide) {
    std::vector<ProjectAssetItem> assets;
    for (int i = 0; i < 12; ++i) assets.push_back(imageAsset(i));
    // 172 of sidebar, 1 of divider and 2 x 12 of padding come off the pane.
    for (const int paneWidth : {400, 527, 640, 900}) {
        SCOPED_TRACE(paneWidth);
        showPane(assets, {paneWidth, 900});
        pane_->view().doItemsLayout();
        const int columns = pane_->browser().projectAssetGridColumnCount();
        ProjectBrowserView& view = pane_->view();
        const int top = view.visualRect(pane_->items().index(0)).top();
        int firstLine = 0;
        for (int row = 0; row < pane_->items().rowCount(); ++row) {
            const QRect cell = view.visualRect(pane_->items().index(row));
            if (cell.top() == top) ++firstLine;
            const QRectF square = ProjectBrowserDelegate::tileSquare(cell);
            EXPECT_LE(square.width(), 132);
            EXPECT_GE(square.width(), 94);
        }
        EXPECT_EQ(firstLine, columns);
        pane_.reset();
    }
}

TEST_F(PanePreviews, PictureFollowsItsState) {
    const ProjectAssetItem font = folderAsset("A.ttf", "Font");
    showPane({imageAsset(0), font});
    const std::string path = imageAsset(0).path;
    const AssetPreviewImageView* image = pane_->previews().imageView(path);
    ASSERT_NE(image, nullptr);
    TOVEL_WAIT_UNTIL(requestedPreviewPaths(*peer_).count(path) == 1, kWaitCap);
    EXPECT_EQ(image->requestedIdentity(), image->requestIdentity());
    // Asked, nothing known yet: the placeholder breathes while it is on screen.
    EXPECT_EQ(image->display(), AssetPreviewDisplay::placeholder);
    EXPECT_TRUE(image->pulseRunning());

    // A kind without previews shows its symbol and asks nothing.
    const AssetPreviewImageView* symbol = pane_->previews().imageView(font.path);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->display(), AssetPreviewDisplay::symbol);
    EXPECT_TRUE(symbol->requestedIdentity().empty());
    EXPECT_FALSE(symbol->pulseRunning());

    // The picture arrives (through the shared state): shown at full opacity, no pulse.
    auto state = model_->assetPreviewStore().imageState(image->fields().stateKey, false);
    QImage picture(4, 4, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    state->publish(picture, image->fields().previewKey);
    state->finishRequest();
    EXPECT_EQ(image->display(), AssetPreviewDisplay::image);
    EXPECT_FALSE(image->pulseRunning());
    EXPECT_DOUBLE_EQ(image->opacity(), 1.0);

    // Stale: the state's epoch rises and the view asks again, forced.
    const std::size_t before = peer_->requests.size();
    state->markStaleAndScheduleRefresh(0);
    scheduler_.advance(0);
    ASSERT_GT(state->refreshEpoch(), 0);
    TOVEL_WAIT_UNTIL(peer_->requests.size() > before, kWaitCap);
    EXPECT_EQ(image->requestedIdentity(), image->requestIdentity());
    EXPECT_NE(image->requestIdentity().find("|targeted:" + std::to_string(state->refreshEpoch()) + "|"),
              std::string::npos);
    // The old picture stays up, breathing, while its replacement is made.
    EXPECT_EQ(image->display(), AssetPreviewDisplay::image);

    // An unavailable preview falls back to the symbol, never a broken picture.
    auto lost = model_->assetPreviewStore().imageState("project-preview-state|lost", false);
    lost->markUnavailable(std::string("k"));
    AssetPreviewImageView::Fields fields;
    fields.stateKey = "project-preview-state|lost";
    fields.previewKey = "k";
    fields.previewEnabled = true;
    AssetPreviewImageView view(*model_, fields, paintProjectSymbol);
    view.setOnScreen(true);
    EXPECT_EQ(view.display(), AssetPreviewDisplay::symbol);
    EXPECT_FALSE(view.pulseRunning());
    view.setOnScreen(false);
    EXPECT_TRUE(view.requestedIdentity().empty());
}

// What waits on the pane's pictures (the headless run's pictures of the
// pane) counts every picture on screen still on its way, the items' (a
// stage material's, a Store item's) with the project assets', and none of
// those that have settled, whichever way.
TEST_F(PanePreviews, WaitingCountsThePicturesStillOnTheirWay) {
    const ProjectAssetItem font = folderAsset("A.ttf", "Font");
    const ProjectAssetItem script = folderAsset("Spin.lua", "Script");
    showPane({imageAsset(0), font, script});
    ProjectAssetPreviews& previews = pane_->previews();
    const AssetPreviewImageView* image = previews.imageView(imageAsset(0).path);
    const ScriptAssetPreviewView* lines = previews.scriptView(script.path);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(lines, nullptr);
    // Painted, the image has asked and shows its placeholder; the script's
    // lines are not read yet; the font only ever shows its symbol.
    ASSERT_EQ(image->display(), AssetPreviewDisplay::placeholder);
    EXPECT_EQ(previews.waitingCount(), 2u);

    // An item painted into its tile asks as it is painted.
    AssetPreviewImageView::Fields fields;
    fields.previewKey = "store-preview|copper";
    fields.stateKey = fields.previewKey;
    fields.previewEnabled = true;
    QImage cell(64, 64, QImage::Format_RGBA8888);
    {
        QPainter painter(&cell);
        previews.paintItem(painter, QRectF(0, 0, 64, 64), "store|copper", fields);
    }
    ASSERT_NE(previews.itemView("store|copper"), nullptr);
    EXPECT_EQ(previews.itemView("store|copper")->display(), AssetPreviewDisplay::placeholder);
    EXPECT_EQ(previews.waitingCount(), 3u);

    // Settled: the image the server has none of, the script's text, the
    // item's picture.
    auto imageState = model_->assetPreviewStore().imageState(image->fields().stateKey, false);
    imageState->markUnavailable(image->fields().previewKey);
    imageState->finishRequest();
    EXPECT_EQ(image->display(), AssetPreviewDisplay::symbol);
    EXPECT_EQ(previews.waitingCount(), 2u);
    model_->assetPreviewStore().textState(lines->previewKey())->setText("-- spins");
    EXPECT_EQ(previews.waitingCount(), 1u);
    auto itemState = model_->assetPreviewStore().imageState(fields.stateKey, false);
    QImage picture(4, 4, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    itemState->publish(picture, fields.previewKey);
    itemState->finishRequest();
    EXPECT_EQ(previews.waitingCount(), 0u);

    // Gone stale, the item's old picture breathes until its new one comes.
    itemState->markStaleAndScheduleRefresh(0);
    EXPECT_EQ(previews.waitingCount(), 1u);
    // A tile leaving the screen takes its picture along.
    previews.keepOnlyItems({});
    EXPECT_EQ(previews.waitingCount(), 0u);
}

TEST_F(PanePreviews, ScriptsShowTheirOpeningLines) {
    const ProjectAssetItem script = folderAsset("Spin.lua", "Script");
    showPane({script});
    // The content request is the only one on the wire, so the reply is its.
    TOVEL_WAIT_UNTIL(!peer_->requests.empty(), kWaitCap);
    ASSERT_EQ(peer_->requests.size(), 1u);
    EXPECT_EQ(peer_->requests[0].target.rfind("/api/project-asset/content?", 0), 0u) << peer_->requests[0].target;
    peer_->queue(PeerReply{200, "text/x-lua", "-- spins\nlocal speed = 2\n1\n2\n3\n4\n5\n6\n7\n"});
    const ScriptAssetPreviewView* view = pane_->previews().scriptView(script.path);
    ASSERT_NE(view, nullptr);
    TOVEL_WAIT_UNTIL(!view->shownText().isEmpty(), kWaitCap) << peer_->requests.size();
    EXPECT_EQ(view->shownText(), QStringLiteral("-- spins\nlocal speed = 2\n1\n2\n3\n4\n5"));
}

// An audio file the preview cannot play has no button, hovered or not: a
// press on its place is a press on the tile.
TEST_F(PanePreviews, AnAudioFileOfAnotherFormatHasNoPlayButton) {
    const ProjectAssetItem loop = folderAsset("Loop.flac", "Audio");
    showPane({loop});
    pane_->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane_->window()));
    ProjectBrowserView& view = pane_->view();
    const int row = rowOf(loop.path);
    ASSERT_GE(row, 0);
    const QRect cell = view.visualRect(pane_->items().index(row));
    const QPoint button =
        ProjectAudioPreviewButton::buttonRect(view.previewRect(cell, *pane_->items().entry(row)), false).center().toPoint();
    QTest::mouseMove(view.viewport(), QPoint(cell.center().x(), cell.bottom() - 10));
    ASSERT_EQ(view.hoveredRow(), row);
    QTest::mouseMove(view.viewport(), button);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(button), view.viewport()->mapToGlobal(QPointF(button)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_TRUE(pane_->items().isSelected(row));
    EXPECT_TRUE(model_->projectAudioPreviewKey().empty());
}

TEST_F(PanePreviews, AudioButtonShowsOnHoverAndTakesClicksOnlyThen) {
    const ProjectAssetItem ping = folderAsset("Ping.wav", "Audio");
    showPane({ping});
    pane_->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane_->window()));
    ProjectBrowserView& view = pane_->view();
    const int row = rowOf(ping.path);
    ASSERT_GE(row, 0);
    const QRect cell = view.visualRect(pane_->items().index(row));
    const QPoint button = ProjectAudioPreviewButton::buttonRect(view.previewRect(cell, *pane_->items().entry(row)), false).center().toPoint();
    const QPoint title(cell.center().x(), cell.bottom() - 10);

    // Hidden: a click on its place selects the tile, nothing plays.
    QTest::mouseMove(view.viewport(), QPoint(-5, -5));
    EXPECT_EQ(view.hoveredRow(), -1);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(button), view.viewport()->mapToGlobal(QPointF(button)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_TRUE(pane_->items().isSelected(row));
    EXPECT_TRUE(model_->projectAudioPreviewKey().empty());

    QTest::mouseMove(view.viewport(), title);
    EXPECT_EQ(view.hoveredRow(), row);
    EXPECT_TRUE(ProjectAudioPreviewButton::shown(model_->isProjectAudioPreviewPlaying(ping), view.hoveredRow() == row));
    EXPECT_EQ(ProjectAudioPreviewButton::help(true), QStringLiteral("Pause audio preview"));
    EXPECT_EQ(ProjectAudioPreviewButton::help(false), QStringLiteral("Play audio preview"));
}

}  // namespace
}  // namespace tovel::editor
