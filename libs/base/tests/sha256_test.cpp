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
