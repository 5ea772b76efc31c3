/*
 * Runs a journey's servers and editors out of one scratch folder and drives them with pointer and
 * keyboard input on an X display. Starting a journey copies a sample into a server and launches an
 * editor pointed at it. The menu, project list and field helpers then look targets up in the
 * editor's accessibility tree and click the centre of the rectangle found there, while waits poll
 * that tree or the project's files up to a cap. The session owns editors, servers and clipboard,
 * and its destructor saves the evidence before it removes the scratch folder.
 */
#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor::journeys {
namespace {

namespace fs = std::filesystem;

// A variable that is set but empty counts as unset, so NAME= in a calling script still gives the
// fallback.
std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// gtest has no current test outside a running test body or fixture, hence the plain fallback.
// Otherwise the result reads like Suite.Name.
std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : std::string("journey");
}

std::string backendName() { return environmentOr("TOVEL_JOURNEY_BACKEND", "in-process"); }

// Cuts at the first '=', so "A=b=c" gives "A". An entry without '=' comes back whole, because
// substr accepts npos as its length.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The environment every editor of a journey starts with: the journey's own
// display, no inherited picture, probe or sign-in switches, one render
// quality, and settings and a link socket of the journey's own (journeys
// running side by side never hand each other links).
std::vector<std::string> editorEnvironment(const fs::path& scratch) {
    std::vector<std::string> environment;
    for (std::string& entry : childEnvironment("")) {
        // rfind with position 0 is a starts-with test. The '=' at the end of most prefixes keeps a
        // longer name that merely begins the same, while TOVEL_EDITOR_ has none and so drops that
        // whole family of variables.
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("TOVEL_EDITOR_", 0) == 0 ||
            entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_CACHE_HOME=", 0) == 0 ||
            entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("TOVEL_RENDER_QUALITY_LEVEL=", 0) == 0) {
            continue;
        }
        environment.push_back(std::move(entry));
    }
    environment.push_back("QT_QPA_PLATFORM=xcb");
    // One render quality throughout: the renderer would otherwise lower it
    // as frame times grow on a loaded machine, and a picture drawn after
    // that would differ from one drawn before in every pixel.
    environment.push_back("TOVEL_RENDER_QUALITY_LEVEL=2");
    // These three depend on the scratch folder alone, so every editor of one session gets the same
    // settings, cache and runtime folder. openLinkFromOutside relies on that: its short-lived
    // editor has to look for the link socket where the running one put it.
    environment.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (scratch / "cache").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (scratch / "runtime").string());
    return environment;
}

}  // namespace

// Gives text such as "in-process 1920x1080". The display opened to measure the screen closes again
// when the lambda returns, and the session opens one of its own.
std::string journeyRunLabel() {
    // The screen is asked once; the backend is read each time (a benchmark
    // runs both in one program).
    static const std::string screenText = [] {
        XDisplay display;
        const QRect screen = display.screen();
        return std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    }();
    return backendName() + " " + screenText;
}

// The picture folder's name reads the screen size through x_, so x_ has to be initialised first;
// the order of declaration in the class decides that, not the order written here. A journey "move"
// on a 1920x1080 screen gets "move-in-process-1920x1080", which keeps runs with another backend or
// screen size apart.
JourneySession::JourneySession(const std::string& name, const std::string& sample)
    : name_(name),
      sample_(sample),
      inProcess_(backendName() == "in-process"),
      x_(std::make_unique<XDisplay>()),
      pictures_(fs::path(environmentOr("TOVEL_JOURNEY_PICTURES", (fs::temp_directory_path() / "journeys").string())) /
                (name + "-" + backendName() + "-" + std::to_string(x_->screen().width()) + "x" +
                 std::to_string(x_->screen().height()))) {
    screen_ = x_->screen();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tovel-journey-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch folder");
    scratch_ = pattern;
    // The editors' link socket lives here; only the user may enter it.
    fs::create_directory(scratch_ / "runtime");
    fs::permissions(scratch_ / "runtime", fs::perms::owner_all);
    std::cout << "journey " << currentTestName() << " (" << journeyRunLabel() << "): pictures in "
              << pictures_.path().string() << std::endl;
}

// The order matters. Failure evidence needs live editors and the servers' project folders, the
// logs lie in the scratch folder, and that folder goes last. Copying and removing use an
// error_code, because an exception leaving a destructor would end the whole test program.
JourneySession::~JourneySession() {
    // (An exception on its way out of the test is a failure gtest has not
    // recorded yet.)
    const bool failed = ::testing::Test::HasFailure() || std::uncaught_exceptions() > 0;
    if (failed) keepWhatFailed();
    clipboard_.reset();
    std::error_code ignored;
    // Each editor's whole log, once it has ended: editor.log, editor-2.log, ...
    for (std::size_t index = 0; index < editors_.size(); ++index) {
        editors_[index]->stop();
        const std::string name = index == 0 ? "editor.log" : "editor-" + std::to_string(index + 1) + ".log";
        fs::copy_file(editors_[index]->logFile(), pictures_.path() / name, fs::copy_options::overwrite_existing,
                      ignored);
    }
    // Editors go before the servers they are connected to, and while x_ still exists, since each
    // holds a reference to it.
    editors_.clear();
    servers_.clear();
    fs::remove_all(scratch_, ignored);
}

// Brings the editor to a neutral state for comparing pictures: nothing drawn for a selection, the
// pointer away from the middle of the viewport, and the image at rest. The false tells
// deselectInHierarchy not to wait for a redraw that World would not cause.
QImage JourneySession::leaveAlone() {
    // World is selected when a scene opens and draws neither gizmo nor outline.
    deselectInHierarchy("/World", false);
    // QRect's bottomRight is the last pixel inside the rectangle. For a 1920x1080 window at the
    // origin that is (1919, 1079), so the pointer ends at (1915, 1075), still within the window.
    x_->moveTo(windowRect().bottomRight() - QPoint(4, 4));
    // The scene may take a while to come back after the click on a loaded
    // machine.
    waitForScene();
    return settledViewport();
}

// Called from the destructor while the editors still run and the scratch folder still exists. The
// screen is grabbed first, before the probes and copies take their time.
void JourneySession::keepWhatFailed() {
    // What the screen showed at the end, beside the journey's own pictures.
    pictures_.save("at-failure", x_->grab(screen_));
    for (std::size_t index = 0; index < editors_.size(); ++index) {
        const std::string suffix = index == 0 ? "" : "-" + std::to_string(index + 1);
        // A probe is answered by the live process, so an editor that has already ended is passed
        // over; its log is still copied later.
        if (editors_[index]->running()) {
            try {
                std::ofstream(pictures_.path() / ("accessibility-at-failure" + suffix + ".txt"))
                    << editors_[index]->probe().outline();
            } catch (const std::exception&) {
                // The pictures still tell what was seen.
            }
        }
    }
    std::cout << "journey failed; its pictures: " << pictures_.path().string() << "\n"
              << "the editor's log: " << (pictures_.path() / "editor.log").string() << std::endl;
    // The projects' files as the journey left them.
    std::error_code ignored;
    for (std::size_t index = 0; index < servers_.size(); ++index) {
        const std::string suffix = index == 0 ? "" : "-" + std::to_string(index + 1);
        const fs::path& project = servers_[index]->project();
        // A server that serves just a projects root has no project folder of its own, so there is
        // nothing to copy for it.
        if (!project.empty()) {
            fs::copy(project / "Scenes", pictures_.path() / ("Scenes" + suffix), fs::copy_options::recursive, ignored);
        }
    }
}

// Folders count from 1 ("server-1", "server-2") while server() counts from 0. The list holds
// pointers, so a reference returned here stays valid when later servers make the vector grow.
JourneyServer& JourneySession::startServer(const ServerOptions& options) {
    const fs::path folder = scratch_ / ("server-" + std::to_string(servers_.size() + 1));
    servers_.push_back(std::make_unique<JourneyServer>(options, folder));
    return *servers_.back();
}

JourneyServer& JourneySession::server(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= servers_.size()) {
        throw std::runtime_error("the journey has no server " + std::to_string(index));
    }
    return *servers_[static_cast<std::size_t>(index)];
}

// The project id is read from project.json on disk, so the server passed in must serve one
// project, not just a root.
std::vector<std::string> JourneySession::hostedArguments(const JourneyServer& server, const std::string& scene) const {
    return {"--project-server-url", server.url(), "--project-id", server.projectId(), "--scene", scene,
            "--address", server.address()};
}

// Integer division drops the remainder. A 1920 pixel wide screen in two columns gives 960 each,
// the second starting at x 960; a width of 1921 also gives 960 and leaves the last pixel column
// uncovered.
QRect JourneySession::screenColumn(int index, int columns) const {
    const int width = screen_.width() / columns;
    return QRect(screen_.x() + index * width, screen_.y(), width, screen_.height());
}

JourneyEditor& JourneySession::startHostedEditorInColumn(const JourneyServer& server, int index, int columns) {
    EditorOptions options;
    options.arguments = hostedArguments(server);
    options.window = screenColumn(index, columns);
    return startEditor(options);
}

// Builds the environment and arguments, launches the editor and returns once it has reached
// options.ready. The returned reference stays valid when more editors start, as the list holds
// pointers.
JourneyEditor& JourneySession::startEditor(const EditorOptions& options) {
    std::vector<std::string> environment = editorEnvironment(scratch_);
    for (const std::string& extra : options.environment) {
        const std::string name = nameOf(extra);
        // The old entry is taken out before the new one is added, so each name given here occurs
        // once and the child cannot pick up the earlier value. If options.environment names a
        // variable twice, the later entry wins.
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&name](const std::string& entry) { return nameOf(entry) == name; }),
                          environment.end());
        environment.push_back(extra);
    }
    std::vector<std::string> arguments = options.arguments;
    // A default QRect has no width or height and counts as empty, which is how an unset window
    // comes to mean the whole screen.
    const QRect window = options.window.isEmpty() ? screen_ : options.window;
    // The geometry is in X's WIDTHxHEIGHT+X+Y form: the right half of a 1920x1080 screen becomes
    // "960x1080+960+0".
    arguments.insert(arguments.end(),
                     {"--viewport-backend", inProcess_ ? "in-process" : "out-of-process",
                      // No window manager places or sizes the window.
                      "-qwindowgeometry",
                      std::to_string(window.width()) + "x" + std::to_string(window.height()) + "+" +
                          std::to_string(window.x()) + "+" + std::to_string(window.y())});
    const std::size_t number = editors_.size() + 1;
    // The editor joins the list before the wait below. If it never becomes ready and the wait
    // throws, the destructor still finds it, stops it and saves its log.
    editors_.push_back(std::make_unique<JourneyEditor>(*x_, std::move(arguments), std::move(environment),
                                                       scratch_ / ("editor-" + std::to_string(number)),
                                                       options.workingDirectory));
    JourneyEditor& editor = *editors_.back();
    editor.waitUntilReady(options.ready);
    return editor;
}

JourneyEditor& JourneySession::editor(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= editors_.size()) {
        throw std::runtime_error("the journey has no editor " + std::to_string(index));
    }
    return *editors_[static_cast<std::size_t>(index)];
}

void JourneySession::setClipboardText(const std::string& text) {
    // Under X the owner of the clipboard hands out the text when another program pastes, so the
    // object is kept in the session and not made for this one call.
    if (!clipboard_) clipboard_ = std::make_unique<XClipboard>();
    clipboard_->setText(text);
}

// Acts as the desktop does when a link is opened: starts a second editor process with the link as
// its one argument. That process is expected to pass the link to the running editor and end with
// status 0; still running at the cap, or any other status, is an error.
void JourneySession::openLinkFromOutside(const std::string& link) {
    SpawnRequest request;
    request.program = TOVEL_JOURNEY_EDITOR;
    request.arguments = {link};
    request.environment = editorEnvironment(scratch_);
    request.pipeInput = false;
    const std::unique_ptr<ChildProcess> start = ChildProcess::spawn(request);
    // kChangeCap counts seconds as a double, and a conversion to whole milliseconds can lose a
    // fraction, so it has to be explicit: 30 s becomes 30000 ms.
    if (!start->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(kChangeCap))) {
        start->stop();
        throw std::runtime_error("the editor started with " + link + " did not hand it over and end");
    }
    if (const int status = start->wait(); status != 0) {
        throw std::runtime_error("the editor started with " + link + " ended with " + std::to_string(status) + ": " +
                                 start->standardError());
    }
}

// The braces make an empty std::function, which the overload tests before calling.
void JourneySession::start() { start({}); }

void JourneySession::start(const std::function<void(const std::filesystem::path& project)>& prepare) {
    const JourneyServer& served = startServer(ServerOptions{sample_, {}, "127.0.0.1:0"});
    // Runs after the sample has been copied and the server listens, but before the editor starts,
    // so files changed here are on disk before the editor first asks for the project.
    if (prepare) prepare(served.project());
    EditorOptions options;
    options.arguments = hostedArguments(served);
    // The default ready state is the scene, so the picture and the tree saved next show a loaded,
    // settled editor.
    startEditor(options);
    pictures_.save("started", x_->grab(screen_));
    std::ofstream(pictures_.path() / "accessibility-at-start.txt") << probe().outline();
}

ProbeTree JourneySession::waitForStatus(const std::string& containing, Seconds cap) {
    // The window's rectangle is read once, before the wait, and used for every tree after it; the
    // window is not expected to move meanwhile.
    const QRect window = windowRect();
    return waitForNode(
        [&](const ProbeNode& node) {
            return isStatusLine(node, window) && node.name.toStdString().find(containing) != std::string::npos;
        },
        "the status \"" + containing + "\"", cap);
}

// Reads one file of the first server's project, or, for kAllLayers, joins every .usda file under
// Scenes, each below a "# name" line that tells which layer the text came from.
std::string JourneySession::fileText(const std::string& relative) {
    const fs::path& project = server().project();
    if (relative != kAllLayers) return readWhole(project / relative);
    std::vector<fs::path> layers;
    for (const auto& entry : fs::recursive_directory_iterator(project / "Scenes")) {
        if (entry.path().extension() == ".usda") layers.push_back(entry.path());
    }
    // Directory iteration has no defined order. Sorting makes two readings of unchanged files
    // equal, so callers can compare them as strings.
    std::sort(layers.begin(), layers.end());
    std::string text;
    for (const fs::path& layer : layers) text += "# " + layer.filename().string() + "\n" + readWhole(layer);
    return text;
}

void JourneySession::chooseMenuItem(const QString& title, const QString& item) {
    x_->click(rectOf([&title](const ProbeNode& node) { return node.name == title && node.className == "QAction"; },
                     "the " + title.toStdString() + " menu title")
                  .center());
    // The click on the title opens the menu some time later, so the item is waited for, and must
    // be enabled, before anything is clicked.
    const ProbeTree open = waitForNode(
        [&item](const ProbeNode& node) { return isItem(node) && node.name == item && !node.disabled; },
        "the menu item " + item.toStdString());
    // Searched in the tree the wait returned, which holds a node of this name, so the result of
    // find can be used without a null test.
    x_->click(open.find([&item](const ProbeNode& node) { return isItem(node) && node.name == item; })->rect.center());
}

void JourneySession::chooseRowMenuItem(const std::string& path, const QString& item) {
    x_->click(hierarchyRow(path).center(), Button::right);
    const QRect entry =
        rectOf([&item](const ProbeNode& node) { return isItem(node) && node.name == item && !node.disabled; },
               "the row menu item " + item.toStdString());
    x_->click(entry.center());
}

// The tree is searched by position, as the name label and the button are matched through the row's
// rectangle: the row is the one containing the label's centre, and the button the one whose centre
// lies in that row. With several projects listed this picks the button beside the right name.
void JourneySession::openListedProject(const QString& project) {
    const auto label = [&project](const ProbeNode& node) { return node.name == project && node.className == "QLabel"; };
    const ProbeTree listed = waitForNode(label, project.toStdString() + " listed");
    pictures_.save("project-list", x_->grab(windowRect()));
    // The row holding the name, and the Open button on that same line.
    const QRect name = listed.find(label)->rect;
    const ProbeNode* row = listed.find(
        [&name](const ProbeNode& node) { return node.object == "row" && node.rect.contains(name.center()); });
    // The capture reads row->rect, and it is evaluated just in the branch where row is not null. A
    // missing row and a missing or disabled button thus both end in the error below.
    const ProbeNode* open = row == nullptr ? nullptr : listed.find([line = row->rect](const ProbeNode& node) {
        return node.object == "primary" && !node.disabled && line.contains(node.rect.center());
    });
    if (open == nullptr) {
        throw std::runtime_error("no Open button on the row of " + project.toStdString() + ":\n" + listed.outline());
    }
    x_->click(open->rect.center());
}

void JourneySession::createProjectNamed(const std::string& name) {
    x_->click(rectOf([](const ProbeNode& node) { return node.object == "newProjectName"; }, "the name field").center());
    // Key presses go to whatever has the focus, so typing before the field has it could send the
    // first letters elsewhere.
    waitForNode([](const ProbeNode& node) { return node.object == "newProjectName" && node.focus; },
                "the name field focused");
    x_->key("a", Modifiers{true, false, false});
    x_->type(name);
    pictures_.save("name-typed", x_->grab(windowRect()));
    // Asks for an enabled button, so a name the form does not accept shows up as an error here and
    // not as a click without effect.
    x_->click(rectOf([](const ProbeNode& node) { return node.object == "createProjectButton" && !node.disabled; },
                     "the Create button")
                  .center());
}

namespace {

// Reads before it looks at the clock, so even a cap of zero gets one reading. At the cap it
// returns the last text with false, letting the caller show what was there instead. The call can
// overrun the cap by about one 20 ms pause and one reading.
std::pair<bool, std::string> waitForText(const std::function<std::string()>& read,
                                         const std::function<bool(const std::string&)>& match, Seconds cap) {
    const auto deadline = Clock::now() + cap;
    std::string text = read();
    while (!match(text)) {
        if (Clock::now() > deadline) return {false, text};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = read();
    }
    return {true, text};
}

}  // namespace

std::pair<bool, std::string> JourneySession::waitForFile(const std::string& relative,
                                                         const std::function<bool(const std::string&)>& match,
                                                         Seconds cap) {
    // fileText runs anew for each reading, so with kAllLayers a layer file created during the wait
    // is included as well.
    return waitForText([this, &relative] { return fileText(relative); }, match, cap);
}

// Takes a path as it stands, for files outside the first server's project, where waitForFile does
// not reach.
std::pair<bool, std::string> JourneySession::waitForFileAt(const fs::path& file,
                                                           const std::function<bool(const std::string&)>& match,
                                                           Seconds cap) {
    return waitForText([&file] { return readWhole(file); }, match, cap);
}

}  // namespace tovel::editor::journeys
