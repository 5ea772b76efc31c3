#pragma once

// One journey's world: a scratch copy of a sample project served by the
// real tovel_project_server, and the real TovelUsdEditor hosted on it,
// shown on the X server the journey runs under (xvfb-run, no window
// manager), with the viewport backend the run names. The journey reaches
// the editor only as a person does, through XDisplay's input events, and
// judges what it can see (pictures of the screen), what it can read (the
// editor's accessibility tree, through its probe) and the project's files.
//
// Every wait waits on something happening (a line, a file, a picture that
// changes or settles) and gives up only at a generous cap, so a loaded
// machine makes a journey slower, never red. Every picture is kept in the
// journey's folder, which the run prints first and again on a failure.
//
// The environment the CTest entry sets: TOVEL_JOURNEY_BACKEND ("in-process"
// or "out-of-process"); TOVEL_JOURNEY_PICTURES, the folder of the run's
// pictures (its name is the test's own).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "apps/usd_editor/journeys/pictures.hpp"
#include "apps/usd_editor/journeys/probe_tree.hpp"
#include "apps/usd_editor/journeys/x_display.hpp"

namespace tovel::editor {
class ChildProcess;
}

namespace tovel::editor::journeys {

class EditorProcess;

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The caps: how long anything may take on a loaded machine before the
// journey calls it not happening.
inline constexpr Seconds kStartCap{180};
inline constexpr Seconds kChangeCap{30};

inline constexpr const char* kAllLayers = "Scenes/*.usda";

class JourneySession {
public:
    // `name` names the pictures' folder (with the backend and screen size).
    explicit JourneySession(const std::string& name, const std::string& sample = "Garden");
    ~JourneySession();
    JourneySession(const JourneySession&) = delete;
    JourneySession& operator=(const JourneySession&) = delete;

    // Starts the server and the editor and waits until the editor's
    // document is ready and its viewport shows a settled scene. Throws
    // std::runtime_error (with the editor's log) when that never happens.
    void start();

    bool inProcessViewport() const { return inProcess_; }
    XDisplay& x() { return *x_; }
    PictureFolder& pictures() { return pictures_; }
    const std::filesystem::path& project() const { return project_; }
    pid_t editorPid() const;
    // Waits for the editor to end by itself; its exit status, or nullopt at the cap.
    std::optional<int> waitForEditorExit(Seconds cap = kChangeCap);

    // The editor's accessibility tree now.
    ProbeTree probe();
    // Waits until the tree has a node `match` accepts; the tree then.
    ProbeTree waitForNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                          Seconds cap = kChangeCap);
    // Where a node the tree must have is; throws with the tree's outline.
    QRect rectOf(const std::function<bool(const ProbeNode&)>& match, const std::string& what);
    QRect viewportRect();
    QRect windowRect();

    // Waits until the viewport shows more than one colour (a scene, not a
    // cleared surface).
    void waitForScene(Seconds cap = kChangeCap);
    // Pictures of the viewport (its rectangle as the probe last gave it).
    QImage grabViewport();
    // The first picture that differs from `from` by more than `pixels`
    // pixels, and the time it took; nullopt at the cap.
    std::optional<std::pair<QImage, Seconds>> waitForViewportChange(const QImage& from, long pixels = 0,
                                                                     Seconds cap = kChangeCap);
    // A picture of the scene (see waitForScene) that stays the same over
    // several grabs in a row.
    QImage settledViewport(Seconds cap = kChangeCap);
    // Waits until the viewport shows a picture within `pixels` pixels that
    // differ by more than `tolerance` from `target`; the last picture seen.
    std::pair<bool, QImage> waitForViewportLike(const QImage& target, long pixels, int tolerance = 0,
                                                Seconds cap = kChangeCap);

    // The project file `relative` (a layer, say) as it is on disk now;
    // kAllLayers reads every layer of Scenes/, one after the other, each
    // after a "# <file name>" line (an edit may land in any of them).
    std::string fileText(const std::string& relative) const;
    // Waits until `match` accepts the file's text; the text then.
    std::pair<bool, std::string> waitForFile(const std::string& relative,
                                             const std::function<bool(const std::string&)>& match,
                                             Seconds cap = kChangeCap);
    // The editor's standard output and error so far.
    std::string log() const;

    // CPU seconds the editor and every process it started have used.
    double cpuSeconds() const;

    // The hierarchy row of the prim at `path`, on the screen.
    QRect hierarchyRow(const std::string& path);
    // Selects a prim by clicking its hierarchy row; waits until the
    // inspector shows it.
    void selectInHierarchy(const std::string& path);
    // Ctrl-clicks the selected prim's row, which leaves nothing selected;
    // waits until the inspector is empty and, when the selection was
    // `drawn` (a gizmo, an outline; World, selected when a scene opens,
    // shows neither), until the viewport has redrawn.
    void deselectInHierarchy(const std::string& path, bool drawn = true);
    // Clicks into a named field, selects what it holds and types `text`
    // (no Return).
    void typeIntoField(const QString& accessibleName, const std::string& text);

private:
    void stop();

    std::string name_;
    std::string sample_;
    bool inProcess_ = true;
    QRect screen_;
    std::unique_ptr<XDisplay> x_;
    PictureFolder pictures_;
    std::filesystem::path scratch_;
    std::filesystem::path project_;
    std::filesystem::path probeFile_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<EditorProcess> editor_;
    unsigned long long probeSerial_ = 0;
    QRect viewport_;
};

// The backend and screen of this run as text ("in-process 1280x800").
std::string journeyRunLabel();

}  // namespace tovel::editor::journeys
