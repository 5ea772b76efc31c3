#pragma once

// The writes that bring files into the project and point properties at
// them: importing a file (copied into the project folder by kind, then
// registered with the edit helper and, when it was dropped onto a prim,
// placed there), the import panel, the two source-chooser completions of
// asset classes, new Lua scripts (by name or from a template), and the
// assignment of a project asset to an asset pointer property.
//
// A local project writes its files itself; a hosted project hands the file
// or the script to the project server through hooks. Placement on a prim
// and the asset-class edits belong to the project asset operations and
// come in as hooks too; an empty hook does nothing. Prompts and panels are
// the window's: the model asks through the installed hooks and acts on the
// answer. Every outcome is one status line; a failure leaves the project
// unchanged (a folder made for the copy may stay). GUI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/write/property_drafts.hpp"
#include "apps/usd_editor/model/write/script_templates.hpp"
#include "apps/usd_editor/records/component_records.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

using ImportCompletion = std::function<void(const ProjectAssetItem&)>;

// The "New Lua Script" prompt: answers once with the typed text (untrimmed)
// or none when cancelled.
using ScriptNamePrompt = std::function<void(std::function<void(std::optional<std::string>)>)>;
// The "Import Project Assets" panel for existing files limited to the
// extensions; the chosen files in order, none when cancelled.
using ImportFileChooser = std::function<std::vector<std::filesystem::path>(const std::vector<std::string>& extensions)>;

struct ImportRequest {
    std::optional<std::string> onto;
    std::optional<std::string> displayFolder;
    std::optional<std::string> targetDescriptorURI;
    std::optional<std::string> baseDescriptorURI;
    ImportCompletion completion;
};

class ProjectAssetWrites {
public:
    struct Stores {
        const ProjectStore& project;
        StatusLineStore& status;
    };
    struct Hooks {
        std::function<void(bool forceReload)> refreshProjectData;
        // Placement of a freshly imported file on the prim it was dropped on;
        // `report` is the import's own status text, which stands once the
        // placement is accepted.
        std::function<void(const ProjectAssetItem&, const std::string& onto, const std::string& report)>
            referenceUsdAsset;
        // `at`: where in the parent's space the instance goes (a drop's
        // placement); none puts it at the parent's origin.
        std::function<void(const ProjectAssetItem&, const std::string& onto, const std::string& storeURI,
                           const std::optional<std::vector<double>>& at, const std::string& report)>
            instantiateModelAsset;
        std::function<void(const ProjectAssetItem&, const std::string& onto, const std::string& report)>
            audioSourceAsset;
        // Hosted projects: the upload of an imported file, and the server's
        // script creation.
        std::function<void(const std::filesystem::path& file, const ImportRequest& request, bool isModel, bool isUsd)>
            importHostedProjectAssetFile;
        std::function<void(const std::string& baseName, const std::string& exampleID)> createHostedProjectScript;
        // Asset classes (the source-chooser completions).
        std::function<void(const ProjectAssetItem& asset, const std::filesystem::path& file)> replaceHostedProjectAsset;
        std::function<void(const ProjectAssetItem& asset, const std::filesystem::path& file)> replaceLocalProjectAsset;
        std::function<void(const ProjectAssetItem& item, const ProjectAssetItem& source)> assignDescriptorSource;
        std::function<void(const ProjectAssetItem& item, bool abstract, const ProjectAssetItem& source)>
            createDerivedDescriptor;
        ScriptNamePrompt promptForScriptName;
        ImportFileChooser chooseImportFiles;
    };

    ProjectAssetWrites(Stores stores, EditQueueController& queue, PropertyDrafts& drafts, Hooks hooks = {})
        : stores_(stores), queue_(queue), drafts_(drafts), hooks_(std::move(hooks)) {}
    ~ProjectAssetWrites() { *alive_ = false; }
    ProjectAssetWrites(const ProjectAssetWrites&) = delete;
    ProjectAssetWrites& operator=(const ProjectAssetWrites&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    Hooks& hooks() { return hooks_; }

    void assignProjectAssetPointer(const ProjectAssetItem& item, const UsdComponent& component,
                                   const ComponentProperty& property, const std::string& kind);

    void importProjectAssetFile(const std::filesystem::path& file, const ImportRequest& request = {});
    void chooseProjectImportFiles(const std::optional<std::string>& displayFolder);
    // The chooser of an asset class's source: replace the class's source
    // file, or import the file as its new source.
    void completeDescriptorSourceSelection(const std::filesystem::path& chosen, const ProjectAssetItem& item,
                                           const ProjectAssetDescriptorInfo& descriptor,
                                           const std::string& expectedKind, bool replacingExistingSource,
                                           const std::vector<ProjectAssetItem>& projectAssets);
    // The chooser of a new variant's source: import it, then derive a
    // non-abstract class from the item with it as source.
    void completeNewVariantSourceSelection(const std::filesystem::path& chosen, const ProjectAssetItem& item,
                                           const ProjectAssetDescriptorInfo& descriptor,
                                           const std::string& expectedKind);

    void newLuaScript();
    // Calls `completion` with the trimmed name ("PlayerMovement" for an
    // empty one); nothing when cancelled.
    void promptForScriptName(std::function<void(const std::string&)> completion);
    void newExampleScript(const ScriptExampleTemplate& example);
    // A plain script (empty example id) or an example, local or hosted.
    void createScript(const std::string& name, const std::string& exampleID);

    // Where new local scripts go: "Scripts" in the project folder, else
    // "Scripts" beside the scene file.
    std::filesystem::path newScriptDirectoryURL() const;
    std::filesystem::path projectFolder() const;

private:
    void registerImported(const ProjectAssetItem& item, std::string_view registeredKind);

    Stores stores_;
    EditQueueController& queue_;
    PropertyDrafts& drafts_;
    Hooks hooks_;
    // Lets a prompt that answers late find out that the writes are gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
