// Imports, new scripts and asset pointers on the model, in a local project
// folder of its own; the queue is held so the registrations stay to be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Drives the model's import, script and pointer calls, then reads the outcome from three places:
// files on disk, the status line and the pending operations. Each test makes its own project and
// an incoming folder beside it, writes source files there with incoming() and hands them to a
// model from localModel(). Hosted work and descriptor changes are caught by replacing hooks, which
// record their arguments. Because a later status can replace an earlier one, the fixture also
// keeps the history that showed() searches.
class ProjectAssetWritesTest : public ModelFixture {
protected:
    // The base set-up comes first, because both folders are made under the folder_ it provides.
    // They are siblings, so an import has to copy a file into the project and cannot find it there
    // already.
    void SetUp() override {
        ModelFixture::SetUp();
        project_ = folder_.path() / "Demo.tovelproject";
        fs::create_directories(project_ / "Scenes");
        source_ = folder_.path() / "incoming";
        fs::create_directories(source_);
    }
    std::unique_ptr<EditorModel> localModel(bool hosted = false) {
        // The this-> is needed: inside its own initializer the bare name would mean the new
        // variable and not the fixture's method.
        EditorConfiguration configuration = this->configuration();
        configuration.projectPath = project_.string();
        // The scene lies in Scenes, one level below the project, which is why the registered
        // source paths in these tests begin with ../.
        configuration.scenePath = (project_ / "Scenes" / "Main.usda").string();
        if (hosted) configuration.remoteStageURL = "http://127.0.0.1:9/api/stage";
        auto model = makeModel(configuration);
        // Setting this value, even to an empty set, holds the queue. Without it the submitted
        // operations could leave the queue before registrations() reads them.
        model->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        // The held queue writes its own status after each submission.
        QObject::connect(&model->statusLine(), &StatusLineStore::statusChanged, &model->statusLine(),
                         [this, raw = model.get()] { statuses_.push_back(raw->status()); });
        // The slot holds a plain pointer to the model, but its context object is the model's
        // status line, so Qt drops the connection when that object is destroyed.
        return model;
    }
    // Use this for a message that a registration follows, since status() may by then show what the
    // queue wrote; status() itself suits steps that submit nothing.
    bool showed(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }
    // Writing the same name again replaces the content, which lets a test import one file twice
    // with different bytes. The stream is a temporary that closes at the end of its statement, so
    // the data is on disk before the path is returned.
    fs::path incoming(const std::string& name, const std::string& text = "data") {
        std::ofstream(source_ / name, std::ios::binary) << text;
        return source_ / name;
    }
    // Keeps the asset alternative of the operation variant, in queue order, and returns copies
    // that stay valid when the model goes on to queue more.
    static std::vector<AssetAtomicOperation> registrations(const EditorModel& model) {
        std::vector<AssetAtomicOperation> out;
        for (const AtomicOperation& operation : model.pendingOperations()) {
            if (const auto* asset = std::get_if<AssetAtomicOperation>(&operation)) out.push_back(*asset);
        }
        return out;
    }
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // also proves that the file exists.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path project_;
    fs::path source_;
    // Gathers from each model that localModel() makes within a test and is not cleared between
    // steps, so showed() says that a message appeared, not when.
    std::vector<std::string> statuses_;
};

TEST_F(ProjectAssetWritesTest, ImportsAreFiledByKindAndRegistered) {
    auto model = localModel();
    std::vector<ProjectAssetItem> items;
    ImportRequest request;
    // The same request serves both imports below, so items collects one entry for each finished
    // import that was given it.
    request.completion = [&items](const ProjectAssetItem& item) { items.push_back(item); };

    // The copy gets a lower-case extension but keeps the case of the stem: Tree.FBX is stored as
    // Tree.fbx.
    model->importProjectAssetFile(incoming("Tree.FBX"), request);
    EXPECT_EQ(read(project_ / "Assets" / "Models" / "Tree.fbx"), "data");
    EXPECT_TRUE(showed("Imported Tree.fbx"));
    // The source now holds other bytes under the same name. The target name is taken, so the copy
    // gets a number, and the number carries through to the item and to the registered name.
    model->importProjectAssetFile(incoming("Tree.FBX", "second"), request);
    EXPECT_EQ(read(project_ / "Assets" / "Models" / "Tree2.fbx"), "second");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].path, "Assets/Models/Tree2.fbx");
    EXPECT_EQ(items[1].name, "Tree2.fbx");
    EXPECT_EQ(items[1].folder, "Assets/Models");
    EXPECT_EQ(items[1].kind, "Mesh");
    const auto registered = registrations(*model);
    ASSERT_EQ(registered.size(), 2u);
    // The registered name is the stem without its extension, and the path is written relative to
    // the scene's folder.
    EXPECT_EQ(registered[0], (AssetAtomicOperation{AssetOperationKind::replace, "Tree", "mesh",
                                                   "../Assets/Models/Tree.fbx", ""}));
    EXPECT_EQ(registered[1].name, "Tree2");

    // A scene is copied beside the others and not registered.
    model->importProjectAssetFile(incoming("level.usda"));
    EXPECT_TRUE(fs::exists(project_ / "Scenes" / "level.usda"));
    EXPECT_EQ(registrations(*model).size(), 2u);
    // A script is registered under its module name; an animation is only listed.
    model->importProjectAssetFile(incoming("Enemy AI.lua"));
    // The space becomes an underscore in the module name and in the stored file name alike, so
    // that the two still correspond.
    EXPECT_EQ(registrations(*model).back(), (AssetAtomicOperation{AssetOperationKind::replace, "scripts.Enemy_AI",
                                                                  "script", "../Assets/Scripts/Enemy_AI.lua", ""}));
    model->importProjectAssetFile(incoming("walk.bvh"));
    EXPECT_TRUE(fs::exists(project_ / "Assets" / "Animations" / "walk.bvh"));
    // Still three: two meshes and one script. The animation was copied without adding an
    // operation.
    EXPECT_EQ(registrations(*model).size(), 3u);
    EXPECT_EQ(model->status(), "Imported walk.bvh");  // nothing submitted after it
}

TEST_F(ProjectAssetWritesTest, RefusedImportsChangeNothing) {
    auto model = localModel();
    // Lists paths and not contents, and runs once before and once after the refusals to show that
    // no entry was added or lost.
    const auto before = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(project_)) entries.push_back(entry.path().string());
        return entries;
    };
    const std::vector<std::string> listing = before();
    model->importProjectAssetFile(incoming("notes.txt"));
    EXPECT_EQ(model->status(),
              "Drop a supported USD, model, image, font, audio, script, or animation file into the project");
    // A hidden file named like an image has no extension to import it by.
    model->importProjectAssetFile(incoming(".png"));
    EXPECT_EQ(model->status(),
              "Drop a supported USD, model, image, font, audio, script, or animation file into the project");
    // The extension is a supported one, so this passes the kind check and fails at the copy; the
    // end of the message is the system's own error text.
    model->importProjectAssetFile(source_ / "missing.obj");
    EXPECT_EQ(model->status(), "Asset import failed: No such file or directory");
    // A folder with a model's extension also gets past the kind check and must be stopped as
    // something other than a regular file.
    fs::create_directories(source_ / "folder.obj");
    model->importProjectAssetFile(source_ / "folder.obj");
    EXPECT_EQ(model->status(), "Asset import failed: Not a regular file");
    // Only the group's folder may be left behind by a failed copy.
    std::vector<std::string> after = before();
    // Erasing an entry that is absent does nothing, so the comparison holds whether or not the
    // failed copies made these folders.
    std::erase(after, (project_ / "Assets").string());
    std::erase(after, (project_ / "Assets" / "Models").string());
    EXPECT_EQ(after, listing);
    EXPECT_TRUE(model->pendingOperations().empty());

    // Built from the plain configuration, since localModel() would set a project path. The file
    // itself is a valid model, which leaves the missing project as the reason for the refusal.
    EditorConfiguration noProject = configuration();
    noProject.projectPath = "";
    auto without = makeModel(noProject);
    without->importProjectAssetFile(incoming("Tree.obj"));
    EXPECT_EQ(without->status(), "Open or create a Vorn project before importing assets");
}

TEST_F(ProjectAssetWritesTest, HostedImportsAndScriptsGoToTheServer) {
    // This model has both a local project path and a remote stage, so the checks at the end show
    // that the remote one decides where files go.
    auto model = localModel(true);
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::pair<std::string, bool>> uploads;
    model->projectAssetWrites().hooks().createHostedProjectScript = [&](const std::string& name,
                                                                         const std::string& example) {
        scripts.emplace_back(name, example);
    };
    model->projectAssetWrites().hooks().importHostedProjectAssetFile =
        [&](const fs::path& file, const ImportRequest& request, bool isModel, bool) {
            uploads.emplace_back(file.filename().string() + "|" + request.onto.value_or("-"), isModel);
        };
    // The prompt answers at once, inside the call. The blanks around the name are trimmed, but the
    // inner space is kept for the server, unlike the local route, which turns it into an
    // underscore.
    model->setScriptNamePrompt([](auto completion) { completion(std::string(" Enemy AI ")); });
    model->newLuaScript();
    // An example script sends its template name twice, as the script name and as the example; a
    // plain script sends an empty example.
    model->newExampleScript(scriptExampleTemplates()[1]);
    EXPECT_EQ(scripts, (std::vector<std::pair<std::string, std::string>>{{"Enemy AI", ""},
                                                                          {"FpsController", "FpsController"}}));
    // Both imports ask to be placed onto the crate, but the target is kept for the model alone.
    // The font is recorded with the dash that value_or supplies for an empty target.
    ImportRequest onto;
    onto.onto = "/World/Crate";
    model->importProjectAssetFile(incoming("hud.ttf"), onto);
    model->importProjectAssetFile(incoming("crate.obj"), onto);
    EXPECT_EQ(uploads, (std::vector<std::pair<std::string, bool>>{{"hud.ttf|-", false}, {"crate.obj|/World/Crate", true}}));
    EXPECT_FALSE(fs::exists(project_ / "Scripts"));
    EXPECT_FALSE(fs::exists(project_ / "Assets"));
}

TEST_F(ProjectAssetWritesTest, NewScriptsByNameAndFromTemplates) {
    auto model = localModel();
    // A blank answer is not a cancel: it selects the default name PlayerMovement, and the second
    // run finds that taken and becomes PlayerMovement2. The prompt captures answer by reference,
    // so assigning to it later changes what the next call receives.
    std::optional<std::string> answer = std::string("   ");
    model->setScriptNamePrompt([&answer](auto completion) { completion(answer); });
    model->newLuaScript();
    model->newLuaScript();
    EXPECT_TRUE(showed("Created PlayerMovement2.lua"));
    const fs::path scripts = project_ / "Scripts";
    // The number has to reach the behavior name inside the script as well, or two files would
    // declare the same behavior.
    EXPECT_NE(read(scripts / "PlayerMovement.lua").find("tovel.behavior(\"scripts.PlayerMovement\""), std::string::npos);
    EXPECT_NE(read(scripts / "PlayerMovement2.lua").find("tovel.behavior(\"scripts.PlayerMovement2\""),
              std::string::npos);
    answer = "Enemy AI";
    model->newLuaScript();
    EXPECT_EQ(read(scripts / "Enemy_AI.lua"), plainLuaScriptContents("scripts.Enemy_AI"));
    answer.reset();  // cancelled: nothing
    model->newLuaScript();
    model->newExampleScript(ScriptExampleTemplate{"WaveDirector", "Enemy Wave Director"});
    EXPECT_EQ(read(scripts / "WaveDirector.lua"), exampleLuaScriptContents("WaveDirector", "scripts.WaveDirector"));
    const auto registered = registrations(*model);
    // Two default scripts, Enemy_AI and WaveDirector make four; the cancelled prompt adds nothing
    // between the last two.
    ASSERT_EQ(registered.size(), 4u);
    EXPECT_EQ(registered[0], (AssetAtomicOperation{AssetOperationKind::replace, "scripts.PlayerMovement", "script",
                                                   "../Scripts/PlayerMovement.lua", ""}));
    EXPECT_EQ(registered[2].name, "scripts.Enemy_AI");
    EXPECT_EQ(registered[3].sourceURI, "../Scripts/WaveDirector.lua");

    // A folder that cannot be made: the failure is reported and nothing queued.
    std::ofstream(project_ / "Blocked") << "a file where the folder would go";
    EditorConfiguration blocked = configuration();
    // The project path names a regular file, so no Scripts folder can be created beneath it.
    blocked.projectPath = (project_ / "Blocked").string();
    auto failing = makeModel(blocked);
    failing->newExampleScript(ScriptExampleTemplate{"NativeTween", "Native Transform Tween"});
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the rest of the message is system text and may vary.
    EXPECT_EQ(failing->status().rfind("New example script failed: ", 0), 0u) << failing->status();
    EXPECT_TRUE(failing->pendingOperations().empty());
}

TEST_F(ProjectAssetWritesTest, ThePanelAndTheSourceChoosers) {
    auto model = localModel();
    std::vector<std::string> offered;
    const fs::path crate = incoming("crate.obj");
    const fs::path hit = incoming("hit.wav");
    // Stands in for the file dialog: it notes the extensions it was offered and picks two files of
    // different kinds.
    model->setImportFileChooser([&](const std::vector<std::string>& extensions) {
        offered = extensions;
        return std::vector<fs::path>{crate, hit};
    });
    model->chooseProjectImportFiles(std::string("Assets/Props"));
    EXPECT_EQ(offered.size(), 19u);
    EXPECT_TRUE(fs::exists(project_ / "Assets" / "Models" / "crate.obj"));  // the display folder has no effect
    EXPECT_TRUE(fs::exists(project_ / "Assets" / "Audio" / "hit.wav"));

    ProjectAssetItem tree;
    tree.path = "Assets/Classes/Tree.usda";
    tree.name = "Tree.usda";
    ProjectAssetDescriptorInfo descriptor;
    descriptor.uri = "tovel://classes/Tree";
    std::vector<std::string> calls;
    ProjectAssetWrites::Hooks& hooks = model->projectAssetWrites().hooks();
    // The hooks note the path of the source they receive, which shows that the chosen file was
    // first imported and that the project copy is passed on, not the incoming file.
    hooks.assignDescriptorSource = [&](const ProjectAssetItem& item, const ProjectAssetItem& source) {
        calls.push_back("assign " + item.name + " <- " + source.path);
    };
    hooks.createDerivedDescriptor = [&](const ProjectAssetItem& item, bool abstract, const ProjectAssetItem& source) {
        calls.push_back("derive " + item.name + (abstract ? " abstract" : " concrete") + " <- " + source.path);
    };
    hooks.replaceLocalProjectAsset = [&](const ProjectAssetItem& asset, const fs::path& file) {
        calls.push_back("replace " + asset.path + " with " + file.filename().string());
    };
    ProjectAssetWrites& writes = model->projectAssetWrites();
    // A sound cannot be the source of a mesh. It is turned down before a hook is called, so calls
    // has no entry for it.
    writes.completeDescriptorSourceSelection(hit, tree, descriptor, "Mesh", false, {});
    EXPECT_EQ(model->status(), "Choose a compatible mesh source");
    writes.completeDescriptorSourceSelection(crate, tree, descriptor, "Mesh", false, {});
    writes.completeNewVariantSourceSelection(crate, tree, descriptor, "Mesh");
    // The numbers follow from the earlier copies: the panel import already stored crate.obj, so
    // the two selections store crate2.obj and crate3.obj.
    EXPECT_EQ(calls, (std::vector<std::string>{"assign Tree.usda <- Assets/Models/crate2.obj",
                                               "derive Tree.usda concrete <- Assets/Models/crate3.obj"}));
}

TEST_F(ProjectAssetWritesTest, AssetPointers) {
    auto model = localModel();
    EditorSelectionSnapshot snapshot;
    snapshot.entityPath = "/World/Box";
    snapshot.entityPaths = {"/World/Box"};
    // The selection names the prim that receives the pointer, and the draft is looked up under the
    // same path below.
    model->session().inspector().setSceneSnapshot(snapshot);
    // The path is copied and not moved into the result, because the name is still taken from it on
    // the next line.
    const auto item = [](std::string path, std::string kind) {
        ProjectAssetItem result;
        result.path = path;
        result.name = fs::path(path).filename().string();
        result.kind = std::move(kind);
        return result;
    };
    UsdComponent material;
    material.type = "Material";
    ComponentProperty texture;
    texture.name = "baseColorTexture";
    texture.kind = "asset:texture";
    // The selected prim carries the property the pointer is written to.
    UsdPrimDetail box;
    box.path = box.entityPath = "/World/Box";
    box.components = {material};
    box.components[0].properties = {texture};
    TextMap<UsdPrimDetail> byPath;
    byPath.emplace(box.path, box);
    // The index has to hold the selected prim with its Material component before the first
    // assignment, so that the property can be found there.
    model->stageStore().setIndex(std::move(byPath), {});

    // The file is already in the project, so it is registered where it lies: the name becomes
    // wood_grain, while the source path keeps its space.
    model->assignProjectAssetPointer(item("Assets/Images/wood grain.png", "Image"), material, texture, "texture");
    ASSERT_EQ(registrations(*model).size(), 1u);
    EXPECT_EQ(registrations(*model)[0], (AssetAtomicOperation{AssetOperationKind::replace, "wood_grain", "texture",
                                                              "../Assets/Images/wood grain.png", ""}));
    // The property is given the path of the registered asset prim, built from its name, and not
    // the path of the file.
    EXPECT_EQ(model->drafts().at("/World/Box").at("Material").at("baseColorTexture"), "/World/TovelAssets/wood_grain");

    // An image offered where a mesh is wanted is refused, although the same property took an image
    // just before.
    model->assignProjectAssetPointer(item("Assets/Images/wood.png", "Image"), material, texture, "mesh");
    EXPECT_EQ(model->status(), "Project asset cannot be assigned here");
    model->assignProjectAssetPointer(item("Assets/Models/tree.obj", "mesh"), material, texture, "mesh");
    EXPECT_EQ(model->status(), "Project asset cannot be assigned here");  // the kind test keeps its case
    // The kind word says File, so here the extension, in capitals, is what makes it a font.
    model->assignProjectAssetPointer(item("Assets/Fonts/Title.OTF", "File"), material, texture, "font");
    EXPECT_EQ(registrations(*model).back().assetKind, "font");
    // The reverse case: the extension is unknown and the kind word Sound decides. The request says
    // audio, but the asset is registered under the kind sound.
    model->assignProjectAssetPointer(item("Assets/Audio/hit.dat", "Sound"), material, texture, "audio");
    EXPECT_EQ(registrations(*model).back().assetKind, "sound");
    // A material class without a binding path is refused too.
    model->assignProjectAssetPointer(item("Materials/Wood.mat", "Material"), material, texture, "material");
    EXPECT_EQ(model->status(), "Project asset cannot be assigned here");
}

}  // namespace
}  // namespace tovel::editor
