// The asset operations the project pane already offers (its creation menu
// and its class drops) whose work is not built yet. Each is a named member
// that does nothing, so the pane's menus and drops are wired to the names
// the finished operations will keep.

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

void EditorModel::createAbstractAssetClass(ProjectAssetClassType) {}

void EditorModel::createProjectBrowserMaterialAsset() {}

void EditorModel::newUsdFile() {}

void EditorModel::openUsdAsset(const ProjectAssetItem&) {}

void EditorModel::setDescriptorBase(const ProjectAssetItem&, const std::optional<ProjectAssetItem>&) {}

}  // namespace tovel::editor
