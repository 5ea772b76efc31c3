#include "apps/usd_editor/journeys/journey_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "apps/usd_editor/model/tests/project_server_process.hpp"

extern char** environ;

namespace tovel::editor::journeys {
namespace {

namespace fs = std::filesystem;

// Between two looks at the screen or a file: short, so a change is seen
// within a frame or two, and never a delay the journey relies on.
constexpr std::chrono::milliseconds kPollInterval{8};
// A picture counts as settled when this many grabs in a row, spanning at
// least kSettleSpan, show the same pixels.
constexpr int kSettleGrabs = 6;
constexpr std::chrono::milliseconds kSettleSpan{300};

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string projectIdOf(const fs::path& project) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(readWhole(project / "project.json")));
    return document.object()["id"].toString().toStdString();
}

// utime + stime of one process (all its threads), in seconds.
double processCpuSeconds(pid_t pid) {
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3..13 come before utime (14) and stime (15).
    for (int index = 3; index <= 13 && fields >> field; ++index) {
    }
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t parentOf(pid_t pid) {
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

// The process and every live descendant.
std::vector<pid_t> processTree(pid_t root) {
    std::vector<pid_t> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        all.push_back(static_cast<pid_t>(std::stol(name)));
    }
    std::set<pid_t> tree{root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const pid_t pid : all) {
            if (!tree.count(pid) && tree.count(parentOf(pid))) grew = tree.insert(pid).second;
        }
    }
    return {tree.begin(), tree.end()};
}

// More than one colour: a scene, not a cleared surface.
bool showsScene(const QImage& picture) {
    if (picture.isNull()) return false;
    QImage fill(picture.size(), QImage::Format_RGB32);
    fill.fill(picture.pixel(0, 0));
    return differingPixels(picture, fill, 8) > picture.width() * picture.height() / 20;
}

std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : std::string("journey");
}

}  // namespace

std::string journeyRunLabel() {
    XDisplay display;
    const QRect screen = display.screen();
    return environmentOr("TOVEL_JOURNEY_BACKEND", "in-process") + " " + std::to_string(screen.width()) + "x" +
           std::to_string(screen.height());
}

// The editor runs with its standard output and error in one log file in the
// scratch folder, which the journey reads whole: no pipe to keep drained,
// and the whole log to show when something goes wrong.
class EditorProcess {
public:
    EditorProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  const fs::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        const int status = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (status != 0) throw std::runtime_error("cannot start " + arguments[0]);
    }
    ~EditorProcess() { stop(); }
    pid_t pid() const { return pid_; }
    std::optional<int> exitStatus() const { return exited_ ? std::optional<int>(exitStatus_) : std::nullopt; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            exited_ = true;
            pid_ = -1;
            return false;
        }
        return true;
    }
    // SIGTERM (the editor tears down its viewport and helpers on it), then
    // SIGKILL at the cap; always reaped.
    void stop() {
        if (!running()) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (running() && Clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
        if (running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int exitStatus_ = 0;
    bool exited_ = false;
};

JourneySession::JourneySession(const std::string& name, const std::string& sample)
    : name_(name),
      sample_(sample),
      inProcess_(environmentOr("TOVEL_JOURNEY_BACKEND", "in-process") == "in-process"),
      x_(std::make_unique<XDisplay>()),
      pictures_(fs::path(environmentOr("TOVEL_JOURNEY_PICTURES", (fs::temp_directory_path() / "journeys").string())) /
                (name + "-" + (inProcess_ ? "in-process" : "out-of-process") + "-" +
                 std::to_string(x_->screen().width()) + "x" + std::to_string(x_->screen().height()))) {
    screen_ = x_->screen();
    char pattern[] = "/tmp/tovel-journey-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch folder");
    scratch_ = pattern;
    std::cout << "journey " << currentTestName() << " (" << journeyRunLabel() << "): pictures in "
              << pictures_.path().string() << std::endl;
}

JourneySession::~JourneySession() {
    // (An exception on its way out of the test is a failure gtest has not
    // recorded yet.)
    const bool failed = ::testing::Test::HasFailure() || std::uncaught_exceptions() > 0;
    if (failed) {
        // What the window showed at the end, beside the journey's own pictures.
        pictures_.save("at-failure", x_->grab(screen_));
        if (editor_ && editor_->running()) {
            try {
                std::ofstream(pictures_.path() / "accessibility-at-failure.txt") << probe().outline();
            } catch (const std::exception&) {
                // The pictures still tell what was seen.
            }
        }
        std::cout << "journey failed; its pictures: " << pictures_.path().string() << "\n"
                  << "the editor's log: " << (pictures_.path() / "editor.log").string() << std::endl;
    }
    stop();
    std::error_code ignored;
    // The project's files as the journey left them.
    if (failed && !project_.empty()) {
        fs::copy(project_ / "Scenes", pictures_.path() / "Scenes", fs::copy_options::recursive, ignored);
    }
    fs::copy_file(scratch_ / "editor.log", pictures_.path() / "editor.log", fs::copy_options::overwrite_existing,
                  ignored);
    fs::remove_all(scratch_, ignored);
}

void JourneySession::stop() {
    editor_.reset();
    if (server_) {
        server_->stop();
        server_.reset();
    }
}

pid_t JourneySession::editorPid() const { return editor_ ? editor_->pid() : -1; }

std::optional<int> JourneySession::waitForEditorExit(Seconds cap) {
    const auto deadline = Clock::now() + cap;
    while (editor_->running()) {
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
    return editor_->exitStatus();
}

void JourneySession::start() {
    project_ = scratch_ / (sample_ + ".tovelproject");
    fs::copy(fs::path(TOVEL_JOURNEY_SAMPLES) / (sample_ + ".tovelproject"), project_,
             fs::copy_options::recursive);
    std::error_code ignored;
    fs::remove_all(project_ / ".derived", ignored);
    RunningProjectServer server = startProjectServer(TOVEL_JOURNEY_PROJECT_SERVER, project_, scratch_);
    server_ = std::move(server.process);
    if (server.address.empty()) throw std::runtime_error("tovel_project_server did not start: " + server_->standardError());
    const std::string address = server.address;

    probeFile_ = scratch_ / "probe.json";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The journey's own display and no inherited picture or probe switches.
        if (text.rfind("QT_QPA_PLATFORM=", 0) == 0 || text.rfind("TOVEL_EDITOR_", 0) == 0 ||
            text.rfind("XDG_CONFIG_HOME=", 0) == 0 || text.rfind("XDG_CACHE_HOME=", 0) == 0 ||
            text.rfind("TOVEL_AUTH_TOKEN=", 0) == 0 || text.rfind("TOVEL_RENDER_QUALITY_LEVEL=", 0) == 0) {
            continue;
        }
        environment.push_back(text);
    }
    environment.push_back("QT_QPA_PLATFORM=xcb");
    // One render quality throughout: the renderer would otherwise lower it
    // as frame times grow on a loaded machine, and a picture drawn after
    // that would differ from one drawn before in every pixel.
    environment.push_back("TOVEL_RENDER_QUALITY_LEVEL=2");
    environment.push_back("TOVEL_EDITOR_PROBE=" + probeFile_.string());
    environment.push_back("XDG_CONFIG_HOME=" + (scratch_ / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (scratch_ / "cache").string());
    const std::string size = std::to_string(screen_.width()) + "x" + std::to_string(screen_.height()) + "+0+0";
    const std::vector<std::string> arguments = {
        TOVEL_JOURNEY_EDITOR, "--project-server-url", "http://" + address, "--project-id", projectIdOf(project_),
        "--scene", "Scenes/Main.usda", "--address", address, "--viewport-backend",
        inProcess_ ? "in-process" : "out-of-process",
        // The window fills the screen: no window manager places or sizes it.
        "-qwindowgeometry", size};
    editor_ = std::make_unique<EditorProcess>(arguments, environment, scratch_ / "editor.log");

    // Ready for a person: the hierarchy lists the scene's prims.
    waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "World"; },
                "the scene's prims in the hierarchy", kStartCap);
    // The viewport shows the scene: a picture with more in it than one
    // colour, which then holds still for a good while (textures and
    // shadows arrive after the first frame).
    const auto deadline = Clock::now() + kStartCap;
    viewportRect();
    waitForScene(kStartCap);
    QImage last = settledViewport(kStartCap);
    for (auto quietSince = Clock::now(); Clock::now() - quietSince < std::chrono::seconds(2);) {
        if (Clock::now() > deadline) break;
        const QImage now = settledViewport(kStartCap);
        if (differingPixels(now, last) != 0) {
            last = now;
            quietSince = Clock::now();
        }
    }
    pictures_.save("started", x_->grab(screen_));
    std::ofstream(pictures_.path() / "accessibility-at-start.txt") << probe().outline();
}

void JourneySession::waitForScene(Seconds cap) {
    const auto deadline = Clock::now() + cap;
    for (;;) {
        if (showsScene(grabViewport())) return;
        if (Clock::now() > deadline) throw std::runtime_error("the viewport never showed the scene; log:\n" + log());
        std::this_thread::sleep_for(kPollInterval);
    }
}

ProbeTree JourneySession::probe() {
    if (!editor_ || !editor_->running()) throw std::runtime_error("the editor is not running; log:\n" + log());
    // Until the editor has written its first document it has no handler,
    // and the signal would end it.
    const auto installed = Clock::now() + kStartCap;
    std::error_code missing;
    while (!fs::exists(probeFile_, missing)) {
        if (Clock::now() > installed || !editor_->running()) {
            throw std::runtime_error("the editor never wrote its first probe document; log:\n" + log());
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ::kill(editor_->pid(), SIGUSR1);
    const auto deadline = Clock::now() + kChangeCap;
    while (Clock::now() < deadline) {
        if (std::optional<ProbeTree> tree = ProbeTree::parse(readWhole(probeFile_));
            tree && tree->serial() > probeSerial_) {
            probeSerial_ = tree->serial();
            return *tree;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    throw std::runtime_error("the editor's probe never answered");
}

ProbeTree JourneySession::waitForNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                                      Seconds cap) {
    const auto deadline = Clock::now() + cap;
    for (;;) {
        ProbeTree tree = probe();
        if (tree.find(match) != nullptr) return tree;
        if (Clock::now() > deadline) {
            throw std::runtime_error("the editor never showed " + what + "; its accessibility tree:\n" +
                                     tree.outline());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

QRect JourneySession::rectOf(const std::function<bool(const ProbeNode&)>& match, const std::string& what) {
    const ProbeTree tree = waitForNode(match, what);
    return tree.find(match)->rect;
}

QRect JourneySession::viewportRect() {
    viewport_ = rectOf([](const ProbeNode& node) { return node.className.endsWith("RuntimeViewportHostView"); },
                       "the viewport");
    return viewport_;
}

QRect JourneySession::windowRect() {
    return rectOf([](const ProbeNode& node) { return node.depth == 0 && node.className.endsWith("EditorWindow"); },
                  "the editor window");
}

QImage JourneySession::grabViewport() {
    if (viewport_.isEmpty()) viewportRect();
    return x_->grab(viewport_);
}

std::optional<std::pair<QImage, Seconds>> JourneySession::waitForViewportChange(const QImage& from, long pixels,
                                                                                Seconds cap) {
    const auto start = Clock::now();
    for (;;) {
        QImage now = grabViewport();
        if (differingPixels(now, from) > pixels) return std::make_pair(std::move(now), Clock::now() - start);
        if (Clock::now() - start > cap) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

QImage JourneySession::settledViewport(Seconds cap) {
    const auto deadline = Clock::now() + cap;
    // Under heavy load a viewport may show its cleared surface for a while
    // after a click before the scene comes back; a picture to compare with
    // is one of the scene.
    waitForScene(cap);
    QImage last = grabViewport();
    int same = 1;
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        QImage now = grabViewport();
        if (differingPixels(now, last) == 0) {
            if (++same >= kSettleGrabs && Clock::now() - since >= kSettleSpan && showsScene(now)) return now;
        } else {
            last = std::move(now);
            same = 1;
            since = Clock::now();
        }
    }
    return last;
}

std::pair<bool, QImage> JourneySession::waitForViewportLike(const QImage& target, long pixels, int tolerance,
                                                            Seconds cap) {
    const auto deadline = Clock::now() + cap;
    QImage now = grabViewport();
    while (differingPixels(now, target, tolerance) > pixels) {
        if (Clock::now() > deadline) return {false, now};
        std::this_thread::sleep_for(kPollInterval);
        now = grabViewport();
    }
    return {true, now};
}

std::string JourneySession::fileText(const std::string& relative) const {
    if (relative != kAllLayers) return readWhole(project_ / relative);
    std::vector<fs::path> layers;
    for (const auto& entry : fs::recursive_directory_iterator(project_ / "Scenes")) {
        if (entry.path().extension() == ".usda") layers.push_back(entry.path());
    }
    std::sort(layers.begin(), layers.end());
    std::string text;
    for (const fs::path& layer : layers) text += "# " + layer.filename().string() + "\n" + readWhole(layer);
    return text;
}

std::pair<bool, std::string> JourneySession::waitForFile(const std::string& relative,
                                                         const std::function<bool(const std::string&)>& match,
                                                         Seconds cap) {
    const auto deadline = Clock::now() + cap;
    std::string text = fileText(relative);
    while (!match(text)) {
        if (Clock::now() > deadline) return {false, text};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = fileText(relative);
    }
    return {true, text};
}

std::string JourneySession::log() const { return readWhole(scratch_ / "editor.log"); }

double JourneySession::cpuSeconds() const {
    double total = 0;
    for (const pid_t pid : processTree(editorPid())) total += processCpuSeconds(pid);
    return total;
}

QRect JourneySession::hierarchyRow(const std::string& path) {
    const QString name = QString::fromStdString(path.substr(path.rfind('/') + 1));
    return rectOf([&name](const ProbeNode& node) { return isItem(node) && node.name == name; },
                  "the hierarchy row of " + path);
}

void JourneySession::deselectInHierarchy(const std::string& path, bool drawn) {
    const QImage before = settledViewport();
    x_->click(hierarchyRow(path).center(), Button::left, Modifiers{true, false, false});
    waitForNode([](const ProbeNode& node) { return node.name == "Select an object"; }, "an empty inspector");
    // The gizmo and the outline go with the selection.
    if (drawn) waitForViewportChange(before);
}

void JourneySession::selectInHierarchy(const std::string& path) {
    x_->click(hierarchyRow(path).center());
    // The inspector names what is selected by its path.
    const QString shown = QString::fromStdString(path);
    waitForNode([&shown](const ProbeNode& node) { return node.name == shown; }, "the inspector of " + path);
}

void JourneySession::typeIntoField(const QString& accessibleName, const std::string& text) {
    const QRect field = rectOf([&accessibleName](const ProbeNode& node) { return node.name == accessibleName; },
                               "the field " + accessibleName.toStdString());
    x_->click(field.center());
    waitForNode([&accessibleName](const ProbeNode& node) { return node.name == accessibleName && node.focus; },
                "the field " + accessibleName.toStdString() + " focused");
    x_->key("a", Modifiers{true, false, false});
    x_->type(text);
}

}  // namespace tovel::editor::journeys
