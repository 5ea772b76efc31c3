// Structural edits end to end with real children only: the project server
// on a free loopback port over a copy of the Garden sample, the real edit
// client as the warm helper and the real stage inspector for refreshes. After
// each step the saved scene, the revision and the local stage mirror agree.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/usd_editor/model/tests/prim_tables.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/edits_fixture.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "libs/base/project_server_flush.hpp"

namespace tovel::editor {
namespace {

const std::string kEditClient = TOVEL_EDITOR_EDIT_CLIENT;
const std::string kProjectServer = TOVEL_EDITOR_PROJECT_SERVER;
const std::string kInspector = TOVEL_EDITOR_INSPECTOR;
const std::string kSample = TOVEL_EDITOR_SAMPLE;
constexpr int kWaitCap = 60'000;

class StructuralEditsEndToEnd : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        project_ = folder_.path() / "Garden.tovelproject";
        std::filesystem::copy(kSample, project_, std::filesystem::copy_options::recursive);
        // The server's background saves are held off: a logged edit reaches
        // the files only when a reader has the server write them.
        ::setenv("TOVEL_EDIT_LOG_SAVE_DELAY_MS", "86400000", 1);
        RunningProjectServer server = startProjectServer(kProjectServer, project_, folder_.path());
        ::unsetenv("TOVEL_EDIT_LOG_SAVE_DELAY_MS");
        server_ = std::move(server.process);
        address_ = server.address;
        ASSERT_FALSE(address_.empty()) << server_->standardError();

        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = "";
        configuration.remoteStageURL = "";
        configuration.projectPath = project_.string();
        configuration.scenePath = (project_ / "Scenes" / "Main.usda").string();
        configuration.address = address_;
        configuration.editClientPath = kEditClient;
        configuration.inspectorPath = kInspector;
        configuration.projectTimingEnabled = false;
        model_ = makeModel(configuration);
        QObject::connect(model_.get(), &EditorModel::statusChanged, [this] { statuses_.push_back(model_->status()); });
        model_->setPrimRenamePrompt([this](const std::string&, auto completion) { completion(renameAnswer_); });
        reload();
    }
    void TearDown() override {
        model_.reset();
        if (server_) server_->stop();
    }

    // A full refresh, then the stage index that follows it.
    void reload() {
        QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
        model_->refresh(true, false);
        ASSERT_TRUE(applied.wait(kWaitCap)) << model_->status();
        settleIndex();
    }
    void settleIndex() {
        indexPrimsOf(model_->stageStore(), model_->stage().prims);
    }
    bool settled() {
        return QTest::qWaitFor(
            [&] {
                return !model_->submitInFlight() && model_->pendingOperations().empty() &&
                       !model_->viewportGizmoCommitInFlight() && model_->pendingViewportGizmoOperations().empty();
            },
            kWaitCap);
    }
    // Every layer the server saved in the project copy, one after another,
    // read as any reader of the folder does: the server writes its logged
    // edits first (unless `flushFirst` is false: the files as they are).
    std::string savedScene(bool flushFirst = true) const {
        if (flushFirst) {
            EXPECT_EQ(flush_project_files(project_), "");
        }
        std::stringstream text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(project_)) {
            if (entry.path().extension() != ".usda") continue;
            std::ifstream in(entry.path());
            text << "# " << entry.path().string() << "\n" << in.rdbuf();
        }
        return text.str();
    }
    bool mirrorHolds(const std::string& path) const {
        const auto& prims = model_->stage().prims;
        return std::any_of(prims.begin(), prims.end(), [&](const UsdPrimDetail& d) { return d.path == path; });
    }
    bool sawStatusStartingWith(const std::string& prefix) const {
        return std::any_of(statuses_.begin(), statuses_.end(),
                           [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }

    std::filesystem::path project_;
    std::unique_ptr<ChildProcess> server_;
    std::string address_;
    std::unique_ptr<EditorModel> model_;
    std::vector<std::string> statuses_;
    std::optional<std::string> renameAnswer_;
};

TEST_F(StructuralEditsEndToEnd, DuplicateRenameMoveDeleteInstanceAndGizmo) {
    EditorModel& editor = *model_;
    ASSERT_TRUE(mirrorHolds("/World/Crate")) << editor.status();

    // Two duplicates before any refresh: the second name skips the first.
    std::uint64_t revision = editor.revision();
    editor.duplicatePrim("/World/Crate");
    editor.duplicatePrim("/World/Crate");
    EXPECT_TRUE(mirrorHolds("/World/Crate_1"));
    EXPECT_TRUE(mirrorHolds("/World/Crate_2"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sawStatusStartingWith("Live edit")) << editor.status();
    EXPECT_GT(editor.revision(), revision);
    EXPECT_NE(savedScene().find("\"Crate_1\""), std::string::npos);
    EXPECT_NE(savedScene().find("\"Crate_2\""), std::string::npos);
    reload();
    EXPECT_TRUE(mirrorHolds("/World/Crate_1"));
    EXPECT_TRUE(mirrorHolds("/World/Crate_2"));

    // A name outside ASCII shows under the very path the server saves.
    revision = editor.revision();
    renameAnswer_ = "Kiste \xc3\xa4";
    editor.renamePrim("/World/Crate_2");
    EXPECT_TRUE(mirrorHolds("/World/Kiste___"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sawStatusStartingWith("Live edit")) << editor.status();
    EXPECT_GT(editor.revision(), revision);
    EXPECT_NE(savedScene().find("\"Kiste___\""), std::string::npos);
    reload();
    EXPECT_TRUE(mirrorHolds("/World/Kiste___"));
    EXPECT_FALSE(mirrorHolds("/World/Crate_2"));

    // Move Crate_1 under Kiste___, then delete it.
    editor.reparentPrims({"/World/Crate_1"}, "/World/Kiste___");
    EXPECT_TRUE(mirrorHolds("/World/Kiste___/Crate_1"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sawStatusStartingWith("Live edit")) << editor.status();
    reload();
    EXPECT_TRUE(mirrorHolds("/World/Kiste___/Crate_1"));
    EXPECT_FALSE(mirrorHolds("/World/Crate_1"));

    editor.deletePrim("/World/Kiste___/Crate_1");
    EXPECT_FALSE(mirrorHolds("/World/Kiste___/Crate_1"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sawStatusStartingWith("Live edit")) << editor.status();
    reload();
    EXPECT_FALSE(mirrorHolds("/World/Kiste___/Crate_1"));
    EXPECT_EQ(savedScene().find("Crate_1"), std::string::npos);

    // The server refuses instancing on the Spinner: the override goes with
    // the reload that follows the rejection.
    editor.setPrimInstanceable("/World/Spinner", true);
    EXPECT_TRUE(editor.prim("/World/Spinner") != nullptr);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawStatusStartingWith("Live edit rejected: "); }, kWaitCap))
        << editor.status();
    reload();
    const UsdPrimDetail* spinner = nullptr;
    for (const UsdPrimDetail& detail : editor.stage().prims) {
        if (detail.path == "/World/Spinner") spinner = &detail;
    }
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->instanceable.value_or(false));
    EXPECT_TRUE(editor.optimisticOverlay().instanceableOverrides.empty());
    EXPECT_EQ(std::count(spinner->badges.begin(), spinner->badges.end(), "instance"), 0);

    // A gizmo commit saves the translation.
    revision = editor.revision();
    editor.handleViewportTransformCommit("/World/Kiste___", "translation", {2, 0.5, -3}, "drag", true, false);
    scheduler_.advance(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.status() == "Updated" || sawStatusStartingWith("Gizmo"); },
                                kWaitCap));
    EXPECT_EQ(editor.status(), "Updated");
    EXPECT_GT(editor.revision(), revision);
    // A value edit is acknowledged through the server's log: the files lack
    // it until a reader asks. The editor's own read of the files asks.
    EXPECT_EQ(savedScene(false).find("(2, 0.5, -3)"), std::string::npos);
    reload();
    const auto& prims = editor.stage().prims;
    const auto moved = std::find_if(prims.begin(), prims.end(),
                                    [](const UsdPrimDetail& detail) { return detail.path == "/World/Kiste___"; });
    ASSERT_NE(moved, prims.end());
    EXPECT_TRUE(std::any_of(moved->attributes.begin(), moved->attributes.end(), [](const UsdAttribute& attribute) {
        return attribute.name == "xformOp:translate" && attribute.value.find("0.5") != std::string::npos &&
               attribute.value.find("-3") != std::string::npos;
    })) << "the refresh read the file before the server wrote the edit";
    EXPECT_NE(savedScene(false).find("(2, 0.5, -3)"), std::string::npos) << savedScene(false);
}

}  // namespace
}  // namespace tovel::editor
