/*
 * Parses the authoring address and the server URL into host and port, and releases the session
 * token only when both agree. An invalid server URL or an empty host on either side counts as no
 * match.
 */
#include "apps/usd_editor/model/process/helper_session_token.hpp"

#include <QUrl>

#include "apps/usd_editor/records/path_text.hpp"
#include "client/client_target.hpp"

namespace tovel::editor {

bool authoringAddressMatchesServer(std::string_view address, std::string_view serverURL) {
    client::ClientTarget target;
    client::set_target_address(target, std::string(address));
    const QUrl server(QString::fromUtf8(serverURL.data(), static_cast<qsizetype>(serverURL.size())), QUrl::StrictMode);
    if (!server.isValid() || server.host().isEmpty() || target.host.empty()) return false;
    const int serverPort = server.port(server.scheme().toLower() == QStringLiteral("https") ? 443 : 80);
    return server.host().toLower().toStdString() == path_text::asciiLowercased(target.host) && serverPort == target.port;
}

std::string helperSessionToken(const ProjectStore& project, const UserIdentityStore& identity) {
    const EditorConfiguration& configuration = project.configuration();
    return authoringAddressMatchesServer(configuration.address, configuration.projectServerURL)
               ? identity.vornSessionToken()
               : std::string();
}

}  // namespace tovel::editor
