#pragma once

// What the project pane shows and how: the value types of the pane (the
// browser selection, the view mode, the search scope) and the pane's own
// state, one value per window. The pane's rules read it and the pane's
// widgets write it; nothing here outlives the window.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// Cases in picker order; the raw value is the identity, read back exactly
// ("All" is no scope).
enum class ProjectSearchScope { all, project, store };
enum class ProjectViewMode { icon, list };
inline constexpr std::array<ProjectSearchScope, 3> kAllProjectSearchScopes{
    ProjectSearchScope::all, ProjectSearchScope::project, ProjectSearchScope::store};
inline constexpr std::array<ProjectViewMode, 2> kAllProjectViewModes{ProjectViewMode::icon, ProjectViewMode::list};

constexpr std::string_view rawValue(ProjectSearchScope scope) {
    switch (scope) {
    case ProjectSearchScope::all: return "all";
    case ProjectSearchScope::project: return "project";
    case ProjectSearchScope::store: return "store";
    }
    return {};
}

constexpr std::string_view rawValue(ProjectViewMode mode) { return mode == ProjectViewMode::icon ? "icon" : "list"; }

template <class Case, std::size_t N>
constexpr std::optional<Case> paneCaseFromRaw(const std::array<Case, N>& cases, std::string_view text) {
    for (const Case value : cases) {
        if (rawValue(value) == text) return value;
    }
    return std::nullopt;
}
constexpr std::optional<ProjectSearchScope> projectSearchScopeFromRaw(std::string_view text) {
    return paneCaseFromRaw(kAllProjectSearchScopes, text);
}
constexpr std::optional<ProjectViewMode> projectViewModeFromRaw(std::string_view text) {
    return paneCaseFromRaw(kAllProjectViewModes, text);
}

// What the browser area shows: the class tree of one asset type, the assets
// of one folder (a path as the snapshot lists it; "" is the project's top),
// the stage's reusable materials, or the Store.
struct ProjectBrowserSelection {
    enum class Kind { assetType, folder, materials, store };
    Kind kind = Kind::assetType;
    ProjectAssetClassType assetType = ProjectAssetClassType::prefab;
    std::string folder;

    static ProjectBrowserSelection forAssetType(ProjectAssetClassType type) { return {Kind::assetType, type, {}}; }
    static ProjectBrowserSelection forFolder(std::string path) {
        return {Kind::folder, ProjectAssetClassType::prefab, std::move(path)};
    }
    static ProjectBrowserSelection materials() { return {Kind::materials, ProjectAssetClassType::prefab, {}}; }
    static ProjectBrowserSelection store() { return {Kind::store, ProjectAssetClassType::prefab, {}}; }

    // Payloads count only for the cases that carry one.
    bool operator==(const ProjectBrowserSelection& other) const {
        if (kind != other.kind) return false;
        if (kind == Kind::assetType) return assetType == other.assetType;
        if (kind == Kind::folder) return folder == other.folder;
        return true;
    }
};

struct MaterialShaderModelOption {
    std::string_view id;
    std::string_view title;
};
// The shader models the material inspector offers, in this order.
inline constexpr MaterialShaderModelOption kMaterialShaderModelOptions[] = {
    {"pbr", "PBR"}, {"lit", "Lit"}, {"unlit", "Unlit"}};

struct ProjectPaneState {
    ProjectBrowserSelection projectBrowserSelection;
    std::string projectSearchQuery;
    ProjectSearchScope projectSearchScope = ProjectSearchScope::all;
    // A Store category key; "" shows every category.
    std::string storeKindFilter;
    double projectSidebarWidth = 172;
    // 0 until the pane has been measured.
    double projectPaneWidth = 0;
    ProjectViewMode projectViewMode = ProjectViewMode::icon;
    std::optional<double> projectSidebarDragStartWidth;
    std::optional<double> projectSidebarDragStartLocationX;
    bool projectDropTargeted = false;

    // The class tree's disclosure: every parent starts collapsed, and so does
    // a row that becomes a parent later; known parents keep the user's choice.
    std::set<std::string> collapsedAssetClassRowIDs;
    std::set<std::string> knownAssetClassParentRowIDs;
    bool didInitializeAssetClassDisclosureState = false;

    // The browser's multi-selection on top of the model's one selected
    // asset; it counts only while it holds that asset.
    std::vector<ProjectAssetSelection> projectAssetSelections;
    std::optional<ProjectAssetSelection> projectAssetSelectionAnchor;
    // The item a keyboard move went to, for the view to scroll to.
    std::optional<ProjectAssetSelection> projectSelectionReveal;
};

}  // namespace tovel::editor
