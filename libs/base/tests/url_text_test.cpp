/*
 * Checks percent-encoding of reserved and non-ASCII bytes, and decoding of complete and broken
 * escapes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libs/base/url_text.hpp"

namespace tovel {
namespace {

TEST(UrlText, EncodeAndDecode) {
    EXPECT_EQ(url_encode("aZ09-._~ /?&=%\xff"), "aZ09-._~%20%2F%3F%26%3D%25%FF");
    struct Case {
        const char* in;
        const char* out;
    };
    // Broken escapes stay as written without stopping the decoder: "%41%4" still turns its first
    // escape into "A".
    for (const auto& c : std::vector<Case>{{"a%2Fb", "a/b"},
                                           {"a%2fb", "a/b"},
                                           {"a%zzb+c", "a%zzb c"},
                                           {"100%", "100%"},
                                           {"%4", "%4"},
                                           {"%41%4", "A%4"}}) {
        EXPECT_EQ(url_decode(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace tovel
