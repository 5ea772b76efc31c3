// Reading one agent run's output as it arrives: 10,000 progress lines and a
// final change receipt fed in 4 KiB chunks through the run's scanner, beside
// one progress-label pass and one receipt search over the whole output
// (what reading it once at the end would cost). Goal: the streamed reading
// at most 3 times the single pass.

#include <benchmark/benchmark.h>

#include <string>

#include "apps/usd_editor/model/agent/agent_output_reading.hpp"

namespace tovel::editor {
namespace {

VornAgentAuthoringScope scope() {
    VornAgentAuthoringScope scope;
    scope.projectId = "proj";
    scope.workspaceId = "main";
    scope.scenePath = "/p/Scenes/Main.usda";
    return scope;
}

const std::string& output() {
    static const std::string text = [] {
        std::string all;
        for (int i = 0; i < 10000; ++i) {
            all += i % 2 == 0 ? R"({"type":"item.started","payload":{"type":"function_call","name":"vorn_inspect"}})"
                              : R"({"type":"item.completed","payload":{"type":"agent_message","message":"Step )" +
                                    std::to_string(i) + R"( of the change"}})";
            all += '\n';
        }
        all += R"({"item":{"vornChangeReceipt":{"accepted":true,"jobId":"j","message":"Done",)"
               R"("resultLocation":{"projectId":"proj","workspaceId":"main","sceneId":"Scenes/Main.usda"}}}})";
        all += '\n';
        return all;
    }();
    return text;
}

void StreamedIn4KiBChunks(benchmark::State& state) {
    const std::string& text = output();
    for (auto _ : state) {
        AgentOutputScanner scanner(scope());
        for (std::size_t at = 0; at < text.size(); at += 4096) {
            scanner.append(std::string_view(text).substr(at, 4096));
            benchmark::DoNotOptimize(scanner.progressLabel());
        }
        scanner.finish();
        if (!scanner.receiptSummary()) state.SkipWithError("no receipt");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void OnePassOverTheWholeOutput(benchmark::State& state) {
    const std::string& text = output();
    const VornAgentAuthoringScope s = scope();
    for (auto _ : state) {
        benchmark::DoNotOptimize(agentProgressLabel(text));
        std::optional<std::string> found;
        std::string_view rest = text;
        while (!found && !rest.empty()) {
            const std::size_t end = rest.find('\n');
            found = vornMutationSummaryOfLine(rest.substr(0, end), s);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        if (!found) state.SkipWithError("no receipt");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(StreamedIn4KiBChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(OnePassOverTheWholeOutput)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor

