/*
 * Keeps locally created assets, resolving pointers and setting edits, keyed by text, until
 * something removes them. Stage assets carry a creation time and drop out by age or once
 * reconcilePendingCreatedAssets finds their path in a stage listing; project assets stay until
 * they are discarded or replaced. Pointers and setting edits signal their changes, while both
 * asset maps change silently.
 */
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"

#include <algorithm>

namespace tovel::editor {

void PendingAssetsStore::insertPendingCreatedProjectAsset(ProjectAssetItem item) {
    // Copied out before item is moved from, because the path is both the map key and part of the
    // stored value.
    std::string path = item.path;
    pendingCreatedProjectAssets_.insert_or_assign(std::move(path),
                                                  PendingCreatedProjectAsset{std::move(item), clock_.nowNanoseconds()});
}

bool PendingAssetsStore::discardPendingCreatedProjectAsset(const std::string& path) {
    return pendingCreatedProjectAssets_.erase(path) != 0;
}

std::vector<ProjectAssetItem> PendingAssetsStore::pendingCreatedProjectAssetItems() const {
    std::vector<ProjectAssetItem> items;
    items.reserve(pendingCreatedProjectAssets_.size());
    for (const auto& [path, entry] : pendingCreatedProjectAssets_) items.push_back(entry.asset);
    return items;
}

void PendingAssetsStore::addPendingCreatedAsset(UsdAsset asset) {
    std::string path = asset.path;
    pendingCreatedAssets_.insert_or_assign(std::move(path), std::make_pair(std::move(asset), clock_.nowNanoseconds()));
}

std::vector<UsdAsset> PendingAssetsStore::activePendingCreatedAssets() {
    const std::uint64_t now = clock_.nowNanoseconds();
    // An entry expires at exactly 60 s: an age of 59,999,999,999 ns stays, 60,000,000,000 ns goes.
    // The const queries below apply the same limit but leave expired entries in the map, so
    // pendingCreatedAssetCount can include them until this runs.
    std::erase_if(pendingCreatedAssets_,
                  [&](const auto& entry) { return now - entry.second.second >= kPendingStageAssetLifetime; });
    std::vector<UsdAsset> assets;
    assets.reserve(pendingCreatedAssets_.size());
    for (const auto& [path, entry] : pendingCreatedAssets_) assets.push_back(entry.first);
    return assets;
}

bool PendingAssetsStore::hasPendingCreatedAsset(const std::string& path) const {
    const auto found = pendingCreatedAssets_.find(path);
    return found != pendingCreatedAssets_.end() &&
           clock_.nowNanoseconds() - found->second.second < kPendingStageAssetLifetime;
}

std::vector<std::string> PendingAssetsStore::activePendingCreatedAssetPaths() const {
    const std::uint64_t now = clock_.nowNanoseconds();
    std::vector<std::string> paths;
    for (const auto& [path, entry] : pendingCreatedAssets_) {
        if (now - entry.second < kPendingStageAssetLifetime) paths.push_back(path);
    }
    return paths;
}

void PendingAssetsStore::reconcilePendingCreatedAssets(const std::vector<UsdAsset>& assets) {
    if (pendingCreatedAssets_.empty() || assets.empty()) return;
    for (const auto& asset : assets) pendingCreatedAssets_.erase(asset.path);
}

void PendingAssetsStore::beginResolvingAssetPointers(const std::set<std::string>& paths, bool endWithNextRefresh) {
    for (const auto& path : paths) {
        // A path already waiting signals nothing, yet can still be marked for the next refresh
        // below.
        if (resolvingAssetPointers_.insert(path).second) emit resolvingAssetPointersChanged();
        if (endWithNextRefresh) resolvingAssetPointersAwaitingRefresh_.insert(path);
    }
}

void PendingAssetsStore::endResolvingAssetPointers(const std::set<std::string>& paths) {
    for (const auto& path : paths) {
        if (resolvingAssetPointers_.erase(path) != 0) emit resolvingAssetPointersChanged();
    }
}

void PendingAssetsStore::endResolvingAssetPointersAwaitingRefresh() {
    if (resolvingAssetPointersAwaitingRefresh_.empty()) return;
    // Emptied before any signal goes out, so pointers an observer begins during the signals wait
    // for the following refresh instead of being lost.
    const std::set<std::string> awaiting = std::move(resolvingAssetPointersAwaitingRefresh_);
    resolvingAssetPointersAwaitingRefresh_.clear();
    endResolvingAssetPointers(awaiting);
}

void PendingAssetsStore::endAllResolvingAssetPointers() {
    endResolvingAssetPointersAwaitingRefresh();
    // A copy, since endResolvingAssetPointers erases from the member while iterating its argument;
    // passing the member itself would invalidate the loop.
    endResolvingAssetPointers(std::set<std::string>(resolvingAssetPointers_));
}

void PendingAssetsStore::removePendingAssetDescriptorSettingEdit(const std::string& key) {
    if (pendingAssetDescriptorSettingEdits_.erase(key) > 0) emit pendingAssetDescriptorSettingEditsChanged();
}

void PendingAssetsStore::setPendingAssetDescriptorSettingEdit(const std::string& key,
                                                             PendingAssetDescriptorSettingEdit edit) {
    // try_emplace gets a copy of edit, which leaves edit intact for the comparison and the move
    // below. Setting an equal edit again is silent.
    auto [slot, inserted] = pendingAssetDescriptorSettingEdits_.try_emplace(key, edit);
    if (!inserted) {
        if (slot->second == edit) return;
        slot->second = std::move(edit);
    }
    emit pendingAssetDescriptorSettingEditsChanged();
}

std::vector<std::string> PendingAssetsStore::reconcilePendingAssetDescriptorSettingEdits(
    const std::vector<ProjectAssetItem>& catalog) {
    std::vector<std::string> dropped;
    for (const auto& [key, edit] : pendingAssetDescriptorSettingEdits_) {
        const auto separator = key.find('\x1f');
        // A key without the separator cannot be matched to a class, so its edit stays pending.
        if (separator == std::string::npos) continue;
        const std::string classURI = key.substr(0, separator);
        const std::string property = key.substr(separator + 1);
        const auto listed = std::find_if(catalog.begin(), catalog.end(), [&](const ProjectAssetItem& item) {
            return item.descriptor && item.descriptor->uri == classURI;
        });
        if (listed == catalog.end()) continue;
        const auto& settings = listed->descriptor->settings;
        const auto setting = std::find_if(settings.begin(), settings.end(),
                                          [&](const ProjectAssetDescriptorSetting& each) { return each.name == property; });
        const bool authored = setting != settings.end() && setting->authoredLocally;
        // An intent with a value is a set, one without is a reset. A set to X is reflected once
        // the catalog lists X as authored locally; an X that is not authored locally leaves the
        // edit pending.
        const bool reflected = edit.intent.value ? authored && setting->value == *edit.intent.value : !authored;
        if (reflected) dropped.push_back(key);
    }
    // Erased after the scan, because erasing inside the range-for would invalidate its iterator.
    for (const std::string& key : dropped) pendingAssetDescriptorSettingEdits_.erase(key);
    if (!dropped.empty()) emit pendingAssetDescriptorSettingEditsChanged();
    return dropped;
}

}  // namespace tovel::editor
