#pragma once

// Which helpers may carry the session token. A helper speaks to whatever its
// authoring address names; the token is the project server's, so it goes
// only where that address is the server itself. Every helper that talks to
// the server (the edit helper, the tool watcher, the presence publisher)
// asks here, so they never disagree on where the token may travel.

#include <string>
#include <string_view>

#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"

namespace tovel::editor {

// Whether `address` names the project server's host and port (default ports
// applied).
bool authoringAddressMatchesServer(std::string_view address, std::string_view serverURL);

// The session token for a helper started against the configured authoring
// address when that address is the server's, else "".
std::string helperSessionToken(const ProjectStore& project, const UserIdentityStore& identity);

}  // namespace tovel::editor
