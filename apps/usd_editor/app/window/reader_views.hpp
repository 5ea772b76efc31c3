#pragma once

// Reader views: each watches exactly one store of the model and rebuilds
// only its own content when that store publishes, so a selection change
// redraws what shows the selection and nothing else. A reader is made with
// its store and a function that builds the content from the store's values;
// `rebuilds()` counts the builds (the first one included).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/model/document/client_document_state.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"

class QVBoxLayout;

namespace tovel::editor {

class ReaderView : public QWidget {
    Q_OBJECT
public:
    std::size_t rebuilds() const { return rebuilds_; }
    QWidget* content() const { return content_; }

protected:
    explicit ReaderView(QWidget* parent);
    // Replaces the content with what `build` makes (null: empty).
    void rebuild(const std::function<QWidget*()>& build);

private:
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    std::size_t rebuilds_ = 0;
};

class SceneSelectionReader : public ReaderView {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(const std::string& primaryPath, const std::vector<std::string>& paths)>;
    SceneSelectionReader(SceneSelectionState& selection, Content content, QWidget* parent = nullptr);
};

class InspectorTargetReader : public ReaderView {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(const InspectorTarget&, const EditorSelectionSnapshot&)>;
    InspectorTargetReader(InspectorTargetState& inspector, Content content, QWidget* parent = nullptr);
};

class PresentationInspectorReader : public ReaderView {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(const std::optional<ProjectAssetSelection>&,
                                           const std::optional<InspectorPresentationRecord>&)>;
    PresentationInspectorReader(EditorPresentationStore& presentation, Content content, QWidget* parent = nullptr);
};

class ClientDocumentReader : public ReaderView {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(const SnapshotPointer&)>;
    ClientDocumentReader(EditorClientDocumentProjectionState& document, Content content, QWidget* parent = nullptr);
};

class WorkspacePresentationReader : public ReaderView {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(const WorkspacePresentationSnapshot&)>;
    WorkspacePresentationReader(WorkspacePresentationState& presentation, Content content, QWidget* parent = nullptr);
};

class ViewportControlsReader : public ReaderView {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(const ViewportControls&)>;
    ViewportControlsReader(ViewportControlsState& viewport, Content content, QWidget* parent = nullptr);
};

class EditorSimulationReader : public ReaderView {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(const EditorSimulationSnapshot&)>;
    EditorSimulationReader(EditorSimulationPresentationState& simulation, Content content, QWidget* parent = nullptr);
};

}  // namespace tovel::editor
