#pragma once

// The end of an edit's round trip, on the GUI thread: handleSubmitResponse
// for a decoded reply (accepted or rejected) and handleSubmitFailure for an
// error. Both clear the in-flight state first, stamp the revision, write the
// status line, ask for the follow-up refresh the edit needs, and start the
// next queued edit.
//
// This first form sends nothing twice from here: a rejection or a failure is
// final. The optimistic prim state is undone through the hooks.

#include <exception>
#include <functional>
#include <string>

#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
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
    struct Hooks {
        // Selects a prim path without revealing it in the hierarchy.
        std::function<void(const std::string& path)> select;
        // The optimistic state of an accepted, rejected or failed prim edit.
        std::function<void(const PrimAtomicOperation&, std::uint64_t revision, const EditClientResponse&)>
            acknowledgePrimEdit;
        std::function<void(const PrimAtomicOperation&)> discardPrimEdit;
    };

    SubmitReplies(Stores stores, Services services, Hooks hooks = {})
        : stores_(stores), services_(std::move(services)), hooks_(std::move(hooks)) {}

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void handleSubmitResponse(const EditClientResponse& response, const AtomicOperation& operation);
    void handleSubmitFailure(const std::exception& error);

private:
    void restoreLayerPaneLayers();

    Stores stores_;
    Services services_;
    Hooks hooks_;
};

// The asset-pointer key of an edit that repoints an asset or a material
// ("entity|type|property"), else none.
std::optional<std::string> resolvingAssetPointerKey(const AtomicOperation& operation);

}  // namespace tovel::editor
