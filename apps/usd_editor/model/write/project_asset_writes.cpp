/*
 * Brings files into the project and tells the scene about them. Imports, scripts and pointer
 * assignments meet in the same operation: a replace that registers an asset by name, kind and a
 * reference relative to the scene. Local projects are written on disk here, while hosted ones are
 * handed to hooks before any file is touched. The order for a local file is write, refresh the
 * project data, queue the registration, then submit the queue. Failures end in the status line and
 * leave nothing queued.
 */
#include "apps/usd_editor/model/write/project_asset_writes.hpp"

#include <algorithm>
#include <cctype>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/model/write/import_groups.hpp"
#include "apps/usd_editor/model/write/new_project_files.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/prim_name.hpp"

namespace tovel::editor {
namespace {

// The asset's prim name is appended directly, so the closing slash is needed.
constexpr const char* kRegisteredAssetRoot = "/World/TovelAssets/";

std::filesystem::path underRoot(const std::string& root, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return std::filesystem::path(root) / path;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// With an empty project path this yields the workspace root, so callers that need a real project
// test the path first.
std::filesystem::path ProjectAssetWrites::projectFolder() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    return underRoot(configuration.workspaceRoot, configuration.projectPath).lexically_normal();
}

std::filesystem::path ProjectAssetWrites::newScriptDirectoryURL() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (!configuration.projectPath.empty()) return projectFolder() / "Scripts";
    // Without a project the scripts go beside the scene: "/w/Scenes/a.usda" gives
    // "/w/Scenes/Scripts".
    return underRoot(configuration.workspaceRoot, configuration.scenePath).parent_path() / "Scripts";
}

// Points a component's property at an asset. Materials can bind to a prim path they already have;
// the other kinds are registered first and the property then gets the path of that registration.
// Property kind and item must agree, or nothing is queued and the draft stays as it was.
void ProjectAssetWrites::assignProjectAssetPointer(const ProjectAssetItem& item, const UsdComponent& component,
                                                   const ComponentProperty& property, const std::string& kind) {
    if (kind == "material") {
        // A material without a binding path falls through to the refusal below, as none of the
        // other branches accepts "material".
        if (const auto binding = projectAssetMaterialBindingPath(item, std::nullopt)) {
            drafts_.updateDraft(component, property, *binding, true);
            return;
        }
    }
    std::string assetKind;
    // The property's word may be a synonym, but the registered word is fixed: "audio" becomes
    // "sound" and "image" becomes "texture".
    if (kind == "mesh" && item.kind == "Mesh") {
        assetKind = "mesh";
    } else if ((kind == "sound" || kind == "audio") && isAudio(item)) {
        assetKind = "sound";
    } else if (kind == "font" &&
               (item.kind == "Font" || endsWith(lowerCase(item.path), ".ttf") || endsWith(lowerCase(item.path), ".otf"))) {
        assetKind = "font";
    } else if ((kind == "texture" || kind == "image") && isImage(item)) {
        assetKind = "texture";
    } else {
        stores_.status.setStatus("Project asset cannot be assigned here");
        return;
    }
    // The same name goes into the registration and the pointer; if they differed, the property
    // would point at a prim that the operation does not make. A name of "Chair" leads to
    // "/World/TovelAssets/Chair".
    const std::string name = primNameBase(item);
    queue_.queue(AssetAtomicOperation{AssetOperationKind::replace, name, assetKind,
                                      authoredReferenceURI(item, stores_.project.configuration()), ""});
    // The registration waits in the queue; the deferred property commit
    // queues the pointer behind it and submits both.
    drafts_.updateDraft(component, property, kRegisteredAssetRoot + name, true);
}

// Takes one file from disk into the project. The extension group decides the target folder, the
// item's kind and what follows the copy. In a local project the request's completion runs only
// once the copy exists; an unsupported file or a failed copy returns without calling it.
void ProjectAssetWrites::importProjectAssetFile(const std::filesystem::path& file, const ImportRequest& request) {
    const std::optional<ImportGroupInfo> group = importGroupForFile(file.filename().string());
    if (!group) {
        stores_.status.setStatus(
            "Drop a supported USD, model, image, font, audio, script, or animation file into the project");
        return;
    }
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (isHostedProject(configuration)) {
        // Changed on a copy, because the caller's request is const and the target prim may have to
        // be removed.
        ImportRequest hosted = request;
        // Fonts and images are never placed on a prim.
        if (group->group == ImportGroup::font || group->group == ImportGroup::image) hosted.onto.reset();
        if (hooks_.importHostedProjectAssetFile) {
            hooks_.importHostedProjectAssetFile(file, hosted, group->group == ImportGroup::model,
                                                group->group == ImportGroup::scene ||
                                                    group->group == ImportGroup::usdz);
        }
        return;
    }
    // Checked after the hosted branch, since a hosted project needs no local folder.
    if (configuration.projectPath.empty()) {
        stores_.status.setStatus("Open or create a Vorn project before importing assets");
        return;
    }

    const std::filesystem::path root = projectFolder();
    std::filesystem::path copy;
    try {
        // The group folder lies below the project: "a.png" goes to "Assets/Images". An existing
        // file is not replaced; the copy gets a numbered name instead, so later steps use `copy`
        // rather than the source name.
        copy = copyNewFile(file, root / std::string(group->folder), importedAssetStem(file),
                           importedAssetExtension(file));
    } catch (const NewFileError& error) {
        stores_.status.setStatus(std::string("Asset import failed: ") + error.what());
        return;
    }

    ProjectAssetItem item;
    // Stored relative to the project folder: "/w/Game/Assets/Images/a.png" under "/w/Game" becomes
    // "Assets/Images/a.png", which leaves "Assets/Images" as the folder.
    item.path = relativePath(root.string(), copy.string());
    item.name = copy.filename().string();
    const std::string folder = std::filesystem::path(item.path).parent_path().string();
    item.folder = folder == "." ? std::string() : folder;
    item.kind = std::string(group->itemKind);
    if (hooks_.refreshProjectData) hooks_.refreshProjectData(false);
    // Comes before registration and placement, so the caller has the finished item before any of
    // this import's operations are queued.
    if (request.completion) request.completion(item);

    const std::string imported = "Imported " + item.name;
    if (request.onto) {
        // Set before the switch so that the message appears even when the placing hook is empty.
        stores_.status.setStatus(imported);
        switch (group->group) {
            case ImportGroup::scene:
            case ImportGroup::usdz:
                if (hooks_.referenceUsdAsset) hooks_.referenceUsdAsset(item, *request.onto, imported);
                return;
            case ImportGroup::model:
                if (hooks_.instantiateModelAsset) hooks_.instantiateModelAsset(item, *request.onto, "", std::nullopt, imported);
                return;
            case ImportGroup::audio:
                if (hooks_.audioSourceAsset) hooks_.audioSourceAsset(item, *request.onto, imported);
                return;
            case ImportGroup::font:
            case ImportGroup::animation:
                return;
            case ImportGroup::image:
            case ImportGroup::script:
                // Images and scripts have no placing step here: even with a target prim they are
                // only registered.
                registerImported(item, group->registeredKind);
                queue_.submitNextOperation();
                return;
        }
        return;
    }
    if (group->group == ImportGroup::scene || group->group == ImportGroup::usdz ||
        group->group == ImportGroup::animation) {
        // Scenes and packages are referenced where they are used; an
        // animation clip is only listed.
        stores_.status.setStatus(imported);
        return;
    }
    registerImported(item, group->registeredKind);
    stores_.status.setStatus(imported);
    queue_.submitNextOperation();
}

// Only queues. Each caller submits afterwards, so an operation added without that call would wait
// for the next submission.
void ProjectAssetWrites::registerImported(const ProjectAssetItem& item, std::string_view registeredKind) {
    // A script is registered under its module name, as a script made in the
    // editor is, so the module its declaration names resolves.
    const std::string name = registeredKind == "script"
                                 ? scriptModuleName(std::filesystem::path(item.name).stem().string())
                                 : primNameBase(item);
    queue_.queue(AssetAtomicOperation{AssetOperationKind::replace, name, std::string(registeredKind),
                                      authoredReferenceURI(item, stores_.project.configuration()), ""});
}

// Imports the chosen files one by one. A file that is unsupported or cannot be copied is reported
// in the status line and the loop goes on with the next. The display folder matters to the hosted
// hook only; a local import is filed by extension.
void ProjectAssetWrites::chooseProjectImportFiles(const std::optional<std::string>& displayFolder) {
    if (!hooks_.chooseImportFiles) return;
    const std::vector<std::filesystem::path> chosen = hooks_.chooseImportFiles(importPanelExtensions());
    for (const std::filesystem::path& file : chosen) {
        ImportRequest request;
        request.displayFolder = displayFolder;
        importProjectAssetFile(file, request);
    }
}

// Gives a descriptor a source file, either by replacing the one it has or by importing a new one.
// How the new file gets tied to the descriptor depends on the project: a hosted import carries the
// descriptor's URI along, a local one assigns the source in its completion.
void ProjectAssetWrites::completeDescriptorSourceSelection(const std::filesystem::path& chosen,
                                                           const ProjectAssetItem& item,
                                                           const ProjectAssetDescriptorInfo& descriptor,
                                                           const std::string& expectedKind,
                                                           bool replacingExistingSource,
                                                           const std::vector<ProjectAssetItem>& projectAssets) {
    // Tested before anything is written, so a wrong choice leaves project and descriptor
    // untouched.
    if (projectAssetKind(chosen.string()) != expectedKind) {
        stores_.status.setStatus("Choose a compatible " + lowerCase(expectedKind) + " source");
        return;
    }
    const bool hosted = isHostedProject(stores_.project.configuration());
    if (replacingExistingSource) {
        // When the descriptor's present source is not among the project assets there is nothing to
        // replace, and the choice is imported as a new file below.
        if (const auto source = descriptorSourceAsset(item, projectAssets)) {
            const auto& replace = hosted ? hooks_.replaceHostedProjectAsset : hooks_.replaceLocalProjectAsset;
            if (replace) replace(*source, chosen);
            return;
        }
    }
    ImportRequest request;
    if (hosted) {
        request.targetDescriptorURI = descriptor.uri;
    } else {
        // The item is captured by copy so that the callback does not depend on the caller's
        // reference. A local import calls it before importProjectAssetFile returns.
        request.completion = [this, alive = std::weak_ptr<bool>(alive_), item](const ProjectAssetItem& imported) {
            const auto living = alive.lock();
            // The life flag is tested first because `hooks_` is reached through `this`, which must
            // not be used once the controller is gone.
            if (!living || !*living || !hooks_.assignDescriptorSource) return;
            hooks_.assignDescriptorSource(item, imported);
        };
    }
    importProjectAssetFile(chosen, request);
}

// Works like completeDescriptorSourceSelection, but the chosen file becomes the source of a new
// descriptor derived from `item`, and no existing source is replaced.
void ProjectAssetWrites::completeNewVariantSourceSelection(const std::filesystem::path& chosen,
                                                           const ProjectAssetItem& item,
                                                           const ProjectAssetDescriptorInfo& descriptor,
                                                           const std::string& expectedKind) {
    if (projectAssetKind(chosen.string()) != expectedKind) {
        stores_.status.setStatus("Choose a compatible " + lowerCase(expectedKind) + " source");
        return;
    }
    ImportRequest request;
    if (isHostedProject(stores_.project.configuration())) {
        // Sent as the base, not as the target, so the hosted side can tell a new variant from a
        // new source for the same descriptor.
        request.baseDescriptorURI = descriptor.uri;
    } else {
        request.completion = [this, alive = std::weak_ptr<bool>(alive_), item](const ProjectAssetItem& imported) {
            const auto living = alive.lock();
            if (!living || !*living || !hooks_.createDerivedDescriptor) return;
            hooks_.createDerivedDescriptor(item, false, imported);
        };
    }
    importProjectAssetFile(chosen, request);
}

void ProjectAssetWrites::newLuaScript() {
    // Capturing `this` alone is enough, because promptForScriptName checks the life flag before it
    // calls the completion.
    promptForScriptName([this](const std::string& name) { createScript(name, ""); });
}

void ProjectAssetWrites::promptForScriptName(std::function<void(const std::string&)> completion) {
    if (!hooks_.promptForScriptName) return;
    // The prompt may answer later, so the completion is moved into the callback and does not rely
    // on this call's stack.
    hooks_.promptForScriptName([alive = std::weak_ptr<bool>(alive_), completion = std::move(completion)](
                                   std::optional<std::string> typed) {
        const auto living = alive.lock();
        // No value means the prompt was given up and nothing is created; a blank answer is
        // different and takes the default name below.
        if (!living || !*living || !typed) return;
        const std::string_view trimmed = trimmedWhitespace(*typed);
        // "  Door " gives "Door". The view points into `typed`, so the name is copied into a
        // string of its own.
        completion(trimmed.empty() ? std::string("PlayerMovement") : std::string(trimmed));
    });
}

// The id serves twice, as the base of the file name and as the key of the template.
void ProjectAssetWrites::newExampleScript(const ScriptExampleTemplate& example) { createScript(example.id, example.id); }

// Writes a script and registers it, from the plain template when `exampleID` is empty and from the
// named example otherwise. File, module and registration have to agree on one name, so all of them
// are derived from the stem the file really received.
void ProjectAssetWrites::createScript(const std::string& name, const std::string& exampleID) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (isHostedProject(configuration)) {
        if (hooks_.createHostedProjectScript) hooks_.createHostedProjectScript(name, exampleID);
        return;
    }
    const bool plain = exampleID.empty();
    std::filesystem::path file;
    try {
        // The contents are built from the stem passed in, not from `name`: if the wanted name is
        // taken and a number is added, the module inside the script follows the numbered file.
        file = writeNewNamedFile(newScriptDirectoryURL(), luaScriptStem(name), "lua", [&](const std::string& stem) {
            const std::string module = scriptModuleName(stem);
            return plain ? plainLuaScriptContents(module) : exampleLuaScriptContents(exampleID, module);
        });
    } catch (const NewFileError& error) {
        stores_.status.setStatus(std::string(plain ? "New Lua script failed: " : "New example script failed: ") +
                                 error.what());
        return;
    }
    // Goes through the same function as the contents did, so the registered name equals the module
    // name written in the file.
    const std::string module = scriptModuleName(file.stem().string());
    const std::filesystem::path sceneFolder = underRoot(configuration.workspaceRoot, configuration.scenePath).parent_path();
    // The reference starts at the scene's folder: from "/w/Game/Scenes" to
    // "/w/Game/Scripts/Door.lua" it is "../Scripts/Door.lua".
    const std::string sourceURI = relativePath(sceneFolder.string(), file.string());
    if (hooks_.refreshProjectData) hooks_.refreshProjectData(false);
    queue_.queue(AssetAtomicOperation{AssetOperationKind::replace, module, "script", sourceURI, ""});
    stores_.status.setStatus("Created " + file.filename().string());
    // Comes after queueing, so the new registration can be part of what is submitted.
    queue_.submitNextOperation();
}

}  // namespace tovel::editor
