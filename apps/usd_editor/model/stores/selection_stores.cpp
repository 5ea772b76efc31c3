/*
 * Keeps what is selected in the scene and among the project assets, and works out the inspector's
 * record from it. EditorSessionState stores a scene selection under a serial, passes its paths to
 * the viewport and the runtime host, and returns the serial, which a snapshot built later must
 * bring back to be accepted. EditorPresentationStore looks an asset selection up by kind and key
 * in maps that rebuildPresentationIndex replaces before reconciling the selection with them. Some
 * signals go out halfway through an update, so the order of assignments decides what a directly
 * connected slot reads.
 */
#include "apps/usd_editor/model/stores/selection_stores.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "apps/usd_editor/model/selection/first_occurrences.hpp"
#include "apps/usd_editor/records/decimal_text.hpp"

namespace tovel::editor {

// Returns the serial that stands for this selection. Applying an equal selection again keeps the
// old serial, so a snapshot still being built for it stays acceptable; a change of primary path or
// of paths, their order included, raises it by one.
std::uint64_t SceneSelectionState::apply(const std::string& primaryPath, const std::vector<std::string>& paths) {
    if (primaryPath == primaryPath_ && paths == paths_) return serial_;
    primaryPath_ = primaryPath;
    // A slot connected directly to this signal sees the new primary path with the previous paths
    // and serial. All three agree from serialChanged on.
    emit primaryPathChanged();
    paths_ = paths;
    emit pathsChanged();
    ++serial_;
    emit serialChanged();
    return serial_;
}

// Emits even for an equal target, so a repeated request to show the scene selection still reaches
// the views.
void InspectorTargetState::setTarget(InspectorTarget target) {
    target_ = std::move(target);
    emit targetChanged();
}

void InspectorTargetState::setSceneSnapshot(EditorSelectionSnapshot snapshot) {
    sceneSnapshot_ = std::move(snapshot);
    emit sceneSnapshotChanged();
}

// Both kind and key must match to count as the same selection, since one key text may be used
// under two kinds.
void ProjectAssetSelectionState::select(ProjectAssetSelectionKind kind, const std::string& key) {
    if (selection_ && selection_->kind == kind && selection_->key == key) return;
    selection_ = ProjectAssetSelection{kind, key};
    emit selectionChanged();
}

// Emits even when nothing was selected, unlike select, which is silent on a repeat.
void ProjectAssetSelectionState::clear() {
    selection_.reset();
    emit selectionChanged();
}

// The kind picks the map and the key is looked up in that map alone, so a material key is not
// searched for among project assets. Returns a copy of the record, which stays valid when the maps
// are replaced, or none when the key is absent. Prim records are not reached from here.
std::optional<InspectorPresentationRecord> EditorPresentationStore::inspectorRecordFor(
    const ProjectAssetSelection& selection) const {
    switch (selection.kind) {
        case ProjectAssetSelectionKind::project:
            if (const auto found = projectAssetRecordsByPath.find(selection.key); found != projectAssetRecordsByPath.end()) {
                return found->second;
            }
            break;
        case ProjectAssetSelectionKind::material:
            if (const auto found = materialRecordsByPath.find(selection.key); found != materialRecordsByPath.end()) {
                return found->second;
            }
            break;
        case ProjectAssetSelectionKind::store:
            if (const auto found = storeRecordsByURI.find(selection.key); found != storeRecordsByURI.end()) {
                return found->second;
            }
            break;
    }
    return std::nullopt;
}

void EditorPresentationStore::setInspectorRecord(std::optional<InspectorPresentationRecord> record) {
    // Compares by content, so an index rebuild that yields an equal record does not make the
    // inspector redraw.
    if (record == inspectorRecord_) return;
    inspectorRecord_ = std::move(record);
    emit inspectorRecordChanged();
}

void EditorPresentationStore::selectAsset(ProjectAssetSelectionKind kind, const std::string& key) {
    const ProjectAssetSelection selection{kind, key};
    // An empty optional differs from any value, so the first selection passes this test too.
    if (selectedAsset_ != selection) {
        selectedAsset_ = selection;
        emit selectedAssetChanged();
    }
    // Looked up even when the same asset is selected again, because the index may have changed
    // since. A key without a record stays selected with an empty inspector record until the next
    // reconcile drops it. This comes after selectedAssetChanged, whose direct slots still read the
    // previous record.
    setInspectorRecord(inspectorRecordFor(selection));
}

// Gathers changes of the primary path and of the path list into one signal, sent once both are
// stored. The asset selection is cleared even if the prim selection is the same, so clicking the
// current prim brings the inspector back from an asset.
void EditorPresentationStore::selectPrim(const std::string& primaryPath, const std::vector<std::string>& paths) {
    bool changed = false;
    if (selectedPrimPath_ != primaryPath) {
        selectedPrimPath_ = primaryPath;
        changed = true;
    }
    if (selectedPrimPaths_ != paths) {
        selectedPrimPaths_ = paths;
        changed = true;
    }
    if (changed) emit selectedPrimChanged();
    clearAssetSelection();
}

void EditorPresentationStore::clearAssetSelection() {
    if (selectedAsset_) {
        selectedAsset_.reset();
        emit selectedAssetChanged();
    }
    setInspectorRecord(std::nullopt);
}

std::optional<ProjectAssetPresentationRecord> EditorPresentationStore::projectAssetRecord(const std::string& path) const {
    const auto found = projectAssetRecordsByPath.find(path);
    if (found == projectAssetRecordsByPath.end()) return std::nullopt;
    return found->second;
}

// Call after the record maps have been replaced: the held inspector record is a copy and does not
// follow them. An asset that is still indexed stays selected and gets its fresh record; one that
// is gone loses first its record and then its selection, each with its signal.
void EditorPresentationStore::reconcileSelectionAfterDataUpdate() {
    if (!selectedAsset_) return;
    auto record = inspectorRecordFor(*selectedAsset_);
    const bool gone = !record.has_value();
    setInspectorRecord(std::move(record));
    if (gone) {
        selectedAsset_.reset();
        emit selectedAssetChanged();
    }
}

// The states that inherit QObject's constructor become children of `owner`, which deletes them.
// The session holds plain pointers and has no destructor of its own, so it must not be used once
// the owner is gone.
EditorSessionState::EditorSessionState(QObject* owner)
    : sceneSelection_(new SceneSelectionState(owner)),
      inspector_(new InspectorTargetState(owner)),
      projectAssetSelection_(new ProjectAssetSelectionState(owner)),
      viewport_(new ViewportControlsState(owner)),
      viewportCommentMarkers_(new ViewportCommentMarkerState(owner)) {}

SceneSelection EditorSessionState::selection() const {
    return {sceneSelection_->primaryPath(), sceneSelection_->paths(), inspector_->sceneSnapshot()};
}

std::uint64_t EditorSessionState::applySceneSelection(const std::string& primaryPath,
                                                      const std::vector<std::string>& paths, bool showInspector) {
    return applyUniqueSceneSelection(primaryPath, firstOccurrences(paths), showInspector);
}

std::uint64_t EditorSessionState::applyUniqueSceneSelection(const std::string& primaryPath,
                                                            const std::vector<std::string>& cleaned,
                                                            bool showInspector) {
    // Without a given primary path the first selected one stands in: "" with {"/A", "/B"} gives
    // "/A", and "" with an empty list gives "". A given primary path is taken as it is, even if
    // the list lacks it.
    const std::string primary = !primaryPath.empty() ? primaryPath : (cleaned.empty() ? std::string() : cleaned.front());
    const std::uint64_t serial = sceneSelection_->apply(primary, cleaned);
    // The viewport and the runtime host are told on each call, even when apply found nothing new
    // and kept the serial.
    viewport_->setSelectedPaths(cleaned);
    runtimeViewportHost_.sendSelectionPaths(cleaned);
    if (showInspector) inspector_->setTarget(InspectorTarget{});
    return serial;
}

void EditorSessionState::replaceSceneSelectionSnapshot(EditorSelectionSnapshot snapshot, std::uint64_t expectedSerial) {
    // For example, a snapshot built for serial 4 is dropped once the selection has reached serial
    // 5, so it cannot describe prims that are no longer selected.
    if (sceneSelection_->serial() != expectedSerial) return;  // built for an older selection
    if (inspector_->sceneSnapshot() == snapshot) return;
    inspector_->setSceneSnapshot(std::move(snapshot));
}

// Works out the selection after a click without touching any store; the caller applies the result
// and keeps the returned anchor for the next range click.
ProjectAssetSelectionUpdate updatedProjectAssetSelections(const std::vector<ProjectAssetSelection>& existing,
                                                          const std::optional<ProjectAssetSelection>& anchor,
                                                          const ProjectAssetSelection& clicked,
                                                          const std::vector<ProjectAssetSelection>& visibleOrder,
                                                          HierarchySelectionMode mode) {
    switch (mode) {
        case HierarchySelectionMode::replace:
            return {{clicked}, clicked};
        case HierarchySelectionMode::toggle: {
            std::vector<ProjectAssetSelection> selections = existing;
            if (std::find(existing.begin(), existing.end(), clicked) != existing.end()) {
                // The clicked row becomes the anchor even when it was just removed: {A, B} with a
                // click on B gives {A} and anchor B.
                std::erase(selections, clicked);
            } else {
                selections.push_back(clicked);
            }
            return {selections, clicked};
        }
        case HierarchySelectionMode::range: {
            const auto visible = [&](const ProjectAssetSelection& row) {
                return std::find(visibleOrder.begin(), visibleOrder.end(), row) != visibleOrder.end();
            };
            // The anchor is the given one if its row is visible, else the first selected row if
            // that is visible, else the clicked row, which makes a range of one. A row that is
            // filtered out or collapsed has no position to measure from.
            ProjectAssetSelection rangeAnchor = clicked;
            if (anchor && visible(*anchor)) rangeAnchor = *anchor;
            else if (!existing.empty() && visible(existing.front())) rangeAnchor = existing.front();
            const auto from = std::find(visibleOrder.begin(), visibleOrder.end(), rangeAnchor);
            const auto to = std::find(visibleOrder.begin(), visibleOrder.end(), clicked);
            // Reached only when the clicked row itself is not in the visible order, as the other
            // anchor choices were checked above. It also guarantees that high points at a real
            // row, so high + 1 below is at most the end.
            if (from == visibleOrder.end() || to == visibleOrder.end()) return {{clicked}, clicked};
            const auto low = std::min(from, to);
            const auto high = std::max(from, to);
            // The range runs in visible order whichever way it was drawn: with rows A B C D,
            // anchor D and a click on B give {B, C, D}. The anchor stays D, so a following click
            // on C shrinks the range to {C, D}.
            return {std::vector<ProjectAssetSelection>(low, high + 1), rangeAnchor};
        }
    }
    return {{clicked}, clicked};
}

// Builds the new maps in locals and moves them into the store together, so no slot runs while the
// index is half replaced. The clock must not run backwards, because the spans are unsigned
// differences and would wrap to huge values.
std::string rebuildPresentationIndex(EditorPresentationStore& store, const EditorClientDocumentSnapshot& snapshot,
                                     const std::function<std::uint64_t()>& nowNanoseconds) {
    const std::uint64_t t0 = nowNanoseconds();
    TextMap<ProjectAssetPresentationRecord> projectRecords;
    projectRecords.reserve(snapshot.projectAssets.size());
    std::unordered_set<std::string> linked;
    for (const auto& asset : snapshot.projectAssets) {
        ProjectAssetPresentationRecord record;
        record.asset = asset;
        if (const auto stage = snapshot.stageAssetsByProjectAssetPath.find(asset.path);
            stage != snapshot.stageAssetsByProjectAssetPath.end()) {
            record.stageAsset = stage->second;
        }
        if (const auto store = snapshot.storeLinkedStageAssetsByProjectAssetPath.find(asset.path);
            store != snapshot.storeLinkedStageAssetsByProjectAssetPath.end()) {
            record.storeLinkedAsset = store->second;
            // The store item is optional on top of the link: a linked asset whose URI has no item
            // keeps its link, and its path still counts as linked.
            if (const auto item = snapshot.storeItemsByURI.find(store->second.storeURI);
                item != snapshot.storeItemsByURI.end()) {
                record.storeItem = item->second;
            }
            linked.insert(asset.path);
        }
        projectRecords.insert_or_assign(asset.path, std::move(record));  // a later asset of a path replaces
    }
    const std::uint64_t t1 = nowNanoseconds();
    TextMap<MaterialPresentationRecord> materials;
    for (const auto& material : snapshot.materialAssets) materials.insert_or_assign(material.path, MaterialPresentationRecord{material});
    const std::uint64_t t2 = nowNanoseconds();
    TextMap<StorePresentationRecord> storeRecords;
    for (const auto& item : snapshot.sortedStoreItems) storeRecords.insert_or_assign(item.uri, StorePresentationRecord{item});
    const std::uint64_t t3 = nowNanoseconds();
    const std::uint64_t t4 = nowNanoseconds();
    store.projectAssetRecordsByPath = std::move(projectRecords);
    store.materialRecordsByPath = std::move(materials);
    store.storeRecordsByURI = std::move(storeRecords);
    // Emptied rather than refilled, so prim records from an earlier document do not outlive it.
    store.primRecordsByPath.clear();
    store.storeLinkedProjectAssetPaths = std::move(linked);
    // Must follow all the moves above, since it looks the selected asset up in the new maps. Its
    // signals run direct slots inside the updateMs span.
    store.reconcileSelectionAfterDataUpdate();
    const std::uint64_t t5 = nowNanoseconds();
    // Nanoseconds to milliseconds with the fraction kept: 1,500,000 becomes 1.5.
    const auto ms = [](std::uint64_t ns) { return shortestDecimal(static_cast<double>(ns) / 1'000'000.0); };
    return "presentation index projectMs=" + ms(t1 - t0) + " materialsMs=" + ms(t2 - t1) + " storeMs=" + ms(t3 - t2) +
           " primsMs=" + ms(t4 - t3) + " updateMs=" + ms(t5 - t4);
}

}  // namespace tovel::editor
