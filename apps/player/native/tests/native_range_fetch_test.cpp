/*
 * Fetches byte ranges from a scripted server and checks the bytes handed to the callback, the
 * number of requests sent and their headers. Answers are scripted first, then the fetch starts on
 * its own thread, and results are read once the clients are idle. A failed fetch still calls back,
 * with empty bytes. Scope and token are set through free functions, not per fetcher, so a change
 * can reach a fetch already under way.
 */
#include "apps/player/native/tests/native_client_fixture.hpp"

#include <future>
#include <limits>

namespace tovel::runtime::testing {
namespace {

using NativeRangeFetch = NativeClientTest;

// Filled by the callback on another thread and read without a lock, so read it only after
// wait_for_native_clients_idle. Since bytes starts out empty, calls is what tells a failed fetch
// from a callback that never ran.
struct RangeOutcome {
    std::vector<std::uint8_t> bytes;
    int calls = 0;
    std::thread::id thread;
};

TEST_F(NativeRangeFetch, AnswersAndRetries) {
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::uint64_t length;
        std::vector<ScriptedAnswer> answers;
        std::size_t requests;
        std::string bytes;
        std::string range_header;
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // A 200 or a 416 is final after one request, while a 503 or a 206 of the wrong length is asked
    // up to three times. The header names the last byte, so offset 4096 with length 4 ends at
    // 4099. With offset max - 9 and length 20 that last byte would wrap round to 9, so nothing may
    // be sent.
    const Case cases[] = {
        {"one byte", 0, 1, {{206, "application/octet-stream", "a"}}, 1, "a", "bytes=0-0"},
        {"a middle range", 4096, 4, {{206, "application/octet-stream", "wxyz"}}, 1, "wxyz", "bytes=4096-4099"},
        {"length 0", 0, 0, {}, 0, "", ""},
        {"end overflows", max - 9, 20, {}, 0, "", ""},
        {"whole content answered", 0, 4, {{200, "application/octet-stream", "whole-content"}}, 1, "", "bytes=0-3"},
        {"one byte short", 0, 4, {{206, "application/octet-stream", "abc"}}, 3, "", "bytes=0-3"},
        {"one byte long", 0, 4, {{206, "application/octet-stream", "abcde"}}, 3, "", "bytes=0-3"},
        {"416", 10, 4, {{416, "text/plain", "no"}}, 1, "", "bytes=10-13"},
        {"503 then served", 0, 2, {{503, "text/plain", "busy"}, {206, "application/octet-stream", "ok"}}, 2, "ok",
         "bytes=0-1"},
        {"503 always", 0, 2, {{503, "text/plain", "busy"}}, 3, "", "bytes=0-1"},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own keeps each case's request count apart from the others.
        const std::string path = "/api/content/range-" + std::to_string(++serial);
        server_.script(path, c.answers);
        auto outcome = std::make_shared<RangeOutcome>();
        make_native_content_range_fetcher(address())(path, c.offset, c.length,
                                                     [outcome](std::vector<std::uint8_t> bytes) {
                                                         outcome->bytes = std::move(bytes);
                                                         ++outcome->calls;
                                                         outcome->thread = std::this_thread::get_id();
                                                     });
        wait_for_native_clients_idle();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_NE(outcome->thread, std::this_thread::get_id());
        EXPECT_EQ(std::string(outcome->bytes.begin(), outcome->bytes.end()), c.bytes);
        const auto requests = server_.requests(path);
        EXPECT_EQ(requests.size(), c.requests);
        if (!requests.empty()) {
            EXPECT_EQ(requests[0].headers.at("range"), c.range_header);
        }
    }
}

TEST_F(NativeRangeFetch, ScopeChangeInFlightGivesNothing) {
    std::promise<void> arrived;
    std::promise<void> release;
    auto released = release.get_future().share();
    server_.before_answer("/api/content/held", [&] {
        arrived.set_value();
        released.wait();
    });
    server_.script("/api/content/held", {{206, "application/octet-stream", "ab"}});
    auto outcome = std::make_shared<RangeOutcome>();
    make_native_content_range_fetcher(address())("/api/content/held", 0, 2, [outcome](std::vector<std::uint8_t> bytes) {
        outcome->bytes = std::move(bytes);
        ++outcome->calls;
    });
    arrived.get_future().wait();
    auto changed = scope_;
    changed.scene_uri = "Scenes/Other.usda";
    // The request has arrived and its answer is held, so the scope changes between the two. The
    // body has the two bytes asked for, which leaves the scope as the reason for an empty result.
    // The release must come before the idle wait, because a held fetch cannot end.
    set_native_asset_request_scope(changed);
    release.set_value();
    wait_for_native_clients_idle();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->bytes.empty());
}

TEST_F(NativeRangeFetch, TokenOnlyToTheSameOrigin) {
    set_native_asset_bearer_token("range-token");
    server_.script("/api/content/t", {{206, "application/octet-stream", "ab"}});
    auto fetcher = make_native_content_range_fetcher(address());
    fetcher("/api/content/t", 0, 2, [](std::vector<std::uint8_t>) {});
    // This reaches the same server and port, but the host is spelled differently from base(),
    // which makes it another origin.
    fetcher("http://localhost:" + std::to_string(server_.port()) + "/api/content/t", 0, 2,
            [](std::vector<std::uint8_t>) {});
    wait_for_native_clients_idle();
    auto requests = server_.requests("/api/content/t");
    ASSERT_EQ(requests.size(), 2u);
    std::size_t with_token = 0;
    // The two requests may arrive in either order, so the token is counted rather than expected at
    // an index.
    for (const auto& request : requests) {
        if (request.headers.count("authorization")) {
            ++with_token;
            EXPECT_EQ(request.headers.at("authorization"), "Bearer range-token");
            EXPECT_EQ(request.query.at("p"), scope_.project_id);
        }
    }
    EXPECT_EQ(with_token, 1u);
}

}  // namespace
}  // namespace tovel::runtime::testing
