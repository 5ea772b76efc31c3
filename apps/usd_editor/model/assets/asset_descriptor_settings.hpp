#pragma once

// The settings of an asset class as the inspector edits them: each edit is
// shown at once (a pending edit, the status line, a live viewport preview
// for material classes) and sent to the project server through a 40 ms
// debounce per setting and a latest-wins gate, so a burst of edits of one
// setting sends one request and at most one request per setting is on the
// wire. A reply sends the newest edit made meanwhile at once.
//
// Keys are the class URI and the property name joined by U+001F. Debounces
// run on the model's scheduler; a newer one for a key cancels the older.
// GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/model/assets/project_asset_operations.hpp"
#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

class EditorModel;

inline constexpr std::uint64_t kAssetDescriptorSettingDebounceNanoseconds = 40'000'000;

class AssetDescriptorSettings {
public:
    explicit AssetDescriptorSettings(EditorModel& model) : model_(model) {}
    ~AssetDescriptorSettings();
    AssetDescriptorSettings(const AssetDescriptorSettings&) = delete;
    AssetDescriptorSettings& operator=(const AssetDescriptorSettings&) = delete;

    // An override with a value, a revert to the inherited value without.
    void setAssetDescriptorSetting(const ProjectAssetItem& asset, const std::string& property,
                                   const std::optional<std::string>& value, const std::string& valueType);
    ProjectAssetDescriptorSettingPresentation fakeAssetSettingPresentation(const ProjectAssetItem& asset,
                                                                           const std::string& property,
                                                                           const std::string& defaultValue) const;
    void previewAssetDescriptorMaterialSetting(const ProjectAssetItem& asset, const std::string& property,
                                               const std::string& value);
    // The browser's preview images of the material class and of every
    // material class inheriting from it refresh after the delay; images no
    // view holds are not made for it.
    void markMaterialDescriptorPreviewsStale(const std::string& descriptorURI, std::uint64_t afterNanoseconds);
    void scheduleAssetDescriptorSettingCommit(const std::string& key, const std::string& descriptorURI,
                                              const std::string& property);
    void submitLatestAssetDescriptorSettingEdit(const std::string& key, const std::string& descriptorURI,
                                                const std::string& property);
    void completeAssetDescriptorSettingEdit(const std::string& key, const std::string& descriptorURI,
                                            const std::string& property, std::uint64_t submittedSequence,
                                            const ProjectAssetDescriptorSettingIntent& submittedIntent,
                                            const AssetOperationResult& result);
    // A refresh confirmed these edits: their debounced commits are moot.
    void cancelCommits(const std::vector<std::string>& keys);
    // Drops every pending edit and debounce (a scope change).
    void clearPendingAssetDescriptorSettingEdits();
    std::uint64_t assetDescriptorSettingEditSequence() const { return sequence_; }

private:
    EditorModel& model_;
    std::uint64_t sequence_ = 0;
    std::map<std::string, Scheduler::TaskId> commitTasks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
