#pragma once

#include "client/session_tokens/session_token_store.hpp"

#include <string>
#include <string_view>

namespace tovel::client {

// The process's token store: the secret service when one answers at first
// use, with the file store at its default path behind it (see
// LayeredSessionTokenStore), else the file store alone. Chosen once and kept.
[[nodiscard]] SessionTokenStore& shared_session_token_store();

// Replaces (or, with an empty token, deletes) the token of the server's
// account; an empty server stands for the default server. Failures are
// ignored, as a signed-in run goes on with its token in memory.
void save_vorn_session_token(SessionTokenStore& store, std::string_view token, std::string_view server,
                             std::string_view default_server);

// The stored token of the server's account, or empty.
[[nodiscard]] std::string load_vorn_session_token(SessionTokenStore& store, std::string_view server,
                                                  std::string_view default_server);

}  // namespace tovel::client
