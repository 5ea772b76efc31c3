/*
 * Checks SHA-256 content keys against known digests, and that the streaming hasher agrees with the
 * one-shot function.
 */
#include "libs/base/sha256.hpp"
#include "libs/base/tests/text_bytes.hpp"

namespace tovel {
namespace {

TEST(Sha256, ContentKeys) {
    EXPECT_EQ(sha256_content_key({}), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_content_key(test::as_bytes("abc")),
              "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

// Bytes fed in pieces of every split point hash like the whole.
TEST(Sha256Stream, PiecesHashLikeTheWhole) {
    const std::string text = "The quick brown fox jumps over the lazy dog, many times over and over again.";
    const auto whole = sha256_hex(test::as_bytes(text));
    Sha256Stream stream;
    // Both end splits are included, so an empty piece is fed first or last. One stream serves all
    // rounds, which works only if finishing also resets it.
    for (std::size_t split = 0; split <= text.size(); ++split) {
        stream.update(test::as_bytes(text.substr(0, split)));
        stream.update(test::as_bytes(text.substr(split)));
        EXPECT_EQ(stream.finish_hex(), whole) << split;
    }
    // Nothing was fed since the last finish, so the digest must be that of empty input.
    EXPECT_EQ(stream.finish_hex(), sha256_hex({}));
}

}  // namespace
}  // namespace tovel
