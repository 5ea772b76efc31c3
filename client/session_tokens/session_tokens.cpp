/*
 * Picks the token store for the process and files tokens by server rather than by account. Saving
 * and loading both derive the account by the same rule, so a token saved under one spelling of a
 * server is found under an equivalent one.
 */
#include "client/session_tokens/session_tokens.hpp"

#include "client/session_tokens/file_session_token_store.hpp"
#include "client/session_tokens/layered_session_token_store.hpp"
#include "client/session_tokens/secret_service_token_store.hpp"
#include "client/session_tokens/session_token_account.hpp"

#include <memory>

namespace tovel::client {

SessionTokenStore& shared_session_token_store() {
    // A static local is initialised once, even when several threads arrive together; later calls
    // return the same store without probing the secret service again.
    static const std::unique_ptr<SessionTokenStore> store = []() -> std::unique_ptr<SessionTokenStore> {
        auto file = std::make_unique<FileSessionTokenStore>(FileSessionTokenStore::default_path());
        if (auto secret_service = SecretServiceTokenStore::connect()) {
            return std::make_unique<LayeredSessionTokenStore>(std::move(secret_service), std::move(file));
        }
        return file;
    }();
    return *store;
}

void save_vorn_session_token(SessionTokenStore& store, std::string_view token, std::string_view server,
                             std::string_view default_server) {
    (void)store.save(vorn_keychain_account(server, default_server), token);
}

std::string load_vorn_session_token(SessionTokenStore& store, std::string_view server,
                                    std::string_view default_server) {
    return store.load(vorn_keychain_account(server, default_server));
}

}  // namespace tovel::client
