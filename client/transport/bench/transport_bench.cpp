// The transport's hot paths: building the diff of a gizmo commit, one preview
// round trip on a cached loopback channel (sent repeatedly while a gizmo is
// dragged), and one whole-snapshot delivery through the runtime stream.

#include "client/transport/test_support/fake_project_server.hpp"
#include "client/transport/tool_state.hpp"
#include "client/transport/transport_detail.hpp"

#include <benchmark/benchmark.h>

namespace tovel::transport {
namespace {

// Measures message building alone, with no server or channel. The batch is filled before the timed
// loop, so only the envelope, the wire conversion and the size computation are counted.
void BM_ComponentBatchDiff(benchmark::State& state) {
    std::vector<ComponentEditOperation> batch(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].entity_path = "/World/Props/Crate_" + std::to_string(i);
        batch[i].component_type = "Transform";
        batch[i].property_name = "translation";
        batch[i].number_values = {1.0, 2.0, 3.0};
    }
    const AuthoringScope scope{"scene://main", "runtime-1", "edit.usda", ""};
    for (auto _ : state) {
        // A fresh diff per iteration, so its allocations are part of the cost and operations do
        // not pile up between iterations.
        protocol::v1::UsdOperationDiff diff = detail::diff_envelope(7, "gizmo", "main", scope);
        for (const auto& operation : batch) {
            *diff.add_component_operations() = detail::to_wire(operation);
        }
        // ByteSizeLong walks the whole message, and consuming its result keeps the build from
        // being optimized away.
        benchmark::DoNotOptimize(diff.ByteSizeLong());
    }
    // Counts operations, not diffs: 10 iterations with a batch of 64 report 640 items, which makes
    // the rates of the three sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComponentBatchDiff)->Arg(1)->Arg(64)->Arg(1024);

void BM_PreviewRoundTrip(benchmark::State& state) {
    testing::FakeProjectServer server;
    AuthoringPreviewPatch patch;
    patch.session_id = "drag";
    patch.entity_paths = {"/World/Box"};
    patch.replace_components.push_back({make_stable_entity_id("/World/Box"),
                                        {make_component_type_id("Transform"), std::vector<std::byte>(40)}});
    (void)submit_authoring_preview(server.address(), patch);  // the channel is connected and cached from here on
    for (auto _ : state) {
        // Raised before each send, so no two patches of the run carry the same sequence number.
        ++patch.sequence;
        benchmark::DoNotOptimize(submit_authoring_preview(server.address(), patch));
    }
    // Runs while the local server still exists, since that is destroyed only when the function
    // returns.
    shutdown_live_update_client();
}
BENCHMARK(BM_PreviewRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_SnapshotDelivery(benchmark::State& state) {
    testing::FakeProjectServer server;
    protocol::v1::RuntimeCommand command;
    auto& snapshot = *command.mutable_load_snapshot();
    snapshot.set_revision(1);
    auto& entity = *snapshot.add_entities();
    entity.mutable_entity_id()->set_value(1);
    entity.add_components()->set_payload(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    RuntimeStreamOptions options;
    for (auto _ : state) {
        // Scripting the server copies the command with its payload, so it is kept off the clock.
        state.PauseTiming();
        server.script_runtime_stream({{testing::send(command)}});
        state.ResumeTiming();
        const bool ok = stream_runtime_updates(
            server.address(), "scene://main",
            [](CookedSceneSnapshot received) { benchmark::DoNotOptimize(received.entities.size()); },
            [](LiveEditPatch) { return true; }, nullptr, nullptr, false, nullptr, "main", options);
        if (!ok) {
            // SkipWithError marks the run as failed but does not leave a range-based loop, hence
            // the break.
            state.SkipWithError("stream failed");
            break;
        }
    }
    // Counts the payload only, without the small fields around it.
    state.SetBytesProcessed(state.iterations() * state.range(0));
    shutdown_live_update_client();
}
// The sizes are 65536 and 5242880 bytes. The larger exceeds gRPC's default 4 MiB receive limit, so
// it depends on the channel allowing bigger messages.
BENCHMARK(BM_SnapshotDelivery)->Arg(64 << 10)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::transport
