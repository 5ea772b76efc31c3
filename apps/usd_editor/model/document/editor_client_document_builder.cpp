#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"

#include <set>

namespace tovel::editor {
namespace {

bool cancelled(const BuildCancellation& cancellation) {
    return cancellation && cancellation->load(std::memory_order_acquire);
}

// A patch costs what changed and a build what there is: past a quarter of
// the prims new, building afresh is the cheaper of the two.
bool sharesMostPrims(const PrimList& before, const PrimList& after) {
    std::size_t added = 0;
    PrimList::compare(before, after, [](const UsdPrimDetail&) {}, [&added](const UsdPrimDetail&) { ++added; });
    return added * 4 <= after.size();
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
    const EditorClientDocumentSnapshot* current = input.published ? input.published.get() : input.base.get();
    const bool bringOver = current != nullptr && (input.published || sharesMostPrims(current->stage.prims, stage.prims));
    if (!bringOver && current != nullptr && input.publishedProjectCurrent) {
        // Its project is the project's (already in order: the build orders
        // it again the same way).
        input.projectAssets = current->projectAssets;
    }
    // A new project (an asset imported, a file changed in the project's
    // folders) is indexed afresh, but the stage's part is still brought over.
    EditorClientDocumentSnapshot snapshot =
        !bringOver                    ? makeSnapshot(std::move(stage), std::move(input.projectAssets))
        : input.publishedProjectCurrent ? withStage(*current, std::move(stage))
                                        : withStageAndProject(*current, std::move(stage), std::move(input.projectAssets));
    if (cancelled(cancellation)) return std::nullopt;
    return snapshot;
}

std::string remoteStageCacheKey(const SharedClientScope& scope) {
    return scope.server + "\n" + scope.project + "\n" + scope.projectRoot + "\n" + scope.scene + "\n" +
           (scope.workspace.empty() ? std::string("main") : scope.workspace) + "\n" + scope.activeLayer;
}

}  // namespace tovel::editor
