// tovel_project_server as a child process on 127.0.0.1:0 over a project in a
// temporary folder, driven by the real command-line clients, a runtime
// stand-in and curl.

#include "client/transport/authoring_calls.hpp"
#include "client/transport/channels.hpp"
#include "client/transport/runtime_update_stream.hpp"
#include "client/content_store.hpp"
#include "libs/base/edit_log.hpp"
#include "libs/base/edit_log_format.hpp"
#include "libs/base/project_server_flush.hpp"
#include "project/workspace_history.hpp"
#include "server/tests/running_program.hpp"
#include "server/tests/served_project_test.hpp"
#include "server/tests/server_test_support.hpp"
#include "tools/clients/tests/child_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <tuple>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using client::testing::ProgramRun;
using client::testing::run_program;
using nlohmann::json;
using testing::RunningProgram;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ServerProgramTest : public testing::ServedProjectTest {
protected:
    ServerProgramTest() { snapshot_entities = 2; }
    // Starts the server and returns its host:port.
    std::string start(std::vector<std::string> extra = {}, std::map<std::string, std::optional<std::string>> environment = {}) {
        std::vector<std::string> arguments{"--projects-root", (root_ / "none").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(package_.string());
        testing::ListeningServer started =
            testing::start_listening_server(TOVEL_PROJECT_SERVER_PROGRAM, arguments, environment);
        server_ = std::move(started.program);
        if (started.address.empty()) ADD_FAILURE() << "server did not start: " << server_->error_output();
        return started.address;
    }

    // Starts the server with the environment the project's history needs.
    std::string start_with_history(std::vector<std::string> extra = {}) {
        return start(std::move(extra), {{"TOVEL_SKERRY_REMOTE_URL", "file://" + (root_ / "remote").string()},
                                        {"VORN_SKERRY_REMOTE_URL", {}}});
    }

    // One line session of the edit client; its replies, one JSON value a line.
    std::vector<json> edit_session(const std::string& address, const std::string& client, const std::string& lines) {
        const ProgramRun run = run_program(TOVEL_EDIT_CLIENT_PROGRAM,
                                           {"--scene", scene_, "--client-id", client, "--stdio", address}, {lines, {}});
        EXPECT_TRUE(run.failure.empty()) << run.failure;
        EXPECT_EQ(run.exit_status, 0) << run.err;
        std::vector<json> replies;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) replies.push_back(json::parse(line));
        return replies;
    }

    // What a clean stop writes after `lines`, with the background saves held
    // off; the replies go to `replies`.
    std::string cleanly_stopped_after(const std::string& lines, std::vector<json>& replies) {
        const std::string address = start({}, kHeldSaves);
        EXPECT_FALSE(address.empty());
        replies = edit_session(address, "editor", lines);
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->wait(), 0) << server_->error_output();
        return read_text(scene_);
    }

    // The environment that holds the background saves off.
    inline static const std::map<std::string, std::optional<std::string>> kHeldSaves{
        {"TOVEL_EDIT_LOG_SAVE_DELAY_MS", "86400000"}};
    // Starts the server with the background saves held off, runs `lines`
    // (`edits` of them, each accepted) through one edit client and stops the
    // server with `signal` (SIGTERM: a clean stop; SIGKILL: right after the
    // replies).
    void run_held(const std::string& lines, std::size_t edits, int signal) {
        const std::string address = start({}, kHeldSaves);
        EXPECT_FALSE(address.empty());
        const std::vector<json> replies = edit_runs(address, lines);
        EXPECT_EQ(replies.size(), edits);
        for (const json& reply : replies) EXPECT_EQ(reply["accepted"], true) << reply.dump();
        server_->signal(signal);
        EXPECT_EQ(server_->wait(), signal == SIGKILL ? 128 + SIGKILL : 0) << server_->error_output();
    }

    // Runs `lines` (`edits` of them) through one edit client while the
    // background saves are held off, kills the server right after the
    // replies (the scene file must not hold the edits yet) and starts it
    // again: the scene's text once the restart laid the log.
    std::string logged_then_laid(const std::string& lines, std::size_t edits) {
        const std::string before = read_text(scene_);
        run_held(lines, edits, SIGKILL);
        EXPECT_EQ(read_text(scene_), before) << "the edits are only in the log yet";
        EXPECT_FALSE(start().empty());
        return read_text(scene_);
    }
    // A clean stop that leaves the scene's text as `text`.
    void stop_leaving(const std::string& text) {
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->wait(), 0) << server_->error_output();
        EXPECT_EQ(read_text(scene_), text);
    }

    // Runs `lines` through the edit client as "editor": a line "layer<TAB>
    // <fields>" as a one-shot run with "--layer-op <fields>" (the line session
    // takes no layer edits), the lines between them through one line session
    // each. The replies, in order.
    std::vector<json> edit_runs(const std::string& address, const std::string& lines) {
        std::vector<json> replies;
        std::string session;
        const auto run_session = [&] {
            if (session.empty()) return;
            for (json& reply : edit_session(address, "editor", session)) replies.push_back(std::move(reply));
            session.clear();
        };
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("layer\t")) {
                session += line + "\n";
                continue;
            }
            run_session();
            std::vector<std::string> arguments{"--json", "--scene", scene_, "--client-id", "editor",
                                               address,  "0",       "--layer-op"};
            std::istringstream fields(line.substr(6));
            for (std::string field; std::getline(fields, field, '\t');) arguments.push_back(field);
            const ProgramRun run = run_program(TOVEL_EDIT_CLIENT_PROGRAM, arguments);
            EXPECT_TRUE(run.failure.empty()) << run.failure;
            replies.push_back(json::parse(run.out, nullptr, false));
        }
        run_session();
        return replies;
    }

    // The text of every layer file below the scene's folder, by path.
    std::map<fs::path, std::string> layer_texts() const {
        std::map<fs::path, std::string> texts;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(scene_).parent_path(), error)) {
            if (entry.path().extension() == ".usda") texts[entry.path()] = read_text(entry.path());
        }
        return texts;
    }

    // Runs `lines` (`edits` of them, each accepted) through the edit client
    // (see edit_runs) twice on a fresh scene (the entity scene, or the one
    // `write_scene` writes), the background saves held off: once to a clean
    // stop, and once killed right after the replies, which must leave every
    // layer file as it was (a new layer's file may be there), the next start
    // laying the log into the very texts the clean stop wrote. Those texts.
    std::map<fs::path, std::string> clean_texts_a_kill_also_leaves(const std::string& lines, std::size_t edits,
                                                                   const std::function<void()>& write_scene = {}) {
        const fs::path log = package_ / ".derived" / "edit-logs" / "Scenes%2FMain.usda.log";
        if (write_scene) {
            write_scene();
        } else {
            testing::write_entity_scene(scene_);
        }
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        const std::map<fs::path, std::string> original = layer_texts();
        run_held(lines, edits, SIGTERM);
        const std::map<fs::path, std::string> clean = layer_texts();

        for (const auto& [file, text] : clean) {
            if (!original.contains(file)) fs::remove(file);
        }
        for (const auto& [file, text] : original) write(file, text);
        run_held(lines, edits, SIGKILL);
        for (const auto& [file, text] : original) {
            EXPECT_EQ(read_text(file), text) << file << ": the edits are only in the log yet";
        }
        EXPECT_TRUE(fs::exists(log));

        EXPECT_FALSE(start({}, kHeldSaves).empty());
        EXPECT_FALSE(fs::exists(log));
        EXPECT_EQ(layer_texts(), clean);
        stop_leaving(read_text(scene_));
        EXPECT_EQ(layer_texts(), clean);
        // Read once the server has ended: its error stream is read apart
        // from the line that says it listens, and may lag behind it.
        EXPECT_NE(server_->error_output().find("applied " + std::to_string(edits) + " logged edit"),
                  std::string::npos)
            << server_->error_output();
        for (const auto& [file, text] : clean) {
            if (!original.contains(file)) fs::remove(file);
        }
        return clean;
    }
    // The same, for the scene's own text.
    std::string clean_text_a_kill_also_leaves(const std::string& lines, std::size_t edits) {
        return clean_texts_a_kill_also_leaves(lines, edits)[scene_];
    }

    // One run of a kill test: `lines` (`edits` of them), and texts that the
    // file a clean stop leaves (the scene's, or `file`) holds and lacks.
    struct KillRun {
        const char* what;
        std::string lines;
        std::size_t edits;
        std::vector<std::string> held;
        std::vector<std::string> absent;
        fs::path file = {};
    };
    // Each run through clean_texts_a_kill_also_leaves, its texts checked.
    void expect_each_outlives_a_kill(const std::vector<KillRun>& runs, const std::function<void()>& write_scene = {}) {
        for (const KillRun& run : runs) {
            SCOPED_TRACE(run.what);
            std::map<fs::path, std::string> clean = clean_texts_a_kill_also_leaves(run.lines, run.edits, write_scene);
            const std::string& text = clean[run.file.empty() ? fs::path(scene_) : run.file];
            for (const std::string& held : run.held) EXPECT_NE(text.find(held), std::string::npos) << text;
            for (const std::string& absent : run.absent) EXPECT_EQ(text.find(absent), std::string::npos) << text;
        }
    }

    // The names under the project's checkout folder.
    std::set<std::string> checkout_entries() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(package_ / ".derived" / "skerry-workspaces", error)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    static bool has_commit_scratch(const std::set<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return name.starts_with(".main-commit-") && name != ".main-commit-2147483000-1";
        });
    }

    std::unique_ptr<RunningProgram> server_;
};

TEST_F(ServerProgramTest, UsageAndStartRefusals) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, {"--address"}, {"--address", "nohost"}, {"--address", "1.2.3.4:70000"},
          {"--undo-budget-mb", "lots"}}) {
        const ProgramRun run = run_program(TOVEL_PROJECT_SERVER_PROGRAM, arguments);
        EXPECT_EQ(run.exit_status, 2) << arguments.back();
        // One line naming what was wrong, then the usage.
        const std::size_t usage = run.err.find("\nusage: tovel_project_server");
        EXPECT_NE(usage, std::string::npos) << run.err;
        EXPECT_TRUE(run.err.starts_with("tovel_project_server: ")) << run.err;
        EXPECT_EQ(run.err.find('\n'), usage) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    const ProgramRun open = run_program(TOVEL_PROJECT_SERVER_PROGRAM, {"--address", "0.0.0.0:0", package_.string()});
    EXPECT_EQ(open.exit_status, 1);
    EXPECT_NE(open.err.find("a non-loopback address needs --token-file"), std::string::npos) << open.err;
}

TEST_F(ServerProgramTest, ClientsRuntimeAndCurlEndToEnd) {
    // The program cooks the scene itself; the snapshot side file is not read.
    testing::write_entity_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const std::string address = start();
    ASSERT_FALSE(address.empty());

    // A runtime stand-in gets the cooked scene, then every patch.
    std::vector<CookedSceneSnapshot> snapshots;
    std::vector<LiveEditPatch> patches;
    std::mutex received_mutex;
    std::condition_variable received;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread runtime([&] {
        transport::RuntimeStreamOptions options;
        options.runtime_id = "stand-in";
        transport::stream_runtime_updates(
            address, scene_,
            [&](CookedSceneSnapshot snapshot) {
                std::lock_guard lock(received_mutex);
                snapshots.push_back(std::move(snapshot));
                received.notify_all();
            },
            [&](LiveEditPatch patch) {
                std::lock_guard lock(received_mutex);
                patches.push_back(std::move(patch));
                received.notify_all();
                return true;
            },
            {}, stop, false, {}, "", options);
    });
    const auto wait_received = [&](std::size_t snapshot_count, std::size_t patch_count) {
        std::unique_lock lock(received_mutex);
        return received.wait_for(lock, std::chrono::seconds(20), [&] {
            return snapshots.size() >= snapshot_count && patches.size() >= patch_count;
        });
    };
    ASSERT_TRUE(wait_received(1, 0));
    {
        std::lock_guard lock(received_mutex);
        EXPECT_EQ(snapshots[0].revision, 1u);
        const auto spinner = std::find_if(snapshots[0].entities.begin(), snapshots[0].entities.end(),
                                          [](const CookedEntity& entity) { return entity.entity_path == "/World/Spinner"; });
        EXPECT_NE(spinner, snapshots[0].entities.end());
    }

    // The watcher prints another client's selection.
    RunningProgram watcher(TOVEL_TOOL_CLIENT_PROGRAM, {"--address", address, "--client-id", "watcher", "--scene", scene_,
                                                       "--watch", "--json-lines"});
    const ProgramRun publish =
        run_program(TOVEL_TOOL_CLIENT_PROGRAM, {"--address", address, "--client-id", "other", "--scene", scene_,
                                                "--select", "/World/Spinner", "--json-lines"});
    EXPECT_EQ(publish.exit_status, 0) << publish.out << publish.err;
    const auto selection = watcher.wait_for_line("{\"type\":\"selection\"");
    ASSERT_TRUE(selection) << watcher.error_output();
    EXPECT_EQ(json::parse(*selection)["sourceClientId"], "other");
    EXPECT_EQ(json::parse(*selection)["entityPath"], "/World/Spinner");

    // The edit client's line session: ready, then a component edit accepted at the next revision.
    const ProgramRun session = run_program(
        TOVEL_EDIT_CLIENT_PROGRAM, {"--scene", scene_, "--client-id", "editor", "--stdio", address},
        {"ping\ncomponent\t1\tset\t/World/Spinner\tTransform\ttranslation\t1,2,3\n", {}});
    ASSERT_TRUE(session.failure.empty()) << session.failure;
    EXPECT_EQ(session.exit_status, 0) << session.err;
    std::vector<json> replies;
    for (std::size_t start = 0, end; (end = session.out.find('\n', start)) != std::string::npos; start = end + 1) {
        replies.push_back(json::parse(session.out.substr(start, end - start)));
    }
    ASSERT_EQ(replies.size(), 2u) << session.out;
    EXPECT_EQ(replies[0]["accepted"], true);
    EXPECT_EQ(replies[0]["message"], "ready");
    EXPECT_EQ(replies[1]["accepted"], true) << replies[1].dump();
    EXPECT_EQ(replies[1]["revision"], 2);

    // The watcher prints that edit's stage change; the runtime gets its patch.
    const auto changed = watcher.wait_for_line("{\"type\":\"stageChanged\"");
    ASSERT_TRUE(changed) << watcher.error_output();
    EXPECT_EQ(json::parse(*changed)["revision"], 2);
    EXPECT_EQ(json::parse(*changed)["sourceClientId"], "editor");
    ASSERT_TRUE(wait_received(1, 1));
    {
        std::lock_guard lock(received_mutex);
        EXPECT_EQ(patches[0].base_revision, 1u);
        EXPECT_EQ(patches[0].revision, 2u);
        EXPECT_FALSE(patches[0].replace_entities.empty() && patches[0].replace_components.empty());
    }

    // An edit of a history preview is refused.
    const std::string preview = history_preview_workspace_id("main", std::string(64, 'b'));
    const ProgramRun refused =
        run_program(TOVEL_EDIT_CLIENT_PROGRAM, {"--json", "--scene", scene_, "--workspace", preview, address, "2",
                                                "--prim-op", "delete", "/World/E1"});
    EXPECT_EQ(refused.exit_status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("History preview is read-only"), std::string::npos) << refused.out;

    // curl gets whole and ranged content.
    LocalContentStore store(package_ / "Content", "");
    const std::string text = "0123456789abcdef";
    const std::string key = store.put(test::bytes_of(text)).key;
    const std::string url = "http://" + address + "/api/content/sha256/" + key.substr(7) + "?p=" + project_id_;
    const ProgramRun whole = run_program("/usr/bin/curl", {"-s", "-f", url});
    EXPECT_EQ(whole.out, text) << whole.err;
    const ProgramRun ranged = run_program("/usr/bin/curl", {"-s", "-f", "-r", "3-6", url});
    EXPECT_EQ(ranged.out, "3456") << ranged.err;
    const ProgramRun past = run_program("/usr/bin/curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-r", "99-", url});
    EXPECT_EQ(past.out, "416");

    stop->store(true);
    runtime.join();
    EXPECT_EQ(snapshots.size(), 1u);
    server_->signal(SIGTERM);
    EXPECT_EQ(server_->wait(), 0) << server_->error_output();
    // The watcher's stream ends with the server.
    EXPECT_EQ(watcher.wait(), 1);
}

// Two editors join a scene where nobody has selected anything yet, each
// watching it: what one selects reaches the other, on a stream that had
// nothing to say when it opened.
TEST_F(ServerProgramTest, WatchersOfAQuietSceneHearEachOthersSelections) {
    const std::string address = start();
    ASSERT_FALSE(address.empty());
    const auto watcher = [&](const std::string& client) {
        return std::make_unique<RunningProgram>(
            TOVEL_TOOL_CLIENT_PROGRAM,
            std::vector<std::string>{"--address", address, "--client-id", client, "--scene", scene_, "--watch",
                                     "--json-lines"});
    };
    const auto first = watcher("first");
    const auto second = watcher("second");
    // Subscribed once the server counts both among the workspace's clients.
    const std::string workspaces = "http://" + address + "/api/workspaces?p=" + project_id_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run_program("/usr/bin/curl", {"-s", workspaces}).out.find("\"activeClientCount\":2") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the watchers never subscribed";
    }
    const std::vector<std::tuple<std::string, std::string, RunningProgram*>> selections{
        {"first", "/World/E0", second.get()}, {"second", "/World/E1", first.get()}};
    for (const auto& [client, path, other] : selections) {
        const ProgramRun publish =
            run_program(TOVEL_TOOL_CLIENT_PROGRAM, {"--address", address, "--client-id", client, "--scene", scene_,
                                                    "--display-name", client, "--color", "#00ff00", "--select", path,
                                                    "--json-lines"});
        ASSERT_EQ(publish.exit_status, 0) << publish.out << publish.err;
        const auto selection = other->wait_for_line("{\"type\":\"selection\",\"entityPath\":\"" + path + "\"");
        ASSERT_TRUE(selection) << client << "'s selection of " << path << " never reached the other watcher";
        EXPECT_EQ(json::parse(*selection)["sourceClientId"], client);
    }
}

// A file another program saves into the project, and one it deletes, change
// what the project lists: the scene's watchers hear of each as a project
// change, as they do of one a client announces.
TEST_F(ServerProgramTest, WatchersHearOfFilesOtherProgramsSaveIntoTheProject) {
    const std::string address = start();
    ASSERT_FALSE(address.empty());
    RunningProgram watcher(TOVEL_TOOL_CLIENT_PROGRAM, {"--address", address, "--client-id", "watcher", "--scene", scene_,
                                                       "--watch", "--json-lines"});
    const std::string workspaces = "http://" + address + "/api/workspaces?p=" + project_id_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run_program("/usr/bin/curl", {"-s", workspaces}).out.find("\"activeClientCount\":1") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the watcher never subscribed";
    }
    fs::create_directories(package_ / "Assets");
    std::ofstream(root_ / "Tree.usda") << "#usda 1.0\n";
    fs::rename(root_ / "Tree.usda", package_ / "Assets" / "Tree.usda");
    const auto saved = watcher.wait_for_line("{\"type\":\"projectChanged\"");
    ASSERT_TRUE(saved) << "the watcher never heard of the file saved into the project: " << watcher.error_output();
    EXPECT_EQ(json::parse(*saved)["domains"], json::array({"assets"})) << *saved;
    const std::size_t heard = watcher.lines().size();
    fs::remove(package_ / "Assets" / "Tree.usda");
    EXPECT_TRUE(watcher.wait_for_line("{\"type\":\"projectChanged\"", heard))
        << "the watcher never heard of the file deleted from the project: " << watcher.error_output();
}

// Six clients edit one entity each of a 4 MB scene fifty times at once (their
// saves grouped), then undo all of it: the layer comes back byte for byte.
TEST_F(ServerProgramTest, UndoAfterThreeHundredEditsOnAFourMegabyteSceneRestoresItsBytes) {
    testing::write_generated_scene(scene_, (4u << 20) + (1u << 19));
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const std::string address = start();
    ASSERT_FALSE(address.empty());
    // The text as the server writes it: one edit and its undo.
    const std::string edit_line = "component\t0\tset\t/World/Gen%d\tTransform\ttranslation\t%d,%d,7\n";
    const auto edit = [&](int entity, int value) {
        char line[160];
        std::snprintf(line, sizeof line, edit_line.c_str(), entity, value, entity);
        return std::string(line);
    };
    const std::vector<json> warm = edit_session(address, "warm", edit(99, 1) + "history\t0\tundo\n");
    ASSERT_EQ(warm.size(), 2u);
    ASSERT_EQ(warm[1]["accepted"], true) << warm[1].dump();
    // The replies wait for the edit log, not for the layer's save: the file
    // is read once the saves still waiting are written, here and below.
    ASSERT_EQ(flush_project_files(package_), "");
    const std::string original = read_text(scene_);
    ASSERT_GE(original.size(), 4u << 20);

    constexpr int kClients = 6;
    constexpr int kEdits = 50;
    std::vector<std::vector<json>> replies(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Two sessions of one client, so that neither runs long.
            std::string edits;
            std::string undos;
            for (int i = 1; i <= kEdits; ++i) edits += edit(c, i);
            for (int i = 0; i < kEdits; ++i) undos += "history\t0\tundo\n";
            replies[c] = edit_session(address, "client" + std::to_string(c), edits);
            const std::vector<json> undone = edit_session(address, "client" + std::to_string(c), undos);
            replies[c].insert(replies[c].end(), undone.begin(), undone.end());
        });
    }
    for (std::thread& client : clients) client.join();
    for (int c = 0; c < kClients; ++c) {
        ASSERT_EQ(replies[c].size(), 2u * kEdits) << c;
        for (const json& reply : replies[c]) ASSERT_EQ(reply["accepted"], true) << c << ": " << reply.dump();
    }
    ASSERT_EQ(flush_project_files(package_), "");
    EXPECT_TRUE(read_text(scene_) == original) << "the layer did not come back byte for byte";
    const std::vector<json> more = edit_session(address, "client0", "history\t0\tundo\n");
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0]["message"], "nothing to undo");
    server_->signal(SIGTERM);
    EXPECT_EQ(server_->wait(), 0) << server_->error_output();
}

// With no undo budget to speak of only each client's newest step is kept.
TEST_F(ServerProgramTest, AnUndoBudgetOfNothingKeepsOnlyTheNewestStep) {
    testing::write_entity_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const std::string address = start({"--undo-budget-mb", "0"});
    ASSERT_FALSE(address.empty());
    const std::string lines = "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t1,0,0\n"
                              "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t2,0,0\n"
                              "history\t0\tundo\nhistory\t0\tundo\n";
    const std::vector<json> replies = edit_session(address, "editor", lines);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[2]["accepted"], true) << replies[2].dump();
    EXPECT_EQ(replies[3]["message"], "nothing to undo");
    EXPECT_EQ(flush_project_files(package_), "");
    EXPECT_NE(read_text(scene_).find("(1, 0, 0)"), std::string::npos) << read_text(scene_);
}

// With the edit log off, every acknowledged edit is on disk when the server
// is killed outright (with it on, the next start applies the log: see
// TheEditLogKeepsEveryAcknowledgedEditThroughKills), and
// the scratch checkout a commit made goes on every way the server ends: at
// once on a stop signal, at the next start after SIGKILL. A scratch folder of
// a process that no longer runs goes too; nothing else under the folder does.
TEST_F(ServerProgramTest, KilledOrStoppedServersLoseNoEditAndLeaveNoScratchCheckout) {
    testing::write_entity_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const fs::path checkouts = package_ / ".derived" / "skerry-workspaces";
    for (const char* name : {".main-commit-2147483000-1", "keep-me", "12-34"}) fs::create_directories(checkouts / name);

    int round = 0;
    for (const int stop : {SIGKILL, SIGTERM, SIGKILL, SIGINT, SIGKILL}) {
        ++round;
        const std::string address = start_with_history({"--no-edit-log"});
        ASSERT_FALSE(address.empty());
        EXPECT_FALSE(checkout_entries().contains(".main-commit-2147483000-1"));
        EXPECT_FALSE(has_commit_scratch(checkout_entries())) << round;
        const auto committed = transport::persist_authoring_workspace_files(
            address, scene_, {"Scenes/Main.usda"}, "editor", "", "", "test", "round " + std::to_string(round));
        ASSERT_TRUE(committed.accepted) << committed.message;
        ASSERT_TRUE(has_commit_scratch(checkout_entries())) << round;

        std::string lines;
        for (int i = 1; i <= 20; ++i) {
            lines += "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t" + std::to_string(round) + "," +
                     std::to_string(i) + ",0\n";
        }
        const std::vector<json> replies = edit_session(address, "editor", lines);
        ASSERT_EQ(replies.size(), 20u);
        for (const json& reply : replies) ASSERT_EQ(reply["accepted"], true) << reply.dump();

        server_->signal(stop);
        EXPECT_EQ(server_->wait(), stop == SIGKILL ? 128 + SIGKILL : 0) << server_->error_output();
        const std::string last = "(" + std::to_string(round) + ", 20, 0)";
        EXPECT_NE(read_text(scene_).find(last), std::string::npos) << round << ": " << read_text(scene_);
        EXPECT_EQ(has_commit_scratch(checkout_entries()), stop == SIGKILL) << round;
    }
    const std::string address = start_with_history();
    ASSERT_FALSE(address.empty());
    const std::set<std::string> left = checkout_entries();
    EXPECT_FALSE(has_commit_scratch(left));
    EXPECT_TRUE(left.contains("keep-me") && left.contains("12-34"));
    server_->signal(SIGTERM);
    EXPECT_EQ(server_->wait(), 0);
}

// A killed save can leave its temporary beside the scene; the next start
// removes the writers' own leftovers older than itself and nothing else.
TEST_F(ServerProgramTest, AStartSweepsTheTemporariesAKilledSaveLeft) {
    const fs::path scenes = fs::path(scene_).parent_path();
    const auto now = fs::file_time_type::clock::now();
    const auto make = [](const fs::path& file, fs::file_time_type written) {
        std::ofstream{file};
        fs::last_write_time(file, written);
    };
    make(scenes / ".Main.usda.tmp-Kq3Zt1", now - std::chrono::hours(1));
    make(scenes / "Main.usda.tmp.4242.7", now - std::chrono::hours(1));
    // One written after the start (a writer of that run) and a user's file
    // of a lookalike name stay.
    make(scenes / ".Main.usda.tmp-Later1", now + std::chrono::hours(1));
    make(scenes / "Main.usda.tmp-notes", now - std::chrono::hours(1));
    ASSERT_FALSE(start().empty());
    EXPECT_FALSE(fs::exists(scenes / ".Main.usda.tmp-Kq3Zt1"));
    EXPECT_FALSE(fs::exists(scenes / "Main.usda.tmp.4242.7"));
    EXPECT_TRUE(fs::exists(scenes / ".Main.usda.tmp-Later1"));
    EXPECT_TRUE(fs::exists(scenes / "Main.usda.tmp-notes"));
    server_->signal(SIGTERM);
    EXPECT_EQ(server_->wait(), 0);
}

// With the edit log (the default) an acknowledged edit may be only in the log when the
// server is killed outright; the next start applies it before serving. The
// rounds alternate kills and clean stops, and one round leaves a torn record
// at the log's end. After each start the file holds the last acknowledged
// value and is the text the live server writes: the same last edit sent
// again and a clean stop leave it byte for byte. A commit sees every
// acknowledged edit in the file it records.
TEST_F(ServerProgramTest, TheEditLogKeepsEveryAcknowledgedEditThroughKills) {
    testing::write_entity_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const fs::path log = package_ / ".derived" / "edit-logs" / "Scenes%2FMain.usda.log";
    // No background save runs: every acknowledged edit of a round is only in
    // the log when the server is killed, so each start must apply them all.
    struct HeldSaves {
        HeldSaves() { ::setenv("TOVEL_EDIT_LOG_SAVE_DELAY_MS", "86400000", 1); }
        ~HeldSaves() { ::unsetenv("TOVEL_EDIT_LOG_SAVE_DELAY_MS"); }
        HeldSaves(const HeldSaves&) = delete;
        HeldSaves& operator=(const HeldSaves&) = delete;
    } held_saves;
    const auto edit = [](int round, int i) {
        return "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t" + std::to_string(round) + "," +
               std::to_string(i) + ",0\n";
    };
    int round = 0;
    for (const int stop : {SIGKILL, SIGKILL, SIGTERM, SIGKILL, SIGKILL}) {
        ++round;
        std::string address = start();
        ASSERT_FALSE(address.empty());
        std::string lines;
        for (int i = 1; i <= 30; ++i) lines += edit(round, i);
        const std::vector<json> replies = edit_session(address, "editor", lines);
        ASSERT_EQ(replies.size(), 30u);
        for (const json& reply : replies) ASSERT_EQ(reply["accepted"], true) << reply.dump();
        server_->signal(stop);
        EXPECT_EQ(server_->wait(), stop == SIGKILL ? 128 + SIGKILL : 0) << server_->error_output();
        if (stop != SIGKILL) {
            EXPECT_FALSE(fs::exists(log)) << round << ": a clean stop leaves no log";
        }
        // A reader of the folder meanwhile is told the files lack edits.
        EXPECT_EQ(flush_project_files(package_).empty(), stop != SIGKILL) << round;
        if (round == 4) {
            // A crash in the middle of a write: a frame cut short right after
            // the last record, over the zeros laid down ahead (after them it
            // would never be read).
            const std::string bytes = read_text(log);
            const EditLogFrames frames = read_edit_log_frames(bytes, kEditLogMagic.size());
            ASSERT_EQ(frames.payloads.size(), 31u) << "a header and 30 records";
            const std::size_t end = frames.end;
            ASSERT_LT(end, bytes.size()) << "no zeros after the frames";
            std::fstream file(log, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(end));
            file << std::string("\x30\x00\x00\x00\x01\x02", 6);
            ASSERT_TRUE(file.good());
        }

        address = start();
        ASSERT_FALSE(address.empty());
        const std::string last = "(" + std::to_string(round) + ", 30, 0)";
        const std::string recovered = read_text(scene_);
        EXPECT_NE(recovered.find(last), std::string::npos) << round << ": " << recovered;
        EXPECT_FALSE(fs::exists(log)) << round << ": the start applied and removed the log";
        const std::vector<json> again = edit_session(address, "editor", edit(round, 30));
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0]["accepted"], true) << again[0].dump();
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->wait(), 0) << server_->error_output();
        EXPECT_TRUE(read_text(scene_) == recovered) << round << ": " << read_text(scene_);
        const bool applied = server_->error_output().find("applied 30 logged edits") != std::string::npos;
        EXPECT_EQ(applied, stop == SIGKILL) << round << ": " << server_->error_output();
    }

    // A commit right after an acknowledged edit records the edited file.
    const std::string address = start_with_history();
    ASSERT_FALSE(address.empty());
    const std::vector<json> replies = edit_session(address, "editor", edit(9, 9));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0]["accepted"], true) << replies[0].dump();
    const auto committed = transport::persist_authoring_workspace_files(address, scene_, {"Scenes/Main.usda"}, "editor",
                                                                        "", "", "test", "after a logged edit");
    ASSERT_TRUE(committed.accepted) << committed.message;
    EXPECT_NE(read_text(scene_).find("(9, 9, 0)"), std::string::npos) << read_text(scene_);
    server_->signal(SIGKILL);
    EXPECT_EQ(server_->wait(), 128 + SIGKILL);
}

// A fixed run of every kind of structural edit, undo and redo, then two
// seeded random runs, as edit session lines.
std::vector<std::string> structural_edit_runs() {
    const auto prim = [](const std::string& rest) { return "prim\t0\t" + rest + "\n"; };
    std::vector<std::string> runs;
    runs.push_back(prim("add\t/World\tShelf\txform") + prim("add\t/World/Shelf\tJar\tcube") +
                   "component\t0\tset\t/World/Shelf/Jar\tTransform\ttranslation\t1,2,3\n" +
                   prim("duplicate\t/World/Shelf/Jar\t/World/Shelf\tJarCopy") +
                   prim("reparent\t/World/Shelf/JarCopy\t/World/Shelf\tVase") + prim("add\t/World\tLamp\tsphere") +
                   prim("delete\t/World/Shelf/Jar") + "history\t0\tundo\n" + "history\t0\tundo\n" +
                   "history\t0\tredo\n" + prim("reparent\t/World/Spinner\t/World/Shelf\tSpinner"));
    for (const unsigned seed : {7u, 11u}) {
        std::mt19937 random(seed);
        std::vector<std::string> made{"/World/Spinner"};
        std::string lines;
        for (int i = 0; i < 40; ++i) {
            const std::string& some = made[random() % made.size()];
            const std::string name = "P" + std::to_string(i);
            switch (random() % 7) {
                case 0:
                case 1:
                    lines += prim("add\t" + some + "\t" + name + "\t" + (i % 2 ? "cube" : "xform"));
                    made.push_back(some + "/" + name);
                    break;
                case 2:
                    lines += prim("duplicate\t" + some + "\t/World\t" + name);
                    made.push_back("/World/" + name);
                    break;
                case 3: lines += prim("reparent\t" + some + "\t/World\t" + name); break;
                case 4:
                    lines += "component\t0\tset\t" + some + "\tTransform\ttranslation\t" + std::to_string(i) + ",1,0\n";
                    break;
                case 5: lines += prim("delete\t" + some); break;
                default: lines += random() % 3 == 0 ? "history\t0\tredo\n" : "history\t0\tundo\n"; break;
            }
        }
        runs.push_back(lines);
    }
    return runs;
}

// Prims made, copied, moved, renamed and removed, and undone and redone, are
// logged too, as what they left in the places they touched: killed with
// every such edit only in the log, the server leaves the scene file as it
// was, and its next start writes the very text a clean stop writes after
// the same edits. A fixed run of each kind, then seeded random runs.
TEST_F(ServerProgramTest, StructuralEditsOutliveAKillThroughTheEditLog) {
    const fs::path log = package_ / ".derived" / "edit-logs" / "Scenes%2FMain.usda.log";
    const std::vector<std::string> runs = structural_edit_runs();
    for (std::size_t run = 0; run < runs.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // What a clean stop writes after the edits.
        testing::write_entity_scene(scene_);
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        const std::string original = read_text(scene_);
        std::vector<json> expected;
        const std::string clean = cleanly_stopped_after(runs[run], expected);
        ASSERT_NE(clean, original);

        testing::write_entity_scene(scene_);
        std::string address = start({}, kHeldSaves);
        ASSERT_FALSE(address.empty());
        const std::vector<json> replies = edit_session(address, "editor", runs[run]);
        ASSERT_EQ(replies.size(), expected.size());
        int accepted = 0;
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i]["accepted"], expected[i]["accepted"]) << i << ": " << replies[i].dump();
            accepted += replies[i]["accepted"] == true ? 1 : 0;
        }
        server_->signal(SIGKILL);
        EXPECT_EQ(server_->wait(), 128 + SIGKILL);
        if (run == 0) {
            for (const json& reply : replies) EXPECT_EQ(reply["accepted"], true) << reply.dump();
            EXPECT_EQ(accepted, 11);
            // Every edit of the fixed run was logged, none saved whole.
            EXPECT_EQ(read_text(scene_), original);
        }
        ASSERT_TRUE(fs::exists(log));

        address = start({}, kHeldSaves);
        ASSERT_FALSE(address.empty());
        EXPECT_FALSE(fs::exists(log));
        EXPECT_EQ(read_text(scene_), clean);
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->wait(), 0) << server_->error_output();
        EXPECT_EQ(read_text(scene_), clean);
        // Read once the server has ended: its error stream is read apart
        // from the line that says it listens, and may lag behind it.
        if (run == 0) {
            EXPECT_NE(server_->error_output().find("applied 11 logged edits"), std::string::npos)
                << server_->error_output();
        }
    }
}

// The same runs with the background saves at once after each edit: each
// save writes the scene as it took it while later edits are logged on top,
// and the kill right after the last reply finds a save under way or just
// done. The next start still writes the text a clean stop writes.
TEST_F(ServerProgramTest, StructuralEditsOutliveAKillWhileTheyAreSaved) {
    const std::vector<std::string> runs = structural_edit_runs();
    // Root prims enough that a save takes a while to write, so that edits
    // come in while one is written.
    std::string filler;
    for (int i = 0; i < 20000; ++i) filler += "def Xform \"Filler" + std::to_string(i) + "\"\n{\n}\n\n";
    const auto write_scene = [&] {
        testing::write_entity_scene(scene_);
        std::ofstream(scene_, std::ios::app) << "\n" << filler;
    };
    for (std::size_t run = 0; run < runs.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        write_scene();
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        std::vector<json> expected;
        const std::string clean = cleanly_stopped_after(runs[run], expected);

        write_scene();
        std::string address = start({}, {{"TOVEL_EDIT_LOG_SAVE_DELAY_MS", "0"}});
        ASSERT_FALSE(address.empty());
        const std::vector<json> replies = edit_session(address, "editor", runs[run]);
        ASSERT_EQ(replies.size(), expected.size());
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i]["accepted"], expected[i]["accepted"]) << i << ": " << replies[i].dump();
        }
        server_->signal(SIGKILL);
        EXPECT_EQ(server_->wait(), 128 + SIGKILL);

        address = start({}, kHeldSaves);
        ASSERT_FALSE(address.empty());
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->wait(), 0) << server_->error_output();
        EXPECT_EQ(read_text(scene_), clean);
    }
}

// The same runs with the scene's prims in a sublayer, and a save of that
// layer that got through before a kill that came before its note: the next
// start lays the log over a file that already holds every record (the root
// layer, untouched, still carries the log's stamp). That must leave the
// file as the save wrote it, whatever the edits did to child lists.
TEST_F(ServerProgramTest, StructuralEditsLaidAgainOverTheirOwnSaveLeaveItAsItIs) {
    const fs::path base = package_ / "Scenes" / "Base.usda";
    const fs::path log = package_ / ".derived" / "edit-logs" / "Scenes%2FMain.usda.log";
    const std::vector<std::string> runs = structural_edit_runs();
    for (std::size_t run = 0; run < runs.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        testing::write_entity_scene(base);
        write(scene_, "#usda 1.0\n(\n    subLayers = [\n        @./Base.usda@\n    ]\n)\n");
        const std::string root = read_text(scene_);
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        std::string address = start({}, kHeldSaves);
        ASSERT_FALSE(address.empty());
        (void)edit_session(address, "editor", runs[run]);
        ASSERT_TRUE(fs::exists(log));
        const std::string logged = read_text(log);
        ASSERT_EQ(flush_project_files(package_), "");
        const std::string saved = read_text(base);
        server_->signal(SIGKILL);
        EXPECT_EQ(server_->wait(), 128 + SIGKILL);
        ASSERT_EQ(read_text(scene_), root) << "the root layer keeps the log's stamp";
        {
            std::ofstream out(log, std::ios::binary | std::ios::trunc);
            out << logged;
        }

        address = start();
        ASSERT_FALSE(address.empty());
        EXPECT_FALSE(fs::exists(log));
        EXPECT_EQ(read_text(base), saved);
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->wait(), 0) << server_->error_output();
        EXPECT_EQ(read_text(base), saved);
        // Read once the server has ended: its error stream is read apart
        // from the line that says it listens, and may lag behind it.
        EXPECT_NE(server_->error_output().find("logged edits"), std::string::npos) << server_->error_output();
    }
}

// A save cut short by a kill leaves some layers written and the log still
// on the others; each layer written is noted in the log as it is renamed.
// The next start applies the log to the layers it still lies on and keeps
// the noted ones as they are. Here the edit layer was saved with every
// logged edit in it (the root layer, which no edit touched, keeps its
// stamp). Laying the records over it again must leave it as it is too, for
// a kill between the rename and its note: the undo's record lists the
// children as they were before the last edit made D, and D must stay listed.
TEST_F(ServerProgramTest, ALayerSavedBeforeAKillKeepsItsTextWhenTheLogIsAppliedAgain) {
    const fs::path base = package_ / "Scenes" / "Base.usda";
    const fs::path log = package_ / ".derived" / "edit-logs" / "Scenes%2FMain.usda.log";
    for (const bool noted : {true, false}) {
        SCOPED_TRACE(noted ? "the save noted" : "killed before the note");
        write(base, "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\n\ndef Xform \"World\"\n{\n    def Xform \"Spinner\"\n"
                    "    {\n    }\n\n    def Xform \"Shelf\"\n    {\n    }\n}\n");
        write(scene_, "#usda 1.0\n(\n    subLayers = [\n        @./Base.usda@\n    ]\n)\n");
        const std::string root = read_text(scene_);
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        std::string address = start({}, kHeldSaves);
        ASSERT_FALSE(address.empty());
        const std::vector<json> replies = edit_session(
            address, "editor", "prim\t0\tdelete\t/World/Spinner\nhistory\t0\tundo\nprim\t0\tadd\t/World\tD\txform\n");
        ASSERT_EQ(replies.size(), 3u);
        for (const json& reply : replies) ASSERT_EQ(reply["accepted"], true) << reply.dump();
        // The log as the kill would find it, then the save that got through.
        const std::string logged = read_text(log);
        ASSERT_EQ(flush_project_files(package_), "");
        const std::string saved = read_text(base);
        ASSERT_NE(saved.find("def Xform \"D\""), std::string::npos) << saved;
        server_->signal(SIGKILL);
        EXPECT_EQ(server_->wait(), 128 + SIGKILL);
        ASSERT_EQ(read_text(scene_), root) << "the root layer keeps its stamp";
        {
            std::ofstream out(log, std::ios::binary | std::ios::trunc);
            out << logged;
        }
        if (noted) {
            // What the save noted right after it renamed the edit layer.
            const std::optional<FileStamp> stamp = file_stamp(base);
            ASSERT_TRUE(stamp);
            const std::optional<EditLog::Contents> contents = EditLog::read(log);
            ASSERT_TRUE(contents);
            const std::size_t changes = logged_changes(contents->records).changes.size();
            ASSERT_TRUE(EditLog::append_to_file(log, saved_layer_record(*stamp, changes)));
        }

        address = start();
        ASSERT_FALSE(address.empty());
        EXPECT_FALSE(fs::exists(log));
        EXPECT_EQ(read_text(base), saved);
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->wait(), 0) << server_->error_output();
        EXPECT_EQ(read_text(base), saved);
    }
}

// A move also fixes the paths that pointed at what it moved, wherever they
// are in the layer. Its record carries those prims too, so the move is
// logged like any other: killed right after its reply, the file does not
// hold it yet, and the next start lays it with the fixed target.
TEST_F(ServerProgramTest, AMoveThatFixesPathsElsewhereIsLoggedWithThem) {
    testing::write_aimed_jar_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const std::string saved =
        logged_then_laid("prim\t0\tadd\t/World/Table\tCup\txform\nprim\t0\treparent\t/World/Shelf/Jar\t/World/Table\tJar\n", 2);
    EXPECT_NE(saved.find("rel aims = </World/Table/Jar>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("/World/Shelf/Jar"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"Cup\""), std::string::npos) << saved;
    stop_leaving(saved);
}

// Asset operations are logged as what they left in the assets' scope, the
// first one with the scope it makes: killed right after their replies, the
// file holds neither yet, and the next start lays both.
TEST_F(ServerProgramTest, AssetOperationsAreLoggedWithTheScopeTheFirstMakes) {
    testing::write_aimed_jar_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const fs::path mesh = fs::path(scene_).parent_path() / "Pebble.obj";
    {
        std::ofstream out(mesh);
        out << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    const std::string saved = logged_then_laid(
        "asset\t0\treplace\tPebble\tmesh\tPebble.obj\nasset\t0\treplace\tStone\tmaterial\tStone\n", 2);
    EXPECT_NE(saved.find("def Scope \"TovelAssets\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("@Pebble.obj@"), std::string::npos) << saved;
    EXPECT_NE(saved.find("def Material \"Stone\""), std::string::npos) << saved;
    stop_leaving(saved);
}

// A binding of a material from the project's catalog brings the material
// onto the stage (the first one the assets' scope with it) and is logged
// with what it brought, and so are its undo and redo: killed right after
// the replies, the server leaves the scene file as it was, and its next
// start writes the very text a clean stop writes after the same edits.
TEST_F(ServerProgramTest, ACatalogMaterialBindingOutlivesAKillThroughTheEditLog) {
    write(package_ / "Assets" / "Metal.mat", "mat");
    const std::string bind = "component\t0\tset\t/World/Spinner\tMaterialBinding\tmaterial\t/World/TovelAssets/Metal\n";
    struct Run {
        const char* what;
        std::string lines;
        std::size_t edits;
        bool bound;  // the binding stays after the run
    };
    const Run runs[] = {
        {"a binding that makes the assets' scope", bind, 1, true},
        {"a binding into the scope an asset made", "asset\t0\treplace\tStone\tmaterial\tStone\n" + bind, 2, true},
        {"a binding undone", bind + "history\t0\tundo\n", 2, false},
        {"a binding undone and redone", bind + "history\t0\tundo\nhistory\t0\tredo\n", 3, true},
        {"a binding among value edits, one of the material it brought",
         "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t1,2,3\n" + bind +
             "usd-property\t0\tset\t/World/TovelAssets/Metal\ttovel:roughness\t0.5\n",
         3, true},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const std::string clean = clean_text_a_kill_also_leaves(run.lines, run.edits);
        if (run.bound) {
            EXPECT_NE(clean.find("material:binding = </World/TovelAssets/Metal>"), std::string::npos) << clean;
            EXPECT_NE(clean.find("def Material \"Metal\""), std::string::npos) << clean;
        } else {
            // The undo takes the material and the scope it made away too.
            EXPECT_EQ(clean.find("TovelAssets"), std::string::npos) << clean;
        }
    }
}

// A payload placed below a prim other than /World also writes its asset's
// prim under the assets' scope (the first one the scope with it), outside
// the prim it is placed in; an asset whose name the store changes ("Big
// Rock") writes the prim of the name it gives. Each is logged with what it
// wrote, and so are its undo and redo: killed right after the replies, the
// server leaves the scene file as it was, and its next start writes the
// very text a clean stop writes after the same edits.
TEST_F(ServerProgramTest, PayloadsBelowAPrimAndRenamedAssetsOutliveAKillThroughTheEditLog) {
    write(fs::path(scene_).parent_path() / "Pebble.usda", "#usda 1.0\n\ndef Xform \"Pebble\"\n{\n}\n");
    const std::string place = "prim\t0\tpayload\t/World/Spinner\tRock\tPebble.usda\tPebble\n";
    const std::string undo = "history\t0\tundo\n";
    const std::string redo = "history\t0\tredo\n";
    const std::vector<std::string> placed{"def Scope \"TovelAssets\"", "def Scope \"Pebble\"", "def Xform \"Rock\"",
                                          "@Pebble.usda@"};
    expect_each_outlives_a_kill({
        {"a payload that makes the assets' scope", place, 1, placed, {}},
        {"a payload into the scope an asset made", "asset\t0\treplace\tStone\tmaterial\tStone\n" + place, 2, placed,
         {}},
        {"a second payload of the asset, below a prim made for it",
         place + "prim\t0\tadd\t/World\tShelf\txform\n" +
             "prim\t0\tpayload\t/World/Shelf\tRock\tPebble.usda\tPebble\n",
         3, placed, {}},
        {"a payload undone", place + undo, 2, {}, {"TovelAssets", "Rock"}},
        {"a payload undone and redone", place + undo + redo, 3, placed, {}},
        {"an asset whose name the store changes", "asset\t0\treplace\tBig Rock\tmaterial\tStone\n", 1,
         {"def Material \"Big_Rock\""}, {}},
        {"an asset whose name the store changes, undone",
         "asset\t0\treplace\tStone\tmaterial\tStone\nasset\t0\treplace\tBig Rock\tmaterial\tStone\n" + undo, 3,
         {"def Material \"Stone\""}, {"Big_Rock"}},
    });
}

// A layer added, moved, muted, unmuted, cleared or removed changes the
// root's lists of sublayers and muted layers (a clear the cleared layer's
// prims), and a new layer's file is on disk, empty, before its reply: each
// is logged as what it left there, and so are the edits after it (in the new
// layer, or in one it unmuted) and an undo of an edit made before it. Killed
// right after the replies, the server leaves every layer file as it was, and
// its next start writes the very texts a clean stop writes after the same
// edits.
TEST_F(ServerProgramTest, LayerOperationsOutliveAKillThroughTheEditLog) {
    const fs::path layers = fs::path(scene_).parent_path() / "Layers";
    const fs::path sky = layers / "Sky.usda";
    const fs::path paint = layers / "Paint.usda";
    const auto write_scene = [&] {
        testing::write_entity_scene(layers / "base.usda");
        write(paint, "#usda 1.0\nover \"World\" { over \"Spinner\" { over \"TovelComponents\" {\n"
                     "  over \"RenderShape\" { custom float3 tovel:color = (1, 0, 0) } } } }\n");
        write(sky, "#usda 1.0\n");
        write(scene_, "#usda 1.0\n(\n    customLayerData = {\n        string \"tovel:mutedLayers\" = \"" + sky.string() +
                          "\\n\"\n    }\n    defaultPrim = \"World\"\n"
                          "    subLayers = [@./Layers/Sky.usda@, @./Layers/Paint.usda@, @./Layers/base.usda@]\n)\n");
    };
    const auto layer = [](const std::string& fields) { return "layer\t" + fields + "\n"; };
    const std::string make = "prim\t0\tadd\t/World\tCap\txform\n";
    const std::string recolour = "component\t0\tset\t/World/Spinner\tRenderShape\tcolor\t0,1,0\n";
    expect_each_outlives_a_kill(
        {
            {"a layer added", layer("add\tProps"), 1, {"@Layers/Props.usda@,\n        @./Layers/Sky.usda@"}, {}},
            {"a layer added and a prim made in it", layer("add\tProps") + make, 2, {"def Xform \"Cap\""}, {},
             layers / "Props.usda"},
            {"the paint moved below the base", layer("move\t" + paint.string() + "\tdown"), 1,
             {"@./Layers/base.usda@,\n        @./Layers/Paint.usda@"}, {}},
            {"the paint muted", layer("mute\t" + paint.string() + "\ttrue"), 1, {"Paint.usda\\n"}, {}},
            {"the sky unmuted and the spinner recoloured in it",
             layer("mute\t" + sky.string() + "\tfalse") + recolour, 2, {"(0, 1, 0)"}, {}, sky},
            {"the paint cleared", layer("clear\t" + paint.string()), 1, {}, {"Spinner"}, paint},
            {"the paint removed", layer("remove\t" + paint.string()), 1, {}, {"Paint.usda"}},
            {"the paint merged down into the base", layer("merge-down\t" + paint.string()), 1, {"(1, 0, 0)"}, {},
             layers / "base.usda"},
            {"the paint merged down, listed no more", layer("merge-down\t" + paint.string()), 1, {}, {"Paint.usda"}},
            {"the paint moved below the base, a prim made in the base and its making undone and redone",
             layer("move\t" + paint.string() + "\tdown") + make + "history\t0\tundo\nhistory\t0\tredo\n", 4,
             {"def Xform \"Cap\""}, {}, layers / "base.usda"},
        },
        write_scene);

    // Merges that make prims, a variant set and samples in the base, not
    // values alone.
    // The base also holds a crate with a variant set, for the merges that
    // reach into one.
    const std::string crate = "def Xform \"World\"\n{\n    def Xform \"Crate\" (\n        prepend variantSets = \"look\"\n"
                              "    )\n    {\n        variantSet \"look\" = {\n            \"red\" {\n"
                              "                double hue = 0\n            }\n        }\n    }\n";
    const auto merging = [&](const char* what, std::string body, std::vector<std::string> held) {
        const auto write_wide_paint = [&, body] {
            write_scene();
            std::string base = read_text(layers / "base.usda");
            const std::size_t world = base.find("def Xform \"World\"\n{\n");
            ASSERT_NE(world, std::string::npos) << base;
            write(layers / "base.usda", base.replace(world, std::string("def Xform \"World\"\n{\n").size(), crate));
            write(paint, "#usda 1.0\nover \"World\" {\n" + body + "}\n");
        };
        expect_each_outlives_a_kill({{what, layer("merge-down\t" + paint.string()), 1, std::move(held), {},
                                      layers / "base.usda"}},
                                    write_wide_paint);
    };
    merging("a new prim", "    def Xform \"Cap\" { double size = 2 }\n", {"def Xform \"Cap\""});
    merging("samples over a default",
            "    over \"Spinner\" {\n        double3 xformOp:translate.timeSamples = { 0: (0, 0, 0), 10: (1, 2, 3) }\n    }\n",
            {"10: (1, 2, 3)"});
    merging("a new variant set",
            "    over \"Spinner\" (\n        prepend variantSets = \"look\"\n        variants = { string look = \"red\" }\n    ) {\n"
            "        variantSet \"look\" = {\n            \"red\" { custom float tint = 1 }\n"
            "            \"blue\" { def \"Extra\" { } }\n        }\n    }\n",
            {"variantSet \"look\"", "def \"Extra\""});
    merging("a variant added to a set and a variant's value",
            "    over \"Crate\" {\n        variantSet \"look\" = {\n            \"red\" { double hue = 10\n"
            "                double sat = 1 }\n            \"green\" { def \"Lid\" { } }\n        }\n    }\n",
            {"double hue = 10", "double sat = 1", "\"green\" {", "def \"Lid\""});
}

// A component added, removed, disabled, enabled or reordered writes the
// entity's components below its prim, and is logged as what it left there,
// and so are its undo and redo: killed right after the replies, the server
// leaves the scene file as it was, and its next start writes the very text
// a clean stop writes after the same edits.
TEST_F(ServerProgramTest, AComponentAddedRemovedDisabledOrReorderedOutlivesAKillThroughTheEditLog) {
    const std::string add = "component\t0\tadd\t/World/Spinner\tLight\n";
    const std::string remove = "component\t0\tremove\t/World/Spinner\tRenderShape\n";
    const std::string disable = "component\t0\tenable\t/World/Spinner\tRenderShape\tfalse\n";
    expect_each_outlives_a_kill({
        {"a component added", add, 1, {"def Scope \"Light\"", "bool tovel:enabled = 1"}, {}},
        {"a component removed", remove, 1, {"active = false"}, {}},
        {"a component disabled", disable, 1, {"bool tovel:enabled = 0"}, {}},
        {"a component disabled and enabled again",
         disable + "component\t0\tenable\t/World/Spinner\tRenderShape\ttrue\n",
         2,
         {"bool tovel:enabled = 1"},
         {"bool tovel:enabled = 0"}},
        {"a component added and moved first", add + "component\t0\treorder\t/World/Spinner\tLight\t0\n", 2,
         {"reorder nameChildren = [\"Light\", \"RenderShape\"]"}, {}},
        {"a component added and undone", add + "history\t0\tundo\n", 2, {}, {"Light"}},
        {"a component removed, undone and redone", remove + "history\t0\tundo\nhistory\t0\tredo\n", 3,
         {"active = false"}, {}},
        {"a component added among value edits, one of its own",
         "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t1,2,3\n" + add +
             "component\t0\tset\t/World/Spinner\tLight\tintensity\t7\n",
         3, {"def Scope \"Light\"", "float tovel:intensity = 7"}, {}},
    });
}

// A reader of the project folder finds the server through the note it
// keeps there and has it write the logged edits before reading: the file
// lacks an acknowledged edit until then (the background save is held off),
// and holds it after. The note goes with a clean stop (a note a killed
// server left asks no one: the project tool's tests).
TEST_F(ServerProgramTest, AReaderOfTheProjectFolderHasTheServerWriteItsLoggedEditsFirst) {
    testing::write_entity_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const std::string address = start({}, kHeldSaves);
    ASSERT_FALSE(address.empty());
    EXPECT_EQ(project_server_note(package_), address);
    const std::vector<json> replies =
        edit_session(address, "editor", "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t4,5,6\n");
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0]["accepted"], true) << replies[0].dump();
    EXPECT_EQ(read_text(scene_).find("(4, 5, 6)"), std::string::npos) << "the edit is only in the log yet";
    EXPECT_EQ(flush_project_files(package_), "");
    EXPECT_NE(read_text(scene_).find("(4, 5, 6)"), std::string::npos) << read_text(scene_);
    // Nothing left to write: a second flush is answered all the same.
    EXPECT_EQ(flush_project_server(address), "");

    server_->signal(SIGTERM);
    EXPECT_EQ(server_->wait(), 0) << server_->error_output();
    EXPECT_FALSE(project_server_note(package_).has_value());
}

// The other programs a person runs on a served project's files (the stage
// inspector, its cook, the flattener) find the server the same way and
// have it write its logged edits before they read: each sees an edit that
// was only in the log.
TEST_F(ServerProgramTest, ProgramsReadingTheSceneHaveTheServerWriteItsLoggedEditsFirst) {
    testing::write_entity_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const std::string address = start({}, kHeldSaves);
    ASSERT_FALSE(address.empty());
    struct Reader {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
    };
    const std::string flattened = (root_ / "flat.usda").string();
    const std::vector<Reader> readers{
        {"stage report", TOVEL_USD_INSPECTOR_PROGRAM, {package_.string()}},
        {"cook", TOVEL_USD_INSPECTOR_PROGRAM, {scene_, "--refresh-all-dependencies"}},
        {"flattener", TOVEL_USD_FLATTEN_PROGRAM, {scene_, flattened}},
    };
    int moved = 0;
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const std::string value = std::to_string(++moved) + ", 7, 7";
        const std::vector<json> replies = edit_session(
            address, "editor", "component\t0\tset\t/World/Spinner\tTransform\ttranslation\t" + value + "\n");
        ASSERT_EQ(replies.size(), 1u);
        ASSERT_EQ(replies[0]["accepted"], true) << replies[0].dump();
        ASSERT_EQ(read_text(scene_).find("(" + value + ")"), std::string::npos) << "the edit is only in the log yet";
        const ProgramRun run = run_program(reader.program, reader.arguments);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_NE(read_text(scene_).find("(" + value + ")"), std::string::npos) << read_text(scene_);
    }
    EXPECT_NE(read_text(flattened).find("(3, 7, 7)"), std::string::npos) << read_text(flattened);
}

TEST_F(ServerProgramTest, SigtermEndsTheServerWithHttpConnectionsOpen) {
    // Larger than every buffer between the server and a client that stops reading.
    const std::string key =
        LocalContentStore(package_ / "Content", "").put(std::vector<std::byte>(std::size_t{32} << 20, std::byte{1})).key;
    const std::string address = start();
    ASSERT_FALSE(address.empty());
    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    const std::string requests[] = {
        // A reader that stops, holding a worker.
        "GET /api/content/sha256/" + key.substr(7) + "?p=" + project_id_ + " HTTP/1.1\r\nHost: x\r\n\r\n",
        // Answered, then idle.
        "GET /api/projects HTTP/1.1\r\nHost: x\r\n\r\n",
        // In its head, and in its body.
        "GET /api/projects HTTP/1.1\r\nHo",
        "POST /api/projects/request-access HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{",
    };
    std::vector<int> open;
    for (const std::string& request : requests) {
        const int fd = testing::connect_loopback(port);
        ASSERT_GE(fd, 0);
        open.push_back(fd);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    }
    for (const int answered : {open[0], open[1]}) {
        char status_line[12];
        EXPECT_EQ(::recv(answered, status_line, sizeof status_line, MSG_WAITALL), 12);
    }
    server_->signal(SIGTERM);
    EXPECT_EQ(server_->wait(), 0) << server_->error_output();
    for (const int fd : open) ::close(fd);
}

TEST_F(ServerProgramTest, TokenFileTurnsTheBearerCheckOn) {
    write(root_ / "token", "s3cret-token\n");
    const std::string address = start({"--token-file", (root_ / "token").string()});
    ASSERT_FALSE(address.empty());
    const std::string url = "http://" + address + "/api/projects";
    const ProgramRun anonymous = run_program("/usr/bin/curl", {"-s", url});
    EXPECT_EQ(json::parse(anonymous.out)["code"], "login_required");
    const ProgramRun signed_in = run_program("/usr/bin/curl", {"-s", "-H", "Authorization: Bearer s3cret-token", url});
    EXPECT_EQ(json::parse(signed_in.out)["authEnabled"], true);

    const std::vector<std::string> open{"--json", address, "1", "--open-scene", scene_};
    const ProgramRun refused = run_program(TOVEL_EDIT_CLIENT_PROGRAM, open);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(json::parse(refused.out)["accepted"], false);
    const ProgramRun accepted =
        run_program(TOVEL_EDIT_CLIENT_PROGRAM, open, {"", {{"TOVEL_AUTH_TOKEN", std::string("s3cret-token")}}});
    EXPECT_EQ(accepted.exit_status, 0) << accepted.out << accepted.err;
    server_->signal(SIGINT);
    EXPECT_EQ(server_->wait(), 0);
    EXPECT_EQ(server_->error_output().find("s3cret-token"), std::string::npos);
}

}  // namespace
}  // namespace tovel::server
