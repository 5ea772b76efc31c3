/*
 * Turns an edit of a class setting into a pending record, a viewport preview and a server request,
 * and settles the record when the reply comes. setAssetDescriptorSetting writes the record and
 * starts a timer, the timer runs submitLatestAssetDescriptorSettingEdit, and
 * completeAssetDescriptorSettingEdit either closes the edit or submits the next one. The record
 * lives in the model's pending-assets store and carries two sequence numbers: desiredSequence
 * names the newest edit, inFlightSequence the one sent and not yet answered. Timers and replies
 * can outlast the object, so they first check that alive_ still exists.
 */
#include "apps/usd_editor/model/assets/asset_descriptor_settings.hpp"

#include <algorithm>

#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"

namespace tovel::editor {
namespace {

constexpr std::uint64_t kMetadataRefreshNanoseconds = 40'000'000;
// Long enough for the server to have written the class before its previews
// are asked for again.
constexpr std::uint64_t kMaterialPreviewRefreshNanoseconds = 100'000'000;

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "tovel:import:scale" passes, "my:tovel:import:scale" does not. The result picks the operation
// pair of the request.
bool importSetting(const std::string& property) { return property.rfind("tovel:import:", 0) == 0; }

}  // namespace

// Cancelling stops the debounce timers. A request already sent is not cancelled here; its callback
// holds a weak pointer to alive_, which expires with this object, so the reply is ignored.
AssetDescriptorSettings::~AssetDescriptorSettings() {
    *alive_ = false;
    for (const auto& [key, task] : commitTasks_) model_.scheduler().cancel(task);
}

void AssetDescriptorSettings::setAssetDescriptorSetting(const ProjectAssetItem& asset, const std::string& property,
                                                        const std::optional<std::string>& value,
                                                        const std::string& valueType) {
    // Both refusals come before the store is touched, so a refused edit leaves no record behind.
    if (!asset.descriptor) {
        model_.setStatus("This asset has no class settings");
        return;
    }
    if (!isHostedProject(model_.configuration())) {
        model_.setStatus("Asset class editing requires the project server");
        return;
    }
    const ProjectAssetDescriptorInfo& descriptor = *asset.descriptor;
    const std::string key = pendingAssetDescriptorSettingKey(descriptor.uri, property);
    const auto& pending = model_.pendingAssets().pendingAssetDescriptorSettingEdits();
    const auto previous = pending.find(key);
    PendingAssetDescriptorSettingEdit edit;
    edit.intent.value = value;
    edit.valueType = valueType;
    // One counter serves all settings, so a number names one edit: after two edits of one setting
    // and then one of another, the records hold 2 and 3.
    edit.desiredSequence = ++sequence_;
    // An outstanding request stays recorded: its reply sends this edit.
    if (previous != pending.end()) edit.inFlightSequence = previous->second.inFlightSequence;
    model_.pendingAssets().setPendingAssetDescriptorSettingEdit(key, edit);
    if (descriptor.assetType == "material") {
        // A revert has no value of its own to show, so it is worked out by the presentation, which
        // reads the pending intent from the store. The record must therefore be written before
        // this runs.
        const std::string preview =
            value ? *value
                  : fakeAssetSettingPresentation(asset, property, materialDescriptorDefaultValue(property)).value;
        previewAssetDescriptorMaterialSetting(asset, property, preview);
        markMaterialDescriptorPreviewsStale(descriptor.uri, kMaterialPreviewRefreshNanoseconds);
    }
    model_.setStatus(value ? "Pending asset override" : "Reverting asset override");
    scheduleAssetDescriptorSettingCommit(key, descriptor.uri, property);
}

ProjectAssetDescriptorSettingPresentation AssetDescriptorSettings::fakeAssetSettingPresentation(
    const ProjectAssetItem& asset, const std::string& property, const std::string& defaultValue) const {
    const std::vector<ProjectAssetItem>& assets = model_.projectAssets();
    if (!asset.descriptor) {
        return projectAssetDescriptorSettingPresentation(asset, assets, property, defaultValue, std::nullopt);
    }
    // The freshest catalog copy of the class, when it lists one.
    const auto fresh = std::find_if(assets.begin(), assets.end(), [&](const ProjectAssetItem& item) {
        return item.descriptor && item.descriptor->uri == asset.descriptor->uri;
    });
    // Both copies have the same class URI, so the pending key below fits either one.
    const ProjectAssetItem& copy = fresh != assets.end() ? *fresh : asset;
    const auto& pending = model_.pendingAssets().pendingAssetDescriptorSettingEdits();
    const auto edit = pending.find(pendingAssetDescriptorSettingKey(asset.descriptor->uri, property));
    // There are two levels of absence: no intent means no edit is pending, while an intent without
    // a value means a pending revert.
    std::optional<ProjectAssetDescriptorSettingIntent> intent;
    if (edit != pending.end()) intent = edit->second.intent;
    return projectAssetDescriptorSettingPresentation(copy, assets, property, defaultValue, intent);
}

void AssetDescriptorSettings::previewAssetDescriptorMaterialSetting(const ProjectAssetItem& asset,
                                                                    const std::string& property,
                                                                    const std::string& value) {
    const std::optional<std::string> viewportProperty = materialDescriptorViewportPropertyName(property);
    // A property without a viewport counterpart gets no live preview; the edit itself still goes
    // to the server.
    if (!viewportProperty) return;
    const std::vector<ProjectAssetItem>& assets = model_.projectAssets();
    const std::vector<std::string> targets = materialDescriptorViewportTargetPaths(asset, assets, property);
    std::string preview = value;
    const std::string_view suffix = "Texture";
    // The length test must come first: for a 5-character name, 5 - 7 would wrap to a huge position
    // and compare would throw.
    if (viewportProperty->size() >= suffix.size() &&
        viewportProperty->compare(viewportProperty->size() - suffix.size(), suffix.size(), suffix) == 0) {
        // A texture travels to the viewport as its runtime asset id.
        const auto texture = std::find_if(assets.begin(), assets.end(), [&](const ProjectAssetItem& item) {
            // The value may name the texture by either path. No match, or a match without a
            // runtime id, is sent as "0".
            return item.assetPath == value || item.path == value;
        });
        preview = texture != assets.end() && texture->runtimeAssetId ? std::to_string(*texture->runtimeAssetId) : "0";
    }
    model_.publishViewportPropertyPreview(targets, "Material", *viewportProperty, preview, false);
}

void AssetDescriptorSettings::markMaterialDescriptorPreviewsStale(const std::string& descriptorURI,
                                                                  std::uint64_t afterNanoseconds) {
    const std::vector<ProjectAssetItem>& assets = model_.projectAssets();
    const auto isMaterialClass = [](const ProjectAssetItem& item) {
        return item.descriptor && item.descriptor->assetType == "material";
    };
    const auto found = std::find_if(assets.begin(), assets.end(), [&](const ProjectAssetItem& item) {
        return item.descriptor && item.descriptor->uri == descriptorURI;
    });
    // The failure path of completeAssetDescriptorSettingEdit calls this for a class of whatever
    // type, so unknown and non-material classes end here.
    if (found == assets.end() || !isMaterialClass(*found)) return;
    const ProjectAssetDescriptorInfo& klass = *found->descriptor;
    const std::string prefix = model_.projectAssetScopeCachePrefix();
    // Gathered first: a view told of its state may change the catalog.
    std::vector<std::shared_ptr<AssetPreviewImageState>> stale;
    for (const ProjectAssetItem& item : assets) {
        if (!isMaterialClass(item)) continue;
        const std::vector<std::string>& lineage = item.descriptor->lineage;
        // An empty identifier names no ancestor; without this test it could match an empty lineage
        // entry and refresh unrelated classes.
        const bool inherits = !klass.identifier.empty() &&
                              std::find(lineage.begin(), lineage.end(), klass.identifier) != lineage.end();
        // The class itself is matched by URI, so it need not appear in its own lineage.
        if (item.descriptor->uri != klass.uri && !inherits) continue;
        if (auto state = model_.assetPreviewStore().liveImageState(projectAssetPreviewStateKey(prefix, item.path))) {
            stale.push_back(std::move(state));
        }
    }
    for (const auto& state : stale) state->markStaleAndScheduleRefresh(afterNanoseconds);
}

void AssetDescriptorSettings::scheduleAssetDescriptorSettingCommit(const std::string& key,
                                                                   const std::string& descriptorURI,
                                                                   const std::string& property) {
    // Edits at 0, 15 and 30 ms leave one timer: the first two are cancelled and the third fires at
    // about 70 ms.
    if (const auto running = commitTasks_.find(key); running != commitTasks_.end()) {
        model_.scheduler().cancel(running->second);
    }
    commitTasks_[key] = model_.scheduler().postAfter(
        kAssetDescriptorSettingDebounceNanoseconds,
        [this, alive = std::weak_ptr<bool>(alive_), key, descriptorURI, property] {
            if (!alive.lock()) return;
            // The id of the fired timer is forgotten before submitting, so nothing later cancels a
            // task that has already run.
            commitTasks_.erase(key);
            submitLatestAssetDescriptorSettingEdit(key, descriptorURI, property);
        });
}

void AssetDescriptorSettings::submitLatestAssetDescriptorSettingEdit(const std::string& key,
                                                                     const std::string& descriptorURI,
                                                                     const std::string& property) {
    const auto& pending = model_.pendingAssets().pendingAssetDescriptorSettingEdits();
    const auto found = pending.find(key);
    // A cleared edit has nothing to send. While a request is outstanding the edit waits in its
    // record, and the completion handler submits it when the reply arrives.
    if (found == pending.end() || found->second.inFlightSequence) return;
    PendingAssetDescriptorSettingEdit edit = found->second;
    edit.inFlightSequence = edit.desiredSequence;
    // Recorded before posting, so that a reply finds its own sequence in flight however soon it
    // comes.
    model_.pendingAssets().setPendingAssetDescriptorSettingEdit(key, edit);

    const bool set = edit.intent.value.has_value();
    // Two choices give four operations: "tovel:import:scale" without a value becomes
    // resetImportSetting, another property with a value becomes setProperty.
    Json body{{"operation", importSetting(property) ? (set ? "setImportSetting" : "resetImportSetting")
                                                    : (set ? "setProperty" : "resetProperty")},
              {"descriptor", descriptorURI},
              {"property", property},
              {"valueType", edit.valueType}};
    if (set) body["value"] = *edit.intent.value;
    // The callback keeps the sequence and intent as sent, because the record may hold a newer edit
    // by the time the reply is handled.
    const bool started = model_.projectAssetOperations().postProjectAssetOperation(
        "/api/asset-descriptor", body,
        [this, alive = std::weak_ptr<bool>(alive_), key, descriptorURI, property, sequence = edit.desiredSequence,
         intent = edit.intent](const AssetOperationResult& result) {
            if (alive.lock()) {
                completeAssetDescriptorSettingEdit(key, descriptorURI, property, sequence, intent, result);
            }
        });
    // A request that never started will never answer: the edit is dropped
    // rather than left gating every later edit of the setting.
    if (!started) model_.pendingAssets().removePendingAssetDescriptorSettingEdit(key);
}

void AssetDescriptorSettings::completeAssetDescriptorSettingEdit(
    const std::string& key, const std::string& descriptorURI, const std::string& property,
    std::uint64_t submittedSequence, const ProjectAssetDescriptorSettingIntent& submittedIntent,
    const AssetOperationResult& result) {
    PendingAssetsStore& store = model_.pendingAssets();
    // Only the reply to the recorded request opens the gate. If edit 5 is on the wire when the
    // edits are cleared, and edit 6 of the same setting is then sent, reply 5 leaves the gate of 6
    // closed.
    if (const auto found = store.pendingAssetDescriptorSettingEdits().find(key);
        found != store.pendingAssetDescriptorSettingEdits().end() &&
        found->second.inFlightSequence == submittedSequence) {
        PendingAssetDescriptorSettingEdit edit = found->second;
        edit.inFlightSequence.reset();
        store.setPendingAssetDescriptorSettingEdit(key, edit);
    }
    bool succeeded = false;
    if (const auto* failure = std::get_if<std::string>(&result)) {
        model_.setStatus("Asset setting failed: " + *failure);
    } else {
        const auto& reply = std::get<HostedAssetUploadResponse>(result);
        // Revision 0 is taken as none given, and the model keeps the one it has.
        if (reply.revision != 0) model_.setRevision(reply.revision);
        succeeded = reply.accepted;
        if (reply.accepted) {
            model_.setStatus(submittedIntent.value ? "Set asset override" : "Reverted to inherited setting");
        } else {
            model_.setStatus(reply.message);
        }
    }
    // Looked up afresh, since the store was written above. No record means the edit was dropped
    // while its request was out, so nothing remains to settle.
    const auto found = store.pendingAssetDescriptorSettingEdits().find(key);
    if (found == store.pendingAssetDescriptorSettingEdits().end()) return;
    // If 7 was sent and 7 is still the newest, the edit is settled here. If the newest is now 9,
    // control falls through and 9 is sent.
    if (found->second.desiredSequence == submittedSequence) {
        // An accepted edit stays pending until the catalog shows it; a
        // failed one leaves previews drawn with its value to redraw.
        if (!succeeded) {
            store.removePendingAssetDescriptorSettingEdit(key);
            markMaterialDescriptorPreviewsStale(descriptorURI, kMaterialPreviewRefreshNanoseconds);
        }
        // Runs after success and failure alike, so the catalog is read again in both cases.
        model_.scheduleProjectMetadataRefresh(kMetadataRefreshNanoseconds);
        return;
    }
    model_.setStatus("Pending asset override");
    // This can send at once because the in-flight mark was reset at the top; otherwise the gate in
    // the submit method would turn it away.
    submitLatestAssetDescriptorSettingEdit(key, descriptorURI, property);
}

void AssetDescriptorSettings::clearPendingAssetDescriptorSettingEdits() {
    // The timers are cancelled while their ids are still known. A request already on the wire is
    // not stopped; if no new edit follows, its reply finds no record and goes no further than the
    // status and revision.
    for (const auto& [key, task] : commitTasks_) model_.scheduler().cancel(task);
    commitTasks_.clear();
    // Keys are collected first because removing a record inside the loop would change the map
    // being walked.
    std::vector<std::string> keys;
    for (const auto& [key, edit] : model_.pendingAssets().pendingAssetDescriptorSettingEdits()) keys.push_back(key);
    for (const std::string& key : keys) model_.pendingAssets().removePendingAssetDescriptorSettingEdit(key);
}

void AssetDescriptorSettings::cancelCommits(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        const auto task = commitTasks_.find(key);
        // A key without a waiting timer is skipped. The pending record itself is left alone here.
        if (task == commitTasks_.end()) continue;
        model_.scheduler().cancel(task->second);
        commitTasks_.erase(task);
    }
}

}  // namespace tovel::editor
