// Who works in a scene, on the project pane's tiles and rows: the rule that
// picks a record's own list or the scene's listed clients, and the real
// pane painting the stack at the tile square's top-leading corner (inset 7)
// or after the row's texts, redrawn when the listed clients change without
// rebuilding the entries, with each disc's help as plain text.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/scene_client_stacks.hpp"

namespace tovel::editor {
namespace {

SceneClientSummary client(std::string id, std::string name, std::string color) {
    SceneClientSummary made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.color = std::move(color);
    return made;
}

ProjectAssetItem sceneAsset(std::string path, std::string kind = "USD") {
    ProjectAssetItem item;
    item.path = std::move(path);
    item.name = item.path.substr(item.path.rfind('/') == std::string::npos ? 0 : item.path.rfind('/') + 1);
    item.folder = "Scenes";
    item.kind = std::move(kind);
    return item;
}

std::vector<std::string> ids(const std::vector<SceneClientSummary>& clients) {
    std::vector<std::string> out;
    for (const SceneClientSummary& summary : clients) out.push_back(summary.id);
    return out;
}

TEST(ProjectAssetSceneClients, TheRecordsOwnListElseTheScenesForUsdOnly) {
    const std::map<std::string, std::vector<SceneClientSummary>> listed{
        {"Scenes/Main.usda", {client("ann", "Ann", "#e5484d")}}};
    const SceneClientLookup lookup = [&listed](const std::string& path) { return sceneClientsFor(listed, path); };
    struct Case {
        const char* what;
        std::string path;
        std::string kind;
        std::optional<std::vector<SceneClientSummary>> own;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"own list", "Scenes/Main.usda", "USD", std::vector{client("bob", "Bob", "#30a46c")}, {"bob"}},
        {"own empty list: nobody, no lookup", "Scenes/Main.usda", "USD", std::vector<SceneClientSummary>{}, {}},
        {"no list, USD: the scene's", "Scenes/Main.usda", "USD", std::nullopt, {"ann"}},
        {"no list, kind not exactly USD", "Scenes/Main.usda", "usd", std::nullopt, {}},
        {"no list, an image", "Scenes/Main.usda", "Image", std::nullopt, {}},
        {"back slashes", "Scenes\\Main.usda", "USD", std::nullopt, {"ann"}},
        {"doubled slashes", "Scenes//Main.usda", "USD", std::nullopt, {"ann"}},
        {"another scene", "Scenes/Lighting.usda", "USD", std::nullopt, {}},
    };
    for (const Case& row : cases) {
        ProjectAssetItem asset = sceneAsset(row.path, row.kind);
        asset.sceneClients = row.own;
        EXPECT_EQ(ids(projectAssetSceneClients(asset, lookup)), row.shown) << row.what;
    }
    EXPECT_TRUE(projectAssetSceneClients(sceneAsset("Scenes/Main.usda"), nullptr).empty());
}

class PaneSceneClients : public ModelFixture {
protected:
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
        model_ = makeModel();
        ProjectAssetItem quiet = sceneAsset("Scenes/Quiet.usda");
        quiet.sceneClients = std::vector<SceneClientSummary>{};
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(
            makeSnapshot(StageInspection{}, {sceneAsset("Scenes/Main.usda"), quiet}));
        model_->clientDocument().publish(snapshot, true, true);
        model_->clientDocument().projectProjection().receive(snapshot);
        ProjectPaneHooks hooks;
        EditorModel& model = *model_;
        hooks.sceneClients = [&model](const std::string& path) {
            return sceneClientsFor(model.activeSceneClients(), path);
        };
        pane_ = std::make_unique<ProjectPane>(*model_, std::move(hooks));
        pane_->browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Scenes"));
        pane_->refresh();
        pane_->resize(900, 420);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    void TearDown() override {
        pane_.reset();
        model_.reset();
    }
    void list(std::vector<SceneClientSummary> clients, const std::string& scene = "Scenes/Main.usda") {
        model_->projectStore().setActiveSceneClients({{scene, std::move(clients)}});
    }
    QRect cell(const std::string& path) {
        const int row = pane_->items().rowOf({ProjectAssetSelectionKind::project, path});
        EXPECT_GE(row, 0) << path;
        return pane_->view().visualRect(pane_->items().index(row));
    }
    // Where the stack starts in a tile: the square is the cell less its
    // 4-point margin, the stack 7 inside it.
    QPoint tileStackOrigin(const std::string& path) {
        return ProjectBrowserDelegate::tileSquare(cell(path)).topLeft().toPoint() + QPoint(7, 7);
    }
    QColor pixel(QPoint at) { return pane_->view().viewport()->grab().toImage().pixelColor(at); }

    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<ProjectPane> pane_;
};

// A disc's own fill: left of its centre, below its initial.
constexpr QPoint kFirstDiscFill(7, 14);

TEST_F(PaneSceneClients, ATilesStackSitsSevenInsideItsSquareAndFollowsTheListedClients) {
    const QColor red(0xe5, 0x48, 0x4d);
    const QPoint sample = tileStackOrigin("Scenes/Main.usda") + kFirstDiscFill;
    EXPECT_NE(pixel(sample), red);

    QSignalSpy resets(&pane_->items(), &QAbstractItemModel::modelReset);
    list({client("ann", "Ann", "#e5484d")});
    // The fill runs from 1.5 to 16.5 inside the 18-point box (the ring takes
    // the rest), so these pixels are whole fill only where the box starts
    // exactly 7 in from the square's left and top.
    const QPoint origin = tileStackOrigin("Scenes/Main.usda");
    for (const QPoint inside : {QPoint(2, 9), QPoint(15, 9), QPoint(9, 2), QPoint(9, 15)}) {
        EXPECT_EQ(pixel(origin + inside), red) << inside.x() << "," << inside.y();
    }
    for (const QPoint ring : {QPoint(0, 9), QPoint(17, 9), QPoint(9, 0), QPoint(9, 17)}) {
        EXPECT_NE(pixel(origin + ring), red) << ring.x() << "," << ring.y();
    }
    list({client("ann", "Ann", "#e5484d"), client("bob", "Bob", "#30a46c")});
    EXPECT_EQ(pixel(sample), red);
    // The second disc starts 12 points on, over the first's right side.
    EXPECT_EQ(pixel(sample + QPoint(12, 0)), QColor(0x30, 0xa4, 0x6c));
    // Nothing left of the inset or above it.
    EXPECT_NE(pixel(tileStackOrigin("Scenes/Main.usda") + QPoint(-2, 9)), red);
    EXPECT_NE(pixel(tileStackOrigin("Scenes/Main.usda") + QPoint(9, -2)), red);
    // A record that reports nobody shows nobody, whatever its scene lists.
    list({client("ann", "Ann", "#e5484d")}, "Scenes/Quiet.usda");
    EXPECT_NE(pixel(tileStackOrigin("Scenes/Quiet.usda") + kFirstDiscFill), red);
    EXPECT_NE(pixel(sample), red);
    EXPECT_EQ(resets.count(), 0);  // only the badges were drawn again

    // In the list the stack comes after the texts, clear of the row's end.
    list({client("ann", "Ann", "#e5484d")});
    pane_->setViewMode(ProjectViewMode::list);
    QApplication::processEvents();
    const QRect row = cell("Scenes/Main.usda");
    const ProjectBrowserEntry& entry = *pane_->items().entry(pane_->items().rowOf(
        {ProjectAssetSelectionKind::project, "Scenes/Main.usda"}));
    const QRect stack = ProjectBrowserDelegate::clientStackRect(row, false, QSize(18, 18), entry, pane_->view().font());
    EXPECT_TRUE(row.contains(stack)) << stack.x() << "," << stack.y();
    EXPECT_GT(stack.left(), row.center().x());
    EXPECT_EQ(pixel(stack.topLeft() + kFirstDiscFill), red);
}

TEST_F(PaneSceneClients, EachDiscsHelpIsItsClientsAsPlainText) {
    SceneClientSummary agent = client("agent", "Scout", "#3e63dd");
    agent.kind = "ai";
    agent.status = "Painting";
    list({client("mallory", "<img src=x>Mallory", "#e5484d"), agent});
    const QPoint origin = tileStackOrigin("Scenes/Main.usda");
    ProjectBrowserView& view = pane_->view();
    const QString first = view.sceneClientHelpAt(origin + QPoint(4, 9));
    EXPECT_TRUE(first.contains("&lt;img src=x&gt;Mallory")) << first.toStdString();
    EXPECT_FALSE(first.contains("<img"));
    // Hovering there shows it.
    QHelpEvent hover(QEvent::ToolTip, origin + QPoint(4, 9), view.viewport()->mapToGlobal(origin + QPoint(4, 9)));
    QApplication::sendEvent(view.viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), first);
    QToolTip::hideText();
    // Where the discs overlap the later one is on top, and answers.
    EXPECT_EQ(view.sceneClientHelpAt(origin + QPoint(15, 9)),
              QString::fromUtf8("Scout \u00b7 Painting\nLayer: No active layer\nValidation: pending"));
    // Off the discs, the tile's own help holds.
    EXPECT_TRUE(view.sceneClientHelpAt(origin + QPoint(40, 9)).isEmpty());
    EXPECT_TRUE(view.sceneClientHelpAt(tileStackOrigin("Scenes/Quiet.usda") + QPoint(9, 9)).isEmpty());
}

// A class's tile is the project tile and shows who is in the scene; the
// class outline's rows have no stack.
TEST_F(PaneSceneClients, AClassTileShowsTheStackAndAClassOutlineRowDoesNot) {
    const QColor red(0xe5, 0x48, 0x4d);
    list({client("ann", "Ann", "#e5484d")});
    pane_->browser().setBrowserSelection(ProjectBrowserSelection::forAssetType(ProjectAssetClassType::prefab));
    pane_->refresh();
    QApplication::processEvents();
    ASSERT_GE(pane_->items().rowOf({ProjectAssetSelectionKind::project, "Scenes/Main.usda"}), 0);
    EXPECT_EQ(pixel(tileStackOrigin("Scenes/Main.usda") + kFirstDiscFill), red);

    pane_->setViewMode(ProjectViewMode::list);
    QApplication::processEvents();
    const QRect row = cell("Scenes/Main.usda");
    const QImage shown = pane_->view().viewport()->grab().toImage();
    int redPixels = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) redPixels += shown.pixelColor(x, y) == red ? 1 : 0;
    }
    EXPECT_EQ(redPixels, 0);
    EXPECT_TRUE(pane_->view().sceneClientHelpAt(row.center()).isEmpty());
}

}  // namespace
}  // namespace tovel::editor
