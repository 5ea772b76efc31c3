#pragma once

#include "client/session_tokens/session_token_store.hpp"

#include <memory>

namespace tovel::client {

// Tokens as items of the desktop's secret service (libsecret), found by the
// attributes "service" (the build's session service name) and "account".
class SecretServiceTokenStore final : public SessionTokenStore {
public:
    // A store when a secret service answers on the session bus, else null.
    // Without a session bus address nothing is tried, so a headless run
    // never waits on D-Bus activation.
    [[nodiscard]] static std::unique_ptr<SecretServiceTokenStore> connect();

    [[nodiscard]] std::string load(std::string_view account) override;
    bool save(std::string_view account, std::string_view token) override;

private:
    SecretServiceTokenStore() = default;
};

// The service attribute every session token item carries.
[[nodiscard]] const char* session_token_service_name();

}  // namespace tovel::client
