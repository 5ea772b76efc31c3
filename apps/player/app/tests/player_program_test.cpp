#include "apps/player/app/tests/spawned_program.hpp"
#include "apps/player/shell/last_player_target.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace tovel::runtime::testing {
namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] const std::uint8_t* at(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    }
};

Image load_png(const fs::path& path) {
    Image image;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (data == nullptr) return image;
    image.rgba.assign(data, data + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    stbi_image_free(data);
    return image;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the program's lines into `lines` up to one starting with `wanted`;
// false when the program ended first.
bool read_line_starting(SpawnedProgram& program, std::vector<std::string>& lines, const std::string& wanted) {
    while (auto line = program.read_line()) {
        lines.push_back(*line);
        if (line->rfind(wanted, 0) == 0) return true;
    }
    return false;
}

class PlayerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("tovel-player-program-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        sample_ = fs::path(TOVEL_SOURCE_DIR) / "samples" / "HelloWorld.tovelproject";
    }
    void TearDown() override { fs::remove_all(work_); }

    // A headless desktop of the test's own: no display, no session bus (so
    // the file token store), data and config folders under the work folder.
    SpawnOptions options(const std::string& name) const {
        SpawnOptions spawn;
        spawn.stderr_file = work_ / (name + ".err");
        spawn.environment = {{"XDG_DATA_HOME", (work_ / "data").string()},
                             {"XDG_CONFIG_HOME", (work_ / "config").string()},
                             {"XDG_RUNTIME_DIR", (work_ / "run").string()},
                             {"DISPLAY", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                             {"SDL_AUDIODRIVER", "dummy"},
                             {"EGL_PLATFORM", "surfaceless"},
                             {"QT_QPA_PLATFORM", "offscreen"}};
        return spawn;
    }

    void play_sample(const std::vector<std::string>& launcher, bool headless) { play(sample_, launcher, headless); }
    void play(const fs::path& package, const std::vector<std::string>& launcher, bool headless);
    // Serves `package` and plays it for `frame_count` frames into work_/frames
    // with `scope` (the project's options) after the server's address; the
    // player's address for the server is returned, empty on failure.
    std::string play_frames(const fs::path& package, const std::vector<std::string>& launcher, bool headless,
                            const std::vector<std::string>& scope, int frame_count);

    // A server on a copy of the sample (the server stores captured states in
    // the project it serves, never in the committed one); the address is empty
    // when the server did not start.
    struct ServedCopy {
        std::unique_ptr<SpawnedProgram> server;
        fs::path sample;
        std::string address;
    };
    // The token file of a player already signed in with `server_url` (a
    // server without a token file takes any token).
    void sign_in_ahead(const std::string& server_url) const {
        const fs::path folder = work_ / "config" / "vorn";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        std::ofstream(folder / "session-tokens.json") << "{\"" << server_url << "\": \"local\"}\n";
        fs::permissions(folder / "session-tokens.json", fs::perms::owner_read | fs::perms::owner_write);
    }

    ServedCopy serve_sample_copy() const { return serve_copy(sample_); }

    // A server on a copy of the project `package` in the work folder, without
    // anything derived from it that the original holds.
    ServedCopy serve_copy(const fs::path& package) const {
        ServedCopy served;
        served.sample = work_ / package.filename();
        fs::copy(package, served.sample, fs::copy_options::recursive);
        fs::remove_all(served.sample / ".derived");
        served.server = std::make_unique<SpawnedProgram>(
            TOVEL_PROJECT_SERVER_PROGRAM, std::vector<std::string>{"--address", "127.0.0.1:0", served.sample.string()},
            options("server"));
        const std::string prefix = "Project server listening on ";
        if (const auto ready = served.server->read_line(); ready && ready->rfind(prefix, 0) == 0) {
            served.address = ready->substr(prefix.size());
        }
        return served;
    }

    // A server of the sample that checks bearer tokens against `token_file`
    // (written here); the address is empty when the server did not start.
    ServedCopy serve_sample_with_token(const fs::path& token_file) const {
        std::ofstream(token_file) << "e2e-secret-token\n";
        ServedCopy served;
        served.sample = sample_;
        served.server = std::make_unique<SpawnedProgram>(
            TOVEL_PROJECT_SERVER_PROGRAM,
            std::vector<std::string>{"--address", "127.0.0.1:0", "--token-file", token_file.string(), sample_.string()},
            options("server"));
        const std::string prefix = "Project server listening on ";
        if (const auto ready = served.server->read_line(); ready && ready->rfind(prefix, 0) == 0) {
            served.address = ready->substr(prefix.size());
        }
        return served;
    }

    // The running player's options when links reach it: its link socket
    // folder, and a scripted browser that signs in (it types "anything").
    SpawnOptions browser_player_options() const;

    // A second player hands `link` to the running one and exits 0.
    void hand_over(const std::string& link) const {
        SpawnedProgram second(TOVEL_PLAYER_PROGRAM, {"--headless", "--exit-after-frames", "1", link},
                              options("second"));
        EXPECT_EQ(second.wait(), 0) << link;
    }

    fs::path work_;
    fs::path sample_;
};

// Plays `package` (the sample or a copy of it) for 240 frames, with `launcher`
// (such as xvfb-run) in front of the player when it is not empty, and checks
// what the frames show.
std::string PlayerProgram::play_frames(const fs::path& package, const std::vector<std::string>& launcher,
                                       bool headless, const std::vector<std::string>& scope, int frame_count) {
    SpawnedProgram server(TOVEL_PROJECT_SERVER_PROGRAM, {"--address", "127.0.0.1:0", package.string()},
                          options("server"));
    if (!server.started()) {
        ADD_FAILURE() << "the server did not start";
        return {};
    }
    const auto ready = server.read_line();
    const std::string prefix = "Project server listening on ";
    if (!ready || ready->rfind(prefix, 0) != 0) {
        ADD_FAILURE() << ready.value_or("") << read_text(work_ / "server.err");
        return {};
    }
    const std::string address = ready->substr(prefix.size());

    auto player_options = options("player");
    player_options.stdout_file = work_ / "player.out";
    std::vector<std::string> arguments(launcher.begin() + (launcher.empty() ? 0 : 1), launcher.end());
    if (!launcher.empty()) arguments.push_back(TOVEL_PLAYER_PROGRAM);
    if (headless) arguments.push_back("--headless");
    arguments.insert(arguments.end(), {"--address", address});
    arguments.insert(arguments.end(), scope.begin(), scope.end());
    arguments.insert(arguments.end(), {"--exit-after-frames", std::to_string(frame_count), "--frames-dir",
                                       (work_ / "frames").string()});
    SpawnedProgram player(launcher.empty() ? std::string(TOVEL_PLAYER_PROGRAM) : launcher.front(), arguments,
                          player_options);
    if (!player.started()) {
        ADD_FAILURE() << "the player did not start";
        return {};
    }
    const int status = player.wait();
    server.terminate();
    EXPECT_EQ(server.wait(), 0);
    if (status != 0) {
        ADD_FAILURE() << "player status " << status << ": " << read_text(work_ / "player.err");
        return {};
    }
    return address;
}

void PlayerProgram::play(const fs::path& package, const std::vector<std::string>& launcher, bool headless) {
    const std::string address =
        play_frames(package, launcher, headless,
                    {"--project", package.string(), "--project-id", "hello-world-sample-0001"}, 240);
    ASSERT_FALSE(address.empty());
    const fs::path frames = work_ / "frames";
    EXPECT_TRUE(fs::exists(frames / "frame-000001.png"));
    EXPECT_TRUE(fs::exists(frames / "frame-000240.png"));
    EXPECT_FALSE(fs::exists(frames / "frame-000241.png"));

    const Image last = load_png(frames / "frame-000240.png");
    ASSERT_EQ(last.width, 960);
    ASSERT_EQ(last.height, 540);
    // The background above the floor is the scene's dark grey.
    const auto* sky = last.at(480, 20);
    EXPECT_LT(sky[0], 80);
    EXPECT_LT(sky[1], 80);
    EXPECT_LT(sky[2], 90);
    // Each shape shows up in its own colour.
    int red = 0, blue = 0, green = 0, orange = 0;
    for (int y = 0; y < last.height; ++y) {
        for (int x = 0; x < last.width; ++x) {
            const int r = last.at(x, y)[0], g = last.at(x, y)[1], b = last.at(x, y)[2];
            if (r > g + 40 && r > b + 40 && g < r - 60) ++red;
            if (b > r + 40 && b > g + 10) ++blue;
            if (g > r + 40 && g > b + 40) ++green;
            if (r > b + 60 && g > b + 40 && r >= g) ++orange;
        }
    }
    EXPECT_GT(red, 2000) << "red cube";
    EXPECT_GT(blue, 2000) << "blue sphere";
    EXPECT_GT(green, 2000) << "green cylinder";
    EXPECT_GT(orange, 2000) << "spinning cube";

    // The spinning cube turns between frames. A window's frames last the
    // wall time they took, so on a loaded machine the turn between two
    // frames can come near a quarter, which draws a cube the same: some
    // frame of the last forty must differ from the last.
    int changed = 0;
    for (const char* name : {"frame-000200.png", "frame-000210.png", "frame-000220.png", "frame-000230.png"}) {
        const Image earlier = load_png(frames / name);
        ASSERT_EQ(earlier.rgba.size(), last.rgba.size());
        int differing = 0;
        for (std::size_t i = 0; i < last.rgba.size(); i += 4) {
            if (std::abs(int(last.rgba[i]) - int(earlier.rgba[i])) +
                    std::abs(int(last.rgba[i + 2]) - int(earlier.rgba[i + 2])) > 30) {
                ++differing;
            }
        }
        changed = std::max(changed, differing);
    }
    EXPECT_GT(changed, 100);

    const std::string scene = (package / "Scenes" / "Main.usda").lexically_normal().string();
    EXPECT_EQ(read_text(work_ / "data" / "Vorn Player" / "last-target"),
              "2\n\"http://127.0.0.1:50051\"\n\"hello-world-sample-0001\"\n\"" + scene + "\"\n\"main\"\n\"" + address +
                  "\"\n");
}

TEST_F(PlayerProgram, PlaysTheSampleHeadlessFromTheProjectServer) { play_sample({}, true); }

// A player opened on a project folder names its scene by path and no project
// id; the cooked ground mesh and its checker texture still come from the
// server. Once the runtime reports the final texture uploaded and bound for
// drawing, the frames drawn after it show the checker's dark green cells on
// the ground (without the server's answers the ground is a flat placeholder
// with no green at all).
TEST_F(PlayerProgram, APlayerOpenedOnAProjectFolderDrawsTheGroundsTexture) {
    const ServedCopy served = serve_copy(fs::path(TOVEL_SOURCE_DIR) / "samples" / "Garden.tovelproject");
    ASSERT_FALSE(served.address.empty()) << read_text(work_ / "server.err");
    auto player_options = options("player");
    player_options.read_stderr = true;
    player_options.stdout_file = work_ / "player.out";
    player_options.environment["TOVEL_RUNTIME_LOGS"] = "1";
    const fs::path frames = work_ / "frames";
    // The frame limit only ends a run whose texture never comes; the test
    // ends the player itself once the texture is drawn.
    SpawnedProgram player(TOVEL_PLAYER_PROGRAM,
                          {"--headless", "--address", served.address, "--project", served.sample.string(),
                           "--exit-after-frames", "1200", "--frames-dir", frames.string()},
                          player_options);
    ASSERT_TRUE(player.started());
    std::vector<std::string> lines;
    bool bound = false;
    bool final_upload = false;
    while (!(bound && final_upload)) {
        const auto line = player.read_line();
        if (!line) break;
        lines.push_back(*line);
        bound = bound || line->rfind("[gpu-texture] first-bind ", 0) == 0;
        final_upload = final_upload ||
                       (line->rfind("[gpu-texture] uploaded ", 0) == 0 && line->find(" final=1 ") != std::string::npos);
    }
    // A stop asked for ends the player after the frame it is drawing, which
    // is then the last one written.
    player.terminate();
    while (auto line = player.read_line()) lines.push_back(*line);
    EXPECT_EQ(player.wait(), 0);
    ASSERT_TRUE(bound && final_upload) << ::testing::PrintToString(lines);

    fs::path last_frame;
    for (const auto& entry : fs::directory_iterator(frames)) {
        if (entry.path().filename() > last_frame.filename()) last_frame = entry.path();
    }
    ASSERT_FALSE(last_frame.empty());
    const Image last = load_png(last_frame);
    ASSERT_EQ(last.width, 960);
    int green = 0;
    for (int y = last.height / 2; y < last.height; ++y) {
        for (int x = 0; x < last.width; ++x) {
            const int r = last.at(x, y)[0], g = last.at(x, y)[1], b = last.at(x, y)[2];
            if (g > r + 25 && g > b + 25) ++green;
        }
    }
    EXPECT_GT(green, 5000) << "dark green checker cells on the ground in " << last_frame;
}

// A manifest that does not read is reported on one line and start-up goes on
// without a scene; a readable one with a key the player does not know plays.
TEST_F(PlayerProgram, AManifestThatDoesNotReadIsReportedAndStartUpGoesOn) {
    const fs::path package = work_ / "Broken.tovelproject";
    fs::copy(sample_, package, fs::copy_options::recursive);
    struct Case {
        std::string manifest;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{{"{", "parse error at line 1, column 2: "},
                                           {"[]", "the manifest is an array, not a JSON object"},
                                           {R"({"mainScene": 3})", R"("mainScene" is a number, not a string)"}}) {
        std::ofstream(package / "project.json", std::ios::trunc) << c.manifest;
        const fs::path frames = work_ / "broken-frames";
        fs::remove_all(frames);
        SpawnedProgram player(TOVEL_PLAYER_PROGRAM,
                              {"--headless", "--exit-after-frames", "3", "--frames-dir", frames.string(), "--project",
                               package.string()},
                              options("broken"));
        ASSERT_TRUE(player.started());
        EXPECT_EQ(player.wait(), 0) << c.manifest;
        const std::string err = read_text(work_ / "broken.err");
        const std::string line = "Vorn Player: could not read project " + package.string() +
                                 ": Invalid project manifest: " + (package / "project.json").string() + ": " + c.reason;
        EXPECT_NE(err.find(line), std::string::npos) << c.manifest << "\n" << err;
        EXPECT_TRUE(fs::exists(frames / "frame-000003.png")) << c.manifest << ": start-up did not go on";
    }

    const fs::path readable = work_ / "Readable.tovelproject";
    fs::copy(sample_, readable, fs::copy_options::recursive);
    std::ofstream(readable / "project.json", std::ios::trunc)
        << "{\n  \"version\": 1,\n  \"id\": \"hello-world-sample-0001\",\n  \"name\": \"HelloWorld\",\n"
           "  \"mainScene\": \"Scenes/Main.usda\",\n  \"editorLayout\": {\"panes\": [\"hierarchy\"]}\n}\n";
    play(readable, {}, true);
    EXPECT_EQ(read_text(work_ / "player.err").find("could not read project"), std::string::npos);
}

TEST_F(PlayerProgram, ThePlayerWindowUnderXvfbDrawsTheSameScene) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    // -a looks for a free display from -n on; a start of our own keeps
    // parallel runs from racing for the same one.
    play_sample({"xvfb-run", "-a", "-n", std::to_string(100 + ::getpid() % 800)}, false);
}

}  // namespace
}  // namespace tovel::runtime::testing

namespace tovel::runtime::testing {
namespace {

// The browser is a script: it opens the start page, submits the server's
// token on the form, and follows the redirect to the player's listener.
constexpr const char* kBrowserScript = R"SCRIPT(#!/bin/sh
url="$1"
base="${url%%/auth/native/start*}"
query="${url#*\?}"
callback=$(printf '%s' "$query" | tr '&' '\n' | sed -n 's/^callback=//p')
state=$(printf '%s' "$query" | tr '&' '\n' | sed -n 's/^state=//p')
curl -s -o /dev/null "$url" || exit 1
location=$(curl -s -o /dev/null -w '%{redirect_url}' \
  --data "callback=$callback&state=$state&token=$(cat "$SIGN_IN_TOKEN_FILE")" "$base/auth/native/start")
[ -n "$location" ] || exit 1
curl -s -o /dev/null "$location"
)SCRIPT";

SpawnOptions PlayerProgram::browser_player_options() const {
    fs::create_directories(work_ / "run");
    fs::permissions(work_ / "run", fs::perms::owner_all);
    const fs::path browser = work_ / "browser.sh";
    std::ofstream(browser) << kBrowserScript;
    fs::permissions(browser, fs::perms::owner_all);
    std::ofstream(work_ / "typed-token") << "anything";
    SpawnOptions running = options("running");
    running.read_stderr = true;
    running.environment["VORN_BROWSER"] = browser.string();
    running.environment["SIGN_IN_TOKEN_FILE"] = (work_ / "typed-token").string();
    return running;
}

TEST_F(PlayerProgram, SignsInThroughTheBrowserAndConnectsWithTheToken) {
    if (std::system("command -v curl > /dev/null 2>&1") != 0) GTEST_SKIP() << "the scripted browser needs curl";
    const fs::path token_file = work_ / "server-token";
    const ServedCopy served = serve_sample_with_token(token_file);
    ASSERT_FALSE(served.address.empty()) << read_text(work_ / "server.err");
    const std::string& address = served.address;

    const fs::path browser = work_ / "browser.sh";
    std::ofstream(browser) << kBrowserScript;
    fs::permissions(browser, fs::perms::owner_all);
    auto player_options = options("player");
    player_options.read_stderr = true;
    player_options.stdout_file = work_ / "player.out";
    player_options.environment["VORN_BROWSER"] = browser.string();
    player_options.environment["SIGN_IN_TOKEN_FILE"] = token_file.string();
    SpawnedProgram player(TOVEL_PLAYER_PROGRAM, {"--headless", "--address", address, "--project", sample_.string()},
                          player_options);
    ASSERT_TRUE(player.started());
    std::vector<std::string> lines;
    bool connected = false;
    while (auto line = player.read_line()) {
        lines.push_back(*line);
        if (*line == "Vorn Player: connected to " + address) {
            connected = true;
            break;
        }
    }
    ASSERT_TRUE(connected) << ::testing::PrintToString(lines);
    player.terminate();
    while (auto line = player.read_line()) lines.push_back(*line);
    EXPECT_EQ(player.wait(), 0);

    // The token sits in the user's private file under the server's account.
    const fs::path tokens = work_ / "config" / "vorn" / "session-tokens.json";
    EXPECT_EQ(read_text(tokens), "{\n  \"http://" + address + "\": \"e2e-secret-token\"\n}\n");
    EXPECT_EQ(fs::status(tokens).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // It never shows in the player's output.
    for (const auto& line : lines) EXPECT_EQ(line.find("e2e-secret-token"), std::string::npos) << line;
    EXPECT_EQ(read_text(work_ / "player.out").find("e2e-secret-token"), std::string::npos);
}

}  // namespace
}  // namespace tovel::runtime::testing

namespace tovel::runtime::testing {
namespace {

// A browser that cannot be started ends the sign-in as a failure: the player
// reports the connection issue (whose sheet offers Retry), not a cancel.
TEST_F(PlayerProgram, ABrowserThatCannotStartShowsTheSignInIssue) {
    const fs::path token_file = work_ / "server-token";
    const ServedCopy served = serve_sample_with_token(token_file);
    ASSERT_FALSE(served.address.empty()) << read_text(work_ / "server.err");
    const std::string& address = served.address;

    auto player_options = options("player");
    player_options.read_stderr = true;
    player_options.environment["VORN_BROWSER"] = (work_ / "no-such-browser").string();
    SpawnedProgram player(TOVEL_PLAYER_PROGRAM,
                          {"--headless", "--exit-after-frames", "36000", "--address", address, "--project",
                           sample_.string()},
                          player_options);
    ASSERT_TRUE(player.started());
    std::vector<std::string> lines;
    ASSERT_TRUE(read_line_starting(player, lines, "Vorn Player: Sign in: Sign in to Vorn"))
        << ::testing::PrintToString(lines);
    ASSERT_TRUE(read_line_starting(player, lines, "Vorn Player: Vorn could not connect: "))
        << ::testing::PrintToString(lines);
    player.terminate();
    while (auto line = player.read_line()) lines.push_back(*line);
    EXPECT_EQ(player.wait(), 0);
    for (const auto& line : lines) EXPECT_EQ(line.find("Sign in canceled"), std::string::npos) << line;
}

TEST_F(PlayerProgram, LinksHandedOverAreResolvedByTheirServerOnceSignedIn) {
    if (std::system("command -v curl > /dev/null 2>&1") != 0) GTEST_SKIP() << "the scripted browser needs curl";
    SpawnedProgram server(TOVEL_PROJECT_SERVER_PROGRAM, {"--address", "127.0.0.1:0", sample_.string()},
                          options("server"));
    const auto ready = server.read_line();
    ASSERT_TRUE(ready.has_value());
    const std::string address = ready->substr(std::string("Project server listening on ").size());
    const SpawnOptions running_options = browser_player_options();
    // The frame limit only stops a run that went wrong: the test ends the
    // running player itself.
    SpawnedProgram running(TOVEL_PLAYER_PROGRAM,
                           {"--headless", "--exit-after-frames", "3600", "--address", address, "--project",
                            sample_.string()},
                           running_options);
    std::vector<std::string> lines;
    auto read_until = [&](const std::string& wanted) {
        while (auto line = running.read_line()) {
            lines.push_back(*line);
            if (*line == wanted) return true;
        }
        return false;
    };
    // Connected means init ran, and with it the link listener.
    ASSERT_TRUE(read_until("Vorn Player: connected to " + address)) << ::testing::PrintToString(lines);

    // A sign-in answer handed over as a link changes nothing.
    hand_over("vorn://auth-callback?token=planted");
    // The first link waits while the player signs in with the link's server
    // (which, without a token file, answers "local").
    const std::string link = "http://" + address + "/p/hello-world-sample-0001";
    hand_over(link);
    ASSERT_TRUE(read_until("Vorn Player: Sign in: Connecting to Vorn")) << ::testing::PrintToString(lines);
    // The next link is resolved through /api/deep-link and connects.
    hand_over(link);
    ASSERT_TRUE(read_until("Vorn Player: connected to " + address)) << ::testing::PrintToString(lines);
    running.terminate();
    while (auto line = running.read_line()) lines.push_back(*line);
    EXPECT_EQ(running.wait(), 0);

    for (const auto& line : lines) EXPECT_EQ(line.find("planted"), std::string::npos) << line;
    EXPECT_EQ(read_text(work_ / "config" / "vorn" / "session-tokens.json"),
              "{\n  \"http://" + address + "\": \"local\"\n}\n");
    const std::string scene = (sample_ / "Scenes" / "Main.usda").lexically_normal().string();
    EXPECT_EQ(read_text(work_ / "data" / "Vorn Player" / "last-target"),
              "2\n\"http://" + address + "\"\n\"hello-world-sample-0001\"\n\"" + scene + "\"\n\"main\"\n\"" +
                  address + "\"\n");
    EXPECT_FALSE(fs::exists(work_ / "run" / "vorn-player.sock"));
}

// POSTs a capture of the runtime `runtime_id` to the server with curl and
// returns the answer's JSON object.
nlohmann::json capture_over_http(const std::string& address, const std::string& runtime_id, const fs::path& out) {
    const std::string command =
        "curl -s -o '" + out.string() + "' -X POST -H 'Content-Type: application/json' --data '{\"kind\":\"capture\"," +
        "\"runtimeId\":\"" + runtime_id + "\"}' 'http://" + address +
        "/api/runtime-query?p=hello-world-sample-0001&s=Scenes/Main.usda&w=main'";
    if (std::system(command.c_str()) != 0) return nlohmann::json();
    return nlohmann::json::parse(read_text(out), nullptr, false);
}

TEST_F(PlayerProgram, AStateLinkCapturedIsRestoredPausedAtItsTick) {
    if (std::system("command -v curl > /dev/null 2>&1") != 0) GTEST_SKIP() << "the test posts with curl";
    const ServedCopy served = serve_sample_copy();
    ASSERT_FALSE(served.address.empty());
    const fs::path& sample = served.sample;
    const std::string& address = served.address;
    const SpawnOptions running_options = browser_player_options();
    SpawnedProgram running(TOVEL_PLAYER_PROGRAM,
                           {"--headless", "--exit-after-frames", "36000", "--address", address, "--project",
                            sample.string(), "--project-id", "hello-world-sample-0001", "--client-id", "e2e-player"},
                           running_options);
    std::vector<std::string> lines;
    auto read_until = [&](const std::string& wanted) { return read_line_starting(running, lines, wanted); };
    ASSERT_TRUE(read_until("Vorn Player: connected to " + address)) << ::testing::PrintToString(lines);

    const nlohmann::json captured = capture_over_http(address, "e2e-player", work_ / "capture.json");
    ASSERT_TRUE(captured.is_object()) << read_text(work_ / "capture.json");
    ASSERT_EQ(captured["accepted"], true) << captured.dump();
    const std::uint64_t tick = captured["tick"];
    const std::string link = captured["deepLink"];
    EXPECT_NE(link.find("/state/"), std::string::npos) << link;

    // Signed in with the link's server first (it answers "local"), then the
    // state link connects, fetches the capsule and restores it.
    hand_over("http://" + address + "/p/hello-world-sample-0001");
    ASSERT_TRUE(read_until("Vorn Player: Sign in: Connecting to Vorn")) << ::testing::PrintToString(lines);
    // The runtime runs on meanwhile (the sign-in took a browser process and a
    // round trip of frames), so a paused tick below is not a standing one.
    const nlohmann::json running_on = capture_over_http(address, "e2e-player", work_ / "running.json");
    ASSERT_TRUE(running_on.is_object());
    EXPECT_GT(running_on["tick"].get<std::uint64_t>(), tick);
    hand_over(link);
    ASSERT_TRUE(read_until("Vorn Player: Captured runtime state restored and paused at tick " + std::to_string(tick)))
        << ::testing::PrintToString(lines);

    // Paused: a later capture finds the runtime still at the captured tick.
    const nlohmann::json again = capture_over_http(address, "e2e-player", work_ / "again.json");
    ASSERT_TRUE(again.is_object());
    EXPECT_EQ(again["tick"], tick);

    running.terminate();
    while (auto line = running.read_line()) lines.push_back(*line);
    EXPECT_EQ(running.wait(), 0);
    for (const auto& line : lines) EXPECT_EQ(line.find("Could Not Open Captured State"), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(sample / "Content" / "sha256")) << "the capsule is stored in the served project";
    EXPECT_FALSE(fs::exists(sample_ / "Content")) << "the committed sample is left alone";
}

}  // namespace
}  // namespace tovel::runtime::testing

namespace tovel::runtime::testing {
namespace {

// The project picker lists the server's projects and switches to the chosen
// one without asking the server to resolve it; the workspace picker lists the
// project's workspaces; choosing the scope already shown changes nothing, and
// a state link of that scope restores in place.
TEST_F(PlayerProgram, ThePickerSwitchesToAKnownScopeAndTheActiveScopeOnlyRestores) {
    if (std::system("command -v curl > /dev/null 2>&1") != 0) GTEST_SKIP() << "the test posts with curl";
    const ServedCopy served = serve_sample_copy();
    ASSERT_FALSE(served.address.empty());
    const fs::path& sample = served.sample;
    const std::string& address = served.address;
    const std::string server_url = "http://" + address;
    sign_in_ahead(server_url);

    SpawnOptions running_options = browser_player_options();
    running_options.environment["VORN_PICKER_SCRIPT"] =
        "projects:hello-world-sample-0001;workspaces:main;projects:hello-world-sample-0001";
    SpawnedProgram running(TOVEL_PLAYER_PROGRAM,
                           {"--headless", "--exit-after-frames", "36000", "--address", address, "--project",
                            sample.string(), "--project-id", "hello-world-sample-0001", "--project-server-url",
                            server_url, "--client-id", "picker-player"},
                           running_options);
    std::vector<std::string> lines;
    auto read_until = [&](const std::string& wanted) { return read_line_starting(running, lines, wanted); };
    const std::string connected = "Vorn Player: connected to " + address;
    const std::string chosen = "Vorn destination picker: finishing action 1 destination hello-world-sample-0001";
    ASSERT_TRUE(read_until(connected)) << ::testing::PrintToString(lines);
    // The first choice switches: the runtime connects again, now in the project.
    ASSERT_TRUE(read_until("Vorn destination picker: presenting Projects with 1 items")) << ::testing::PrintToString(lines);
    ASSERT_TRUE(read_until(chosen)) << ::testing::PrintToString(lines);
    ASSERT_TRUE(read_until(connected)) << ::testing::PrintToString(lines);
    // The workspace picker lists the project's workspaces with "main" current
    // (its button disabled): the script cancels.
    ASSERT_TRUE(read_until("Vorn destination picker: presenting Workspaces with 1 items"))
        << ::testing::PrintToString(lines);
    ASSERT_TRUE(read_until("Vorn destination picker: finishing action 0 destination "))
        << ::testing::PrintToString(lines);
    // The third choice names the active scope.
    ASSERT_TRUE(read_until(chosen)) << ::testing::PrintToString(lines);
    const std::size_t second_choice = lines.size();

    const nlohmann::json captured = capture_over_http(address, "picker-player", work_ / "capture.json");
    ASSERT_TRUE(captured.is_object()) << read_text(work_ / "capture.json");
    ASSERT_EQ(captured["accepted"], true) << captured.dump();
    const std::uint64_t tick = captured["tick"];
    hand_over(captured["deepLink"].get<std::string>());
    ASSERT_TRUE(read_until("Vorn Player: Captured runtime state restored and paused at tick " + std::to_string(tick)))
        << ::testing::PrintToString(lines);
    // Nothing reconnected after the second choice, not even for the state link.
    for (std::size_t at = second_choice; at < lines.size(); ++at) {
        EXPECT_NE(lines[at].rfind("Vorn Player: connected to", 0), 0u) << lines[at];
        EXPECT_EQ(lines[at].find("Resolving"), std::string::npos) << lines[at];
    }

    running.terminate();
    while (auto line = running.read_line()) lines.push_back(*line);
    EXPECT_EQ(running.wait(), 0);
    const std::string scene = (sample / "Scenes" / "Main.usda").lexically_normal().string();
    EXPECT_EQ(read_text(work_ / "data" / "Vorn Player" / "last-target"),
              "2\n\"" + server_url + "\"\n\"hello-world-sample-0001\"\n\"" + scene + "\"\n\"main\"\n\"" + address +
                  "\"\n");
}

// What the pickers do before any list is shown, for the player's state.
TEST_F(PlayerProgram, PickersSignInFirstAndFallBackToTheProjectPicker) {
    if (std::system("command -v curl > /dev/null 2>&1") != 0) GTEST_SKIP() << "the scripted browser needs curl";
    struct Case {
        const char* name;
        bool signed_in;
        const char* script;
        std::vector<std::string> wanted;  // in this order
        const char* never;                // a line start that must not appear
    };
    const Case cases[] = {
        // No token for the project server: the sign-in with it starts, no list is fetched.
        {"signed out", false, "projects:hello-world-sample-0001",
         {"Vorn Player: Sign in: Sign in to Vorn", "Vorn Player: Sign in: Connecting to Vorn"},
         "Vorn destination picker: presenting"},
        // No hosted project open: "Workspaces..." shows the projects; "main" is no project, so cancel.
        {"no project open", true, "workspaces:main",
         {"Vorn destination picker: presenting Projects with 1 items",
          "Vorn destination picker: finishing action 0 destination "},
         "Vorn destination picker: presenting Workspaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_);
        fs::create_directories(work_);
        const ServedCopy served = serve_sample_copy();
        ASSERT_FALSE(served.address.empty());
        const std::string server_url = "http://" + served.address;
        if (c.signed_in) sign_in_ahead(server_url);
        SpawnOptions running_options = browser_player_options();
        running_options.environment["VORN_PICKER_SCRIPT"] = c.script;
        SpawnedProgram running(TOVEL_PLAYER_PROGRAM,
                               {"--headless", "--exit-after-frames", "36000", "--address", served.address,
                                "--project", served.sample.string(), "--project-server-url", server_url},
                               running_options);
        std::vector<std::string> lines;
        for (const std::string& wanted : c.wanted) {
            ASSERT_TRUE(read_line_starting(running, lines, wanted)) << wanted << "\n" << ::testing::PrintToString(lines);
        }
        running.terminate();
        while (auto line = running.read_line()) lines.push_back(*line);
        EXPECT_EQ(running.wait(), 0);
        for (const auto& line : lines) EXPECT_NE(line.rfind(c.never, 0), 0u) << line;
    }
}

}  // namespace
}  // namespace tovel::runtime::testing
