#pragma once

// The editor model's operations on the open project's files and asset
// classes: new scenes and scripts, replacing, duplicating and deleting
// assets, class structure and sources, and the dropped-file entry. A hosted
// project is changed through the project server (one JSON request and one
// reply path, or a raw upload for a replacement); a local project through
// its files and the edit helper's asset operations.
//
// Every outcome is the status line. The revision in a reply is the scene
// session's revision (the counter stage edits are based on), so the model
// adopts it as its stage revision. Requests hold the operations weakly:
// a reply that arrives after the model is gone is dropped. GUI thread only.

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/server_replies.hpp"

class QUrl;

namespace tovel::editor {

class EditorModel;

// The decoded reply of an asset operation, or the failure's text.
using AssetOperationResult = std::variant<HostedAssetUploadResponse, std::string>;

// The open panel of the replace and source pickers: one existing file of
// the extensions, none when cancelled.
struct FileChoiceRequest {
    std::string title;
    std::string prompt;
    std::vector<std::string> extensions;
};
using SingleFileChooser = std::function<std::optional<std::filesystem::path>(const FileChoiceRequest&)>;
// The alert that asks for a name: the typed text, none when cancelled.
struct NamePromptRequest {
    std::string title;
    std::string informative;
    std::string initialText;
    std::string confirmLabel;
};
using NamePrompt = std::function<std::optional<std::string>(const NamePromptRequest&)>;
// Shows the file in the desktop's file manager.
using FileRevealer = std::function<void(const std::filesystem::path&)>;

class ProjectAssetOperations {
public:
    explicit ProjectAssetOperations(EditorModel& model) : model_(model) {}
    ~ProjectAssetOperations() { *alive_ = false; }
    ProjectAssetOperations(const ProjectAssetOperations&) = delete;
    ProjectAssetOperations& operator=(const ProjectAssetOperations&) = delete;

    // The project is left: replies, confirmations and imports still on their
    // way are dropped when they land (their revision, status and paths are
    // the old project's).
    void dropRepliesInFlight() { alive_ = std::make_shared<bool>(true); }

    void setFileChooser(SingleFileChooser chooser) { chooseFile_ = std::move(chooser); }
    void setFileRevealer(FileRevealer revealer) { reveal_ = std::move(revealer); }
    void setNamePrompt(NamePrompt prompt) { promptName_ = std::move(prompt); }

    // The one request path: POSTs `body` as JSON to `path` on the project
    // server (else the web editor); `completion` runs once with the result,
    // never when no URL could be built ("Invalid project asset URL"); false
    // then, true when the request started.
    bool postProjectAssetOperation(const std::string& path, const Json& body,
                                   std::function<void(AssetOperationResult)> completion);
    // The one reply path: status, revision, project and stage refreshes.
    void handleProjectAssetOperationResult(const AssetOperationResult& result, const std::string& fallbackMessage,
                                           bool refreshStage, bool forceProjectReload);

    // New scenes and scripts.
    void newUsdFile();
    void createHostedUsdFile(const std::string& baseName);
    void createHostedProjectScript(const std::string& baseName, const std::string& exampleID);
    std::filesystem::path newUsdDirectoryURL() const;
    static std::filesystem::path uniqueUsdFileURL(const std::filesystem::path& folder, const std::string& base);

    // Opening and revealing.
    void openUsdAsset(const ProjectAssetItem& asset);
    // Shows another scene of the same project in place: the project, the
    // workspace and the session stay; queued edits, drafts, the selection,
    // presence and the stage go, and a full refresh loads the new scene.
    void openSceneRetained(const std::string& scenePath);
    // Tells the web editor (its "/api/open-scene") which scene this editor
    // shows; fire and forget, nothing when its URL does not parse.
    void notifyWebEditorScene(const std::string& scenePath);
    void openProjectAssetInFinder(const ProjectAssetItem& asset);

    // Replace, duplicate, delete.
    void replaceProjectAsset(const ProjectAssetItem& asset);
    void selectDescriptorSource(const ProjectAssetItem& asset, bool replacingExistingSource);
    void replaceHostedProjectAsset(const ProjectAssetItem& asset, const std::filesystem::path& file);
    void replaceLocalProjectAsset(const ProjectAssetItem& asset, const std::filesystem::path& file);
    std::optional<AssetAtomicOperation> assetRegistrationOperation(const ProjectAssetItem& asset) const;
    void duplicateProjectAsset(const ProjectAssetItem& asset);
    void duplicateProjectAssets(const std::vector<ProjectAssetItem>& assets);
    void deleteProjectAsset(const ProjectAssetItem& asset);
    void deleteProjectAssets(const std::vector<ProjectAssetItem>& assets);
    void performProjectAssetDelete(const ProjectAssetItem& asset);

    // Asset classes (hosted projects only).
    std::string uniqueAssetDescriptorURI(const std::string& beside, const std::string& suffix) const;
    void performAssetDescriptorOperation(const Json& body, const std::string& message,
                                         std::optional<ProjectAssetItem> optimisticAsset);
    void createDerivedDescriptor(const ProjectAssetItem& base, bool abstract,
                                 const std::optional<ProjectAssetItem>& source);
    // A variant of a class (asking for its source file when the class takes
    // one) or of a plain file asset; an empty variant never asks.
    void createVariant(const ProjectAssetItem& asset);
    void createEmptyVariant(const ProjectAssetItem& asset);
    void selectSourceForNewVariant(const ProjectAssetItem& asset);
    // Asks for a name, then creates an abstract class of the type under
    // "Assets/Classes/<type folder>".
    void createAbstractAssetClass(ProjectAssetClassType assetType);
    // A new project material class (hosted); its selection, an empty key
    // when nothing was created.
    ProjectAssetSelection createProjectBrowserMaterialAsset();
    // A free class path "<folder>/<stem>.usda", then " 2", " 3", ... before
    // the extension.
    std::string uniqueAssetClassURI(const std::string& folder, const std::string& stem) const;
    void setDescriptorAbstract(const ProjectAssetItem& asset, bool abstract);
    void setDescriptorBase(const ProjectAssetItem& asset, const std::optional<ProjectAssetItem>& base);
    void assignDescriptorSource(const ProjectAssetItem& asset, const ProjectAssetItem& source);
    // Files dropped on a class: each replaces its current source, or becomes
    // its source. False when the class takes no source or no file came.
    bool importDescriptorSourceFiles(const std::vector<QUrl>& urls, const ProjectAssetItem& asset);

    // Files dropped from the desktop: local files of a text/uri-list only.
    // True when at least one file was taken; each is imported on its own.
    bool importDroppedFiles(const std::vector<QUrl>& urls, const std::optional<std::string>& onto,
                            const std::optional<std::string>& displayFolder);

    // The asset's own file, confined to the project folder (see
    // resolvedRegularFileUnder); none after "File not found: <name>".
    std::optional<std::filesystem::path> confinedAssetFile(const ProjectAssetItem& asset);

private:
    bool refuseInHistoryPreview();
    // The open panel for a class's source of `kind`; none when cancelled or
    // when the kind has no file types (with its status).
    std::optional<std::filesystem::path> chooseSourceFile(const std::string& kind, const std::string& title,
                                                          const std::string& prompt);
    std::filesystem::path projectFolder() const;
    std::string projectRelativePath(const std::filesystem::path& file) const;
    void queueAndSubmit(const AssetAtomicOperation& operation);
    std::function<void(AssetOperationResult)> onReply(std::string fallback, bool refreshStage, bool forceReload);

    EditorModel& model_;
    SingleFileChooser chooseFile_;
    FileRevealer reveal_;
    NamePrompt promptName_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The folder and menu word of each class type ("Models", "Model").
std::string_view projectAssetClassFolderName(ProjectAssetClassType type);
std::string_view projectAssetClassWord(ProjectAssetClassType type);

// The optimistic entry of a class being created: a USD asset at `path`
// whose descriptor is "pending:<path>", concrete classes runtime-eligible;
// with the catalog path of its default prim when asked.
ProjectAssetItem pendingClassEntry(const std::string& path, const std::string& displayName,
                                   const std::string& assetType, bool abstract, bool withCatalogPath);

// `file` with every link resolved, when it is a regular file inside
// `root` (also resolved); none for a missing file, a folder, or a path that
// leaves the root through ".." or a link.
std::optional<std::filesystem::path> resolvedRegularFileUnder(const std::filesystem::path& root,
                                                              const std::filesystem::path& file);

// Puts a copy of `source` in place of `target`: the copy is made beside
// the target under a hidden name, synced, and renamed over it, so a reader
// sees the old file or the new one and a failed copy keeps the target and
// leaves no temporary file. The error of the step that failed.
std::error_code replaceFileBeside(const std::filesystem::path& source, const std::filesystem::path& target);

// The kind a class's source file must have; none for a plain file, a
// prefab or material class, or an unknown class type.
std::optional<std::string> classSourceKind(const ProjectAssetItem& asset);

// Each distinct path once, the first of each in order.
std::vector<ProjectAssetItem> distinctAssetsByPath(const std::vector<ProjectAssetItem>& assets);

// The scene a new scene file holds: a "World" Xform as its default prim.
extern const std::string_view kNewUsdSceneContents;

}  // namespace tovel::editor
