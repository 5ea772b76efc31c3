// Store items on a local project in a temporary workspace: a mesh bought
// onto nothing is copied into the project and registered, sources that are
// missing or lie outside the workspace (directly or through a link) are
// refused as missing, a linked asset is updated from its source by a copy
// that takes its place, and the link is broken with one property reset.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Builds a small workspace on disk, runs the model's Store operations against it and compares both
// the status text and the files afterwards. SetUp writes the sources, makes the model and
// publishes a catalog; each test then names a catalog item or a project asset and acts on it. A
// linked asset is found through the stage, so the tests that need one set a StageInspection by
// hand first. statuses_ collects each status as it is signalled, which lets shown() find a message
// that a later one has already replaced.
class StoreItems : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        workspace_ = folder_.path() / "workspace";
        fs::create_directories(workspace_ / "Project" / "Assets" / "Models");
        fs::create_directories(workspace_ / "Store");
        std::ofstream(workspace_ / "Store" / "Rock.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        std::ofstream(folder_.path() / "outside.obj") << "v 0 0 0\n";
        // The link's own path lies inside the workspace and only its target lies outside, so a
        // check of the path text alone would accept it.
        fs::create_symlink(folder_.path() / "outside.obj", workspace_ / "Store" / "Link.obj");
        EditorConfiguration local = configuration();
        local.workspaceRoot = workspace_.string();
        // The project and scene paths are relative to workspaceRoot: "Project" here is the folder
        // the tests look into for the copied mesh.
        local.projectPath = "Project";
        local.scenePath = "Project/Scenes/Main.usda";
        model_ = makeModel(local);
        QObject::connect(model_.get(), &EditorModel::statusChanged, [this] { statuses_.push_back(model_->status()); });
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>();
        const auto add = [&](std::string uri, std::string name, std::string kind, std::optional<std::string> source) {
            snapshot->storeItemsByURI[uri] = StoreCatalogItem{uri, name, kind, "", std::move(source), 0.0};
        };
        // Rock is the one item that can be copied. Gone names a file that is never written, Escape
        // climbs out with "..", and Card has no source. Sign points at a readable file, so only
        // its kind can cause its refusal.
        add("tovel-store://rock", "Rock", "mesh", "Store/Rock.obj");
        add("tovel-store://gone", "Gone", "mesh", "Store/Gone.obj");
        add("tovel-store://escape", "Escape", "mesh", "../outside.obj");
        add("tovel-store://link", "Link", "mesh", "Store/Link.obj");
        add("tovel-store://card", "Card", "mesh", std::nullopt);
        add("tovel-store://sign", "Sign", "font", "Store/Rock.obj");
        model_->clientDocument().publish(snapshot, true, true);
    }
    bool shown(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }

    fs::path workspace_;
    std::unique_ptr<EditorModel> model_;
    std::vector<std::string> statuses_;
};

TEST_F(StoreItems, RefusalsChangeNoFile) {
    struct Case {
        std::string uri;
        std::string status;
    };
    // A missing source is reported by its file name, not by the item's name or the catalog path:
    // "../outside.obj" gives "outside.obj".
    const std::vector<Case> cases{
        {"tovel-store://nowhere", "Unknown Store asset"},
        {"tovel-store://gone", "Store source missing: Gone.obj"},
        {"tovel-store://escape", "Store source missing: outside.obj"},
        {"tovel-store://link", "Store source missing: Link.obj"},
        {"tovel-store://card", "Card is a preview-only Store item"},
        {"tovel-store://sign", "Only Store mesh assets can be added to the scene right now"},
    };
    // One model and one folder serve all rows, so a file left behind by one refusal would fail the
    // later rows too.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.uri);
        model_->dropStoreItem(row.uri, "", std::nullopt);
        EXPECT_EQ(model_->status(), row.status);
        EXPECT_TRUE(fs::is_empty(workspace_ / "Project" / "Assets" / "Models"));
    }
}

TEST_F(StoreItems, ABoughtMeshIsCopiedAndRegisteredTheLinkedAssetUpdatesAndUnlinks) {
    model_->buyStoreCatalogItem(model_->clientDocument().snapshot()->storeItemsByURI.at("tovel-store://rock"),
                                std::nullopt, std::nullopt);
    EXPECT_TRUE(shown("Added Rock"));
    const fs::path copy = workspace_ / "Project" / "Assets" / "Models" / "Rock.obj";
    EXPECT_EQ(fileText(copy), fileText(workspace_ / "Store" / "Rock.obj"));

    // The stage now lists the registered asset with its Store link.
    ProjectAssetItem rock;
    // The project item holds a path relative to the project while the stage asset's source is
    // absolute; the lookup has to match the two.
    rock.path = "Assets/Models/Rock.obj";
    rock.name = "Rock.obj";
    rock.kind = "Mesh";
    StageInspection stage;
    UsdAsset linked;
    linked.path = "/World/TovelAssets/Rock";
    linked.source = (workspace_ / "Project" / "Assets" / "Models" / "Rock.obj").string();
    linked.storeURI = "tovel-store://rock";
    stage.assets.push_back(linked);
    model_->setStage(stage);
    ASSERT_TRUE(model_->storeLinkedStageAsset(rock).has_value());
    EXPECT_EQ(model_->storeLinkedStageAsset(rock)->path, "/World/TovelAssets/Rock");

    // The new text has the same length as the old one, so an update that compared sizes only would
    // miss the change. The temporary stream closes at the end of the statement, before the update
    // reads the file.
    std::ofstream(workspace_ / "Store" / "Rock.obj") << "v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n";
    // Emptied so that the message found below can only come from this update.
    statuses_.clear();
    model_->updateStoreLinkedAsset(rock);
    EXPECT_TRUE(shown("Updated Rock.obj from Rock"));
    EXPECT_EQ(fileText(copy), fileText(workspace_ / "Store" / "Rock.obj"));
    // A leftover ".replace-" file would show that the copy was not moved into place.
    for (const auto& entry : fs::directory_iterator(copy.parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".replace-"), std::string::npos);
    }

    statuses_.clear();
    model_->breakStoreLink(rock);
    EXPECT_TRUE(shown("Breaking Store link for Rock.obj"));

    // Name and kind stay the same and only the path differs, so the refusal shows that the link is
    // found by path.
    ProjectAssetItem other = rock;
    other.path = "Assets/Models/Other.obj";
    model_->breakStoreLink(other);
    EXPECT_EQ(model_->status(), "Asset is not linked to a Store item");
}


TEST_F(StoreItems, AnUpdateNeverWritesALinkedAssetOutsideTheProject) {
    // This file is inside the workspace but outside the project: for the target of an update, the
    // project folder is the limit.
    std::ofstream(workspace_ / "Escaped.obj") << "old";
    fs::create_symlink(folder_.path() / "outside.obj", workspace_ / "Project" / "Assets" / "Models" / "Out.obj");
    struct Case {
        std::string path;  // the catalog's path of the linked asset
        fs::path file;     // where a write through it would land
    };
    const std::vector<Case> cases{
        {"../Escaped.obj", workspace_ / "Escaped.obj"},
        {"Assets/Models/Out.obj", folder_.path() / "outside.obj"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        ProjectAssetItem asset;
        asset.path = row.path;
        asset.name = fs::path(row.path).filename().string();
        asset.kind = "Mesh";
        StageInspection stage;
        UsdAsset linked;
        linked.path = "/World/TovelAssets/Rock";
        linked.source = (workspace_ / "Project" / row.path).string();
        linked.storeURI = "tovel-store://rock";
        stage.assets.push_back(linked);
        model_->setStage(stage);
        // The link must be found first; otherwise the refusal below could come from a missing link
        // and not from the path.
        ASSERT_TRUE(model_->storeLinkedStageAsset(asset).has_value());
        const std::string before = fileText(row.file);
        model_->updateStoreLinkedAsset(asset);
        EXPECT_EQ(model_->status(), "File not found: " + asset.name);
        EXPECT_EQ(fileText(row.file), before);
        // Replacing the link itself with a copy would leave outside.obj unchanged and pass the
        // text comparison, so the link is checked as well.
        EXPECT_TRUE(fs::is_symlink(workspace_ / "Project" / "Assets" / "Models" / "Out.obj"));
    }
}

}  // namespace
}  // namespace tovel::editor
