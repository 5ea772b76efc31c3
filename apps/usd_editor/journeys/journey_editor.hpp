#pragma once

// One real TovelUsdEditor of a journey: its process (standard output and
// error in one log file), its probe (the accessibility tree it writes on
// SIGUSR1) and its window's place on the screen, with the waits and
// pictures a journey takes of it. A journey may run two at once, each with
// its own probe and window.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "apps/usd_editor/journeys/probe_tree.hpp"
#include "apps/usd_editor/journeys/x_display.hpp"

namespace tovel::editor {
class ChildProcess;
}

namespace tovel::editor::journeys {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The stage refreshes an editor's log says it landed (it logs them with
// TOVEL_PROJECT_SWITCH_TIMING set), and whether one more than `before`
// landed, with its stage's document published after it.
std::size_t stageRefreshesIn(const std::string& log);
bool stageRefreshLandedAfter(const std::string& log, std::size_t before);
// Of those, the ones read as the changes since the stage the editor held,
// not as a whole stage.
std::size_t stageRefreshesReadAsChanges(const std::string& log);

// The caps: how long anything may take on a loaded machine before the
// journey calls it not happening.
inline constexpr Seconds kStartCap{180};
inline constexpr Seconds kChangeCap{30};

// What start-up waits for before the journey goes on.
enum class EditorReady {
    // The hierarchy lists the scene's prims and the viewport shows the scene,
    // settled.
    scene,
    // The window is on the screen and the probe answers (a start-up sheet,
    // say, with no scene).
    window,
};

struct EditorOptions {
    // The editor's arguments after the program. The session adds the
    // viewport backend of the run and the window's geometry.
    std::vector<std::string> arguments;
    // "NAME=value" entries on top of the journey's environment (one of the
    // same name is replaced).
    std::vector<std::string> environment;
    EditorReady ready = EditorReady::scene;
    // Where the window goes on the screen; empty fills the screen. Two
    // editors side by side take JourneySession::screenColumn(0) and (1).
    QRect window;
    // The folder the editor starts in (a person's working folder: local
    // mode keeps its projects under it); empty keeps the journey's own.
    std::filesystem::path workingDirectory;
};

class JourneyEditor {
public:
    // Starts the editor with `environment` (complete) and `arguments` (after
    // the program); its log and probe files go in `folder`.
    JourneyEditor(XDisplay& x, std::vector<std::string> arguments, std::vector<std::string> environment,
                  const std::filesystem::path& folder, const std::filesystem::path& workingDirectory = {});
    ~JourneyEditor();
    JourneyEditor(const JourneyEditor&) = delete;
    JourneyEditor& operator=(const JourneyEditor&) = delete;

    // Waits for what `ready` names; throws std::runtime_error with the log
    // when it never comes.
    void waitUntilReady(EditorReady ready);

    pid_t pid() const;
    bool running();
    // Waits for the editor to end by itself; its exit status, or nullopt at the cap.
    std::optional<int> waitForExit(Seconds cap = kChangeCap);
    // SIGTERM (the editor tears its viewport and helpers down on it), SIGKILL
    // when it is still there after a long grace.
    void stop();

    // The accessibility tree now.
    ProbeTree probe();
    // Waits until `holds` is true of the whole tree; the tree then. Throws
    // with `failure` and the tree's outline when it never is.
    ProbeTree waitForTree(const std::function<bool(const ProbeTree&)>& holds, const std::string& failure,
                          Seconds cap = kChangeCap);
    // Waits until the tree has a node `match` accepts (on the screen); the tree then.
    ProbeTree waitForNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                          Seconds cap = kChangeCap);
    // Waits until no node `match` accepts is in the tree, on the screen or
    // scrolled away; the tree then.
    ProbeTree waitForNoNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                            Seconds cap = kChangeCap);
    // Where a node the tree must have is; throws with the tree's outline.
    QRect rectOf(const std::function<bool(const ProbeNode&)>& match, const std::string& what);
    QRect viewportRect();
    QRect windowRect();

    // Waits until the viewport shows more than one colour (a scene, not a
    // cleared surface) with no start-up sheet over it.
    void waitForScene(Seconds cap = kChangeCap);
    // Whether the viewport shows the scene (as waitForScene means it) by a
    // picture taken now, `tree` being a probe just made: the sheet must be
    // gone from it.
    bool sceneShownAfter(const ProbeTree& tree);
    // Pictures of the viewport (its rectangle as the probe last gave it).
    QImage grabViewport();
    // The first picture that differs from `from` by more than `pixels`
    // pixels, and the time it took counted from `since` (the call, when
    // not given); nullopt at the cap.
    std::optional<std::pair<QImage, Seconds>> waitForViewportChange(const QImage& from, long pixels = 0,
                                                                     Seconds cap = kChangeCap,
                                                                     std::optional<Clock::time_point> since = {});
    // What one change did to the viewport: its first changed picture and
    // the picture it ended on, each with the time counted from `since` to
    // the grab that first showed it.
    struct ViewportChange {
        QImage first;
        Seconds firstSeen{};
        QImage final;
        Seconds finalSeen{};
    };
    // Waits for the viewport to change from `from` and then to hold still
    // (the same picture for the settle span); nullopt when either does not
    // happen within `cap`. A change may take several frames to draw (a
    // handle first, the object eased after it): the final picture is the
    // one a person is left looking at.
    std::optional<ViewportChange> waitForViewportToSettle(const QImage& from, Clock::time_point since,
                                                          Seconds cap = kChangeCap);
    // A picture of the scene (see waitForScene) that stays the same over
    // several grabs in a row. Throws std::runtime_error (how long it waited,
    // how often the picture changed meanwhile, the log) when none does
    // within `cap`.
    QImage settledViewport(Seconds cap = kChangeCap);
    // Waits until the viewport shows a picture within `pixels` pixels that
    // differ by more than `tolerance` from `target`; the last picture seen.
    std::pair<bool, QImage> waitForViewportLike(const QImage& target, long pixels, int tolerance = 0,
                                                Seconds cap = kChangeCap);
    // The first picture for which `holds` is true; throws std::runtime_error
    // naming `what` (and the log) when none is within `cap`. For a state the
    // picture passes through on its way, where a still picture is not yet
    // the end of it (an edit that arrives in several replies).
    QImage waitForViewportWhere(const std::function<bool(const QImage&)>& holds, const std::string& what,
                                Seconds cap = kChangeCap);
    // A picture of the editor's window.
    QImage grabWindow();
    // How many frames the viewport has shown so far, as the editor counts
    // them (its probe reads the viewport widget's count).
    long long viewportFramesShown();

    // The hierarchy row of the prim at `path`, on the screen.
    QRect hierarchyRow(const std::string& path);
    // Selects a prim by clicking its hierarchy row; waits until the
    // inspector shows it.
    void selectInHierarchy(const std::string& path);
    // Ctrl-clicks the selected prim's row, which leaves nothing selected;
    // waits until the inspector is empty with no hierarchy row selected (or,
    // for a prim other than World, until World alone is selected, which is
    // what the editor's next index rebuild makes of an empty selection) and,
    // when the selection was `drawn` (a gizmo, an outline; World, selected
    // when a scene opens, shows neither), until the viewport has redrawn.
    void deselectInHierarchy(const std::string& path, bool drawn = true);
    // Chooses `kind` ("Cube", "Sphere", ...) from the hierarchy's Add prim
    // menu, as a person does: two clicks.
    void addPrim(const QString& kind);
    // Clicks into a named field, selects what it holds and types `text`
    // (no Return).
    void typeIntoField(const QString& accessibleName, const std::string& text);

    // Standard output and error so far.
    std::string log() const;
    const std::filesystem::path& logFile() const { return logFile_; }
    // CPU seconds the editor and every process it started have used.
    double cpuSeconds() const;

private:
    // How a wait for the viewport to hold still ended: the picture it last
    // showed, when a grab first showed it, how often it changed meanwhile.
    struct Stillness {
        QImage last;
        Clock::time_point since;
        long changes = 0;
        bool held = false;
    };
    // Grabs every `interval` from `last` (first shown at `since`) until one
    // picture stays for kSettleGrabs grabs in a row over kSettleSpan and
    // `accept` takes it, or until `deadline`.
    Stillness holdStill(QImage last, Clock::time_point since, std::chrono::milliseconds interval,
                        Clock::time_point deadline, const std::function<bool(const QImage&)>& accept);

    XDisplay& x_;
    std::filesystem::path logFile_;
    std::filesystem::path probeFile_;
    std::unique_ptr<ChildProcess> process_;
    unsigned long long probeSerial_ = 0;
    QRect viewport_;
};

}  // namespace tovel::editor::journeys
