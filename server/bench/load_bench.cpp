// Load on one scene: 100 runtime streams, 10 edit sessions offering 1,000
// one-property edits per second for 10 s. Every stream must receive every
// patch in revision order. Reported beside a bare grpc++ fan-out of the same
// messages (no sessions, no checks, no saves), and, for the scene on disk,
// beside the bare rate of the same durable layer save.
//
// Edits go through the stage store (each one a durable save of the scene's
// edit layer) and the export pipeline, as in the program.

#include "libs/base/atomic_file.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"
#include "server/project_server.hpp"
#include "server/tests/server_test_support.hpp"
#include "server/stage_store_edit_applier.hpp"
#include "libs/base/file_bytes.hpp"

#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
namespace v1 = protocol::v1;
using Clock = std::chrono::steady_clock;

// Together these give 1,000 edits per second, 100 from each session, and up to 100,000 patch
// deliveries per second over all streams.
constexpr int kStreams = 100;
constexpr int kSessions = 10;
constexpr int kOfferedPerSecond = 1000;

// Filled by drive() for both servers, so their figures are computed the same way. Only accepted
// edits count in the rate. The order flag starts true and is only ever cleared.
struct LoadResult {
    double edits_per_second = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    bool every_patch_in_order = true;
};

// All sessions write the same property of the same entity, so their edits meet on one value
// instead of spreading over the scene.
v1::UsdOperationDiff one_property_edit(const std::string& scene, int session, int edit) {
    v1::UsdOperationDiff diff;
    diff.set_scene_uri(scene);
    diff.set_author("bench");
    v1::ComponentOperation& operation = *diff.add_component_operations();
    operation.set_kind(v1::ComponentOperation::SET_PROPERTY);
    operation.set_entity_path("/World/Spinner");
    operation.set_component_type("Transform");
    operation.set_property_name("translation");
    // Every edit a new value, so none is a no-change refusal.
    operation.add_number_values(session);
    // Session and edit number together are unique within a run: session 3 sends (3, 17, 0) as its
    // edit 17, and no other session sends that value.
    operation.add_number_values(edit);
    operation.add_number_values(0);
    return diff;
}

// Drives a server (ours or the bare one) and measures.
// A channel with a connection of its own: runtimes and editors are separate
// processes, each with its own connection to the server.
std::shared_ptr<grpc::Channel> own_channel(const std::string& address) {
    grpc::ChannelArguments arguments;
    // By default gRPC lets channels with the same target and arguments share a connection from a
    // global pool, which would put all streams and sessions on one socket.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), arguments);
}

// Subscribes all streams, offers the edits, waits for the patches to arrive, then ends the streams
// and checks what each received. It uses only the two gRPC services, so it can drive either
// server.
LoadResult drive(const std::string& address, const std::string& scene, std::chrono::seconds duration) {
    const auto phase = [first = Clock::now()](const char* name) {
        std::fprintf(stderr, "  %.2f s %s\n", std::chrono::duration<double>(Clock::now() - first).count(), name);
    };
    std::mutex mutex;
    std::condition_variable all_subscribed;
    int subscribed = 0;
    std::map<std::uint64_t, Clock::time_point> sent;                          // revision -> submit time
    std::vector<std::vector<std::pair<std::uint64_t, Clock::time_point>>> received(kStreams);
    // Created before the readers and kept out here because this thread later cancels the streams
    // through them.
    std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
    for (int stream = 0; stream < kStreams; ++stream) contexts.push_back(std::make_unique<grpc::ClientContext>());

    std::vector<std::thread> readers;
    for (int stream = 0; stream < kStreams; ++stream) {
        readers.emplace_back([&, stream] {
            auto stub = v1::RuntimeUpdateService::NewStub(own_channel(address));
            v1::LoadSceneRequest request;
            request.set_scene_uri(scene);
            request.set_runtime_id("bench-" + std::to_string(stream));
            auto reader = stub->StreamUpdates(contexts[stream].get(), request);
            v1::RuntimeCommand command;
            bool counted = false;
            while (reader->Read(&command)) {
                // Any first message counts, and only once per stream, so subscribed can reach
                // kStreams only when every stream has been heard from.
                if (!counted) {  // the snapshot (ours) or the hello (bare) says the stream is live
                    std::lock_guard lock(mutex);
                    ++subscribed;
                    counted = true;
                    all_subscribed.notify_all();
                }
                if (command.has_live_edit()) received[stream].emplace_back(command.live_edit().revision(), Clock::now());
            }
            reader->Finish();
        });
    }
    {
        std::unique_lock lock(mutex);
        // Edits must not start earlier: a stream that joined after an edit would not get its patch
        // and would fail the count at the end.
        all_subscribed.wait(lock, [&] { return subscribed == kStreams; });
    }

    phase("streams subscribed");
    std::atomic<std::uint64_t> accepted{0};
    const auto start = Clock::now();
    std::vector<std::thread> sessions;
    for (int session = 0; session < kSessions; ++session) {
        sessions.emplace_back([&, session] {
            auto stub = v1::AuthoringService::NewStub(own_channel(address));
            // With 10 sessions and 1,000 edits per second this is 10,000 microseconds, so each
            // session has an edit due every 10 ms.
            const auto interval = std::chrono::microseconds(1'000'000 * kSessions / kOfferedPerSecond);
            for (int edit = 0;; ++edit) {
                const auto due = start + interval * edit;
                // The test is on the due time, not the clock. In 10 s each session sends edits 0
                // to 999 even when it falls behind; the run then lasts longer and the rate drops.
                if (due >= start + duration) break;
                std::this_thread::sleep_until(due);  // offered load; a late session sends at once
                const v1::UsdOperationDiff diff = one_property_edit(scene, session, edit);
                grpc::ClientContext context;
                v1::RuntimeAck ack;
                // Taken before the call, so the latency covers the submit's way to the server and
                // the handling there as well as the fan-out.
                const auto submitted = Clock::now();
                // A failed or refused edit has no patch to wait for, so it enters neither the
                // accepted count nor the submit times.
                if (!stub->SubmitUsdDiff(&context, diff, &ack).ok() || !ack.accepted()) continue;
                ++accepted;
                std::lock_guard lock(mutex);
                // The revision is known only from the reply, and a stream may see the patch before
                // that reply arrives. Latencies are therefore worked out after the run, when all
                // submit times are in.
                sent[ack.revision()] = submitted;
            }
        });
    }
    for (std::thread& session : sessions) session.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    phase("edits sent");
    LoadResult result;
    result.edits_per_second = accepted.load() / elapsed;
    // Wait until every stream has every patch (bounded), then end the streams.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        bool complete = true;
        {
            std::lock_guard lock(mutex);
            for (const auto& stream : received) complete = complete && stream.size() >= accepted.load();
        }
        if (complete) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    phase("patches received");
    // The streams have no end of their own. Cancelling makes the blocked Read return false, which
    // lets each reader leave its loop and be joined.
    for (auto& context : contexts) context->TryCancel();
    for (std::thread& reader : readers) reader.join();
    phase("streams ended");

    std::vector<double> latencies;
    for (const auto& stream : received) {
        // The count must match exactly, so an extra or repeated patch fails the run just as a
        // missing one does.
        if (stream.size() != accepted.load()) result.every_patch_in_order = false;
        for (std::size_t at = 0; at < stream.size(); ++at) {
            // Revisions must rise by one: 5, 6, 7 passes, while 5, 7 and 6, 5 do not. The first
            // revision is not checked, so the starting number may differ between servers.
            if (at > 0 && stream[at].first != stream[at - 1].first + 1) result.every_patch_in_order = false;
            const auto found = sent.find(stream[at].first);
            if (found == sent.end()) continue;
            latencies.push_back(std::chrono::duration<double, std::milli>(stream[at].second - found->second).count());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        result.p50_ms = latencies[latencies.size() / 2];
        // Every delivery is one sample. With 10,000 edits on 100 streams there are 1,000,000, and
        // p99 is the one at index 990,000 of the sorted list.
        result.p99_ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return result;
}

// The same messages through plain grpc++: a unary submit that numbers the
// edit and queues one patch per subscriber, and streams that write their queue.
class BareFanOut final : public v1::RuntimeUpdateService::Service, public v1::AuthoringService::Service {
public:
    grpc::Status StreamUpdates(grpc::ServerContext* context, const v1::LoadSceneRequest*,
                               grpc::ServerWriter<v1::RuntimeCommand>* writer) override {
        auto queue = std::make_shared<Queue>();
        {
            std::lock_guard lock(mutex_);
            // The queue is registered before the hello goes out. The client takes the hello as
            // proof that it is subscribed, so an edit sent after it must find the queue in the
            // list.
            queues_.push_back(queue);
        }
        v1::RuntimeCommand hello;
        hello.mutable_load_snapshot();
        writer->Write(hello);
        while (!context->IsCancelled()) {
            std::unique_lock lock(queue->mutex);
            // The wait ends after 100 ms at the latest because a cancelled call does not signal
            // the queue; the outer loop then gets to check for it.
            queue->ready.wait_for(lock, std::chrono::milliseconds(100), [&] { return !queue->items.empty(); });
            while (!queue->items.empty()) {
                auto item = std::move(queue->items.front());
                queue->items.pop_front();
                // The lock is dropped for the write, so a slow client holds up its own stream and
                // not the submit that wants to add to this queue.
                lock.unlock();
                if (!writer->Write(*item)) return grpc::Status::OK;
                lock.lock();
            }
        }
        return grpc::Status::OK;
    }
    grpc::Status SubmitUsdDiff(grpc::ServerContext*, const v1::UsdOperationDiff* request, v1::RuntimeAck* reply) override {
        // Held from numbering to queueing. Two submits at once could otherwise take revisions 2
        // and 3 but queue them the other way round.
        std::lock_guard lock(mutex_);
        auto command = std::make_shared<v1::RuntimeCommand>();
        v1::LiveEditPatch& patch = *command->mutable_live_edit();
        // Set before the increment: the first edit has base 1 and revision 2.
        patch.set_base_revision(revision_);
        patch.set_revision(++revision_);
        v1::ComponentReplacement& replacement = *patch.add_replace_components();
        // Reads the first operation without a check, so a request must carry at least one;
        // one_property_edit() adds exactly one.
        replacement.mutable_entity_id()->set_value(make_stable_entity_id(request->component_operations(0).entity_path()).value);
        replacement.mutable_component()->set_payload(std::string(24, '\0'));
        for (const auto& queue : queues_) {
            std::lock_guard queue_lock(queue->mutex);
            // All queues share one command through the pointer, so fanning out to 100 streams does
            // not copy the message. It is const there, as several handlers may write it at the
            // same time.
            queue->items.push_back(command);
            queue->ready.notify_one();
        }
        reply->set_accepted(true);
        reply->set_revision(revision_);
        return grpc::Status::OK;
    }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::shared_ptr<const v1::RuntimeCommand>> items;
    };
    std::mutex mutex_;
    std::uint64_t revision_ = 1;
    std::vector<std::shared_ptr<Queue>> queues_;
};

void report(benchmark::State& state, const LoadResult& result) {
    state.counters["edits_per_s"] = result.edits_per_second;
    state.counters["p50_ms"] = result.p50_ms;
    state.counters["p99_ms"] = result.p99_ms;
    state.counters["all_patches_in_order"] = result.every_patch_in_order ? 1 : 0;
    // Marks the benchmark run as failed, so that a rate reached by losing patches is not taken for
    // a result.
    if (!result.every_patch_in_order) state.SkipWithError("a stream missed or reordered a patch");
}

// Arg 0: project in /dev/shm; 1: project on disk (the working folder).
void BM_ProjectServerLoad(benchmark::State& state) {
    const bool on_disk = state.range(0) == 1;
    // On Linux /dev/shm is held in memory, so run 0 shows the server's own cost and run 1 adds
    // that of the disk.
    const fs::path base = on_disk ? fs::current_path() : fs::path("/dev/shm");
    const fs::path folder = base / ("tovel-server-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const fs::path package = folder / "Bench.tovelproject";
    testing::make_project(package, "Bench");
    const fs::path scene = package / "Scenes" / "Main.usda";
    testing::write_entity_scene(scene);

    // The bare rate of the same durable save: the scene's layer rewritten as it is.
    const std::vector<std::byte> layer = read_file_bytes(scene).value_or(std::vector<std::byte>{});
    // Measured before a server exists, so its saves do not compete with these for the disk.
    const auto save_start = Clock::now();
    int saves = 0;
    while (Clock::now() - save_start < std::chrono::seconds(2)) {
        (void)write_file_atomically(folder / "bare-save.usda", layer);
        ++saves;
    }
    const double bare_saves_per_second = saves / std::chrono::duration<double>(Clock::now() - save_start).count();

    for (auto _ : state) {
        ProjectServerConfig config;
        config.packages = {package};
        config.edit_applier = std::make_shared<StageStoreEditApplier>();
        ProjectServer server(config);
        server.start();
        const LoadResult result = drive(server.address(), scene.string(), std::chrono::seconds(10));
        server.stop();
        report(state, result);
        state.counters["bare_saves_per_s"] = bare_saves_per_second;
        // Accepted edits per bare save: 450 edits per second beside 900 saves per second give 0.5.
        state.counters["ratio_to_bare_saves"] = result.edits_per_second / bare_saves_per_second;
    }
    fs::remove_all(folder);
}
// One iteration is a whole 10 s load. Real time is used because the work happens in other threads,
// which the main thread's CPU time would not show.
BENCHMARK(BM_ProjectServerLoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BareGrpcFanOut(benchmark::State& state) {
    for (auto _ : state) {
        BareFanOut service;
        grpc::ServerBuilder builder;
        // Port 0 in the address asks for any free port. The number is written here by
        // BuildAndStart(), so it must not be read before that.
        int port = 0;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        // The class has two generated services as bases, each with a grpc::Service of its own, so
        // the cast is needed to say which one is registered.
        builder.RegisterService(static_cast<v1::RuntimeUpdateService::Service*>(&service));
        builder.RegisterService(static_cast<v1::AuthoringService::Service*>(&service));
        auto server = builder.BuildAndStart();
        // The scene name is a mere label here, since neither handler of BareFanOut reads it.
        const LoadResult result = drive("127.0.0.1:" + std::to_string(port), "bare", std::chrono::seconds(10));
        // Calls still open after one second are cancelled. The service is declared before the
        // server, so it outlives the handlers that use it.
        server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
        report(state, result);
    }
}
BENCHMARK(BM_BareGrpcFanOut)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tovel::server

