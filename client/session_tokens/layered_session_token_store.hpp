#pragma once

#include "client/session_tokens/session_token_store.hpp"

#include <memory>

namespace tovel::client {

// The secret service's tokens with the file store behind them. A run that
// found no secret service (started over ssh, or before the desktop's
// keyring came up) kept its tokens in the file; a later run with a service
// must still find them there, and must delete them there when it signs out,
// or a token the server refused stays behind for the next such run to send.
//
// A token is read from the first store that has one. A new token goes to
// the first store only, and its copy in the file goes once it is stored
// there, so no token stays in clear text beside a keyring. A delete deletes
// in both and succeeds only when both did.
class LayeredSessionTokenStore final : public SessionTokenStore {
public:
    LayeredSessionTokenStore(std::unique_ptr<SessionTokenStore> first, std::unique_ptr<SessionTokenStore> behind);

    [[nodiscard]] std::string load(std::string_view account) override;
    bool save(std::string_view account, std::string_view token) override;

private:
    // Deletes the account's token behind, where it has one: a store with
    // nothing to delete is left untouched (no folder made for it).
    bool forgetBehind(std::string_view account);

    std::unique_ptr<SessionTokenStore> first_;
    std::unique_ptr<SessionTokenStore> behind_;
};

}  // namespace tovel::client
