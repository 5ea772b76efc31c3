#pragma once

// The viewport pane: the live viewport at the bottom and, above it, the
// layers that later work fills, as child widgets in this order from bottom
// to top: viewport, review-comment overlay, drop highlight, Store preview
// overlay, agent prompt bar, transition spinner, history-preview banner.
// Each layer listens to its own stores, so a change updates only its layer.
// The pane is a plain widget the main window places where the viewport goes.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QMimeData;

#include "apps/usd_editor/viewport/runtime_viewport.hpp"

namespace tovel::editor {

class EditorModel;
class RuntimeViewportContainerView;

// What a drop on the viewport does with the dropped data and the prim new
// content goes under; true when the drop is taken.
using ViewportSceneDropHandler = std::function<bool(const QMimeData& data, const std::string& onto)>;

// What the window lends the viewport's own drops (a payload the viewport
// placed): the payload's drop bounds, and handing the payload to the scene
// onto a prim, at a position in that prim's space or none.
struct ViewportPayloadDrops {
    std::function<EditorViewportDropBounds(const std::string& payload)> bounds;
    std::function<void(const std::string& payload, const std::string& onto,
                       const std::optional<std::vector<double>>& at)>
        place;
};

// What the window's comment mode decides for the viewport: whether a click
// opens a comment, the anchors to place pins for (empty while comments are
// not shown) and what a pick does. Unset members keep the plain behaviour.
struct ViewportCommentHooks {
    std::function<bool()> commentToolActive;
    std::function<std::vector<EditorReviewCommentAnchor>()> reviewCommentAnchors;
    std::function<void(const std::vector<std::string>& paths)> handleSelection;
};

class GameViewPane : public QWidget {
    Q_OBJECT
public:
    GameViewPane(EditorModel& model, RuntimeViewportHostServices services, QWidget* parent = nullptr);
    ~GameViewPane() override;

    // The representable for the current state (a new value on every update).
    RuntimeViewport runtimeViewport();
    bool canLaunchViewport() const;
    RuntimeViewportContainerView* viewportLayer() const { return viewportLayer_; }
    QWidget* commentOverlayLayer() const { return commentOverlay_; }
    QWidget* dropHighlightLayer() const { return dropHighlight_; }
    QWidget* storeOverlayLayer() const { return storeOverlay_; }
    QWidget* agentPromptLayer() const { return agentPrompt_; }
    QWidget* spinnerLayer() const { return spinner_; }
    QWidget* historyBannerLayer() const { return historyBanner_; }
    // The window installs the scene drop (files import, text payloads route).
    void setSceneDropHandler(ViewportSceneDropHandler handler) { sceneDrop_ = std::move(handler); }
    void setPayloadDrops(ViewportPayloadDrops drops) { payloadDrops_ = std::move(drops); }
    void setCommentHooks(ViewportCommentHooks hooks);
    // The banner's "Restore": the window's confirmation when installed, else
    // the model's plain confirmation with the failure on the status line.
    void setHistoryRestoreRequested(std::function<void()> requested) { restoreRequested_ = std::move(requested); }
    // Hands the viewport the current comment tool and anchors.
    void refreshViewport() { updateViewportLayer(); }

signals:
    // 2 s after the viewport first connected (the scene has had time to draw).
    void viewportSettled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateViewportLayer();
    void applyViewportLayer();
    void updateSpinner();
    void updateHistoryBanner();
    void handleSceneDrop(const std::string& payload, const EditorViewportDropPlacement& placement);
    void setDropTargeted(bool targeted);

    EditorModel& model_;
    RuntimeViewportHostServices services_;
    RuntimeViewportContainerView* viewportLayer_ = nullptr;
    QWidget* commentOverlay_ = nullptr;
    QWidget* dropHighlight_ = nullptr;
    QWidget* storeOverlay_ = nullptr;
    QWidget* agentPrompt_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* historyBanner_ = nullptr;
    bool firstConnectionSeen_ = false;
    bool viewportUpdateDeferred_ = false;
    ViewportSceneDropHandler sceneDrop_;
    ViewportPayloadDrops payloadDrops_;
    ViewportCommentHooks commentHooks_;
    std::function<void()> restoreRequested_;
};

// The pane for `model`, with the model's scheduler and clock.
GameViewPane* gameViewPane(EditorModel& model, QWidget* parent = nullptr);

}  // namespace tovel::editor
