// Project descriptions applied to the stores: the workspaces and the current
// workspace are shown together, once; the project data generation moves on
// when results in flight are dropped; an incomplete catalog asks again.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

using ProjectMetadataControllerTest = ModelFixture;

ProjectResponse describedProject(const char* current, std::vector<const char*> workspaceIds) {
    ProjectResponse response;
    response.id = "p1";
    response.workspace = current;
    std::vector<ProjectWorkspaceSummary> workspaces;
    for (const char* id : workspaceIds) {
        ProjectWorkspaceSummary summary;
        summary.id = id;
        summary.name = id;
        workspaces.push_back(std::move(summary));
    }
    response.workspaces = workspaces;
    return response;
}

TEST_F(ProjectMetadataControllerTest, TheWorkspacesAndTheCurrentOneAreShownTogetherOnce) {
    auto model = makeModel();
    ProjectMetadataController& metadata = model->projectMetadata();
    QSignalSpy presented(&model->workspacePresentation(), &WorkspacePresentationState::snapshotChanged);
    metadata.applyProjectWorkspaceState(describedProject("feature", {"main", "feature"}));
    EXPECT_EQ(presented.count(), 1);
    EXPECT_EQ(model->workspacePresentation().snapshot().currentWorkspace, "feature");
    EXPECT_EQ(model->workspacePresentation().snapshot().workspaces.size(), 2u);
    EXPECT_FALSE(model->workspaceStore().presentationUpdatesSuppressed());
    // A suppression held by the caller is still held afterwards; the
    // description's own republish shows the new pair regardless.
    {
        const auto held = model->suppressWorkspacePresentationUpdates();
        metadata.applyProjectWorkspaceState(describedProject("main", {"main"}));
        EXPECT_TRUE(model->workspaceStore().presentationUpdatesSuppressed());
        EXPECT_EQ(presented.count(), 2);
        model->setCurrentWorkspace("elsewhere");
        EXPECT_EQ(presented.count(), 2);
    }
    // A description of the pair already shown publishes nothing, though the
    // model's current workspace moved meanwhile.
    metadata.applyProjectWorkspaceState(describedProject("main", {"main"}));
    EXPECT_EQ(presented.count(), 2);
    EXPECT_EQ(model->currentWorkspace(), "main");
}

TEST_F(ProjectMetadataControllerTest, ADescriptionWithoutAListGivesItsWorkspaceAlone) {
    const struct {
        const char* workspace;
        const char* id;
        const char* name;
    } rows[] = {
        {"", "main", "Main"},
        {"feature", "feature", "feature"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.workspace);
        auto model = makeModel();
        model->projectStore().setWorkspaceCatalogError("stale");
        ProjectResponse described = describedProject(row.workspace, {});
        model->applyProjectWorkspaceState(described);
        EXPECT_EQ(model->currentWorkspace(), row.id);
        EXPECT_EQ(model->configuration().workspace, row.id);
        ASSERT_EQ(model->workspaces().size(), 1u);
        const ProjectWorkspaceSummary& only = model->workspaces().front();
        EXPECT_EQ(only.id, row.id);
        EXPECT_EQ(only.name, row.name);
        EXPECT_EQ(only.archived, false);
        EXPECT_EQ(only.current, true);
        EXPECT_FALSE(model->workspaceCatalogLoading());
        EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
        // The same with no list key at all.
        described.workspaces.reset();
        model->applyProjectWorkspaceState(described);
        EXPECT_EQ(model->workspaces(), fallbackWorkspaceList(row.id));
    }
}

TEST_F(ProjectMetadataControllerTest, DuringAHistoryPreviewTheEditorStaysInTheWorkspaceItCameFrom) {
    auto model = makeModel();
    model->applyProjectWorkspaceState(describedProject("feature", {"main", "feature"}));
    WorkspaceHistoryPreviewState preview;
    preview.sourceWorkspace = "feature";
    preview.previewWorkspace = "history-preview--feature--r1";
    model->setWorkspaceHistoryPreview(preview);
    QSignalSpy presented(&model->workspacePresentation(), &WorkspacePresentationState::snapshotChanged);

    // The preview's own description names the previewed branch.
    ProjectResponse described = describedProject("history-preview--feature--r1", {"main", "feature", "other"});
    (*described.workspaces)[0].current = true;
    model->applyProjectWorkspaceState(described);
    EXPECT_EQ(model->currentWorkspace(), "feature");
    EXPECT_EQ(model->configuration().workspace, "feature");
    EXPECT_EQ(model->transportWorkspace(), "history-preview--feature--r1");
    ASSERT_EQ(model->workspaces().size(), 3u);
    for (const ProjectWorkspaceSummary& summary : model->workspaces()) {
        EXPECT_EQ(summary.current, summary.id == "feature") << summary.id;
    }
    EXPECT_EQ(presented.count(), 1);
    EXPECT_EQ(model->workspacePresentation().snapshot().currentWorkspace, "feature");
    EXPECT_EQ(model->workspacePresentation().snapshot().workspaces, model->workspaces());

    // Once the preview ends, a description moves the editor again.
    model->setWorkspaceHistoryPreview(std::nullopt);
    model->applyProjectWorkspaceState(describedProject("main", {"main", "feature"}));
    EXPECT_EQ(model->currentWorkspace(), "main");
    EXPECT_EQ(model->configuration().workspace, "main");
}

TEST_F(ProjectMetadataControllerTest, GenerationsAndFollowUpRefreshes) {
    auto model = makeModel();
    ProjectMetadataController& metadata = model->projectMetadata();
    const std::uint64_t generation = metadata.projectDataGeneration();
    metadata.dropResultsInFlight();
    EXPECT_EQ(metadata.projectDataGeneration(), generation + 1);
    // A parked project result of the older generation is left out of a commit.
    model->beginSeamlessWorkspaceTransition();
    RetainedWorkspaceProjectRefresh parked;
    parked.project = describedProject("feature", {"main", "feature"});
    parked.generation = generation;
    model->retainWorkspaceProjectRefresh(parked);
    model->refresh(true, std::nullopt, RemoteStageResponse{});
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    ASSERT_TRUE(applied.wait(60000));
    EXPECT_EQ(model->currentWorkspace(), "main");

    ProjectResponse incomplete = describedProject("main", {"main"});
    incomplete.assetCatalogComplete = false;
    const std::size_t before = metadata.projectMetadataRefreshDelays().size();
    metadata.applyRemoteProjectResponse(incomplete);
    ASSERT_EQ(metadata.projectMetadataRefreshDelays().size(), before + 1);
    EXPECT_EQ(metadata.projectMetadataRefreshDelays().back(), 250'000'000u);
    // A local project answers the follow-up from its folder at once.
    EXPECT_FALSE(model->projectAssetCatalogLoading());

    // A hosted one keeps loading and asks the server again after 0.25 s.
    EditorConfiguration configuration = this->configuration();
    configuration.projectServerURL = "http://127.0.0.1:9";
    auto hosted = makeModel(configuration);
    hosted->applyRemoteProjectResponse(incomplete);
    EXPECT_TRUE(hosted->projectAssetCatalogLoading());
    const auto requests = [&] { return log_.linesStartingWith("Vorn project timing: project metadata request").size(); };
    scheduler_.advance(249'999'999);
    EXPECT_EQ(requests(), 0u);
    scheduler_.advance(1);
    EXPECT_EQ(requests(), 1u);
}

TEST_F(ProjectMetadataControllerTest, CatalogsStartLoadingAndALocalProjectStopsAtItsFirstReload) {
    const struct {
        const char* serverURL;
        bool workspacesLoading;
        bool assetsLoadingAfterReload;
    } rows[] = {
        {"", false, false},  // local: one workspace, the asset list is whole at once
        {"http://127.0.0.1:1", true, true},  // the server's answer decides
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.serverURL);
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = row.serverURL;
        auto model = makeModel(configuration);
        EXPECT_TRUE(model->projectAssetCatalogLoading());
        EXPECT_EQ(model->workspaceCatalogLoading(), row.workspacesLoading);
        model->refresh(false);
        EXPECT_EQ(model->projectAssetCatalogLoading(), row.assetsLoadingAfterReload);
    }
}

}  // namespace
}  // namespace tovel::editor
