/*
 * Asset lists are merged by path through a temporary index from path to position, and the store
 * picks the merge that fits each incoming list. In reconcile, items first regain a source identity
 * the scope already knew; then a partial list only adds to the remembered one, a complete list for
 * the same head overwrites matching rows, and a complete list for another head replaces
 * everything. The result is remembered under its scope, which also makes that scope the most
 * recent one.
 */
#include "apps/usd_editor/model/catalog/project_asset_catalog.hpp"

#include <algorithm>
#include <unordered_map>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// Blank text and "0" both count as unknown, also with whitespace around them; "00" would count as
// known.
bool knownGeneration(const std::optional<std::string>& generation) {
    if (!generation) return false;
    const std::string_view trimmed = trimmedWhitespace(*generation);
    return !trimmed.empty() && trimmed != "0";
}

bool knownHash(const std::optional<std::uint64_t>& hash) { return hash && *hash != 0; }

// Position of each path in `items`; a repeated path keeps its first position.
std::unordered_map<std::string, std::size_t> positions(const std::vector<ProjectAssetItem>& items) {
    std::unordered_map<std::string, std::size_t> byPath;
    byPath.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) byPath.try_emplace(items[i].path, i);
    return byPath;
}

}  // namespace

std::vector<ProjectAssetItem> projectAssetsPreservingKnownSourceIdentity(std::vector<ProjectAssetItem> incoming,
                                                                         const std::vector<ProjectAssetItem>& previous) {
    const auto byPath = positions(previous);
    for (auto& item : incoming) {
        item.folder = canonicalProjectAssetFolder(item.path, item.folder);
        // Either identity is enough to leave the item's own values alone, so an old generation is
        // never paired with a newly reported hash. The folder above is made canonical in both
        // cases.
        if (knownGeneration(item.sourceGeneration) || knownHash(item.contentHash)) continue;
        const auto found = byPath.find(item.path);
        if (found == byPath.end()) continue;
        const ProjectAssetItem& old = previous[found->second];
        // The generation takes precedence: the old hash is carried over only when the old item has
        // no known generation.
        if (knownGeneration(old.sourceGeneration)) {
            item.sourceGeneration = std::string(trimmedWhitespace(*old.sourceGeneration));
        } else if (knownHash(old.contentHash)) {
            item.contentHash = old.contentHash;
        }
    }
    return incoming;
}

std::vector<ProjectAssetItem> projectAssetsMergingCatalogRows(const std::vector<ProjectAssetItem>& rows,
                                                              std::vector<ProjectAssetItem> existing) {
    auto byPath = positions(existing);
    for (const auto& row : rows) {
        if (const auto found = byPath.find(row.path); found != byPath.end()) {
            existing[found->second] = row;
        } else {
            // Indexing the appended row lets a later row with the same path overwrite it instead
            // of adding a duplicate. Positions stay valid because the list only grows at its end.
            byPath.emplace(row.path, existing.size());
            existing.push_back(row);
        }
    }
    return existing;
}

std::vector<ProjectAssetItem> projectAssetsMergingProgressiveStageAssets(const std::vector<ProjectAssetItem>& incoming,
                                                                         std::vector<ProjectAssetItem> existing) {
    auto byPath = positions(existing);
    for (const auto& item : incoming) {
        if (const auto found = byPath.find(item.path); found != byPath.end()) {
            // For a listed path only bounds and the runtime id are taken, and only where the
            // incoming item has them. Its other fields, source identity included, keep their
            // listed values.
            ProjectAssetItem& known = existing[found->second];
            if (item.boundsCenter) known.boundsCenter = item.boundsCenter;
            if (item.boundsDimensions) known.boundsDimensions = item.boundsDimensions;
            if (item.runtimeAssetId) known.runtimeAssetId = item.runtimeAssetId;
        } else {
            byPath.emplace(item.path, existing.size());
            existing.push_back(item);
        }
    }
    return existing;
}

std::vector<ProjectAssetItem> projectAssetsOverlayingPendingCreations(const std::vector<ProjectAssetItem>& pending,
                                                                      std::vector<ProjectAssetItem> catalog) {
    auto byPath = positions(catalog);
    for (const auto& item : pending) {
        if (const auto found = byPath.find(item.path); found != byPath.end()) {
            ProjectAssetItem& listed = catalog[found->second];
            // A listed item gives way, as a whole, only when the pending one brings a descriptor
            // it lacks; otherwise the catalog's item stands.
            if (item.descriptor && !listed.descriptor) listed = item;
        } else {
            byPath.emplace(item.path, catalog.size());
            catalog.push_back(item);
        }
    }
    return catalog;
}

bool projectAssetAuthoritativelyConfirmsPendingCreation(const ProjectAssetItem& pending,
                                                        const ProjectAssetItem& authoritative) {
    if (pending.path != authoritative.path) return false;
    // A pending item with a descriptor is not confirmed by its path alone, since the file may be
    // listed before its descriptor is.
    return !pending.descriptor || authoritative.descriptor.has_value();
}

void ProjectAssetCatalogStore::remember(ScopeCatalog catalog, const std::string& scopeKey) {
    catalogs_.insert_or_assign(scopeKey, std::move(catalog));
    // The key leaves the list before the size check, so updating a remembered scope among 12
    // evicts nothing. A thirteenth scope evicts the front one, the least recently remembered. The
    // map and the list must hold the same keys.
    std::erase(recentScopeKeys_, scopeKey);
    if (recentScopeKeys_.size() >= kMaxScopes) {
        catalogs_.erase(recentScopeKeys_.front());
        recentScopeKeys_.erase(recentScopeKeys_.begin());
    }
    recentScopeKeys_.push_back(scopeKey);
}

ProjectAssetCatalogReconciliation ProjectAssetCatalogStore::reconcile(const std::string& scopeKey,
                                                                      const std::string& headKey,
                                                                      const std::vector<ProjectAssetItem>& incoming,
                                                                      bool complete) {
    const auto remembered = catalogs_.find(scopeKey);
    const std::vector<ProjectAssetItem> empty;
    const auto identified =
        projectAssetsPreservingKnownSourceIdentity(incoming, remembered != catalogs_.end() ? remembered->second.assets : empty);
    if (remembered != catalogs_.end()) {
        const std::string previousHead = remembered->second.headKey;
        // A partial list says nothing about removed assets, so none are dropped, and the old head
        // stays because the list does not establish a new one.
        if (!complete) {
            auto merged = projectAssetsMergingProgressiveStageAssets(identified, remembered->second.assets);
            remember({previousHead, merged}, scopeKey);
            return {std::move(merged)};
        }
        // Complete lists under one head add up: rows for a and b, then for b and c, leave a, b, c
        // with the later b. Two empty heads do not count as the same head.
        if (!headKey.empty() && headKey == previousHead) {
            auto merged = projectAssetsMergingCatalogRows(identified, remembered->second.assets);
            remember({previousHead, merged}, scopeKey);
            return {std::move(merged)};
        }
        // Under a different head, paths absent from the incoming list disappear.
        remember({headKey, identified}, scopeKey);
        return {identified};
    }
    // A partial first list is stored with an empty head, which matches no later one, so the first
    // complete list replaces it rather than merging into it.
    remember({complete ? headKey : std::string(), identified}, scopeKey);
    return {identified};
}

void ProjectAssetCatalogStore::removeAll() {
    catalogs_.clear();
    recentScopeKeys_.clear();
}

}  // namespace tovel::editor
