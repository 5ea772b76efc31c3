// Edits against the real tovel_project_server program, each acknowledged
// only once it is on disk:
//  - one client sending one-value edits one after another, beside the bare
//    crash-safe save rate of the same scene file (write, fsync, rename)
//    measured in the same run, and the server's resident memory growth,
//    with the rate of calls that reach the scene and change nothing (the
//    transport's floor under each edit);
//  - eight clients, each on a connection of its own, sending at once (their
//    saves grouped).
// Each runs on the sample project and on a generated 4 MB scene; a run on
// the large scene stops early after a fixed time and reports what it did.

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"
#include "server/tests/running_program.hpp"
#include "server/tests/server_test_support.hpp"

#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
namespace v1 = protocol::v1;
using Clock = std::chrono::steady_clock;

constexpr int kEditsPerClient = 1000;
constexpr int kClients = 8;
// A run on the large scene ends after this long (it reports its rate).
constexpr std::chrono::seconds kLargeSceneCap{60};

// The project: the sample's copy, or the same with a generated 4 MB scene.
struct Project {
    fs::path folder;
    fs::path package;
    fs::path scene;
    std::string entity;  // what the edits move
};

Project make_project(bool large) {
    Project project;
    project.folder = fs::current_path() / ("tovel-edit-bench-" + std::to_string(::getpid()));
    fs::remove_all(project.folder);
    project.package = project.folder / "HelloWorld.tovelproject";
    fs::create_directories(project.package);
    fs::copy(TOVEL_SAMPLE_PROJECT, project.package, fs::copy_options::recursive);
    project.scene = project.package / "Scenes" / "Main.usda";
    project.entity = "/World/RedCube";
    if (large) {
        testing::write_generated_scene(project.scene, (4u << 20) + (1u << 19));
        fs::remove(project.scene.string() + ".vorn-runtime-snapshot-v1");
        project.entity = "/World/Gen7";
    }
    return project;
}

std::size_t resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    }
    return 0;
}

// The bare rate of the crash-safe save of the scene file as it is now.
double bare_saves_per_second(const Project& project) {
    const std::vector<std::byte> bytes = read_file_bytes(project.scene).value_or(std::vector<std::byte>{});
    const fs::path target = project.scene.parent_path() / "bare-save.usda";
    const auto start = Clock::now();
    int saves = 0;
    while (Clock::now() - start < std::chrono::seconds(3)) {
        if (!write_file_atomically(target, bytes).ok()) return 0;
        ++saves;
    }
    fs::remove(target);
    return saves / std::chrono::duration<double>(Clock::now() - start).count();
}

class ServerRun {
public:
    ServerRun(const Project& project, bool edit_log) : program_(TOVEL_PROJECT_SERVER_PROGRAM, arguments(project, edit_log)) {
        const auto ready = program_.wait_for_line("Project server listening on ");
        if (ready) address_ = ready->substr(std::string("Project server listening on ").size());
    }
    ~ServerRun() {
        program_.signal(SIGTERM);
        (void)program_.wait();
    }
    [[nodiscard]] const std::string& address() const { return address_; }
    [[nodiscard]] pid_t pid() const { return program_.pid(); }

private:
    static std::vector<std::string> arguments(const Project& project, bool edit_log) {
        std::vector<std::string> words{"--address", "127.0.0.1:0", "--projects-root", (project.folder / "none").string(),
                                       project.package.string()};
        if (!edit_log) words.emplace_back("--no-edit-log");
        return words;
    }
    testing::RunningProgram program_;
    std::string address_;
};

// One client on a connection of its own.
class EditClient {
public:
    EditClient(const std::string& address, const Project& project, int client)
        : project_(project), client_(client) {
        grpc::ChannelArguments arguments;
        arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        stub_ = v1::AuthoringService::NewStub(
            grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), arguments));
    }
    // One one-value edit; true when it was acknowledged.
    bool edit(int number) {
        v1::UsdOperationDiff diff;
        diff.set_scene_uri(project_.scene.string());
        diff.set_author("bench");
        diff.set_source_client_id("bench-" + std::to_string(client_));
        v1::ComponentOperation& operation = *diff.add_component_operations();
        operation.set_kind(v1::ComponentOperation::SET_PROPERTY);
        operation.set_entity_path(project_.entity);
        operation.set_component_type("Transform");
        operation.set_property_name("translation");
        operation.add_number_values(client_);
        operation.add_number_values(number);  // every edit a new value
        operation.add_number_values(0);
        grpc::ClientContext context;
        v1::RuntimeAck ack;
        return stub_->SubmitUsdDiff(&context, diff, &ack).ok() && ack.accepted();
    }

    // A call that reaches the scene and changes nothing: the floor an edit's
    // round trip stands on (transport, admission, reply).
    bool open_scene() {
        v1::OpenSceneRequest request;
        request.set_scene_uri(project_.scene.string());
        request.set_source_client_id("bench-" + std::to_string(client_));
        grpc::ClientContext context;
        v1::RuntimeAck ack;
        return stub_->OpenScene(&context, request, &ack).ok() && ack.accepted();
    }

private:
    const Project& project_;
    int client_;
    std::unique_ptr<v1::AuthoringService::Stub> stub_;
};

void finish(benchmark::State& state, const Project& project, int sent, int acknowledged, double seconds) {
    state.counters["edits_sent"] = sent;
    state.counters["edits_per_s"] = acknowledged / seconds;
    if (acknowledged != sent) state.SkipWithError("an edit was refused");
    fs::remove_all(project.folder);
}

// (c) First argument 0: the sample; 1: the 4 MB scene. Second: 1 with the
// edit log (edits durable through the log, files written in the background).
void BM_OneClientEditsInSequence(benchmark::State& state) {
    const bool large = state.range(0) == 1;
    const bool edit_log = state.range(1) == 1;
    const Project project = make_project(large);
    // The disk's rate swings between moments on a shared machine: it is
    // measured on both sides of the edits and the ratio taken to the mean.
    const double bare_before = bare_saves_per_second(project);
    for (auto _ : state) {
        int sent = 0;
        int acknowledged = 0;
        double seconds = 0;
        std::size_t start_kib = 0;
        std::size_t end_kib = 0;
        double floor_calls_per_second = 0;
        {
            ServerRun server(project, edit_log);
            EditClient client(server.address(), project, 0);
            if (!client.edit(0)) state.SkipWithError("the first edit was refused");
            start_kib = resident_kib(server.pid());
            const auto start = Clock::now();
            while (sent < kEditsPerClient && (!large || Clock::now() - start < kLargeSceneCap)) {
                acknowledged += client.edit(++sent) ? 1 : 0;
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            end_kib = resident_kib(server.pid());
            const auto floor_start = Clock::now();
            int calls = 0;
            while (calls < kEditsPerClient && client.open_scene()) ++calls;
            floor_calls_per_second = calls / std::chrono::duration<double>(Clock::now() - floor_start).count();
        }
        // After the server has stopped: its own saves do not share the disk.
        const double bare_after = bare_saves_per_second(project);
        const double bare = (bare_before + bare_after) / 2;
        state.counters["bare_saves_per_s_before"] = bare_before;
        state.counters["bare_saves_per_s_after"] = bare_after;
        state.counters["ratio_to_bare_saves"] = acknowledged / seconds / bare;
        state.counters["rss_start_mib"] = start_kib / 1024.0;
        state.counters["rss_growth_mib"] = (static_cast<double>(end_kib) - static_cast<double>(start_kib)) / 1024.0;
        state.counters["calls_that_change_nothing_per_s"] = floor_calls_per_second;
        finish(state, project, sent, acknowledged, seconds);
    }
}
BENCHMARK(BM_OneClientEditsInSequence)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// (d) Arguments as for (c).
void BM_EightClientsEditAtOnce(benchmark::State& state) {
    const bool large = state.range(0) == 1;
    const bool edit_log = state.range(1) == 1;
    const Project project = make_project(large);
    for (auto _ : state) {
        ServerRun server(project, edit_log);
        std::vector<std::unique_ptr<EditClient>> clients;
        for (int c = 0; c < kClients; ++c) clients.push_back(std::make_unique<EditClient>(server.address(), project, c));
        if (!clients.front()->edit(0)) state.SkipWithError("the first edit was refused");
        std::atomic<int> sent{0};
        std::atomic<int> acknowledged{0};
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                for (int i = 1; i <= kEditsPerClient && (!large || Clock::now() - start < kLargeSceneCap); ++i) {
                    ++sent;
                    if (clients[c]->edit(i)) ++acknowledged;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        finish(state, project, sent, acknowledged, seconds);
    }
}
BENCHMARK(BM_EightClientsEditAtOnce)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tovel::server
