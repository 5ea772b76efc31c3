/*
 * Drives the asset fetchers against a scripted HTTP server and a recording renderer. A test
 * scripts the answers first, starts a fetch, waits until the native clients are idle, and then
 * compares the renderer's completions and queries with the requests the server saw. The wait is
 * essential: fetches run on other threads, and retries and cache writes are still pending when the
 * fetcher call returns. Completions, queries and requests add up within a test, so tests that loop
 * over cases look at the newest entry or at the growth since the case began.
 */
#include "apps/player/native/tests/native_client_fixture.hpp"

#include "libs/base/sha256.hpp"
#include "project/tests/temp_folder.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <unistd.h>

namespace tovel::runtime::testing {
namespace {

const std::string kRepresentations = "/api/asset-representations";

std::string metadata(const nlohmann::json& body) { return body.dump(); }

// The content cache is built from the environment on its first use; every
// test of this program shares one fresh cache folder.
const tovel::test::ProcessFolder cache_folder("tovel-native-client-cache-");
// Variables of one source file are initialised in the order they are defined, so the folder exists
// before its path goes into the environment. Both happen before a test body runs and thus before
// the cache is first used.
const bool cache_folder_ready = [] {
    ::setenv("VORN_CONTENT_CACHE_DIR", cache_folder.path().c_str(), 1);
    return true;
}();

using NativeAssetClient = NativeClientTest;

// Checks which renderer entry an accepted answer ends in. The fetcher alone does not decide it: a
// texture answer with a top-level URL ends in "texture_blob", while one with a "selected" object
// ends in "texture_artifact" and also carries usage and recipe key. An answer that names no usage
// is delivered as "color", and a missing recipe key as an empty string.
TEST_F(NativeAssetClient, EachKindDeliversThroughItsCompletion) {
    struct Case {
        AssetFetchKind kind;
        nlohmann::json answer;
        std::string entry;
        std::string usage;
        std::string recipe;
    };
    const std::string content = "/blob/content";
    const Case cases[] = {
        {AssetFetchKind::cooked_mesh,
         {{"accepted", true}, {"contentHash", 42}, {"uncompressedSize", 9}, {"selected", {{"contentUrl", content}}}},
         "mesh_blob", "", ""},
        {AssetFetchKind::collision_artifact,
         {{"accepted", true}, {"contentHash", 42}, {"contentUrl", content}},
         "collision", "", ""},
        {AssetFetchKind::cooked_texture,
         {{"accepted", true}, {"contentHash", 42}, {"uncompressedSize", 9}, {"contentUrl", content}},
         "texture_blob", "", ""},
        {AssetFetchKind::cooked_texture,
         {{"accepted", true},
          {"contentHash", 42},
          {"usage", "normal"},
          {"final", true},
          {"selected", {{"contentUrl", content}, {"recipeKey", "r1"}}}},
         "texture_artifact",
         "normal",
         "r1"},
        {AssetFetchKind::cooked_texture,
         {{"accepted", true}, {"contentHash", 42}, {"selected", {{"contentUrl", content}}}},
         "texture_artifact",
         "color",
         ""},
        // Fonts take the top-level URL only.
        {AssetFetchKind::cooked_font,
         {{"accepted", true},
          {"contentHash", 42},
          {"uncompressedSize", 9},
          {"contentUrl", content},
          {"selected", {{"contentUrl", "/elsewhere"}}}},
         "font", "", ""},
    };
    // Scripted once for the whole loop: its single answer serves the download of each of the six
    // cases.
    server_.script(content, {{200, "application/octet-stream", "the-bytes"}});
    std::uint64_t asset = 100;
    for (const auto& c : cases) {
        server_.script(kRepresentations, {{200, "application/json", metadata(c.answer)}});
        NativeCookedAssetFetcher fetcher;
        switch (c.kind) {
        case AssetFetchKind::cooked_mesh: fetcher = make_native_cooked_mesh_asset_fetcher(address()); break;
        case AssetFetchKind::collision_artifact: fetcher = make_native_cooked_collision_asset_fetcher(address()); break;
        case AssetFetchKind::cooked_texture: fetcher = make_native_cooked_texture_asset_fetcher(address()); break;
        case AssetFetchKind::cooked_font: fetcher = make_native_cooked_font_asset_fetcher(address()); break;
        // A case whose kind has no factory in this switch stops the test here, before the empty
        // fetcher could be called.
        default: FAIL();
        }
        ++asset;
        // The hash passed in is 0, so the 42 expected below can only come from the answer's
        // "contentHash". The first case uses asset 101, as the counter is raised before the call.
        fetcher(asset, 0, kRepresentations + "?assetKind=x&assetId=" + std::to_string(asset));
        wait_for_native_clients_idle();
        const auto completions = renderer_.completions();
        ASSERT_FALSE(completions.empty()) << c.entry;
        const auto& last = completions.back();
        EXPECT_EQ(last.entry, c.entry);
        EXPECT_EQ(last.id, std::to_string(asset));
        EXPECT_EQ(last.hash, "42");
        EXPECT_EQ(last.bytes, "the-bytes");
        EXPECT_EQ(last.usage, c.usage);
        EXPECT_EQ(last.recipe_key, c.recipe);
    }
    // Six cases give six completions, so no fetch completed twice. The loop alone would not show
    // that, since it looks only at the newest completion.
    EXPECT_EQ(renderer_.completions().size(), std::size(cases));
    // The scope travels on every request to the server's own /api/ paths.
    const auto requests = server_.requests(kRepresentations);
    ASSERT_FALSE(requests.empty());
    // The path given to the fetcher held only assetKind and assetId, so these four items were
    // added by the client.
    EXPECT_EQ(requests.front().query.at("p"), scope_.project_id);
    EXPECT_EQ(requests.front().query.at("s"), scope_.scene_uri);
    EXPECT_EQ(requests.front().query.at("w"), "main");
    EXPECT_EQ(requests.front().query.at("clientId"), "client-a");
}

// Walks one mesh fetch through each outcome and counts its requests. Status 503, 429, an empty 200
// and a content 500 are tried again, up to three attempts in all. A 404, a redirect, a refusal,
// unreadable JSON, JSON that is no object and an answer without a content URL end the fetch at
// once. Whatever the path, the renderer hears exactly once.
TEST_F(NativeAssetClient, StatusesRetriesAndFailurePhases) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> metadata_answers;
        std::vector<ScriptedAnswer> content_answers;
        // Expected new requests in this case alone, retries included; zero content requests means
        // that the fetch ended in the metadata phase.
        std::size_t metadata_requests;
        std::size_t content_requests;
        std::string entry;  // the mesh completion of the failing phase, or the delivery
    };
    // The hash equals the 5 passed to the fetcher, so the completion shows "5" whether it reports
    // a delivery or a failure in either phase.
    const std::string accepted =
        metadata({{"accepted", true}, {"selected", {{"contentUrl", "/blob/retry"}}}, {"contentHash", 5}});
    const Case cases[] = {
        {"404 is final", {{404, "text/plain", "missing"}}, {}, 1, 0, "mesh"},
        {"a redirect is not followed", {{302, "text/plain", "elsewhere"}}, {}, 1, 0, "mesh"},
        {"503 three times", {{503, "text/plain", "busy"}}, {}, 3, 0, "mesh"},
        {"empty 200 retried", {{200, "application/json", ""}, {200, "application/json", accepted}},
         {{200, "application/octet-stream", "x"}}, 2, 1, "mesh_blob"},
        {"429 then accepted", {{429, "text/plain", "slow"}, {200, "application/json", accepted}},
         {{200, "application/octet-stream", "x"}}, 2, 1, "mesh_blob"},
        {"not accepted", {{200, "application/json", metadata({{"accepted", false}})}}, {}, 1, 0, "mesh"},
        {"broken json", {{200, "application/json", "{\"accepted\": tru"}}, {}, 1, 0, "mesh"},
        {"json array", {{200, "application/json", "[1,2]"}}, {}, 1, 0, "mesh"},
        {"content 404 fails in the content phase", {{200, "application/json", accepted}},
         {{404, "text/plain", "gone"}}, 1, 1, "mesh_blob"},
        // Content failures count against the same three transport attempts.
        {"content 500 restarts from metadata", {{200, "application/json", accepted}},
         {{500, "text/plain", "e"}}, 3, 3, "mesh_blob"},
        {"no content url", {{200, "application/json", metadata({{"accepted", true}})}}, {}, 1, 0, "mesh"},
    };
    std::uint64_t asset = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/api/asset-representations";
        const std::string blob = "/blob/retry";
        server_.script(path, c.metadata_answers);
        server_.script(blob, c.content_answers);
        // All cases share these two paths and one renderer, so only the growth since this point
        // belongs to the case. For "content 500 restarts from metadata" both request counts grow
        // by 3: each attempt makes one metadata and one content request.
        const auto metadata_before = server_.requests(path).size();
        const auto content_before = server_.requests(blob).size();
        const auto completions_before = renderer_.completions().size();
        make_native_cooked_mesh_asset_fetcher(address())(++asset, 5, path + "?assetKind=mesh");
        wait_for_native_clients_idle();
        EXPECT_EQ(server_.requests(path).size() - metadata_before, c.metadata_requests);
        EXPECT_EQ(server_.requests(blob).size() - content_before, c.content_requests);
        const auto completions = renderer_.completions();
        // Guards both directions: a missing completion would leave the renderer waiting for the
        // asset, and a second one would report the same fetch twice.
        ASSERT_EQ(completions.size(), completions_before + 1) << "exactly one completion";
        EXPECT_EQ(completions.back().entry, c.entry);
        EXPECT_EQ(completions.back().hash, "5");
    }
    EXPECT_TRUE(server_.requests("/blob/redirected").empty());
}

// The first fetch asks with hash 0 and takes the 42 from the answer. The second asks for hash 7,
// and its answer names no hash, so it fails before any download and reports the 7 it was asked
// for. A missing hash matters only when the caller named one: the digest test below fetches with
// 0, gets no hash either, and is still delivered.
TEST_F(NativeAssetClient, HashRules) {
    const std::string path = kRepresentations + "?assetKind=mesh";
    server_.script("/blob/h", {{200, "application/octet-stream", "bytes"}});

    server_.script(kRepresentations,
                   {{200, "application/json",
                     metadata({{"accepted", true}, {"contentHash", 42}, {"selected", {{"contentUrl", "/blob/h"}}}})}});
    make_native_cooked_mesh_asset_fetcher(address())(1, 0, path);
    wait_for_native_clients_idle();
    server_.script(kRepresentations,
                   {{200, "application/json", metadata({{"accepted", true}, {"selected", {{"contentUrl", "/blob/h"}}}})}});
    make_native_cooked_mesh_asset_fetcher(address())(2, 7, path);
    wait_for_native_clients_idle();

    const auto completions = renderer_.completions();
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[0].entry, "mesh_blob");
    EXPECT_EQ(completions[0].hash, "42");
    EXPECT_EQ(completions[1].entry, "mesh");  // metadata-phase failure
    EXPECT_EQ(completions[1].hash, "7");
    EXPECT_EQ(completions[1].bytes, "");
}

// An answer that is not JSON, from an endpoint other than the representations one, is taken as the
// content itself. It goes to the "mesh" entry even though a texture fetcher asked for it, with the
// caller's hash 9, as there is no metadata to give another. Failures of the metadata phase use the
// same entry for meshes; the bytes tell the two apart, being empty on failure.
TEST_F(NativeAssetClient, NonJsonAnswerOfAnotherEndpointIsAnInlineMesh) {
    server_.script("/api/inline", {{200, "application/octet-stream", "inline-mesh"}});
    make_native_cooked_texture_asset_fetcher(address())(3, 9, "/api/inline?assetId=3");
    wait_for_native_clients_idle();
    const auto completions = renderer_.completions();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].entry, "mesh");
    EXPECT_EQ(completions[0].hash, "9");
    EXPECT_EQ(completions[0].bytes, "inline-mesh");
}

// Two "processing" answers lead to a third request, which is accepted. The second one carries a
// retryAfterMs that is text, which must neither end the fetch nor break the parsing. The single
// idle wait spans the delays as well, because a delayed task counts as work from the moment it is
// posted.
TEST_F(NativeAssetClient, ProcessingAsksAgainUntilAccepted) {
    server_.script(kRepresentations,
                   {{200, "application/json", metadata({{"processing", true}, {"retryAfterMs", 10}})},
                    {200, "application/json", metadata({{"processing", true}, {"retryAfterMs", "soon"}})},
                    {200, "application/json",
                     metadata({{"accepted", true}, {"contentUrl", "/blob/p"}, {"contentHash", 3}})}});
    server_.script("/blob/p", {{200, "application/octet-stream", "done"}});
    make_native_cooked_collision_asset_fetcher(address())(4, 3, kRepresentations + "?assetKind=collision");
    wait_for_native_clients_idle();
    EXPECT_EQ(server_.requests(kRepresentations).size(), 3u);
    const auto completions = renderer_.completions();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].bytes, "done");
}

// Holds the metadata answer back while the scope changes, so the fetch was sent under the old
// scope and gets its answer under the new one. It must then stop without a content request and
// without any completion, not even a failure.
TEST_F(NativeAssetClient, ScopeChangeWhileInFlightEndsSilently) {
    std::promise<void> arrived;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool first = true;
    server_.before_answer(kRepresentations, [&] {
        // The hook can run for more than one request, and setting the same promise twice would
        // throw.
        if (!first) return;
        first = false;
        arrived.set_value();
        released.wait();
    });
    server_.script(kRepresentations,
                   {{200, "application/json", metadata({{"accepted", true}, {"contentUrl", "/blob/s"}})}});
    server_.script("/blob/s", {{200, "application/octet-stream", "late"}});
    make_native_cooked_mesh_asset_fetcher(address())(5, 0, kRepresentations + "?assetKind=mesh");
    // The scope may change only after the request has reached the server; changed earlier, the
    // fetch could start under the new scope and complete normally.
    arrived.get_future().wait();
    auto changed = scope_;
    changed.workspace = "other";
    set_native_asset_request_scope(changed);
    // Has to come before the idle wait: the server holds the answer until then, so the request
    // would stay in flight and the wait would not end.
    release.set_value();
    wait_for_native_clients_idle();
    EXPECT_TRUE(renderer_.completions().empty());
    EXPECT_TRUE(server_.requests("/blob/s").empty());
}

// Fetches the same content twice. The digest in the content URL identifies it in the cache: the
// first fetch misses, downloads and stores the bytes, the second finds them, and the server still
// has only one request for the blob. The counters are compared with absolute values, so they must
// stand at zero when this test begins.
TEST_F(NativeAssetClient, DigestContentIsCachedAndServedWithoutARequest) {
    // Unique bytes per run, so a cache left by an earlier run cannot answer.
    const std::string bytes = "cached-content-" + std::to_string(::getpid());
    const std::string digest = sha256_hex(std::as_bytes(std::span(bytes.data(), bytes.size())));
    const std::string blob = "/api/content/sha256/" + digest;
    server_.script(blob, {{200, "application/octet-stream", bytes}});
    // The uncompressedSize of 4 differs from the length of the bytes on purpose of neither check
    // below: the bytes are expected to arrive whole regardless.
    server_.script(kRepresentations,
                   {{200, "application/json",
                     metadata({{"accepted", true}, {"selected", {{"contentUrl", blob}}}, {"uncompressedSize", 4}})}});
    auto fetch = make_native_cooked_mesh_asset_fetcher(address());
    fetch(6, 0, kRepresentations + "?assetKind=mesh");
    wait_for_native_clients_idle();  // includes the cache write
    auto counters = native_content_cache_counters();
    EXPECT_EQ(counters.misses, 1u);
    EXPECT_EQ(counters.downloads, 1u);
    EXPECT_EQ(counters.download_bytes, bytes.size());

    fetch(6, 0, kRepresentations + "?assetKind=mesh");
    wait_for_native_clients_idle();
    counters = native_content_cache_counters();
    EXPECT_EQ(counters.hits, 1u);
    EXPECT_EQ(counters.hit_bytes, bytes.size());
    EXPECT_EQ(server_.requests(blob).size(), 1u);
    const auto completions = renderer_.completions();
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[1].bytes, bytes);

    // A URL that names no digest is neither a hit nor a miss.
    server_.script("/blob/plain", {{200, "application/octet-stream", "p"}});
    // Replaces the metadata answer, so the same fetcher is now sent to the URL without a digest.
    // Hits and misses must both stay at 1 after it.
    server_.script(kRepresentations, {{200, "application/json",
                                       metadata({{"accepted", true}, {"selected", {{"contentUrl", "/blob/plain"}}}})}});
    fetch(7, 0, kRepresentations + "?assetKind=mesh");
    wait_for_native_clients_idle();
    counters = native_content_cache_counters();
    EXPECT_EQ(counters.hits, 1u);
    EXPECT_EQ(counters.misses, 1u);
}

// A sound answer with a selection is handed over as a description: URL, key, sizes and audio
// figures go to the renderer, and the content itself is not requested. The content size comes from
// "uncompressedSize" (1234) and the download size from the selection (555), so the two must not be
// mixed up.
TEST_F(NativeAssetClient, SoundWithSelectionIsAnsweredWithoutDownload) {
    const nlohmann::json audio = {
        {"sampleRate", 48000},    {"channels", 2},         {"frameCount", 96000},  {"packetDurationFrames", 960},
        {"preSkipFrames", 312},   {"endTrimFrames", 10},   {"seekPrerollFrames", 3840},
        {"hasLoop", true},        {"loopStartFrame", 100}, {"loopEndFrame", 90000},
        {"seekIndex", {{{"byteOffset", 0}, {"granulePosition", 0}}, "skip", {{"byteOffset", 4096}, {"granulePosition", 960}}}}};
    server_.script(kRepresentations,
                   {{200, "application/json",
                     metadata({{"accepted", true},
                               {"contentHash", 77},
                               {"uncompressedSize", 1234},
                               {"selected",
                                {{"contentUrl", "/api/content/sha256/ab"}, {"contentKey", "sha256:ab"},
                                 {"downloadSize", 555}, {"audio", audio}}}})}});
    make_native_sound_artifact_fetcher(address())(8, 0, kRepresentations + "?assetKind=sound");
    wait_for_native_clients_idle();
    const auto completions = renderer_.completions();
    ASSERT_EQ(completions.size(), 1u);
    const auto& sound = completions[0].sound;
    EXPECT_EQ(sound.content_hash, "77");
    EXPECT_EQ(sound.content_size, 1234u);
    // A starts-with test: rfind with position 0 can match only at the beginning. The relative URL
    // must have become absolute and carry the project as its first query item; what follows it is
    // left open.
    EXPECT_EQ(sound.content_url.rfind(server_.base() + "/api/content/sha256/ab?p=" + scope_.project_id, 0), 0u);
    EXPECT_EQ(sound.content_key, "sha256:ab");
    EXPECT_EQ(sound.download_size, 555u);
    EXPECT_EQ(sound.sample_rate, 48000u);
    EXPECT_EQ(sound.channels, 2u);
    EXPECT_EQ(sound.frame_count, 96000u);
    EXPECT_EQ(sound.pre_skip_frames, 312u);
    EXPECT_TRUE(sound.has_loop);
    EXPECT_EQ(sound.loop_end_frame, 90000u);
    // Each seek point is written as offset:position and joined by commas. The list holds three
    // entries, but the text "skip" between the two objects is passed over, which leaves 0:0 and
    // 4096:960.
    EXPECT_EQ(sound.seek_index, "0:0,4096:960");
    EXPECT_TRUE(server_.requests("/api/content/sha256/ab").empty());
}

// Before downloading a texture, the client may ask the renderer two things in turn: a note with
// the average colour, then whether the fetch can be coalesced. The table varies the two answers
// and the average. A note answer of 2 ends the fetch before the second question, and a coalesce
// answer of 1 ends it before the download.
TEST_F(NativeAssetClient, TextureMetadataNoteAndCoalescing) {
    struct Case {
        nlohmann::json average;
        int note_answer;
        int coalesce_answer;
        bool noted;
        bool coalesce_asked;
        bool downloaded;
    };
    // The note is made only for four numbers within 0 to 1. The 1.5, the list of three and the
    // text "grey" each suppress it, but the fetch goes on to the coalesce question as usual.
    const Case cases[] = {
        {{0.5, 0.25, 0.0, 1.0}, 0, 0, true, true, true},
        {{0.5, 0.25, 0.0, 1.0}, 2, 0, true, false, false},
        {{0.5, 1.5, 0.0, 1.0}, 0, 0, false, true, true},
        {{0.5, 0.5, 0.5}, 0, 1, false, true, false},
        {"grey", 0, 0, false, true, true},
    };
    server_.script("/blob/t", {{200, "application/octet-stream", "texels"}});
    std::uint64_t asset = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.average.dump());
        renderer_.note_texture_answer = c.note_answer;
        renderer_.coalesce_answer = c.coalesce_answer;
        server_.script(kRepresentations,
                       {{200, "application/json",
                         metadata({{"accepted", true},
                                   {"selected",
                                    {{"contentUrl", "/blob/t"},
                                     {"recipeKey", "rk"},
                                     {"texture", {{"width", 64}, {"height", 128}, {"averageRgba", c.average}}}}}})}});
        const auto queries_before = renderer_.queries().size();
        const auto downloads_before = server_.requests("/blob/t").size();
        make_native_cooked_texture_asset_fetcher(address())(++asset, 0, kRepresentations + "?assetKind=texture");
        wait_for_native_clients_idle();
        const auto queries = renderer_.queries();
        // Keeps only the queries added by this case, as the renderer's list grows over the whole
        // loop.
        const std::vector<std::string> asked(queries.begin() + static_cast<std::ptrdiff_t>(queries_before), queries.end());
        const std::string id = std::to_string(asset);
        bool noted = false;
        bool coalesced = false;
        for (const auto& query : asked) {
            if (query.starts_with("note " + id)) {
                // For the average 0.5, 0.25, 0.0, 1.0 and a size of 64 by 128, the note carries
                // the first component, the fourth component and the height 128. The usage is
                // "color" because the answer names none.
                noted = true;
                EXPECT_EQ(query, "note " + id + " color 0.500000 1.000000 128");
            }
            if (query == "coalesce " + id + " color rk") coalesced = true;
        }
        EXPECT_EQ(noted, c.noted);
        EXPECT_EQ(coalesced, c.coalesce_asked);
        EXPECT_EQ(server_.requests("/blob/t").size() - downloads_before, c.downloaded ? 1u : 0u);
    }
}

// The renderer is asked with asset 9, hash 11 and the uncompressed size 64 from the answer. When
// it says that it has the mesh, the fetch is over: there is no download and no completion either,
// so nothing may wait for one.
TEST_F(NativeAssetClient, ResidentMeshIsNotDownloaded) {
    renderer_.resolve_mesh_answer = true;
    server_.script(kRepresentations, {{200, "application/json",
                                       metadata({{"accepted", true}, {"contentHash", 11}, {"uncompressedSize", 64},
                                                 {"selected", {{"contentUrl", "/blob/r"}}}})}});
    make_native_cooked_mesh_asset_fetcher(address())(9, 11, kRepresentations + "?assetKind=mesh");
    wait_for_native_clients_idle();
    EXPECT_TRUE(renderer_.completions().empty());
    EXPECT_EQ(renderer_.queries(), std::vector<std::string>{"resolve 9 11 64"});
    EXPECT_TRUE(server_.requests("/blob/r").empty());
}

// The metadata request goes to the configured address and carries the token. The content URL
// points to another origin, so that request must go out with neither the token nor the scope
// items, although the same process answers it.
TEST_F(NativeAssetClient, TokenGoesOnlyToTheServersOwnOrigin) {
    set_native_asset_bearer_token("secret-token");
    // The same server under another name is another origin.
    const std::string other_origin = "http://localhost:" + std::to_string(server_.port()) + "/blob/elsewhere";
    server_.script(kRepresentations,
                   {{200, "application/json", metadata({{"accepted", true}, {"contentUrl", other_origin}})}});
    server_.script("/blob/elsewhere", {{200, "application/octet-stream", "b"}});
    make_native_cooked_collision_asset_fetcher(address())(10, 0, kRepresentations + "?assetKind=collision");
    wait_for_native_clients_idle();
    const auto metadata_requests = server_.requests(kRepresentations);
    const auto content_requests = server_.requests("/blob/elsewhere");
    ASSERT_EQ(metadata_requests.size(), 1u);
    ASSERT_EQ(content_requests.size(), 1u);
    EXPECT_EQ(metadata_requests[0].headers.at("authorization"), "Bearer secret-token");
    EXPECT_EQ(content_requests[0].headers.count("authorization"), 0u);
    EXPECT_TRUE(content_requests[0].query.empty()) << "no scope items to another origin";
}

// A switch replaces the address and the token one after the other, and a
// fetch may start between the two steps, or keep running across them into
// its content phase. Whatever the interleaving, each server sees only its own
// token or none.
TEST_F(NativeAssetClient, ASwitchNeverPairsOneServersAddressWithTheOthersToken) {
    ScriptedHttpServer other;
    ScriptedHttpServer* servers[] = {&server_, &other};
    const std::string tokens[] = {"token-a", "token-b"};
    for (auto* server : servers) {
        // A refusal ends each fetch after one metadata request. That is enough here, since only
        // the headers of that request matter.
        server->script(kRepresentations, {{200, "application/json", metadata({{"accepted", false}})}});
    }
    // The fetch reads the address through the provider and may do so on another thread, hence the
    // atomic; the shared pointer keeps it alive for as long as a copy of the provider exists.
    auto current = std::make_shared<std::atomic<int>>(0);
    const NativeAddressProvider provider = [current, a = server_.base(), b = other.base()] {
        return current->load() == 0 ? a : b;
    };
    auto fetch = make_native_cooked_collision_asset_fetcher(provider);
    // Steps of both orders: {token's server, address's server}; a fetch runs after each.
    const std::pair<int, int> steps[] = {{0, 0}, {1, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
    std::uint64_t asset = 100;
    for (const auto& [token_of, address_of] : steps) {
        // The token is set together with the address of the server it belongs to. In step {1, 0}
        // the token of server b is set while the address still names server a, so the request to a
        // must carry no authorization header at all.
        set_native_asset_bearer_token(tokens[token_of], servers[token_of]->base());
        current->store(address_of);
        fetch(++asset, 0, kRepresentations + "?assetKind=collision");
        // Ends the fetch before the next step changes token or address, so the newest request on
        // the addressed server is the one made under this step's pair.
        wait_for_native_clients_idle();
        const auto seen = servers[address_of]->requests(kRepresentations);
        ASSERT_FALSE(seen.empty());
        const auto header = seen.back().headers.find("authorization");
        if (token_of == address_of) {
            ASSERT_NE(header, seen.back().headers.end()) << token_of << " " << address_of;
            EXPECT_EQ(header->second, "Bearer " + tokens[token_of]);
        } else {
            EXPECT_EQ(header, seen.back().headers.end()) << token_of << " " << address_of;
        }
    }

    // The content phase reads the token again: the switch lands between the
    // metadata answer and the content request of a fetch against server a.
    current->store(0);
    set_native_asset_bearer_token(tokens[0], server_.base());
    server_.script(kRepresentations,
                   {{200, "application/json", metadata({{"accepted", true}, {"contentUrl", "/blob/switch"}})}});
    server_.script("/blob/switch", {{200, "application/octet-stream", "c"}});
    // The hook runs before the metadata answer leaves, so the whole switch is done before the
    // client can learn the content URL. The fetch still asks server a for the content, as its
    // count of 1 shows, but the token set by then belongs to the other server and must be left
    // out.
    server_.before_answer(kRepresentations, [&] {
        set_native_asset_bearer_token(tokens[1], other.base());
        current->store(1);
    });
    fetch(++asset, 0, kRepresentations + "?assetKind=collision");
    wait_for_native_clients_idle();
    const auto content = server_.requests("/blob/switch");
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].headers.count("authorization"), 0u);

    // Goes over every request recorded for both paths on both servers, so a wrong pairing in an
    // earlier step is caught even where that step looked only at its newest request. A request
    // without the header is accepted.
    for (int index = 0; index < 2; ++index) {
        for (const auto& path : {kRepresentations, std::string("/blob/switch")}) {
            for (const auto& request : servers[index]->requests(path)) {
                const auto header = request.headers.find("authorization");
                if (header != request.headers.end()) {
                    EXPECT_EQ(header->second, "Bearer " + tokens[index]);
                }
            }
        }
    }
}

// The padding alone is 4,194,304 characters and the JSON around it adds 26, so the body is just
// over 4 MiB. It is well-formed and says "accepted", so the failure comes from its size. Unlike an
// empty 200, it is not tried again: one request, then one failure with no bytes.
TEST_F(NativeAssetClient, OversizedJsonAnswerFailsWithoutRetry) {
    std::string huge = "{\"accepted\":true,\"pad\":\"" + std::string(4u << 20, 'x') + "\"}";
    server_.script("/api/font-blob", {{200, "application/json", huge}});
    make_native_cooked_font_asset_fetcher(address())(11, 0, "/api/font-blob?assetId=11");
    wait_for_native_clients_idle();
    EXPECT_EQ(server_.requests("/api/font-blob").size(), 1u);
    const auto completions = renderer_.completions();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].entry, "font");
    EXPECT_EQ(completions[0].bytes, "");
}

// An empty address leaves no request to send, yet each fetch must still report its failure, and
// not on the thread that called the fetcher. The entry follows from the path alone: the
// representations path gives "texture_artifact" with the usage taken from its query, and the blob
// path gives "texture_blob".
TEST_F(NativeAssetClient, UnusableAddressFailsOffTheCallersThread) {
    make_native_cooked_texture_asset_fetcher([] { return std::string(); })(
        12, 4, "/api/asset-representations?assetKind=texture&assetId=12&usage=normal");
    make_native_cooked_texture_asset_fetcher([] { return std::string(); })(13, 4, "/api/texture-blob?assetId=13");
    wait_for_native_clients_idle();
    const auto completions = renderer_.completions();
    ASSERT_EQ(completions.size(), 2u);
    for (const auto& completion : completions) EXPECT_NE(completion.thread, std::this_thread::get_id());
    // The completions can be compared by index because one worker runs the failure reports in the
    // order they were posted.
    EXPECT_EQ(completions[0].entry, "texture_artifact");
    EXPECT_EQ(completions[0].usage, "normal");
    EXPECT_EQ(completions[1].entry, "texture_blob");
}

}  // namespace
}  // namespace tovel::runtime::testing
