#pragma once

// The one widget that embeds the engine viewport in the editor window. It
// keeps what the viewport must mirror (scope, token, simulation, camera,
// gizmo, selection, previews, comment anchors), opens the scene and reports
// its size, delivers every command line through sendLine, decodes the
// viewport's JSON answers, shows frames, forwards input and drops, and runs
// the frame watchdog. Two backends, chosen once from the configuration:
//
// - in-process: the viewport library's view is a child that draws itself and
//   takes lines directly;
// - out-of-process (`ioSurface`): a runtime process renders into shared
//   memory frames and a client process bridges its stream to text lines on
//   standard input and output; this widget copies each frame once into its
//   image and paints it, then acknowledges it.
//
// Threads: everything here runs on the GUI thread except the processes'
// output readers (which only decode, log and append to the accumulator) and
// the one input writer thread. Every delay goes through the injected
// scheduler and clock; scheduled work holds a lifetime token and does nothing
// once the view is gone. Destroying the view runs shutdown(): "close", the
// writer joined, both children stopped and reaped, the in-process renderer
// shut down.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "apps/usd_editor/viewport/frame_admission.hpp"
#include "apps/usd_editor/viewport/frame_stream_watch.hpp"
#include "apps/usd_editor/viewport/runtime_viewport.hpp"
#include "apps/usd_editor/viewport/viewport_client_line.hpp"
#include "apps/usd_editor/viewport/viewport_client_output_accumulator.hpp"
#include "apps/usd_editor/viewport/viewport_diagnostics.hpp"
#include "apps/viewport/frames/shared_frame_mappings.hpp"

class QKeyEvent;
class QMimeData;
class QTouchEvent;

namespace tovel::editor {

class EmbeddedViewport;
class ViewportChildProcess;
class ViewportInputPipe;
class ViewportInputWriter;

class RuntimeViewportHostView : public QWidget, public RuntimeViewportHost {
    Q_OBJECT
    // Read by the editor's accessibility probe, so a journey can tell an
    // idle viewport (no frame shown) from one redrawing the same picture.
    Q_PROPERTY(qulonglong framesShown READ framesShown)
public:
    RuntimeViewportHostView(const RuntimeViewport& values, RuntimeViewportHostServices services,
                            QWidget* parent = nullptr);
    ~RuntimeViewportHostView() override;

    // RuntimeViewportHost: what the model calls directly.
    bool sendSelectionPaths(const std::vector<std::string>& paths) override;
    void setInstancedPrimPaths(std::vector<std::string> paths, bool forceSend) override;
    void setRemoteSelections(std::vector<EditorViewportRemoteSelection> selections) override;
    bool sendFrameImmediately(EditorViewportFrameTarget target) override;
    bool sendTransformToolImmediately(EditorTransformTool tool, EditorTransformSpace space) override;
    bool sendPropertyPreviewsImmediately(const std::vector<EditorViewportPropertyPreview>& previews) override;
    void requestCurrentFreeCamera(std::function<void(std::optional<EditorFreeCameraSnapshot>)> answer) override;
    void restartAuthoritativeScope(const EditorConfiguration& configuration, const std::string& projectId,
                                   const std::string& authToken) override;
    void retarget(const EditorConfiguration& configuration, const std::string& projectId,
                  const std::string& authToken, bool forceReload) override;
    void discardDropPreview() override;

    // The transport: in-process, the view is shown; out-of-process, the
    // client runs and its input pipe is held.
    bool viewportTransportReady();
    // One command line; no readiness check (callers check).
    void sendLine(const std::string& line);
    void launchIfNeeded();
    void sendOpenOrResize(bool force);
    std::string viewportSceneURI() const;
    void prepareViewportForSceneSwitch(bool sendClose, bool preserveDisplayedSurface);
    void clearDisplayedSurface();
    void restartViewportRuntimeForRecovery();
    void startFrameWatchdog();
    void shutdown();

    // Senders: each first checks the transport and the open (the send guard).
    void sendCameraMode();
    void sendTransformTool();
    void sendRigidBodyDebugState();
    void sendViewportGridState();
    void sendAuthToken();
    void sendSimulationState();
    void sendSelectionPaths(bool force);
    void sendInstancedPrimPaths(bool force);
    void sendRemoteSelections();
    void sendFrameCommand();
    void sendPropertyPreviews(bool force);
    void sendPropertyPreview(const EditorViewportPropertyPreview& preview);
    void sendReviewCommentAnchors(bool force);
    void sendSnapSettings();

    // Output: any number of lines and partial lines.
    void handleClientOutput(const std::string& text);
    void displaySurface(std::optional<std::uint64_t> frameIndex, std::uint32_t id,
                        std::optional<std::uint32_t> widthPx, std::optional<std::uint32_t> heightPx,
                        std::optional<double> scaleFactor, std::optional<std::uint64_t> simulationCommandSerial);
    void acknowledgeViewportFrame(std::optional<std::uint64_t> frameIndex, std::uint32_t surfaceId);

    // Processes and the watchdog.
    void startViewportProcess();
    void startClientProcess();
    void queueViewportClientLaunchWhenRuntimeReady();
    void markViewportRuntimeReady(std::uint64_t runtimeSerial);
    void restartViewportClientForSceneChange();
    void checkViewportFrameHealth();
    void scheduleCoalescedResize();

    // Input.
    void sendPointer(const char* kind, QPointF position, int button, Qt::KeyboardModifiers modifiers);
    void sendKey(const char* kind, const QKeyEvent& event);
    void sendCameraGesture(const char* kind, double deltaX, double deltaY);

    // Drops.
    void sendDropHover(const std::string& payload, QPointF position, const std::string& requestId, bool force);
    void completePendingDrop();
    // The waiting drop's fallback: completes it once no answer can come.
    void armDropFallback();
    bool dropAnswerStillComing();
    static std::vector<double> normalizedDropVector(const std::vector<double>& values,
                                                    const std::vector<double>& fallback);

    static std::vector<EditorReviewCommentMarker> parseReviewCommentMarkers(std::string_view text);
    // TOVEL_VIEWPORT_FRAME_RATE for a screen's refresh rate: rounded and
    // clamped to 15..120, 60 without a screen (or a rate that is not one).
    static long viewportFrameRate(std::optional<double> refreshRate);
    // Feeds the shown-frame statistics; with timing logs on, logs one fps
    // line per 2 s window and starts the next window.
    void recordDisplayedFrameTiming(std::uint64_t nowNanoseconds);

    // State tests and the pane read.
    bool isConnected() const override { return isConnected_; }
    bool hasSentOpen() const { return hasSentOpen_; }
    std::uint64_t displayedFrameCount() const { return displayedFrameCount_; }
    // Every new frame shown since the view was made, in either backend (in
    // process the frames its child drew; out of process the new frames
    // copied in, never reset by a runtime restart).
    qulonglong framesShown() const;
    const std::map<std::uint64_t, std::uint32_t>& pendingFrameAcknowledgements() const {
        return pendingFrameAcknowledgements_;
    }
    const std::vector<std::string>& lastSentSelectedPaths() const { return lastSentSelectedPaths_; }
    const EditorViewportDropPlacement& latestDropPlacement() const { return latestDropPlacement_; }
    const QImage& displayedFrame() const { return frameImage_; }
    bool usesInProcessViewport() const { return usesInProcessViewport_; }
    bool viewportProcessRunning();
    bool clientProcessRunning();
    // The runtime's pid, or -1.
    int viewportProcessId() const;
    // The client's pid, or -1.
    int clientProcessId() const;
    const EditorConfiguration& configuration() const { return configuration_; }
    std::int64_t diagnosticOccurrences(const std::string& key) const { return diagnostics_.occurrences(key); }
    // Returns once every line sent so far reached the client's pipe.
    void flushClientInput();

signals:
    // Every command line, as sent (tests and timing read it).
    void lineSent(const QString& line);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend struct RuntimeViewport;

    struct TouchCameraState {
        int count = 0;
        QPointF centroid;
        double distance = 0;
        double angle = 0;
    };
    struct PendingSimulationTiming {
        std::uint64_t serial = 0;
        std::uint64_t issuedAt = 0;
        bool playing = false;
    };

    std::uint64_t now() const;
    void log(const std::string& line) const;
    // False (logged once per back-off) while `path` may not be launched.
    bool mayLaunch(const std::string& path, std::optional<std::uint64_t>& nextAttemptAt, const char* kind);
    // Runs `task` after `delay` unless the view is gone by then.
    std::uint64_t post(std::uint64_t delayNanoseconds, std::function<void()> task);
    void cancel(std::uint64_t& taskId);
    double backingScale() const;
    bool inWindow() const;
    bool sendGuard();
    void setConnected(bool connected);
    void handleLine(const ViewportClientLine& line);
    void handleDropTarget(const ViewportClientLine& line);
    void answerFreeCamera(std::optional<EditorFreeCameraSnapshot> snapshot);
    void deliverClientOutput();
    void logViewportDiagnostic(const std::string& key, std::int64_t limit, const std::string& message);
    void completeSimulationTimingIfNeeded(std::optional<std::uint64_t> serial);
    void stopFrameWatchdog();
    void scheduleWatchdogTick();
    void handleRuntimeExit(std::uint64_t serial, int status, int reason);
    void handleClientExit(std::uint64_t serial, int status, int reason);
    void retire(std::unique_ptr<ViewportChildProcess> process);
    std::vector<std::string> runtimeEnvironment() const;
    std::string droppedText(const QMimeData* data) const;
    void updateDirectTouchCameraGesture(QTouchEvent& event, bool resetOnCountChange);

    RuntimeViewportHostServices services_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    // Values from the pane.
    EditorConfiguration configuration_;
    std::string projectId_;
    std::string authToken_;
    // Where the running viewport runtime listens, handed to its client.
    std::string runtimeAddress_;
    bool simulationPlaying_ = false;
    bool simulationReset_ = false;
    std::uint64_t simulationCommandSerial_ = 0;
    std::uint64_t simulationCommandIssuedAtNanoseconds_ = 0;
    bool sceneLoading_ = false;
    bool preserveLastFrameDuringLoading_ = false;
    EditorViewportCameraMode cameraMode_ = EditorViewportCameraMode::free;
    EditorTransformTool transformTool_ = EditorTransformTool::translate;
    EditorTransformSpace transformSpace_ = EditorTransformSpace::world;
    bool showRigidBodyShapes_ = false;
    bool showViewportGrid_ = false;
    std::string snapSettingsLine_;
    std::vector<std::string> selectedPaths_;
    std::vector<std::string> lastSentSelectedPaths_;
    std::vector<std::string> instancedPrimPaths_;
    std::optional<std::vector<std::string>> lastSentInstancedPrimPaths_;
    std::vector<EditorViewportRemoteSelection> remoteSelections_;
    EditorViewportFrameTarget frameTarget_ = EditorViewportFrameTarget::selection;
    std::uint64_t frameSerial_ = 0;
    std::uint64_t lastSentFrameSerial_ = 0;
    std::uint64_t propertyPreviewSerial_ = 0;
    std::vector<EditorViewportPropertyPreview> propertyPreviews_;
    std::uint64_t lastSentPropertyPreviewSerial_ = 0;
    std::vector<EditorReviewCommentAnchor> reviewCommentAnchors_;
    std::vector<EditorReviewCommentAnchor> lastSentReviewCommentAnchors_;
    bool commentToolActive_ = false;
    std::function<EditorViewportDropBounds(const std::string&)> dropBoundsForPayload_;
    std::function<void(const std::string&, const EditorViewportDropPlacement&)> onSceneDrop_;
    std::function<void(bool)> onConnectionChanged_;
    std::function<void(const std::vector<std::string>&)> onSelection_;
    std::function<void(const std::string&, const std::string&, const std::vector<double>&, const std::string&, bool,
                       bool)>
        onTransformCommit_;
    std::function<void(const std::vector<EditorReviewCommentMarker>&)> onReviewCommentMarkers_;

    // Session state.
    bool isConnected_ = false;
    EditorViewportDropPlacement latestDropPlacement_;
    std::function<void(std::optional<EditorFreeCameraSnapshot>)> pendingFreeCamera_;
    std::uint64_t freeCameraTimeoutTask_ = 0;
    std::optional<std::string> pendingDropPayload_;
    std::string pendingDropRequestId_;
    std::uint64_t pendingDropFallback_ = 0;
    bool retainDropPreviewAfterDrag_ = false;
    std::uint64_t lastDropHoverSentAtNanoseconds_ = 0;
    std::uint64_t dropHoverSendIntervalNanoseconds_ = 8'000'000;

    // Backends.
    std::unique_ptr<EmbeddedViewport> inProcessViewport_;
    bool usesInProcessViewport_ = true;
    std::unique_ptr<ViewportChildProcess> viewportProcess_;
    std::unique_ptr<ViewportChildProcess> clientProcess_;
    std::vector<std::unique_ptr<ViewportChildProcess>> retiring_;
    std::shared_ptr<ViewportInputPipe> clientInput_;
    std::uint64_t nextProcessSerial_ = 1;
    bool viewportRuntimeReady_ = false;
    bool viewportClientLaunchPending_ = false;
    std::uint64_t viewportClientReadinessFallback_ = 0;
    std::optional<std::uint64_t> nextViewportRuntimeLaunchAttemptAt_;
    std::optional<std::uint64_t> nextViewportClientLaunchAttemptAt_;
    std::unique_ptr<ViewportInputWriter> inputWriter_;
    std::shared_ptr<ViewportClientOutputAccumulator> clientOutputAccumulator_ =
        std::make_shared<ViewportClientOutputAccumulator>();
    std::string clientOutputBuffer_;
    bool discardingOversizedLine_ = false;

    // Open, frames, watchdog.
    std::map<std::uint64_t, std::uint32_t> pendingFrameAcknowledgements_;
    bool hasSentOpen_ = false;
    bool forceScopeReloadOnNextOpen_ = false;
    bool isShuttingDown_ = false;
    std::optional<std::tuple<int, int, double>> lastSentSize_;
    std::optional<std::uint64_t> lastOpenSentAt_;
    std::optional<std::uint64_t> lastFrameReceivedAt_;
    std::optional<std::uint64_t> lastResizeSentAt_;
    std::uint64_t pendingResizeWorkItem_ = 0;
    std::uint64_t resizeUpdateIntervalNanoseconds_ = 1'000'000'000 / 30;
    std::uint64_t frameWatchdogTimer_ = 0;
    bool hasCurrentSurface_ = false;
    // Frame index and surface of the picture in frameImage_.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> shownFrame_;
    QImage frameImage_;
    viewport::SharedFrameMappings frameMappings_;
    FrameAdmission admission_;
    FrameStreamWatch streamWatch_;
    // Frame lines received since the waiting drop's request was sent.
    std::uint64_t framesSinceDropRequest_ = 0;
    std::uint64_t displayedFrameCount_ = 0;
    std::uint64_t framesShownOutOfProcess_ = 0;
    std::optional<PendingSimulationTiming> pendingSimulationTiming_;
    std::uint64_t displayedFrameTimingWindowStart_ = 0;
    std::optional<std::uint64_t> previousDisplayedFrameTime_;
    std::int64_t displayedFrameIntervalCount_ = 0;
    std::uint64_t displayedFrameIntervalTotal_ = 0;
    std::uint64_t displayedFrameIntervalMinimum_ = UINT64_MAX;
    std::uint64_t displayedFrameIntervalMaximum_ = 0;
    ViewportDiagnostics diagnostics_;
    std::optional<TouchCameraState> touchCameraState_;
};

}  // namespace tovel::editor
