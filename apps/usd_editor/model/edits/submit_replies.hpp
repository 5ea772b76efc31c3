#pragma once

// The end of an edit's round trip, on the GUI thread: handleSubmitResponse
// for a decoded reply (accepted or rejected) and handleSubmitFailure for an
// error (the helper failed, or its reply was not an EditClientResponse).
// Both end the submission first, stamp the revision, confirm or undo the
// optimistic state, choose between a retry (EditRetries) and a reported
// failure, write the status line, ask for the follow-up refresh the edit
// needs, and start the next queued edit.
//
// A reply that says the edit is in place already counts as accepted ("Already
// up to date"). A final rejection or any failure of a prim edit throws its
// optimistic overlay entries away and reloads the stage, so the hierarchy
// shows the server's truth again.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/edits/edit_retries.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

class SubmitReplies {
public:
    struct Stores {
        StageStore& stage;
        StatusLineStore& status;
        PendingAssetsStore& pending;
    };
    struct Services {
        EditQueueController& queue;
        const EditorLog& log;
        const MonotonicClock& clock;
        // A full stage refresh keeping the queue; the flag keeps the drafts
        // (absent: the refresh's own default).
        std::function<void(std::optional<bool> preserveDrafts)> refresh;
        std::function<void(double delaySeconds)> scheduleStageRefresh;
    };
    // What other flows lend the replies; an empty hook does nothing.
    struct Hooks {
        // Selects an accepted prim edit's path without revealing it in the
        // hierarchy; the reply comes late, so this must not take back a
        // selection made since the edit was shown.
        std::function<void(const std::string& path)> select;
        // The overlay of an accepted prim edit, with the reply's created prims.
        std::function<void(const PrimAtomicOperation&, std::uint64_t revision, const EditClientResponse&)>
            acknowledgePrimEdit;
        // Throws a finally rejected or failed prim edit's overlay entries away.
        std::function<void(const PrimAtomicOperation&)> discardPrimEdit;
        // Frees the names a rejected or failed duplicate reserved.
        std::function<void(const PrimAtomicOperation&)> clearPendingDuplicatePrimPaths;
        // The local effect of an accepted edit that is not a prim edit.
        std::function<void(const AtomicOperation&)> applyAcceptedOperation;
        std::function<void(const std::string& assetName)> discardPendingCreatedAsset;
        std::function<void(const AtomicOperation&)> clearViewportPropertyPreview;
        std::function<void(const std::string& message)> cancelDeferredWorkspaceSwitchForSaveFailure;
        // An edit ended refused or failed: a simulation play waiting for the
        // queue to empty is dropped with it.
        std::function<void()> dropDeferredSimulationPlay;
    };

    SubmitReplies(Stores stores, Services services, EditRetries& retries, Hooks hooks = {})
        : stores_(stores), services_(std::move(services)), retries_(retries), hooks_(std::move(hooks)) {}

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void handleSubmitResponse(const EditClientResponse& response, const AtomicOperation& operation);
    void handleSubmitFailure(const std::exception& error);

private:
    void restoreLayerPaneLayers();
    void acceptedFollowUp(const AtomicOperation& operation, const std::set<std::string>& keys);
    void undoRejectedTraces(const AtomicOperation& operation);

    Stores stores_;
    Services services_;
    EditRetries& retries_;
    Hooks hooks_;
};

// The asset-pointer key of an edit that repoints an asset or a material
// ("entity|type|property"), else none.
std::optional<std::string> resolvingAssetPointerKey(const AtomicOperation& operation);

}  // namespace tovel::editor
