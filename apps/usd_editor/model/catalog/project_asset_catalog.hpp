#pragma once

// Merging the project asset list from its three sources (server catalog
// pages, assets the stage reports while it is read, assets created here and
// not yet listed) and remembering the last merged catalog per scope. An
// asset's identity is its path; every merge keeps the order of the list it
// merges into and appends new paths at its end. Where a list repeats a path,
// the first occurrence is the one the merges address.

#include <map>
#include <string>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

std::vector<ProjectAssetItem> projectAssetsPreservingKnownSourceIdentity(std::vector<ProjectAssetItem> incoming,
                                                                         const std::vector<ProjectAssetItem>& previous);
std::vector<ProjectAssetItem> projectAssetsMergingCatalogRows(const std::vector<ProjectAssetItem>& rows,
                                                              std::vector<ProjectAssetItem> existing);
std::vector<ProjectAssetItem> projectAssetsMergingProgressiveStageAssets(const std::vector<ProjectAssetItem>& incoming,
                                                                         std::vector<ProjectAssetItem> existing);
std::vector<ProjectAssetItem> projectAssetsOverlayingPendingCreations(const std::vector<ProjectAssetItem>& pending,
                                                                      std::vector<ProjectAssetItem> catalog);
bool projectAssetAuthoritativelyConfirmsPendingCreation(const ProjectAssetItem& pending,
                                                        const ProjectAssetItem& authoritative);

struct ProjectAssetCatalogReconciliation {
    std::vector<ProjectAssetItem> assets;
};

// The last merged catalog of at most 12 scopes (server|project|workspace).
class ProjectAssetCatalogStore {
public:
    static constexpr std::size_t kMaxScopes = 12;

    ProjectAssetCatalogReconciliation reconcile(const std::string& scopeKey, const std::string& headKey,
                                                const std::vector<ProjectAssetItem>& incoming, bool complete);
    void removeAll();
    const std::vector<std::string>& recentScopeKeys() const { return recentScopeKeys_; }

private:
    struct ScopeCatalog {
        std::string headKey;
        std::vector<ProjectAssetItem> assets;
    };
    void remember(ScopeCatalog catalog, const std::string& scopeKey);

    std::map<std::string, ScopeCatalog> catalogs_;
    std::vector<std::string> recentScopeKeys_;
};

}  // namespace tovel::editor
