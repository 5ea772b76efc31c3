#pragma once

#include <cstddef>
#include <span>
#include <memory>
#include <string>

namespace tovel {

// SHA-256 of `bytes` as 64 lowercase hexadecimal digits. This is the one
// SHA-256 of the system (OpenSSL underneath); stores, recipe keys, file
// identities and capsule keys all go through it.
[[nodiscard]] std::string sha256_hex(std::span<const std::byte> bytes);

// "sha256:" followed by sha256_hex(bytes): the content key of those bytes.
[[nodiscard]] std::string sha256_content_key(std::span<const std::byte> bytes);

// SHA-256 over bytes that arrive in pieces, so that large files are hashed
// while they stream and never held whole.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(std::span<const std::byte> bytes);
    // The 32 digest bytes; the stream starts again empty afterwards.
    void finish(unsigned char (&digest)[32]);
    // The digest as 64 lowercase hexadecimal digits; starts again empty too.
    [[nodiscard]] std::string finish_hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace tovel
