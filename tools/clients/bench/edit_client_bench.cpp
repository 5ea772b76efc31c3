// 10,000 component set lines through `tovel_edit_client --stdio` beside the
// same 10,000 edits made in-process through one ComponentEditSession, both
// against the fake project server in this process. The program's cost per
// line over the bare transport (process start, pipes, parsing and the JSON
// reply) should stay within 1.3 times the in-process time.

#include "client/transport/authoring_calls.hpp"
#include "client/transport/channels.hpp"
#include "client/transport/test_support/fake_project_server.hpp"
#include "tools/clients/tests/child_process.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kLines = 10000;

void EditClientStdioBesideInProcess(benchmark::State& state) {
    tovel::transport::testing::FakeProjectServer server;
    tovel::protocol::v1::RuntimeAck accepted;
    accepted.set_accepted(true);
    accepted.set_revision(2);
    accepted.set_message("ok");
    server.answer("SubmitUsdDiff", accepted);

    std::string input;
    for (int i = 0; i < kLines; ++i) {
        input += "component\t1\tset\t/World/HelloBox\tTransform\ttranslate\t" + std::to_string(i) + ",0.5,2\n";
    }
    tovel::client::testing::ProgramOptions options;
    options.input = input;

    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        // Read before the child is started, so process start and exit count towards the program's
        // time.
        const auto program_start = Clock::now();
        const auto run = tovel::client::testing::run_program(TOVEL_EDIT_CLIENT_PROGRAM,
                                                             {"--stdio", server.address()}, options);
        const double program_seconds = std::chrono::duration<double>(Clock::now() - program_start).count();
        std::size_t replies = 0;
        for (const char c : run.out) replies += c == '\n' ? 1 : 0;
        // One newline stands for one reply. A run that stopped early would look fast, so anything
        // but exit status 0 and exactly 10,000 replies ends the benchmark with an error instead of
        // a figure.
        if (run.exit_status != 0 || replies != kLines || !run.failure.empty()) {
            state.SkipWithError("the program did not answer every line");
            return;
        }

        const auto in_process_start = Clock::now();
        {
            // The session lives in its own block inside the timed span, so both opening it and
            // destroying it are counted before the clock is read again.
            tovel::transport::ComponentEditSession session(server.address());
            tovel::transport::ComponentEditOperation operation;
            operation.entity_path = "/World/HelloBox";
            operation.component_type = "Transform";
            operation.property_name = "translate";
            for (int i = 0; i < kLines; ++i) {
                operation.number_values = {static_cast<double>(i), 0.5, 2.0};
                benchmark::DoNotOptimize(session.submit(1, operation, "tovel_edit_client", "", {}));
            }
        }
        const double in_process_seconds = std::chrono::duration<double>(Clock::now() - in_process_start).count();

        state.counters["program_lines_per_second"] = kLines / program_seconds;
        state.counters["in_process_lines_per_second"] = kLines / in_process_seconds;
        // Above 1 means the program is slower: 2.6 s against 2.0 s in-process gives 1.3.
        state.counters["overhead"] = program_seconds / in_process_seconds;
        std::printf("tovel_edit_client --stdio: %.0f lines/s; in-process session: %.0f lines/s; overhead %.2fx\n",
                    kLines / program_seconds, kLines / in_process_seconds, program_seconds / in_process_seconds);
    }
    tovel::transport::shutdown_live_update_client();
}
// One iteration is enough because a single pass already sends 20,000 edits. Real time is used
// because the work of the child process does not show in this process's CPU time.
BENCHMARK(EditClientStdioBesideInProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
