#include "server/bearer_auth.hpp"

#include "libs/base/file_bytes.hpp"

#include <openssl/crypto.h>

#include <stdexcept>

namespace tovel::server {

bool BearerAuth::allows(std::string_view authorization) const {
    if (token_.empty()) return true;
    constexpr std::string_view kScheme = "Bearer ";
    if (!authorization.starts_with(kScheme)) return false;
    const std::string_view offered = authorization.substr(kScheme.size());
    // The length is not secret (it is the only thing a timing difference
    // could reveal here); the bytes are compared without an early exit.
    if (offered.size() != token_.size()) return false;
    return CRYPTO_memcmp(offered.data(), token_.data(), token_.size()) == 0;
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
