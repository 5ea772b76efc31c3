#pragma once

// What the inspector's property edits go through on their way to the edit
// helper: the typed text is kept as a draft, checked against the property's
// kind, made canonical, previewed (in the inspector at once, in the
// viewport where the property allows it), and finally queued as one
// component "set" per target entity.
//
// A slider gesture previews on every change and commits once, 40 ms after
// its last change (a newer change of the same commit key replaces the
// waiting commit); a numeric control that finishes editing commits at once
// and cancels the waiting commit of its key, so a drag that ends that way
// queues its final value once. Invalid text is never queued: it stays a
// draft and the status names the kind it waits for.
//
// The deferred commits, the viewport's live preview channel and the
// selection's target entities belong to other flows and come in as hooks;
// an empty hook does nothing (no targets, no preview, no commit). GUI
// thread only.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/stores/drafts_store.hpp"
#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/component_records.hpp"

namespace tovel::editor {

// The pointer keys (entity path|component type|property name) that
// applying the operation settles: a "set" of a MeshAsset's "asset" or a
// MaterialBinding's "material"; none for anything else.
std::set<std::string> resolvingAssetPointerKeys(const AtomicOperation& operation);

class PropertyDrafts {
public:
    struct Stores {
        DraftsStore& drafts;
        LivePropertyPreviewStore& livePreviews;
        PendingAssetsStore& pending;
        StatusLineStore& status;
        const InspectorTargetState& inspector;
    };
    struct Hooks {
        // The entity paths of the selection an edit of the property applies to.
        std::function<std::vector<std::string>(const std::string& componentType, const std::string& propertyName)>
            targetEntityPaths;
        // Hands previews to the viewport (or its controls, until it is ready).
        std::function<void(const std::vector<EditorViewportPropertyPreview>&)> publishViewportPropertyPreviewsNow;
        // Runs the action 40 ms later unless a newer one with the key replaces it.
        std::function<void(const std::string& key, std::function<void()> action)> scheduleDeferredPropertyCommit;
        // Cancels the waiting action of the key, if any.
        std::function<void(const std::string& key)> cancelDeferredPropertyCommit;
        // As targetEntityPaths, for reads: says nothing when none is editable.
        std::function<std::vector<std::string>(const std::string& componentType, const std::string& propertyName)>
            quietTargetEntityPaths;
        // Keeps each preview as the newest of its property key and publishes
        // at most once per 1/120 s; empty: published at once.
        std::function<void(const std::vector<EditorViewportPropertyPreview>&)> queueViewportPropertyPreviews;
        // What the entity's component property holds on the stage; none
        // when the entity or the property is not there.
        std::function<std::optional<std::string>(const std::string& entityPath, const std::string& componentType,
                                                 const std::string& propertyName)>
            storedPropertyValue;
    };

    PropertyDrafts(Stores stores, EditQueueController& queue, Hooks hooks = {})
        : stores_(stores), queue_(queue), hooks_(std::move(hooks)) {}

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // The text the inspector shows: the primary selected entity's draft,
    // else the stored value.
    std::string draftValue(const UsdComponent& component, const ComponentProperty& property) const;

    // `submit` false previews only; true also schedules the deferred commit.
    // With no target nothing happens at all.
    void updateDraft(const UsdComponent& component, const ComponentProperty& property, const std::string& value,
                     bool submit);
    void commitRetainedNumericControl(const UsdComponent& component, const ComponentProperty& property,
                                      const std::string& value);
    // One axis of a `count`-axis vector property typed: each target takes
    // the axis as typed with its own other axes (its draft, else what it
    // holds), so an axis typed on a selection moves each along that axis
    // alone. The preview shows it in the viewport only; the commit goes as
    // commitRetainedNumericControl does, one value per target.
    void previewVectorAxis(const UsdComponent& component, const ComponentProperty& property, std::size_t count,
                           std::size_t axis, const std::string& text);
    void commitVectorAxis(const UsdComponent& component, const ComponentProperty& property, std::size_t count,
                          std::size_t axis, const std::string& text);
    // Only for an overridden property: drops its drafts and queues resets.
    void resetComponentOverride(const UsdComponent& component, const ComponentProperty& property);

    bool isAssetPointerResolving(const UsdComponent& component, const ComponentProperty& property) const;
    std::vector<std::string> targetEntityPaths(const std::string& componentType,
                                               const std::string& propertyName) const;

    void updateDraftSnapshot(const std::vector<std::string>& entityPaths, const std::string& componentType,
                             const std::string& propertyName, const std::string& value);
    // Nothing unless the property is in the viewport's live-preview table.
    // A clearing preview goes out at once; any other is throttled.
    void publishViewportPropertyPreview(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                        const std::string& propertyName, const std::string& value, bool clear);

    // Shows the value at once (live store on its schedule, viewport preview)
    // and, 40 ms after the last call with the same commit key, shows it
    // again at once and runs `persist` (may be empty): a burst of calls with
    // one key persists only its last value, once.
    void updateOptimisticProperty(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                  const std::string& propertyName, const std::string& value,
                                  const std::string& commitKey, std::function<void()> persist);
    // updateOptimisticProperty whose persisting runs `prepareCommit` (may be
    // empty) and queues one component "set" per entity. The status then
    // reads "Queued " or "Pending " followed by `statusLabel`.
    void updateOptimisticComponentProperty(const std::vector<std::string>& entityPaths,
                                           const std::string& componentType, const std::string& propertyName,
                                           const std::string& value, const std::string& commitKey,
                                           const std::string& statusLabel, std::function<void()> prepareCommit);
    // A colour well's normalised text for these targets: its draft is
    // written when the commit fires, not at once; it shares its commit key
    // with the property's other commits, so either replaces the other.
    void scheduleColorCommit(const UsdComponent& component, const ComponentProperty& property,
                             const std::vector<std::string>& entityPaths, const std::string& value);
    // After a refused or failed edit: the viewport drops its preview of
    // what the edit wrote (a component set, or a material setting).
    void clearViewportPropertyPreview(const AtomicOperation& operation);
    // One component "set" per entity, then a submit. When every edit was
    // refused the refusal's own text stays; else "Queued " or "Pending "
    // followed by `statusLabel`.
    void queueComponentSets(const std::vector<std::string>& entityPaths, const std::string& componentType,
                            const std::string& propertyName, const std::string& value,
                            const std::string& statusLabel);

private:
    // Writes the value into the live preview store for every target; `now`
    // publishes the store at once, else on its own schedule.
    void previewLive(const std::vector<std::string>& entityPaths, const std::string& componentType,
                     const std::string& propertyName, const std::string& value, bool now);
    // The draft of the entity's property, if it has one.
    const std::string* draftOf(const std::string& entityPath, const std::string& componentType,
                               const std::string& propertyName) const;
    // Each target's vector with the axis replaced by `text`, made canonical;
    // none when any of them is not a valid value.
    std::optional<std::vector<std::string>> vectorAxisValues(const std::vector<std::string>& targets,
                                                             const UsdComponent& component,
                                                             const ComponentProperty& property, std::size_t count,
                                                             std::size_t axis, const std::string& text) const;
    // The commit of one canonical value per target: drafts, live and
    // viewport previews, one queued set each.
    void commitEach(const UsdComponent& component, const ComponentProperty& property,
                    const std::vector<std::string>& targets, const std::vector<std::string>& values);
    void publishViewportPropertyPreviews(const std::vector<std::string>& entityPaths,
                                         const std::string& componentType, const std::string& propertyName,
                                         const std::vector<std::string>& values, bool clear);
    void queueComponentSetsEach(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                const std::string& propertyName, const std::vector<std::string>& values,
                                const std::string& statusLabel);

    Stores stores_;
    EditQueueController& queue_;
    Hooks hooks_;
};

}  // namespace tovel::editor
