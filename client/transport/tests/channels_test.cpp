/*
 * Checks how an endpoint string becomes a gRPC channel and which token travels over it. An
 * endpoint is first normalized to a target and a TLS flag, these form a cache key, and the key
 * decides whether two callers share a channel. The same normalized form decides whether a bearer
 * token may be sent. The channel cache and the process token are shared state, so the cache tests
 * use their own endpoints or set the token they need.
 */
#include "client/transport/channels.hpp"

#include "client/transport/authoring_calls.hpp"
#include "client/transport/tests/transport_test_support.hpp"
#include "client/transport/transport_detail.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tovel::transport::testing {
namespace {

TEST(NormalizeEndpoint, SchemesPortsAndPaths) {
    const struct {
        std::string endpoint;
        std::string target;
        bool tls;
        std::string key;
    } cases[] = {
        {"grpcs://studio/projects/7", "studio:443", true, "tls:studio:443"},
        {"grpcs://studio:8443", "studio:8443", true, "tls:studio:8443"},
        {"https://studio", "studio:443", true, "tls:studio:443"},
        {"grpc://127.0.0.1", "127.0.0.1:50051", false, "plain:127.0.0.1:50051"},
        {"http://127.0.0.1:50052/api/x", "127.0.0.1:50052", false, "plain:127.0.0.1:50052"},
        {"localhost", "localhost:50051", false, "plain:localhost:50051"},
        {"box:1", "box:1", false, "plain:box:1"},
        {"grpc://box:1", "box:1", false, "plain:box:1"},
        {"[::1]", "[::1]:50051", false, "plain:[::1]:50051"},
        {"[::1]:7000", "[::1]:7000", false, "plain:[::1]:7000"},
        {"grpcs://[fe80::1]", "[fe80::1]:443", true, "tls:[fe80::1]:443"},
        {"", ":50051", false, "plain::50051"},
        // Schemes are compared without regard to letter case.
        {"GRPCS://studio", "studio:443", true, "tls:studio:443"},
        {"Http://studio:80", "studio:80", false, "plain:studio:80"},
        // An unknown scheme is not a scheme: "ftp:" holds a colon, so no port is added.
        {"ftp://studio", "ftp:", false, "plain:ftp:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(c.endpoint);
        EXPECT_EQ(normalized.target, c.target);
        EXPECT_EQ(normalized.tls, c.tls);
        // The key puts "tls:" or "plain:" before the target, so the same host and port cannot
        // share a channel between encrypted and unencrypted use.
        EXPECT_EQ(detail::channel_key(normalized), c.key);
    }
}

// This helper is case-sensitive, in contrast to scheme matching in normalize_endpoint. An empty
// prefix matches, and a prefix longer than the text must return false without reading past its
// end.
TEST(StartsWith, ExactBytePrefix) {
    EXPECT_TRUE(detail::starts_with("grpc://x", "grpc://"));
    EXPECT_TRUE(detail::starts_with("abc", ""));
    EXPECT_FALSE(detail::starts_with("GRPC://x", "grpc://"));
    EXPECT_FALSE(detail::starts_with("gr", "grpc"));
}

// A token may travel over TLS to any host, but without TLS only to the local machine. The whole
// 127 block counts as local, and localhost is matched without regard to case.
TEST(TokenTransport, OnlyTlsOrLoopbackMayCarryTheToken) {
    // The refused rows are near misses: names that merely begin with a loopback address or with
    // localhost, an address with three parts, and one with an octet of 256. A plain prefix
    // comparison would let several of them through.
    const struct {
        std::string endpoint;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:50051", true},        {"127.255.3.9:1", true},       {"localhost", true},
        {"LocalHost:9", true},            {"[::1]:50051", true},         {"[::1]", true},
        {"grpc://127.0.0.1", true},       {"grpcs://studio", true},      {"https://10.0.0.2:9", true},
        {"studio:50051", false},          {"10.0.0.2", false},           {"128.0.0.1:1", false},
        {"127.0.0.1.evil.example:1", false}, {"localhost.evil.example", false}, {"127.0.0:1", false},
        {"127.0.0.256:1", false},         {"[::2]:1", false},            {"grpc://studio/x", false},
        {"1270.0.0.1:5", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::may_carry_token(detail::normalize_endpoint(c.endpoint)), c.allowed) << c.endpoint;
    }
}

class ChannelCacheTest : public TransportTest {};

TEST_F(ChannelCacheTest, EquivalentEndpointsShareOneChannelAndSchemesDoNot) {
    // No server is needed, because gRPC creates a channel without connecting. Only the identity of
    // the returned pointers is compared.
    const auto plain = detail::make_channel("grpc://box:1");
    EXPECT_EQ(detail::make_channel("box:1"), plain);
    EXPECT_EQ(detail::make_channel("http://box:1/path"), plain);
    EXPECT_NE(detail::make_channel("grpcs://box:1"), plain);
}

// The first request for an endpoint creates its channel, so threads racing there must still all
// end up with one object.
TEST_F(ChannelCacheTest, ConcurrentFirstUsersGetTheSameChannel) {
    for (int round = 0; round < 20; ++round) {
        // Every round uses a new port, 40000 to 40019, so its endpoint is not cached yet.
        // Repeating one endpoint would test creation only in the first round.
        const std::string endpoint = "127.0.0.1:" + std::to_string(40000 + round);
        std::shared_ptr<grpc::Channel> seen[4];
        std::vector<std::thread> threads;
        for (auto& slot : seen) {
            // Each thread writes only its own slot, so the array needs no lock. The captured
            // references stay valid because the threads are joined before the round's locals go
            // away.
            threads.emplace_back([&slot, &endpoint] { slot = detail::make_channel(endpoint); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (const auto& channel : seen) {
            EXPECT_EQ(channel, seen[0]);
        }
    }
}

TEST_F(ChannelCacheTest, InvalidationDropsOnlyTheChannelStillCached) {
    const auto first = detail::make_channel("box:2");
    // The endpoint is spelled differently here than when the channel was made, so invalidation
    // must go through the same normalization as lookup.
    detail::invalidate_cached_channel("grpc://box:2", first);
    const auto second = detail::make_channel("box:2");
    // Holding on to the first channel keeps its address in use, so a new channel cannot happen to
    // reuse it and make this comparison misleading.
    EXPECT_NE(second, first);
    // A stale handle must not evict its replacement.
    detail::invalidate_cached_channel("box:2", first);
    EXPECT_EQ(detail::make_channel("box:2"), second);
}

TEST_F(ChannelCacheTest, ShutdownDropsChannelsAndToken) {
    FakeProjectServer server;
    set_authorization_bearer_token("process-token");
    const auto before = detail::make_channel(server.address());
    shutdown_live_update_client();
    // Because the old channel is still held, a different pointer here really means that the cache
    // entry was replaced.
    EXPECT_NE(detail::make_channel(server.address()), before);
    // Calls keep working after shutdown, now without a token.
    EXPECT_TRUE(list_runtimes(server.address(), "s", "w", "").empty());
    ASSERT_EQ(server.calls("ListRuntimes").size(), 1u);
    EXPECT_TRUE(server.calls("ListRuntimes")[0].authorization.empty());
}

TEST_F(ChannelCacheTest, ExplicitTokenWinsOverTheProcessToken) {
    FakeProjectServer server;
    // Each row gives the process token, the token passed to the call and the header values
    // expected. If both tokens are present, only the explicit one is sent.
    const struct {
        std::string process_token;
        std::string explicit_token;
        std::vector<std::string> sent;
    } cases[] = {
        {"", "", {}},
        {"process", "", {"Bearer process"}},
        {"process", "mine", {"Bearer mine"}},
        {"", "mine", {"Bearer mine"}},
    };
    for (const auto& c : cases) {
        // The process token is overwritten in every round. In the last row this also clears the
        // earlier value, so the header can come only from the explicit argument.
        set_authorization_bearer_token(c.process_token);
        (void)open_authoring_scene(server.address(), "s", "c", "w", false, false, c.explicit_token);
        const auto calls = server.calls("OpenScene");
        ASSERT_FALSE(calls.empty());
        // The server keeps the calls of all rounds, so the last entry is the one that belongs to
        // this row.
        EXPECT_EQ(calls.back().authorization, c.sent) << c.process_token << "/" << c.explicit_token;
    }
}

// With a token set and a plain remote host, the call must be refused instead of going out without
// the token. The reason appears in the result and on standard error, and neither text may contain
// the token itself.
TEST_F(ChannelCacheTest, TokenBoundForAPlainRemoteHostIsNeverSent) {
    set_authorization_bearer_token("process-secret");
    ::testing::internal::CaptureStderr();
    const SubmitEditResult result =
        open_authoring_scene("grpc://192.0.2.7:50051", "s", "c", "w", false, false, "");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.revision, 0u);
    EXPECT_NE(result.message.find("unencrypted"), std::string::npos) << result.message;
    EXPECT_NE(errors.find("OpenScene failed: "), std::string::npos);
    EXPECT_EQ(errors.find("process-secret"), std::string::npos);
    EXPECT_EQ(result.message.find("process-secret"), std::string::npos);
}

}  // namespace
}  // namespace tovel::transport::testing
