#include "apps/player/native/native_asset_client.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

TEST(NativeRequestRules, ProcessingDelays) {
    struct Case {
        std::uint64_t retry_after;
        std::uint32_t attempt;
        long expected_ms;
    };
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
