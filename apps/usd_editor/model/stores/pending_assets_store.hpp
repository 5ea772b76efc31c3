#pragma once

// Assets the editor shows before their source lists them: project assets
// created here that the server's catalog does not list yet, stage assets
// created here that the stage does not list yet (each for at most a minute),
// and the asset pointers waiting for the server to resolve them. GUI thread
// only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/catalog/optimistic_overlay.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// A project asset created here that the server's catalog does not list yet.
struct PendingCreatedProjectAsset {
    ProjectAssetItem asset;
    std::uint64_t createdAt = 0;  // monotonic clock, nanoseconds
};

class PendingAssetsStore : public QObject {
    Q_OBJECT
public:
    // How long a created stage asset is shown without the stage listing it.
    static constexpr std::uint64_t kPendingStageAssetLifetime = 60'000'000'000;

    explicit PendingAssetsStore(const MonotonicClock& clock, QObject* parent = nullptr)
        : QObject(parent), clock_(clock) {}

    // Project assets, by path; the entry of a path is replaced, stamped now.
    const std::map<std::string, PendingCreatedProjectAsset>& pendingCreatedProjectAssets() const {
        return pendingCreatedProjectAssets_;
    }
    void insertPendingCreatedProjectAsset(ProjectAssetItem item);
    // Whether there was an entry.
    bool discardPendingCreatedProjectAsset(const std::string& path);
    void discardAllPendingCreatedProjectAssets() { pendingCreatedProjectAssets_.clear(); }
    std::vector<ProjectAssetItem> pendingCreatedProjectAssetItems() const;

    // Stage assets, by path.
    void addPendingCreatedAsset(UsdAsset asset);
    // Whether `path` is one of the active ones (younger than the lifetime).
    bool hasPendingCreatedAsset(const std::string& path) const;
    // The ones younger than the lifetime; older ones are forgotten here.
    std::vector<UsdAsset> activePendingCreatedAssets();
    // Whether there was an entry of the path.
    bool discardPendingCreatedAsset(const std::string& path) { return pendingCreatedAssets_.erase(path) != 0; }
    std::size_t pendingCreatedAssetCount() const { return pendingCreatedAssets_.size(); }
    // The paths of the entries younger than the lifetime (nothing is forgotten).
    std::vector<std::string> activePendingCreatedAssetPaths() const;
    // Those the stage lists now are forgotten (by path).
    void reconcilePendingCreatedAssets(const std::vector<UsdAsset>& assets);

    // Asset pointers: one signal per pointer that starts or stops waiting.
    const std::set<std::string>& resolvingAssetPointers() const { return resolvingAssetPointers_; }
    // With `endWithNextRefresh`, the next applied stage refresh ends them.
    void beginResolvingAssetPointers(const std::set<std::string>& paths, bool endWithNextRefresh);
    void endResolvingAssetPointers(const std::set<std::string>& paths);
    void endResolvingAssetPointersAwaitingRefresh();
    // Every pointer stops waiting (another scene opens: the refresh they
    // wait for would never come).
    void endAllResolvingAssetPointers();

    // Asset-class setting edits still on their way, by
    // pendingAssetDescriptorSettingKey (class URI, U+001F, property name).
    const std::map<std::string, PendingAssetDescriptorSettingEdit>& pendingAssetDescriptorSettingEdits() const {
        return pendingAssetDescriptorSettingEdits_;
    }
    void setPendingAssetDescriptorSettingEdit(const std::string& key, PendingAssetDescriptorSettingEdit edit);
    void removePendingAssetDescriptorSettingEdit(const std::string& key);
    // Drops the edits a refreshed catalog already shows: a set whose setting
    // is authored locally with exactly that value, a reset whose setting is
    // absent or not authored locally. Edits of a class the catalog does not
    // list stay. Returns the keys dropped.
    std::vector<std::string> reconcilePendingAssetDescriptorSettingEdits(const std::vector<ProjectAssetItem>& catalog);

signals:
    void resolvingAssetPointersChanged();
    void pendingAssetDescriptorSettingEditsChanged();

private:
    const MonotonicClock& clock_;
    std::map<std::string, PendingCreatedProjectAsset> pendingCreatedProjectAssets_;
    std::map<std::string, std::pair<UsdAsset, std::uint64_t>> pendingCreatedAssets_;
    std::set<std::string> resolvingAssetPointers_;
    std::set<std::string> resolvingAssetPointersAwaitingRefresh_;
    std::map<std::string, PendingAssetDescriptorSettingEdit> pendingAssetDescriptorSettingEdits_;
};

}  // namespace tovel::editor
