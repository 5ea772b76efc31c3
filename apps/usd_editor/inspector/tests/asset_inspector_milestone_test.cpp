// The project asset and asset class inspectors in the real window against
// the real project server serving a copy of the Garden sample: a project
// asset clicked in the project pane shows its inspector, a material class's
// roughness committed in its card is saved in the class's file, and a
// project image dropped on a texture class's card becomes its source.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/inspector/asset_class_inspector.hpp"
#include "apps/usd_editor/inspector/asset_descriptor_setting_row.hpp"
#include "apps/usd_editor/inspector/asset_inspector_page.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/material_scalar_slider.hpp"
#include "apps/usd_editor/inspector/project_asset_inspector.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "libs/base/project_server_flush.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Drives the real window from input to saved file: a test selects an asset by a click or through
// the model, waits for its inspector, acts on the class card, then waits for a status text and
// reads the class's file. Server and panes answer asynchronously, so the helpers poll with a time
// cap instead of checking once. The tests share the window, model and project folder of the base
// fixture, and a list of the statuses seen. A class has to be created and listed before it is
// selected.
class AssetInspectorMilestone : public EditorWindowFixture {
protected:
    // The order matters: the window is reopened on the hosted configuration before it is sized and
    // loaded, and statuses are recorded only once the sample's image is listed, so loading
    // messages stay out of the list. A failed assertion here keeps the test body from running.
    void SetUp() override {
        EditorWindowFixture::SetUp();
        reopen(hostedConfiguration());
        window_->resize(1400, 1000);
        showAndLoad();
        ASSERT_TRUE(listed("Textures/checker.png")) << model_->status();
        QObject::connect(model_.get(), &EditorModel::statusChanged, [this] { statuses_.push_back(model_->status()); });
    }
    // A later status may already stand over the one looked for.
    bool shownStatus(const std::string& text) const {
        return std::find(statuses_.begin(), statuses_.end(), text) != statuses_.end();
    }
    InspectorPane& inspector() { return window_->inspectorPane(); }
    ProjectPane& project() { return window_->projectPane(); }
    // Returns a copy of the item, so the result stays valid when the model replaces its list; an
    // unlisted path gives nullopt.
    std::optional<ProjectAssetItem> asset(const std::string& path) const {
        for (const ProjectAssetItem& item : model_->projectAssets()) {
            if (item.path == path) return item;
        }
        return std::nullopt;
    }
    bool listed(const std::string& path) {
        return QTest::qWaitFor([&] { return asset(path).has_value(); }, kChildWaitCap);
    }
    // Returns once the model lists the class with its descriptor and the browser's projection
    // holds the path too, so that the next step can rely on either of them.
    void createClass(const std::string& path, const std::string& name, const std::string& type) {
        model_->projectAssetOperations().performAssetDescriptorOperation(
            Json{{"operation", "create"}, {"descriptor", path}, {"displayName", name}, {"assetType", type}},
            "Created " + name, std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto klass = asset(path);
                return klass && klass->descriptor &&
                       project().browser().services().projection().projectAssetsByPath.count(path) > 0;
            },
            kChildWaitCap))
            << model_->status();
    }
    // The pane's row of `path` clicked as a person clicks it.
    void clickInPane(const std::string& path) {
        // The row is looked up afresh on each poll, after a refresh and a new layout, and stays
        // negative until the pane lists the path.
        ProjectBrowserView& view = project().view();
        int row = -1;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                project().refresh();
                view.doItemsLayout();
                row = project().items().rowOf({ProjectAssetSelectionKind::project, path});
                return row >= 0;
            },
            kChildWaitCap))
            << path;
        view.scrollTo(project().items().index(row));
        // Read after scrolling, which moves the cell. The rectangle is in viewport coordinates,
        // which is why the click goes to the viewport and not to the view.
        const QRect cell = view.visualRect(project().items().index(row));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    // Refreshes the inspector on each poll until its page shows the record of this very path;
    // visibility alone could still mean the asset selected before. The checks run in this order
    // because the page is only used once it is known to be shown. The returned reference belongs
    // to the page, not to the caller.
    ProjectAssetInspector& shown(const std::string& path) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                inspector().refreshNow();
                return inspector().showsAssetPage() &&
                       inspector().assetPage()->projectInspector()->isVisibleTo(inspector().assetPage()) &&
                       inspector().assetPage()->projectInspector()->record().asset.path == path;
            },
            kChildWaitCap))
            << model_->status();
        return *inspector().assetPage()->projectInspector();
    }
    // Pending project writes are flushed before the file is read. A file that cannot be opened
    // reads as empty text, so a caller's search in it fails. The check is an EXPECT because
    // gtest's ASSERT macros work only in functions returning void.
    std::string fileText(const fs::path& path) const {
        EXPECT_EQ(flush_project_files(project_), "");
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Texts in the order they were reported, never cleared within a test, so a wait for a text
    // that already occurred earlier succeeds at once.
    std::vector<std::string> statuses_;
};

TEST_F(AssetInspectorMilestone, AClickedAssetShowsItsInspectorAndAClassSettingIsSavedOnTheServer) {
    // The image lies in this folder, so the folder is opened before its row is looked for.
    project().browser().chooseFolder("Textures");
    clickInPane("Textures/checker.png");
    ProjectAssetInspector& checker = shown("Textures/checker.png");
    EXPECT_EQ(checker.title()->text(), "checker.png");
    EXPECT_EQ(checker.badges(), (std::vector<QString>{"Image", "Textures"}));
    // Only the first five characters are compared; whatever follows them is left open.
    EXPECT_EQ(checker.statusLabel()->text().left(5), "Ready");
    EXPECT_EQ(checker.pathInfo()->text(), "Textures/checker.png");

    const std::string wood = "Assets/Classes/Materials/Wood.usda";
    createClass(wood, "Wood", "material");
    model_->selectProjectAsset(ProjectAssetSelectionKind::project, wood);
    AssetClassInspector& card = *shown(wood).classInspector();
    AssetDescriptorSettingRow* roughness = card.row("tovel:roughness");
    ASSERT_NE(roughness, nullptr);
    // Typed into the slider's field and confirmed: one commit.
    QLineEdit& field = *roughness->slider()->control()->field();
    field.setFocus();
    // Typing replaces the selected text; without this the digits would be added to the value
    // already in the field.
    field.selectAll();
    QTest::keyClicks(&field, "0.25");
    QTest::keyClick(&field, Qt::Key_Return);
    // The file is read only after this status has been seen, since the edit is saved
    // asynchronously.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownStatus("Set asset override"); }, kChildWaitCap))
        << model_->status();
    const std::string saved = fileText(project_ / wood);
    EXPECT_NE(saved.find("tovel:roughness = 0.25"), std::string::npos) << saved;
}

TEST_F(AssetInspectorMilestone, AProjectImageDroppedOnATextureClassBecomesItsSource) {
    const std::string tiles = "Assets/Classes/Textures/Tiles.usda";
    createClass(tiles, "Tiles", "texture");
    model_->selectProjectAsset(ProjectAssetSelectionKind::project, tiles);
    AssetClassInspector& card = *shown(tiles).classInspector();
    ASSERT_NE(card.contentButton(), nullptr);
    EXPECT_EQ(card.contentButton()->text(), QStringLiteral("Load Content\u2026"));

    // The drag events keep a pointer to this object and do not copy it, so it has to outlive them;
    // its text is changed further down for the second drop.
    QMimeData mime;
    mime.setText(QStringLiteral("tovel-asset:Textures/checker.png"));
    const QPoint at = card.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so whether the card accepted the drag can be read on the
    // next line.
    QApplication::sendEvent(&card, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The expected text uses the listed item's name; createClass has already waited for that item,
    // so the optional holds a value.
    const std::string done = "Set source for " + asset(tiles)->name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownStatus(done); }, kChildWaitCap)) << model_->status();
    EXPECT_NE(fileText(project_ / tiles).find("checker.png"), std::string::npos);
    // The class now has a source: the button replaces it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            inspector().refreshNow();
            // The card is fetched again on each poll, so the check reads the one the page shows
            // after the refresh. Its button may be null and is tested first.
            AssetClassInspector& now = *inspector().assetPage()->projectInspector()->classInspector();
            return now.contentButton() && now.contentButton()->text() == QStringLiteral("Replace Content\u2026");
        },
        kChildWaitCap))
        << model_->status();

    // A text naming nothing is taken and answered on the status line.
    mime.setText(QStringLiteral("tovel-asset:../../outside.png"));
    // Only the drop's acceptance is checked this time, not that of the drag entering.
    QDragEnterEvent again(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &again);
    QDropEvent stray(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &stray);
    EXPECT_TRUE(stray.isAccepted());
    // Checked without waiting: the answer has to be on the status line by the time the drop event
    // returns.
    EXPECT_TRUE(shownStatus("Drop a compatible project source or a file from disk")) << ::testing::PrintToString(statuses_);
}

}  // namespace
}  // namespace tovel::editor
