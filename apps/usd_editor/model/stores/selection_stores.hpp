#pragma once

// The small observable stores many views watch: the scene selection, the
// inspector's subject, the project-asset selection and the presentation
// store that decides what the inspector shows. A store assigns a published
// field only when the value changes, unless an operation says otherwise.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/stores/runtime_viewport_host_store.hpp"
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

struct EditorSelectionSnapshot {
    std::optional<UsdPrimDetail> prim;
    std::optional<StoreScenePreview> storePreview;
    std::string entityPath;
    std::vector<std::string> entityPaths;
    std::optional<UsdPrimDetail> entity;
    std::vector<UsdPrimDetail> entities;
    std::vector<UsdComponent> components;
    std::vector<UsdAttribute> attributes;
    std::vector<UsdComponent> availableCatalog;

    bool operator==(const EditorSelectionSnapshot&) const = default;
};

struct SceneSelection {
    std::string primaryPath;
    std::vector<std::string> paths;
    EditorSelectionSnapshot snapshot;
    bool operator==(const SceneSelection&) const = default;
};

struct HierarchyRevealRequest {
    std::string path;
    std::uint64_t serial = 0;
    bool operator==(const HierarchyRevealRequest&) const = default;
};

enum class HierarchySelectionMode { replace, toggle, range };

// The arrow keys' moves in the hierarchy and the project pane.
enum class AssetBrowserNavigationDirection { left, right, up, down };

struct ProjectAssetSelectionUpdate {
    std::vector<ProjectAssetSelection> selections;
    ProjectAssetSelection anchor;
    bool operator==(const ProjectAssetSelectionUpdate&) const = default;
};

ProjectAssetSelectionUpdate updatedProjectAssetSelections(const std::vector<ProjectAssetSelection>& existing,
                                                          const std::optional<ProjectAssetSelection>& anchor,
                                                          const ProjectAssetSelection& clicked,
                                                          const std::vector<ProjectAssetSelection>& visibleOrder,
                                                          HierarchySelectionMode mode);

struct PrimPresentationRecord {
    UsdPrimDetail prim;
    bool operator==(const PrimPresentationRecord&) const = default;
};

using InspectorPresentationRecord =
    std::variant<ProjectAssetPresentationRecord, MaterialPresentationRecord, StorePresentationRecord, PrimPresentationRecord>;

struct InspectorTarget {
    // None: the scene selection; else the selected project asset.
    std::optional<ProjectAssetSelection> projectAsset;
    bool operator==(const InspectorTarget&) const = default;
};

class SceneSelectionState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::string& primaryPath() const { return primaryPath_; }
    const std::vector<std::string>& paths() const { return paths_; }
    std::uint64_t serial() const { return serial_; }
    std::uint64_t apply(const std::string& primaryPath, const std::vector<std::string>& paths);
signals:
    void primaryPathChanged();
    void pathsChanged();
    void serialChanged();

private:
    std::string primaryPath_;
    std::vector<std::string> paths_;
    std::uint64_t serial_ = 0;
};

class InspectorTargetState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const InspectorTarget& target() const { return target_; }
    void setTarget(InspectorTarget target);  // always assigns
    const EditorSelectionSnapshot& sceneSnapshot() const { return sceneSnapshot_; }
    void setSceneSnapshot(EditorSelectionSnapshot snapshot);
signals:
    void targetChanged();
    void sceneSnapshotChanged();

private:
    InspectorTarget target_;
    EditorSelectionSnapshot sceneSnapshot_;
};

class ProjectAssetSelectionState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<ProjectAssetSelection>& selection() const { return selection_; }
    void select(ProjectAssetSelectionKind kind, const std::string& key);
    void clear();
signals:
    void selectionChanged();

private:
    std::optional<ProjectAssetSelection> selection_;
};

class EditorPresentationStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<ProjectAssetSelection>& selectedAsset() const { return selectedAsset_; }
    const std::optional<InspectorPresentationRecord>& inspectorRecord() const { return inspectorRecord_; }
    const std::string& selectedPrimPath() const { return selectedPrimPath_; }
    const std::vector<std::string>& selectedPrimPaths() const { return selectedPrimPaths_; }

    void selectAsset(ProjectAssetSelectionKind kind, const std::string& key);
    void selectPrim(const std::string& primaryPath, const std::vector<std::string>& paths);
    void clearAssetSelection();
    std::optional<ProjectAssetPresentationRecord> projectAssetRecord(const std::string& path) const;
    void reconcileSelectionAfterDataUpdate();

    // The index, replaced whole by the presentation index rebuild.
    TextMap<ProjectAssetPresentationRecord> projectAssetRecordsByPath;
    TextMap<MaterialPresentationRecord> materialRecordsByPath;
    TextMap<StorePresentationRecord> storeRecordsByURI;
    TextMap<PrimPresentationRecord> primRecordsByPath;
    std::unordered_set<std::string> storeLinkedProjectAssetPaths;

signals:
    void selectedAssetChanged();
    void inspectorRecordChanged();
    void selectedPrimChanged();

private:
    std::optional<InspectorPresentationRecord> inspectorRecordFor(const ProjectAssetSelection& selection) const;
    void setInspectorRecord(std::optional<InspectorPresentationRecord> record);

    std::optional<ProjectAssetSelection> selectedAsset_;
    std::optional<InspectorPresentationRecord> inspectorRecord_;
    std::string selectedPrimPath_;
    std::vector<std::string> selectedPrimPaths_;
};

class AgentPromptController;

// The per-window sub-stores, created once and never replaced.
class EditorSessionState {
public:
    explicit EditorSessionState(QObject* owner);
    SceneSelectionState& sceneSelection() { return *sceneSelection_; }
    InspectorTargetState& inspector() { return *inspector_; }
    const InspectorTargetState& inspector() const { return *inspector_; }
    ProjectAssetSelectionState& projectAssetSelection() { return *projectAssetSelection_; }
    ViewportControlsState& viewport() { return *viewport_; }
    RuntimeViewportHostStore& runtimeViewportHost() { return runtimeViewportHost_; }
    ViewportCommentMarkerState& viewportCommentMarkers() { return *viewportCommentMarkers_; }
    // The one agent prompt, held for the session's whole life (the model
    // makes it with the services it needs and hands it over once).
    AgentPromptController& agentPrompt() { return *agentPrompt_; }
    void holdAgentPrompt(AgentPromptController* controller) { agentPrompt_ = controller; }

    SceneSelection selection() const;
    std::uint64_t applySceneSelection(const std::string& primaryPath, const std::vector<std::string>& paths,
                                      bool showInspector);
    // The same for a list already without empty entries and repeats
    // (`firstOccurrences`), so a large selection is not filtered twice.
    std::uint64_t applyUniqueSceneSelection(const std::string& primaryPath, const std::vector<std::string>& uniquePaths,
                                            bool showInspector);
    void replaceSceneSelectionSnapshot(EditorSelectionSnapshot snapshot, std::uint64_t expectedSerial);
    // Nothing selected, and the inspector's snapshot emptied with it: left
    // alone, the snapshot would keep showing prims of a scene that is gone.
    void clearSceneSelection() { replaceSceneSelectionSnapshot({}, applySceneSelection("", {}, true)); }

private:
    SceneSelectionState* sceneSelection_;
    InspectorTargetState* inspector_;
    ProjectAssetSelectionState* projectAssetSelection_;
    ViewportControlsState* viewport_;
    ViewportCommentMarkerState* viewportCommentMarkers_;
    RuntimeViewportHostStore runtimeViewportHost_;
    AgentPromptController* agentPrompt_ = nullptr;
};

// Rebuilds the presentation store's index from a snapshot, then reconciles its
// selection. Returns the timing line's text.
std::string rebuildPresentationIndex(EditorPresentationStore& store, const EditorClientDocumentSnapshot& snapshot,
                                     const std::function<std::uint64_t()>& nowNanoseconds);

}  // namespace tovel::editor
