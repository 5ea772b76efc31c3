// The native content client against bare libcurl, and a content cache hit
// against a download of the same bytes. Run it whole: the figures are
// compared within one run.
//
//   Fetch200ThroughClient  200 cooked fetches (metadata + content, no cache)
//   Get400WithBareCurl     the same 400 GETs on 8 threads with reused handles
//   DownloadOfContent      one fetch whose content is downloaded
//   CacheHitOfContent      the same fetch answered from the content cache

#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_utility_queue.hpp"
#include "apps/player/native/tests/recording_renderer.hpp"
#include "apps/player/native/tests/scripted_http_server.hpp"
#include "libs/base/sha256.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace tovel::runtime {
namespace {

using testing::RecordingRenderer;
using testing::ScriptedHttpServer;

const std::string kPayload(64 * 1024, 'm');

// The server, cache folder and request scope that the benchmarks share. It is built once, on the
// first call of world(), so the setup runs before the timed loop of whichever benchmark comes
// first.
struct BenchWorld {
    BenchWorld() {
        // The process id keeps runs that overlap in separate folders, and removing a leftover
        // folder makes the cache start empty.
        const auto folder = std::filesystem::temp_directory_path() / ("tovel-native-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        ::setenv("VORN_CONTENT_CACHE_DIR", folder.c_str(), 1);
        server.script("/api/asset-representations",
                      {{200, "application/json", R"({"accepted":true,"selected":{"contentUrl":"/blob/plain"}})"}});
        server.script("/blob/plain", {{200, "application/octet-stream", kPayload}});
        // The path carries the SHA-256 of the very bytes served there, so path and payload must
        // change together. The other content path, /blob/plain, serves the same bytes without
        // naming a digest.
        digest_path = "/api/content/sha256/" + sha256_hex(std::as_bytes(std::span(kPayload.data(), kPayload.size())));
        server.script(digest_path, {{200, "application/octet-stream", kPayload}});
        server.script("/api/digest-representations",
                      {{200, "application/json", R"({"accepted":true,"selected":{"contentUrl":")" + digest_path + R"("}})"}});
        set_native_asset_request_scope({"bench", "Scenes/Main.usda", "main", "bench-client"});
    }
    ScriptedHttpServer server;
    RecordingRenderer renderer;
    std::string digest_path;
};

BenchWorld& world() {
    static BenchWorld instance;
    return instance;
}

void Fetch200ThroughClient(benchmark::State& state) {
    auto& w = world();
    auto fetch = make_native_cooked_mesh_asset_fetcher([base = w.server.base()] { return base; });
    for (auto _ : state) {
        // Distinct asset ids 1 to 200 make 200 separate fetches, each with a metadata and a
        // content request.
        for (std::uint64_t asset = 1; asset <= 200; ++asset) fetch(asset, 0, "/api/asset-representations?assetKind=mesh");
        // The wait belongs to the timed part: an iteration ends when the client is idle, not when
        // the last fetch has been handed over.
        wait_for_native_clients_idle();
    }
}
// Wall-clock time is what counts here, because the CPU time of the benchmark thread would miss
// work done on other threads.
BENCHMARK(Fetch200ThroughClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void Get400WithBareCurl(benchmark::State& state) {
    auto& w = world();
    const std::string metadata = w.server.base() + "/api/asset-representations?assetKind=mesh";
    const std::string content = w.server.base() + "/blob/plain";
    // The plus sign turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning the full byte count tells libcurl that the data was taken;
    // a different count would abort the transfer, and without a callback the body would go to
    // standard output.
    auto discard = +[](char*, std::size_t size, std::size_t count, void*) { return size * count; };
    for (auto _ : state) {
        // Declared inside the loop so that each iteration hands out its numbers from 0 again.
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 8; ++t) {
            workers.emplace_back([&] {
                // Each thread owns one handle for all its requests, since an easy handle must not
                // be used by two threads at once and reuse lets it keep its connection.
                CURL* handle = curl_easy_init();
                // The shared counter deals out 0 to 199, and each number stands for one metadata
                // and one content GET: 200 x 2 = 400. A thread that draws 200 or more stops.
                while (next.fetch_add(1) < 200) {
                    for (const std::string* url : {&metadata, &content}) {
                        curl_easy_setopt(handle, CURLOPT_URL, url->c_str());
                        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
                        // Keeps libcurl from using signals for timeouts, which do not mix with
                        // several threads.
                        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
                        curl_easy_perform(handle);
                    }
                }
                curl_easy_cleanup(handle);
            });
        }
        for (auto& worker : workers) worker.join();
    }
}
BENCHMARK(Get400WithBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

void DownloadOfContent(benchmark::State& state) {
    auto& w = world();
    auto fetch = make_native_cooked_mesh_asset_fetcher([base = w.server.base()] { return base; });
    for (auto _ : state) {
        fetch(1, 0, "/api/asset-representations?assetKind=mesh");
        wait_for_native_clients_idle();
    }
}
BENCHMARK(DownloadOfContent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void CacheHitOfContent(benchmark::State& state) {
    auto& w = world();
    auto fetch = make_native_cooked_mesh_asset_fetcher([base = w.server.base()] { return base; });
    // This first fetch and its wait stay outside the timed loop, so the one download is not
    // measured with the hits.
    fetch(1, 0, "/api/digest-representations?assetKind=mesh");  // fills the cache
    wait_for_native_clients_idle();
    for (auto _ : state) {
        fetch(1, 0, "/api/digest-representations?assetKind=mesh");
        wait_for_native_clients_idle();
    }
    // Read once after the loop and reported as a plain total, not per iteration; it lets a reader
    // confirm that the cache did answer.
    state.counters["hits"] = static_cast<double>(native_content_cache_counters().hits);
}
BENCHMARK(CacheHitOfContent)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tovel::runtime
