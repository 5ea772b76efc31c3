#include "apps/usd_editor/model/document/client_document_state.hpp"

namespace tovel::editor {
namespace {

SnapshotPointer emptySnapshot() {
    static const SnapshotPointer empty = std::make_shared<const EditorClientDocumentSnapshot>();
    return empty;
}

}  // namespace

EditorClientDocumentProjectionState::EditorClientDocumentProjectionState(QObject* parent)
    : QObject(parent), snapshot_(emptySnapshot()) {}

void EditorClientDocumentProjectionState::receive(SnapshotPointer snapshot) {
    snapshot_ = std::move(snapshot);
    emit snapshotChanged();
    ++revision_;
    emit revisionChanged();
}

EditorClientDocumentState::EditorClientDocumentState(QObject* parent)
    : QObject(parent),
      snapshot_(emptySnapshot()),
      hierarchy_(new EditorClientDocumentProjectionState(this)),
      project_(new EditorClientDocumentProjectionState(this)) {}

void EditorClientDocumentState::publish(SnapshotPointer snapshot, bool stageChanged, bool projectChanged) {
    snapshot_ = snapshot;
    // The hierarchy's projection before anyone hears of the document: the
    // hierarchy reads the prims collapsed by default from the projection,
    // and one still holding the stage before would have the new one shown
    // with every prim expanded until it came (at 50,000 prims, as many rows
    // made and dropped again on the window's thread).
    if (stageChanged) hierarchy_->receive(snapshot);
    emit snapshotChanged();
    if (stageChanged || projectChanged) project_->receive(std::move(snapshot));
}

void EditorClientDocumentState::publishStageAssetPatch(const StageInspection& stage) {
    auto patched = std::make_shared<EditorClientDocumentSnapshot>(withStage(*snapshot_, stage));
    snapshot_ = patched;
    emit snapshotChanged();
    project_->receive(std::move(patched));
}

void WorkspacePresentationState::update(const std::string& currentWorkspace,
                                        const std::vector<ProjectWorkspaceSummary>& workspaces) {
    if (snapshot_.currentWorkspace == currentWorkspace && snapshot_.workspaces == workspaces) return;
    snapshot_ = {currentWorkspace, workspaces};
    emit snapshotChanged();
}

}  // namespace tovel::editor
