#pragma once

// The commands that change the prim hierarchy: where a new prim goes,
// delete, duplicate (from a row, from the selection, and once per viewport
// drag that asks for it), rename, move under another prim, and instancing on
// or off. Each checks its targets with the instance gates, names new prims
// with PrimNaming, builds prim operations and sends them: delete, duplicate
// and move as one prim batch; rename and set-instanceable through the edit
// queue. A command that finds nothing to do writes one refusal into the
// status line and sends nothing. GUI thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/usd_editor/model/edits/instance_gates.hpp"
#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/edits/prim_naming.hpp"
#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {

// The modal rename prompt: given the current name, answers once with the
// typed name trimmed of white space, or nothing when cancelled.
using PrimRenamePrompt =
    std::function<void(const std::string& currentName, std::function<void(std::optional<std::string>)> completion)>;

class PrimCommands {
public:
    struct Stores {
        EditorSessionState& session;
        StatusLineStore& status;
    };
    struct Collaborators {
        const SelectionController& selection;
        const InstanceGates& gates;
        PrimNaming& naming;
        LocalStageMirror& mirror;
    };
    // What the commands hand their operations to.
    struct Hooks {
        std::function<void(const std::vector<PrimAtomicOperation>&, const std::string& label,
                           const std::vector<std::string>& selectAfter)>
            submitPrimBatch;
        std::function<void(const AtomicOperation&)> queue;
        std::function<void()> submitNextOperation;
        std::function<void()> pushInstancedPrimPathsToViewport;
    };

    // Viewport drags remembered before the map starts over.
    static constexpr std::size_t kMaxViewportDuplicateSessions = 128;

    PrimCommands(Stores stores, Collaborators collaborators, Hooks hooks = {})
        : stores_(stores), collaborators_(collaborators), hooks_(std::move(hooks)) {}
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The program's prompt; tests answer through their own.
    void setRenamePrompt(PrimRenamePrompt prompt) { renamePrompt_ = std::move(prompt); }
    // Asks through the installed prompt; without one, answers none (as a
    // cancel would).
    void promptForPrimRename(const std::string& currentName,
                             std::function<void(std::optional<std::string>)> completion) {
        if (!renamePrompt_) return completion(std::nullopt);
        renamePrompt_(currentName, std::move(completion));
    }

    std::string addPrimParentPath() const;
    void deletePrim(const std::string& path);
    void deleteSelectedPrims();
    void duplicatePrim(const std::string& path);
    void duplicateSelectedPrims();
    std::vector<PrimAtomicOperation> duplicatePrimOperations(const std::vector<std::string>& paths);
    std::optional<PrimAtomicOperation> duplicatePrimOperation(const std::string& path,
                                                              std::set<std::string>& reservedPaths);
    std::optional<std::string> viewportDuplicatePath(const std::string& sourcePath,
                                                     const std::string& previewSessionId);
    void renamePrim(const std::string& path);
    // The rename prompt's answer for the prim as it was when the prompt opened.
    void completePrimRename(const UsdPrimDetail& prim, const std::optional<std::string>& answer);
    void reparentPrims(const std::vector<std::string>& sourcePaths, const std::string& targetPath);
    void setPrimInstanceable(const std::string& path, bool instanceable);

    const std::map<std::string, std::string>& viewportDuplicatePathsByPreviewSession() const {
        return viewportDuplicatePathsByPreviewSession_;
    }

private:
    std::vector<PrimAtomicOperation> deleteOperations(const std::vector<std::string>& paths) const;
    void refuseRowCommand(const std::string& path, const char* prefix);
    void submitBatch(const std::vector<PrimAtomicOperation>& operations, const std::string& label,
                     const std::vector<std::string>& selectAfter);
    void queueAndSubmit(const PrimAtomicOperation& operation);

    Stores stores_;
    Collaborators collaborators_;
    Hooks hooks_;
    PrimRenamePrompt renamePrompt_;
    std::map<std::string, std::string> viewportDuplicatePathsByPreviewSession_;
    // Lets a prompt's completion find out that the commands are gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "/World" for an empty parent.
std::string primParentOrWorld(const UsdPrimDetail& prim);

}  // namespace tovel::editor
