// The host view's command lines, output handling and session rules on the
// in-process backend, with a stand-in viewport recording every line and the
// delays on a manual scheduler.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>

#include "apps/usd_editor/viewport/tests/host_view_fixture.hpp"
#include "apps/viewport/frames/surface_layout.hpp"

namespace tovel::editor::test {
namespace {

// Splits a host line at every bar and keeps empty fields, so n bars give n + 1 fields: "a||b"
// yields "a", "" and "b", and an empty line yields one empty field. The tests read fields by
// position, which holds only because empty ones are not skipped.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto bar = line.find('|', start);
        // On the last field bar is npos, so the count wraps to a huge number and substr cuts it at
        // the end of the line. The field is pushed before the return, so a trailing bar still
        // yields a final empty field.
        fields.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) return fields;
        start = bar + 1;
    }
}

using HostView = HostViewFixture;

TEST_F(HostView, OpensWithSixteenFieldsThenBringsTheSessionUpToDate) {
    RuntimeViewport viewport = values();
    // A bar would add a field and a line break would end the line early, so each such character
    // must reach the line as one space: "ws|a\nb" becomes "ws a b". The token and the project id
    // below carry a bar and a carriage return for the same reason.
    viewport.configuration.workspace = "ws|a\nb";
    viewport.projectId = "p\r1";
    viewport.authToken = "t|k";
    viewport.selectedPaths = {"/World/A"};
    show(viewport);
    const auto sent = takeLines();
    ASSERT_GE(sent.size(), 1u);
    const auto open = fieldsOf(sent[0]);
    // Asserted rather than expected, because the indexed reads that follow would run past the end
    // of a shorter line.
    ASSERT_EQ(open.size(), 16u) << sent[0];
    EXPECT_EQ(open[0], "open");
    EXPECT_EQ(open[1], "/w/scenes/a.usda");
    EXPECT_EQ(open[2], "127.0.0.1:50051");
    EXPECT_EQ(open[3], "editor-viewport");
    EXPECT_EQ(open[4], "400");
    EXPECT_EQ(open[5], "300");
    EXPECT_EQ(open[6], "1.0");
    EXPECT_EQ(open[7], "1");  // tool mode
    EXPECT_EQ(open[8], "0");
    EXPECT_EQ(open[9], "");
    EXPECT_EQ(open[10], "");
    EXPECT_EQ(open[11], "ws a b");
    EXPECT_EQ(open[12], "t k");
    EXPECT_EQ(open[13], "p 1");
    EXPECT_EQ(open[14], "0");  // in-process: no frame acknowledgements
    EXPECT_EQ(open[15], "0");
    // The session lines follow the open in a fixed order, six of them. Empty lists are sent too,
    // as a bare "instanced-prims" and "review-comments".
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
              (std::vector<std::string>{"camera|free", "tool|translate|world", "debug|rigid-body-shapes|0",
                                        "selection|/World/A", "instanced-prims", "review-comments"}));
}

// Each case builds its own view and checks the token twice: in field 12 of the open line, then in
// the auth line after the token changes. The scheme does not count, so grpc and http on the same
// host and port match. Another host, another port or an empty server URL withholds the token.
TEST_F(HostView, TheTokenGoesOnlyToTheServerItWasIssuedFor) {
    struct Case {
        std::string address, server;
        bool carried;
    };
    for (const Case& c : {Case{"127.0.0.1:50051", "http://127.0.0.1:50051", true},
                          Case{"grpc://127.0.0.1:50051", "http://127.0.0.1:50051", true},
                          Case{"evil.example:50051", "http://127.0.0.1:50051", false},
                          Case{"127.0.0.1:50052", "http://127.0.0.1:50051", false},
                          Case{"127.0.0.1:50051", "", false}}) {
        // Lines recorded since the previous case have to go, so that lines()[0] is the open line
        // of this view.
        record->lines.clear();
        RuntimeViewport viewport = values();
        viewport.configuration.address = c.address;
        viewport.configuration.projectServerURL = c.server;
        viewport.authToken = "secret";
        show(viewport);
        ASSERT_FALSE(lines().empty());
        EXPECT_EQ(fieldsOf(lines()[0])[12], c.carried ? "secret" : "") << c.address << " " << c.server;
        record->lines.clear();
        viewport.authToken = "second";
        viewport.updateHost(*host);
        ASSERT_FALSE(lines().empty());
        // A withheld token still produces an auth line, with an empty value, so the viewport
        // learns of the change but not of the token.
        EXPECT_EQ(lines()[0], c.carried ? "auth|second" : "auth|");
        window.reset();
    }
}

// Opening needs more than 4 pixels of width: 4 × 300 sends nothing, while 5 × 5 opens at once from
// the resize alone. The second half checks that a scene path of nothing but white space counts as
// no scene.
TEST_F(HostView, NoOpenForATinyViewOrABlankScene) {
    window = std::make_unique<QWidget>();
    // The host is a child widget of the window, so Qt deletes it with the window. After
    // window.reset() the raw pointer must not be used until a new view is made.
    host = new RuntimeViewportHostView(values(), services(), window.get());
    // Sized before the window is shown, so that the first size the shown host has is the narrow
    // one.
    host->resize(4, 300);
    window->resize(400, 300);
    window->show();
    EXPECT_TRUE(lines().empty());
    host->resize(5, 5);
    // Seven lines are the open and the six session lines after it. None of them was sent while the
    // view was too narrow.
    ASSERT_EQ(lines().size(), 7u);
    EXPECT_EQ(fieldsOf(lines()[0])[4], "5");
    window.reset();
    record->lines.clear();

    RuntimeViewport blank = values();
    blank.configuration.scenePath = " \n";
    show(blank);
    EXPECT_TRUE(lines().empty());
}

// The relative path from the fixture resolves to /w/scenes/a.usda, while a path with a remote
// scheme and an absolute path come back unchanged. Each path gets a fresh view, so no scene
// carries over.
TEST_F(HostView, SceneURIsKeepRemoteSchemesAndResolveRelativePaths) {
    RuntimeViewport viewport = values();
    show(viewport);
    EXPECT_EQ(host->viewportSceneURI(), "/w/scenes/a.usda");
    window.reset();
    viewport.configuration.scenePath = "grpc://host:1/scene";
    show(viewport);
    EXPECT_EQ(host->viewportSceneURI(), "grpc://host:1/scene");
    window.reset();
    viewport.configuration.scenePath = "/abs/b.usda";
    show(viewport);
    EXPECT_EQ(host->viewportSceneURI(), "/abs/b.usda");
}

TEST_F(HostView, ResizesOnlyWhenTheSizeChangesUnlessForced) {
    show();
    takeLines();
    // The open line already carried 400 × 300, so the unforced call has nothing new to say.
    // Forcing repeats the same size.
    host->sendOpenOrResize(false);
    EXPECT_TRUE(lines().empty());
    host->sendOpenOrResize(true);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"resize|400|300|1.0"});
    // No frame has been shown in this test, so the new size goes out at once instead of being held
    // back as it is while frames flow.
    window->resize(500, 300);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"resize|500|300|1.0"});
    // The in-process view's layout pass always forces one.
    record->onLayoutChange();
    EXPECT_EQ(takeLines(), std::vector<std::string>{"resize|500|300|1.0"});
}

// Every step changes one part of the values and expects just the lines for that part, since each
// update compares with what was sent before. The steps build on each other: the same viewport
// object collects the changes, so their order matters.
TEST_F(HostView, SendersFilterCleanAndSendOnlyChanges) {
    RuntimeViewport viewport = values();
    show(viewport);
    takeLines();
    // The empty path and the second /World/A are dropped and the order of the rest is kept. Bars
    // and line breaks become spaces in the line only; lastSentSelectedPaths() returns the path as
    // it was given, so it can still be compared with the scene's real paths.
    viewport.selectedPaths = {"/World/A", "", "/World/A", "/World/B|x\nz"};
    viewport.updateHost(*host);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"selection|/World/A|/World/B x z"});
    EXPECT_EQ(host->lastSentSelectedPaths(), (std::vector<std::string>{"/World/A", "/World/B|x\nz"}));
    host->sendSelectionPaths(false);
    EXPECT_TRUE(lines().empty());

    // Each anchor adds three fields: path, number and a 0 or 1. The negative number is raised to
    // zero, so -2 goes out as 0.
    viewport.reviewCommentAnchors = {{"/World/A", 3, true}, {"/World/B", -2, false}};
    viewport.updateHost(*host);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"review-comments|/World/A|3|1|/World/B|0|0"});

    // The commas inside the value pass through untouched, because only bars separate fields.
    viewport.propertyPreviewSerial = 1;
    viewport.propertyPreviews = {{"/World/A", "Light", "color", "1,0.5,0", false}};
    viewport.updateHost(*host);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"property-preview|/World/A|Light|color|1,0.5,0|0"});

    viewport.simulationPlaying = true;
    viewport.simulationReset = true;
    viewport.simulationCommandSerial = 42;
    viewport.updateHost(*host);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"simulation|1|reset|42"});

    // With false as the second argument the list is sent only when it differs from the last one.
    // The first call differs from the empty list sent after the open; the second repeats it and
    // stays silent.
    host->setInstancedPrimPaths({"/World/I|1"}, false);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"instanced-prims|/World/I 1"});
    host->setInstancedPrimPaths({"/World/I|1"}, false);
    EXPECT_TRUE(lines().empty());

    // A pane rebuilt with the same values sends nothing.
    viewport.updateHost(*host);
    EXPECT_TRUE(lines().empty());

    // Camera mode and frame request change in one update, and the camera line has to come first so
    // that the framing applies to the mode just chosen.
    viewport.cameraMode = EditorViewportCameraMode::game;
    viewport.frameSerial = 1;
    viewport.frameTarget = EditorViewportFrameTarget::all;
    viewport.updateHost(*host);
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"camera|game", "frame|all"}));
    // The last camera line said game, so framing at once first switches back to the free camera
    // and then sends the frame line. The values object still says game; the host makes this switch
    // by itself.
    EXPECT_TRUE(host->sendFrameImmediately(EditorViewportFrameTarget::selection));
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"camera|free", "frame|selection"}));
}

// Before the view is shown there is nothing to write to. The senders that return a bool must say
// false, and the one that returns nothing is checked by the empty line list at the end.
TEST_F(HostView, SendGuardsHoldUntilTheOpen) {
    RuntimeViewport viewport = values();
    window = std::make_unique<QWidget>();
    host = new RuntimeViewportHostView(viewport, services(), window.get());
    // Not shown: no transport.
    EXPECT_FALSE(host->sendFrameImmediately(EditorViewportFrameTarget::all));
    EXPECT_FALSE(host->sendTransformToolImmediately(EditorTransformTool::rotate, EditorTransformSpace::local));
    EXPECT_FALSE(host->sendSelectionPaths(std::vector<std::string>{"/World/A"}));
    host->sendCameraGesture("pan", 3, 4);
    bool answered = false;
    // The callback must run inside the call, with an empty pose, or the caller would wait for an
    // answer that cannot come. The flag turns true only for an empty optional, so a made-up pose
    // would fail here as well.
    host->requestCurrentFreeCamera([&](std::optional<EditorFreeCameraSnapshot> pose) { answered = !pose; });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(lines().empty());
}

// A new workspace needs a new open line, after which the viewport is told the whole session again,
// including values that did not change. Without that, the selection, grid and debug settings sent
// before the change would be missing from the new session.
TEST_F(HostView, AWorkspaceChangeReopensWithoutCloseAndResendsTheSession) {
    RuntimeViewport viewport = values();
    viewport.selectedPaths = {"/World/A"};
    viewport.showViewportGrid = true;
    viewport.showRigidBodyShapes = true;
    show(viewport);
    takeLines();
    viewport.configuration.workspace = "other";
    viewport.updateHost(*host);
    const auto sent = takeLines();
    ASSERT_FALSE(sent.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(sent[0].rfind("open|", 0), 0u);
    EXPECT_EQ(fieldsOf(sent[0])[11], "other");
    // The rigid-body line appears twice, once in the lines that follow any open and once after the
    // grid and snap lines of the update. The exact comparison fixes both places.
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
              (std::vector<std::string>{"camera|free", "tool|translate|world", "debug|rigid-body-shapes|1",
                                        "selection|/World/A", "instanced-prims", "review-comments",
                                        "debug|viewport-grid|1", "snap|0|0|0|0.25|15|0.1|0",
                                        "debug|rigid-body-shapes|1"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "close"), 0);
}

// Re-targeting re-opens in the running viewport: no close, the picture kept,
// the reload flag carried only when asked for; the same scope not forced
// sends nothing.
TEST_F(HostView, ARetargetReopensInPlaceAndCarriesTheForcedReload) {
    RuntimeViewport viewport = values();
    show(viewport);
    takeLines();
    host->retarget(viewport.configuration, viewport.projectId, viewport.authToken, false);
    EXPECT_TRUE(lines().empty());

    struct Case {
        const char* name;
        std::string scene;
        bool forced;
        const char* uri;
        const char* flag;
    };
    // The spaces around the first path are trimmed, so it names the scene already open and only
    // the force makes it open again. The rows run on one host, so each starts from the scene of
    // the row before and their order matters.
    const Case cases[] = {
        {"the same scope forced", " scenes/a.usda ", true, "/w/scenes/a.usda", "1"},
        {"another scene", "scenes/b.usda", false, "/w/scenes/b.usda", "0"},
        {"another scene forced", "scenes/c.usda", true, "/w/scenes/c.usda", "1"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        viewport.configuration.scenePath = row.scene;
        host->retarget(viewport.configuration, viewport.projectId, viewport.authToken, row.forced);
        const auto sent = takeLines();
        ASSERT_FALSE(sent.empty());
        const auto fields = fieldsOf(sent[0]);
        ASSERT_EQ(fields.size(), 16u) << sent[0];
        EXPECT_EQ(fields[0], "open");
        EXPECT_EQ(fields[1], row.uri);
        // The second row expects 0 right after a forced row, so the flag belongs to a single open
        // and must not stick to the host.
        EXPECT_EQ(fields[15], row.flag);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "close"), 0);
    }
}

TEST_F(HostView, LoadingStopsEverythingAndDropsMostOutput) {
    RuntimeViewport viewport = values();
    show(viewport);
    // A resizeAck is enough to report the connection; no picture has to arrive first.
    host->handleClientOutput("{\"type\":\"resizeAck\"}\n");
    EXPECT_EQ(connections, std::vector<bool>{true});
    takeLines();
    // The selection changes in the same update that starts the loading, and it must not be sent.
    // The connection is reported as lost at once, without waiting for the viewport.
    viewport.sceneLoading = true;
    viewport.selectedPaths = {"/World/B"};
    viewport.updateHost(*host);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(connections, (std::vector<bool>{true, false}));
    // One batch with three outcomes while loading: the selection is dropped and picks nothing, the
    // frame is still acknowledged, and the resizeAck reports the connection again.
    host->handleClientOutput(
        "{\"type\":\"selection\",\"entityPaths\":[\"/World/A\"]}\n"
        "{\"type\":\"frame\",\"frameIndex\":3,\"surfaceId\":9}\n"
        "{\"type\":\"resizeAck\"}\n");
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(takeLines(), std::vector<std::string>{"frame-ack|3|9"});
    EXPECT_EQ(connections, (std::vector<bool>{true, false, true}));

    viewport.sceneLoading = false;
    viewport.updateHost(*host);
    // The end of loading opens the scene anew. at(0) throws when no line was sent, which fails the
    // test instead of reading past the end.
    EXPECT_EQ(lines().at(0).rfind("open|", 0), 0u);
}

TEST_F(HostView, OutputIsSplitDecodedAndDispatched) {
    RuntimeViewport viewport = values();
    std::vector<std::tuple<std::string, std::string, std::vector<double>, std::string, bool, bool>> commits;
    viewport.onTransformCommit = [&](const std::string& entity, const std::string& property,
                                     const std::vector<double>& numbers, const std::string& session, bool final,
                                     bool duplicate) { commits.emplace_back(entity, property, numbers, session, final, duplicate); };
    show(viewport);
    // The text stops in the middle of a line. The complete first line is handled at once, and the
    // rest is kept until the next call brings its end, so reads may cut the stream anywhere.
    host->handleClientOutput("{\"type\":\"resizeAck\"}\n{\"type\":\"resiz");
    host->handleClientOutput("eAck\"}\n{\"type\":\"selection\",\"entityPaths\":[\"/World/A\",\"/World/B\"]}\n");
    EXPECT_EQ(connections, std::vector<bool>{true});  // the second resizeAck reports nothing
    EXPECT_EQ(picks, (std::vector<std::vector<std::string>>{{"/World/A", "/World/B"}}));

    // Five lines in one call, each testing a fallback. The second commit has no property name and
    // is ignored. The doubled backslash leaves an escaped line break inside the JSON string, so
    // the markers arrive as one line of output holding two rows.
    host->handleClientOutput(
        "{\"type\":\"transformCommit\",\"entityPath\":\"/E\",\"propertyName\":\"p\",\"values\":[1,2.5]}\n"
        "{\"type\":\"transformCommit\",\"entityPath\":\"/E\",\"values\":[1]}\n"
        "{\"type\":\"reviewCommentMarkers\",\"markers\":\"/World/A|0.5|1.7|2|1\\n/World/B|x|0|1|1\"}\n"
        "{\"type\":\"dropTarget\",\"valid\":true,\"entityPath\":\"/World/A\"}\n"
        "{\"type\":\"selection\"}\n");
    ASSERT_EQ(commits.size(), 1u);
    // The session and both flags were absent from the message and read as an empty string and
    // false.
    EXPECT_EQ(commits[0], std::make_tuple(std::string("/E"), std::string("p"), std::vector<double>{1, 2.5},
                                          std::string(), false, false));
    ASSERT_EQ(markerReports.size(), 1u);
    // The row /World/A|0.5|1.7|2|1 has its second coordinate cut to 1.0. The other row has "x"
    // where a number belongs and is left out without losing the first.
    EXPECT_EQ(markerReports[0], (std::vector<EditorReviewCommentMarker>{{"/World/A", 0.5, 1.0, 2, true}}));
    EXPECT_EQ(host->latestDropPlacement().parentPath, "/World");
    EXPECT_TRUE(host->latestDropPlacement().valid);
    // A selection without a path list is reported as an empty pick, so it clears the selection
    // rather than being ignored.
    EXPECT_EQ(picks.back(), std::vector<std::string>{});
}

// The first eight undecodable lines are logged, then only every 120th, so a noisy viewport cannot
// flood the log. Nine in the first batch give 8 entries, 110 more bring the count to 119 with no
// new entry, and the next makes it 120 and adds the ninth.
TEST_F(HostView, UndecodableLinesAreLoggedSparselyAndNeverStopTheBatch) {
    show();
    std::string text;
    for (int i = 0; i < 9; ++i) text += "not json\n";
    text += "{\"type\":\"selection\",\"entityPaths\":[\"/A\"]}\n";
    host->handleClientOutput(text);
    EXPECT_EQ(loggedCount("Vorn viewport: ignored client output: "), 8u);
    EXPECT_EQ(picks.size(), 1u);
    // Valid JSON whose type is not a string counts as undecodable, just like plain text.
    for (int i = 9; i < 119; ++i) host->handleClientOutput("{\"type\":1}\n");
    EXPECT_EQ(loggedCount("Vorn viewport: ignored client output: "), 8u);
    host->handleClientOutput("\n");  // the 120th: an empty line does not decode either
    EXPECT_EQ(loggedCount("Vorn viewport: ignored client output: "), 9u);
}

TEST_F(HostView, APartialLineOverEightMebibytesIsDroppedNotKept) {
    show();
    const std::string chunk(1024 * 1024, 'x');
    // None of the chunks has a line break, so they join into one unfinished line that passes the
    // limit by the ninth. It is logged once, however much more of it follows.
    for (int i = 0; i < 9; ++i) host->handleClientOutput(chunk);
    EXPECT_EQ(loggedCount("Vorn viewport: ignored client output: a line longer than"), 1u);
    // The rest of that line is skipped; the next line decodes.
    host->handleClientOutput(chunk + "tail\n{\"type\":\"selection\",\"entityPaths\":[\"/A\"]}\n");
    EXPECT_EQ(picks, (std::vector<std::vector<std::string>>{{"/A"}}));
    // The long line counts as one occurrence: neither the chunk skipped afterwards nor its tail
    // adds another.
    EXPECT_EQ(host->diagnosticOccurrences("decode"), 1);
}

// A frame object of this process, removed at the end of the test.
class FrameObject {
public:
    // Creates the object under the name the host derives from the same id, sized as row bytes
    // times height, and fills every pixel. An object that already has this name is emptied and
    // reused, which lets a test change what a surface holds. The local mapping is gone when the
    // constructor ends, so a mapping found later belongs to the host.
    FrameObject(std::uint32_t id, int width, int height, std::uint8_t blue) : name_(viewport::surface_shm_name(id)) {
        const std::size_t size = viewport::surface_bytes_per_row(width) * static_cast<std::size_t>(height);
        const int fd = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        // A new object has no length, and touching a mapping past the end of its object faults, so
        // it gets its size before the writes.
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        auto* pixels = static_cast<std::uint8_t*>(bytes);
        // Pixels are four bytes, blue first and alpha last. Green and red are not written and stay
        // zero, because fresh pages read as zero. The loop covers whole rows, including any bytes
        // beyond the visible width.
        for (std::size_t i = 0; i < size; i += 4) {
            pixels[i] = blue;
            pixels[i + 3] = 255;
        }
        ::munmap(bytes, size);
        ::close(fd);
    }
    // Removes only the name; a process that still maps the object keeps its memory.
    ~FrameObject() { ::shm_unlink(name_.c_str()); }

private:
    std::string name_;
};

// Keeps test processes that run at the same time from sharing objects. The salts used here are 1
// to 8, so process 100 takes 0x50000321 to 0x50000328 and process 101 starts at 0x50000329. Tests
// within a process may reuse a salt, since each removes its objects at the end.
std::uint32_t surfaceId(std::uint32_t salt) { return 0x50000000u + static_cast<std::uint32_t>(::getpid()) * 8u + salt; }

TEST_F(HostView, FramesOfOneBatchAreCoalescedAndEachIsAcknowledgedOnce) {
    show();
    takeLines();
    const std::uint32_t a = surfaceId(1), b = surfaceId(2), c = surfaceId(3);
    // Only the last of the three surfaces exists. The other two are named in the batch but are
    // never needed for a picture.
    FrameObject shown(c, 8, 4, 200);
    const auto frame = [](int index, std::uint32_t id) {
        return "{\"type\":\"frame\",\"frameIndex\":" + std::to_string(index) + ",\"surfaceId\":" + std::to_string(id) +
               ",\"widthPx\":8,\"heightPx\":4}\n";
    };
    // A single call is one batch: all three frames are acknowledged in order, and just the newest
    // is drawn.
    host->handleClientOutput(frame(7, a) + frame(8, b) + frame(9, c));
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"frame-ack|7|" + std::to_string(a), "frame-ack|8|" + std::to_string(b),
                                                     "frame-ack|9|" + std::to_string(c)}));
    EXPECT_EQ(host->displayedFrameCount(), 1u);
    EXPECT_EQ(connections, std::vector<bool>{true});
    ASSERT_EQ(host->displayedFrame().size(), QSize(8, 4));
    EXPECT_EQ(qBlue(host->displayedFrame().pixel(3, 2)), 200);
    // Sending an acknowledgement removes its pending entry, which keeps a delayed one from sending
    // it a second time.
    EXPECT_TRUE(host->pendingFrameAcknowledgements().empty());
    // The first frame forces one open-or-resize; the late acknowledgement finds nothing.
    scheduler.advance(300'000'000);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"resize|400|300|1.0"});
    // An acknowledgement whose surface differs from the pending entry is not sent.
    host->handleClientOutput("{\"type\":\"frame\",\"frameIndex\":10,\"surfaceId\":" + std::to_string(c) +
                             ",\"widthPx\":8,\"heightPx\":4}\n");
    takeLines();
    host->acknowledgeViewportFrame(10, c + 1);
    EXPECT_TRUE(lines().empty());
}

// Four ways a frame cannot be drawn: an object smaller than the stated 8 × 8, a surface with no
// object, a width of 16385, and no size at all. Each must still be acknowledged exactly once, and
// none may leave a picture.
TEST_F(HostView, FrameObjectsThatFailTheChecksAreAcknowledgedAndNeverShown) {
    show();
    takeLines();
    const std::uint32_t small = surfaceId(4);
    FrameObject tooSmall(small, 2, 2, 10);
    struct Case {
        std::string line;
        std::string ack;
    };
    const std::string missing = std::to_string(surfaceId(5));
    for (const Case& c : {
             Case{"{\"type\":\"frame\",\"frameIndex\":1,\"surfaceId\":" + std::to_string(small) +
                      ",\"widthPx\":8,\"heightPx\":8}\n",
                  "frame-ack|1|" + std::to_string(small)},
             Case{"{\"type\":\"frame\",\"frameIndex\":2,\"surfaceId\":" + missing + ",\"widthPx\":8,\"heightPx\":8}\n",
                  "frame-ack|2|" + missing},
             Case{"{\"type\":\"frame\",\"frameIndex\":3,\"surfaceId\":" + std::to_string(small) +
                      ",\"widthPx\":16385,\"heightPx\":1}\n",
                  "frame-ack|3|" + std::to_string(small)},
             Case{"{\"type\":\"frame\",\"frameIndex\":4,\"surfaceId\":" + std::to_string(small) + "}\n",
                  "frame-ack|4|" + std::to_string(small)},
         }) {
        host->handleClientOutput(c.line);
        EXPECT_EQ(takeLines(), std::vector<std::string>{c.ack}) << c.line;
    }
    EXPECT_EQ(host->displayedFrameCount(), 0u);
    // A frame that could not be drawn does not count as a sign of connection, unlike a resizeAck.
    EXPECT_TRUE(connections.empty());
    EXPECT_EQ(loggedCount("Vorn viewport: shared frame lookup failed before first drawable frame for surface "), 4u);
}

// The frame line of an 8 × 4 frame in surface `id`.
std::string eightByFourFrame(std::uint32_t id, int index) {
    return "{\"type\":\"frame\",\"frameIndex\":" + std::to_string(index) + ",\"surfaceId\":" +
           std::to_string(id) + ",\"widthPx\":8,\"heightPx\":4}\n";
}

TEST_F(HostView, AFrameObjectShrunkAfterItWasShownIsRefusedAndTheLastPictureStays) {
    show();
    takeLines();
    const std::uint32_t id = surfaceId(7);
    FrameObject object(id, 8, 4, 90);
    const auto frame = [id](int index) { return eightByFourFrame(id, index); };
    host->handleClientOutput(frame(1));
    ASSERT_EQ(host->displayedFrameCount(), 1u);
    // The writer shrinks the object it drew into: reading it through the
    // mapping kept from the first frame would fault past the new end.
    const int fd = ::shm_open(viewport::surface_shm_name(id).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // Sixteen bytes hold four pixels, less than one row of the 8 × 4 frame, so the size has to be
    // checked again for each frame and not just when the object is first mapped.
    ASSERT_EQ(::ftruncate(fd, 16), 0);
    ::close(fd);
    takeLines();
    host->handleClientOutput(frame(2));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"frame-ack|2|" + std::to_string(id)});
    EXPECT_EQ(host->displayedFrameCount(), 1u);
    ASSERT_EQ(host->displayedFrame().size(), QSize(8, 4));
    EXPECT_EQ(qBlue(host->displayedFrame().pixel(3, 2)), 90);
    // Grown back to size: shown again, through a fresh mapping.
    const int again = ::shm_open(viewport::surface_shm_name(id).c_str(), O_RDWR, 0);
    ASSERT_GE(again, 0);
    ASSERT_EQ(::ftruncate(again, static_cast<off_t>(viewport::surface_bytes_per_row(8) * 4)), 0);
    ::close(again);
    host->handleClientOutput(frame(3));
    EXPECT_EQ(host->displayedFrameCount(), 2u);
    EXPECT_EQ(qBlue(host->displayedFrame().pixel(3, 2)), 0);  // the grown pages read as zero
}

// An idle viewport names the frame it last drew again to show it is alive:
// acknowledged, but neither copied nor counted as a new picture; the next
// frame index is shown as usual.
TEST_F(HostView, AFrameNamedAgainIsAcknowledgedButNotCopiedAgain) {
    show();
    takeLines();
    const std::uint32_t id = surfaceId(6);
    FrameObject first(id, 8, 4, 90);
    host->handleClientOutput(eightByFourFrame(id, 1));
    ASSERT_EQ(host->displayedFrameCount(), 1u);
    takeLines();
    // It has the same name, so the object is emptied and filled again with blue 30. The picture
    // staying at 90 therefore shows that nothing was copied, and frame 2 then reads 30 from the
    // same surface.
    FrameObject rewritten(id, 8, 4, 30);  // what a copy would now read
    host->handleClientOutput(eightByFourFrame(id, 1));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"frame-ack|1|" + std::to_string(id)});
    EXPECT_EQ(host->displayedFrameCount(), 1u);
    EXPECT_EQ(qBlue(host->displayedFrame().pixel(3, 2)), 90);
    host->handleClientOutput(eightByFourFrame(id, 2));
    EXPECT_EQ(host->displayedFrameCount(), 2u);
    EXPECT_EQ(qBlue(host->displayedFrame().pixel(3, 2)), 30);
}

// Whether this process still maps the frame object of `id` (even one whose
// name is gone: the mapping keeps its memory alive).
bool processMaps(std::uint32_t id) {
    std::ifstream maps("/proc/self/maps");
    const std::string name = "/dev/shm" + viewport::surface_shm_name(id);
    for (std::string line; std::getline(maps, line);) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

// A shown frame's object stays mapped for the next frame, and no longer than
// the surface is shown: clearing it (close, scene switch) or ending the view
// unmaps it.
TEST_F(HostView, AShownFramesMappingGoesWithTheClearedSurfaceAndWithTheView) {
    show();
    const std::uint32_t id = surfaceId(8);
    FrameObject object(id, 8, 4, 90);
    const auto frame = [id](int index) { return eightByFourFrame(id, index); };
    host->handleClientOutput(frame(1));
    ASSERT_EQ(host->displayedFrameCount(), 1u);
    EXPECT_TRUE(processMaps(id));
    host->clearDisplayedSurface();
    EXPECT_FALSE(processMaps(id));

    // Clearing must not end the use of the surface: the next frame maps the object again, which
    // also gives shutdown() a mapping to release.
    host->handleClientOutput(frame(2));
    ASSERT_EQ(host->displayedFrameCount(), 2u);
    ASSERT_TRUE(processMaps(id));
    host->shutdown();
    EXPECT_FALSE(processMaps(id));
}

TEST_F(HostView, ResizesWhileFramesFlowAreCoalescedToOneEveryThirtiethOfASecond) {
    show();
    const std::uint32_t id = surfaceId(6);
    FrameObject object(id, 4, 4, 1);
    host->handleClientOutput("{\"type\":\"frame\",\"frameIndex\":1,\"surfaceId\":" + std::to_string(id) +
                             ",\"widthPx\":4,\"heightPx\":4}\n");
    scheduler.advance(1);  // the first frame's forced size line: the last resize is now
    takeLines();
    // The limit is about 33.3 ms. The two sizes come 20 and 30 ms after the last line, so both
    // wait and the later replaces the earlier. Three more milliseconds make 33, just short, and
    // one more makes 34, when the line goes out.
    clock.advance(20'000'000);
    window->resize(410, 300);
    clock.advance(10'000'000);
    window->resize(420, 300);
    EXPECT_TRUE(lines().empty());
    scheduler.advance(3'000'000);
    EXPECT_TRUE(lines().empty());
    scheduler.advance(1'000'000);  // 1/30 s after the last line: one line, the last size
    EXPECT_EQ(takeLines(), std::vector<std::string>{"resize|420|300|1.0"});
    clock.advance(100'000'000);
    window->resize(430, 300);  // long after the last line: at once
    EXPECT_EQ(takeLines(), std::vector<std::string>{"resize|430|300|1.0"});
}

// Rates are rounded and kept between 15 and 120, so 59.94 gives 60. No screen rate and NaN both
// give 60; NaN needs its own check, because every ordering comparison with it is false and a plain
// clamp would let it through.
TEST(ViewportFrameRate, TheScreensRateClampedOrSixty) {
    EXPECT_EQ(RuntimeViewportHostView::viewportFrameRate(240.0), 120);
    EXPECT_EQ(RuntimeViewportHostView::viewportFrameRate(10.0), 15);
    EXPECT_EQ(RuntimeViewportHostView::viewportFrameRate(59.94), 60);
    EXPECT_EQ(RuntimeViewportHostView::viewportFrameRate(std::nullopt), 60);
    EXPECT_EQ(RuntimeViewportHostView::viewportFrameRate(std::nan("")), 60);
}

TEST_F(HostView, FramesEverySixteenMillisecondsLogOneRateLinePerTwoSeconds) {
    show();
    std::uint64_t at = 1'000'000'000;
    // Times are passed in, so no clock moves. 125 steps of 16 ms make exactly 2 s, which puts the
    // boundaries at frames 125 and 250; the loop must include frame 250 to reach the second.
    for (int frame = 0; frame <= 250; ++frame, at += 16'000'000) host->recordDisplayedFrameTiming(at);
    // 4 s of frames: a line at each 2 s boundary, each over its own window.
    EXPECT_EQ(loggedCount("Vorn viewport timing presentation fps "), 2u);
    for (const auto& line : logged()) {
        if (line.rfind("Vorn viewport timing presentation fps ", 0) != 0) continue;
        EXPECT_NE(line.find(" avg-ms 16.0 min-ms 16.0 max-ms 16.0"), std::string::npos) << line;
    }
}

TEST_F(HostView, ClearingReportsTheDisconnectOnce) {
    show();
    host->handleClientOutput("{\"type\":\"resizeAck\"}\n");
    host->clearDisplayedSurface();
    // The first clear already reported the disconnect, so the second finds nothing to report.
    host->clearDisplayedSurface();
    EXPECT_EQ(connections, (std::vector<bool>{true, false}));
}

// Every question gets exactly one answer, whether by a reply, an incomplete reply, a newer
// question or the timeout. The growing answers list shows both a missing answer and a double one.
TEST_F(HostView, FreeCameraQueriesAnswerOnceEachWay) {
    show();
    takeLines();
    std::vector<std::optional<EditorFreeCameraSnapshot>> answers;
    const auto ask = [&] {
        host->requestCurrentFreeCamera([&](std::optional<EditorFreeCameraSnapshot> pose) { answers.push_back(pose); });
    };
    ask();
    EXPECT_EQ(takeLines(), std::vector<std::string>{"camera-query"});
    host->handleClientOutput(
        "{\"type\":\"freeCameraState\",\"targetX\":1,\"targetY\":2,\"targetZ\":3,\"yaw\":4,\"pitch\":5,\"distance\":6}\n");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (EditorFreeCameraSnapshot{1, 2, 3, 4, 5, 6}));

    ask();
    // The pitch is missing. A partial pose is not filled in with a default; the question ends with
    // nothing.
    host->handleClientOutput("{\"type\":\"freeCameraState\",\"targetX\":1,\"targetY\":2,\"targetZ\":3,\"yaw\":4,\"distance\":6}\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]);

    ask();
    ask();  // ends the first with nothing
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[2]);
    // The timeout lies at 300 ms: nothing at 299, an empty answer by 301. The further second shows
    // that timers of questions already answered do not answer them again.
    scheduler.advance(299'000'000);
    EXPECT_EQ(answers.size(), 3u);
    scheduler.advance(2'000'000);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_FALSE(answers[3]);
    scheduler.advance(1'000'000'000);
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(HostView, ShutdownSendsCloseAndLaterLinesGoNowhere) {
    show();
    takeLines();
    host->shutdown();
    EXPECT_EQ(takeLines(), std::vector<std::string>{"close"});
    // No delayed work may remain after shutdown, since it would run against a view that has ended.
    EXPECT_EQ(scheduler.pending(), 0u);
}

}  // namespace
}  // namespace tovel::editor::test
