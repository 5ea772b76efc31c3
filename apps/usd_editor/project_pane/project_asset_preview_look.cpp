/*
 * Builds the callbacks that draw a project asset without a picture. Views outside the pane get the
 * same drawing because symbols, tints and the painter all come from the pane's own rules.
 */
#include "apps/usd_editor/project_pane/project_asset_preview_look.hpp"

#include <QWidget>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"

namespace tovel::editor {

ProjectAssetPreviews::Look projectAssetPreviewLook(const QWidget& paletteSource) {
    ProjectAssetPreviews::Look look;
    look.symbol = [](const ProjectAssetItem& asset) {
        const std::optional<ProjectAssetClassType> type = projectAssetClassType(asset);
        return type ? projectAssetClassIcon(*type) : projectAssetIcon(asset.kind);
    };
    // Returns a colour for a kind, looked up in the widget's palette on each call, so a theme
    // change needs no new look.
    look.tint = [&paletteSource](const std::string& kind) {
        return projectAssetTintColor(projectAssetTint(kind), paletteSource.palette());
    };
    look.paintSymbol = paintProjectSymbol;
    return look;
}

}  // namespace tovel::editor
