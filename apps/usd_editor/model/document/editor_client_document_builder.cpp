#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"

#include <set>

namespace tovel::editor {
namespace {

bool cancelled(const BuildCancellation& cancellation) {
    return cancellation && cancellation->load(std::memory_order_acquire);
}

}  // namespace

std::optional<EditorClientDocumentSnapshot> EditorClientDocumentBuilder::build(EditorClientDocumentBuildInput input,
                                                                               const BuildCancellation& cancellation) {
    if (cancelled(cancellation)) return std::nullopt;
    StageInspection stage = input.published ? input.published->stage : std::move(input.stage);
    for (const auto& createdPrims : input.createdPrimIdentities) applyCreatedPrimIdentities(stage, createdPrims);
    std::set<std::string> listed;
    for (const UsdAsset& asset : stage.assets) listed.insert(asset.path);
    for (UsdAsset& pending : input.pendingCreatedAssets) {
        if (!listed.contains(pending.path)) stage.assets.push_back(std::move(pending));
    }
    EditorClientDocumentSnapshot snapshot = input.published && input.publishedProjectCurrent
                                                ? withStage(*input.published, std::move(stage))
                                                : makeSnapshot(std::move(stage), std::move(input.projectAssets));
    if (cancelled(cancellation)) return std::nullopt;
    return snapshot;
}

std::string remoteStageCacheKey(const SharedClientScope& scope) {
    return scope.server + "\n" + scope.project + "\n" + scope.projectRoot + "\n" + scope.scene + "\n" +
           (scope.workspace.empty() ? std::string("main") : scope.workspace) + "\n" + scope.activeLayer;
}

}  // namespace tovel::editor
