/*
 * Checks the rules that shape a request: how long to wait before asking again, which usage a path
 * names, when the token may go along, which timeouts apply and how a switch is read. Most are
 * plain functions run over tables of inputs and expected results, with no server or shared scope.
 * The silent-server test alone sends a real request, to show that the idle limit takes effect.
 */
#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_http_session.hpp"
#include "apps/player/native/tests/scripted_http_server.hpp"

#include <gtest/gtest.h>

#include <future>

namespace tovel::runtime {
namespace {

TEST(NativeRequestRules, ProcessingDelays) {
    struct Case {
        std::uint64_t retry_after;
        std::uint32_t attempt;
        long expected_ms;
    };
    // The wait doubles with each attempt and stays between 40 and 5000 ms. From 100, attempt 5
    // gives 3200, and attempt 6 would give 6400 but is cut to 5000. The rows with 40 and 41 pin
    // the lower edge, and the largest 64-bit value must still end at the upper bound instead of
    // overflowing into a short or negative wait.
    const Case cases[] = {
        {10, 0, 40},   {100, 3, 800},  {100, 6, 5000}, {100, 9, 5000}, {100, 0, 100}, {100, 1, 200},
        {100, 2, 400}, {100, 4, 1600}, {100, 5, 3200}, {0, 0, 40},     {~0ull, 6, 5000}, {40, 0, 40}, {41, 0, 41},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(processing_retry_delay(c.retry_after, c.attempt).count(), c.expected_ms)
            << c.retry_after << " " << c.attempt;
    }
}

TEST(NativeRequestRules, TextureUsageFromPath) {
    struct Case {
        const char* path;
        const char* usage;
    };
    // A missing or empty usage falls back to color, and the first of two wins. The xusage row
    // makes sure the whole parameter name is matched, since a plain search for "usage=" would find
    // it there too.
    const Case cases[] = {
        {"/api/asset-representations?assetKind=texture&assetId=1&usage=normal", "normal"},
        {"/api/asset-representations?assetKind=texture&assetId=1", "color"},
        {"/api/asset-representations?assetKind=texture&usage=&assetId=1", "color"},
        {"/api/asset-representations", "color"},
        {"/api/asset-representations?usage=a&usage=b", "a"},
        {"/api/asset-representations?xusage=a", "color"},
    };
    for (const auto& c : cases) EXPECT_EQ(texture_usage_from_path(c.path), c.usage) << c.path;
}

TEST(NativeRequestRules, TokenTravelsOnlyToItsOriginOverTlsOrLoopback) {
    struct Case {
        const char* base;
        const char* url;
        bool carries;
    };
    const Case cases[] = {
        {"grpcs://node.example:443", "https://node.example:443/api/x", true},
        {"grpcs://node.example:443", "/api/x", true},
        {"grpc://node.example:50051", "/api/x", false},  // plain text to another machine
        {"127.0.0.1:50051", "/api/x", true},
        {"http://localhost:8080", "http://localhost:8080/x", true},
        {"http://[::1]:8080", "/x", true},
        {"http://127.9.8.7:1", "/x", true},
        {"http://128.0.0.1:1", "/x", false},
        {"https://a.example", "https://b.example/x", false},
        {"https://a.example", "http://a.example/x", false},
        {"https://a.example:443", "https://a.example/x", false},  // origins compare as written
        {"", "/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(native_request_may_carry_token(c.base, c.url), c.carries) << c.base << " " << c.url;
}

// The 12 (or 10) seconds of a request are an idle limit, not a cap on the
// whole transfer: a large body that keeps arriving may take as long as the
// fetch's deadline allows.
TEST(NativeRequestRules, TimeoutsLimitIdlenessAndTheWholeTransferOnlyByTheDeadline) {
    struct Case {
        long idle_ms;
        long total_ms;
        NativeCurlTimeouts expected;
    };
    // Expected values are the connect timeout in ms, the lowest speed in bytes per second, the
    // seconds allowed below it, and the total in ms. Rounding 1500 ms down would give 1 second and
    // cut off a request before its idle limit. Zeros become 1 because libcurl takes a zero speed
    // time or total as no limit.
    const Case cases[] = {
        {12'000, 120'000, {12'000, 1, 12, 120'000}},
        {10'000, 120'000, {10'000, 1, 10, 120'000}},
        {1'500, 7, {1'500, 1, 2, 7}},  // whole seconds round up
        {0, 0, {1, 1, 1, 1}},          // never "no limit"
    };
    for (const auto& c : cases) {
        NativeHttpRequest request;
        request.idle_timeout_ms = c.idle_ms;
        request.total_timeout_ms = c.total_ms;
        const NativeCurlTimeouts got = native_curl_timeouts(request);
        EXPECT_EQ(got.connect_timeout_ms, c.expected.connect_timeout_ms) << c.idle_ms;
        EXPECT_EQ(got.low_speed_limit, c.expected.low_speed_limit) << c.idle_ms;
        EXPECT_EQ(got.low_speed_time_s, c.expected.low_speed_time_s) << c.idle_ms;
        EXPECT_EQ(got.total_timeout_ms, c.expected.total_timeout_ms) << c.idle_ms;
    }
    // A request that sets neither timeout must still be bounded in both ways.
    const NativeHttpRequest defaults;
    EXPECT_EQ(native_curl_timeouts(defaults).low_speed_time_s, 12);
    EXPECT_EQ(native_curl_timeouts(defaults).total_timeout_ms, 120'000);
}

// A server that goes silent ends the request through the idle limit, long
// before the whole-transfer bound; the server is held until the client gave up.
TEST(NativeRequestRules, ASilentServerEndsTheRequestThroughTheIdleLimit) {
    testing::ScriptedHttpServer server;
    std::promise<void> gave_up;
    std::shared_future<void> released = gave_up.get_future().share();
    server.script("/silent", {{200, "application/octet-stream", "late"}});
    // The hook holds its own copy of the future, so it waits on the shared state without referring
    // to a local of the test.
    server.before_answer("/silent", [released] { released.wait(); });
    NativeHttpRequest request;
    request.url = server.base() + "/silent";
    request.idle_timeout_ms = 1'000;
    // Ten minutes against an idle limit of one second keeps the two apart: if only the total
    // applied, the test would visibly hang.
    request.total_timeout_ms = 600'000;
    std::promise<NativeHttpResponse> answered;
    send_native_http_request(request, [&answered](NativeHttpResponse response) { answered.set_value(std::move(response)); });
    const NativeHttpResponse response = answered.get_future().get();
    // Set only after the response is in, so the server cannot have answered first, and the waiting
    // hook is let go before the server is destroyed.
    gave_up.set_value();
    EXPECT_TRUE(response.transport_error);
    EXPECT_TRUE(response.body.empty());
}

// Case matters here: "false" and "FALSE" switch off, but the mixed "False" counts as on, just like
// "yes".
TEST(NativeRequestRules, Switches) {
    EXPECT_FALSE(native_switch_on(nullptr));
    EXPECT_FALSE(native_switch_on(""));
    EXPECT_FALSE(native_switch_on("0"));
    EXPECT_FALSE(native_switch_on("false"));
    EXPECT_FALSE(native_switch_on("FALSE"));
    EXPECT_TRUE(native_switch_on("1"));
    EXPECT_TRUE(native_switch_on("False"));
    EXPECT_TRUE(native_switch_on("yes"));
}

}  // namespace
}  // namespace tovel::runtime
