/*
 * Ties stores to widgets that are replaced as a whole on each change signal. The base class swaps
 * the content and counts the builds; a subclass wraps its content function in a refresh lambda,
 * connects that to its store's signals and runs it once, so a reader has gone through its first
 * build when its constructor returns.
 */
#include "apps/usd_editor/app/window/reader_views.hpp"

#include <QVBoxLayout>

namespace tovel::editor {

ReaderView::ReaderView(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

// The old content leaves before the new one is built, so content() is null while `build` runs.
// content_ is a plain pointer: the content must not be deleted from elsewhere, or the next rebuild
// would touch a dead widget.
void ReaderView::rebuild(const std::function<QWidget*()>& build) {
    if (content_) {
        layout_->removeWidget(content_);
        // Later: the old content may be the sender of what caused this rebuild.
        content_->hide();
        // Until the event loop runs the deletion, the old widget is still a child of this reader,
        // though hidden and out of the layout.
        content_->deleteLater();
        content_ = nullptr;
    }
    content_ = build();
    // Counted even when `build` returned null.
    ++rebuilds_;
    // Adding the widget to the layout also makes it a child of this reader, which then owns it.
    if (content_) layout_->addWidget(content_);
}

SceneSelectionReader::SceneSelectionReader(SceneSelectionState& selection, Content content, QWidget* parent)
    : ReaderView(parent) {
    // The content function is copied because the lambda outlives the constructor's parameter. The
    // store is held by reference, which is used only here and while the store itself is
    // signalling.
    const auto refresh = [this, &selection, content] {
        rebuild([&] { return content(selection.primaryPath(), selection.paths()); });
    };
    // One publication may change both fields; the serial moves once per publication.
    connect(&selection, &SceneSelectionState::serialChanged, this, refresh);
    refresh();
}

InspectorTargetReader::InspectorTargetReader(InspectorTargetState& inspector, Content content, QWidget* parent)
    : ReaderView(parent) {
    const auto refresh = [this, &inspector, content] {
        rebuild([&] { return content(inspector.target(), inspector.sceneSnapshot()); });
    };
    // Either signal rebuilds from both current values, so a change that sends both signals builds
    // twice.
    connect(&inspector, &InspectorTargetState::targetChanged, this, refresh);
    connect(&inspector, &InspectorTargetState::sceneSnapshotChanged, this, refresh);
    refresh();
}

PresentationInspectorReader::PresentationInspectorReader(EditorPresentationStore& presentation, Content content,
                                                         QWidget* parent)
    : ReaderView(parent) {
    const auto refresh = [this, &presentation, content] {
        rebuild([&] { return content(presentation.selectedAsset(), presentation.inspectorRecord()); });
    };
    // Both values are optional, so the content function has to handle a missing asset, a missing
    // record, or both.
    connect(&presentation, &EditorPresentationStore::selectedAssetChanged, this, refresh);
    connect(&presentation, &EditorPresentationStore::inspectorRecordChanged, this, refresh);
    refresh();
}

ClientDocumentReader::ClientDocumentReader(EditorClientDocumentProjectionState& document, Content content,
                                           QWidget* parent)
    : ReaderView(parent) {
    const auto refresh = [this, &document, content] { rebuild([&] { return content(document.snapshot()); }); };
    connect(&document, &EditorClientDocumentProjectionState::snapshotChanged, this, refresh);
    refresh();
}

WorkspacePresentationReader::WorkspacePresentationReader(WorkspacePresentationState& presentation, Content content,
                                                         QWidget* parent)
    : ReaderView(parent) {
    const auto refresh = [this, &presentation, content] {
        rebuild([&] { return content(presentation.snapshot()); });
    };
    connect(&presentation, &WorkspacePresentationState::snapshotChanged, this, refresh);
    refresh();
}

ViewportControlsReader::ViewportControlsReader(ViewportControlsState& viewport, Content content, QWidget* parent)
    : ReaderView(parent) {
    const auto refresh = [this, &viewport, content] { rebuild([&] { return content(viewport.controls()); }); };
    // The entire widget is replaced on each signal, so state kept inside it, such as keyboard
    // focus, is lost when the controls change.
    connect(&viewport, &ViewportControlsState::controlsChanged, this, refresh);
    refresh();
}

EditorSimulationReader::EditorSimulationReader(EditorSimulationPresentationState& simulation, Content content,
                                               QWidget* parent)
    : ReaderView(parent) {
    const auto refresh = [this, &simulation, content] { rebuild([&] { return content(simulation.snapshot()); }); };
    connect(&simulation, &EditorSimulationPresentationState::snapshotChanged, this, refresh);
    // The signals report only later changes, so the present snapshot is shown by this direct call;
    // rebuilds() is 1 afterwards.
    refresh();
}

}  // namespace tovel::editor
