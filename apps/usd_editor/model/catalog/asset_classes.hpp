#pragma once

// The asset-class model over the project's asset list, as pure functions:
// where a new class appears in the stage's class catalogue, how a setting is
// inherited along the base chain and shown with a pending edit, the material
// settings' vocabulary and live-preview targets, the class type of an asset
// and the per-type lists, and the inheritance tree the class browser draws
// (rows, parents, descendant counts, collapsing, icon blocks).
//
// Every walk along base identifiers keeps a visited set, so a loop of bases
// in the list ends the walk instead of running forever; tree passes use
// explicit stacks, so no input depth reaches the call stack.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/catalog/optimistic_overlay.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// Catalogue paths.

// "/World/TovelAssets/Classes/" + the location's parts (each a prim name,
// USD layer extensions dropped) + "/" + the default prim name made valid.
std::string projectAssetDescriptorCatalogPath(std::string_view uri, std::string_view defaultPrimName);

// Settings and inheritance.

struct ProjectAssetDescriptorSettingPresentation {
    std::string value;
    bool isOverridden = false;
    bool authoredLocally = false;
    std::string layerName;
    bool operator==(const ProjectAssetDescriptorSettingPresentation&) const = default;
};

// The setting `descriptor` would inherit for `property` if it authored none:
// from the ancestor its own setting names, else along its bases.
std::optional<ProjectAssetDescriptorSetting> inheritedProjectAssetDescriptorSetting(
    const ProjectAssetDescriptorInfo& descriptor, std::string_view property, const std::vector<ProjectAssetItem>& assets);

// What the inspector shows for one setting, a pending edit (`intent`) included.
ProjectAssetDescriptorSettingPresentation projectAssetDescriptorSettingPresentation(
    const ProjectAssetItem& asset, const std::vector<ProjectAssetItem>& assets, std::string_view property,
    std::string_view defaultValue, const std::optional<ProjectAssetDescriptorSettingIntent>& intent);

// Whether `base` may become the base class of `child`: same class type, not
// itself, not already its base, and no loop through the child.
bool projectAssetCanAssignInheritance(const ProjectAssetItem& child, const ProjectAssetItem& base,
                                      const std::vector<ProjectAssetItem>& assets);

// Materials.

std::vector<std::string> materialDescriptorVisibleProperties(std::string_view shaderModel);
std::optional<std::string> materialDescriptorViewportPropertyName(std::string_view key);
std::string materialDescriptorDefaultValue(std::string_view key);
// The concrete materials a live preview of `property` on `asset` reaches,
// sorted by code point.
std::vector<std::string> materialDescriptorViewportTargetPaths(const ProjectAssetItem& asset,
                                                               const std::vector<ProjectAssetItem>& assets,
                                                               std::string_view property);
// A material class that is not abstract: the only asset a binding can name.
bool isConcreteMaterialClass(const ProjectAssetItem& asset);
// The path a binding to the material class `asset` names: its catalogue
// path, else the stage's material of that name; none for other assets and
// abstract classes.
std::optional<std::string> projectAssetMaterialBindingPath(const ProjectAssetItem& asset,
                                                           const std::optional<UsdAsset>& stageAsset);

// Class lists.

std::optional<ProjectAssetClassType> projectAssetClassType(const ProjectAssetItem& asset);
// USD layers in the list that store class descriptors no descriptor was reported for.
std::set<std::string> unresolvedProjectAssetDescriptorLayerPaths(const std::vector<ProjectAssetItem>& assets);
// The assets of `type`: explicit classes first, then inferred files; pending
// creations whose path the catalogue lacks join at the end of their part.
std::vector<ProjectAssetItem> projectAssets(ProjectAssetClassType type, const std::vector<ProjectAssetItem>& catalog,
                                            const std::vector<ProjectAssetItem>& pendingAssets);

// The inheritance tree.

struct ProjectAssetInheritanceRow {
    std::string id;
    std::string title;
    int depth = 0;
    std::optional<ProjectAssetItem> asset;
    bool operator==(const ProjectAssetInheritanceRow&) const = default;
};

struct ProjectAssetInheritanceIconBlock {
    std::string id;
    std::optional<std::string> groupRootID;
    std::vector<ProjectAssetInheritanceRow> rows;
    bool operator==(const ProjectAssetInheritanceIconBlock&) const = default;
};

// `assets` as projectAssets() returns them for `assetType`. The browser
// always passes a type and no type roots; without a type there are no rows,
// and `includesTypeRoots` is not supported (ignored).
std::vector<ProjectAssetInheritanceRow> projectAssetInheritanceRows(const std::vector<ProjectAssetItem>& assets,
                                                                    std::optional<ProjectAssetClassType> assetType,
                                                                    bool includesTypeRoots = false);
std::set<std::string> projectAssetInheritanceParentRowIDs(const std::vector<ProjectAssetInheritanceRow>& rows);
std::map<std::string, int> projectAssetInheritanceDescendantCounts(const std::vector<ProjectAssetInheritanceRow>& rows);
std::vector<ProjectAssetInheritanceRow> visibleProjectAssetInheritanceRows(
    const std::vector<ProjectAssetInheritanceRow>& rows, const std::set<std::string>& collapsedRowIDs);
std::vector<ProjectAssetInheritanceIconBlock> projectAssetInheritanceIconBlocks(
    const std::vector<ProjectAssetInheritanceRow>& rows, const std::set<std::string>& collapsedRowIDs);
std::optional<std::string> projectAssetInheritanceParentRowID(std::string_view id,
                                                              const std::vector<ProjectAssetInheritanceRow>& rows);

}  // namespace tovel::editor
