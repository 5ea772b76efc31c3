#include "client/session_tokens/secret_service_token_store.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace tovel::client {
namespace {

// Items are matched by their attributes, not by schema name, so an item
// another build of either program filed under the same service is found.
const SecretSchema* token_schema() {
    static const SecretSchema schema = {
        "org.vorn.SessionToken",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

}  // namespace

const char* session_token_service_name() { return TOVEL_SESSION_TOKEN_SERVICE; }

std::unique_ptr<SecretServiceTokenStore> SecretServiceTokenStore::connect() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') return nullptr;
    // A lookup that cannot reach the service fails with an error; a lookup
    // that finds nothing does not.
    GError* error = nullptr;
    gchar* probe = secret_password_lookup_sync(token_schema(), nullptr, &error, "service",
                                               session_token_service_name(), "account", "", nullptr);
    if (probe != nullptr) secret_password_free(probe);
    if (error != nullptr) {
        g_error_free(error);
        return nullptr;
    }
    return std::unique_ptr<SecretServiceTokenStore>(new SecretServiceTokenStore());
}

std::string SecretServiceTokenStore::load(std::string_view account) {
    const std::string account_text(account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(token_schema(), nullptr, &error, "service",
                                                session_token_service_name(), "account", account_text.c_str(),
                                                nullptr);
    if (error != nullptr) g_error_free(error);
    if (secret == nullptr) return {};
    std::string token(secret);
    secret_password_free(secret);
    // Only UTF-8 counts as a token; anything else reads as signed out.
    return g_utf8_validate(token.data(), static_cast<gssize>(token.size()), nullptr) ? token : std::string();
}

bool SecretServiceTokenStore::save(std::string_view account, std::string_view token) {
    const std::string account_text(account);
    GError* error = nullptr;
    secret_password_clear_sync(token_schema(), nullptr, &error, "service", session_token_service_name(), "account",
                               account_text.c_str(), nullptr);
    if (error != nullptr) {
        g_error_free(error);
        error = nullptr;
    }
    if (token.empty()) return true;
    const std::string token_text(token);
    const std::string label = "Vorn session token (" + account_text + ")";
    const gboolean stored = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       token_text.c_str(), nullptr, &error, "service",
                                                       session_token_service_name(), "account",
                                                       account_text.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
    return stored != FALSE;
}

}  // namespace tovel::client
