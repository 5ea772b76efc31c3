// Screenshots: saved only when the folder is named, atomically, as PNG; and
// on the real window the window's own picture is followed by every
// top-level menu.

#include <cstdlib>
#include <filesystem>

#include <QImage>
#include <QLabel>
#include <QMenu>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/startup_screenshots.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/app/window/window_screenshot.hpp"

namespace tovel::editor {
namespace {

// Sets TOVEL_EDITOR_SCREENSHOTS for one test and restores it after.
class ScreenshotFolder {
public:
    explicit ScreenshotFolder(const std::filesystem::path& folder) : folder_(folder) {
        ::setenv("TOVEL_EDITOR_SCREENSHOTS", folder.c_str(), 1);
    }
    ~ScreenshotFolder() { ::unsetenv("TOVEL_EDITOR_SCREENSHOTS"); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(folder_)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    QImage image(const std::string& name) const { return QImage(QString::fromStdString((folder_ / name).string())); }

private:
    std::filesystem::path folder_;
};

TEST(EditorScreenshots, SavedOnlyIntoTheNamedFolder) {
    widgetTestApplication();
    TemporaryFolder folder;
    QLabel label(QStringLiteral("picture"));
    label.resize(120, 40);
    ::unsetenv("TOVEL_EDITOR_SCREENSHOTS");
    EXPECT_FALSE(saveEditorScreenshot(label, "label.png"));
    ::setenv("TOVEL_EDITOR_SCREENSHOTS", "", 1);
    EXPECT_FALSE(saveEditorScreenshot(label, "label.png"));

    const ScreenshotFolder shots(folder.path() / "shots");  // created on the first save
    EXPECT_TRUE(saveEditorScreenshot(label, "label.png"));
    for (const char* outside : {"", ".", "..", "../label.png", "a/b.png"}) {
        EXPECT_FALSE(saveEditorScreenshot(label, outside)) << outside;
    }
    // No temporary file is left beside the picture.
    EXPECT_EQ(shots.files(), std::vector<std::string>{"label.png"});
    const QImage image = shots.image("label.png");
    EXPECT_EQ(image.size(), label.size() * label.devicePixelRatio());
}

TEST(EditorScreenshots, MenuNamesDropMnemonics) {
    widgetTestApplication();
    QMenu file(QStringLiteral("&File"));
    EXPECT_EQ(menuScreenshotName(file), "menu-File.png");
}

using EditorWindowScreenshots = EditorWindowFixture;

TEST_F(EditorWindowScreenshots, TheWindowPictureIsFollowedByEveryMenu) {
    const ScreenshotFolder shots(folder_.path() / "screenshots");
    window_->resize(1000, 640);
    saveMenuScreenshotsAfterWindowScreenshot(*window_, commands_->menus());
    QSignalSpy published(&model_->clientDocument(), &EditorClientDocumentState::snapshotChanged);
    showAndLoad();
    ASSERT_TRUE(published.count() > 0 || published.wait(kChildWaitCap));
    // The picture waits for both the first document and a shown frame, in
    // whichever order they come: the viewport may have shown its frame
    // before the document was published, and then the picture is taken
    // already. Until it is, nothing is saved.
    if (!window_->screenshot().taken()) {
        EXPECT_TRUE(shots.files().empty());
    }
    window_->screenshot().noteViewportFrameShown();
    ASSERT_TRUE(window_->screenshot().taken());
    const std::vector<std::string> expected = {"menu-Edit.png",         "menu-Experimental.png", "menu-File.png",
                                               "menu-Intelligence.png", "menu-TovelUsdEditor.png", "menu-View.png",
                                               "window.png"};
    // The viewport pane's own picture follows the scene's drawing, not the
    // window's: it may be there already or not yet, and it is not this
    // test's.
    std::vector<std::string> saved = shots.files();
    std::erase(saved, "viewport.png");
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(shots.image("window.png").size(), window_->size() * window_->devicePixelRatio());
    // A menu's picture is the opened menu, as tall as its items need.
    const QImage view = shots.image("menu-View.png");
    EXPECT_GE(view.height(), commands_->menus()[3]->sizeHint().height());
    // Saved once: a later publication writes nothing new.
    std::filesystem::remove(folder_.path() / "screenshots" / "window.png");
    QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
    model_->refresh(false, false, std::nullopt);
    ASSERT_TRUE(applied.wait(kChildWaitCap));
    ASSERT_TRUE(published.wait(kChildWaitCap));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "screenshots" / "window.png"));
}

// A hosted start-up asks for the project document beside its first stage,
// and the document usually comes first: the picture waits until the start-up
// has settled (its sheet gone) with the scene's stage in the document, even
// with a frame shown from the start.
TEST_F(EditorWindowScreenshots, AHostedWindowPictureWaitsForTheStartUpToSettle) {
    const ScreenshotFolder shots(folder_.path() / "screenshots");
    reopen(hostedConfiguration());
    window_->resize(1000, 640);
    window_->screenshot().noteViewportFrameShown();
    bool settledWhenTaken = false;
    bool stageWhenTaken = false;
    QObject::connect(&window_->screenshot(), &WindowScreenshot::screenshotTaken, [&](bool) {
        settledWhenTaken = model_->initialProjectResolved();
        const SnapshotPointer& snapshot = model_->clientDocument().snapshot();
        stageWhenTaken = snapshot && !snapshot->stage.rootPrims.empty();
    });
    showAndLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->screenshot().taken(); }, kChildWaitCap));
    EXPECT_TRUE(settledWhenTaken);
    EXPECT_TRUE(stageWhenTaken);
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "screenshots" / "window.png"));
}

}  // namespace
}  // namespace tovel::editor
