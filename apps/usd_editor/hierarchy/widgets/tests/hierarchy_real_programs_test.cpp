// The hierarchy column over stages the real helper programs report: the
// stage inspector on a copy of the Garden sample (local), and the project
// server with the edit client (hosted).

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QImage>
#include <QMenu>

#include "apps/usd_editor/app/hierarchy_screenshot.hpp"
#include "apps/usd_editor/hierarchy/widgets/layers_pane.hpp"
#include "apps/usd_editor/hierarchy/widgets/tests/pane_fixture.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"

namespace tovel::editor {
namespace {

using testing::kMs;
using testing::kWaitCap;
using Paths = std::vector<std::string>;

const std::string kInspector = TOVEL_EDITOR_INSPECTOR;
const std::string kSample = TOVEL_EDITOR_SAMPLE;
const std::string kProjectServer = TOVEL_EDITOR_PROJECT_SERVER;
const std::string kEditClient = TOVEL_EDITOR_EDIT_CLIENT;

class RealProgramsTest : public testing::PaneFixture {
protected:
    std::filesystem::path copyGarden() {
        const auto project = folder_.path() / "Garden.tovelproject";
        std::filesystem::copy(kSample, project, std::filesystem::copy_options::recursive);
        return project;
    }
    // Loads the stage through the model's own refresh and shows the pane.
    void showLoaded(EditorConfiguration configuration,
                    const std::function<HierarchyPaneActions(EditorModel&)>& actionsFor) {
        model_ = makeModel(configuration);
        HierarchyPaneActions actions = actionsFor(*model_);
        QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
        model_->startInitialRefresh();
        ASSERT_TRUE(applied.count() > 0 || applied.wait(kWaitCap)) << model_->status();
        publishDocument();
        pane_ = std::make_unique<HierarchyPane>(*model_, scheduler_, clock_, std::move(actions));
        pane_->resize(320, 700);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    // The stage comes from the inspector on the served copy; edits go to
    // the server at `address` through the edit helper.
    void showServed(const std::filesystem::path& project, const std::string& address) {
        EditorConfiguration configuration = this->configuration();
        configuration.address = address;
        configuration.revision = 0;
        configuration.editClientPath = kEditClient;
        configuration.inspectorPath = kInspector;
        configuration.projectPath = project.string();
        configuration.scenePath = "Scenes/Main.usda";
        showLoaded(configuration, [](EditorModel& model) { return hierarchyPaneActions(model); });
    }
    // The edit's reply arrives on its own; the follow-up refresh waits on
    // the manual scheduler, so time is moved past its delay once the queue
    // has settled.
    void refreshedAfterEdit() {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !model_->submitInFlight() && model_->pendingOperations().empty(); }, kWaitCap))
            << model_->status();
        QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
        scheduler_.advance(5'000 * kMs);
        ASSERT_TRUE(applied.count() > 0 || applied.wait(kWaitCap)) << model_->status();
        publishDocument();
    }
    void settle() { scheduler_.advance(50 * kMs); }
    const std::string& primary() { return model_->session().sceneSelection().primaryPath(); }
};

TEST_F(RealProgramsTest, LocalGardenThroughTheInspector) {
    const auto project = copyGarden();
    EditorConfiguration configuration = this->configuration();
    configuration.inspectorPath = kInspector;
    configuration.projectPath = project.string();
    configuration.scenePath = "Scenes/Main.usda";
    showLoaded(configuration, [this](EditorModel&) { return recordingActions(); });

    EXPECT_EQ(rowPaths(), (Paths{"/World", "/World/Crate", "/World/Ground", "/World/Looks", "/World/MainCamera",
                                 "/World/Spinner", "/World/Sun"}));
    const auto symbol = [this](const std::string& path) {
        return pane_->rowModel().index(pane_->rowModel().indexOfPath(path)).data(HierarchyRowModel::SymbolRole).toString();
    };
    EXPECT_EQ(symbol("/World"), "globe");
    EXPECT_EQ(symbol("/World/Sun"), "lightbulb");
    EXPECT_EQ(symbol("/World/MainCamera"), "camera");
    EXPECT_EQ(symbol("/World/Crate"), "cube");

    clickRow("/World/Crate");
    clickRow("/World/MainCamera", Qt::ShiftModifier);
    clickRow("/World/Ground", Qt::ControlModifier);
    settle();
    EXPECT_EQ(primary(), "/World/Crate");
    EXPECT_EQ(model_->session().sceneSelection().paths(), (Paths{"/World/Crate", "/World/Looks", "/World/MainCamera"}));

    QWidget* list = &pane_->listView();
    clickRow("/World/Looks");
    settle();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_NE(pane_->rowModel().indexOfPath("/World/Looks/Checker"), -1);
    QTest::keyClick(list, Qt::Key_Down);
    settle();
    EXPECT_EQ(primary(), "/World/Looks/Checker");
    QTest::keyClick(list, Qt::Key_Left);
    settle();
    EXPECT_EQ(primary(), "/World/Looks");
    QTest::keyClick(list, Qt::Key_Up);
    settle();
    EXPECT_EQ(primary(), "/World/Ground");

    QMenu world;
    pane_->fillRowMenu(world, pane_->rowModel().indexOfPath("/World"));
    QMenu crate;
    pane_->fillRowMenu(crate, pane_->rowModel().indexOfPath("/World/Crate"));
    const auto enabled = [](QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) return action->isEnabled();
        }
        ADD_FAILURE() << text.toStdString();
        return false;
    };
    EXPECT_FALSE(enabled(world, "Rename..."));
    EXPECT_FALSE(enabled(world, "Delete"));
    EXPECT_TRUE(enabled(world, "Add Child"));
    EXPECT_TRUE(enabled(crate, "Rename..."));
    EXPECT_TRUE(enabled(crate, "Duplicate"));
    EXPECT_TRUE(enabled(crate, "Delete"));

    auto* toggle = pane_->findChild<QToolButton*>("layersToggle");
    ASSERT_TRUE(toggle->isVisible());
    toggle->click();
    ASSERT_TRUE(pane_->layersPane().isVisible());
    const std::string lighting = (project / "Scenes" / "Lighting.usda").string();
    LayerRowWidget* row = pane_->layersPane().row(lighting);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>("layerName")->text(), "Lighting.usda");
}

TEST_F(RealProgramsTest, ScreenshotOfTheColumnWithLayersOpen) {
    const auto project = copyGarden();
    const auto shots = folder_.path() / "shots";
    ::setenv("TOVEL_EDITOR_SCREENSHOTS", shots.c_str(), 1);
    EditorConfiguration configuration = this->configuration();
    configuration.inspectorPath = kInspector;
    configuration.projectPath = project.string();
    configuration.scenePath = "Scenes/Main.usda";
    showLoaded(configuration, [this](EditorModel&) { return recordingActions(); });
    saveHierarchyScreenshotWhenShown(*pane_, *model_);
    QCoreApplication::processEvents();
    ::unsetenv("TOVEL_EDITOR_SCREENSHOTS");
    EXPECT_TRUE(pane_->layersPane().isVisible());
    QImage picture((shots / "hierarchy.png").c_str());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), pane_->size() * pane_->devicePixelRatio());
}

TEST_F(RealProgramsTest, HostedGardenEdits) {
    const auto project = copyGarden();
    const RunningProjectServer running = startProjectServer(kProjectServer, project, folder_.path());
    ChildProcess* server = running.process.get();
    const std::string& address = running.address;
    ASSERT_FALSE(address.empty()) << server->standardError();

    showServed(project, address);

    // "Add prim > Cube" with nothing selected adds /World/Cube.
    QMenu add;
    pane_->hierarchyCreationContextMenu(add, pane_->actions().addPrimParentPath());
    add.actions().front()->trigger();
    refreshedAfterEdit();
    EXPECT_NE(pane_->rowModel().indexOfPath("/World/Cube"), -1);

    // A prim dropped on another is reparented.
    dropText("/World/Crate", "tovel-prim:/World/Cube");
    refreshedAfterEdit();
    EXPECT_NE(model_->clientDocument().snapshot()->hierarchyNodesByPath.find("/World/Crate/Cube"), nullptr);

    // The helper holds a connection to the server until the model goes.
    pane_.reset();
    model_.reset();
    EXPECT_EQ(server->stop(), 0);
}

TEST_F(RealProgramsTest, HostedGardenAssetDrops) {
    const auto project = copyGarden();
    const RunningProjectServer running = startProjectServer(kProjectServer, project, folder_.path());
    ASSERT_FALSE(running.address.empty()) << running.process->standardError();
    showServed(project, running.address);
    // The project's files are listed from its folder, so drops find them.
    const auto& known = model_->clientDocument().snapshot()->projectAssetsByPath;
    ASSERT_NE(known.find("Scenes/Lighting.usda"), known.end());
    ASSERT_NE(known.find("Textures/checker.png"), known.end());

    // Edits go to Lighting.usda, the scene's first layer: dropping that very
    // scene would make the layer reference itself. The server refuses it
    // with the reason (after the edit's retries at the moved revision) and
    // the layer stays as it was.
    const auto read = [&project](const char* name) {
        std::ifstream file(project / "Scenes" / name);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::string lighting = read("Lighting.usda");
    dropText("/World/Crate", "tovel-asset:Scenes/Lighting.usda");
    const std::string refusal = "Live edit rejected: Lighting.usda cannot reference itself: choose another layer to edit";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler_.advance(1'000 * kMs);  // the retries wait on the manual scheduler
            return model_->status() == refusal;
        },
        kWaitCap))
        << model_->status();
    EXPECT_EQ(read("Lighting.usda"), lighting);

    // An image is refused with the drop text.
    dropText("/World/Crate", "tovel-asset:Textures/checker.png");
    EXPECT_EQ(model_->status(), "Drop a USD scene, model, USDZ package, or audio asset onto the hierarchy");
    pane_.reset();
    model_.reset();
    EXPECT_EQ(running.process->stop(), 0);
}

// A layer merge the server refuses: Lighting.usda, the upper layer, names
// Props.usda, the layer below it, so merging it down would have Props.usda
// compose itself. Asked for as a person does it (the layers' "Merge Down",
// confirmed), the refusal's reason, the server's own text, is the status;
// both layers and the stack stay as they were.
TEST_F(RealProgramsTest, HostedMergeDownRefusalShowsTheServersReason) {
    const auto project = copyGarden();
    const auto scenes = project / "Scenes";
    const auto text = [&scenes](const char* name) {
        std::ifstream file(scenes / name);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    std::string main = text("Main.usda");
    main.replace(main.find("@Lighting.usda@"), 15, "@Lighting.usda@,\n        @Props.usda@");
    std::ofstream(scenes / "Main.usda") << main;
    std::ofstream(scenes / "Props.usda") << "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\n\nover \"World\"\n{\n}\n";
    std::ofstream(scenes / "Lighting.usda", std::ios::app)
        << "\nover \"Shelf\" (\n    prepend references = @./Props.usda@\n)\n{\n}\n";
    const std::string before = text("Main.usda") + text("Lighting.usda") + text("Props.usda");

    const RunningProjectServer running = startProjectServer(kProjectServer, project, folder_.path());
    ASSERT_FALSE(running.address.empty()) << running.process->standardError();
    showServed(project, running.address);
    model_->setConfirmDialog([](const ConfirmRequest&, std::function<void(bool)> answer) { answer(true); });
    const auto& layers = model_->stage().layers;
    const auto lighting = std::find_if(layers.begin(), layers.end(),
                                       [](const UsdLayerInfo& layer) { return layer.name == "Lighting.usda"; });
    ASSERT_NE(lighting, layers.end());
    pane_->actions().confirmMergeLayerDown(*lighting);
    const std::string refusal =
        "Live edit rejected: Props.usda cannot compose itself: Lighting.usda, merged into it, names Props.usda";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler_.advance(1'000 * kMs);
            return model_->status() == refusal;
        },
        kWaitCap))
        << model_->status();
    EXPECT_EQ(text("Main.usda") + text("Lighting.usda") + text("Props.usda"), before);
    pane_.reset();
    model_.reset();
    EXPECT_EQ(running.process->stop(), 0);
}

}  // namespace
}  // namespace tovel::editor
