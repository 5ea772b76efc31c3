#include "client/session_tokens/secret_service_token_store.hpp"

// The object-path search (without making an item object for every match) are marked unstable by libsecret but have not changed since
// they came. The item objects that the stable search makes leave
// allocations behind inside libsecret, which LeakSanitizer reports.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#define SECRET_WITH_UNSTABLE 1
#include <libsecret/secret.h>

#include <cstdlib>
#include <iostream>
#include <optional>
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

// One line on standard error: what failed, for which account, and why.
// Never the token.
void report(const std::string& what, const std::string& account, const std::string& why) {
    std::cerr << "Session tokens: the secret service " + what + " " + account + " (" + why + ")\n" << std::flush;
}

void report_failure(const std::string& what, const std::string& account, GError* error) {
    report(what, account, error->message != nullptr ? error->message : "unknown error");
    g_error_free(error);
}

// The object paths of the account's items, unlocked and locked.
struct ItemPaths {
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;

    ItemPaths() = default;
    ItemPaths(const ItemPaths&) = delete;
    ItemPaths& operator=(const ItemPaths&) = delete;
    ~ItemPaths() {
        g_strfreev(unlocked);
        g_strfreev(locked);
    }
    [[nodiscard]] bool any_unlocked() const { return unlocked != nullptr && unlocked[0] != nullptr; }
    [[nodiscard]] bool any_locked() const { return locked != nullptr && locked[0] != nullptr; }
};

// The service the password calls use (one per process, kept by libsecret).
class Service {
public:
    Service() : service_(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error_)) {}
    ~Service() {
        if (service_ != nullptr) g_object_unref(service_);
        if (error_ != nullptr) g_error_free(error_);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // False with the error handed to the report when the service or the
    // search failed.
    bool find(const std::string& account, ItemPaths& paths, const char* what) {
        if (service_ == nullptr) return fail(account, what);
        GHashTable* attributes = secret_attributes_build(token_schema(), "service", session_token_service_name(),
                                                         "account", account.c_str(), nullptr);
        const gboolean found = secret_service_search_for_dbus_paths_sync(
            service_, token_schema(), attributes, nullptr, &paths.unlocked, &paths.locked, &error_);
        g_hash_table_unref(attributes);
        return found != FALSE || fail(account, what);
    }

private:
    bool fail(const std::string& account, const char* what) {
        if (error_ != nullptr) {
            report_failure(what, account, error_);
            error_ = nullptr;
        } else {
            report(what, account, "no answer");
        }
        return false;
    }

    GError* error_ = nullptr;
    SecretService* service_;
};

// Deletes every item of the account. The service deletes only unlocked
// items and calls that done either way, so a search afterwards says whether
// any is left: a sign-out that leaves the refused token behind must not
// count as done. Locked items are not unlocked here: that can put the
// keyring's password prompt up and wait for it, and a sign-out runs on the
// editor's GUI thread.
bool remove_items(const std::string& account) {
    Service service;
    {
        ItemPaths before;
        if (!service.find(account, before, "could not look up the session token of")) return false;
        if (!before.any_unlocked() && !before.any_locked()) return true;
    }
    GError* error = nullptr;
    secret_password_clear_sync(token_schema(), nullptr, &error, "service", session_token_service_name(), "account",
                               account.c_str(), nullptr);
    if (error != nullptr) {
        report_failure("could not delete the session token of", account, error);
        return false;
    }
    ItemPaths after;
    if (!service.find(account, after, "could not look up the session token of")) return false;
    if (!after.any_unlocked() && !after.any_locked()) return true;
    report("kept the session token of", account, after.any_locked() ? "its keyring stayed locked" : "not deleted");
    return false;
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
    // A token that cannot be read reads as signed out, but not silently: the
    // item may still be there, and the user has to know why a sign-in is
    // asked for again.
    if (error != nullptr) {
        report_failure("could not read the session token of", account_text, error);
        return {};
    }
    if (secret == nullptr) {
        // A dismissed prompt to unlock is no error to the service.
        ItemPaths paths;
        if (Service().find(account_text, paths, "could not look up the session token of") && paths.any_locked()) {
            report("could not read the session token of", account_text, "its keyring stayed locked");
        }
        return {};
    }
    std::string token(secret);
    secret_password_free(secret);
    // Only UTF-8 counts as a token; anything else reads as signed out.
    return g_utf8_validate(token.data(), static_cast<gssize>(token.size()), nullptr) ? token : std::string();
}

bool SecretServiceTokenStore::save(std::string_view account, std::string_view token) {
    const std::string account_text(account);
    const bool removed = remove_items(account_text);
    if (token.empty()) return removed;
    // A new token is stored even where an old item could not go: the user
    // has just signed in, and a token kept for this run only would sign
    // them out again at the next start.
    const std::string token_text(token);
    const std::string label = "Vorn session token (" + account_text + ")";
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       token_text.c_str(), nullptr, &error, "service",
                                                       session_token_service_name(), "account",
                                                       account_text.c_str(), nullptr);
    if (error != nullptr) report_failure("could not store the session token of", account_text, error);
    return stored != FALSE;
}

}  // namespace tovel::client
