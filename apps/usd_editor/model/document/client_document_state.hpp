#pragma once

// The observable holders of the client document: the state with its own copy
// of the latest snapshot, and one projection each for the hierarchy pane and
// the project pane, so a change of the project's assets does not redraw the
// hierarchy. Also the workspace presentation beside it. GUI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

using SnapshotPointer = std::shared_ptr<const EditorClientDocumentSnapshot>;

class EditorClientDocumentProjectionState : public QObject {
    Q_OBJECT
public:
    explicit EditorClientDocumentProjectionState(QObject* parent = nullptr);
    const SnapshotPointer& snapshot() const { return snapshot_; }
    std::uint64_t revision() const { return revision_; }
    void receive(SnapshotPointer snapshot);

signals:
    void snapshotChanged();
    void revisionChanged();

private:
    SnapshotPointer snapshot_;
    std::uint64_t revision_ = 0;
};

class EditorClientDocumentState : public QObject {
    Q_OBJECT
public:
    explicit EditorClientDocumentState(QObject* parent = nullptr);
    const SnapshotPointer& snapshot() const { return snapshot_; }
    EditorClientDocumentProjectionState& hierarchyProjection() { return *hierarchy_; }
    EditorClientDocumentProjectionState& projectProjection() { return *project_; }

    void publish(SnapshotPointer snapshot, bool stageChanged, bool projectChanged);
    // The document over `stage`, a later state of the shown stage with an
    // asset edited, published to the project projection alone (the
    // hierarchy shows no asset's values).
    void publishStageAssetPatch(const StageInspection& stage);

signals:
    void snapshotChanged();

private:
    SnapshotPointer snapshot_;
    EditorClientDocumentProjectionState* hierarchy_;
    EditorClientDocumentProjectionState* project_;
};

struct WorkspacePresentationSnapshot {
    std::string currentWorkspace = "main";
    std::vector<ProjectWorkspaceSummary> workspaces;
    bool operator==(const WorkspacePresentationSnapshot&) const = default;
};

class WorkspacePresentationState : public QObject {
    Q_OBJECT
public:
    explicit WorkspacePresentationState(QObject* parent = nullptr) : QObject(parent) {}
    const WorkspacePresentationSnapshot& snapshot() const { return snapshot_; }
    // Publishes only a value that differs.
    void update(const std::string& currentWorkspace, const std::vector<ProjectWorkspaceSummary>& workspaces);

signals:
    void snapshotChanged();

private:
    WorkspacePresentationSnapshot snapshot_;
};

}  // namespace tovel::editor
