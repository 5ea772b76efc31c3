#pragma once

// A project or workspace switch in progress, as the window shows it: the
// connection to the project in flight, the stage refresh it waits for, the
// viewport kept (or restarted) meanwhile with its message, and the seamless
// workspace switch that keeps the old stage on screen until the new one is
// complete, with the active layer it keeps across. GUI thread only; every
// method signals transitionStateChanged once, also when nothing changed
// (these are published fields).

#include <optional>
#include <string>

#include <QObject>

namespace tovel::editor {

// What a connection refused while another runs says.
inline constexpr const char* kAlreadyOpeningProjectStatus = "Already opening a project";

class ProjectTransitionStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool projectConnectionInFlight() const { return projectConnectionInFlight_; }
    bool stageRefreshInFlight() const { return stageRefreshInFlight_; }
    bool preserveViewportDuringTransition() const { return preserveViewportDuringTransition_; }
    bool viewportProjectTransitionInFlight() const { return viewportProjectTransitionInFlight_; }
    const std::string& projectTransitionMessage() const { return projectTransitionMessage_; }
    bool seamlessWorkspaceTransitionInFlight() const { return seamlessWorkspaceTransitionInFlight_; }
    const std::optional<std::string>& retainedWorkspaceActiveLayerIdentifier() const {
        return retainedWorkspaceActiveLayerIdentifier_;
    }

    void setStageRefreshInFlight(bool value);
    void setPreserveViewportDuringTransition(bool value);
    // A seamless switch begins; `activeLayer` is kept across it.
    void beginSeamlessWorkspaceTransition(std::string activeLayer);
    // The destination was accepted: the connection and its message end; the
    // stage load it waits for goes on.
    void finishProjectConnection();

    // The refresh the transition waited for was applied: the seamless switch,
    // the refresh and the kept viewport end; a connection in flight does not.
    void finishStageRefresh();
    // Everything ends (a failed refresh).
    void end();
    // A scene that failed to open: the connection, its message, the stage
    // load and the viewport's switch end; a kept viewport and a seamless
    // switch stay for the restore that follows.
    void endSceneOpening();
    // Everything but the kept viewport ends (a sign-out: the viewport stays
    // as it is until a project opens again).
    void endForSignOut();
    // The one connection transition of a project or workspace operation
    // begins with `message`: the stage of the destination is awaited, and the
    // viewport either keeps its frame (`preserveViewport`) or shows its own
    // switch. False (nothing changed) while one runs.
    [[nodiscard]] bool beginProjectConnection(std::string message, bool preserveViewport);
    // The running connection's transition shows `message`: the destination's
    // stage is awaited, and the viewport keeps its frame as the connection
    // chose when it began.
    void showConnectionMessage(std::string message);
    // A seamless workspace switch ends or never began: the flag goes back
    // to `value` and the kept layer is dropped when it is false.
    void setSeamlessWorkspaceTransitionInFlight(bool value);
    // The connection, its message, its stage load and both viewport flags end.
    void clearConnectionTransition();
    // An accepted open: the connection ends and its stage reload begins.
    void finishConnectionAwaitingStage();

signals:
    void transitionStateChanged();

private:
    bool projectConnectionInFlight_ = false;
    bool stageRefreshInFlight_ = false;
    bool preserveViewportDuringTransition_ = false;
    bool viewportProjectTransitionInFlight_ = false;
    std::string projectTransitionMessage_;
    bool seamlessWorkspaceTransitionInFlight_ = false;
    std::optional<std::string> retainedWorkspaceActiveLayerIdentifier_;
};

}  // namespace tovel::editor
