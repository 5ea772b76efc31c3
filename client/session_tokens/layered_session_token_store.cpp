#include "client/session_tokens/layered_session_token_store.hpp"

namespace tovel::client {

LayeredSessionTokenStore::LayeredSessionTokenStore(std::unique_ptr<SessionTokenStore> first,
                                                   std::unique_ptr<SessionTokenStore> behind)
    : first_(std::move(first)), behind_(std::move(behind)) {}

std::string LayeredSessionTokenStore::load(std::string_view account) {
    std::string token = first_->load(account);
    return token.empty() ? behind_->load(account) : token;
}

bool LayeredSessionTokenStore::save(std::string_view account, std::string_view token) {
    if (token.empty()) {
        const bool first = first_->save(account, token);
        return forgetBehind(account) && first;
    }
    // Where the first store refuses the token, the file keeps what it has:
    // the token lives in memory for this run, as with one store.
    if (!first_->save(account, token)) return false;
    (void)forgetBehind(account);
    return true;
}

bool LayeredSessionTokenStore::forgetBehind(std::string_view account) {
    if (behind_->load(account).empty()) return true;
    return behind_->save(account, "");
}

}  // namespace tovel::client
