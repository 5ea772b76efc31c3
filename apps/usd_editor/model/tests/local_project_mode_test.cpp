// Local mode on the model: with no project server the project menu's create
// runs the real project tool off the GUI thread and opens the new package's
// scene through the edit helper (a recording stand-in here), the list is the
// scan of the local projects folder, and delete is confined (the open
// project and a link are refused, a real package goes).

#include <gtest/gtest.h>

#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QTest>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitCap = 60000;  // a cap on waiting for the tool, never a margin

class LocalProjectMode : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // The local projects folder is under the working folder.
        previous_ = fs::current_path();
        fs::current_path(folder_.path());
        record_ = (folder_.path() / "helper-record.txt").string();
        ::setenv("EDITOR_STANDIN_RECORD", record_.c_str(), 1);
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
    }
    void TearDown() override {
        ::unsetenv("EDITOR_STANDIN_RECORD");
        fs::current_path(previous_);
    }
    std::unique_ptr<EditorModel> localModel() {
        EditorConfiguration local = configuration();
        local.projectToolPath = TOVEL_PROJECT_TOOL;
        local.templateScenePath = TOVEL_TEMPLATE_SCENE;
        local.editClientPath = TOVEL_EDITOR_HELPER_STANDIN;
        return tracked(makeModel(local));
    }
    // Every status the model shows is kept.
    std::unique_ptr<EditorModel> tracked(std::unique_ptr<EditorModel> model) {
        QObject::connect(model.get(), &EditorModel::statusChanged, model.get(),
                         [this, raw = model.get()] { statuses_.push_back(raw->status()); });
        return model;
    }
    // Created, and its scene's open answered by the helper (or the create failed).
    ::testing::AssertionResult create(EditorModel& model, const std::string& name) {
        const std::size_t before = statuses_.size();
        model.hostedSession().createHostedProject(name);
        // The call comes back with the tool still to finish its work.
        if (!model.hostedSession().operationInFlight()) return ::testing::AssertionFailure() << "not in flight";
        if (!QTest::qWaitFor([&] { return !model.hostedSession().operationInFlight(); }, kWaitCap)) {
            return ::testing::AssertionFailure() << "the tool never finished: " << model.status();
        }
        const auto settled = [&] {
            return std::any_of(statuses_.begin() + static_cast<std::ptrdiff_t>(before), statuses_.end(),
                               [](const std::string& status) {
                                   return status.rfind("Loading ", 0) == 0 || status.rfind("Open scene ", 0) == 0 ||
                                          status.rfind("Create project failed: ", 0) == 0;
                               });
        };
        if (!QTest::qWaitFor(settled, kWaitCap)) {
            return ::testing::AssertionFailure() << "the open never ended: " << model.status();
        }
        return ::testing::AssertionSuccess();
    }
    // The commands the helpers read, pings left out.
    std::vector<std::string> helperCommands() const {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("line:", 0) == 0 && line != "line:ping" && line != "line:quit") lines.push_back(line.substr(5));
        }
        return lines;
    }
    bool showed(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }
    const HostedProject* listed(EditorModel& model, const std::string& name) {
        for (const HostedProject& project : model.hostedProjects()) {
            if (project.name == name) return &project;
        }
        return nullptr;
    }
    fs::path previous_;
    std::string record_;
    std::vector<std::string> statuses_;
};

TEST_F(LocalProjectMode, CreateOpensTheNewPackageAndDeleteIsConfined) {
    auto model = localModel();
    const fs::path root = fs::current_path() / ".derived" / "projects";
    ASSERT_TRUE(create(*model, "  Orchard "));
    const fs::path orchard = root / "Orchard.tovelproject";
    ASSERT_TRUE(fs::is_regular_file(orchard / "project.json")) << model->status();
    // The helper was asked to open the new scene, and its answer moved the
    // editor there: the transition is over, the package's one workspace is
    // listed and its stage loads.
    EXPECT_TRUE(showed("Creating Orchard"));
    EXPECT_TRUE(showed("Opening Main.usda"));
    const std::vector<std::string> commands = helperCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().rfind("open-scene\t", 0), 0u) << commands.back();
    EXPECT_NE(commands.back().find("\t" + (orchard / "Scenes" / "Main.usda").string()), std::string::npos)
        << commands.back();
    EXPECT_EQ(model->configuration().projectPath, orchard.string());
    EXPECT_EQ(model->configuration().scenePath, (orchard / "Scenes" / "Main.usda").string());
    EXPECT_TRUE(showed("Loading Main.usda"));
    EXPECT_FALSE(model->projectConnectionInFlight());
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_EQ(model->workspaces().front().id, "main");
    EXPECT_FALSE(model->projectStore().workspaceCatalogLoading());

    ASSERT_TRUE(create(*model, "Plum"));
    const fs::path plum = root / "Plum.tovelproject";
    EXPECT_EQ(model->configuration().projectPath, plum.string());
    // The list was scanned again on entering Plum.
    ASSERT_NE(listed(*model, "Orchard"), nullptr);
    ASSERT_NE(listed(*model, "Plum"), nullptr);
    EXPECT_TRUE(listed(*model, "Plum")->isCurrent);

    // A link named like a package in the projects folder is refused, and the package it names stays.
    fs::create_directory_symlink(orchard, root / "Link.tovelproject");
    HostedProject link = *listed(*model, "Orchard");
    link.path = (root / "Link.tovelproject").string();
    model->deleteHostedProject(link);
    EXPECT_EQ(model->status(), "Delete project failed: the project is a link");
    EXPECT_TRUE(fs::exists(orchard / "project.json"));

    const HostedProject open = *listed(*model, "Plum");
    model->deleteHostedProject(open);
    EXPECT_EQ(model->status(), "Open another project before deleting Plum");
    EXPECT_TRUE(fs::exists(plum));

    model->deleteHostedProject(*listed(*model, "Orchard"));
    EXPECT_EQ(model->status(), "Deleted Orchard");
    EXPECT_FALSE(fs::exists(orchard));
    EXPECT_EQ(listed(*model, "Orchard"), nullptr);

    // The proposed "Untitled", taken as it stands, makes that project; the
    // next new project is then proposed another name.
    model->newProject();
    ASSERT_EQ(model->projectBrowser().newHostedProjectName(), "Untitled");
    ASSERT_TRUE(create(*model, model->projectBrowser().newHostedProjectName()));
    EXPECT_TRUE(fs::is_directory(root / "Untitled.tovelproject"));
    model->newProject();
    EXPECT_EQ(model->projectBrowser().newHostedProjectName(), "Untitled 2");
}

// A second create while the first one's tool runs is refused, and says so
// as any second connection does; the first one goes on to open its package.
TEST_F(LocalProjectMode, ASecondCreateWhileOneRunsSaysSoAndTheFirstOpens) {
    auto model = localModel();
    const fs::path root = fs::current_path() / ".derived" / "projects";
    model->hostedSession().createHostedProject("Orchard");
    ASSERT_TRUE(model->hostedSession().operationInFlight());
    model->hostedSession().createHostedProject("Plum");
    EXPECT_EQ(model->status(), "Already opening a project");
    EXPECT_TRUE(model->projectConnectionInFlight());
    ASSERT_TRUE(QTest::qWaitFor([&] { return showed("Loading Main.usda"); }, kWaitCap)) << model->status();
    EXPECT_EQ(model->configuration().projectPath, (root / "Orchard.tovelproject").string());
    EXPECT_FALSE(fs::exists(root / "Plum.tovelproject"));
    EXPECT_FALSE(model->projectConnectionInFlight());
}

TEST_F(LocalProjectMode, AFailingToolSaysWhyAndOpensNothing) {
    EditorConfiguration local = configuration();
    local.projectToolPath = "/nonexistent/tovel_project_tool";
    local.templateScenePath = TOVEL_TEMPLATE_SCENE;
    auto model = tracked(makeModel(local));
    const std::string before = model->configuration().projectPath;
    ASSERT_TRUE(create(*model, "Orchard"));
    EXPECT_EQ(model->status().rfind("Create project failed: ", 0), 0u) << model->status();
    EXPECT_EQ(model->configuration().projectPath, before);
    EXPECT_FALSE(model->stageRefreshInFlight());
    EXPECT_FALSE(model->viewportProjectTransitionInFlight());
    EXPECT_EQ(model->projectTransitionMessage(), "");
}

}  // namespace
}  // namespace tovel::editor
