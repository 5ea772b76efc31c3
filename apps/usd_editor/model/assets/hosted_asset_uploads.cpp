/*
 * Sends a local file to the project server and shows its progress as a row in the upload store
 * until the catalog lists the result. importHostedProjectAssetFile builds the address,
 * beginHostedAssetUpload adds the row and posts the file, and handleHostedAssetUpload turns an
 * accepted reply into a catalog entry. A finished asset then completes at once, while one still
 * being processed is polled a limited number of times. The upload id ties row, timers and
 * callbacks together, and methods look the row up again by it because it may have gone. Callbacks
 * do nothing once the alive_ they were made with is released.
 */
#include "apps/usd_editor/model/assets/hosted_asset_uploads.hpp"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include <QUuid>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/model/write/import_groups.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/new_file_writes.hpp"

namespace tovel::editor {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t kDismissCheckNanoseconds = 50'000'000;
// 40 waits of 50 ms add up to the two seconds a ready row may linger.
constexpr int kDismissChecks = 40;

std::string upperUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// Slashes go from both ends only: "/Assets/Images/" becomes "Assets/Images", and "/" becomes
// empty, which the caller treats as no folder.
std::string trimSlashes(std::string text) {
    while (!text.empty() && text.front() == '/') text.erase(text.begin());
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

// State of one polling sequence, shared by its successive timers. The reply is kept whole because
// every poll compares it with the catalog and stage again.
struct ProcessingWait {
    HostedAssetUploadResponse reply;
    std::string name;
    std::string uploadId;
    bool refreshesStage = false;
    // Index into kProcessingPollDelays, running from 0 to 9.
    int attempt = 0;
};

// Guesses where the server will put the file, so that a row can be shown before any reply. The
// guess is provisional: an accepted reply overwrites the row's path, name and folder.
PredictedUploadDestination predictedHostedUploadDestination(const std::filesystem::path& source,
                                                            const std::optional<std::string>& targetDescriptorURI,
                                                            bool isModel, bool isUsd,
                                                            const std::vector<std::string>& takenPaths) {
    std::string extension = source.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    extension = path_text::asciiLowercased(extension);
    // An upload into an existing class takes the name and folder of that class and the extension
    // of the file: "new.GLB" for "Assets/Models/Chair.usda" gives "Assets/Models/Chair.glb". No
    // free name is sought, since the taken paths are not consulted here.
    if (targetDescriptorURI && !targetDescriptorURI->empty()) {
        const std::filesystem::path uri(*targetDescriptorURI);
        const std::string folder = trimSlashes(uri.parent_path().string());
        const std::string name = uri.stem().string() + "." + extension;
        return {folder.empty() ? name : folder + "/" + name, name, folder};
    }
    // The image folder is the fallback for each extension the branches below do not claim.
    std::string folder = "Assets/Images";
    // The order matters: a USD file ending in "usda" goes to Scenes, while "usdz" fails this test
    // and lands in Assets/Models with the meshes.
    if (isUsd && extension != "usdz") {
        folder = "Scenes";
    } else if (isUsd || isModel || extension == "usdz") {
        folder = "Assets/Models";
    } else if (extension == "wav") {
        folder = "Assets/Audio";
    } else if (extension == "ttf" || extension == "otf") {
        folder = "Assets/Fonts";
    }
    const std::string base = uploadBaseName(source.stem().string());
    if (extension.empty()) extension = "asset";
    const std::set<std::string> taken(takenPaths.begin(), takenPaths.end());
    // The first candidate has no number and the next one ends in 2: with "Assets/Images/rock.png"
    // taken, "rock" yields "rock2.png". The loop ends because the taken set is finite.
    for (int n = 1;; ++n) {
        const std::string name = base + (n == 1 ? std::string() : std::to_string(n)) + "." + extension;
        const std::string path = folder + "/" + name;
        if (!taken.count(path)) return {path, name, folder};
    }
}

// Transfer fills only 1 to 80 percent; completion sets 100. So 50 of 200 bytes gives 20, 1 of 1000
// gives 1 rather than 0.08, and an unknown total also gives 1.
double uploadProgressPercent(std::int64_t sent, std::int64_t total) {
    const double fraction = total > 0 ? static_cast<double>(sent) / static_cast<double>(total) : 0.0;
    return std::clamp(std::max(1.0, fraction * 80.0), 1.0, 80.0);
}

// Stops both kinds of timer. Callbacks of a running post are not cancelled here and rely on their
// weak pointer to alive_ having expired.
HostedAssetUploads::~HostedAssetUploads() {
    *alive_ = false;
    for (const auto& [id, task] : processingTasks_) model_.scheduler().cancel(task);
    for (const auto& [id, task] : dismissTasks_) model_.scheduler().cancel(task);
}

void HostedAssetUploads::dropAllUploads() {
    *alive_ = false;
    // Replacing the pointer releases the old flag, so weak pointers held by earlier callbacks
    // expire, while uploads started afterwards get a live one. Setting the old flag to false would
    // not be enough, since callbacks test the pointer and not its value.
    alive_ = std::make_shared<bool>(true);
    for (const auto& [id, task] : processingTasks_) model_.scheduler().cancel(task);
    for (const auto& [id, task] : dismissTasks_) model_.scheduler().cancel(task);
    // The ids are dropped after cancelling, so a later upload starts with empty maps. The rows in
    // the upload store are not touched.
    processingTasks_.clear();
    dismissTasks_.clear();
}

void HostedAssetUploads::cancelTask(std::map<std::string, Scheduler::TaskId>& tasks, const std::string& id) {
    const auto found = tasks.find(id);
    if (found == tasks.end()) return;
    model_.scheduler().cancel(found->second);
    tasks.erase(found);
}

// Applies a change to a copy of the row and writes the list back. An id without a row is ignored,
// so late progress or a late poll cannot bring back a removed row.
void HostedAssetUploads::updateRow(const std::string& id, const std::function<void(ProjectAssetUploadItem&)>& change) {
    std::vector<ProjectAssetUploadItem> rows = model_.projectAssetUploadStore().uploads();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& item) { return item.id == id; });
    if (row == rows.end()) return;
    ProjectAssetUploadItem changed = *row;
    change(changed);
    // Written only when it changed: the pane redraws on every assignment.
    if (changed == *row) return;
    *row = std::move(changed);
    model_.projectAssetUploadStore().setUploads(std::move(rows));
}

void HostedAssetUploads::removeRows(const std::string& id) {
    std::vector<ProjectAssetUploadItem> rows = model_.projectAssetUploadStore().uploads();
    const auto kept = std::remove_if(rows.begin(), rows.end(), [&](const auto& item) { return item.id == id; });
    // Without a match the store is left unwritten, which spares the pane a redraw.
    if (kept == rows.end()) return;
    rows.erase(kept, rows.end());
    model_.projectAssetUploadStore().setUploads(std::move(rows));
}

void HostedAssetUploads::importHostedProjectAssetFile(const std::filesystem::path& file,
                                                      const ImportRequest& request, bool isModel, bool isUsd) {
    const std::string filename = file.filename().string();
    ProjectServerAddresses::QueryItems items{{"filename", filename}, {"revision", std::to_string(model_.revision())}};
    // The target prim travels as parentPath. Only USD files also propose a prim name, made unique
    // under that parent.
    if (request.onto) {
        items.emplace_back("parentPath", *request.onto);
        if (isUsd) {
            std::string base = sanitizePrimName(file.stem().string());
            // A stem that sanitizes to nothing still needs a usable prim name.
            if (base.empty()) base = "Reference";
            std::set<std::string> reserved;
            items.emplace_back("primName", model_.uniquePrimName(base, *request.onto, reserved));
        }
    }
    if (request.targetDescriptorURI && !request.targetDescriptorURI->empty()) {
        items.emplace_back("assetDescriptor", *request.targetDescriptorURI);
    }
    if (request.baseDescriptorURI && !request.baseDescriptorURI->empty()) {
        items.emplace_back("baseDescriptor", *request.baseDescriptorURI);
    }
    const std::optional<std::string> url =
        !trimmedWhitespace(model_.configuration().projectServerURL).empty()
            ? model_.projectServerAPIURL("/api/project-asset", items)
            : model_.projectServerAddresses().remoteURL("/api/project-asset", items);
    // No row exists yet at this point, so the status line is the only place to report the failure.
    if (!url) {
        model_.setStatus("Invalid hosted project upload URL");
        return;
    }
    beginHostedAssetUpload(file, *url, request, isModel, isUsd);
}

void HostedAssetUploads::beginHostedAssetUpload(const std::filesystem::path& file, const std::string& uploadURL,
                                                const ImportRequest& request, bool isModel, bool isUsd) {
    const std::string filename = file.filename().string();
    const std::string id = upperUUID();
    // Rows count as taken along with catalog assets. Two uploads of "rock.png" started together
    // therefore get "rock.png" and "rock2.png", although the catalog lists neither yet.
    std::vector<std::string> taken;
    for (const ProjectAssetItem& asset : model_.projectAssets()) taken.push_back(asset.path);
    for (const ProjectAssetUploadItem& row : model_.projectAssetUploadStore().uploads()) taken.push_back(row.path);
    const PredictedUploadDestination predicted =
        predictedHostedUploadDestination(file, request.targetDescriptorURI, isModel, isUsd, taken);
    ProjectAssetUploadItem row;
    row.id = id;
    row.active = true;
    row.phase = "uploading";
    row.filename = predicted.name;
    row.path = predicted.path;
    row.name = predicted.name;
    row.folder = predicted.folder;
    // The kind is judged from the source file's own name, not from the predicted one.
    row.kind = projectUploadKind(filename, isModel, isUsd);
    row.progress = 0;
    row.message = "Uploading " + predicted.name;
    row.parentPath = request.onto;
    // The row goes in before the post starts, because the callbacks and the failure path find it
    // by id.
    model_.projectAssetUploadStore().insertUpload(row);

    // A new variant of a class shows at once beside its file.
    std::optional<ProjectAssetItem> optimistic;
    if (request.baseDescriptorURI && !request.baseDescriptorURI->empty()) {
        const auto base = std::find_if(model_.projectAssets().begin(), model_.projectAssets().end(),
                                       [&](const ProjectAssetItem& asset) {
                                           return asset.descriptor && asset.descriptor->uri == *request.baseDescriptorURI;
                                       });
        // A base class the catalog does not list gives no placeholder; the upload goes on without
        // one.
        if (base != model_.projectAssets().end()) {
            // The class file sits beside its source: "Assets/Models/rock2.glb" gives
            // "Assets/Models/rock2.usda".
            const std::string classPath =
                std::filesystem::path(predicted.path).replace_extension(".usda").string();
            ProjectAssetItem entry =
                pendingClassEntry(classPath, std::filesystem::path(predicted.name).stem().string(),
                                  base->descriptor->assetType, false, false);
            // Relies on pendingClassEntry having filled in the descriptor.
            ProjectAssetDescriptorInfo& info = *entry.descriptor;
            info.base = base->descriptor->uri;
            info.baseIdentifier = base->descriptor->identifier;
            info.source = predicted.path;
            info.sourceAssetPath = predicted.path;
            info.sourceAuthoredLocally = true;
            // The copy travels with the callbacks, so that a failure or the server's answer can
            // take this placeholder out of the catalog by its path.
            optimistic = entry;
            model_.insertPendingCreatedProjectAsset(entry);
        }
    }
    model_.projectUploadStateStore().setState(ProjectUploadState{});
    model_.setStatus("Uploading " + filename);

    const auto reply = model_.http().postFile(
        uploadURL, model_.authorize(uploadURL), "application/octet-stream", file.string(),
        [this, alive = std::weak_ptr<bool>(alive_), id, optimistic, filename, onto = request.onto, isModel, isUsd,
         completion = request.completion](HttpGetResult reply) {
            if (!alive.lock()) return;
            // A file altered while being sent is reported first, whatever else the reply holds,
            // since its content can no longer be vouched for.
            if (reply.sourceChanged) {
                return failUpload(id, "Upload failed: " + filename + " changed during the upload",
                                  "Asset upload failed: " + filename + " changed during the upload", optimistic);
            }
            // No status, no failure text and no size cap hit means that nothing came back. It is
            // caught here because the empty body would otherwise be reported as a bad response.
            if (reply.status == 0 && reply.failure.empty() && !reply.overCap) {
                return failUpload(id, "Upload failed: The server sent no reply.",
                                  "Asset upload failed: The server sent no reply.", optimistic);
            }
            if (const auto failure = model_.registerConnectionFailureIfNeeded(reply, true)) {
                return failUpload(id, std::string("Upload failed: ") + failure->what(),
                                  std::string("Asset upload failed: ") + failure->what(), optimistic);
            }
            HostedAssetUploadResponse decoded;
            // Malformed JSON and JSON that does not convert to a response both throw and end up in
            // the same failure. The row gets a short text, the status line the parser's detail.
            try {
                decoded = Json::parse(reply.body).get<HostedAssetUploadResponse>();
            } catch (const std::exception& error) {
                return failUpload(id, "Upload failed: bad server response",
                                  std::string("Asset upload failed: ") + error.what(), optimistic);
            }
            handleHostedAssetUpload(decoded, filename, onto, isModel, isUsd, id, optimistic, completion);
        },
        [this, alive = std::weak_ptr<bool>(alive_), id](qint64 sent, qint64 total) {
            if (!alive.lock() || total <= 0) return;
            const double progress = uploadProgressPercent(sent, total);
            updateRow(id, [&](ProjectAssetUploadItem& row) {
                // Progress arriving after the phase has moved on is ignored; otherwise it would
                // overwrite the 0 of processing or the 100 of a finished row.
                if (row.phase == "uploading") row.progress = progress;
            });
        });
    // An empty result means the post could not start, which is reported as a missing file.
    if (!reply) {
        failUpload(id, "Upload failed: File not found: " + filename, "Asset upload failed: File not found: " + filename,
                   optimistic);
    }
}

// Ends an upload as an error. The row stays in the list with its message, and clearing the phase
// also shuts out further progress updates.
void HostedAssetUploads::failUpload(const std::string& id, const std::string& rowMessage, const std::string& status,
                                    const std::optional<ProjectAssetItem>& optimistic) {
    updateRow(id, [&](ProjectAssetUploadItem& row) {
        row.active = false;
        row.phase.clear();
        row.message = rowMessage;
        row.tone = "error";
    });
    model_.setStatus(status);
    if (optimistic) model_.discardPendingCreatedProjectAsset(optimistic->path);
}

void HostedAssetUploads::handleHostedAssetUpload(const HostedAssetUploadResponse& reply,
                                                 const std::string& fallbackName,
                                                 const std::optional<std::string>& onto, bool isModel, bool isUsd,
                                                 const std::string& uploadId,
                                                 const std::optional<ProjectAssetItem>& optimistic,
                                                 const ImportCompletion& completion) {
    // A refusal by the server still carries a revision worth keeping; 0 means it gave none.
    if (!reply.accepted) {
        if (reply.revision != 0) model_.setRevision(reply.revision);
        model_.setStatus(reply.message);
        updateRow(uploadId, [&](ProjectAssetUploadItem& row) {
            row.active = false;
            row.phase.clear();
            row.message = reply.message;
            row.tone = "error";
        });
        if (optimistic) model_.discardPendingCreatedProjectAsset(optimistic->path);
        return;
    }
    // An accepted upload changed the project, so without a revision in the reply the local one
    // moves on by one, for example from 41 to 42.
    model_.setRevision(reply.revision != 0 ? reply.revision : model_.revision() + 1);

    ProjectAssetItem entry;
    // A reply without a path leaves this empty, and upsertUploadedProjectAsset then adds nothing
    // to the catalog.
    entry.path = reply.path.value_or("");
    entry.name = reply.name.value_or(fallbackName);
    entry.folder = canonicalProjectAssetFolder(entry.path, reply.folder.value_or(""));
    entry.kind = reply.kind.value_or(isUsd ? "USD" : isModel ? "Mesh" : "Audio");
    upsertUploadedProjectAsset(entry);

    // The placeholder was filed under the predicted path, and the server may have chosen another.
    // It is removed and put back under the path the server reports; without such a path it simply
    // goes.
    if (optimistic) {
        model_.discardPendingCreatedProjectAsset(optimistic->path);
        if (reply.descriptorPath && !reply.descriptorPath->empty()) {
            ProjectAssetItem moved = *optimistic;
            moved.path = *reply.descriptorPath;
            moved.folder = canonicalProjectAssetFolder(moved.path, "");
            moved.descriptor->uri = moved.path;
            // The identifier follows the new path, so "Assets/Models/rock.usda" becomes
            // "pending:Assets/Models/rock.usda".
            moved.descriptor->identifier = "pending:" + moved.path;
            moved.descriptor->source = entry.path;
            moved.descriptor->sourceAssetPath = entry.path;
            model_.insertPendingCreatedProjectAsset(moved);
        }
    }
    // Called once the catalog has been offered the entry, but before processing has finished.
    if (completion) completion(entry);

    const bool pending = reply.pending.value_or(false);
    // The predicted path, name and folder give way to the server's here. The path matters most,
    // because dismissCheck later looks it up in the catalog.
    updateRow(uploadId, [&](ProjectAssetUploadItem& row) {
        row.active = pending;
        row.path = entry.path;
        row.name = entry.name;
        row.folder = entry.folder;
        row.kind = entry.kind;
        row.phase = pending ? "processing" : "";
        row.progress = pending ? 0 : 100;
        row.message = (pending ? "Processing " : "Ready: ") + entry.name;
        row.tone = pending ? "" : "success";
    });
    const std::string uploaded =
        onto && pending ? "Uploaded " + entry.name + "; processing asset" : "Uploaded " + entry.name;
    model_.setStatus(uploaded);

    // A USD file dropped onto a prim still needs a reference when the reply names no prim. The
    // hook is optional, and without it no reference is placed.
    if (isUsd && onto && !reply.primPath && !entry.path.empty()) {
        const auto& place = model_.projectAssetWrites().hooks().referenceUsdAsset;
        if (place) place(entry, *onto, uploaded);
    }
    if (pending) {
        waitForHostedAssetProcessing(reply, entry.name, uploadId, onto.has_value());
        return;
    }
    completeProjectAssetUpload(uploadId, "Ready: " + entry.name);
    model_.refreshRemoteProjectDataOnce(std::nullopt, false);
    // The stage is fetched again only when the upload was aimed at a prim.
    if (onto) model_.refreshRemoteStageOnceForUpload([](bool) {});
}

// Puts the entry in the local catalog ahead of the next refresh. An entry with the same path is
// replaced, so a path is not listed twice.
void HostedAssetUploads::upsertUploadedProjectAsset(const ProjectAssetItem& item) {
    if (trimmedWhitespace(item.path).empty()) return;
    std::vector<ProjectAssetItem> assets = model_.projectAssets();
    const auto same = std::find_if(assets.begin(), assets.end(), [&](const auto& asset) { return asset.path == item.path; });
    if (same != assets.end()) {
        *same = item;
    } else {
        assets.push_back(item);
    }
    // A new entry was appended at the end, so the order by path has to be restored.
    sortProjectAssetsByPath(assets);
    model_.projectStore().setProjectAssets(std::move(assets));
    model_.scheduleClientDocumentRebuild(false, true);
}

void HostedAssetUploads::waitForHostedAssetProcessing(const HostedAssetUploadResponse& reply,
                                                      const std::string& displayName, const std::string& uploadId,
                                                      bool refreshesStage) {
    // Keeps one polling sequence per upload by stopping an earlier timer of the same id.
    cancelTask(processingTasks_, uploadId);
    auto wait = std::make_shared<ProcessingWait>(ProcessingWait{reply, displayName, uploadId, refreshesStage, 0});
    // The delays are in seconds and the scheduler counts nanoseconds. The first poll comes after
    // the first delay, not at once.
    processingTasks_[uploadId] = model_.scheduler().postAfter(
        static_cast<std::uint64_t>(kProcessingPollDelays[0] * kNanosecondsPerSecond),
        [this, alive = std::weak_ptr<bool>(alive_), wait] {
            if (alive.lock()) poll(wait);
        });
}

void HostedAssetUploads::refreshAfterUpload(bool refreshesStage) {
    model_.refreshRemoteProjectDataOnce(std::nullopt, false);
    if (refreshesStage) model_.refreshRemoteStageOnceForUpload([](bool) {});
}

void HostedAssetUploads::poll(std::shared_ptr<ProcessingWait> wait) {
    // The refresh runs beside the poll; what it brings is seen at the next one.
    refreshAfterUpload(wait->refreshesStage);
    updateRow(wait->uploadId, [&](ProjectAssetUploadItem& row) {
        row.active = true;
        row.phase = "processing";
        row.message = "Processing " + wait->name;
    });
    // The answer rests on what earlier refreshes brought. Once ready, the data is fetched again so
    // that the finished asset shows, and the used timer id is forgotten.
    if (hostedUploadAssetReady(wait->reply)) {
        refreshAfterUpload(wait->refreshesStage);
        completeProjectAssetUpload(wait->uploadId, "Ready: " + wait->name);
        processingTasks_.erase(wait->uploadId);
        model_.setStatus("Ready: " + wait->name);
        return;
    }
    // Attempts 0 to 9 make ten polls, one per delay. The tenth gives up waiting, which is not
    // treated as an error.
    if (wait->attempt == 9) {
        if (wait->reply.path) {
            std::vector<ProjectAssetItem> assets = model_.projectAssets();
            const auto match = std::find_if(assets.begin(), assets.end(),
                                            [&](const auto& asset) { return asset.path == *wait->reply.path; });
            if (match != assets.end()) {
                // Marks the asset as not cooked in the local catalog, so it stays listed but is
                // not taken for finished.
                match->cooked = false;
                model_.projectStore().setProjectAssets(std::move(assets));
                model_.scheduleClientDocumentRebuild(false, true);
            }
        }
        removeRows(wait->uploadId);
        processingTasks_.erase(wait->uploadId);
        model_.setStatus("Uploaded " + wait->name + ", still processing");
        return;
    }
    // Raised before use, so the second poll waits for delay 1. The check above keeps the index at
    // 9 or below.
    wait->attempt += 1;
    processingTasks_[wait->uploadId] = model_.scheduler().postAfter(
        static_cast<std::uint64_t>(kProcessingPollDelays[wait->attempt] * kNanosecondsPerSecond),
        [this, alive = std::weak_ptr<bool>(alive_), wait] {
            if (alive.lock()) poll(wait);
        });
}

bool HostedAssetUploads::hostedUploadAssetReady(const HostedAssetUploadResponse& reply) const {
    // Without an asset name, the file name less its last extension serves: "rock.glb" gives
    // "rock", "a.b.glb" gives "a.b".
    const std::string assetName =
        reply.assetName.value_or(std::regex_replace(reply.name.value_or(""), std::regex("\\.[^.]+$"), ""));
    const std::string path = reply.path.value_or("");
    const std::string sourceURI = reply.sourceURI.value_or("");
    const std::string kind = reply.kind.value_or("");
    const std::vector<ProjectAssetItem>& assets = model_.projectAssets();
    const auto match = std::find_if(assets.begin(), assets.end(), [&](const ProjectAssetItem& asset) {
        // Empty texts are excluded on each side, or a reply without a path or name would match
        // assets that lack one too.
        return (!path.empty() && asset.path == path) || (!assetName.empty() && asset.name == assetName);
    });
    // A mesh is ready only when its catalog entry says cooked; an entry with no cooked value
    // counts as not ready, and the stage is not asked.
    if (path_text::asciiLowercased(kind) == "mesh") return match != assets.end() && match->cooked.value_or(false);
    for (const UsdAsset& asset : model_.stage().assets) {
        // Other kinds are ready once the stage uses them, by name, by source URI, or by a source
        // ending in the path: "/data/Assets/a.usda" ends in "Assets/a.usda". The size test keeps
        // the subtraction from wrapping.
        if ((!assetName.empty() && asset.name == assetName) || (!sourceURI.empty() && asset.source == sourceURI) ||
            (!path.empty() && asset.source.size() >= path.size() &&
             asset.source.compare(asset.source.size() - path.size(), path.size(), path) == 0)) {
            return true;
        }
    }
    // Failing that, being listed in the catalog is enough.
    return match != assets.end();
}

void HostedAssetUploads::completeProjectAssetUpload(const std::string& id, const std::string& message) {
    updateRow(id, [&](ProjectAssetUploadItem& row) {
        row.active = false;
        row.phase.clear();
        row.progress = 100;
        row.message = message;
        row.tone = "success";
    });
    // An earlier countdown for the same row is stopped first, so that only one runs. The first
    // check then happens at once, without a delay.
    cancelTask(dismissTasks_, id);
    dismissCheck(id, 0);
}

void HostedAssetUploads::dismissCheck(const std::string& id, int checks) {
    const auto& rows = model_.projectAssetUploadStore().uploads();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& item) { return item.id == id; });
    // The row was removed by other means, so the countdown ends and its id is dropped.
    if (row == rows.end()) {
        dismissTasks_.erase(id);
        return;
    }
    const auto& snapshot = model_.clientDocument().snapshot();
    // A placeholder path does not count as listed, and neither does anything while there is no
    // document snapshot; such rows wait out the full time.
    const bool listed = !isUploadPlaceholderPath(row->path) && snapshot &&
                        snapshot->projectAssetsByPath.count(row->path) > 0;
    // The ready row stays until the catalog shows the file, two seconds at most.
    if (listed || checks >= kDismissChecks) {
        removeRows(id);
        dismissTasks_.erase(id);
        return;
    }
    // Overwrites the id of the timer that has just fired, so cancelTask finds the one still
    // waiting.
    dismissTasks_[id] = model_.scheduler().postAfter(kDismissCheckNanoseconds,
                                                     [this, alive = std::weak_ptr<bool>(alive_), id, checks] {
                                                         if (alive.lock()) dismissCheck(id, checks + 1);
                                                     });
}

}  // namespace tovel::editor
