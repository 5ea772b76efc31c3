#include "apps/usd_editor/journeys/journey_editor.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "apps/usd_editor/journeys/pictures.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor::journeys {
namespace {

namespace fs = std::filesystem;

// Between two looks at the screen or a file: short, so a change is seen
// within a frame or two, and never a delay the journey relies on.
constexpr std::chrono::milliseconds kPollInterval{8};
// Between two grabs of a viewport waited on to change: a change is timed to
// the start of the first grab that shows it, so the time counted runs late by
// up to one grab and the rest between grabs.
constexpr std::chrono::milliseconds kChangePollInterval{2};
// A picture counts as settled when this many grabs in a row, spanning at
// least kSettleSpan, show the same pixels.
constexpr int kSettleGrabs = 6;
constexpr std::chrono::milliseconds kSettleSpan{300};
// Between two grabs of a settling picture: about two frames at 60 Hz.
constexpr std::chrono::milliseconds kSettleInterval{40};
// How long the editor may take to tear its viewport and helpers down.
constexpr std::chrono::seconds kQuitGrace{20};

// The fields of /proc/<pid>/stat after the command's closing parenthesis
// (the command may hold spaces); empty when the process is gone.
std::istringstream statFields(pid_t pid) {
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return std::istringstream(close == std::string::npos ? std::string() : stat.substr(close + 2));
}

// utime + stime of one process (all its threads), in seconds.
double processCpuSeconds(pid_t pid) {
    std::istringstream fields = statFields(pid);
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3..13 come before utime (14) and stime (15).
    for (int index = 3; index <= 13 && fields >> field; ++index) {
    }
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The process and every live descendant, from one look at /proc.
std::vector<pid_t> processTree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        std::istringstream fields = statFields(pid);
        std::string state;
        pid_t parent = -1;
        if (fields >> state >> parent) children.emplace(parent, pid);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = children.equal_range(tree[next]);
        for (auto child = first; child != last; ++child) tree.push_back(child->second);
    }
    return tree;
}

// More than one colour: a scene, not a cleared surface. Measured against
// the picture's commonest colour, never one pixel of it: a cleared view
// with a one-pixel border is still a cleared view.
bool showsScene(const QImage& picture) {
    if (picture.isNull()) return false;
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, long> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) ++counts[row[x]];
    }
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    QImage fill(pixels.size(), QImage::Format_RGB32);
    fill.fill(commonest->first);
    return differingPixels(pixels, fill, 8) > pixels.width() * pixels.height() / 20;
}

}  // namespace

JourneyEditor::JourneyEditor(XDisplay& x, std::vector<std::string> arguments, std::vector<std::string> environment,
                             const fs::path& folder, const fs::path& workingDirectory)
    : x_(x), logFile_(folder / "editor.log"), probeFile_(folder / "probe.json") {
    fs::create_directories(folder);
    environment.push_back("TOVEL_EDITOR_PROBE=" + probeFile_.string());
    SpawnRequest request;
    request.program = TOVEL_JOURNEY_EDITOR;
    request.arguments = std::move(arguments);
    request.environment = std::move(environment);
    request.pipeInput = false;
    request.workingDirectory = workingDirectory.string();
    // One log file holds everything the editor says, read whole when a
    // journey fails: no pipe to keep drained.
    request.outputFile = logFile_.string();
    process_ = ChildProcess::spawn(request);
}

JourneyEditor::~JourneyEditor() { stop(); }

pid_t JourneyEditor::pid() const { return process_->pid(); }

bool JourneyEditor::running() { return process_->running(); }

std::optional<int> JourneyEditor::waitForExit(Seconds cap) {
    if (!process_->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(cap))) return std::nullopt;
    return process_->exitStatus();
}

void JourneyEditor::stop() {
    if (!process_->running()) return;
    process_->signal(SIGTERM);
    if (!process_->waitForExit(kQuitGrace)) process_->stop();
}

void JourneyEditor::waitUntilReady(EditorReady ready) {
    if (ready == EditorReady::window) {
        waitForNode([](const ProbeNode& node) { return node.depth == 0; }, "its window", kStartCap);
        return;
    }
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
}

bool JourneyEditor::sceneShownAfter(const ProbeTree& tree) {
    // The start-up sheet stands over the viewport until the project is
    // open; the viewport may be drawing under it already, but a person
    // sees the sheet, not the scene.
    if (tree.find([](const ProbeNode& node) { return node.object == QStringLiteral("startupCard"); }) != nullptr) {
        return false;
    }
    // The picture that counts is one taken after the probe found no sheet:
    // one taken before may still show the sheet going.
    return showsScene(grabViewport());
}

void JourneyEditor::waitForScene(Seconds cap) {
    const auto deadline = Clock::now() + cap;
    for (;;) {
        if (showsScene(grabViewport()) && sceneShownAfter(probe())) return;
        if (Clock::now() > deadline) throw std::runtime_error("the viewport never showed the scene; log:\n" + log());
        std::this_thread::sleep_for(kPollInterval);
    }
}

ProbeTree JourneyEditor::probe() {
    if (!process_->running()) throw std::runtime_error("the editor is not running; log:\n" + log());
    // Until the editor has written its first document it has no handler,
    // and the signal would end it.
    const auto installed = Clock::now() + kStartCap;
    std::error_code missing;
    while (!fs::exists(probeFile_, missing)) {
        if (Clock::now() > installed || !process_->running()) {
            throw std::runtime_error("the editor never wrote its first probe document; log:\n" + log());
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    process_->signal(SIGUSR1);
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

ProbeTree JourneyEditor::waitForTree(const std::function<bool(const ProbeTree&)>& holds, const std::string& failure,
                                     Seconds cap) {
    const auto deadline = Clock::now() + cap;
    for (;;) {
        ProbeTree tree = probe();
        if (holds(tree)) return tree;
        if (Clock::now() > deadline) throw std::runtime_error(failure + "; its accessibility tree:\n" + tree.outline());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ProbeTree JourneyEditor::waitForNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                                     Seconds cap) {
    return waitForTree([&match](const ProbeTree& tree) { return tree.find(match) != nullptr; },
                       "the editor never showed " + what, cap);
}

ProbeTree JourneyEditor::waitForNoNode(const std::function<bool(const ProbeNode&)>& match, const std::string& what,
                                       Seconds cap) {
    return waitForTree([&match](const ProbeTree& tree) { return tree.findAnywhere(match) == nullptr; },
                       "the editor still shows " + what, cap);
}

QRect JourneyEditor::rectOf(const std::function<bool(const ProbeNode&)>& match, const std::string& what) {
    const ProbeTree tree = waitForNode(match, what);
    return tree.find(match)->rect;
}

QRect JourneyEditor::viewportRect() {
    viewport_ = rectOf([](const ProbeNode& node) { return node.className.endsWith("RuntimeViewportHostView"); },
                       "the viewport");
    return viewport_;
}

QRect JourneyEditor::windowRect() {
    return rectOf([](const ProbeNode& node) { return node.depth == 0 && node.className.endsWith("EditorWindow"); },
                  "the editor window");
}

QImage JourneyEditor::grabWindow() { return x_.grab(windowRect()); }

long long JourneyEditor::viewportFramesShown() {
    const ProbeTree tree = probe();
    const ProbeNode* view =
        tree.find([](const ProbeNode& node) { return node.className.endsWith("RuntimeViewportHostView"); });
    if (view == nullptr || view->framesShown < 0) {
        throw std::runtime_error("the viewport does not say how many frames it has shown; its accessibility tree:\n" +
                                 tree.outline());
    }
    return view->framesShown;
}

QImage JourneyEditor::grabViewport() {
    if (viewport_.isEmpty()) viewportRect();
    return x_.grab(viewport_);
}

std::optional<std::pair<QImage, Seconds>> JourneyEditor::waitForViewportChange(const QImage& from, long pixels,
                                                                               Seconds cap,
                                                                               std::optional<Clock::time_point> since) {
    const auto start = since.value_or(Clock::now());
    for (;;) {
        // The picture was on the screen by the time this grab began: the
        // time taken counts to then, not to the end of the grab and the
        // comparison, which cost a good part of a frame at 1920x1080.
        const Seconds seenBy = Clock::now() - start;
        QImage now = grabViewport();
        if (differsByMore(now, from, pixels)) return std::make_pair(std::move(now), seenBy);
        if (Clock::now() - start > cap) return std::nullopt;
        std::this_thread::sleep_for(kChangePollInterval);
    }
}

JourneyEditor::Stillness JourneyEditor::holdStill(QImage last, Clock::time_point since,
                                                  std::chrono::milliseconds interval, Clock::time_point deadline,
                                                  const std::function<bool(const QImage&)>& accept) {
    Stillness still{std::move(last), since};
    int same = 1;
    for (;;) {
        std::this_thread::sleep_for(interval);
        const auto grabbed = Clock::now();
        QImage now = grabViewport();
        if (differingPixels(now, still.last) == 0) {
            if (++same >= kSettleGrabs && grabbed - still.since >= kSettleSpan && accept(now)) {
                still.held = true;
                return still;
            }
        } else {
            still.last = std::move(now);
            still.since = grabbed;
            same = 1;
            ++still.changes;
        }
        if (Clock::now() > deadline) return still;
    }
}

std::optional<JourneyEditor::ViewportChange> JourneyEditor::waitForViewportToSettle(const QImage& from,
                                                                                   Clock::time_point since,
                                                                                   Seconds cap) {
    auto first = waitForViewportChange(from, 0, cap, since);
    if (!first) return std::nullopt;
    const auto firstAt = since + std::chrono::duration_cast<Clock::duration>(first->second);
    Stillness still = holdStill(first->first, firstAt, kChangePollInterval,
                                since + std::chrono::duration_cast<Clock::duration>(cap),
                                [](const QImage&) { return true; });
    if (!still.held) return std::nullopt;
    return ViewportChange{std::move(first->first), first->second, std::move(still.last), still.since - since};
}

QImage JourneyEditor::settledViewport(Seconds cap) {
    const auto start = Clock::now();
    // Under heavy load a viewport may show its cleared surface for a while
    // after a click before the scene comes back; a picture to compare with
    // is one of the scene.
    waitForScene(cap);
    const auto grabbed = Clock::now();
    const Stillness still = holdStill(grabViewport(), grabbed, kSettleInterval,
                                      start + std::chrono::duration_cast<Clock::duration>(cap), showsScene);
    if (still.held) return still.last;
    // A picture that never held still is no picture to compare with: later
    // comparisons against it would judge whatever frame the grab caught.
    std::ostringstream message;
    message << std::fixed << std::setprecision(1) << "the viewport never settled: waited "
            << Seconds(Clock::now() - start).count() << " s for " << kSettleGrabs
            << " identical pictures in a row over " << kSettleSpan.count() << " ms; it changed " << still.changes
            << " times in that wait, the last " << Seconds(Clock::now() - still.since).count()
            << " s before giving up" << (showsScene(still.last) ? "" : "; its last picture showed no scene")
            << "; log:\n"
            << log();
    throw std::runtime_error(message.str());
}

QImage JourneyEditor::waitForViewportWhere(const std::function<bool(const QImage&)>& holds, const std::string& what,
                                           Seconds cap) {
    const auto deadline = Clock::now() + cap;
    for (;;) {
        QImage now = grabViewport();
        if (holds(now)) return now;
        if (Clock::now() > deadline) {
            throw std::runtime_error("the viewport never showed " + what + " within " +
                                     std::to_string(static_cast<int>(cap.count())) + " s; log:\n" + log());
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::pair<bool, QImage> JourneyEditor::waitForViewportLike(const QImage& target, long pixels, int tolerance,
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

std::string JourneyEditor::log() const { return readWhole(logFile_); }

double JourneyEditor::cpuSeconds() const {
    double total = 0;
    for (const pid_t pid : processTree(pid())) total += processCpuSeconds(pid);
    return total;
}

QRect JourneyEditor::hierarchyRow(const std::string& path) {
    const QString name = QString::fromStdString(path.substr(path.rfind('/') + 1));
    return rectOf([&name](const ProbeNode& node) { return isItem(node) && node.name == name; },
                  "the hierarchy row of " + path);
}

void JourneyEditor::deselectInHierarchy(const std::string& path, bool drawn) {
    const QImage before = settledViewport();
    x_.click(hierarchyRow(path).center(), Button::left, Modifiers{true, false, false});
    // The empty selection lasts until the editor next rebuilds its index of
    // the stage, which turns it into World; an edit's refresh may do that
    // before a probe has seen the empty inspector. World alone, in the
    // hierarchy and in the inspector alike, is as good: it draws neither
    // gizmo nor outline. A hierarchy and an inspector that disagree are not:
    // an empty inspector beside a row still selected is one the click has
    // not reached yet (the row keeps its mark until the model lets it go)
    // or one that a selection of something else left empty.
    const bool worldCounts = path != "/World";
    waitForTree(
        [worldCounts](const ProbeTree& tree) {
            std::vector<const ProbeNode*> selected;
            for (const ProbeNode& node : tree.nodes()) {
                if (isItem(node) && node.selected) selected.push_back(&node);
            }
            if (tree.named("Select an object") != nullptr) return selected.empty();
            if (!worldCounts || tree.named("/World") == nullptr) return false;
            return selected.size() == 1 && isRow(*selected.front(), "World");
        },
        "the editor never showed an empty inspector (nor World alone selected in the hierarchy and the inspector)");
    // The gizmo and the outline go with the selection.
    if (drawn) waitForViewportChange(before);
}

void JourneyEditor::selectInHierarchy(const std::string& path) {
    x_.click(hierarchyRow(path).center());
    // The inspector names what is selected by its path.
    const QString shown = QString::fromStdString(path);
    waitForNode([&shown](const ProbeNode& node) { return node.name == shown; }, "the inspector of " + path);
}

void JourneyEditor::addPrim(const QString& kind) {
    x_.click(rectOf([](const ProbeNode& node) { return node.object == "addPrimButton"; }, "Add prim").center());
    // The menu's item: after one add, a row of the same name is listed too.
    x_.click(rectOf([&kind](const ProbeNode& node) { return isMenuItem(node, kind); },
                    "the Add prim item " + kind.toStdString())
                 .center());
}

void JourneyEditor::typeIntoField(const QString& accessibleName, const std::string& text) {
    const QRect field = rectOf([&accessibleName](const ProbeNode& node) { return node.name == accessibleName; },
                               "the field " + accessibleName.toStdString());
    x_.click(field.center());
    waitForNode([&accessibleName](const ProbeNode& node) { return node.name == accessibleName && node.focus; },
                "the field " + accessibleName.toStdString() + " focused");
    x_.key("a", Modifiers{true, false, false});
    x_.type(text);
}

namespace {

constexpr const char* kStageRefreshed = "stage refresh completed";

std::size_t occurrences(const std::string& text, const std::string& of, std::size_t from = 0) {
    std::size_t count = 0;
    for (std::size_t at = text.find(of, from); at != std::string::npos; at = text.find(of, at + of.size())) ++count;
    return count;
}

}  // namespace

std::size_t stageRefreshesIn(const std::string& log) { return occurrences(log, kStageRefreshed); }

std::size_t stageRefreshesReadAsChanges(const std::string& log) {
    return occurrences(log, "read as the changes since revision");
}

bool stageRefreshLandedAfter(const std::string& log, std::size_t before) {
    if (stageRefreshesIn(log) <= before) return false;
    return occurrences(log, "client document ready", log.rfind(kStageRefreshed)) > 0;
}

}  // namespace tovel::editor::journeys
