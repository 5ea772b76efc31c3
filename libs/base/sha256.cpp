/*
 * Computes SHA-256 through OpenSSL's EVP interface, in one call for a buffer held whole, or
 * through a context that takes the bytes piece by piece. Either way a refused call or a digest
 * length other than 32 bytes ends in std::runtime_error.
 */
#include "libs/base/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace tovel {

std::string sha256_hex(std::span<const std::byte> bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        // Only an OpenSSL without SHA-256 can get here; a wrong key would be worse.
        throw std::runtime_error("sha256 digest failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (unsigned i = 0; i < 32; ++i) {
        // The high four bits come first: byte 0x3a gives kHex[3] = '3', then kHex[10] = 'a'.
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0xf];
    }
    return hex;
}

std::string sha256_content_key(std::span<const std::byte> bytes) {
    return "sha256:" + sha256_hex(bytes);
}

struct Sha256Stream::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
    // When this throws, context_ is already built, so its destructor still frees the context;
    // EVP_MD_CTX_free accepts null.
    if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 digest failed");
    }
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::span<const std::byte> bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("sha256 digest failed");
    }
}

void Sha256Stream::finish(unsigned char (&digest)[32]) {
    unsigned int length = 0;
    // A finalised context takes no more data until it is initialised again, so that happens here
    // at once and the next update starts a new message.
    if (EVP_DigestFinal_ex(context_->md, digest, &length) != 1 || length != 32 ||
        EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 digest failed");
    }
}

std::string Sha256Stream::finish_hex() {
    unsigned char digest[32];
    finish(digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (unsigned i = 0; i < 32; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0xf];
    }
    return hex;
}

}  // namespace tovel
