// Opening a project on this machine (no project server): the editor asks
// the edit helper to open the package's scene and moves there only on the
// helper's answer. The queue of the scene being left goes (the edit in
// flight too, and its late answer changes nothing); a helper that fails or
// refuses leaves the editor where it was, loading that scope again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apps/usd_editor/model/tests/scripted_helper_fixture.hpp"

namespace tovel::editor {
namespace {

HostedProject orchard(const std::string& scenePath = "Scenes/Main.usda") {
    HostedProject project;
    project.name = "Orchard";
    project.path = "/work/Orchard.tovelproject/";
    project.scenePath = scenePath;
    project.source = "Local Project Folder";
    return project;
}

// The helper's two ways of not opening the package: it stops, or it refuses;
// `status` begins the line the editor shows then.
struct FailedOpen {
    std::string answer;
    std::string status;
};

std::vector<FailedOpen> failedOpens() {
    return {{"EXIT 9", "Open scene failed: The edit helper stopped before confirming the change"},
            {reply(false, 12, "project not found: /work/Orchard.tovelproject/Scenes/Main.usda"),
             "Open scene rejected: project not found: /work/Orchard.tovelproject/Scenes/Main.usda"}};
}

class LocalProjectOpen : public ScriptedHelperFixture {
protected:
    bool sawStatusStartingWith(const std::string& prefix) const {
        return std::any_of(statuses_.begin(), statuses_.end(),
                           [&](const std::string& status) { return status.rfind(prefix, 0) == 0; });
    }
    // The statuses shown, from the first one equal to `from`; a line written
    // again unchanged is no change the user sees.
    std::vector<std::string> statusesFrom(const std::string& from) const {
        const auto first = std::find(statuses_.begin(), statuses_.end(), from);
        std::vector<std::string> shown(first, statuses_.end());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        return shown;
    }
    std::string firstStatusStartingWith(const std::string& prefix) const {
        const auto found = std::find_if(statuses_.begin(), statuses_.end(),
                                        [&](const std::string& status) { return status.rfind(prefix, 0) == 0; });
        return found != statuses_.end() ? *found : std::string();
    }
    std::filesystem::path gardenFolder() const { return folder_.path() / "Garden.tovelproject"; }
    // A model on a copy of the sample (made once), its stage read by the
    // real inspector, so a reload shows a stage again.
    EditorModel& gardenModel() {
        const auto garden = gardenFolder();
        if (!std::filesystem::exists(garden)) {
            std::filesystem::copy(TOVEL_EDITOR_SAMPLE, garden, std::filesystem::copy_options::recursive);
        }
        EditorConfiguration configuration = this->configuration();
        configuration.inspectorPath = TOVEL_EDITOR_INSPECTOR;
        configuration.projectPath = garden.string();
        configuration.scenePath = (garden / "Scenes/Main.usda").string();
        return model(configuration, stageOf({"/World", "/World/Cube"}));
    }
    std::vector<std::string> refreshedScenes() {
        std::vector<std::string> scenes;
        for (const std::string& line : log_.linesStartingWith("")) {
            const auto begin = line.find("stage refresh begin ");
            const auto scene = line.find(" scene=");
            const auto end = line.find(" remoteStageURL=");
            if (begin == std::string::npos || scene == std::string::npos || end == std::string::npos) continue;
            scenes.push_back(line.substr(scene + 7, end - scene - 7));
        }
        return scenes;
    }
};

TEST_F(LocalProjectOpen, ASwitchOpensThePackagesSceneThroughTheHelperAndMovesOnItsAnswer) {
    const struct {
        std::string scenePath;
        std::string command;  // the line the helper reads
        std::string opened;   // the scene the configuration names afterwards
        std::string fileName;
    } rows[] = {
        {"Scenes/Main.usda", "open-scene\t40\t/work/Orchard.tovelproject/Scenes/Main.usda",
         "/work/Orchard.tovelproject/Scenes/Main.usda", "Main.usda"},
        {"/work/Shared/../Levels/Level.usda", "open-scene\t40\t/work/Levels/Level.usda", "/work/Levels/Level.usda",
         "Level.usda"},
        // A name with a TAB and line breaks cannot split the command line.
        {"Scenes/Odd\tName\r\n.usda", "open-scene\t40\t/work/Orchard.tovelproject/Scenes/Odd Name  .usda",
         "/work/Orchard.tovelproject/Scenes/Odd\tName\r\n.usda", "Odd\tName\r\n.usda"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        std::filesystem::remove(recordFile());
        script({reply(true, 9, "scene opened")});
        EditorModel& editor = model();
        statuses_.clear();
        editor.openHostedProject(orchard(row.scenePath));
        // Nothing names the package before the helper has answered.
        EXPECT_EQ(editor.status(), "Opening " + row.fileName);
        EXPECT_EQ(editor.configuration().projectPath, "/work/Garden");
        EXPECT_TRUE(editor.projectConnectionInFlight());
        ASSERT_TRUE(waitForStatus("Loading " + row.fileName));
        EXPECT_EQ(statusesFrom("Opening Orchard"),
                  (std::vector<std::string>{"Opening Orchard", "Opening " + row.fileName, "Loading " + row.fileName}));
        EXPECT_EQ(commands(), std::vector<std::string>{row.command});
        EXPECT_EQ(editor.configuration().projectPath, "/work/Orchard.tovelproject");
        EXPECT_EQ(editor.configuration().scenePath, row.opened);
        EXPECT_EQ(editor.revision(), 9u);
        EXPECT_FALSE(editor.projectConnectionInFlight());
        EXPECT_EQ(editor.projectTransitionMessage(), "");
        ASSERT_EQ(editor.workspaces().size(), 1u);
        EXPECT_EQ(editor.workspaces().front().id, "main");
        // Its stage loads, from the package's own scene.
        ASSERT_FALSE(refreshedScenes().empty());
        EXPECT_EQ(refreshedScenes().back(), row.opened);
    }
}

TEST_F(LocalProjectOpen, OpeningDropsTheQueueAndTheEditInFlightWhoseLateAnswerChangesNothing) {
    // The edit's answer is held until the open has been asked for.
    const std::string release = (folder_.path() / "release").string();
    script({"AWAIT " + release + "\t" + reply(true, 77, "edit applied"), reply(true, 9, "scene opened")});
    EditorModel& editor = model();
    editor.queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Cube", "Script", "speed", "1"});
    editor.submitNextOperation();
    ASSERT_TRUE(editor.submitInFlight());
    // The stand-in answers in the order it reads: the edit must have reached
    // it before the open, or the open would be handed the edit's answer.
    ASSERT_TRUE(waitUntil([&] { return commands().size() == 1u; }));
    editor.queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Lamp", "Light", "intensity", "3"});
    ASSERT_EQ(editor.pendingOperations().size(), 1u);
    const std::uint64_t epoch = editor.editQueue().submissionEpoch();

    editor.hostedSession().openHostedProjectLocally(orchard());
    EXPECT_FALSE(editor.submitInFlight());
    EXPECT_FALSE(editor.inFlightOperation().has_value());
    EXPECT_TRUE(editor.pendingOperations().empty());
    EXPECT_EQ(editor.editQueue().submissionEpoch(), epoch + 1);
    std::ofstream(release).put('\n');

    ASSERT_TRUE(waitForStatus("Loading Main.usda"));
    // The dropped edit's answer came (the helper answers in order) and was not taken.
    EXPECT_FALSE(log_.linesStartingWith(kStaleEditReplyLog).empty());
    EXPECT_FALSE(sawStatus("edit applied"));
    EXPECT_EQ(editor.revision(), 9u);
    EXPECT_EQ(commands(), (std::vector<std::string>{"component\t40\tset\t/World/Cube\tScript\tspeed\t1",
                                                    "open-scene\t40\t/work/Orchard.tovelproject/Scenes/Main.usda"}));
    EXPECT_EQ(editor.configuration().projectPath, "/work/Orchard.tovelproject");
}

TEST_F(LocalProjectOpen, AFailedOrRefusedOpenLeavesTheEditorWhereItWasAndLoadsItAgain) {
    const std::vector<FailedOpen> rows = failedOpens();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        std::filesystem::remove(recordFile());
        script({row.answer});
        EditorModel& editor = model();
        const std::size_t refreshes = refreshedScenes().size();
        editor.openHostedProject(orchard());
        ASSERT_TRUE(waitUntil([&] { return sawStatusStartingWith(row.status); }));
        EXPECT_EQ(commands().size(), 1u);  // never sent again with a fresh helper
        EXPECT_EQ(editor.configuration().projectPath, "/work/Garden");
        EXPECT_EQ(editor.configuration().scenePath, "/work/Garden/Scenes/Main.usda");
        EXPECT_NE(editor.revision(), 12u);
        EXPECT_FALSE(editor.projectConnectionInFlight());
        EXPECT_FALSE(editor.viewportProjectTransitionInFlight());
        EXPECT_FALSE(editor.preserveViewportDuringTransition());
        EXPECT_EQ(editor.projectTransitionMessage(), "");
        // The switch emptied the workspace list, and nothing came to fill it.
        EXPECT_EQ(editor.projectStore().workspaceCatalogError(), "Vorn could not open that project.");
        // The scope still configured loads again.
        const std::vector<std::string> scenes = refreshedScenes();
        ASSERT_GT(scenes.size(), refreshes);
        EXPECT_EQ(scenes.back(), "/work/Garden/Scenes/Main.usda");
    }
}

// The scope put back loads its stage again into a window the switch had
// emptied; that first stage must not tell of a load over the reason the open
// failed, or the failure ends looking like success. The rest of the reload
// (the stage, the transition's end) still happens.
TEST_F(LocalProjectOpen, TheReasonAFailedOpenGaveStaysOnceThePreviousSceneIsBack) {
    const std::vector<FailedOpen> rows = failedOpens();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        std::filesystem::remove(recordFile());
        script({row.answer});
        EditorModel& editor = gardenModel();
        editor.openHostedProject(orchard());
        ASSERT_TRUE(waitUntil([&] { return sawStatusStartingWith(row.status); }));
        ASSERT_TRUE(waitUntil([&] { return !editor.stage().rootPrims.empty() && !editor.stageRefreshInFlight(); }))
            << editor.status();
        EXPECT_EQ(editor.status(), firstStatusStartingWith(row.status));
        EXPECT_EQ(editor.configuration().projectPath, gardenFolder().string());
        EXPECT_FALSE(editor.projectConnectionInFlight());
        EXPECT_EQ(editor.projectTransitionMessage(), "");
    }
}

// Another switch takes the place of the local one between its start and the
// helper's open (here begun straight on the coordinator as the transition
// starts): nothing is opened, and once the previous scene is back the line
// says why the package did not open, not "Opening ..." as if it still would.
TEST_F(LocalProjectOpen, ALocalSwitchOvertakenBeforeItsOpenSaysWhyOnceThePreviousSceneIsBack) {
    EditorModel& editor = gardenModel();
    SharedScopeSwitchCoordinator* coordinator = editor.sharedScopeSwitch();
    ASSERT_NE(coordinator, nullptr);
    bool overtaken = false;
    QObject::connect(&editor, &EditorModel::transitionStateChanged, &editor, [&] {
        const auto shown = coordinator->visibleScope();
        if (overtaken || !shown || shown->projectRoot.find("Orchard") == std::string::npos) return;
        overtaken = true;
        const SharedClientScope elsewhere{"", "", "/work/Elsewhere.tovelproject",
                                          "/work/Elsewhere.tovelproject/Scenes/Main.usda", "main", ""};
        ASSERT_NE(coordinator->begin(*shown, elsewhere), 0u);
    });
    editor.openHostedProject(orchard());
    ASSERT_TRUE(overtaken);
    const std::string why = "Open project failed: another switch took the place of the one opening Orchard";
    EXPECT_EQ(editor.status(), why);
    ASSERT_TRUE(waitUntil([&] { return !editor.stage().rootPrims.empty() && !editor.stageRefreshInFlight(); }))
        << editor.status();
    EXPECT_EQ(editor.status(), why);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(editor.configuration().projectPath, gardenFolder().string());
    EXPECT_FALSE(editor.projectConnectionInFlight());
    EXPECT_EQ(editor.projectTransitionMessage(), "");
}

}  // namespace
}  // namespace tovel::editor
