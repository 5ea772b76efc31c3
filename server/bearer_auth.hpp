#pragma once

// The bearer check of every HTTP request and gRPC call. Without a token
// nothing is checked. The header is compared exactly as sent (nothing is
// trimmed) and in time that depends on neither the token nor the guess; the
// token is never logged or echoed.

#include <filesystem>
#include <string>
#include <string_view>

namespace tovel::server {

class BearerAuth {
public:
    BearerAuth() = default;
    explicit BearerAuth(std::string token);

    [[nodiscard]] bool enabled() const { return !token_.empty(); }
    // `authorization` is the whole header value: "Bearer " and the token.
    [[nodiscard]] bool allows(std::string_view authorization) const;

private:
    std::string token_;
    std::string token_digest_;
};

// The file's first line, without surrounding white space. Throws
// std::runtime_error "could not read token file: <path>" or
// "token file is empty: <path>".
[[nodiscard]] std::string read_token_file(const std::filesystem::path& path);

}  // namespace tovel::server
