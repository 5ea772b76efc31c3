#pragma once

// One journey's world: real tovel_project_servers over scratch copies of
// samples, and real TovelUsdEditors on them, shown on the X server the
// journey runs under (xvfb-run, no window manager), with the viewport
// backend the run names. The journey reaches an editor only as a person
// does, through XDisplay's input events (and the clipboard), and judges
// what it can see (pictures of the screen), what it can read (an editor's
// accessibility tree, through its probe) and the project's files.
//
// The usual journey calls start(): a copy of the sample served as one
// project, one editor hosted on it, filling the screen, waited for until its
// scene shows. Others build their world from the pieces: startServer() (one
// project, a projects root, on an address chosen beforehand; several at
// once) and startEditor() (arguments, environment, what to wait for, where
// the window goes; two at once, side by side).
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

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "apps/usd_editor/journeys/journey_editor.hpp"
#include "apps/usd_editor/journeys/journey_server.hpp"
#include "apps/usd_editor/journeys/pictures.hpp"
#include "apps/usd_editor/journeys/probe_tree.hpp"
#include "apps/usd_editor/journeys/x_clipboard.hpp"
#include "apps/usd_editor/journeys/x_display.hpp"

namespace tovel::editor::journeys {

inline constexpr const char* kAllLayers = "Scenes/*.usda";
inline constexpr const char* kMainScene = "Scenes/Main.usda";

class JourneySession {
public:
    // `name` names the pictures' folder (with the backend and screen size);
    // `sample` is what start() serves.
    explicit JourneySession(const std::string& name, const std::string& sample = "Garden");
    ~JourneySession();
    JourneySession(const JourneySession&) = delete;
    JourneySession& operator=(const JourneySession&) = delete;

    // The usual world: the sample's copy served as one project and an editor
    // hosted on it, filling the screen; waits until the editor's document is
    // ready and its viewport shows a settled scene. Throws std::runtime_error
    // (with the editor's log) when that never happens.
    void start();
    // The same, with `prepare` given the project's folder after the sample
    // is copied and before anything opens it: the project as its person
    // left it (a file more, a layer changed).
    void start(const std::function<void(const std::filesystem::path& project)>& prepare);

    // A server more (the first is server(0)), each with folders of its own.
    JourneyServer& startServer(const ServerOptions& options = {});
    JourneyServer& server(int index = 0);
    // The arguments that open `scene` of the server's one project hosted on it.
    std::vector<std::string> hostedArguments(const JourneyServer& server, const std::string& scene = kMainScene) const;
    // An editor more (the first is editor(0)), with the run's viewport
    // backend, waited for as `options.ready` says.
    JourneyEditor& startEditor(const EditorOptions& options = {});
    JourneyEditor& editor(int index = 0);
    // Column `index` of `columns` equal columns of the screen: where two
    // editors go side by side (a journey with two asks for a screen wide
    // enough, 2560x800 say).
    QRect screenColumn(int index, int columns = 2) const;
    // An editor more, hosted on `server`'s one project, its window in
    // screenColumn(index, columns), waited for until its scene shows.
    JourneyEditor& startHostedEditorInColumn(const JourneyServer& server, int index, int columns = 2);
    // The X CLIPBOARD holds `text` from now on, as if another program had
    // copied it; returns once the X server names the new owner.
    void setClipboardText(const std::string& text);
    // Starts the editor program once more with `link` as its one argument,
    // as a browser following a link does: that start hands the link to the
    // running editor and ends. Throws std::runtime_error when it does not.
    void openLinkFromOutside(const std::string& link);
    // The journey's scratch folder (removed at its end).
    const std::filesystem::path& scratch() const { return scratch_; }

    bool inProcessViewport() const { return inProcess_; }
    XDisplay& x() { return *x_; }
    PictureFolder& pictures() { return pictures_; }
    // The first server's one project.
    const std::filesystem::path& project() { return server().project(); }

    // The project file `relative` (a layer, say) of the first server's
    // project as it is on disk now; kAllLayers reads every layer of Scenes/,
    // one after the other, each after a "# <file name>" line (an edit may
    // land in any of them).
    std::string fileText(const std::string& relative);
    // Waits until `match` accepts the file's text; the text then.
    std::pair<bool, std::string> waitForFile(const std::string& relative,
                                             const std::function<bool(const std::string&)>& match,
                                             Seconds cap = kChangeCap);
    // The same for any file (one of a projects root's packages, say).
    std::pair<bool, std::string> waitForFileAt(const std::filesystem::path& file,
                                               const std::function<bool(const std::string&)>& match,
                                               Seconds cap = kChangeCap);

    // The first editor's helpers (see JourneyEditor).
    pid_t editorPid() { return editor().pid(); }
    std::optional<int> waitForEditorExit(Seconds cap = kChangeCap) { return editor().waitForExit(cap); }
    ProbeTree probe() { return editor().probe(); }
    ProbeTree waitForNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                          Seconds cap = kChangeCap) {
        return editor().waitForNode(match, what, cap);
    }
    ProbeTree waitForNoNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                            Seconds cap = kChangeCap) {
        return editor().waitForNoNode(match, what, cap);
    }
    QRect rectOf(const std::function<bool(const ProbeNode&)>& match, const std::string& what) {
        return editor().rectOf(match, what);
    }
    QRect viewportRect() { return editor().viewportRect(); }
    QRect windowRect() { return editor().windowRect(); }
    // Waits for the status line to say `containing` (within its text).
    ProbeTree waitForStatus(const std::string& containing, Seconds cap = kChangeCap);
    void waitForScene(Seconds cap = kChangeCap) { editor().waitForScene(cap); }
    QImage grabViewport() { return editor().grabViewport(); }
    std::optional<std::pair<QImage, Seconds>> waitForViewportChange(const QImage& from, long pixels = 0,
                                                                     Seconds cap = kChangeCap,
                                                                     std::optional<Clock::time_point> since = {}) {
        return editor().waitForViewportChange(from, pixels, cap, since);
    }
    std::optional<JourneyEditor::ViewportChange> waitForViewportToSettle(const QImage& from, Clock::time_point since,
                                                                         Seconds cap = kChangeCap) {
        return editor().waitForViewportToSettle(from, since, cap);
    }
    QImage settledViewport(Seconds cap = kChangeCap) { return editor().settledViewport(cap); }
    std::pair<bool, QImage> waitForViewportLike(const QImage& target, long pixels, int tolerance = 0,
                                                Seconds cap = kChangeCap) {
        return editor().waitForViewportLike(target, pixels, tolerance, cap);
    }
    QImage waitForViewportWhere(const std::function<bool(const QImage&)>& holds, const std::string& what,
                                Seconds cap = kChangeCap) {
        return editor().waitForViewportWhere(holds, what, cap);
    }
    long long viewportFramesShown() { return editor().viewportFramesShown(); }
    // Leaves the first editor as a person leaves it alone: nothing selected,
    // the pointer resting outside the viewport; the settled picture then.
    QImage leaveAlone();
    std::string log() { return editor().log(); }
    double cpuSeconds() { return editor().cpuSeconds(); }
    QRect hierarchyRow(const std::string& path) { return editor().hierarchyRow(path); }
    void selectInHierarchy(const std::string& path) { editor().selectInHierarchy(path); }
    void deselectInHierarchy(const std::string& path, bool drawn = true) { editor().deselectInHierarchy(path, drawn); }
    void addPrim(const QString& kind) { editor().addPrim(kind); }
    void typeIntoField(const QString& accessibleName, const std::string& text) {
        editor().typeIntoField(accessibleName, text);
    }
    // Chooses `item` of the first editor's menu-bar menu `title` with two clicks.
    void chooseMenuItem(const QString& title, const QString& item);
    // Chooses `item` from the context menu of the first editor's hierarchy
    // row of `path`: a right-click on the row, a click on the item.
    void chooseRowMenuItem(const std::string& path, const QString& item);
    // With the project sheet listing projects: waits for the row naming
    // `project`, keeps a picture of the list ("project-list") and clicks
    // that row's Open button. Throws std::runtime_error (with the tree)
    // when the row has no Open button.
    void openListedProject(const QString& project);
    // On the project sheet's creation page: types `name` over the proposed
    // one (a picture "name-typed" of it) and clicks Create.
    void createProjectNamed(const std::string& name);

private:
    void keepWhatFailed();

    std::string name_;
    std::string sample_;
    bool inProcess_ = true;
    QRect screen_;
    std::unique_ptr<XDisplay> x_;
    PictureFolder pictures_;
    std::filesystem::path scratch_;
    std::vector<std::unique_ptr<JourneyServer>> servers_;
    std::vector<std::unique_ptr<JourneyEditor>> editors_;
    std::unique_ptr<XClipboard> clipboard_;
};

// The backend and screen of this run as text ("in-process 1280x800").
std::string journeyRunLabel();

}  // namespace tovel::editor::journeys
