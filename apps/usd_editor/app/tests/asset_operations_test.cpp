// The project asset operations on the real editor window and model, over a
// copy of the Garden sample: locally (the editor writes the files itself)
// and hosted by the real project server (every change is a request the
// server answers). Each scenario checks the status lines a person reads and
// the files the operation leaves on disk; deletes are confirmed in the real
// message box, and files are dropped on the real viewport pane.

#include <algorithm>
#include <fstream>
#include <set>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "libs/base/project_file_listing.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Every file under the folder, hidden ones included, relative to it.
std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

class AssetOperations : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        watchStatus();
    }
    void watchStatus() {
        QObject::connect(model_.get(), &EditorModel::statusChanged, [this] { statuses_.push_back(model_->status()); });
    }
    // Switches to a window that knows the project only through the server.
    void openHosted() {
        reopen(hostedConfiguration());
        statuses_.clear();
        watchStatus();
    }
    void showAndLoadCatalog() {
        showAndLoad();
        ASSERT_TRUE(QTest::qWaitFor([&] { return asset("Textures/checker.png").has_value(); }, kChildWaitCap))
            << model_->status();
    }
    std::optional<ProjectAssetItem> asset(const std::string& path) const {
        for (const ProjectAssetItem& item : model_->projectAssets()) {
            if (item.path == path) return item;
        }
        return std::nullopt;
    }
    ::testing::AssertionResult statusShown(const std::string& text) {
        if (QTest::qWaitFor([&] { return std::count(statuses_.begin(), statuses_.end(), text) > 0; }, kChildWaitCap)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "never shown: " << text << "; last: " << model_->status();
    }
    ::testing::AssertionResult assetListed(const std::string& path) {
        if (QTest::qWaitFor([&] { return asset(path).has_value(); }, kChildWaitCap)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << path << " never listed; last status: " << model_->status();
    }
    // Answers the next message box with the button of `label`; returns
    // whether one was shown, and what it asked.
    void answerNextMessageBox(const QString& label) {
        QTimer::singleShot(0, window_.get(), [this, label] {
            for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
                if (!box->isVisible()) continue;
                asked_.push_back({box->text().toStdString(), box->informativeText().toStdString(),
                                  box->icon() == QMessageBox::Warning});
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == label) return button->click();
                }
                box->reject();
            }
        });
    }
    GameViewPane& viewport() { return *window_->findChild<GameViewPane*>(); }
    // Drops `data` on the middle of the viewport pane; whether it was taken.
    bool dropOnViewport(QMimeData& data) {
        GameViewPane& pane = viewport();
        // As a real drag: entering first, then the drop.
        QDragEnterEvent enter(pane.rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane, &enter);
        QDropEvent drop(QPointF(pane.rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane, &drop);
        return drop.isAccepted();
    }

    struct Asked {
        std::string message;
        std::string informative;
        bool warning = false;
    };
    std::vector<std::string> statuses_;
    std::vector<Asked> asked_;
};

// --- Local project ----------------------------------------------------------

TEST_F(AssetOperations, LocalScenesFillGapsDuplicatesNumberAndDeletesAskFirst) {
    showAndLoadCatalog();
    model_->newUsdFile();
    EXPECT_EQ(model_->status(), "Created Scene.usda");
    EXPECT_EQ(fileText(project_ / "Scenes" / "Scene.usda"), std::string(kNewUsdSceneContents));
    fs::remove(project_ / "Scenes" / "Scene.usda");
    writeFile(project_ / "Scenes" / "Scene2.usda", "#usda 1.0\n");
    model_->newUsdFile();
    EXPECT_EQ(model_->status(), "Created Scene.usda");
    model_->newUsdFile();
    EXPECT_EQ(model_->status(), "Created Scene3.usda");

    const ProjectAssetItem checker = *asset("Textures/checker.png");
    model_->duplicateProjectAsset(checker);
    EXPECT_EQ(model_->status(), "Duplicated checker2.png");
    model_->duplicateProjectAsset(checker);
    EXPECT_EQ(model_->status(), "Duplicated checker3.png");
    EXPECT_EQ(fileText(project_ / "Textures" / "checker3.png"), fileText(project_ / "Textures" / "checker.png"));

    // Two entries of one path are one asset: its own question, its own delete.
    ASSERT_TRUE(assetListed("Textures/checker3.png"));
    const ProjectAssetItem copy = *asset("Textures/checker3.png");
    answerNextMessageBox("Cancel");
    model_->deleteProjectAssets({copy, copy});
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].message, "Delete checker3.png?");
    EXPECT_EQ(asked_[0].informative, "This removes the served project asset file and cannot be undone.");
    EXPECT_TRUE(asked_[0].warning);
    EXPECT_TRUE(fs::exists(project_ / "Textures" / "checker3.png"));
    answerNextMessageBox("Delete");
    model_->deleteProjectAsset(copy);
    EXPECT_EQ(model_->status(), "Deleted checker3.png");
    EXPECT_FALSE(fs::exists(project_ / "Textures" / "checker3.png"));

    // Batches need the server; a batch delete asks before it refuses.
    const ProjectAssetItem second = *asset("Textures/checker2.png");
    model_->duplicateProjectAssets({checker, second});
    EXPECT_EQ(model_->status(), "Batch asset duplication requires the project server");
    answerNextMessageBox("Delete");
    model_->deleteProjectAssets({checker, second});
    ASSERT_EQ(asked_.size(), 3u);
    EXPECT_EQ(asked_[2].message, "Delete 2 assets?");
    EXPECT_EQ(model_->status(), "Batch asset deletion requires the project server");
    EXPECT_TRUE(fs::exists(project_ / "Textures" / "checker2.png"));

    // Classes are the server's.
    ProjectAssetItem klass = checker;
    klass.descriptor = ProjectAssetDescriptorInfo{};
    klass.descriptor->uri = "Assets/Classes/Textures/Checker.usda";
    model_->setDescriptorAbstract(klass, true);
    EXPECT_EQ(model_->status(), "Asset class editing requires the project server");
}

TEST_F(AssetOperations, LocalReplaceKeepsTheNameAndLeavesNoTemporaryFileMissingTargetsAreRefused) {
    showAndLoadCatalog();
    const fs::path incoming = folder_.path() / "incoming" / "other.png";
    writeFile(incoming, "not really a png, but bytes to copy");
    const ProjectAssetItem checker = *asset("Textures/checker.png");
    model_->projectAssetOperations().replaceLocalProjectAsset(checker, incoming);
    EXPECT_EQ(model_->status(), "Replaced checker.png");
    EXPECT_EQ(fileText(project_ / "Textures" / "checker.png"), "not really a png, but bytes to copy");
    for (const std::string& file : filesUnder(project_ / "Textures")) {
        EXPECT_EQ(file.find(".replace-"), std::string::npos) << file;
    }

    // A copy that fails (the chosen file gone, or a folder) keeps the target
    // and leaves no temporary file beside it.
    fs::create_directories(folder_.path() / "incoming" / "folder.png");
    for (const fs::path& unreadable : {folder_.path() / "incoming" / "gone.png", folder_.path() / "incoming" / "folder.png"}) {
        SCOPED_TRACE(unreadable.string());
        model_->projectAssetOperations().replaceLocalProjectAsset(checker, unreadable);
        EXPECT_EQ(model_->status().rfind("Replace asset failed: ", 0), 0u) << model_->status();
        EXPECT_EQ(fileText(project_ / "Textures" / "checker.png"), "not really a png, but bytes to copy");
        for (const std::string& file : filesUnder(project_ / "Textures")) {
            EXPECT_EQ(file.find(".replace-"), std::string::npos) << file;
        }
    }

    // A file that is gone, or a folder named like an asset, is never touched.
    ProjectAssetItem missing = checker;
    missing.path = "Textures/gone.png";
    missing.name = "gone.png";
    model_->duplicateProjectAsset(missing);
    EXPECT_EQ(model_->status(), "File not found: gone.png");
    fs::create_directories(project_ / "Textures" / "folder.png");
    ProjectAssetItem folder = checker;
    folder.path = "Textures/folder.png";
    folder.name = "folder.png";
    model_->projectAssetOperations().performProjectAssetDelete(folder);
    EXPECT_EQ(model_->status(), "File not found: folder.png");
    EXPECT_TRUE(fs::is_directory(project_ / "Textures" / "folder.png"));

    // Nothing outside the project is reached, by ".." or through a link.
    writeFile(folder_.path() / "outside.png", "outside");
    fs::create_symlink(folder_.path() / "outside.png", project_ / "Textures" / "link.png");
    struct Escape {
        std::string path;
        std::string name;
    };
    for (const Escape& escape : {Escape{"../outside.png", "outside.png"}, Escape{"Textures/link.png", "link.png"}}) {
        SCOPED_TRACE(escape.path);
        ProjectAssetItem outside = checker;
        outside.path = escape.path;
        outside.name = escape.name;
        model_->duplicateProjectAsset(outside);
        EXPECT_EQ(model_->status(), "File not found: " + escape.name);
        model_->projectAssetOperations().replaceLocalProjectAsset(outside, incoming);
        EXPECT_EQ(model_->status(), "File not found: " + escape.name);
        model_->projectAssetOperations().performProjectAssetDelete(outside);
        EXPECT_EQ(model_->status(), "File not found: " + escape.name);
    }
    EXPECT_EQ(fileText(folder_.path() / "outside.png"), "outside");
    EXPECT_TRUE(fs::is_symlink(project_ / "Textures" / "link.png"));
    EXPECT_FALSE(fs::exists(project_ / "Textures" / "link2.png"));
    EXPECT_FALSE(fs::exists(folder_.path() / "outside2.png"));
}

TEST_F(AssetOperations, AFileDroppedOnTheViewportIsImportedAPlainTextPathIsNot) {
    showAndLoadCatalog();
    const fs::path incoming = folder_.path() / "incoming" / "Grass Tile.png";
    writeFile(incoming, fileText(project_ / "Textures" / "checker.png"));

    // A path as plain text is a payload, not a file.
    QMimeData text;
    text.setText(QString::fromStdString(incoming.string()));
    EXPECT_TRUE(dropOnViewport(text));
    EXPECT_EQ(model_->status(), "Unsupported drop payload");
    EXPECT_FALSE(fs::exists(project_ / "Assets" / "Images"));

    // A remote URL offers no local file: its text is a payload no rule takes.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.invalid/Grass.png")});
    statuses_.clear();
    EXPECT_TRUE(dropOnViewport(remote));
    EXPECT_EQ(statuses_, std::vector<std::string>{"Unsupported drop payload"});
    EXPECT_FALSE(fs::exists(project_ / "Assets" / "Images"));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    EXPECT_TRUE(dropOnViewport(files));
    EXPECT_TRUE(statusShown("Imported Grass_Tile.png"));
    EXPECT_EQ(fileText(project_ / "Assets" / "Images" / "Grass_Tile.png"), fileText(incoming));
}

// --- Hosted by the project server --------------------------------------------

TEST_F(AssetOperations, HostedScenesAndScriptsAreMadeByTheServer) {
    openHosted();
    showAndLoadCatalog();
    model_->newUsdFile();
    EXPECT_EQ(model_->status(), "Creating Scene.usda");
    ASSERT_TRUE(assetListed("Scenes/Scene.usda"));
    EXPECT_EQ(fileText(project_ / "Scenes" / "Scene.usda"), std::string(kNewUsdSceneContents));

    model_->projectAssetWrites().createScript("Enemy", "");
    EXPECT_EQ(model_->status(), "Creating Enemy.lua");
    ASSERT_TRUE(assetListed("Scripts/Enemy.lua"));
    EXPECT_NE(fileText(project_ / "Scripts" / "Enemy.lua").find("scripts.Enemy"), std::string::npos);

    // An unknown example is refused with the server's text; nothing is written.
    const std::set<std::string> before = filesUnder(project_ / "Scripts");
    model_->projectAssetWrites().createScript("NoSuchExample", "NoSuchExample");
    EXPECT_EQ(model_->status(), "Creating NoSuchExample");
    ASSERT_TRUE(statusShown("Unknown script example: NoSuchExample"));
    EXPECT_EQ(filesUnder(project_ / "Scripts"), before);
    EXPECT_TRUE(statusShown("Created Scene.usda"));
    EXPECT_TRUE(statusShown("Created Enemy.lua"));
}

// Another scene of the project opens in place: the project and workspace
// stay, the selection goes, the served stage of that scene loads, and the
// server's open-scene notice is answered (nothing shows of it). The start
// names only the id and a relative scene: the server's list names the folder.
TEST_F(AssetOperations, HostedAnotherSceneOpensInPlace) {
    openHosted();
    ASSERT_TRUE(model_->hostedSession().needsProjectChoice());
    showAndLoadCatalog();
    EXPECT_TRUE(fs::equivalent(model_->configuration().projectPath, project_)) << model_->configuration().projectPath;
    EXPECT_EQ(model_->projectId(), "garden-sample-0001");
    const std::string project = model_->projectId();
    const std::string workspace = model_->currentWorkspace();
    model_->select(std::vector<std::string>{"/World/Crate"}, false);
    // The scenes come with the project's own document, after the stage.
    ASSERT_TRUE(assetListed("Scenes/Lighting.usda"));
    const auto lighting = asset("Scenes/Lighting.usda");
    ASSERT_TRUE(lighting.has_value());
    model_->openUsdAsset(*lighting);
    EXPECT_EQ(model_->status(), "Loading Lighting.usda");
    EXPECT_TRUE(model_->session().sceneSelection().paths().empty());
    EXPECT_EQ(fs::path(model_->configuration().scenePath).filename(), "Lighting.usda");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model_->stageRefreshInFlight() && !model_->stage().layers.empty(); },
                                kChildWaitCap))
        << model_->status();
    EXPECT_EQ(fs::path(model_->stage().sceneUri).filename(), "Lighting.usda") << model_->stage().sceneUri;
    EXPECT_EQ(model_->projectId(), project);
    EXPECT_EQ(model_->currentWorkspace(), workspace);
    // Opening the scene shown already changes nothing.
    model_->setStatus("Ready");
    model_->openUsdAsset(*asset("Scenes/Lighting.usda"));
    EXPECT_EQ(model_->status(), "Ready");
}

TEST_F(AssetOperations, HostedDroppedFileUploadsWithItsRowAndTheStatusFollowingIt) {
    openHosted();
    showAndLoadCatalog();
    const fs::path incoming = folder_.path() / "incoming" / "2 Leaf.png";
    writeFile(incoming, fileText(project_ / "Textures" / "checker.png"));
    std::vector<ProjectAssetUploadItem> rows;
    QObject::connect(&model_->projectAssetUploadStore(), &ProjectAssetUploadStore::uploadsChanged, [&] {
        const auto& uploads = model_->projectAssetUploadStore().uploads();
        if (!uploads.empty()) rows.push_back(uploads.front());
    });

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    ASSERT_TRUE(dropOnViewport(files));
    EXPECT_EQ(model_->status(), "Uploading 2 Leaf.png");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().phase, "uploading");
    EXPECT_EQ(rows.front().path, "Assets/Images/_2_Leaf.png");
    EXPECT_EQ(rows.front().message, "Uploading _2_Leaf.png");
    EXPECT_EQ(rows.front().kind, "Image");
    // An image is never placed on a prim.
    EXPECT_FALSE(rows.front().parentPath.has_value());

    ASSERT_TRUE(statusShown("Uploaded _2_Leaf.png"));
    EXPECT_EQ(fileText(project_ / "Assets" / "Images" / "_2_Leaf.png"), fileText(incoming));
    const auto ready = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.tone == "success"; });
    ASSERT_NE(ready, rows.end());
    EXPECT_EQ(ready->message, "Ready: _2_Leaf.png");
    EXPECT_EQ(ready->progress, 100);
    ASSERT_TRUE(assetListed("Assets/Images/_2_Leaf.png"));
    // The ready row goes once the catalog lists the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->projectAssetUploadStore().uploads().empty(); }, kChildWaitCap));

    // A file the project does not take is refused before any request.
    const fs::path text = folder_.path() / "incoming" / "notes.txt";
    writeFile(text, "notes");
    QMimeData refused;
    refused.setUrls({QUrl::fromLocalFile(QString::fromStdString(text.string()))});
    EXPECT_TRUE(dropOnViewport(refused));
    EXPECT_EQ(model_->status(),
              "Drop a supported USD, model, image, font, audio, script, or animation file into the project");
    EXPECT_TRUE(model_->projectAssetUploadStore().uploads().empty());
}

// A model dropped on the viewport is stored and placed by the server, which
// cooks it on its own thread. Bytes that give no mesh keep it uncooked, so
// the reply always says `pending` and the row waits in "processing" while
// the editor polls the catalog; once the server has cooked a replacement the
// catalog says `cooked`, and the same wait reads ready and the row goes.
TEST_F(AssetOperations, HostedDroppedModelWaitsUntilTheCatalogSaysItIsCooked) {
    openHosted();
    showAndLoadCatalog();
    const fs::path incoming = folder_.path() / "incoming" / "Boulder.obj";
    writeFile(incoming, "not a model\n");
    const std::string stored = "Assets/Models/Boulder.obj";
    std::vector<ProjectAssetUploadItem> rows;
    QObject::connect(&model_->projectAssetUploadStore(), &ProjectAssetUploadStore::uploadsChanged, [&] {
        const auto& uploads = model_->projectAssetUploadStore().uploads();
        if (!uploads.empty()) rows.push_back(uploads.front());
    });
    // What the catalog said of the model when the editor called it ready.
    std::optional<bool> cookedWhenReady;
    QObject::connect(model_.get(), &EditorModel::statusChanged, [&] {
        if (model_->status() != "Ready: Boulder.obj") return;
        const auto listed = asset(stored);
        cookedWhenReady = listed ? listed->cooked.value_or(false) : false;
    });

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    ASSERT_TRUE(dropOnViewport(files));
    EXPECT_EQ(model_->status(), "Uploading Boulder.obj");
    // Placed on a prim and still cooking.
    ASSERT_TRUE(statusShown("Uploaded Boulder.obj; processing asset"));
    const auto processing =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.phase == "processing"; });
    ASSERT_NE(processing, rows.end());
    EXPECT_TRUE(processing->active);
    EXPECT_EQ(processing->path, stored);
    EXPECT_EQ(processing->kind, "Mesh");
    EXPECT_EQ(processing->message, "Processing Boulder.obj");
    // The reply's own entry says nothing of cooking; a poll's catalog says
    // not cooked, and the wait goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asset(stored) && asset(stored)->cooked.has_value(); }, kChildWaitCap))
        << model_->status();
    EXPECT_EQ(asset(stored)->cooked, std::optional<bool>(false));
    EXPECT_FALSE(cookedWhenReady.has_value());
    ASSERT_EQ(model_->projectAssetUploadStore().uploads().size(), 1u);
    EXPECT_EQ(model_->projectAssetUploadStore().uploads().front().phase, "processing");

    // Someone replaces the file with a real mesh; the server cooks it.
    std::optional<HttpGetResult> replaced;
    const std::optional<std::string> url = model_->projectServerAPIURL(
        "/api/project-asset/replace", {{"path", stored}, {"revision", std::to_string(model_->revision())}});
    ASSERT_TRUE(url.has_value());
    model_->http().post(*url, std::nullopt, "application/octet-stream",
                        QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
                        [&](const HttpGetResult& result) { replaced = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.has_value(); }, kChildWaitCap));
    ASSERT_EQ(replaced->status, 200) << replaced->body;

    ASSERT_TRUE(statusShown("Ready: Boulder.obj"));
    EXPECT_EQ(cookedWhenReady, std::optional<bool>(true));
    const auto ready = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.tone == "success"; });
    ASSERT_NE(ready, rows.end());
    EXPECT_EQ(ready->message, "Ready: Boulder.obj");
    EXPECT_EQ(ready->progress, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->projectAssetUploadStore().uploads().empty(); }, kChildWaitCap));
    EXPECT_EQ(std::count(statuses_.begin(), statuses_.end(), "Uploaded Boulder.obj, still processing"), 0);
    // The server placed it as a mesh prim; the stage refreshes of the wait show it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& prims = model_->primsByPath();
            return std::any_of(prims.begin(), prims.end(),
                               [](const auto& entry) { return entry.first.ends_with("/Boulder"); });
        },
        kChildWaitCap))
        << model_->status();
}

// A scene file dropped on the viewport is uploaded, then referenced by an
// edit of the editor's own; the upload's report is what the status line
// keeps once that edit is accepted, not the helper's generic reply.
TEST_F(AssetOperations, HostedDroppedSceneIsPlacedAndTheUploadReportStands) {
    openHosted();
    showAndLoadCatalog();
    const fs::path incoming = folder_.path() / "incoming" / "Crate.usda";
    writeFile(incoming, "#usda 1.0\n(\n    defaultPrim = \"Crate\"\n)\n\ndef Cube \"Crate\"\n{\n    double size = 1\n}\n");
    const std::size_t before = model_->primsByPath().size();

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    ASSERT_TRUE(dropOnViewport(files));
    ASSERT_TRUE(statusShown("Uploaded Crate.usda"));
    // Garden has a Crate already: the new prim is Crate2.
    ASSERT_TRUE(statusShown("Publishing reference Crate2")) << "the upload was placed by no edit";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model_->primsByPath().size() > before && !model_->submitInFlight() &&
                   model_->pendingOperations().empty();
        },
        kChildWaitCap))
        << model_->status();
    // What the accepted reference edit left on the status line (a later
    // stage refresh may say more).
    const auto publishing = std::find(statuses_.begin(), statuses_.end(), "Publishing reference Crate2");
    ASSERT_NE(std::next(publishing), statuses_.end());
    EXPECT_EQ(*std::next(publishing), "Uploaded Crate.usda");
    EXPECT_EQ(std::count(statuses_.begin(), statuses_.end(), std::string("operations applied")), 0);
}

TEST_F(AssetOperations, HostedDuplicateThenDeleteAfterTheRealConfirmation) {
    openHosted();
    showAndLoadCatalog();
    model_->duplicateProjectAsset(*asset("Textures/checker.png"));
    ASSERT_TRUE(statusShown("Duplicated checker2.png"));
    ASSERT_TRUE(assetListed("Textures/checker2.png"));
    EXPECT_EQ(fileText(project_ / "Textures" / "checker2.png"), fileText(project_ / "Textures" / "checker.png"));

    const ProjectAssetItem copy = *asset("Textures/checker2.png");
    answerNextMessageBox("Cancel");
    model_->deleteProjectAsset(copy);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].message, "Delete checker2.png?");
    EXPECT_TRUE(fs::exists(project_ / "Textures" / "checker2.png"));

    answerNextMessageBox("Delete");
    model_->deleteProjectAsset(copy);
    ASSERT_TRUE(statusShown("Deleted checker2.png"));
    EXPECT_FALSE(fs::exists(project_ / "Textures" / "checker2.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asset("Textures/checker2.png"); }, kChildWaitCap));

    // A replacement streams the chosen file in place of the asset's.
    const fs::path incoming = folder_.path() / "incoming" / "new checker.png";
    writeFile(incoming, "replacement bytes");
    const std::uint64_t beforeReplace = model_->revision();
    model_->projectAssetOperations().replaceHostedProjectAsset(*asset("Textures/checker.png"), incoming);
    EXPECT_EQ(model_->status(), "Replacing checker.png");
    ASSERT_TRUE(statusShown("Replaced checker.png"));
    EXPECT_EQ(fileText(project_ / "Textures" / "checker.png"), "replacement bytes");
    for (const std::string& file : filesUnder(project_ / "Textures")) {
        EXPECT_EQ(file.front(), 'c') << file;
    }
    EXPECT_EQ(model_->revision(), beforeReplace + 1);
    // A target the server refuses (a folder) changes no file and says why.
    // (The content store's blobs, which a runtime's fetch of the new texture
    // may write meanwhile, are the store's, not the project's files.)
    const auto projectFiles = [&] {
        const std::vector<std::string> listed = list_project_files(project_);
        return std::set<std::string>(listed.begin(), listed.end());
    };
    const std::set<std::string> beforeRefusal = projectFiles();
    ProjectAssetItem folder = *asset("Textures/checker.png");
    folder.path = folder.name = "Textures";
    model_->projectAssetOperations().replaceHostedProjectAsset(folder, incoming);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->status() != "Replacing Textures"; }, kChildWaitCap));
    EXPECT_EQ(model_->status().rfind("Replace asset failed", 0), 0u) << model_->status();
    EXPECT_EQ(projectFiles(), beforeRefusal);
    EXPECT_EQ(model_->revision(), beforeReplace + 1);

    // Two assets go as one batch.
    model_->duplicateProjectAssets({*asset("Textures/checker.png"), *asset("Scripts/Spin.lua")});
    EXPECT_EQ(model_->status(), "Duplicating 2 assets\u2026");
    ASSERT_TRUE(statusShown("Duplicated 2 assets"));
    ASSERT_TRUE(assetListed("Textures/checker2.png"));
    ASSERT_TRUE(assetListed("Scripts/Spin2.lua"));
    answerNextMessageBox("Delete");
    model_->deleteProjectAssets({*asset("Textures/checker2.png"), *asset("Scripts/Spin2.lua")});
    EXPECT_EQ(asked_.back().message, "Delete 2 assets?");
    EXPECT_EQ(model_->status(), "Deleting 2 assets\u2026");
    ASSERT_TRUE(statusShown("Deleted 2 assets"));
    EXPECT_FALSE(fs::exists(project_ / "Scripts" / "Spin2.lua"));
    EXPECT_FALSE(fs::exists(project_ / "Textures" / "checker2.png"));
}

TEST_F(AssetOperations, HostedClassBaseChangesAndACycleIsRefused) {
    openHosted();
    showAndLoadCatalog();
    const auto create = [&](const std::string& path, const std::string& name) {
        model_->projectAssetOperations().performAssetDescriptorOperation(
            Json{{"operation", "create"},
                 {"descriptor", path},
                 {"displayName", name},
                 {"assetType", "texture"},
                 {"abstract", true}},
            "Created " + name, std::nullopt);
    };
    create("Assets/Classes/Textures/Stone.usda", "Stone");
    create("Assets/Classes/Textures/Granite.usda", "Granite");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto stone = asset("Assets/Classes/Textures/Stone.usda");
            const auto granite = asset("Assets/Classes/Textures/Granite.usda");
            return stone && stone->descriptor && granite && granite->descriptor;
        },
        kChildWaitCap))
        << model_->status();

    const std::string granite = asset("Assets/Classes/Textures/Granite.usda")->name;
    model_->setDescriptorBase(*asset("Assets/Classes/Textures/Granite.usda"),
                              asset("Assets/Classes/Textures/Stone.usda"));
    ASSERT_TRUE(statusShown("Changed base for " + granite));
    EXPECT_NE(fileText(project_ / "Assets" / "Classes" / "Textures" / "Granite.usda").find("Stone.usda"),
              std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto granite = asset("Assets/Classes/Textures/Granite.usda");
            return granite && granite->descriptor && !granite->descriptor->baseIdentifier.empty();
        },
        kChildWaitCap));

    // Stone under Granite would close a loop: refused here, nothing sent.
    const std::string stoneBefore = fileText(project_ / "Assets" / "Classes" / "Textures" / "Stone.usda");
    model_->setDescriptorBase(*asset("Assets/Classes/Textures/Stone.usda"),
                              asset("Assets/Classes/Textures/Granite.usda"));
    EXPECT_EQ(model_->status(), "Choose a compatible base that does not create an inheritance cycle");
    model_->setDescriptorBase(*asset("Assets/Classes/Textures/Stone.usda"),
                              asset("Assets/Classes/Textures/Stone.usda"));
    EXPECT_EQ(model_->status(), "An asset cannot inherit from itself");
    EXPECT_EQ(fileText(project_ / "Assets" / "Classes" / "Textures" / "Stone.usda"), stoneBefore);

    model_->setDescriptorBase(*asset("Assets/Classes/Textures/Granite.usda"), std::nullopt);
    ASSERT_TRUE(statusShown("Cleared base for " + granite));
    EXPECT_EQ(fileText(project_ / "Assets" / "Classes" / "Textures" / "Granite.usda").find("Stone.usda"),
              std::string::npos);
}

TEST_F(AssetOperations, HostedClassesComeFromTheRealPromptFromFilesAndFromTheMaterialMenu) {
    openHosted();
    showAndLoadCatalog();
    bool prompted = false;
    QTimer::singleShot(0, window_.get(), [&] {
        const auto dialogs = window_->findChildren<QInputDialog*>();
        ASSERT_EQ(dialogs.size(), 1u);
        QInputDialog& dialog = *dialogs.front();
        EXPECT_EQ(dialog.windowTitle(), "New Texture Class");
        EXPECT_EQ(dialog.labelText(), "Abstract classes define shared defaults and are not added directly to scenes.");
        auto* field = dialog.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->selectedText(), "New Texture Class");
        QTest::keyClicks(field, "Red/Metal!");
        prompted = true;
        QTest::keyClick(field, Qt::Key_Return);
    });
    model_->createAbstractAssetClass(ProjectAssetClassType::texture);
    ASSERT_TRUE(prompted);
    EXPECT_EQ(model_->status(), "Creating Red/Metal!\u2026");
    // Shown at once, before the server answers.
    EXPECT_EQ(model_->pendingAssets().pendingCreatedProjectAssets().count("Assets/Classes/Textures/Red_Metal_.usda"),
              1u);
    ASSERT_TRUE(statusShown("Created Red/Metal!"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto klass = asset("Assets/Classes/Textures/Red_Metal_.usda");
            return klass && klass->descriptor && klass->descriptor->abstract;
        },
        kChildWaitCap));

    // A file dropped on the class without a source becomes its source, under the class's name.
    const fs::path incoming = folder_.path() / "incoming" / "rust.png";
    writeFile(incoming, fileText(project_ / "Textures" / "checker.png"));
    EXPECT_TRUE(model_->importDescriptorSourceFiles({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))},
                                                    *asset("Assets/Classes/Textures/Red_Metal_.usda")));
    ASSERT_TRUE(assetListed("Assets/Classes/Textures/Red_Metal_.png"));
    EXPECT_NE(fileText(project_ / "Assets" / "Classes" / "Textures" / "Red_Metal_.usda").find("Red_Metal_.png"),
              std::string::npos);
    // A file of another kind is refused by the class.
    const fs::path sound = folder_.path() / "incoming" / "hit.wav";
    writeFile(sound, "RIFF");
    EXPECT_TRUE(model_->importDescriptorSourceFiles({QUrl::fromLocalFile(QString::fromStdString(sound.string()))},
                                                    *asset("Assets/Classes/Textures/Red_Metal_.usda")));
    EXPECT_EQ(model_->status(), "Drop a compatible image source");

    model_->createVariant(*asset("Textures/checker.png"));
    EXPECT_EQ(model_->status(), "Creating variant of checker.png");
    ASSERT_TRUE(assetListed("Assets/Variants/Textures/checker Variant.usda"));

    const ProjectAssetSelection material = model_->createProjectBrowserMaterialAsset();
    EXPECT_EQ(material.kind, ProjectAssetSelectionKind::project);
    EXPECT_EQ(material.key, "Assets/Materials/Material.usda");
    ASSERT_TRUE(statusShown("Created Material"));
    ASSERT_TRUE(assetListed("Assets/Materials/Material.usda"));
}

TEST_F(AssetOperations, LocalProjectsCannotMakeVariants) {
    showAndLoadCatalog();
    model_->createVariant(*asset("Textures/checker.png"));
    EXPECT_EQ(model_->status(), "Creating asset variants requires the project server");
    ProjectAssetItem notes;
    notes.path = "notes.json";
    notes.name = "notes.json";
    notes.kind = "Data";
    model_->createVariant(notes);
    EXPECT_EQ(model_->status(), "This asset type cannot have variants");
}

}  // namespace
}  // namespace tovel::editor
