#include "server/bearer_auth.hpp"

#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"

#include <openssl/crypto.h>

#include <span>
#include <stdexcept>

namespace tovel::server {

namespace {

std::string digest_of(std::string_view text) {
    return sha256_hex(std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace

BearerAuth::BearerAuth(std::string token) : token_(std::move(token)) {
    if (!token_.empty()) token_digest_ = digest_of(token_);
}

bool BearerAuth::allows(std::string_view authorization) const {
    if (token_.empty()) return true;
    constexpr std::string_view kScheme = "Bearer ";
    if (!authorization.starts_with(kScheme)) return false;
    // Digests of one length are compared without an early exit, so the time
    // taken tells neither the token's length nor how much of a guess was
    // right. A trailing space or any other extra byte makes another token.
    const std::string offered = digest_of(authorization.substr(kScheme.size()));
    return CRYPTO_memcmp(offered.data(), token_digest_.data(), token_digest_.size()) == 0;
}

std::string read_token_file(const std::filesystem::path& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) throw std::runtime_error("could not read token file: " + path.string());
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const auto line_end = text.find_first_of("\r\n");
    if (line_end != std::string::npos) text.resize(line_end);
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string::npos) throw std::runtime_error("token file is empty: " + path.string());
    return text.substr(first, last - first + 1);
}

}  // namespace tovel::server
