/*
 * Carries out the project pane's asset actions: new scenes and scripts, opening, replacing,
 * duplicating, deleting, asset classes and dropped files. Most actions split on isHostedProject: a
 * hosted project gets a JSON request through postProjectAssetOperation, whose reply goes to
 * handleProjectAssetOperationResult, while a local one changes files under the project folder and
 * may queue a scene operation. Requests that change existing state carry the model's revision, and
 * each accepted reply updates it before the catalog is refreshed. Callbacks that may run later
 * hold a weak pointer to alive_ and do nothing once this object is gone. Outcomes and refusals
 * reach the user through the model's status line rather than as exceptions.
 */
#include "apps/usd_editor/model/assets/project_asset_operations.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <system_error>

#include <QString>
#include <QUrl>
#include <QUuid>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/model/write/asset_replacement_kinds.hpp"
#include "apps/usd_editor/model/write/import_groups.hpp"
#include "apps/usd_editor/model/write/new_project_files.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/file_descriptor.hpp"

namespace tovel::editor {

// A minimal scene with one root prim, which is also the defaultPrim, so another layer can
// reference the file without naming a prim path. The prim's name and the defaultPrim value have to
// stay equal for that to work.
const std::string_view kNewUsdSceneContents = "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\n\ndef Xform \"World\"\n{\n}";

namespace {

constexpr char kClassesNeedServer[] = "Asset class editing requires the project server";
constexpr char kEllipsis[] = "\u2026";

// The size test has to come first. With a suffix longer than the text the unsigned subtraction
// would wrap to a huge offset, and substr would throw std::out_of_range.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Either the catalog's kind or the extension is enough. The path is lowercased first, so
// "Title.TTF" counts as a font even when its kind says something else.
bool isFont(const ProjectAssetItem& asset) {
    const std::string path = path_text::asciiLowercased(asset.path);
    return asset.kind == "Font" || endsWith(path, ".ttf") || endsWith(path, ".otf");
}

std::string upperUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// Only the last extension is dropped: "chair.v2.usda" gives "chair.v2".
std::string stemOf(const std::string& name) { return std::filesystem::path(name).stem().string(); }

}  // namespace

// Builds the catalog entry shown for a class before the server has answered. The path doubles as
// the descriptor's uri, and performAssetDescriptorOperation uses that same path to take the entry
// out again if the create fails. The identifier gets a "pending:" prefix in front of the path, so
// two pending entries differ whenever their paths do.
ProjectAssetItem pendingClassEntry(const std::string& path, const std::string& displayName,
                                   const std::string& assetType, bool abstract, bool withCatalogPath) {
    ProjectAssetItem entry;
    entry.path = path;
    entry.name = displayName;
    entry.folder = canonicalProjectAssetFolder(path, "");
    entry.kind = "USD";
    // Only some callers want a catalog path: a variant made from a source file is built without
    // one, and its caller fills in the source fields instead.
    if (withCatalogPath) entry.assetPath = projectAssetDescriptorCatalogPath(path, displayName);
    ProjectAssetDescriptorInfo info;
    info.identifier = "pending:" + path;
    info.uri = path;
    info.assetType = assetType;
    info.abstract = abstract;
    // The two flags are kept opposite: an abstract class only supplies defaults to others, so it
    // is not marked as usable at run time.
    info.runtimeEligible = !abstract;
    entry.descriptor = std::move(info);
    return entry;
}

// These names become part of the stored descriptor paths, as in "Assets/Classes/Models" or
// "Assets/Variants/Audio". Changing one moves where new classes are created but leaves existing
// ones where they are. The switch has no default, so a compiler that warns about unhandled
// enumerators can point here when a type is added.
std::string_view projectAssetClassFolderName(ProjectAssetClassType type) {
    switch (type) {
        case ProjectAssetClassType::prefab: return "Prefabs";
        case ProjectAssetClassType::mesh: return "Models";
        case ProjectAssetClassType::material: return "Materials";
        case ProjectAssetClassType::texture: return "Textures";
        case ProjectAssetClassType::sound: return "Audio";
        case ProjectAssetClassType::font: return "Fonts";
        case ProjectAssetClassType::script: return "Scripts";
        case ProjectAssetClassType::animation: return "Animations";
    }
    return "";
}

// The singular word for titles shown to the user, as in "New Model Class". It is kept apart from
// the folder names because they differ in number, and rewording a title must not move files.
std::string_view projectAssetClassWord(ProjectAssetClassType type) {
    switch (type) {
        case ProjectAssetClassType::prefab: return "Prefab";
        case ProjectAssetClassType::mesh: return "Model";
        case ProjectAssetClassType::material: return "Material";
        case ProjectAssetClassType::texture: return "Texture";
        case ProjectAssetClassType::sound: return "Audio";
        case ProjectAssetClassType::font: return "Font";
        case ProjectAssetClassType::script: return "Script";
        case ProjectAssetClassType::animation: return "Animation";
    }
    return "";
}

// Keeps the first entry for each path and the order of the input. The batch actions count and send
// this result, so a selection of a, b, a is announced as 2 assets and sends each path once.
std::vector<ProjectAssetItem> distinctAssetsByPath(const std::vector<ProjectAssetItem>& assets) {
    std::vector<ProjectAssetItem> distinct;
    std::set<std::string> seen;
    for (const ProjectAssetItem& asset : assets) {
        if (seen.insert(asset.path).second) distinct.push_back(asset);
    }
    return distinct;
}

// Replaces the target's content through a temporary copy and a rename, so a reader sees either the
// old file or the whole new one, never a half-written one. Returns an empty error code on success;
// on failure up to and including the rename, the target keeps its old content.
std::error_code replaceFileBeside(const std::filesystem::path& source, const std::filesystem::path& target) {
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems. For "chair.usd" it is named ".chair.usd.replace-" followed by a fresh UUID, so two
    // replacements running at once do not share a file.
    const std::filesystem::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".replace-" + upperUUID());
    std::error_code error;
    std::filesystem::copy_file(source, temporary, error);
    // Synced before the rename: otherwise a crash soon after could leave
    // the target's name on a copy whose bytes never reached the disk.
    if (!error) {
        // A copy that cannot be opened or synced counts as a failed replacement, so the rename
        // below is skipped. The descriptor is closed at the end of this block, before the rename.
        const UniqueFd copy(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        if (!copy.ok() || ::fsync(copy.get()) != 0) error = std::error_code(errno, std::generic_category());
    }
    if (!error) std::filesystem::rename(temporary, target, error);
    // Covers a failure of the copy, the sync or the rename alike. The removal reports into its own
    // error code, so the first error is the one returned; if the temporary was never created, the
    // removal simply finds nothing.
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    // The rename changes the folder, not the file, so the folder needs a sync of its own before
    // the new entry can be expected to survive a crash. The replacement has already taken place
    // here and is reported as done.
    fsync_folder(target.parent_path());
    return {};
}

// Resolves the links of both paths before comparing them, so a link inside the root that leads
// outside is refused. Returns the resolved path, not the one passed in. A missing file, a folder
// or a missing root gives nullopt, since canonical requires the path to exist.
std::optional<std::filesystem::path> resolvedRegularFileUnder(const std::filesystem::path& root,
                                                              const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    if (error || !std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
    const std::filesystem::path base = std::filesystem::canonical(root, error);
    if (error) return std::nullopt;
    // The comparison goes path component by component, not character by character: with the root
    // "/work/proj", the file "/work/proj2/a.usd" differs at the second name and is refused,
    // although its text starts with the root's. Reaching the end of the base means every component
    // of the root matched.
    if (std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end()).first != base.end()) {
        return std::nullopt;
    }
    return resolved;
}

// Gives a value only for an asset that has a descriptor, whose type is known, and whose type takes
// an external source. Callers rely on this: once it returns a kind they dereference
// asset.descriptor without another test.
std::optional<std::string> classSourceKind(const ProjectAssetItem& asset) {
    const auto type = asset.descriptor ? projectAssetClassTypeFromRaw(asset.descriptor->assetType) : std::nullopt;
    return type ? projectAssetSourceKind(*type) : std::nullopt;
}

// Nullopt covers three cases: no extensions for this kind, no chooser installed, and no file
// picked. Only the first sets the status line, so callers can just return without a message of
// their own.
std::optional<std::filesystem::path> ProjectAssetOperations::chooseSourceFile(const std::string& kind,
                                                                              const std::string& title,
                                                                              const std::string& prompt) {
    const std::vector<std::string> extensions = replacementExtensions(kind);
    if (extensions.empty()) {
        model_.setStatus("No supported source types are available for this asset class");
        return std::nullopt;
    }
    if (!chooseFile_) return std::nullopt;
    return chooseFile_(FileChoiceRequest{title, prompt, extensions});
}

// Returns true when the action must stop, after saying why in the status line. Past revisions are
// read-only, so actions that would change the project call this before they ask the user anything
// or send a request.
bool ProjectAssetOperations::refuseInHistoryPreview() {
    if (!model_.workspaceHistoryPreview()) return false;
    model_.setStatus(kHistoryPreviewReadOnly);
    return true;
}

// Normalises the text only: "." and ".." are folded, but links are not resolved and the folder
// need not exist. resolvedRegularFileUnder resolves it again where containment matters.
std::filesystem::path ProjectAssetOperations::projectFolder() const {
    const EditorConfiguration& configuration = model_.configuration();
    return std::filesystem::path(configuration.resolvedHelperPath(configuration.projectPath)).lexically_normal();
}

// Finds the asset's real file and confirms that it lies under the project. Local replace,
// duplicate and delete go through this before touching the disk, because an asset's path could
// otherwise lead out of the project by ".." or a link. A refusal is reported as a missing file.
std::optional<std::filesystem::path> ProjectAssetOperations::confinedAssetFile(const ProjectAssetItem& asset) {
    const EditorConfiguration& configuration = model_.configuration();
    // Without a project folder the open scene's folder is the root.
    const std::filesystem::path root = configuration.projectPath.empty()
                                           ? std::filesystem::path(configuration.resolvedHelperPath(configuration.scenePath)).parent_path()
                                           : projectFolder();
    const auto file = resolvedRegularFileUnder(root, assetAbsolutePath(asset, configuration));
    if (!file) model_.setStatus("File not found: " + asset.name);
    return file;
}

// With no project folder there is nothing to be relative to, so the path comes back unchanged.
std::string ProjectAssetOperations::projectRelativePath(const std::filesystem::path& file) const {
    if (model_.configuration().projectPath.empty()) return file.string();
    return relativePath(projectFolder().string(), file.string());
}

// The operation is queued before the submit call, so the submit has something to find even when
// the queue was empty.
void ProjectAssetOperations::queueAndSubmit(const AssetAtomicOperation& operation) {
    model_.queue(operation);
    model_.submitNextOperation();
}

// --- The request and reply paths -------------------------------------------

bool ProjectAssetOperations::postProjectAssetOperation(const std::string& path, const Json& body,
                                                       std::function<void(AssetOperationResult)> completion) {
    // Returning false means that no request was made, the status line is set and the completion
    // will not run. Returning true means that the completion has run or runs with the reply,
    // unless this object is destroyed first.
    const EditorConfiguration& configuration = model_.configuration();
    // A configured project server address takes precedence; one made of blanks counts as absent,
    // and the remote address is used in its place.
    const std::optional<std::string> url = !trimmedWhitespace(configuration.projectServerURL).empty()
                                               ? model_.projectServerAPIURL(path)
                                               : model_.projectServerAddresses().remoteURL(path);
    if (!url) {
        model_.setStatus("Invalid project asset URL");
        return false;
    }
    std::string serialised;
    // Serialising can throw, for instance on a path that is not valid UTF-8. The failure then
    // reaches the completion at once, before this function returns, so a caller must have its own
    // state ready before calling.
    try {
        serialised = body.dump();
    } catch (const std::exception& error) {
        completion(std::string(error.what()));
        return true;
    }
    model_.http().post(
        *url, model_.authorize(*url), "application/json", QByteArray::fromStdString(serialised),
        [this, alive = std::weak_ptr<bool>(alive_), completion = std::move(completion)](HttpGetResult reply) {
            // The reply may arrive after this object is destroyed. The weak pointer has to be
            // tested before anything touches this or model_.
            if (!alive.lock()) return;
            // Connection failures are looked at first, so that the model can register them; a
            // remaining status outside 200 to 299 is reported by its number. Only a reply that
            // passes both is parsed, and a body that is not the expected JSON ends as a failure
            // text as well.
            if (const auto failure = model_.registerConnectionFailureIfNeeded(reply, true)) {
                completion(std::string(failure->what()));
                return;
            }
            if (reply.status < 200 || reply.status > 299) {
                completion("Asset operation returned HTTP " + std::to_string(reply.status));
                return;
            }
            try {
                completion(Json::parse(reply.body).get<HostedAssetUploadResponse>());
            } catch (const std::exception& error) {
                completion(std::string(error.what()));
            }
        });
    return true;
}

// Wraps the common reply handling for requests that need nothing more. The fallback text is stored
// in the callback, since the strings callers build are gone by the time the reply lands; it is
// shown when an accepted reply has no message.
std::function<void(AssetOperationResult)> ProjectAssetOperations::onReply(std::string fallback, bool refreshStage,
                                                                          bool forceReload) {
    return [this, alive = std::weak_ptr<bool>(alive_), fallback = std::move(fallback), refreshStage,
            forceReload](const AssetOperationResult& result) {
        if (!alive.lock()) return;
        handleProjectAssetOperationResult(result, fallback, refreshStage, forceReload);
    };
}

// The common end of asset requests. The result holds either an error text, which changes nothing
// but the status line, or a server reply, which may still be a refusal.
void ProjectAssetOperations::handleProjectAssetOperationResult(const AssetOperationResult& result,
                                                               const std::string& fallbackMessage, bool refreshStage,
                                                               bool forceProjectReload) {
    if (const auto* failure = std::get_if<std::string>(&result)) {
        model_.setStatus("Asset operation failed: " + *failure);
        return;
    }
    const auto& reply = std::get<HostedAssetUploadResponse>(result);
    // A refused request can still report a newer revision. Taking it over lets the next request
    // carry the server's current number; the catalog and the stage are not refreshed, because
    // nothing was changed by this request.
    if (!reply.accepted) {
        if (reply.revision != 0) model_.setRevision(reply.revision);
        model_.setStatus(reply.message);
        return;
    }
    // A revision of 0 means that the reply named none, so the current one is kept: with the model
    // at 12, a reply of 0 leaves 12 and a reply of 13 moves it to 13.
    model_.setRevision(reply.revision != 0 ? reply.revision : model_.revision());
    model_.refreshProjectData(forceProjectReload);
    const EditorConfiguration& configuration = model_.configuration();
    bool touchesOpenScene = false;
    if (reply.path && !reply.path->empty() && !configuration.projectPath.empty()) {
        // The reply's path is relative to the project while the configured scene path may be
        // written another way, so both are made full and normalised before comparing. If the
        // changed file is the open scene, the stage is refreshed even when the caller did not ask
        // for it.
        const std::filesystem::path replied = (projectFolder() / *reply.path).lexically_normal();
        const std::filesystem::path scene =
            std::filesystem::path(configuration.resolvedHelperPath(configuration.scenePath)).lexically_normal();
        touchesOpenScene = replied == scene;
    }
    if (refreshStage || touchesOpenScene) model_.refresh(true, true);
    model_.setStatus(reply.message.empty() ? fallbackMessage : reply.message);
    // A mesh the server has accepted but not finished processing gets an upload row of its own, as
    // there was no upload here to create one. Other pending kinds get no row.
    if (reply.pending.value_or(false) && path_text::asciiLowercased(reply.kind.value_or("")) == "mesh") {
        const std::string displayName = reply.name.value_or(reply.assetName.value_or(fallbackMessage));
        // The same id goes to the row and to the wait started below, which is how the wait finds
        // the row to update. The row has to be inserted before the wait begins.
        const std::string id = upperUUID();
        ProjectAssetUploadItem row;
        row.id = id;
        row.active = true;
        row.phase = "processing";
        row.filename = displayName;
        row.name = displayName;
        // A reply without a path still needs a path for its row, so a placeholder is made from the
        // prefix and the id, which keeps two such rows apart.
        row.path = reply.path.value_or(std::string(kUploadPlaceholderPathPrefix) + id);
        row.folder = reply.folder.value_or("");
        row.kind = reply.kind.value_or("Mesh");
        row.progress = 90.0;
        row.message = "Processing " + displayName;
        model_.projectAssetUploadStore().insertUpload(row);
        // Replaces the message set a few lines above: the operation was accepted, but the mesh
        // cannot be used until processing ends.
        model_.setStatus("Processing " + displayName);
        model_.hostedAssetUploads().waitForHostedAssetProcessing(reply, displayName, id, true);
    }
}

// --- New scenes and scripts ------------------------------------------------

std::filesystem::path ProjectAssetOperations::newUsdDirectoryURL() const {
    const EditorConfiguration& configuration = model_.configuration();
    if (!configuration.projectPath.empty()) return projectFolder() / "Scenes";
    return std::filesystem::path(configuration.resolvedHelperPath(configuration.scenePath)).parent_path();
}

// Names a free file without creating it, so another program may take the name before it is used. A
// base that has no usable characters left after sanitising falls back to "Scene".
std::filesystem::path ProjectAssetOperations::uniqueUsdFileURL(const std::filesystem::path& folder,
                                                               const std::string& base) {
    std::string stem = sanitizePrimName(base);
    if (stem.empty()) stem = "Scene";
    return firstFreeFileName(folder, stem, "usda");
}

// A hosted project's files are on the server, so the request goes there; otherwise the file is
// written here and the catalog refreshed. The new scene is not opened in either case.
void ProjectAssetOperations::newUsdFile() {
    if (refuseInHistoryPreview()) return;
    if (isHostedProject(model_.configuration())) {
        createHostedUsdFile("Scene");
        return;
    }
    try {
        // The writer takes the first free name at the moment it installs
        // the file, so a scene made meanwhile under the same name is kept.
        const std::filesystem::path written =
            writeNewFile(newUsdDirectoryURL(), "Scene", "usda", kNewUsdSceneContents);
        model_.refreshProjectData(false);
        model_.setStatus("Created " + written.filename().string());
    } catch (const std::exception& error) {
        model_.setStatus(std::string("New USD failed: ") + error.what());
    }
}

void ProjectAssetOperations::createHostedUsdFile(const std::string& baseName) {
    model_.setStatus("Creating " + baseName + ".usda");
    postProjectAssetOperation("/api/project-file",
                              Json{{"kind", "usd"}, {"baseName", baseName}, {"revision", model_.revision()}},
                              onReply("Created " + baseName + ".usda", true, false));
}

void ProjectAssetOperations::createHostedProjectScript(const std::string& baseName, const std::string& exampleID) {
    Json body{{"kind", "script"}, {"baseName", baseName}, {"revision", model_.revision()}};
    // The example key is left out rather than sent empty, so a plain new script and one made from
    // an example differ by whether the key is present. The status names the ".lua" extension only
    // for the plain one.
    if (!exampleID.empty()) body["example"] = exampleID;
    model_.setStatus(exampleID.empty() ? "Creating " + baseName + ".lua" : "Creating " + baseName);
    postProjectAssetOperation("/api/project-file", body, onReply("Created " + baseName, true, false));
}

// --- Opening and revealing -------------------------------------------------

void ProjectAssetOperations::openUsdAsset(const ProjectAssetItem& asset) {
    // Only a USD asset of the prefab class type opens as a scene; for others this does nothing and
    // leaves the status line alone.
    if (asset.kind != "USD" || projectAssetClassType(asset) != ProjectAssetClassType::prefab) return;
    // Leaving a past revision: the refresh of the switch loads the current one.
    if (model_.workspaceHistoryPreview()) model_.setWorkspaceHistoryPreview(std::nullopt);
    // A project known only by its id on the server has no folder here: its
    // scenes are named by their project path, as the configured one is (a
    // path under this machine's working folder would name no served scene,
    // and the server would answer with the main one).
    const EditorConfiguration& configuration = model_.configuration();
    if (isHostedProject(configuration) && trimmedWhitespace(configuration.projectPath).empty()) {
        openSceneRetained(asset.path);
        return;
    }
    openSceneRetained(assetAbsolutePath(asset, configuration));
}

// Switches the editor to another scene while the viewport keeps running. The steps are ordered:
// waits tied to the old scene end before the path changes, state that belongs to the old scene is
// cleared after it, and the refresh that loads the new scene comes last. Moving the refresh
// earlier would let later steps clear what it had started.
void ProjectAssetOperations::openSceneRetained(const std::string& scenePath) {
    // The comparison is on the exact text, so opening the scene that is already open keeps its
    // drafts, selection and waiting edits.
    if (scenePath == model_.configuration().scenePath) return;
    // Pointers waiting for the old scene's refresh would wait for good.
    model_.pendingAssets().endAllResolvingAssetPointers();
    model_.beginSeamlessWorkspaceTransition();
    model_.projectStore().setScenePath(scenePath);
    model_.projectStore().setProjectScenes("", model_.projectMainScene());
    model_.rememberHostedProjectLaunchScope();
    model_.retirePersistentEditClient();
    // The running viewport opens the new scene in place.
    model_.openRetainedViewportScope(false);
    notifyWebEditorScene(scenePath);
    model_.toolWatcher().restartIfScopeChanged();
    model_.reconcileActiveLayer();
    model_.prewarmPersistentEditClient();
    // Drafts, presences, selection and stage are all keyed to prims or layers of the old scene.
    // Left in place, they could be matched to prims of the new scene that happen to have the same
    // paths.
    model_.draftsStore().setDrafts(ComponentDrafts{});
    model_.presenceStore().setRemoteSelectionPresencesByPath({});
    model_.presenceStore().setRemoteLayerPresencesByIdentifier({});
    model_.session().clearSceneSelection();
    model_.setStage(StageInspection{});
    model_.transitions().setStageRefreshInFlight(true);
    // The old scene's edits go, the one in flight too; the submission epoch
    // moves on, so its answer, when it comes, is dropped rather than taken
    // as the new scene's.
    model_.editQueue().resetQueue();
    // Not keeping the queue drops the old scene's waiting edits and moves
    // the refresh generation on, so replies for the old scene are dropped.
    model_.refresh(false, false);
    model_.setStatus("Loading " + std::filesystem::path(scenePath).filename().string());
}

// Tells the web editor which scene is open. It is a notice only: a missing or malformed address,
// or one without a host, ends it quietly, and the switch of scene does not depend on the outcome.
void ProjectAssetOperations::notifyWebEditorScene(const std::string& scenePath) {
    QUrl url(QString::fromStdString(std::string(trimmedWhitespace(model_.configuration().webEditorURL))),
             QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return;
    // Keeps the scheme, host and port of the configured address and replaces the rest: an address
    // ending in "/edit?x=1#top" becomes one ending in "/api/open-scene".
    url.setPath(QStringLiteral("/api/open-scene"));
    url.setQuery(QString());
    url.setFragment(QString());
    const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
    std::string body;
    try {
        body = Json{{"scene", scenePath}, {"revision", model_.revision()}}.dump();
    } catch (const std::exception&) {
        body.clear();  // a path that is not UTF-8: the notice goes without a body
    }
    // The bearer goes only where it may (the project server's own origin,
    // over TLS or to loopback); nobody waits for the answer.
    model_.http().post(target, model_.authorize(target), "application/json",
                       QByteArray::fromStdString(body), [](const HttpGetResult&) {});
}

void ProjectAssetOperations::openProjectAssetInFinder(const ProjectAssetItem& asset) {
    // Revealing needs the file on this machine, so outside local mode this does nothing.
    if (!model_.configuration().localMode) return;
    const std::filesystem::path file = assetAbsolutePath(asset, model_.configuration());
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        model_.setStatus("File not found: " + asset.name);
        return;
    }
    if (reveal_) reveal_(file);
    model_.setStatus("Revealed " + asset.name + " in the file manager");
}

// --- Replace ---------------------------------------------------------------

void ProjectAssetOperations::replaceProjectAsset(const ProjectAssetItem& asset) {
    if (refuseInHistoryPreview()) return;
    if (classSourceKind(asset)) {
        selectDescriptorSource(asset, true);
        return;
    }
    const std::string kind = replacementKind(asset);
    const std::vector<std::string> extensions = replacementExtensions(kind);
    if (extensions.empty()) {
        model_.setStatus("Replace failed: asset has no file type");
        return;
    }
    if (!chooseFile_) return;
    const std::optional<std::filesystem::path> chosen =
        chooseFile_(FileChoiceRequest{"Replace " + asset.name, "Replace", extensions});
    if (!chosen) return;
    // The chooser is a callback that is merely given the extensions, so the picked file's kind is
    // checked here as well.
    if (projectAssetKind(chosen->string()) != kind) {
        model_.setStatus("Replace failed: choose a " + path_text::asciiLowercased(kind) + " file");
        return;
    }
    if (isHostedProject(model_.configuration())) {
        replaceHostedProjectAsset(asset, *chosen);
    } else {
        replaceLocalProjectAsset(asset, *chosen);
    }
}

// The flag changes the dialog's wording and is passed on to the write step, which receives the
// chosen file, the descriptor and the current catalog.
void ProjectAssetOperations::selectDescriptorSource(const ProjectAssetItem& asset, bool replacingExistingSource) {
    const std::optional<std::string> kind = classSourceKind(asset);
    if (!kind) {
        model_.setStatus("This asset class does not use an external source");
        return;
    }
    const std::optional<std::filesystem::path> chosen =
        replacingExistingSource ? chooseSourceFile(*kind, "Replace Content for " + asset.name, "Replace")
                                : chooseSourceFile(*kind, "Load Content into " + asset.name, "Load");
    if (!chosen) return;
    model_.projectAssetWrites().completeDescriptorSourceSelection(*chosen, asset, *asset.descriptor, *kind,
                                                                  replacingExistingSource, model_.projectAssets());
}

void ProjectAssetOperations::replaceHostedProjectAsset(const ProjectAssetItem& asset,
                                                       const std::filesystem::path& file) {
    const EditorConfiguration& configuration = model_.configuration();
    // The request body is the file's raw bytes, so the target path, the file's name and the
    // revision travel in the query instead.
    const ProjectServerAddresses::QueryItems items{{"path", asset.path},
                                                   {"filename", file.filename().string()},
                                                   {"revision", std::to_string(model_.revision())}};
    const std::optional<std::string> url =
        !trimmedWhitespace(configuration.projectServerURL).empty()
            ? model_.projectServerAPIURL("/api/project-asset/replace", items)
            : model_.projectServerAddresses().remoteURL("/api/project-asset/replace", items);
    if (!url) {
        model_.setStatus("Invalid hosted project replace URL");
        return;
    }
    model_.setStatus("Replacing " + asset.name);
    // Reports through the model's connection handling rather than only setting the status line. It
    // captures this, so the reply callback may call it only after testing alive.
    const auto failed = [this](const std::string& message) {
        model_.handleConnectionFailure(std::runtime_error(message), std::string("Replace asset failed"));
    };
    const auto reply = model_.http().postFile(
        *url, model_.authorize(*url), "application/octet-stream", file.string(),
        [this, alive = std::weak_ptr<bool>(alive_), name = asset.name, chosen = file.filename().string(),
         failed](HttpGetResult reply) {
            if (!alive.lock()) return;
            // Tested before the connection check, so that a file edited while it was being sent is
            // reported as that and not as a lost connection.
            if (reply.sourceChanged) {
                model_.setStatus("Replace asset failed: " + chosen + " changed during the upload");
                return;
            }
            if (const auto failure = model_.registerConnectionFailureIfNeeded(reply, true)) {
                return failed(failure->what());
            }
            try {
                handleProjectAssetOperationResult(Json::parse(reply.body).get<HostedAssetUploadResponse>(),
                                                  "Replaced " + name, true, false);
            } catch (const std::exception& error) {
                failed(error.what());
            }
        });
    if (!reply) failed("File not found: " + file.filename().string());
}

void ProjectAssetOperations::replaceLocalProjectAsset(const ProjectAssetItem& asset,
                                                      const std::filesystem::path& file) {
    const std::optional<std::filesystem::path> confined = confinedAssetFile(asset);
    if (!confined) return;
    const std::filesystem::path& target = *confined;
    std::error_code same;
    // Picking the asset's own file, by the same path or through a link, needs no copy. The refresh
    // and registration below still run, so an asset edited in place is picked up again. If the
    // comparison itself fails it returns false, and the copy then reports the error.
    if (!std::filesystem::equivalent(file, target, same)) {
        if (const std::error_code error = replaceFileBeside(file, target)) {
            model_.setStatus("Replace asset failed: " + error.message());
            return;
        }
    }
    model_.refreshProjectData(false);
    if (const auto operation = assetRegistrationOperation(asset)) queueAndSubmit(*operation);
    model_.setStatus("Replaced " + asset.name);
}

// Makes the scene operation that points an asset's prim at its file, or nullopt for kinds that are
// not registered this way. Replacing and duplicating both use it, so a fresh copy is also sent as
// a replace, under the copy's own prim name.
std::optional<AssetAtomicOperation> ProjectAssetOperations::assetRegistrationOperation(
    const ProjectAssetItem& asset) const {
    std::string kind;
    if (isModel(asset)) {
        kind = "mesh";
    } else if (isAudio(asset)) {
        kind = "sound";
    } else if (isImage(asset)) {
        kind = "texture";
    } else if (isFont(asset)) {
        kind = "font";
    } else {
        return std::nullopt;
    }
    return AssetAtomicOperation{AssetOperationKind::replace, primNameBase(asset), kind,
                                authoredReferenceURI(asset, model_.configuration()), ""};
}

// --- Duplicate and delete --------------------------------------------------

void ProjectAssetOperations::duplicateProjectAsset(const ProjectAssetItem& asset) {
    if (refuseInHistoryPreview()) return;
    if (isHostedProject(model_.configuration())) {
        postProjectAssetOperation("/api/project-asset/duplicate",
                                  Json{{"kind", "duplicate"}, {"path", asset.path}, {"revision", model_.revision()}},
                                  onReply("Duplicated " + asset.name, true, false));
        return;
    }
    const std::optional<std::filesystem::path> confined = confinedAssetFile(asset);
    if (!confined) return;
    // This is the resolved path, so duplicating an asset that is a link copies the real file and
    // puts the copy beside that file, not beside the link.
    const std::filesystem::path& source = *confined;
    std::filesystem::path copy;
    try {
        copy = copyNewFile(source, source.parent_path(), importedAssetStem(source), importedAssetExtension(source));
    } catch (const std::exception& error) {
        model_.setStatus(std::string("Duplicate asset failed: ") + error.what());
        return;
    }
    model_.refreshProjectData(false);
    // The refreshed catalog is not consulted for the copy. A temporary entry with just the path,
    // name, folder and kind is built instead, which is what the registration below works from.
    ProjectAssetItem provisional;
    provisional.path = projectRelativePath(copy);
    provisional.name = copy.filename().string();
    const std::string folder = std::filesystem::path(provisional.path).parent_path().string();
    provisional.folder = folder == "." ? std::string() : folder;
    provisional.kind = projectAssetKind(copy.string());
    if (const auto operation = assetRegistrationOperation(provisional)) queueAndSubmit(*operation);
    model_.setStatus("Duplicated " + provisional.name);
}

void ProjectAssetOperations::duplicateProjectAssets(const std::vector<ProjectAssetItem>& assets) {
    // Duplicates are removed before counting, so a selection that names one asset twice takes the
    // single path, which also works without a server. Two or more go as one batch request, which
    // needs the project server.
    const std::vector<ProjectAssetItem> distinct = distinctAssetsByPath(assets);
    if (distinct.empty()) return;
    if (distinct.size() == 1) return duplicateProjectAsset(distinct.front());
    if (refuseInHistoryPreview()) return;
    if (!isHostedProject(model_.configuration())) {
        model_.setStatus("Batch asset duplication requires the project server");
        return;
    }
    const std::string count = std::to_string(distinct.size());
    model_.setStatus("Duplicating " + count + " assets" + kEllipsis);
    Json paths = Json::array();
    for (const ProjectAssetItem& asset : distinct) paths.push_back(asset.path);
    postProjectAssetOperation("/api/project-assets/batch",
                              Json{{"operation", "duplicate"}, {"paths", paths}, {"revision", model_.revision()}},
                              onReply("Duplicated " + count + " assets", true, true));
}

// The asset is captured by value because the answer may come after the caller's reference is gone.
// The deletion runs only on a yes, and only if this object still exists.
void ProjectAssetOperations::deleteProjectAsset(const ProjectAssetItem& asset) {
    if (refuseInHistoryPreview()) return;
    model_.confirm(ConfirmRequest{"Delete " + asset.name + "?",
                                  "This removes the served project asset file and cannot be undone.", "Delete", true},
                   [this, alive = std::weak_ptr<bool>(alive_), asset](bool confirmed) {
                       if (confirmed && alive.lock()) performProjectAssetDelete(asset);
                   });
}

void ProjectAssetOperations::deleteProjectAssets(const std::vector<ProjectAssetItem>& assets) {
    const std::vector<ProjectAssetItem> distinct = distinctAssetsByPath(assets);
    if (distinct.empty()) return;
    if (distinct.size() == 1) return deleteProjectAsset(distinct.front());
    if (refuseInHistoryPreview()) return;
    const std::string count = std::to_string(distinct.size());
    model_.confirm(
        ConfirmRequest{"Delete " + count + " assets?",
                       "This removes all selected project asset files in one operation and cannot be undone.",
                       "Delete", true},
        [this, alive = std::weak_ptr<bool>(alive_), distinct, count](bool confirmed) {
            if (!confirmed || !alive.lock()) return;
            if (!isHostedProject(model_.configuration())) {
                model_.setStatus("Batch asset deletion requires the project server");
                return;
            }
            model_.setStatus("Deleting " + count + " assets" + kEllipsis);
            Json paths = Json::array();
            for (const ProjectAssetItem& asset : distinct) paths.push_back(asset.path);
            postProjectAssetOperation("/api/project-assets/batch",
                                      Json{{"operation", "delete"},
                                           {"paths", paths},
                                           {"confirm", "delete"},
                                           {"revision", model_.revision()}},
                                      onReply("Deleted " + count + " assets", true, true));
        });
}

void ProjectAssetOperations::performProjectAssetDelete(const ProjectAssetItem& asset) {
    if (isHostedProject(model_.configuration())) {
        postProjectAssetOperation(
            "/api/project-asset/delete",
            Json{{"kind", "delete"}, {"path", asset.path}, {"confirm", "delete"}, {"revision", model_.revision()}},
            onReply("Deleted " + asset.name, true, false));
        return;
    }
    // Only a regular file inside the project is removed: never a folder, a
    // link, or what a link points at.
    const std::filesystem::path file = assetAbsolutePath(asset, model_.configuration());
    std::error_code error;
    if (std::filesystem::is_symlink(file, error)) {
        model_.setStatus("File not found: " + asset.name);
        return;
    }
    if (!confinedAssetFile(asset)) return;
    // remove returns false without an error when the file is already gone, so that case gets a
    // text of its own instead of an empty error message.
    if (!std::filesystem::remove(file, error) || error) {
        model_.setStatus("Delete asset failed: " + (error ? error.message() : std::string("File not found")));
        return;
    }
    if (isModel(asset) || isAudio(asset) || isFont(asset)) {
        queueAndSubmit(AssetAtomicOperation{AssetOperationKind::remove, primNameBase(asset), "mesh", "", ""});
    }
    model_.refreshProjectData(false);
    model_.setStatus("Deleted " + asset.name);
}

// --- Asset classes ---------------------------------------------------------

std::string ProjectAssetOperations::uniqueAssetDescriptorURI(const std::string& beside,
                                                             const std::string& suffix) const {
    const auto slash = beside.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : beside.substr(0, slash);
    const std::string name = slash == std::string::npos ? beside : beside.substr(slash + 1);
    const std::string stem = stemOf(name);
    std::set<std::string> taken;
    for (const ProjectAssetItem& asset : model_.projectAssets()) taken.insert(asset.path);
    const auto candidate = [&](long long n) {
        std::string file = stem + " " + suffix + (n > 1 ? " " + std::to_string(n) : std::string()) + ".usda";
        return folder.empty() ? file : folder + "/" + file;
    };
    // Past 999 the count goes on: a path handed back unchecked would name a
    // class that exists, and the create would write over it.
    long long n = 1;
    while (taken.count(candidate(n))) ++n;
    return candidate(n);
}

// Sends a class request and, for a create, shows the expected entry at once. The server test comes
// before the insertion, so a refused request leaves no entry behind. Edits to an existing class
// pass no entry.
void ProjectAssetOperations::performAssetDescriptorOperation(const Json& body, const std::string& message,
                                                             std::optional<ProjectAssetItem> optimisticAsset) {
    if (!isHostedProject(model_.configuration())) {
        model_.setStatus(kClassesNeedServer);
        return;
    }
    if (optimisticAsset) model_.insertPendingCreatedProjectAsset(*optimisticAsset);
    postProjectAssetOperation(
        "/api/asset-descriptor", body,
        [this, alive = std::weak_ptr<bool>(alive_), message, optimisticAsset](const AssetOperationResult& result) {
            if (!alive.lock()) return;
            const auto* reply = std::get_if<HostedAssetUploadResponse>(&result);
            // A transport failure and a server refusal both take the provisional entry out, found
            // by the path it was inserted under. This happens before the common handling, which
            // may refresh the catalog and sets the status line.
            if (optimisticAsset && (!reply || !reply->accepted)) {
                model_.discardPendingCreatedProjectAsset(optimisticAsset->path);
            }
            handleProjectAssetOperationResult(result, message, false, false);
        });
}

// Creates a class that inherits from an existing one, beside it in the same folder: an abstract
// one is called "Class", a concrete one "Variant". A base without a descriptor is ignored. With a
// source, the displayed name comes from the source file, so "oak.png" gives "oak Variant", while
// the path is still derived from the base.
void ProjectAssetOperations::createDerivedDescriptor(const ProjectAssetItem& base, bool abstract,
                                                     const std::optional<ProjectAssetItem>& source) {
    if (!base.descriptor) return;
    const ProjectAssetDescriptorInfo& descriptor = *base.descriptor;
    const std::string suffix = abstract ? "Class" : "Variant";
    const std::string path = uniqueAssetDescriptorURI(descriptor.uri, suffix);
    model_.setStatus("Creating " + base.name + " " + suffix + kEllipsis);
    const std::string displayName = (source ? stemOf(source->name) : base.name) + " " + suffix;
    Json body{{"operation", "create"}, {"descriptor", path},          {"displayName", displayName},
              {"assetType", descriptor.assetType}, {"base", descriptor.uri}, {"abstract", abstract}};
    if (source) body["source"] = source->path;

    ProjectAssetItem entry = pendingClassEntry(path, displayName, descriptor.assetType, abstract, !source);
    ProjectAssetDescriptorInfo& info = *entry.descriptor;
    info.base = descriptor.uri;
    info.baseIdentifier = descriptor.identifier;
    // The lineage runs from the nearest ancestor to the farthest: a base C whose own lineage is B,
    // A gives the new class C, B, A. Reversing the order would turn the inheritance chain around.
    info.lineage.push_back(descriptor.identifier);
    info.lineage.insert(info.lineage.end(), descriptor.lineage.begin(), descriptor.lineage.end());
    if (source) {
        info.source = source->path;
        info.sourceAssetPath = source->path;
        info.sourceAuthoredLocally = true;
    }
    performAssetDescriptorOperation(body, "Created " + base.name + " " + suffix, std::move(entry));
}

std::string ProjectAssetOperations::uniqueAssetClassURI(const std::string& folder, const std::string& stem) const {
    return editor::uniqueAssetClassURI(model_.projectAssets(), folder, stem);
}

// Three cases: a class that takes a source asks for one first, any other class is derived
// directly, and a plain file is wrapped in a new class under "Assets/Variants". A plain file must
// map to a known class type, as the type picks the folder.
void ProjectAssetOperations::createVariant(const ProjectAssetItem& asset) {
    if (asset.descriptor) {
        if (classSourceKind(asset)) return selectSourceForNewVariant(asset);
        return createDerivedDescriptor(asset, false, std::nullopt);
    }
    const std::optional<std::string> rawType = descriptorAssetType(asset);
    const auto type = rawType ? projectAssetClassTypeFromRaw(*rawType) : std::nullopt;
    if (!type) {
        model_.setStatus("This asset type cannot have variants");
        return;
    }
    if (!isHostedProject(model_.configuration())) {
        model_.setStatus("Creating asset variants requires the project server");
        return;
    }
    const std::string stem = stemOf(asset.name);
    const std::string displayName = stem + " Variant";
    const std::string path =
        uniqueAssetClassURI("Assets/Variants/" + std::string(projectAssetClassFolderName(*type)), displayName);
    model_.setStatus("Creating variant of " + asset.name);
    // A USD file can be inherited from, so it becomes the new class's base; any other file, such
    // as an image, can only be its content and becomes the source. The request key and the
    // provisional entry's fields must follow the same choice, or the entry would show something
    // other than what was asked for.
    const bool usdFile = asset.kind == "USD" || isUsdPackage(asset);
    Json body{{"operation", "create"}, {"descriptor", path}, {"displayName", displayName},
              {"assetType", *rawType}, {"abstract", false}};
    body[usdFile ? "base" : "source"] = asset.path;

    ProjectAssetItem entry = pendingClassEntry(path, displayName, *rawType, false, usdFile);
    ProjectAssetDescriptorInfo& info = *entry.descriptor;
    if (usdFile) {
        info.base = asset.path;
        info.baseAssetPath = asset.path;
    } else {
        info.source = asset.path;
        info.sourceAssetPath = asset.path;
        info.sourceAuthoredLocally = true;
    }
    performAssetDescriptorOperation(body, "Created " + displayName, std::move(entry));
}

// Skips the file chooser that createVariant would open for a class with a source kind, so the
// variant starts with what it inherits. A plain file has no class to inherit from and takes the
// usual way.
void ProjectAssetOperations::createEmptyVariant(const ProjectAssetItem& asset) {
    if (!asset.descriptor) return createVariant(asset);
    createDerivedDescriptor(asset, false, std::nullopt);
}

// Cancelling the chooser creates nothing. A class without a source kind has nothing to choose, so
// it is derived at once.
void ProjectAssetOperations::selectSourceForNewVariant(const ProjectAssetItem& asset) {
    const std::optional<std::string> kind = classSourceKind(asset);
    if (!kind) return createDerivedDescriptor(asset, false, std::nullopt);
    const std::optional<std::filesystem::path> chosen =
        chooseSourceFile(*kind, "Content for New " + asset.name + " Variant", "Create Variant");
    if (!chosen) return;
    model_.projectAssetWrites().completeNewVariantSourceSelection(*chosen, asset, *asset.descriptor, *kind);
}

void ProjectAssetOperations::createAbstractAssetClass(ProjectAssetClassType assetType) {
    if (!promptName_) return;
    const std::string title = "New " + std::string(projectAssetClassWord(assetType)) + " Class";
    const std::optional<std::string> typed = promptName_(NamePromptRequest{
        title, "Abstract classes define shared defaults and are not added directly to scenes.", title, "Create"});
    if (!typed) return;
    // A name of blanks only is treated like a cancelled prompt. The trimmed text stays the display
    // name as typed; only the file name below is reduced.
    const std::string displayName(trimmedWhitespace(*typed));
    if (displayName.empty()) return;
    // Letters and digits of any script, spaces, "-" and "_" stay; the rest
    // of each scalar becomes "_".
    std::string fileName;
    for (const QChar c : QString::fromStdString(displayName)) {
        // A character outside the basic plane arrives as two QChars. The first half is not a
        // letter on its own and yields "_", and the second is skipped here, so an emoji between A
        // and B gives "A_B" and not "A__B". Without the skip it would count twice.
        if (c.isLowSurrogate()) continue;
        fileName += c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_'
                        ? QString(c).toStdString()
                        : std::string("_");
    }
    const std::string folder = "Assets/Classes/" + std::string(projectAssetClassFolderName(assetType));
    const std::string path = uniqueAssetClassURI(folder, fileName);
    model_.setStatus("Creating " + displayName + kEllipsis);
    const std::string rawType(rawValue(assetType));
    performAssetDescriptorOperation(Json{{"operation", "create"},
                                         {"descriptor", path},
                                         {"displayName", displayName},
                                         {"assetType", rawType},
                                         {"abstract", true}},
                                    "Created " + displayName, pendingClassEntry(path, displayName, rawType, true, true));
}

ProjectAssetSelection ProjectAssetOperations::createProjectBrowserMaterialAsset() {
    // Without a project server the material lives in the scene.
    if (!isHostedProject(model_.configuration())) {
        // The selection returned tells the caller where the material lives: in the scene here, in
        // the project catalog below. An empty project selection means that nothing was created.
        return {ProjectAssetSelectionKind::material, model_.createMaterialAsset()};
    }
    if (refuseInHistoryPreview()) return {ProjectAssetSelectionKind::project, ""};
    const std::string uri = uniqueAssetClassURI("Assets/Materials", "Material");
    // The name is read back from the chosen path, so the label matches the file even when
    // "Material" was already taken and another name was picked.
    const std::string displayName = std::filesystem::path(uri).stem().string();
    model_.setStatus("Creating " + displayName + kEllipsis);
    performAssetDescriptorOperation(Json{{"operation", "create"},
                                         {"descriptor", uri},
                                         {"displayName", displayName},
                                         {"assetType", "material"},
                                         {"abstract", false}},
                                    "Created " + displayName,
                                    pendingClassEntry(uri, displayName, "material", false, true));
    // Returned before the server has answered. It names the provisional entry, so the caller can
    // select the new material straight away; if the create fails, that entry is removed again.
    return {ProjectAssetSelectionKind::project, uri};
}

void ProjectAssetOperations::setDescriptorAbstract(const ProjectAssetItem& asset, bool abstract) {
    if (!asset.descriptor) return;
    performAssetDescriptorOperation(
        Json{{"operation", "setAbstract"}, {"descriptor", asset.descriptor->uri}, {"abstract", abstract}},
        "Made " + asset.name + (abstract ? " abstract" : " concrete"), std::nullopt);
}

// Without a base the class's inheritance is cleared, and the request then has no "base" key at
// all. A given base is checked against the whole catalog first, because a cycle can run through
// classes other than these two.
void ProjectAssetOperations::setDescriptorBase(const ProjectAssetItem& asset,
                                               const std::optional<ProjectAssetItem>& base) {
    if (!asset.descriptor) return;
    if (base && !projectAssetCanAssignInheritance(asset, *base, model_.projectAssets())) {
        model_.setStatus(asset.path == base->path ? "An asset cannot inherit from itself"
                                                  : "Choose a compatible base that does not create an inheritance cycle");
        return;
    }
    Json body{{"operation", base ? "setBase" : "clearBase"}, {"descriptor", asset.descriptor->uri}};
    if (base) body["base"] = base->descriptor->uri;
    performAssetDescriptorOperation(body, (base ? "Changed base for " : "Cleared base for ") + asset.name,
                                    std::nullopt);
}

void ProjectAssetOperations::assignDescriptorSource(const ProjectAssetItem& asset, const ProjectAssetItem& source) {
    const std::optional<std::string> kind = classSourceKind(asset);
    if (!kind) {
        model_.setStatus("This asset class does not use an external source");
        return;
    }
    // The source has to be a plain file of the class's kind. An asset that is itself a class is
    // refused even if its kind matches, since classes are linked by base and not by source.
    if (source.descriptor || replacementKind(source) != *kind) {
        model_.setStatus("Choose a compatible " + path_text::asciiLowercased(*kind) + " source");
        return;
    }
    if (!isHostedProject(model_.configuration())) {
        model_.setStatus(kClassesNeedServer);
        return;
    }
    model_.setStatus("Setting source for " + asset.name + kEllipsis);
    // The stage is not asked to refresh, but the project reload is forced, unlike in
    // performAssetDescriptorOperation.
    postProjectAssetOperation(
        "/api/asset-descriptor",
        Json{{"operation", "setSource"}, {"descriptor", asset.descriptor->uri}, {"source", source.path}},
        onReply("Set source for " + asset.name, false, true));
}

// Returns true once any local file was among the urls, even if it was of the wrong kind, so the
// result says that the drop was meant for this class and not that an import succeeded. A file of
// the wrong kind is skipped and the rest go on.
bool ProjectAssetOperations::importDescriptorSourceFiles(const std::vector<QUrl>& urls,
                                                         const ProjectAssetItem& asset) {
    const std::optional<std::string> kind = classSourceKind(asset);
    if (!kind) return false;
    bool started = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        started = true;
        const std::filesystem::path file = url.toLocalFile().toStdString();
        if (projectAssetKind(file.string()) != *kind) {
            model_.setStatus("Drop a compatible " + path_text::asciiLowercased(*kind) + " source");
            continue;
        }
        const bool hosted = isHostedProject(model_.configuration());
        // A class that already has a source asset keeps the link to it and only that file's
        // content is replaced, so other users of the same source see the change too. Only a class
        // without one goes on to a new import.
        if (const auto source = descriptorSourceAsset(asset, model_.projectAssets())) {
            if (hosted) {
                replaceHostedProjectAsset(*source, file);
            } else {
                replaceLocalProjectAsset(*source, file);
            }
            continue;
        }
        ImportRequest request;
        if (hosted) {
            // Names the class in the upload request itself, so the file and the class it belongs
            // to are sent together.
            request.targetDescriptorURI = asset.descriptor->uri;
        } else {
            request.completion = [this, alive = std::weak_ptr<bool>(alive_), asset](const ProjectAssetItem& imported) {
                if (alive.lock()) assignDescriptorSource(asset, imported);
            };
        }
        model_.importProjectAssetFile(file, request);
    }
    return started;
}

// --- Dropped files ---------------------------------------------------------

bool ProjectAssetOperations::importDroppedFiles(const std::vector<QUrl>& urls, const std::optional<std::string>& onto,
                                                const std::optional<std::string>& displayFolder) {
    if (refuseInHistoryPreview()) return false;
    bool started = false;
    for (const QUrl& url : urls) {
        // Only local files: a remote URL or a text that looks like a path is
        // never read as one.
        if (!url.isLocalFile()) continue;
        started = true;
        ImportRequest request;
        request.onto = onto;
        request.displayFolder = displayFolder;
        model_.importProjectAssetFile(url.toLocalFile().toStdString(), request);
    }
    return started;
}

}  // namespace tovel::editor
