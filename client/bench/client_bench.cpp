// The client's hot paths: every asset fetch asks the content cache first
// (a verified read hashes the whole blob), and every incoming link is parsed.
#include "client/client_target.hpp"
#include "client/content_cache.hpp"
#include "libs/base/sha256.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

void BM_ContentCacheVerifiedGet(benchmark::State& state) {
    // The process id keeps benchmark processes that run at the same time in separate directories.
    const auto root = fs::temp_directory_path() / ("tovel-cache-bench-" + std::to_string(::getpid()));
    // An earlier process with the same id may have ended before its cleanup, so leftovers go
    // first.
    fs::remove_all(root);
    tovel::runtime::VornClientContentCache cache({root, 0, 0});
    std::vector<std::byte> blob(static_cast<std::size_t>(state.range(0)));
    // The cast keeps the low 8 bits: index 9 gives 279, stored as 23.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::byte>(i * 31);
    const auto key = tovel::sha256_content_key(blob);
    cache.put(key, blob);
    // The blob is put once before the loop, so the timing covers reads of a stored key and neither
    // the write nor the making of the key.
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(root);
}
BENCHMARK(BM_ContentCacheVerifiedGet)->Arg(64 << 10)->Arg(4 << 20);

void BM_ContentKeyForUrl(benchmark::State& state) {
    const std::string url = "https://projects.example/api/content/skerry/v1/" + std::string(32, 'a') + "/" +
                            std::string(64, 'b') + "/" + std::string(32, 'c') + "?p=x&s=y";
    for (auto _ : state) benchmark::DoNotOptimize(tovel::runtime::VornClientContentCache::content_key_for_url(url));
}
BENCHMARK(BM_ContentKeyForUrl);

void BM_ParseDeepLink(benchmark::State& state) {
    // The word "open" fills no target field itself, so the project, scene and tick come from the
    // query, and "o" and "select" both feed the selection list.
    const std::string link =
        "vorn://open?p=abc&s=Scenes%2FMain.usda&w=w2&o=/World/Cube&select=/World/Light&tick=42&pause=1";
    for (auto _ : state) benchmark::DoNotOptimize(tovel::client::parse_deep_link(link, "https://projects.example"));
}
BENCHMARK(BM_ParseDeepLink);

}  // namespace
