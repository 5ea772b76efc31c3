#pragma once

// The project pane's fixed rules as plain functions: the grid's column count
// and the arrow-key moves over it, the class tree's icon moves and family
// bands, the Store's categories, the symbols and tints of folders, assets
// and asset classes, shader model titles, titles of what the browser shows,
// and the search text comparison. No state, no I/O.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QRectF>
#include <QString>

#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/project_pane/project_pane_state.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

inline constexpr double kMinProjectSidebarWidth = 132;
inline constexpr double kMaxProjectSidebarWidth = 280;

double clampedProjectSidebarWidth(double requested);

// The columns the icon grid shows: at least 1, also before the pane is
// measured (width 0) and when the pane is narrower than its sidebar.
int projectAssetGridColumnCount(double paneWidth, double sidebarWidth);

// One arrow-key step over `count` items laid out `columns` to a line. A
// step down from the last full line onto a shorter one lands on the last
// item; every other step that would leave the grid stays put.
int projectAssetFlatMoveTarget(int index, int count, int columns, AssetBrowserNavigationDirection direction);

// The row an arrow key moves to in the class tree's icon blocks: the rows of
// all blocks count as one sequence; none only when there are no rows.
std::optional<std::string> projectAssetInheritanceIconNavigationTargetID(
    const std::vector<ProjectAssetInheritanceIconBlock>& blocks, const std::optional<std::string>& selectedID,
    int columnCount, AssetBrowserNavigationDirection direction);

// One background band per grid line the rectangles of one inheritance
// group cover, top line first; rectangles less than 1 apart vertically
// share a line.
std::vector<QRectF> projectAssetInheritanceGroupBackgroundRects(const std::vector<QRectF>& itemRects,
                                                                double containerWidth, double horizontalInset,
                                                                double verticalInset);

// The Store.
std::string storeCategoryKey(const StoreCatalogItem& item);
// The known category keys the catalogue holds items of, in sidebar order.
std::vector<std::string> storeKindFilterOptions(const std::vector<StoreCatalogItem>& items);
std::string storeCategoryTitle(std::string_view key);
std::string storeCategoryIcon(std::string_view key);
// A Store item kind as the tiles show it ("sound" reads "Audio").
std::string storeKindLabel(std::string_view kind);

// Store items: only scripts, and meshes with a source, can be added.
bool storeItemCanAdd(const StoreCatalogItem& item);
std::string storeAssetIcon(std::string_view kind);

// Symbols are named by identity ("photo", "waveform"); the widgets draw them.
enum class ProjectAssetTint { accent, purple, green, orange, pink, blue, secondary };

std::string projectAssetIcon(std::string_view kind);
ProjectAssetTint projectAssetTint(std::string_view kind);
// A folder's symbol by its name, else by the kind most of `folderAssets`
// have; on a tie the kind met first in `folderAssets` wins.
std::string projectFolderIcon(std::string_view folder, const std::vector<ProjectAssetItem>& folderAssets);
std::string materialShaderModelTitle(std::string_view id);
// Declared after the tints: the Store's kinds have tints of their own.
ProjectAssetTint storeAssetTint(std::string_view kind);

// A name as tiles and rows show it: trimmed, without folder or extension
// ("Crates/crate_01.usda" reads "crate_01"); "Asset" when blank.
std::string assetDisplayName(std::string_view name);
// A project asset's tile and row carry the play button only for an audio
// asset in a format the preview plays: an "Audio" file of another format
// (loop.flac) has none.
bool projectAssetHasAudioButton(const ProjectAssetItem& asset);
// An upload's text: an upload in progress adds its rounded percentage.
std::string projectAssetUploadMessage(const ProjectAssetUploadItem& upload);
// An upload's bar: none once it is over; indeterminate while the server
// processes the file; else its progress as a fraction in 0 ... 1 (a
// progress that is not a number reads 0).
struct ProjectAssetUploadProgressBar {
    bool indeterminate = false;
    double value = 0;
    bool operator==(const ProjectAssetUploadProgressBar&) const = default;
};
std::optional<ProjectAssetUploadProgressBar> projectAssetUploadProgressBar(const ProjectAssetUploadItem& upload);

// An outline class row's badge: "Content" for an asset without a class,
// "Abstract" for an abstract class, "Variant" (drawn in the row's tint) for
// a class with a base; none for a plain class.
struct AssetClassRowBadge {
    std::string text;
    bool tinted = false;
    bool operator==(const AssetClassRowBadge&) const = default;
};
std::optional<AssetClassRowBadge> assetClassRowBadge(const ProjectAssetItem& asset);

// Asset classes: the sidebar's plural title and symbol, and the singular
// title of the creation menu ("Audio" for sound, "Model" for mesh).
std::string projectAssetClassTitle(ProjectAssetClassType type);
std::string projectAssetClassIcon(ProjectAssetClassType type);
std::string projectAssetClassSingularTitle(ProjectAssetClassType type);

// The last path component, or "Project" for the top folder.
std::string projectFolderTitle(std::string_view folder);
std::string projectBrowserTitle(const ProjectBrowserSelection& selection, std::string_view storeKindFilter);

// What the loading view says, or none when the browser shows its content:
// nothing during a seamless switch (the old content stays); while the
// project connects, its transition message or "Opening Project"; while the
// stage refreshes, "Loading stage".
struct ProjectLoadingState {
    bool seamlessTransition = false;
    bool connecting = false;
    bool refreshingStage = false;
    std::string transitionMessage;
};
std::optional<std::string> projectLoadingMessage(const ProjectLoadingState& state);

// A click's selection mode: Shift wins over Ctrl.
HierarchySelectionMode projectSelectionMode(Qt::KeyboardModifiers modifiers);

// Search text: trimmed, NFC, case-folded. An empty folded query is no search.
QString foldedSearchText(std::string_view text);
// A searched field, folded the same way but not trimmed.
QString foldedSearchField(std::string_view field);
bool searchFieldContains(std::string_view field, const QString& foldedQuery);

}  // namespace tovel::editor
