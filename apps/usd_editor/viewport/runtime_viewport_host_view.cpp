/*
 * Hosts a viewport inside a Qt widget and speaks a bar-separated line protocol with it, either
 * through an in-process view or through two child programs, a runtime and a client. launchIfNeeded
 * starts the runtime, then the client once the runtime is ready; sendOpenOrResize sends the open
 * line and replays stored state, and hasSentOpen_ holds the state senders back until then. Frames
 * come back as lines naming shared surfaces, which are copied into frameImage_, acknowledged and
 * painted. Exit handlers and a one-second watchdog restart what dies or stalls, and shutdown ends
 * it all.
 */
#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>
#include <iostream>
#include <numbers>

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTouchEvent>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/viewport_scope.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "apps/usd_editor/viewport/embedded_viewport.hpp"
#include "apps/usd_editor/viewport/review_comment_markers.hpp"
#include "apps/usd_editor/viewport/viewport_child_process.hpp"
#include "apps/usd_editor/viewport/viewport_input_writer.hpp"
#include "apps/usd_editor/viewport/viewport_key_code.hpp"
#include "apps/usd_editor/viewport/viewport_line_text.hpp"
#include "apps/usd_editor/viewport/viewport_modifier_bits.hpp"
#include "apps/usd_editor/viewport/viewport_runtime_address.hpp"
#include "apps/viewport/frames/shared_frame.hpp"
#include "apps/viewport/frames/shared_frame_mappings.hpp"
#include "apps/viewport/frames/surface_layout.hpp"

namespace tovel::editor {
namespace {

// Times here are nanoseconds. Fractions multiply before they divide, because this is integer
// arithmetic: 3 * kSecond / 10 is 300,000,000 ns, whereas 3 / 10 alone would be 0.
constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr std::uint64_t kRelaunchDelay = kSecond / 2;
constexpr std::uint64_t kLaunchBackoff = 10 * kSecond;
constexpr std::uint64_t kReadinessFallback = kSecond;
constexpr std::uint64_t kWatchdogPeriod = kSecond;
constexpr std::uint64_t kExtraAcknowledgement = kSecond / 4;
constexpr double kWheelNotchZoomPixels = 30.0;
constexpr std::uint64_t kFreeCameraTimeout = 3 * kSecond / 10;
constexpr std::uint64_t kDropFallback = 35 * kSecond / 100;
constexpr std::uint64_t kFramesWithoutDropAnswer = 3;
constexpr std::uint64_t kStopGraceNanoseconds = kSecond;
// A partial output line longer than this is never a viewport message.
constexpr std::size_t kMaxPartialOutputLine = 8 * 1024 * 1024;

std::string trimmed(const std::string& text) { return std::string(trimmedWhitespace(text)); }

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::string microseconds(std::uint64_t nanoseconds) {
    return viewportNumber(static_cast<double>(nanoseconds) / 1000.0);
}

// access alone would also accept a directory, whose execute bit means search permission, so the
// path must be a regular file too. stat follows symbolic links, so a link to a program passes.
bool executable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Read once and kept for the life of the process, so a later change of the variable has no effect.
// Unset, empty, "0" and "false" in upper or lower case mean off; other values mean on.
bool playTimingEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("TOVEL_PLAY_TIMING");
        if (value == nullptr || *value == '\0') return false;
        std::string lower(value);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower != "0" && lower != "false";
    }();
    return enabled;
}

// Both viewport programs: their arguments and environment, and each line of
// their standard error logged under the program's prefix.
SpawnRequest viewportSpawnRequest(const std::string& path, std::vector<std::string> arguments,
                                  std::vector<std::string> environment, bool pipeInput, const char* errorPrefix,
                                  const std::function<void(const std::string&)>& log) {
    SpawnRequest request;
    request.program = path;
    request.arguments = std::move(arguments);
    request.environment = std::move(environment);
    request.pipeInput = pipeInput;
    // The prefix is captured as a bare pointer and used as long as the child writes errors, so it
    // must outlive the process; the callers pass string literals. The log function is copied,
    // which leaves this callback independent of the view.
    request.standardErrorLine = [log, errorPrefix](std::string_view piece) { log(errorPrefix + std::string(piece)); };
    return request;
}

}  // namespace

// Copies the pane's values, then sets up the widget, the log, the input writer and, for the
// in-process backend, the embedded view. No child process is started here: that waits until the
// view is shown or updated. services.clock must be set, as it is dereferenced at once, and
// services.scheduler before the first delayed task.
RuntimeViewportHostView::RuntimeViewportHostView(const RuntimeViewport& values, RuntimeViewportHostServices services,
                                                 QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    configuration_ = values.configuration;
    projectId_ = values.projectId;
    authToken_ = values.authToken;
    simulationPlaying_ = values.simulationPlaying;
    simulationReset_ = values.simulationReset;
    simulationCommandSerial_ = values.simulationCommandSerial;
    simulationCommandIssuedAtNanoseconds_ = values.simulationCommandIssuedAtNanoseconds;
    sceneLoading_ = values.sceneLoading;
    preserveLastFrameDuringLoading_ = values.preserveLastFrameDuringLoading;
    cameraMode_ = values.cameraMode;
    transformTool_ = values.transformTool;
    transformSpace_ = values.transformSpace;
    showRigidBodyShapes_ = values.showRigidBodyShapes;
    showViewportGrid_ = values.showViewportGrid;
    snapSettingsLine_ = values.snapSettingsLine;
    selectedPaths_ = values.selectedPaths;
    frameTarget_ = values.frameTarget;
    frameSerial_ = values.frameSerial;
    lastSentFrameSerial_ = values.frameSerial;  // no framing that predates the view is replayed
    propertyPreviewSerial_ = values.propertyPreviewSerial;
    propertyPreviews_ = values.propertyPreviews;
    lastSentPropertyPreviewSerial_ = values.propertyPreviewSerial;
    reviewCommentAnchors_ = values.reviewCommentAnchors;
    commentToolActive_ = values.commentToolActive;
    dropBoundsForPayload_ = values.dropBoundsForPayload;
    onSceneDrop_ = values.onSceneDrop;
    onConnectionChanged_ = values.onConnectionChanged;
    onSelection_ = values.onSelection;
    onTransformCommit_ = values.onTransformCommit;
    onReviewCommentMarkers_ = values.onReviewCommentMarkers;
    // The backend is fixed at this point. updateHost, retarget and restartAuthoritativeScope
    // replace configuration_ later without computing this flag again, so a changed backend setting
    // takes a new host view.
    usesInProcessViewport_ = configuration_.viewportBackend == EditorViewportBackend::inProcess;
    if (commentToolActive_) setCursor(Qt::CrossCursor);

    // Qt does not erase the background of an opaque widget, so paintEvent has to cover the whole
    // rectangle, which it does with the frame or with black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAcceptDrops(true);
    // Without tracking, Qt reports moves only while a button is held, and the viewport would hear
    // nothing of a pointer that merely hovers.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);

    // One sink for every thread: readers and the writer log through it too.
    if (!services_.log) services_.log = [](const std::string& line) { std::cerr << line + "\n" << std::flush; };
    inputWriter_ = std::make_unique<ViewportInputWriter>(*services_.clock, services_.log);

    if (usesInProcessViewport_) {
        inProcessViewport_ =
            services_.makeInProcessViewport ? services_.makeInProcessViewport() : makeInProcessViewport();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(inProcessViewport_->widget());
        // The callbacks hold a weak reference to lifetime_, which shutdown resets, so a late call
        // from the embedded view finds it expired and does nothing. The line feed is added back
        // because handleClientOutput takes text without one for an unfinished line.
        const std::weak_ptr<int> alive = lifetime_;
        inProcessViewport_->setOnOutputLine([this, alive](const std::string& line) {
            if (alive.lock()) handleClientOutput(line + "\n");
        });
        inProcessViewport_->setOnLayoutChange([this, alive] {
            if (!alive.lock() || sceneLoading_) return;
            // A layout change sends the size even when it equals the last one sent, and takes the
            // place of a resize still waiting for its turn.
            cancel(pendingResizeWorkItem_);
            sendOpenOrResize(true);
        });
    }
    log(std::string("TovelUsdEditor: viewport backend ") + (usesInProcessViewport_ ? "in-process" : "out-of-process"));
}

RuntimeViewportHostView::~RuntimeViewportHostView() { shutdown(); }

// ---- services

std::uint64_t RuntimeViewportHostView::now() const { return services_.clock->nowNanoseconds(); }

void RuntimeViewportHostView::log(const std::string& line) const { services_.log(line); }

// Gate for both programs, each with its own next-attempt time. launchIfNeeded can run on many pane
// updates and watchdog ticks, so after a failure the path is not looked at, nor the message
// logged, for another 10 s. Passing the gate leaves the time alone; a successful start clears it,
// and a failed start sets it again.
bool RuntimeViewportHostView::mayLaunch(const std::string& path, std::optional<std::uint64_t>& nextAttemptAt,
                                        const char* kind) {
    const std::uint64_t at = now();
    if (nextAttemptAt && at < *nextAttemptAt) return false;
    if (!executable(path)) {
        log(std::string("TovelUsdEditor: viewport ") + kind + " missing or not executable: " + path);
        nextAttemptAt = at + kLaunchBackoff;
        return false;
    }
    return true;
}

std::uint64_t RuntimeViewportHostView::post(std::uint64_t delayNanoseconds, std::function<void()> task) {
    // The task is wrapped with a weak reference to lifetime_: once shutdown has reset it, a task
    // that still fires does nothing, so the tasks may capture this. The returned id is what cancel
    // expects.
    return services_.scheduler->postAfter(delayNanoseconds, [alive = std::weak_ptr<int>(lifetime_), task] {
        if (alive.lock()) task();
    });
}

// Takes the id by reference and zeroes it, because 0 stands for "nothing scheduled" throughout
// this class. Tasks with a stored id zero it themselves when they start, so a finished id is not
// cancelled later.
void RuntimeViewportHostView::cancel(std::uint64_t& taskId) {
    if (taskId != 0) services_.scheduler->cancel(taskId);
    taskId = 0;
}

double RuntimeViewportHostView::backingScale() const {
    // A widget has no native window handle until its window has been created; until then the
    // primary screen's ratio stands in, and 1 when there is no screen.
    if (const QWindow* shown = window()->windowHandle()) return shown->devicePixelRatio();
    if (const QScreen* primary = QGuiApplication::primaryScreen()) return primary->devicePixelRatio();
    return 1.0;
}

bool RuntimeViewportHostView::inWindow() const { return isVisible(); }

// ---- transport and lines

bool RuntimeViewportHostView::viewportTransportReady() {
    // In-process, being visible is enough. Otherwise the client must be running and its input pipe
    // still held; the runtime is not asked about here, as the lines go to the client.
    if (usesInProcessViewport_) return inWindow();
    return clientProcess_ != nullptr && clientProcess_->running() && clientInput_ != nullptr;
}

// Before an open there is no scene to apply state to, so the state senders return here. Camera,
// tool and selection set early are not lost: sendOpenOrResize sends them right after its open
// line.
bool RuntimeViewportHostView::sendGuard() { return viewportTransportReady() && hasSentOpen_; }

// Writes one line to whichever backend is in use. It checks neither the open state nor visibility,
// which is left to the callers, and the lineSent signal is emitted even when there is no pipe to
// take the line.
void RuntimeViewportHostView::sendLine(const std::string& line) {
    emit lineSent(QString::fromStdString(line));
    if (usesInProcessViewport_) {
        if (inProcessViewport_) inProcessViewport_->submitLine(line);
        return;
    }
    if (clientInput_ == nullptr) return;
    ViewportInputWriter::WriteTimed timed;
    if (services_.timingLogsEnabled) {
        if (startsWith(line, "simulation|")) {
            // The serial is the last field, so everything after the final bar is taken: a line
            // ending in "|7" gives "7". Like the pointer callback below, this one captures the log
            // function and not the view.
            const std::string serial = line.substr(line.rfind('|') + 1);
            timed = [serial = serial.empty() ? std::string("0") : serial, log = services_.log](
                        std::uint64_t enqueued, std::uint64_t started, std::uint64_t ended) {
                const std::string text = "Vorn viewport timing simulation-send serial=" + serial +
                                         " queue=" + microseconds(started - enqueued) + "us write=" +
                                         microseconds(ended - started) + "us";
                log(text);
            };
        } else if (startsWith(line, "move|") || startsWith(line, "down|") || startsWith(line, "up|") ||
                   startsWith(line, "gesture|")) {
            timed = [log = services_.log](std::uint64_t, std::uint64_t started, std::uint64_t ended) {
                // Only pointer writes that took longer than 8 ms are logged, which keeps ordinary
                // mouse movement out of the log.
                if (ended - started <= 8'000'000) return;
                const std::string text = "Vorn viewport timing pointer-send " + microseconds(ended - started) + "us";
                log(text);
            };
        }
    }
    inputWriter_->write(clientInput_, line + "\n", std::move(timed));
}

void RuntimeViewportHostView::flushClientInput() { inputWriter_->drain(); }

// ---- launching, open and resize

void RuntimeViewportHostView::launchIfNeeded() {
    // Brings up whatever is not running, in a fixed order: the runtime first, then the client,
    // which needs the runtime's address. A newly started runtime is not ready yet, so the client
    // is queued until the readiness line or the fallback. Repeated calls are cheap, since a
    // running client ends the work. In-process there is nothing to launch and the call just opens.
    if (!inWindow() || sceneLoading_ || isShuttingDown_) return;
    if (usesInProcessViewport_) {
        sendOpenOrResize(false);
        return;
    }
    if (viewportProcess_ == nullptr || !viewportProcess_->running()) startViewportProcess();
    if (clientProcess_ != nullptr && clientProcess_->running()) return;
    if (viewportRuntimeReady_) {
        startClientProcess();
    } else {
        queueViewportClientLaunchWhenRuntimeReady();
    }
}

// Sends the open line when none has gone out since the last reset, and a resize line otherwise. It
// returns quietly while a scene loads, while the transport is down or while the view is 4 units or
// less on a side, so callers may try at any time and the next show, resize or update tries again.
// With force false, an unchanged size on an open viewport sends nothing.
void RuntimeViewportHostView::sendOpenOrResize(bool force) {
    if (sceneLoading_ || !viewportTransportReady()) return;
    if (width() <= 4 || height() <= 4) return;
    const double scale = backingScale();
    // The pixel size is rounded to the nearest whole number, halves upward: 801 units at a scale
    // of 1.5 are 1201.5, sent as 1202.
    const int pixelWidth = std::max(1, static_cast<int>(std::lround(width() * scale)));
    const int pixelHeight = std::max(1, static_cast<int>(std::lround(height() * scale)));
    const auto size = std::make_tuple(pixelWidth, pixelHeight, scale);
    if (!force && lastSentSize_ == size && hasSentOpen_) return;
    // Recorded even if the resize is held back below. That loses nothing, because the first
    // displayed frame posts a forced call, which ignores this record and sends the size then.
    lastSentSize_ = size;
    if (hasSentOpen_) {
        // Out-of-process, the size is sent again with the first shown frame.
        if (!usesInProcessViewport_ && displayedFrameCount_ == 0) return;
        lastResizeSentAt_ = now();
        sendLine("resize|" + std::to_string(pixelWidth) + "|" + std::to_string(pixelHeight) + "|" +
                 viewportNumber(scale));
        return;
    }
    if (trimmed(configuration_.scenePath).empty()) return;
    const std::string uri = viewportSceneURI();
    log("Vorn viewport open scene=" + uri + " address=" + configuration_.address);
    // Tool mode is on: the viewport's picks, gizmo commits and free camera
    // answer only a tool host, and the editor is one.
    // The token travels only to the server it was issued for.
    const std::string token =
        authoringAddressMatchesServer(configuration_.address, configuration_.projectServerURL) ? authToken_ : "";
    // The fields are told apart by position alone, so the empty ones keep their bars, and a field
    // added or removed here has to be matched by the reader of the line.
    std::string line = "open|" + viewportFieldText(uri) + "|" + viewportFieldText(configuration_.address) + "|" +
                       viewportFieldText(configuration_.clientId + "-viewport") + "|" + std::to_string(pixelWidth) +
                       "|" + std::to_string(pixelHeight) + "|" + viewportNumber(scale) + "|1|" +
                       std::string(viewportFlag(simulationPlaying_)) + "|||" +
                       viewportFieldText(configuration_.workspace) + "|" + viewportFieldText(token) + "|" +
                       viewportFieldText(projectId_) + "|" + std::string(viewportFlag(!usesInProcessViewport_)) + "|" +
                       std::string(viewportFlag(forceScopeReloadOnNextOpen_));
    sendLine(line);
    // The reload request is good for one open; left set, each later open would force a reload too.
    forceScopeReloadOnNextOpen_ = false;
    // Must be set before the senders below run, since their guard would otherwise drop the lines.
    // They are called with force where they have it, because a newly opened viewport has none of
    // the state an earlier one was sent.
    hasSentOpen_ = true;
    lastOpenSentAt_ = now();
    sendCameraMode();
    sendTransformTool();
    sendRigidBodyDebugState();
    sendSelectionPaths(true);
    sendInstancedPrimPaths(true);
    // A viewport opens with no one else's selection: only a list to show is sent.
    if (!remoteSelections_.empty()) sendRemoteSelections();
    lastSentPropertyPreviewSerial_ = propertyPreviewSerial_;
    sendPropertyPreviews(true);
    sendReviewCommentAnchors(true);
}

// Addresses with one of the four schemes go through unchanged, and an absolute path stands by
// itself. Other paths are joined to the workspace root with one slash: root "/work" and
// "scenes/a.usd" give "/work/scenes/a.usd", and so does "/work/". An empty root counts as "/".
std::string RuntimeViewportHostView::viewportSceneURI() const {
    const std::string path = trimmed(configuration_.scenePath);
    for (const std::string_view scheme : {"grpc://", "grpcs://", "http://", "https://"}) {
        if (startsWith(path, scheme)) return path;
    }
    if (startsWith(path, "/")) return QUrl::fromLocalFile(QString::fromStdString(path)).path().toStdString();
    std::string root = configuration_.workspaceRoot;
    if (root.empty() || root.back() != '/') root += '/';
    return QUrl::fromLocalFile(QString::fromStdString(root + path)).path().toStdString();
}

void RuntimeViewportHostView::setConnected(bool connected) {
    if (isConnected_ == connected) return;
    isConnected_ = connected;
    // A copy runs: what the callback changes may update the pane, which
    // hands this view new callbacks and would free the running one.
    if (const std::function<void(bool)> changed = onConnectionChanged_) changed(connected);
}

// Ends the current viewing session without stopping a process: whatever belongs to one open is
// reset, so the next sendOpenOrResize opens instead of resizing. sendClose tells the viewport as
// well; without it the following open simply replaces the scene. With preserveDisplayedSurface the
// last picture stays on screen until a new frame arrives, otherwise the view turns black.
void RuntimeViewportHostView::prepareViewportForSceneSwitch(bool sendClose, bool preserveDisplayedSurface) {
    setConnected(false);
    if (sendClose) sendLine("close");
    hasSentOpen_ = false;
    lastSentSize_.reset();
    lastOpenSentAt_.reset();
    lastFrameReceivedAt_.reset();
    streamWatch_.forget();
    // Back at zero, the count makes the next frame the first one again, which sends the held-back
    // size and logs the frame.
    displayedFrameCount_ = 0;
    // A new runtime counts its frames from 1 again, on surfaces it names anew.
    shownFrame_.reset();
    if (!preserveDisplayedSurface) clearDisplayedSurface();
}

// Acknowledges the frames still outstanding, so the viewport is not left waiting for buffers this
// view gives up, then forgets the surface and its mappings. The image keeps its memory and is only
// blackened, since a following frame of the same size can reuse it.
void RuntimeViewportHostView::clearDisplayedSurface() {
    const auto pending = std::move(pendingFrameAcknowledgements_);
    // A moved-from container is valid but its content is unspecified; clearing it makes sure that
    // no frame is acknowledged twice.
    pendingFrameAcknowledgements_.clear();
    for (const auto& [frameIndex, surfaceId] : pending) {
        sendLine("frame-ack|" + std::to_string(frameIndex) + "|" + std::to_string(surfaceId));
    }
    setConnected(false);
    hasCurrentSurface_ = false;
    shownFrame_.reset();
    frameMappings_.clear();
    if (!frameImage_.isNull()) frameImage_.fill(Qt::black);
    update();
}

// Forces a fresh session after a stall or a change of authority. In-process this is a close
// followed at once by a reloading open. Out-of-process the client is retired first and the runtime
// then asked to end, and the relaunch waits for its exit; with no running runtime the launch
// happens right here.
void RuntimeViewportHostView::restartViewportRuntimeForRecovery() {
    if (usesInProcessViewport_) {
        prepareViewportForSceneSwitch(true, true);
        forceScopeReloadOnNextOpen_ = true;
        sendOpenOrResize(true);
        return;
    }
    restartViewportClientForSceneChange();
    if (viewportProcess_ != nullptr && viewportProcess_->running()) {
        // Its exit handler relaunches 0.5 s after the exit. A hung runtime
        // never acts on SIGTERM, so it is killed after the stop grace; the
        // exit that follows relaunches it the same way.
        viewportProcess_->terminate();
        // The kill is tied to this run's serial: if the runtime has exited and a new one has
        // started within the grace second, the serials differ and the new process is left alone.
        const std::uint64_t serial = viewportProcess_->serial();
        post(kStopGraceNanoseconds, [this, serial] {
            if (viewportProcess_ != nullptr && viewportProcess_->serial() == serial && viewportProcess_->running()) {
                viewportProcess_->kill();
            }
        });
        return;
    }
    if (viewportProcess_ != nullptr) retire(std::move(viewportProcess_));
    viewportRuntimeReady_ = false;
    launchIfNeeded();
}

void RuntimeViewportHostView::restartAuthoritativeScope(const EditorConfiguration& configuration,
                                                        const std::string& projectId, const std::string& authToken) {
    configuration_ = configuration;
    projectId_ = projectId;
    authToken_ = authToken;
    lastSentSelectedPaths_.clear();
    lastSentReviewCommentAnchors_.clear();
    // Set before the restart, because the in-process branch sends its open inside that call and
    // must already see the flag.
    forceScopeReloadOnNextOpen_ = true;
    restartViewportRuntimeForRecovery();
}

// Moves the view to another scope while keeping the processes and the last picture. The comparison
// comes before the members are overwritten. An unchanged scope without forceReload just stores the
// values and sends nothing, not even a new token.
void RuntimeViewportHostView::retarget(const EditorConfiguration& configuration, const std::string& projectId,
                                       const std::string& authToken, bool forceReload) {
    const bool scopeChanged = viewportScopeDiffers(configuration_, projectId_, configuration, projectId);
    configuration_ = configuration;
    projectId_ = projectId;
    authToken_ = authToken;
    if (!scopeChanged && !forceReload) return;
    lastSentSelectedPaths_.clear();
    lastSentReviewCommentAnchors_.clear();
    prepareViewportForSceneSwitch(false, true);
    // Comes before the launch, which in-process sends the open itself and uses up the flag. The
    // forced call after it opens a client that was already running.
    forceScopeReloadOnNextOpen_ = forceReload;
    launchIfNeeded();
    sendOpenOrResize(true);
    startFrameWatchdog();
}

// Ends the session and both programs in a fixed order; a second call, such as the destructor's
// after an explicit one, returns at once. The flag is raised first, so exit handlers, resizes and
// launches that come up during the teardown do nothing. The call can block for the grace periods
// below.
void RuntimeViewportHostView::shutdown() {
    if (isShuttingDown_) return;
    isShuttingDown_ = true;
    stopFrameWatchdog();
    cancel(pendingResizeWorkItem_);
    cancel(viewportClientReadinessFallback_);
    cancel(pendingDropFallback_);
    viewportClientLaunchPending_ = false;
    sendLine("close");
    clientOutputAccumulator_->clear();
    clientOutputBuffer_.clear();
    // This sends the last frame acknowledgements, and sendLine drops lines without a pipe, so the
    // pipe is released only afterwards. It may also tell the pane that the connection is gone.
    clearDisplayedSurface();
    clientInput_.reset();
    // The close (and every line before it) reaches the client before the
    // children are stopped, unless the client stopped reading: then the
    // writer stays blocked until stopping the client breaks its pipe, and it
    // is joined after that.
    const bool delivered = inputWriter_->drainFor(kStopGrace);
    // A camera query still waiting gets its empty answer now, since its timeout task will not run
    // after the lifetime ends.
    answerFreeCamera(std::nullopt);
    // A client that has its close ends by itself once its input is closed
    // (it first finishes its stream with the runtime): only one that does
    // not is stopped by signal, so no signal overtakes the close it reads.
    if (delivered && clientProcess_ != nullptr) clientProcess_->waitForExit(kStopGrace);
    if (clientProcess_ != nullptr) clientProcess_->stopAndReap();
    if (viewportProcess_ != nullptr) viewportProcess_->stopAndReap();
    for (auto& process : retiring_) process->stopAndReap();
    clientProcess_.reset();
    viewportProcess_.reset();
    retiring_.clear();
    inputWriter_.reset();
    if (inProcessViewport_) inProcessViewport_->shutdown();
    lifetime_.reset();  // nothing scheduled runs any more
}

// ---- senders

void RuntimeViewportHostView::sendCameraMode() {
    if (!sendGuard()) return;
    sendLine("camera|" + std::string(rawValue(cameraMode_)));
}

void RuntimeViewportHostView::sendTransformTool() {
    if (!sendGuard()) return;
    sendLine("tool|" + std::string(rawValue(transformTool_)) + "|" + std::string(rawValue(transformSpace_)));
}

void RuntimeViewportHostView::sendRigidBodyDebugState() {
    if (!sendGuard()) return;
    sendLine("debug|rigid-body-shapes|" + std::string(viewportFlag(showRigidBodyShapes_)));
}

void RuntimeViewportHostView::sendViewportGridState() {
    if (!sendGuard()) return;
    sendLine("debug|viewport-grid|" + std::string(viewportFlag(showViewportGrid_)));
}

void RuntimeViewportHostView::sendAuthToken() {
    if (!sendGuard()) return;
    // The same address check as in the open line picks the token, so a renewed one is not sent to
    // a server that the open would have kept it from.
    const std::string token =
        authoringAddressMatchesServer(configuration_.address, configuration_.projectServerURL) ? authToken_ : "";
    sendLine("auth|" + viewportFieldText(token));
}

void RuntimeViewportHostView::sendSimulationState() {
    if (!sendGuard()) return;
    if (playTimingEnabled() && simulationCommandSerial_ != 0 && simulationCommandIssuedAtNanoseconds_ != 0) {
        // Remembers when the command was issued until completeSimulationTimingIfNeeded sees a
        // frame drawn for it. A newer command replaces a record still waiting, so quick play and
        // stop clicks leave just the last one to be measured.
        pendingSimulationTiming_ =
            PendingSimulationTiming{simulationCommandSerial_, simulationCommandIssuedAtNanoseconds_, simulationPlaying_};
        char elapsed[64];
        std::snprintf(elapsed, sizeof elapsed, "%.3f",
                      static_cast<double>(now() - simulationCommandIssuedAtNanoseconds_) / 1e6);
        log("Vorn play timing: command-enqueued serial=" + std::to_string(simulationCommandSerial_) +
            " state=" + (simulationPlaying_ ? "playing" : "stopped") + " elapsed_ms=" + elapsed);
    }
    sendLine("simulation|" + std::string(viewportFlag(simulationPlaying_)) + "|" +
             (simulationReset_ ? "reset" : "0") + "|" + std::to_string(simulationCommandSerial_));
}

// Sends a selection at once instead of waiting for the pane's next update. Storing it means that
// an update carrying the same paths finds no difference and does not send them again. When the
// guard refuses, nothing is stored and false tells the caller so.
bool RuntimeViewportHostView::sendSelectionPaths(const std::vector<std::string>& paths) {
    if (!sendGuard()) return false;
    selectedPaths_ = paths;
    sendSelectionPaths(true);
    return true;
}

void RuntimeViewportHostView::sendSelectionPaths(bool force) {
    if (!sendGuard()) return;
    // Blank and repeated paths are dropped and the first occurrence keeps its place: "/A", "",
    // "/B", "/A" becomes "/A", "/B". The comparison uses this filtered list, so a change that only
    // adds a duplicate sends nothing. With nothing selected, the bare word "selection" goes out.
    std::vector<std::string> filtered;
    for (const std::string& path : selectedPaths_) {
        if (!path.empty() && std::find(filtered.begin(), filtered.end(), path) == filtered.end()) {
            filtered.push_back(path);
        }
    }
    if (!force && filtered == lastSentSelectedPaths_) return;
    lastSentSelectedPaths_ = filtered;
    std::string line = "selection";
    for (const std::string& path : filtered) line += "|" + viewportFieldText(path);
    sendLine(line);
}

void RuntimeViewportHostView::setInstancedPrimPaths(std::vector<std::string> paths, bool forceSend) {
    instancedPrimPaths_ = std::move(paths);
    sendInstancedPrimPaths(forceSend);
}

void RuntimeViewportHostView::sendInstancedPrimPaths(bool force) {
    if (!sendGuard()) return;
    // The last sent list is optional so that "never sent" differs from "sent empty": the first
    // call sends its line even for an empty list.
    if (!force && lastSentInstancedPrimPaths_ && *lastSentInstancedPrimPaths_ == instancedPrimPaths_) return;
    lastSentInstancedPrimPaths_ = instancedPrimPaths_;
    std::string line = "instanced-prims";
    for (const std::string& path : instancedPrimPaths_) line += "|" + viewportFieldText(path);
    sendLine(line);
}

// The list is stored even when the sender's guard refuses it; the next open then sends it,
// provided it is not empty.
void RuntimeViewportHostView::setRemoteSelections(std::vector<EditorViewportRemoteSelection> selections) {
    if (selections == remoteSelections_) return;
    remoteSelections_ = std::move(selections);
    sendRemoteSelections();
}

// The whole list each time: the viewport replaces its remote selections
// with the line's, so an empty line clears them.
void RuntimeViewportHostView::sendRemoteSelections() {
    if (!sendGuard()) return;
    std::string line = "remote-selection";
    for (const EditorViewportRemoteSelection& selection : remoteSelections_) {
        line += "|" + viewportFieldText(selection.path) + "|" + viewportFieldText(selection.color);
    }
    sendLine(line);
}

void RuntimeViewportHostView::sendFrameCommand() {
    if (!sendGuard()) return;
    // The serial tells requests apart, not the target: framing the selection twice has the same
    // target but two serials, and sends two lines.
    if (frameSerial_ == lastSentFrameSerial_) return;
    lastSentFrameSerial_ = frameSerial_;
    sendLine("frame|" + std::string(rawValue(frameTarget_)));
}

void RuntimeViewportHostView::sendPropertyPreviews(bool force) {
    if (!sendGuard()) return;
    // Previews are compared by serial, not by content. Once the serial has moved, the whole list
    // is sent again, one line for each preview, in order.
    if (!force && lastSentPropertyPreviewSerial_ == propertyPreviewSerial_) return;
    lastSentPropertyPreviewSerial_ = propertyPreviewSerial_;
    for (const EditorViewportPropertyPreview& preview : propertyPreviews_) sendPropertyPreview(preview);
}

void RuntimeViewportHostView::sendPropertyPreview(const EditorViewportPropertyPreview& preview) {
    sendLine("property-preview|" + viewportFieldText(preview.entityPath) + "|" +
             viewportFieldText(preview.componentType) + "|" + viewportFieldText(preview.propertyName) + "|" +
             viewportFieldText(preview.value) + "|" + std::string(viewportFlag(preview.clear)));
}

void RuntimeViewportHostView::sendReviewCommentAnchors(bool force) {
    if (!sendGuard()) return;
    if (!force && reviewCommentAnchors_ == lastSentReviewCommentAnchors_) return;
    lastSentReviewCommentAnchors_ = reviewCommentAnchors_;
    std::string line = "review-comments";
    for (const EditorReviewCommentAnchor& anchor : reviewCommentAnchors_) {
        // A negative count goes out as 0, the same floor that the marker parser applies to counts
        // coming back.
        line += "|" + viewportFieldText(anchor.path) + "|" + std::to_string(std::max<std::int64_t>(anchor.count, 0)) +
                "|" + std::string(viewportFlag(anchor.active));
    }
    sendLine(line);
}

void RuntimeViewportHostView::sendSnapSettings() {
    if (!sendGuard()) return;
    sendLine(snapSettingsLine_);
}

// Frames at once, first leaving any other camera mode for the free one. The stored mode changes
// too, so a pane update that also says free sees no difference and does not repeat the camera
// line.
bool RuntimeViewportHostView::sendFrameImmediately(EditorViewportFrameTarget target) {
    if (!sendGuard()) return false;
    if (cameraMode_ != EditorViewportCameraMode::free) {
        cameraMode_ = EditorViewportCameraMode::free;
        sendLine("camera|free");
    }
    sendLine("frame|" + std::string(rawValue(target)));
    return true;
}

// Stores the tool before sending it, so the pane's next update with the same tool and space finds
// nothing changed. A false result means that nothing was stored or sent.
bool RuntimeViewportHostView::sendTransformToolImmediately(EditorTransformTool tool, EditorTransformSpace space) {
    if (!sendGuard()) return false;
    transformTool_ = tool;
    transformSpace_ = space;
    sendTransformTool();
    return true;
}

bool RuntimeViewportHostView::sendPropertyPreviewsImmediately(const std::vector<EditorViewportPropertyPreview>& previews) {
    if (!sendGuard()) return false;
    propertyPreviews_ = previews;
    for (const EditorViewportPropertyPreview& preview : propertyPreviews_) sendPropertyPreview(preview);
    return true;
}

// ---- output

void RuntimeViewportHostView::deliverClientOutput() { handleClientOutput(clientOutputAccumulator_->take()); }

void RuntimeViewportHostView::logViewportDiagnostic(const std::string& key, std::int64_t limit,
                                                    const std::string& message) {
    if (diagnostics_.count(key, limit)) log(message);
}

// Splits client output into lines and acts on them. Text may stop in the middle of a line: "ab"
// followed by "c" and a line feed is decoded as "abc" on the second call. Frame lines are held
// back so that just the newest of the batch is displayed; the other lines are handled as they
// come, and so before that frame. With frames 7, 8 and 9 in one batch, 7 and 8 are acknowledged
// undrawn and 9 is shown.
void RuntimeViewportHostView::handleClientOutput(const std::string& text) {
    // The newest frame of this batch, waiting to be shown after the loop. Its fields are copied,
    // since the decoded line is gone by then.
    struct Candidate {
        std::optional<std::uint64_t> frameIndex;
        std::uint32_t surfaceId = 0;
        std::optional<std::uint32_t> widthPx, heightPx;
        std::optional<double> scaleFactor;
        std::optional<std::uint64_t> simulationCommandSerial;
    };
    std::optional<Candidate> candidate;
    std::size_t start = 0;
    if (discardingOversizedLine_) {
        // The rest of a line already given up: skip to its end.
        const auto end = text.find('\n');
        if (end == std::string::npos) return;
        discardingOversizedLine_ = false;
        start = end + 1;
    }
    clientOutputBuffer_.append(text, start, std::string::npos);
    std::size_t consumed = 0;
    for (auto end = clientOutputBuffer_.find('\n'); end != std::string::npos;
         end = clientOutputBuffer_.find('\n', consumed)) {
        const std::string_view line(clientOutputBuffer_.data() + consumed, end - consumed);
        consumed = end + 1;
        const auto decoded = ViewportClientLine::decode(line);
        if (!decoded) {
            logViewportDiagnostic("decode", 8, "Vorn viewport: ignored client output: " + std::string(line));
            continue;
        }
        if (decoded->type == "frame") {
            if (!decoded->surfaceId) continue;
            // Counted before the loading check and for undrawn frames too, because
            // dropAnswerStillComing measures how far the stream has moved on, not what was
            // painted.
            ++framesSinceDropRequest_;
            if (sceneLoading_) {
                if (decoded->frameIndex) {
                    // Registered first, because acknowledgeViewportFrame sends nothing for a pair
                    // it does not find. While loading, frames are given straight back without
                    // being shown.
                    pendingFrameAcknowledgements_[*decoded->frameIndex] = *decoded->surfaceId;
                    acknowledgeViewportFrame(decoded->frameIndex, *decoded->surfaceId);
                }
                continue;
            }
            if (candidate) acknowledgeViewportFrame(candidate->frameIndex, candidate->surfaceId);
            if (decoded->frameIndex) pendingFrameAcknowledgements_[*decoded->frameIndex] = *decoded->surfaceId;
            candidate = Candidate{decoded->frameIndex, *decoded->surfaceId, decoded->widthPx, decoded->heightPx,
                                  decoded->scaleFactor, decoded->simulationCommandSerial};
            continue;
        }
        handleLine(*decoded);
        // A callback run by handleLine may have shut the view down, which clears the buffer; the
        // loop then must not go on with an offset into the old text.
        if (isShuttingDown_) return;
    }
    // The used lines are removed in one go after the loop; erasing them one by one would shift the
    // rest of the buffer each time.
    clientOutputBuffer_.erase(0, consumed);
    // What is left here is a single unfinished line. Past 8,388,608 bytes it is given up: clear
    // alone may keep the capacity, so the memory is returned explicitly, and the flag makes later
    // calls skip to the next line feed.
    if (clientOutputBuffer_.size() > kMaxPartialOutputLine) {
        logViewportDiagnostic("decode", 8,
                              "Vorn viewport: ignored client output: a line longer than " +
                                  std::to_string(kMaxPartialOutputLine) + " bytes");
        clientOutputBuffer_.clear();
        clientOutputBuffer_.shrink_to_fit();
        discardingOversizedLine_ = true;
    }
    if (candidate) {
        displaySurface(candidate->frameIndex, candidate->surfaceId, candidate->widthPx, candidate->heightPx,
                       candidate->scaleFactor, candidate->simulationCommandSerial);
    }
}

// Handles a decoded line other than a frame. The resize acknowledgement comes before the loading
// check, so it marks the connection as up even while a scene loads; the other types are ignored
// then. Callbacks are copied before they run, for the reason given in setConnected.
void RuntimeViewportHostView::handleLine(const ViewportClientLine& line) {
    if (line.type == "resizeAck") {
        setConnected(true);
        return;
    }
    if (sceneLoading_) return;
    if (line.type == "status") {
        if (line.message) log("Vorn viewport: " + *line.message);
    } else if (line.type == "dropTarget") {
        handleDropTarget(line);
    } else if (line.type == "selection") {
        if (const auto selected = onSelection_) selected(line.entityPaths.value_or(std::vector<std::string>{}));
    } else if (line.type == "transformCommit") {
        // A commit needs its path, property and values; without one of them it is ignored, while
        // the remaining fields fall back to an empty session id and false.
        if (!line.entityPath || !line.propertyName || !line.values) return;
        if (const auto committed = onTransformCommit_) {
            committed(*line.entityPath, *line.propertyName, *line.values, line.previewSessionId.value_or(""),
                      line.final.value_or(false), line.duplicateRequested.value_or(false));
        }
    } else if (line.type == "reviewCommentMarkers") {
        if (const auto markers = onReviewCommentMarkers_) markers(parseReviewCommentMarkers(line.markers.value_or("")));
    } else if (line.type == "freeCameraState") {
        // An answer that arrives after the timeout finds no one waiting and is dropped. An answer
        // lacking one of the six numbers counts as no camera, not as a partly filled one.
        if (!pendingFreeCamera_) return;
        if (line.targetX && line.targetY && line.targetZ && line.yaw && line.pitch && line.distance) {
            answerFreeCamera(EditorFreeCameraSnapshot{*line.targetX, *line.targetY, *line.targetZ, *line.yaw,
                                                      *line.pitch, *line.distance});
        } else {
            answerFreeCamera(std::nullopt);
        }
    }
}

std::vector<EditorReviewCommentMarker> RuntimeViewportHostView::parseReviewCommentMarkers(std::string_view text) {
    // The namespace is spelled out because the plain name would find this member function and call
    // itself without end.
    return editor::parseReviewCommentMarkers(text);
}

// The single exit for camera queries, reached by an answer, the timeout, a newer query or
// shutdown. The callback is taken out of the member before it runs, so a query gets one answer and
// the callback may start another query without having it wiped out.
void RuntimeViewportHostView::answerFreeCamera(std::optional<EditorFreeCameraSnapshot> snapshot) {
    cancel(freeCameraTimeoutTask_);
    auto answer = std::move(pendingFreeCamera_);
    pendingFreeCamera_ = nullptr;
    if (answer) answer(snapshot);
}

void RuntimeViewportHostView::requestCurrentFreeCamera(
    std::function<void(std::optional<EditorFreeCameraSnapshot>)> answer) {
    // Without an open viewport the answer comes before this function returns, so callers must be
    // ready for a callback during the call.
    if (!sendGuard()) {
        answer(std::nullopt);
        return;
    }
    answerFreeCamera(std::nullopt);  // a newer query ends the older one
    pendingFreeCamera_ = std::move(answer);
    sendLine("camera-query");
    freeCameraTimeoutTask_ = post(kFreeCameraTimeout, [this] {
        // This task is the one the id refers to, so the id is zeroed before answerFreeCamera would
        // try to cancel it.
        freeCameraTimeoutTask_ = 0;
        answerFreeCamera(std::nullopt);
    });
}

// ---- frames

void RuntimeViewportHostView::acknowledgeViewportFrame(std::optional<std::uint64_t> frameIndex,
                                                       std::uint32_t surfaceId) {
    // Acknowledges a frame once: the entry is removed before the line goes out, so a repeated call
    // finds nothing. A frame without an index was never registered and gets no acknowledgement. If
    // the index is now registered with another surface, the entry stays for that newer frame.
    if (!frameIndex) return;
    const auto found = pendingFrameAcknowledgements_.find(*frameIndex);
    if (found == pendingFrameAcknowledgements_.end() || found->second != surfaceId) return;
    pendingFrameAcknowledgements_.erase(found);
    sendLine("frame-ack|" + std::to_string(*frameIndex) + "|" + std::to_string(surfaceId));
}

void RuntimeViewportHostView::completeSimulationTimingIfNeeded(std::optional<std::uint64_t> serial) {
    // A later serial completes the timing too: if command 11 is waiting and a frame carries 12,
    // the viewport has already passed 11.
    if (!playTimingEnabled() || !serial || !pendingSimulationTiming_ || *serial < pendingSimulationTiming_->serial) {
        return;
    }
    const PendingSimulationTiming timing = *pendingSimulationTiming_;
    pendingSimulationTiming_.reset();
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.2f", static_cast<double>(now() - timing.issuedAt) / 1e6);
    log("Vorn play timing: first-frame-presented serial=" + std::to_string(timing.serial) +
        " state=" + (timing.playing ? "playing" : "stopped") + " elapsed_ms=" + elapsed);
}

// Takes a frame from shared memory to the screen image: it weeds out frames not worth copying,
// maps the surface, copies the pixels, acknowledges and asks for a repaint. The ways out before
// the copy acknowledge as well, so the viewport gets its buffer back whether or not the frame was
// shown. A hidden view still copies the frame, and so has a current picture when it is shown
// again.
void RuntimeViewportHostView::displaySurface(std::optional<std::uint64_t> frameIndex, std::uint32_t id,
                                             std::optional<std::uint32_t> widthPx,
                                             std::optional<std::uint32_t> heightPx,
                                             std::optional<double> scaleFactor,
                                             std::optional<std::uint64_t> simulationCommandSerial) {
    if (sceneLoading_) {
        acknowledgeViewportFrame(frameIndex, id);
        return;
    }
    // An idle viewport names its last frame again now and then, to show it
    // is alive: the picture shown is that frame already.
    if (hasCurrentSurface_ && frameIndex && shownFrame_ == std::pair{*frameIndex, id}) {
        acknowledgeViewportFrame(frameIndex, id);
        // A repeated frame still counts as a sign of life; without these two lines the watchdog
        // would take an idle but healthy viewport for a stalled one.
        lastFrameReceivedAt_ = now();
        streamWatch_.frameArrived(*lastFrameReceivedAt_);
        return;
    }
    const std::uint64_t started = now();
    const bool visible = inWindow();
    // A frame that finds two copies still unpainted is skipped: acknowledged
    // at once so the viewport never waits for this view.
    if (visible && !admission_.admit(started)) {
        acknowledgeViewportFrame(frameIndex, id);
        return;
    }
    // The object is checked and mapped before the image is allocated, so a
    // frame message naming a huge size costs nothing unless the object
    // really holds that many bytes.
    const std::uint8_t* bytes = nullptr;
    // Starts as an error, so a frame line without a width or height fails below without the
    // mapping being tried.
    viewport::SharedFrameError error = viewport::SharedFrameError::bad_size;
    if (widthPx && heightPx) error = frameMappings_.map(id, *widthPx, *heightPx, bytes);
    if (error == viewport::SharedFrameError::none) {
        const QSize size(static_cast<int>(*widthPx), static_cast<int>(*heightPx));
        // The viewport's frames are opaque (its clear colour has full
        // alpha): RGB32 paints as it stands, where ARGB32 would be converted
        // to premultiplied alpha, the whole image, at every paint. The shown
        // image is reused when its size fits, so the copy below is the only one.
        if (frameImage_.size() != size || frameImage_.format() != QImage::Format_RGB32) {
            frameImage_ = QImage(size, QImage::Format_RGB32);
        }
        // An image Qt could not allocate is null: the frame is not shown.
        if (frameImage_.isNull()) error = viewport::SharedFrameError::read_failed;
    }
    if (error != viewport::SharedFrameError::none) {
        // This frame will not lead to a repaint, so its admission is handed back; kept, it would
        // count as a copy still waiting to be painted.
        if (visible) admission_.release();
        acknowledgeViewportFrame(frameIndex, id);
        if (!hasCurrentSurface_) {
            logViewportDiagnostic("surface-lookup", 10,
                                  "Vorn viewport: shared frame lookup failed before first drawable frame for surface " +
                                      std::to_string(id));
        }
        return;
    }
    viewport::SharedFrameMappings::copy_rows(bytes, *widthPx, *heightPx, frameImage_.bits(),
                                             static_cast<std::size_t>(frameImage_.bytesPerLine()));
    // The copy is made: the viewport may draw into that buffer again.
    acknowledgeViewportFrame(frameIndex, id);
    // A frame without an index cannot be recognised as a repeat, so it leaves no shown frame
    // behind and the next line is drawn in full.
    shownFrame_.reset();
    if (frameIndex) shownFrame_ = std::pair{*frameIndex, id};
    setConnected(true);
    lastFrameReceivedAt_ = now();
    streamWatch_.frameArrived(*lastFrameReceivedAt_);
    hasCurrentSurface_ = true;
    const bool first = displayedFrameCount_ == 0;
    ++displayedFrameCount_;
    // Unlike displayedFrameCount_, this total is not reset by a scene switch, so it keeps rising
    // for readers of framesShown.
    ++framesShownOutOfProcess_;
    double scale = 1.0;
    if (scaleFactor) {
        scale = *scaleFactor;
    } else if (lastSentSize_) {
        scale = std::get<2>(*lastSentSize_);
    } else {
        scale = backingScale();
    }
    if (first) {
        log("Vorn viewport: first frame displayed scene=" + configuration_.scenePath + " surface=" +
            std::to_string(id) + " size=" + (widthPx ? std::to_string(*widthPx) : "?") + "x" +
            (heightPx ? std::to_string(*heightPx) : "?") + " scale=" + viewportNumber(scale));
        // Sends the size that sendOpenOrResize held back until a frame was shown. It is posted
        // with no delay, so it runs after this function instead of in the middle of it.
        post(0, [this] { sendOpenOrResize(true); });
    }
    if (!visible) {
        completeSimulationTimingIfNeeded(simulationCommandSerial);
        return;
    }
    update();
    completeSimulationTimingIfNeeded(simulationCommandSerial);
    // One more acknowledgement later: a no-op once the entry is gone, it
    // guards against an acknowledgement path that never ran.
    post(kExtraAcknowledgement, [this, frameIndex, id] { acknowledgeViewportFrame(frameIndex, id); });
    if (services_.timingLogsEnabled) {
        recordDisplayedFrameTiming(now());
        if (now() - started > 8'000'000) {
            log("Vorn viewport timing display-surface " + microseconds(now() - started) + "us");
        }
    }
}

// The two backends count differently: the embedded view reports the frames it has drawn, while
// out-of-process the count is of frames copied here, including those copied while hidden.
qulonglong RuntimeViewportHostView::framesShown() const {
    if (usesInProcessViewport_) return inProcessViewport_ != nullptr ? inProcessViewport_->framesDrawn() : 0;
    return framesShownOutOfProcess_;
}

void RuntimeViewportHostView::recordDisplayedFrameTiming(std::uint64_t nowNanoseconds) {
    // Gathers the intervals between shown frames and logs them once at least 2 s have passed: 120
    // intervals over exactly 2 s make 60 frames per second. A start time of 0 means that no window
    // has begun. The previous frame time carries over from window to window, so the gap across a
    // boundary is counted as well.
    if (displayedFrameTimingWindowStart_ == 0) displayedFrameTimingWindowStart_ = nowNanoseconds;
    if (previousDisplayedFrameTime_) {
        const std::uint64_t interval = nowNanoseconds - *previousDisplayedFrameTime_;
        ++displayedFrameIntervalCount_;
        displayedFrameIntervalTotal_ += interval;
        displayedFrameIntervalMinimum_ = std::min(displayedFrameIntervalMinimum_, interval);
        displayedFrameIntervalMaximum_ = std::max(displayedFrameIntervalMaximum_, interval);
    }
    previousDisplayedFrameTime_ = nowNanoseconds;
    const std::uint64_t window = nowNanoseconds - displayedFrameTimingWindowStart_;
    if (window < 2 * kSecond || displayedFrameIntervalCount_ < 1) return;
    const auto milliseconds = [](double nanoseconds) { return viewportNumber(nanoseconds / 1e6); };
    log("Vorn viewport timing presentation fps " +
        viewportNumber(static_cast<double>(displayedFrameIntervalCount_) / (static_cast<double>(window) / 1e9)) +
        " avg-ms " +
        milliseconds(static_cast<double>(displayedFrameIntervalTotal_) / static_cast<double>(displayedFrameIntervalCount_)) +
        " min-ms " + milliseconds(static_cast<double>(displayedFrameIntervalMinimum_)) + " max-ms " +
        milliseconds(static_cast<double>(displayedFrameIntervalMaximum_)));
    displayedFrameTimingWindowStart_ = nowNanoseconds;
    displayedFrameIntervalCount_ = 0;
    displayedFrameIntervalTotal_ = 0;
    // The largest value, so that the first interval of the next window becomes its minimum.
    displayedFrameIntervalMinimum_ = UINT64_MAX;
    displayedFrameIntervalMaximum_ = 0;
}

void RuntimeViewportHostView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Told before the early return below, so a paint that draws only black also settles the copies
    // waiting for it; otherwise later frames could be refused admission.
    admission_.painted();
    if (usesInProcessViewport_ || frameImage_.isNull() || !hasCurrentSurface_) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The frame fills the view (stretched), as the surface layer's gravity did.
    painter.drawImage(rect(), frameImage_);
}

// ---- processes

long RuntimeViewportHostView::viewportFrameRate(std::optional<double> refreshRate) {
    // Rounds the screen's rate and keeps it between 15 and 120: 59.94 gives 60, 144 gives 120 and
    // 10 gives 15. A missing, zero, negative or infinite rate gives 60.
    if (!refreshRate || !std::isfinite(*refreshRate) || *refreshRate <= 0) return 60;
    return std::clamp<long>(std::lround(*refreshRate), 15, 120);
}

std::vector<std::string> RuntimeViewportHostView::runtimeEnvironment() const {
    std::vector<std::string> environment = childEnvironment("");
    // Matches the whole name up to the equals sign, so a variable whose name merely begins the
    // same does not count. Values already in the environment win over those worked out here.
    const auto has = [&environment](std::string_view name) {
        return std::any_of(environment.begin(), environment.end(), [name](const std::string& entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
        });
    };
    const QScreen* screen = nullptr;
    if (const QWindow* shown = window()->windowHandle()) screen = shown->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (!has("TOVEL_VIEWPORT_FRAME_RATE")) {
        const auto rate = screen != nullptr ? std::optional(static_cast<double>(screen->refreshRate())) : std::nullopt;
        environment.push_back("TOVEL_VIEWPORT_FRAME_RATE=" + std::to_string(viewportFrameRate(rate)));
    }
    if (!has("TOVEL_VIEWPORT_DISPLAY_ID") && screen != nullptr) {
        const auto screens = QGuiApplication::screens();
        const auto index = screens.indexOf(const_cast<QScreen*>(screen));
        // The display is given as its position in Qt's list of screens; a screen not found in that
        // list is left out.
        if (index >= 0) environment.push_back("TOVEL_VIEWPORT_DISPLAY_ID=" + std::to_string(index));
    }
    return environment;
}

// Starts the runtime and puts it in place of the old one. Members that describe the running
// process change only after the start has succeeded; a failure leaves them as they were and sets
// the time of the next attempt.
void RuntimeViewportHostView::startViewportProcess() {
    const std::string path = configuration_.resolvedHelperPath(configuration_.viewportPath);
    if (!mayLaunch(path, nextViewportRuntimeLaunchAttemptAt_, "runtime")) return;
    const std::optional<std::string> address = viewportRuntimeAddress(configuration_.viewportAddress);
    if (!address) {
        this->log("TovelUsdEditor: failed to launch viewport runtime: no free port on 127.0.0.1");
        nextViewportRuntimeLaunchAttemptAt_ = now() + kLaunchBackoff;
        return;
    }
    SpawnRequest request = viewportSpawnRequest(
        path, {"--address", *address, "--parent-pid", std::to_string(::getpid())},
        runtimeEnvironment(), false, "Vorn viewport runtime error: ", services_.log);
    const auto log = services_.log;
    // The serial marks this particular run. Signals, queued calls and delayed kills carry it, so a
    // late message from an earlier runtime is recognised and ignored.
    const std::uint64_t serial = nextProcessSerial_++;
    QPointer<RuntimeViewportHostView> self(this);
    std::unique_ptr<ViewportChildProcess> process;
    try {
        process = std::make_unique<ViewportChildProcess>(
            request, serial,
            [self, serial, log](std::string_view chunk) {
                // Each chunk is split by itself: a line cut between two reads
                // is two pieces, neither of which counts as the listening line.
                while (!chunk.empty()) {
                    const auto end = chunk.find('\n');
                    const std::string piece(chunk.substr(0, end));
                    chunk.remove_prefix(end == std::string_view::npos ? chunk.size() : end + 1);
                    if (piece.empty()) continue;
                    const std::string text = "Vorn viewport runtime: " + piece;
                    log(text);
                    if (piece.find("Viewport server listening") != std::string::npos && self) {
                        // The call is queued, so markViewportRuntimeReady runs in the view's event
                        // loop and not inside the output callback. The pointer is checked again
                        // there, as the view may have gone in between.
                        QMetaObject::invokeMethod(
                            self.data(), [self, serial] { if (self) self->markViewportRuntimeReady(serial); },
                            Qt::QueuedConnection);
                    }
                }
            },
            this);
    } catch (const std::exception& failure) {
        // The member is named through this because the local copy of the log function hides it
        // here.
        this->log(std::string("TovelUsdEditor: failed to launch viewport runtime: ") + failure.what());
        nextViewportRuntimeLaunchAttemptAt_ = now() + kLaunchBackoff;
        return;
    }
    connect(process.get(), &ViewportChildProcess::exited, this,
            [this, serial](int status, int reason) { handleRuntimeExit(serial, status, reason); });
    if (viewportProcess_ != nullptr) retire(std::move(viewportProcess_));
    viewportProcess_ = std::move(process);
    runtimeAddress_ = *address;
    // A new runtime has neither announced itself nor opened a scene, so readiness, the queued
    // client and the open state all begin again. launchIfNeeded then queues the client anew.
    viewportRuntimeReady_ = false;
    viewportClientLaunchPending_ = false;
    cancel(viewportClientReadinessFallback_);
    nextViewportRuntimeLaunchAttemptAt_.reset();
    hasSentOpen_ = false;
}

// Starts the client against runtimeAddress_, so a runtime must have been started before. It
// returns when a client is already running, which lets the readiness line, the fallback and
// launchIfNeeded all end here without starting two.
void RuntimeViewportHostView::startClientProcess() {
    if (sceneLoading_ || isShuttingDown_ || (clientProcess_ != nullptr && clientProcess_->running())) return;
    const std::string path = configuration_.resolvedHelperPath(configuration_.viewportClientPath);
    if (!mayLaunch(path, nextViewportClientLaunchAttemptAt_, "client")) return;
    SpawnRequest request =
        viewportSpawnRequest(path, {"--address", runtimeAddress_, "--json-lines"},
                             childEnvironment(""), true, "Vorn viewport client error: ", services_.log);
    const std::uint64_t serial = nextProcessSerial_++;
    QPointer<RuntimeViewportHostView> self(this);
    std::unique_ptr<ViewportChildProcess> process;
    try {
        process = std::make_unique<ViewportChildProcess>(
            request, serial,
            [self, accumulator = clientOutputAccumulator_](std::string_view chunk) {
                // The output is gathered in a shared accumulator that the callback keeps alive,
                // and a delivery is queued only when append returns true. deliverClientOutput then
                // takes what has gathered in one piece, which lets several frames fall into one
                // batch.
                if (!accumulator->append(chunk) || !self) return;
                QMetaObject::invokeMethod(
                    self.data(), [self] { if (self) self->deliverClientOutput(); }, Qt::QueuedConnection);
            },
            this);
    } catch (const std::exception& failure) {
        this->log(std::string("TovelUsdEditor: failed to launch viewport client: ") + failure.what());
        nextViewportClientLaunchAttemptAt_ = now() + kLaunchBackoff;
        return;
    }
    connect(process.get(), &ViewportChildProcess::exited, this,
            [this, serial](int status, int reason) { handleClientExit(serial, status, reason); });
    // The pipe and the process must both be stored before the open at the end, since the transport
    // counts as ready only with both. The pipe is shared because it is also passed along with the
    // lines handed to the writer.
    clientInput_ = std::make_shared<ViewportInputPipe>(process->releaseInput());
    if (clientProcess_ != nullptr) retire(std::move(clientProcess_));
    clientProcess_ = std::move(process);
    viewportClientLaunchPending_ = false;
    cancel(viewportClientReadinessFallback_);
    nextViewportClientLaunchAttemptAt_.reset();
    hasSentOpen_ = false;
    sendOpenOrResize(false);
}

void RuntimeViewportHostView::queueViewportClientLaunchWhenRuntimeReady() {
    if (sceneLoading_ || !inWindow()) return;
    if (viewportRuntimeReady_) {
        startClientProcess();
        return;
    }
    viewportClientLaunchPending_ = true;
    // A fallback already running keeps its deadline; if pane updates restarted it, frequent
    // updates could put the client's start off for as long as they lasted.
    if (viewportClientReadinessFallback_ != 0) return;
    viewportClientReadinessFallback_ = post(kReadinessFallback, [this] {
        viewportClientReadinessFallback_ = 0;
        // A second later the situation may have changed, so everything is checked again: the
        // client must still be wanted and the runtime still running. A readiness line cut between
        // two reads goes unnoticed, and this start makes up for it.
        if (!viewportClientLaunchPending_ || sceneLoading_ || viewportProcess_ == nullptr ||
            !viewportProcess_->running() || (clientProcess_ != nullptr && clientProcess_->running())) {
            return;
        }
        log("TovelUsdEditor: viewport runtime readiness line not observed; starting client after fallback delay");
        viewportRuntimeReady_ = true;
        viewportClientLaunchPending_ = false;
        startClientProcess();
    });
}

void RuntimeViewportHostView::markViewportRuntimeReady(std::uint64_t runtimeSerial) {
    // A queued call from a replaced runtime has another serial and must not mark the new one
    // ready. The flag is set even when no client is waiting, so that a later launch can start one
    // directly.
    if (viewportProcess_ == nullptr || viewportProcess_->serial() != runtimeSerial) return;
    viewportRuntimeReady_ = true;
    if (!viewportClientLaunchPending_ || (clientProcess_ != nullptr && clientProcess_->running())) return;
    viewportClientLaunchPending_ = false;
    cancel(viewportClientReadinessFallback_);
    startClientProcess();
}

// Lets a process end in the background while its successor starts. The old exit handler is
// disconnected first, because otherwise an intended stop would be treated as a crash and
// relaunched.
void RuntimeViewportHostView::retire(std::unique_ptr<ViewportChildProcess> process) {
    if (process == nullptr) return;
    ViewportChildProcess* raw = process.get();
    disconnect(raw, &ViewportChildProcess::exited, this, nullptr);
    if (!raw->running()) return;  // already reaped: destroyed here
    raw->terminate();
    // Kept until it exits; killed when it ignores SIGTERM for 1 s.
    connect(raw, &ViewportChildProcess::exited, this, [this, raw] {
        const auto found = std::find_if(retiring_.begin(), retiring_.end(),
                                        [raw](const auto& kept) { return kept.get() == raw; });
        if (found == retiring_.end()) return;
        // This runs inside the process object's own signal, so the object is released and deleted
        // later by the event loop; erasing it while still owned would destroy the sender in the
        // middle of its call.
        found->release()->deleteLater();
        retiring_.erase(found);
    });
    // The kill looks the process up by serial instead of keeping the pointer, as the object may
    // have been deleted by then.
    const std::uint64_t serial = raw->serial();
    post(kStopGraceNanoseconds, [this, serial] {
        for (auto& kept : retiring_) {
            if (kept->serial() == serial && kept->running()) kept->kill();
        }
    });
    retiring_.push_back(std::move(process));
}

void RuntimeViewportHostView::restartViewportClientForSceneChange() {
    // The close line has to go out while the pipe is still held, so the pipe is reset only further
    // down. The partial line is cleared as well, so that the next client's first output is not
    // joined to a fragment of the old one.
    prepareViewportForSceneSwitch(true, false);
    clientOutputBuffer_.clear();
    discardingOversizedLine_ = false;
    clientInput_.reset();
    retire(std::move(clientProcess_));
}

void RuntimeViewportHostView::handleRuntimeExit(std::uint64_t serial, int status, int reason) {
    // An exit during shutdown is expected, and one with another serial comes from a process
    // already replaced; neither may trigger a relaunch.
    if (isShuttingDown_ || viewportProcess_ == nullptr || viewportProcess_->serial() != serial) return;
    log("TovelUsdEditor: viewport runtime exited status=" + std::to_string(status) +
        " reason=" + std::to_string(reason));
    viewportProcess_.release()->deleteLater();  // its reader and watcher end with it, after this signal
    frameMappings_.clear();  // a killed runtime leaves its objects behind
    viewportRuntimeReady_ = false;
    viewportClientLaunchPending_ = false;
    cancel(viewportClientReadinessFallback_);
    // The session ended with the process: the next open starts a new one
    // (its first frame, its watchdog times), over the last picture.
    prepareViewportForSceneSwitch(false, true);
    post(kRelaunchDelay, [this] { launchIfNeeded(); });
}

void RuntimeViewportHostView::handleClientExit(std::uint64_t serial, int status, int reason) {
    if (isShuttingDown_ || clientProcess_ == nullptr || clientProcess_->serial() != serial) return;
    log("TovelUsdEditor: viewport client exited status=" + std::to_string(status) +
        " reason=" + std::to_string(reason));
    clientProcess_.release()->deleteLater();
    // Releasing the pipe makes the transport count as down, so lines are dropped until the
    // relaunched client brings a new one. The last picture stays on screen meanwhile.
    clientInput_.reset();
    prepareViewportForSceneSwitch(false, true);
    post(kRelaunchDelay, [this] { launchIfNeeded(); });
}

bool RuntimeViewportHostView::viewportProcessRunning() {
    return viewportProcess_ != nullptr && viewportProcess_->running();
}

bool RuntimeViewportHostView::clientProcessRunning() { return clientProcess_ != nullptr && clientProcess_->running(); }

int RuntimeViewportHostView::viewportProcessId() const {
    return viewportProcess_ != nullptr ? static_cast<int>(viewportProcess_->pid()) : -1;
}

int RuntimeViewportHostView::clientProcessId() const {
    return clientProcess_ != nullptr ? static_cast<int>(clientProcess_->pid()) : -1;
}

// ---- watchdog and resizes

void RuntimeViewportHostView::startFrameWatchdog() {
    // May be called again at will: a timer already running is kept, so pane updates do not put off
    // the next check. The in-process viewport is not watched.
    if (usesInProcessViewport_ || frameWatchdogTimer_ != 0 || isShuttingDown_) return;
    scheduleWatchdogTick();
}

void RuntimeViewportHostView::scheduleWatchdogTick() {
    frameWatchdogTimer_ = post(kWatchdogPeriod, [this] {
        frameWatchdogTimer_ = 0;
        // The next tick is scheduled before the check runs, so that a stopFrameWatchdog called
        // during the check finds an id to cancel.
        scheduleWatchdogTick();
        checkViewportFrameHealth();
    });
}

void RuntimeViewportHostView::stopFrameWatchdog() { cancel(frameWatchdogTimer_); }

// Runs once a second and repairs the session. A missing process brings a new client and a launch;
// a first frame that is overdue or a stream that has stalled restarts the runtime. Hidden, loading
// or unopened views are not judged, as no frames are expected from them.
void RuntimeViewportHostView::checkViewportFrameHealth() {
    if (usesInProcessViewport_ || isShuttingDown_ || !inWindow() || !hasSentOpen_ || sceneLoading_) return;
    if (!viewportProcessRunning() || !clientProcessRunning()) {
        restartViewportClientForSceneChange();
        launchIfNeeded();
        return;
    }
    const std::uint64_t at = now();
    const int runtime = viewportProcessId();
    // Sampled before the early returns below, so the stream watch keeps a current record of the
    // runtime's processor time even while no verdict is due.
    streamWatch_.sample(at, services_.processorNanoseconds ? services_.processorNanoseconds(runtime)
                                                           : processProcessorNanoseconds(runtime));
    // A resize can hold up the stream for a while, so no verdict is given while one is waiting or
    // for 10 s after the last was sent.
    if (pendingResizeWorkItem_ != 0 || (lastResizeSentAt_ && at - *lastResizeSentAt_ < 10 * kSecond)) return;
    if (!lastFrameReceivedAt_) {
        // Recovery clears the open time, so the 20 s begin again with the next open and a slow
        // restart does not set off another one.
        if (lastOpenSentAt_ && at - *lastOpenSentAt_ > 20 * kSecond) {
            log("Vorn viewport: no first frame after 20s, restarting embedded runtime");
            restartViewportRuntimeForRecovery();
        }
        return;
    }
    if (streamWatch_.stalled(at)) {
        log("Vorn viewport: frame stream stalled, restarting embedded runtime");
        restartViewportRuntimeForRecovery();
    }
}

// Limits resize lines while the view is being dragged to size. The wait is measured from the last
// line sent, not from the last event, so steady resizing still sends at intervals: with an
// interval of 30 ms and 10 ms gone, it waits 20 ms. The size is read when the task fires, so the
// latest one is sent.
void RuntimeViewportHostView::scheduleCoalescedResize() {
    cancel(pendingResizeWorkItem_);
    const std::uint64_t since = lastResizeSentAt_ ? now() - *lastResizeSentAt_ : resizeUpdateIntervalNanoseconds_;
    const std::uint64_t delay = since >= resizeUpdateIntervalNanoseconds_ ? 0 : resizeUpdateIntervalNanoseconds_ - since;
    if (delay == 0) {
        sendOpenOrResize(false);
        return;
    }
    pendingResizeWorkItem_ = post(delay, [this] {
        pendingResizeWorkItem_ = 0;
        sendOpenOrResize(false);
    });
}

// ---- window and size events

void RuntimeViewportHostView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (isShuttingDown_) return;
    if (!sceneLoading_) {
        launchIfNeeded();
        sendOpenOrResize(false);
        startFrameWatchdog();
        return;
    }
    prepareViewportForSceneSwitch(false, preserveLastFrameDuringLoading_);
    stopFrameWatchdog();
}

void RuntimeViewportHostView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the watchdog stops here: a hidden viewport keeps its processes and its session, ready
    // to be shown again.
    stopFrameWatchdog();
}

void RuntimeViewportHostView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (sceneLoading_ || isShuttingDown_) return;
    cancel(pendingResizeWorkItem_);
    // Before the first frame there is nothing to throttle, and this may be the event that first
    // makes the view large enough to open, so the call is made at once. Later sizes go through the
    // limiter.
    if (hasSentOpen_ && displayedFrameCount_ != 0) {
        scheduleCoalescedResize();
    } else {
        sendOpenOrResize(false);
    }
}

// ---- input

namespace {

// The wire numbers are 0 for left, 2 for right and 1 for the middle button, which extra buttons
// share.
int buttonNumber(Qt::MouseButton button) {
    if (button == Qt::LeftButton) return 0;
    if (button == Qt::RightButton) return 2;
    return 1;
}

// A move can happen with several buttons held, but the line has room for one: left wins over
// right, and right over the rest. No button at all is also sent as 0.
int heldButtonNumber(Qt::MouseButtons buttons) {
    if (buttons.testFlag(Qt::LeftButton) || buttons == Qt::NoButton) return 0;
    if (buttons.testFlag(Qt::RightButton)) return 2;
    return 1;
}

}  // namespace

void RuntimeViewportHostView::sendPointer(const char* kind, QPointF position, int button,
                                          Qt::KeyboardModifiers modifiers) {
    const double scale = backingScale();
    // Positions are held within the view and then turned into pixels: at a scale of 2, an x of 100
    // is sent as 200 and an x of -5 as 0. A drag that leaves the view therefore goes on along its
    // edge.
    const double x = scale * std::clamp(position.x(), 0.0, static_cast<double>(width()));
    const double y = scale * std::clamp(position.y(), 0.0, static_cast<double>(height()));
    sendLine(std::string(kind) + "|" + viewportNumber(x) + "|" + viewportNumber(y) + "|" + std::to_string(button) +
             "|" + std::to_string(viewportModifierBits(modifiers)));
}

void RuntimeViewportHostView::sendKey(const char* kind, const QKeyEvent& event) {
    std::string characters = event.text().toStdString();
    // With Control held, Qt gives a control character or nothing as the text, so letters and
    // digits are taken from the key itself: Control+A sends "a". The letter is lower case even
    // with Shift, which the modifier bits report.
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event.modifiers() & chord) != 0) {
        const int key = event.key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) characters = std::string(1, static_cast<char>('a' + key - Qt::Key_A));
        if (key >= Qt::Key_0 && key <= Qt::Key_9) characters = std::string(1, static_cast<char>('0' + key - Qt::Key_0));
    }
    sendLine(std::string("key|") + kind + "|" + std::to_string(viewportKeyCode(event.key())) + "|" +
             viewportKeyCharacters(characters) + "|" + std::to_string(viewportModifierBits(event.modifiers())));
}

void RuntimeViewportHostView::sendCameraGesture(const char* kind, double deltaX, double deltaY) {
    if (!viewportTransportReady() || !hasSentOpen_) return;
    // Gestures that move by practically nothing, or by a value that is not finite, are not sent.
    // The sum of both sizes is tested, so a movement along just one axis gets through.
    if (!std::isfinite(deltaX) || !std::isfinite(deltaY) || std::fabs(deltaX) + std::fabs(deltaY) <= 0.0001) return;
    sendLine(std::string("gesture|") + kind + "|" + viewportNumber(deltaX) + "|" + viewportNumber(deltaY));
}

void RuntimeViewportHostView::mousePressEvent(QMouseEvent* event) {
    // Clicking takes the keyboard focus explicitly, so that key presses after it reach the
    // viewport.
    setFocus(Qt::MouseFocusReason);
    sendPointer("down", event->position(), buttonNumber(event->button()), event->modifiers());
}

void RuntimeViewportHostView::mouseReleaseEvent(QMouseEvent* event) {
    sendPointer("up", event->position(), buttonNumber(event->button()), event->modifiers());
}

void RuntimeViewportHostView::mouseMoveEvent(QMouseEvent* event) {
    sendPointer("move", event->position(), heldButtonNumber(event->buttons()), event->modifiers());
}

void RuntimeViewportHostView::keyPressEvent(QKeyEvent* event) { sendKey("down", *event); }

void RuntimeViewportHostView::keyReleaseEvent(QKeyEvent* event) { sendKey("up", *event); }

void RuntimeViewportHostView::wheelEvent(QWheelEvent* event) {
    if (cameraMode_ != EditorViewportCameraMode::free) {
        event->ignore();
        return;
    }
    // A touchpad's precise scrolling pans; a mouse wheel (whole notches, no
    // pixel delta) dollies, forward moving in: one notch is a zoom gesture of
    // 30 px, about a sixth of the distance.
    if (!event->pixelDelta().isNull()) {
        setFocus(Qt::MouseFocusReason);
        sendCameraGesture("pan", event->pixelDelta().x(), event->pixelDelta().y());
        return;
    }
    // A purely sideways notch has no zoom to give, so it is left for a parent widget to handle.
    if (event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Qt reports 120 for one notch: forward gives -30 and half a notch gives -15. Negative means
    // moving in, the same sign that spreading two fingers produces.
    sendCameraGesture("zoom", 0.0, -event->angleDelta().y() / 120.0 * kWheelNotchZoomPixels);
}

// Routes gestures and touches, for which QWidget has no handlers of their own. Returning true ends
// the handling here; breaking out of the switch passes the event to QWidget, which is also how the
// mouse, key and drag handlers of this class are reached.
bool RuntimeViewportHostView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (cameraMode_ != EditorViewportCameraMode::free) break;
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            setFocus(Qt::OtherFocusReason);
            // Scales the gesture's small fraction to the pixel measure of the other zooms: a value
            // of 0.1 gives -18, moving in.
            sendCameraGesture("zoom", 0.0, gesture->value() * -180.0);
            return true;
        }
        if (gesture->gestureType() == Qt::RotateNativeGesture) {
            setFocus(Qt::OtherFocusReason);
            sendCameraGesture("turntable", gesture->value(), 0.0);
            return true;
        }
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
        // A finger coming down or going up only sets a new reference, because the centre jumps
        // then without anything having moved. The begin event must be taken, or Qt would not
        // deliver the updates that follow.
        updateDirectTouchCameraGesture(*static_cast<QTouchEvent*>(event), true);
        return true;
    case QEvent::TouchUpdate:
        updateDirectTouchCameraGesture(*static_cast<QTouchEvent*>(event), false);
        return true;
    case QEvent::TouchCancel:
        touchCameraState_.reset();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void RuntimeViewportHostView::updateDirectTouchCameraGesture(QTouchEvent& event, bool resetOnCountChange) {
    if (cameraMode_ != EditorViewportCameraMode::free) {
        touchCameraState_.reset();
        return;
    }
    std::vector<const QEventPoint*> touches;
    // Only touch screens steer the camera this way. Touch points from other devices leave the list
    // empty, which clears the reference and sends nothing.
    if (event.device() != nullptr && event.device()->type() == QInputDevice::DeviceType::TouchScreen) {
        for (const QEventPoint& point : event.points()) {
            if (point.state() != QEventPoint::Released) touches.push_back(&point);
        }
    }
    // Sorted by id so that the first two points are the same fingers in each event; if they
    // changed places, the angle would jump by half a turn.
    std::sort(touches.begin(), touches.end(), [](const QEventPoint* a, const QEventPoint* b) { return a->id() < b->id(); });
    if (touches.empty()) {
        touchCameraState_.reset();
        return;
    }
    setFocus(Qt::OtherFocusReason);
    const double scale = backingScale();
    std::vector<QPointF> points;
    for (const QEventPoint* touch : touches) points.push_back(touch->position() * scale);
    TouchCameraState state;
    state.count = static_cast<int>(points.size());
    for (const QPointF& point : points) state.centroid += point;
    state.centroid /= state.count;
    // With three or more fingers, the first two alone give distance and angle, while the centre is
    // taken from all of them.
    if (state.count >= 2) {
        state.distance = std::hypot(points[0].x() - points[1].x(), points[0].y() - points[1].y());
        state.angle = std::atan2(points[1].y() - points[0].y(), points[1].x() - points[0].x());
    }
    // Movement is measured against the previous event, and only when the number of fingers is the
    // same. Otherwise this event just becomes the new reference at the end.
    if (touchCameraState_ && touchCameraState_->count == state.count && !resetOnCountChange) {
        const double dx = state.centroid.x() - touchCameraState_->centroid.x();
        const double dy = state.centroid.y() - touchCameraState_->centroid.y();
        if (state.count == 1) {
            sendCameraGesture("orbit", dx, dy);
        } else {
            sendCameraGesture("pan", dx, dy);
            // Old distance minus new: fingers spreading from 200 to 230 pixels give -30, as much
            // as one wheel notch forward.
            sendCameraGesture("zoom", 0.0, touchCameraState_->distance - state.distance);
            // The angle jumps at half a turn, so the difference is brought back between -pi and
            // pi: from 3.1 to -3.1 is -6.2 at first, and 0.083 after adding a full turn, about 4.8
            // degrees.
            double delta = state.angle - touchCameraState_->angle;
            while (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
            while (delta < -std::numbers::pi) delta += 2 * std::numbers::pi;
            sendCameraGesture("turntable", delta * 180.0 / std::numbers::pi, 0.0);
        }
    }
    touchCameraState_ = state;
}

// ---- drops

std::string RuntimeViewportHostView::droppedText(const QMimeData* data) const {
    if (data == nullptr || !data->hasFormat(QStringLiteral("text/plain"))) return {};
    return data->text().toStdString();
}

// Gives three finite numbers for the drop line. Fewer than three values bring the whole fallback,
// a value that is not finite brings just its own component, and values past the third are ignored.
// The fallback must hold three finite values itself.
std::vector<double> RuntimeViewportHostView::normalizedDropVector(const std::vector<double>& values,
                                                                  const std::vector<double>& fallback) {
    if (values.size() < 3) return fallback;
    std::vector<double> result(values.begin(), values.begin() + 3);
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(result[i])) result[i] = fallback[i];
    }
    return result;
}

void RuntimeViewportHostView::sendDropHover(const std::string& payload, QPointF position,
                                            const std::string& requestId, bool force) {
    const std::uint64_t at = now();
    // Only plain hovers are rate-limited. The first hover of a drag is forced, and the drop itself
    // carries a request id whose answer decides where the object lands, so neither may be skipped.
    if (requestId.empty() && !force && at - lastDropHoverSentAtNanoseconds_ < dropHoverSendIntervalNanoseconds_) {
        return;
    }
    lastDropHoverSentAtNanoseconds_ = at;
    const double scale = backingScale();
    const double x = scale * std::clamp(position.x(), 0.0, static_cast<double>(width()));
    const double y = scale * std::clamp(position.y(), 0.0, static_cast<double>(height()));
    const EditorViewportDropBounds bounds = dropBoundsForPayload_ ? dropBoundsForPayload_(payload) : EditorViewportDropBounds{};
    // Center and dimensions are checked separately: a broken center becomes the origin, and a
    // broken size 0.75 on that axis, so the line still has its six numbers.
    const auto center = normalizedDropVector({bounds.center.begin(), bounds.center.end()}, {0, 0, 0});
    const auto dimensions =
        normalizedDropVector({bounds.dimensions.begin(), bounds.dimensions.end()}, {0.75, 0.75, 0.75});
    std::string line = "drop-hover|" + viewportNumber(x) + "|" + viewportNumber(y);
    for (const double value : center) line += "|" + viewportNumber(value);
    for (const double value : dimensions) line += "|" + viewportNumber(value);
    line += "|" + viewportFieldText(requestId) + "|" + std::to_string(bounds.assetId) + "|" +
            std::to_string(bounds.contentHash) + "|" + viewportFieldText(bounds.contentURL) + "|" +
            std::string(viewportFlag(bounds.targetOnly));
    sendLine(line);
}

void RuntimeViewportHostView::dragEnterEvent(QDragEnterEvent* event) {
    const std::string payload = droppedText(event->mimeData());
    if (payload.empty()) {
        event->ignore();
        return;
    }
    retainDropPreviewAfterDrag_ = false;  // Qt has no drag-end call: a new drag clears the keep flag
    sendDropHover(payload, event->position(), "", true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RuntimeViewportHostView::dragMoveEvent(QDragMoveEvent* event) {
    const std::string payload = droppedText(event->mimeData());
    if (payload.empty()) {
        event->ignore();
        return;
    }
    sendDropHover(payload, event->position(), "", false);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RuntimeViewportHostView::dragLeaveEvent(QDragLeaveEvent*) {
    // The last placement belonged to the drag that has just left; kept, it could be taken for the
    // answer to a later one.
    latestDropPlacement_ = EditorViewportDropPlacement::empty();
    sendLine("drop-clear");
}

// Starts a drop but does not finish it: the exact spot is asked of the viewport under a fresh
// request id, and completePendingDrop reports to the pane when the answer or the fallback comes.
// The earlier hover placement is cleared first, so without an answer the drop has no valid
// placement instead of an old one.
void RuntimeViewportHostView::dropEvent(QDropEvent* event) {
    const std::string payload = droppedText(event->mimeData());
    if (payload.empty()) {
        event->ignore();
        return;
    }
    latestDropPlacement_ = EditorViewportDropPlacement::empty();
    pendingDropPayload_ = payload;
    retainDropPreviewAfterDrag_ = true;
    pendingDropRequestId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    cancel(pendingDropFallback_);
    sendDropHover(payload, event->position(), pendingDropRequestId_, true);
    // Counting begins with this request, since frames that arrived during the drag say nothing
    // about whether its answer was lost.
    framesSinceDropRequest_ = 0;
    armDropFallback();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RuntimeViewportHostView::handleDropTarget(const ViewportClientLine& line) {
    const bool waiting = pendingDropPayload_ && !pendingDropRequestId_.empty();
    const bool answersTheDrop = waiting && line.requestId && *line.requestId == pendingDropRequestId_;
    // A busy viewport answers hovers late: one that arrives while a drop
    // waits says where the pointer was on its way, not where it was let go,
    // and must not become the drop's placement (the drop would land on
    // whatever the pointer passed over). Only the drop's own answer counts.
    if (waiting && !answersTheDrop) return;
    // Stored for plain hovers too. A line that does not say whether the target is valid is taken
    // as invalid, so completePendingDrop would then clear the preview instead of committing it.
    latestDropPlacement_ = EditorViewportDropPlacement{
        .valid = line.valid.value_or(false),
        .entityPath = line.entityPath.value_or(""),
        .parentPath = line.parentPath.value_or("/World"),
        .translation = line.translation.value_or(std::vector<double>{}),
        .surfacePosition = line.surfacePosition.value_or(std::vector<double>{}),
        .surfaceNormal = line.surfaceNormal.value_or(std::vector<double>{}),
    };
    if (answersTheDrop) completePendingDrop();
}

void RuntimeViewportHostView::armDropFallback() {
    // Checks again every 350 ms as long as an answer can still come, so the wait has no fixed
    // limit here; dropAnswerStillComing ends it through its frame count and the health of the
    // stream.
    pendingDropFallback_ = post(kDropFallback, [this] {
        pendingDropFallback_ = 0;
        // A runtime in the middle of a long frame answers the drop when the
        // frame is done; giving up on a live stream would drop the object at
        // the parent's origin instead of where it was let go. Only a viewport
        // that cannot answer (gone, restarting, stalled) ends the wait.
        if (dropAnswerStillComing()) {
            armDropFallback();
            return;
        }
        completePendingDrop();
    });
}

bool RuntimeViewportHostView::dropAnswerStillComing() {
    // The runtime answers what it was sent before it draws its next frame:
    // past the frame it was drawing and one already on its way, a frame
    // without the answer means the answer is lost.
    if (framesSinceDropRequest_ >= kFramesWithoutDropAnswer) return false;
    return pendingDropPayload_ && !usesInProcessViewport_ && !isShuttingDown_ && !sceneLoading_ && isConnected_ &&
           hasSentOpen_ && viewportProcessRunning() && clientProcessRunning() && streamWatch_.hasFrame() &&
           !streamWatch_.stalled(now());
}

// Reached from the answer or the fallback, whichever is first; the payload is taken out, so a
// second call returns at once. All drop state is cleared before the lines and the callback go out,
// which lets the callback lead to a new drop without having it erased. The pane is told even
// without a valid placement, and can then choose a place itself.
void RuntimeViewportHostView::completePendingDrop() {
    if (!pendingDropPayload_) return;
    const std::string payload = std::move(*pendingDropPayload_);
    pendingDropPayload_.reset();
    pendingDropRequestId_.clear();
    cancel(pendingDropFallback_);
    const EditorViewportDropPlacement placement = latestDropPlacement_;
    latestDropPlacement_ = EditorViewportDropPlacement::empty();
    if (placement.valid) {
        sendLine("drop-commit");
    } else {
        retainDropPreviewAfterDrag_ = false;
        sendLine("drop-clear");
    }
    // A copy runs, as for the connection callback: the drop updates the pane.
    if (const auto dropped = onSceneDrop_) dropped(payload, placement);
}

void RuntimeViewportHostView::discardDropPreview() {
    retainDropPreviewAfterDrag_ = false;
    sendLine("drop-clear");
}

}  // namespace tovel::editor
