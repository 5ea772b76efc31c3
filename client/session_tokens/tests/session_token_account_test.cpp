#include "client/session_tokens/session_token_account.hpp"

#include <gtest/gtest.h>

namespace tovel::client {
namespace {

constexpr std::string_view kDefault = "https://vorn.example";

TEST(SessionTokenAccount, AccountTable) {
    struct Case {
        std::string_view server;
        std::string_view account;
    };
    const Case cases[] = {
        {"grpcs://Host:443/some/path?q=1#f", "https://Host:443"},
        {"https://Host:443", "https://Host:443"},
        {"https://Host", "https://Host"},  // the written port decides, not the scheme's default
        {"grpc://node:50051", "http://node:50051"},
        {"http://127.0.0.1:50051/", "http://127.0.0.1:50051"},
        {"https://user:secret@host:8443/x", "https://host:8443"},
        {"https://[::1]:9000/api", "https://[::1]:9000"},
        {"https://host:0443", "https://host:443"},
        {"ftp://host", "ftp://host"},
        {"//host:81", "https://host:81"},
        {"", "https://vorn.example"},
        {"127.0.0.1:50051", "127.0.0.1:50051"},  // no host in URL terms: the text itself
        {"just-text", "just-text"},
        {"https://", "https://"},
        {"https://host:port", "https://host:port"},
        {"https://host:70000", "https://host:70000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn_keychain_account(c.server, kDefault), c.account) << c.server;
    }
}

TEST(SessionTokenAccount, EmptyServerWithoutHostDefaultIsThatText) {
    EXPECT_EQ(vorn_keychain_account("", "local-server"), "local-server");
}

}  // namespace
}  // namespace tovel::client
