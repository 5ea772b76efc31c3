/*
 * Takes a property edit from typed text to queued operations. An edit is applied to target entity
 * paths supplied by a hook; its text goes into the drafts store, its checked value into the live
 * and viewport previews, and the commit into the edit queue as one operation per target.
 * Slider-like edits reach the queue through a deferred commit that a newer change under the same
 * key can replace, while retained controls and vector axes cancel that waiting commit and queue at
 * once. The live preview key, made of path, component type and property name, ties pending values
 * and resolving pointers to the same property.
 */
#include "apps/usd_editor/model/write/property_drafts.hpp"

#include "apps/usd_editor/model/edits/submit_replies.hpp"
#include "apps/usd_editor/model/write/property_commit_rules.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"

namespace tovel::editor {

// Holds one key at most; an operation that yields none gives an empty set.
std::set<std::string> resolvingAssetPointerKeys(const AtomicOperation& operation) {
    std::set<std::string> keys;
    if (auto key = resolvingAssetPointerKey(operation)) keys.insert(std::move(*key));
    return keys;
}

std::vector<std::string> PropertyDrafts::targetEntityPaths(const std::string& componentType,
                                                           const std::string& propertyName) const {
    // With no hook there are no targets: updateDraft and resetComponentOverride then do nothing,
    // while commitEach reports that it is waiting.
    if (!hooks_.targetEntityPaths) return {};
    return hooks_.targetEntityPaths(componentType, propertyName);
}

// Null means that no draft exists at one of the three levels; a draft that is an empty string
// still comes back as a draft. The pointer refers into the drafts container, so use it before the
// drafts change.
const std::string* PropertyDrafts::draftOf(const std::string& entityPath, const std::string& componentType,
                                           const std::string& propertyName) const {
    const ComponentDrafts& drafts = stores_.drafts.drafts();
    const auto entity = drafts.find(entityPath);
    if (entity == drafts.end()) return nullptr;
    const auto type = entity->second.find(componentType);
    if (type == entity->second.end()) return nullptr;
    const auto draft = type->second.find(propertyName);
    return draft == type->second.end() ? nullptr : &draft->second;
}

std::string PropertyDrafts::draftValue(const UsdComponent& component, const ComponentProperty& property) const {
    // Only the inspected entity's draft is looked up, so a draft held for another target does not
    // show here.
    const std::string* draft = draftOf(stores_.inspector.sceneSnapshot().entityPath, component.type, property.name);
    return draft ? *draft : property.value;
}

void PropertyDrafts::updateDraft(const UsdComponent& component, const ComponentProperty& property,
                                 const std::string& value, bool submit) {
    const std::vector<std::string> targets = targetEntityPaths(component.type, property.name);
    if (targets.empty()) return;
    // The text is stored as typed, before validation, so an unfinished value stays in the field
    // while the check below turns it away.
    stores_.drafts.setDrafts(targets, component.type, property.name, value);
    if (property.kind.starts_with("asset:")) {
        std::set<std::string> keys;
        for (const std::string& path : targets) keys.insert(livePropertyPreviewKey(path, component.type, property.name));
        // Only a mesh or material pointer's reply settles its mark; the next
        // applied refresh settles every other kind's, so none waits forever.
        stores_.pending.beginResolvingAssetPointers(keys, true);
    }
    // From here on the normalized value goes to the previews and the queue; the draft keeps the
    // typed text.
    const std::optional<std::string> valid = validNormalizedValue(value, property.kind);
    if (!valid) {
        stores_.status.setStatus("Waiting for valid " + property.kind + " value");
        return;
    }
    const std::string& normalized = *valid;
    // Without submit the edit ends at the previews: no deferred commit is scheduled and no
    // operation is queued.
    if (!submit) {
        previewLive(targets, component.type, property.name, normalized, false);
        publishViewportPropertyPreview(targets, component.type, property.name, normalized, false);
        stores_.status.setStatus("Previewing " + property.name);
        return;
    }
    // The prepare step is empty because the draft was already written above; scheduleColorCommit
    // uses that step to write its draft late.
    updateOptimisticComponentProperty(targets, component.type, property.name, normalized,
                                      sliderCommitKey(component.type, property.name, targets), "property edit", {});
}

void PropertyDrafts::updateOptimisticComponentProperty(const std::vector<std::string>& entityPaths,
                                                       const std::string& componentType,
                                                       const std::string& propertyName, const std::string& value,
                                                       const std::string& commitKey, const std::string& statusLabel,
                                                       std::function<void()> prepareCommit) {
    // The arguments are captured by copy because the commit may run after the caller's references
    // have ended. `this` is captured as a plain pointer, so this object has to outlive the
    // scheduled commit.
    updateOptimisticProperty(entityPaths, componentType, propertyName, value, commitKey,
                             [this, entityPaths, componentType, propertyName, value, statusLabel,
                              prepareCommit = std::move(prepareCommit)] {
                                 // Runs before the operations are queued, so a draft written here
                                 // is in place when the edit is submitted.
                                 if (prepareCommit) prepareCommit();
                                 queueComponentSets(entityPaths, componentType, propertyName, value, statusLabel);
                             });
}

void PropertyDrafts::updateOptimisticProperty(const std::vector<std::string>& entityPaths,
                                              const std::string& componentType, const std::string& propertyName,
                                              const std::string& value, const std::string& commitKey,
                                              std::function<void()> persist) {
    previewLive(entityPaths, componentType, propertyName, value, false);
    publishViewportPropertyPreview(entityPaths, componentType, propertyName, value, false);
    // Without a scheduler the edit stops at the previews and persist is not called.
    if (!hooks_.scheduleDeferredPropertyCommit) return;
    hooks_.scheduleDeferredPropertyCommit(
        commitKey, [this, entityPaths, componentType, propertyName, value, persist = std::move(persist)] {
            // The value is entered again and published immediately, not on the preview schedule,
            // so the live value matches the one persist is about to queue.
            previewLive(entityPaths, componentType, propertyName, value, true);
            publishViewportPropertyPreview(entityPaths, componentType, propertyName, value, false);
            if (persist) persist();
        });
}

// The draft is written when the deferred commit runs, not on each change, so until then only the
// previews carry the new color. The value is passed on as given, with no normalization here, so
// the caller supplies a usable one.
void PropertyDrafts::scheduleColorCommit(const UsdComponent& component, const ComponentProperty& property,
                                         const std::vector<std::string>& entityPaths, const std::string& value) {
    updateOptimisticComponentProperty(
        entityPaths, component.type, property.name, value, sliderCommitKey(component.type, property.name, entityPaths),
        "color edit", [this, entityPaths, type = component.type, name = property.name, value] {
            stores_.drafts.setDrafts(entityPaths, type, name, value);
        });
}

void PropertyDrafts::commitRetainedNumericControl(const UsdComponent& component, const ComponentProperty& property,
                                                  const std::string& value) {
    const std::vector<std::string> targets = targetEntityPaths(component.type, property.name);
    const std::optional<std::string> valid = validNormalizedValue(value, property.kind);
    // An invalid value is handed on as an empty list. With three targets the sizes are then 0 and
    // 3, which commitEach answers with its waiting status and no edit.
    commitEach(component, property, targets,
               valid ? std::vector<std::string>(targets.size(), *valid) : std::vector<std::string>{});
}

// Replaces one axis in each target and keeps that target's other axes. If two targets hold the
// axis texts 1, 2, 3 and 4, 5, 6, then axis 1 with text 9 joins to "1,9,3" and "4,9,6", each of
// which is then normalized. No targets give an empty list, not none.
std::optional<std::vector<std::string>> PropertyDrafts::vectorAxisValues(const std::vector<std::string>& targets,
                                                                         const UsdComponent& component,
                                                                         const ComponentProperty& property,
                                                                         std::size_t count, std::size_t axis,
                                                                         const std::string& text) const {
    const std::string& inspected = stores_.inspector.sceneSnapshot().entityPath;
    std::vector<std::string> values;
    values.reserve(targets.size());
    for (const std::string& target : targets) {
        // The card shows the inspected entity's value; any other target's
        // is read from the stage.
        std::optional<std::string> stored;
        if (target != inspected && hooks_.storedPropertyValue) {
            stored = hooks_.storedPropertyValue(target, component.type, property.name);
        }
        // When no stored value was read, the inspected entity's value stands in for this target.
        const std::string& held = stored ? *stored : property.value;
        const std::string* draft = draftOf(target, component.type, property.name);
        // A draft wins over the held value, so an axis typed earlier but not yet applied is kept
        // when another axis changes.
        std::vector<std::string> axes = vectorFieldTexts(draft ? *draft : held, held, count);
        // An axis outside the list leaves the texts as they are.
        if (axis < axes.size()) axes[axis] = text;
        std::string joined;
        for (std::size_t index = 0; index < axes.size(); ++index) {
            if (index) joined += ',';
            joined += axes[index];
        }
        std::optional<std::string> valid = validNormalizedValue(joined, property.kind);
        // One target without a valid result rejects the whole set, so an axis edit is not applied
        // to some targets and left out on others.
        if (!valid) return std::nullopt;
        values.push_back(std::move(*valid));
    }
    return values;
}

// Touches only the viewport: drafts, pending live values and the queue stay as they were until
// commitVectorAxis runs.
void PropertyDrafts::previewVectorAxis(const UsdComponent& component, const ComponentProperty& property,
                                       std::size_t count, std::size_t axis, const std::string& text) {
    // Nothing editable drops the preview silently; the commit says why.
    const std::vector<std::string> targets = hooks_.quietTargetEntityPaths
                                                 ? hooks_.quietTargetEntityPaths(component.type, property.name)
                                                 : std::vector<std::string>{};
    const auto values = vectorAxisValues(targets, component, property, count, axis, text);
    if (targets.empty() || !values) return;
    publishViewportPropertyPreviews(targets, component.type, property.name, *values, false);
}

void PropertyDrafts::commitVectorAxis(const UsdComponent& component, const ComponentProperty& property,
                                      std::size_t count, std::size_t axis, const std::string& text) {
    const std::vector<std::string> targets = targetEntityPaths(component.type, property.name);
    const auto values = vectorAxisValues(targets, component, property, count, axis, text);
    // A failed result becomes an empty list, which commitEach turns into the waiting status.
    commitEach(component, property, targets, values ? *values : std::vector<std::string>{});
}

// Values pair with targets by index, so the two lists must have the same length. This is the
// shared end of commitRetainedNumericControl and commitVectorAxis, and it bypasses the deferred
// commit.
void PropertyDrafts::commitEach(const UsdComponent& component, const ComponentProperty& property,
                                const std::vector<std::string>& targets, const std::vector<std::string>& values) {
    // Unlike a draft, a commit the user asked for never passes in silence:
    // with nothing to take it the field still waits for a usable value.
    if (targets.empty() || values.size() != targets.size()) {
        stores_.status.setStatus("Waiting for valid " + property.kind + " value");
        return;
    }
    if (hooks_.cancelDeferredPropertyCommit) {
        // A slider commit still waiting under this key holds an older value; left in place, it
        // could run later and queue that value after this one. The key matches only for the same
        // targets in the same order.
        hooks_.cancelDeferredPropertyCommit(sliderCommitKey(component.type, property.name, targets));
    }
    for (std::size_t index = 0; index < targets.size(); ++index) {
        stores_.drafts.setDrafts({targets[index]}, component.type, property.name, values[index]);
        stores_.livePreviews.pendingValues[livePropertyPreviewKey(targets[index], component.type, property.name)] =
            values[index];
    }
    // Published once after the loop, so all targets' new values go out together.
    stores_.livePreviews.publishPendingValues();
    publishViewportPropertyPreviews(targets, component.type, property.name, values, false);
    queueComponentSetsEach(targets, component.type, property.name, values, "property edit");
}

void PropertyDrafts::resetComponentOverride(const UsdComponent& component, const ComponentProperty& property) {
    const std::vector<std::string> targets = targetEntityPaths(component.type, property.name);
    // The override flag comes from the property passed in, not from each target, so one check
    // decides for the whole selection.
    if (targets.empty() || !property.overridden) return;
    // With the draft gone, draftValue falls back to the property's own value.
    stores_.drafts.removeDrafts(targets, component.type, property.name);
    for (const std::string& path : targets) {
        queue_.queue(ComponentAtomicOperation{ComponentOperationKind::reset, path, component.type, property.name, ""});
    }
    // Submission starts after a reset has been queued for every target.
    queue_.submitNextOperation();
}

bool PropertyDrafts::isAssetPointerResolving(const UsdComponent& component, const ComponentProperty& property) const {
    const std::set<std::string>& resolving = stores_.pending.resolvingAssetPointers();
    // A read: no refusal text for a selection that cannot be edited.
    const std::vector<std::string> targets = hooks_.quietTargetEntityPaths
                                                 ? hooks_.quietTargetEntityPaths(component.type, property.name)
                                                 : targetEntityPaths(component.type, property.name);
    if (!targets.empty()) {
        for (const std::string& path : targets) {
            // One resolving target is enough for the whole selection to count as resolving.
            if (resolving.contains(livePropertyPreviewKey(path, component.type, property.name))) return true;
        }
        return false;
    }
    const std::string& entityPath = stores_.inspector.sceneSnapshot().entityPath;
    // Used only when there are no editable targets: the inspected entity can still have a pointer
    // in progress. An empty path means there is no entity to ask about.
    return !entityPath.empty() && resolving.contains(livePropertyPreviewKey(entityPath, component.type, property.name));
}

void PropertyDrafts::updateDraftSnapshot(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                         const std::string& propertyName, const std::string& value) {
    // Changes the stored draft alone; nothing is previewed or queued.
    stores_.drafts.setDrafts(entityPaths, componentType, propertyName, value);
}

void PropertyDrafts::publishViewportPropertyPreview(const std::vector<std::string>& entityPaths,
                                                    const std::string& componentType, const std::string& propertyName,
                                                    const std::string& value, bool clear) {
    publishViewportPropertyPreviews(entityPaths, componentType, propertyName,
                                    std::vector<std::string>(entityPaths.size(), value), clear);
}

void PropertyDrafts::publishViewportPropertyPreviews(const std::vector<std::string>& entityPaths,
                                                     const std::string& componentType,
                                                     const std::string& propertyName,
                                                     const std::vector<std::string>& values, bool clear) {
    // The immediate hook is required even when the queueing hook would carry the previews; with
    // only the queueing hook set, nothing is sent.
    if (!supportsViewportPropertyPreview(componentType, propertyName) || !hooks_.publishViewportPropertyPreviewsNow) {
        return;
    }
    std::vector<EditorViewportPropertyPreview> previews;
    previews.reserve(entityPaths.size());
    for (std::size_t index = 0; index < entityPaths.size() && index < values.size(); ++index) {
        previews.push_back(
            EditorViewportPropertyPreview{entityPaths[index], componentType, propertyName, values[index], clear});
    }
    // Clears come once per finished edit: never held back.
    if (clear || !hooks_.queueViewportPropertyPreviews) {
        hooks_.publishViewportPropertyPreviewsNow(previews);
    } else {
        hooks_.queueViewportPropertyPreviews(previews);
    }
}

void PropertyDrafts::clearViewportPropertyPreview(const AtomicOperation& operation) {
    if (const auto* property = std::get_if<UsdPropertyAtomicOperation>(&operation)) {
        std::string name = property->propertyName;
        // The prefix is six characters long: "tovel:baseColor" becomes "baseColor", the form
        // listed for Material in the preview table. A name that is not listed there is dropped by
        // the publishing step.
        if (name.starts_with("tovel:")) name.erase(0, 6);
        publishViewportPropertyPreview({property->primPath}, "Material", name, "", true);
    } else if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation);
               component && component->kind == ComponentOperationKind::set) {
        publishViewportPropertyPreview({component->entityPath}, component->componentType, component->propertyName, "",
                                       true);
    }
}

void PropertyDrafts::previewLive(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                 const std::string& propertyName, const std::string& value, bool now) {
    for (const std::string& path : entityPaths) {
        // One entry per path and property: during a drag each new value overwrites the one before,
        // so a publish sends only the latest.
        stores_.livePreviews.pendingValues[livePropertyPreviewKey(path, componentType, propertyName)] = value;
    }
    if (now) {
        stores_.livePreviews.publishPendingValues();
    } else {
        stores_.livePreviews.schedulePublish();
    }
}

void PropertyDrafts::queueComponentSets(const std::vector<std::string>& entityPaths, const std::string& componentType,
                                        const std::string& propertyName, const std::string& value,
                                        const std::string& statusLabel) {
    queueComponentSetsEach(entityPaths, componentType, propertyName,
                           std::vector<std::string>(entityPaths.size(), value), statusLabel);
}

void PropertyDrafts::queueComponentSetsEach(const std::vector<std::string>& entityPaths,
                                            const std::string& componentType, const std::string& propertyName,
                                            const std::vector<std::string>& values, const std::string& statusLabel) {
    bool admitted = false;
    for (std::size_t index = 0; index < entityPaths.size() && index < values.size(); ++index) {
        // The queue call stands to the left of the "or" on purpose: with `admitted` first, the
        // first accepted edit would short-circuit the rest and they would not be queued.
        admitted = queue_.queue(ComponentAtomicOperation{ComponentOperationKind::set, entityPaths[index],
                                                         componentType, propertyName, values[index]}) ||
                   admitted;
    }
    // When every edit was refused, the refusal's own text stays.
    if (admitted) stores_.status.setStatus((queue_.submitInFlight() ? "Queued " : "Pending ") + statusLabel);
    queue_.submitNextOperation();
}

}  // namespace tovel::editor
