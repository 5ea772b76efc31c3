#pragma once

#include <string>
#include <string_view>

namespace tovel::client {

// Where session tokens live, one per account (see vorn_keychain_account).
// Failures are not errors for the callers: a token that cannot be read reads
// as empty (signed out) and a save that fails leaves the caller signed in for
// this run only, so neither throws.
class SessionTokenStore {
public:
    virtual ~SessionTokenStore() = default;

    // The stored token, or empty.
    [[nodiscard]] virtual std::string load(std::string_view account) = 0;
    // Replaces the account's token; an empty token deletes it. False when
    // the store could not be changed (after a delete: the token may still
    // be stored).
    virtual bool save(std::string_view account, std::string_view token) = 0;
};

}  // namespace tovel::client
