// The write path on the real editor window against the real project server
// serving a copy of the Garden sample, with the real edit helper and stage
// inspector: a property drag that commits once and lands in a saved layer, a
// Lua script created through the real "New Lua Script" prompt, and an OBJ
// model imported into the project and registered; a refused import leaves
// the project as it was.

#include <algorithm>
#include <fstream>
#include <set>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QTimer>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/tests/writing_window_fixture.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Adds two views of the project copy on disk. layersHolding searches the text of the saved layers,
// which shows that an edit reached a file and not just the model, while projectFiles lists paths
// so that a test can compare the tree before and after an operation.
class WritePath : public WritingWindowFixture {
protected:
    // The saved scene layers whose text holds `needle`.
    std::set<std::string> layersHolding(const std::string& needle) const {
        // The scan reads files directly, so an edit still waiting in the server's log would look
        // as if it had been lost.
        flushProjectFiles();
        std::set<std::string> layers;
        for (const auto& entry : fs::recursive_directory_iterator(project_)) {
            if (entry.path().extension() != ".usda") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            // Only the file name is kept, so layers of the same name in different directories
            // count as one entry.
            if (text.find(needle) != std::string::npos) layers.insert(entry.path().filename().string());
        }
        return layers;
    }
    // Lists directories as well as files, so a folder created by mistake also shows up in a
    // comparison. The check covers the whole path, which leaves out the contents of hidden
    // directories along with hidden files.
    std::set<std::string> projectFiles() const {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(project_)) {
            if (entry.path().string().find("/.") == std::string::npos) files.insert(entry.path().string());
        }
        return files;
    }

};

TEST_F(WritePath, ASpeedDragCommitsOnceAndTheSceneLayerHoldsIt) {
    showAndLoad();
    model_->select(std::vector<std::string>{"/World/Spinner"}, false);
    // The selection reaches the inspector asynchronously. The snapshot is read only once the
    // Spinner is the target of the Script's speed property.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model_->targetEntityPaths("Script", "speed") == std::vector<std::string>{"/World/Spinner"}; },
        kChildWaitCap));
    // Copies: an accepted edit rebuilds the snapshot, so nothing may point into it.
    const auto components = model_->session().inspector().sceneSnapshot().components;
    const auto scriptAt = std::find_if(components.begin(), components.end(),
                                       [](const UsdComponent& component) { return component.type == "Script"; });
    ASSERT_NE(scriptAt, components.end());
    // Points into the local copy, which must stay unchanged until the test ends because
    // updateDraft and draftValue use both pointers.
    const UsdComponent* script = &*scriptAt;
    const auto speedAt = std::find_if(script->properties.begin(), script->properties.end(),
                                      [](const ComponentProperty& property) { return property.name == "speed"; });
    ASSERT_NE(speedAt, script->properties.end());
    const ComponentProperty* speed = &*speedAt;
    ASSERT_EQ(speed->kind, "number");

    // A drag: many changes at once, one commit of the last value.
    for (int value = 51; value <= 57; ++value) model_->updateDraft(*script, *speed, std::to_string(value), true);
    // A commit may be reported with either status line, so the two counts are added.
    const auto commits = [&] { return count("Pending property edit") + count("Queued property edit"); };
    // Wait for the first commit before settling: while nothing has been submitted the queue is
    // empty, and settledWithoutFailure would succeed at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commits() > 0; }, kChildWaitCap)) << model_->status();
    ASSERT_TRUE(settledWithoutFailure());
    // Counted after the queue has settled, so that a late second commit would be noticed too.
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(model_->draftValue(*script, *speed), "57");
    EXPECT_FALSE(layersHolding("tovel:prop:speed = 57").empty());
    // The text "speed = 5" is a prefix of every value of the drag, 51 to 57. A layer that kept
    // only 53, say, would be in the left set but not in the right one.
    EXPECT_TRUE(layersHolding("tovel:prop:speed = 5") == layersHolding("tovel:prop:speed = 57"));
}

TEST_F(WritePath, ANewLuaScriptIsNamedInTheRealPromptWrittenAndRegistered) {
    showAndLoad();
    bool prompted = false;
    // newLuaScript returns only after the prompt has closed, so the typing has to be queued
    // beforehand. The zero timer fires inside the prompt's own event loop, while the locals
    // captured by reference are still alive.
    QTimer::singleShot(0, window_.get(), [&] {
        const auto dialogs = window_->findChildren<QInputDialog*>();
        ASSERT_EQ(dialogs.size(), 1u);
        QInputDialog& dialog = *dialogs.front();
        EXPECT_EQ(dialog.windowTitle(), "New Lua Script");
        EXPECT_EQ(dialog.labelText(), "Choose a script name.");
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        auto* field = dialog.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "PlayerMovement");
        EXPECT_EQ(field->selectedText(), "PlayerMovement");
        EXPECT_EQ(field->size(), QSize(260, 24));
        saveEditorScreenshot(dialog, "new-lua-script.png");
        // Typing replaces the selected default name.
        QTest::keyClicks(field, "Enemy AI");
        // A failed ASSERT above leaves only the lambda. Setting this flag after the last of them
        // lets the test body tell that the prompt was really checked.
        prompted = true;
        QTest::keyClick(field, Qt::Key_Return);
    });
    model_->newLuaScript();
    ASSERT_TRUE(prompted);
    // The typed "Enemy AI" becomes Enemy_AI, both in the file name and in the module name
    // scripts.Enemy_AI.
    const fs::path script = project_ / "Scripts" / "Enemy_AI.lua";
    ASSERT_TRUE(fs::exists(script));
    std::ifstream in(script);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, plainLuaScriptContents("scripts.Enemy_AI"));
    EXPECT_EQ(count("Created Enemy_AI.lua"), 1);
    ASSERT_TRUE(settledWithoutFailure());
    // Registration must store both the module name and the file path, so each is searched for
    // separately.
    EXPECT_FALSE(layersHolding("scripts.Enemy_AI").empty());
    EXPECT_FALSE(layersHolding("Scripts/Enemy_AI.lua").empty());
}

TEST_F(WritePath, AnImportedObjModelIsCopiedAndRegisteredARefusedOneChangesNothing) {
    showAndLoad();
    const fs::path incoming = folder_.path() / "incoming";
    fs::create_directories(incoming);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // import reads it. Its content is a single triangle.
    std::ofstream(incoming / "Garden Crate.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::ofstream(incoming / "notes.txt") << "not an asset";

    const std::set<std::string> before = projectFiles();
    // The refused file goes first, while the project is still untouched, so the file list and the
    // empty queue can be compared directly.
    model_->importProjectAssetFile(incoming / "notes.txt");
    EXPECT_EQ(model_->status(),
              "Drop a supported USD, model, image, font, audio, script, or animation file into the project");
    EXPECT_EQ(projectFiles(), before);
    EXPECT_TRUE(model_->pendingOperations().empty());

    model_->importProjectAssetFile(incoming / "Garden Crate.obj");
    // The .obj extension selects Assets/Models, and the space in the name turns into an
    // underscore.
    const fs::path copy = project_ / "Assets" / "Models" / "Garden_Crate.obj";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(count("Imported Garden_Crate.obj"), 1);
    ASSERT_TRUE(settledWithoutFailure());
    EXPECT_FALSE(layersHolding("Assets/Models/Garden_Crate.obj").empty());
}

TEST_F(WritePath, AFileDroppedOnAHierarchyRowIsImportedAndPlacedUnderIt) {
    showAndLoad();
    const fs::path incoming = folder_.path() / "incoming";
    fs::create_directories(incoming);
    std::ofstream(incoming / "Stool.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    auto* pane = window_->findChild<HierarchyPane*>();
    ASSERT_NE(pane, nullptr);
    // The row must exist before its rectangle can be asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->rowModel().indexOfPath("/World") >= 0; }, kChildWaitCap));
    // visualRect answers in viewport coordinates, which is why both events below are sent to the
    // viewport and not to the list view.
    const QRect row = pane->listView().visualRect(pane->rowModel().index(pane->rowModel().indexOfPath("/World")));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((incoming / "Stool.obj").string()))});
    mime.setText(QStringLiteral("ignored when files come along"));
    // The enter event comes first, as in a real drag. sendEvent delivers synchronously, so
    // acceptance can be read right after it.
    QDragEnterEvent enter(row.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->listView().viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(row.center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->listView().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop handler need not have finished the import when it returns, so the test waits for
    // the status line before it looks for the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("Imported Stool.obj") == 1; }, kChildWaitCap)) << model_->status();
    EXPECT_TRUE(fs::exists(project_ / "Assets" / "Models" / "Stool.obj"));
    ASSERT_TRUE(settledWithoutFailure());
    // The model is registered and placed as a prim under /World in the saved layers.
    EXPECT_FALSE(layersHolding("Assets/Models/Stool.obj").empty());
    // The quotes belong to the needle: they match a prim named "Stool", whereas the asset path
    // Stool.obj alone would not.
    EXPECT_FALSE(layersHolding("\"Stool\"").empty());
}

}  // namespace
}  // namespace tovel::editor
