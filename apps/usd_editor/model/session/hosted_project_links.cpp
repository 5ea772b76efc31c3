#include "apps/usd_editor/model/session/hosted_session_controller.hpp"

// The project links of the hosted session: reading a link, resolving it
// with the server it names, moving to that server, and opening the linked
// project, or entering the linked workspace of the open one (for a project
// switched to, once that switch has been applied).

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "client/client_target.hpp"
#include "client/server_urls.hpp"

namespace tovel::editor {

void HostedSessionController::failProjectLink(const std::string& why) {
    pendingLink_.reset();
    pendingDeepLinkWorkspace_.reset();
    stores_.status.setStatus("Could not open project link: " + why);
    holdLinkFailureForFirstStage();
}

void HostedSessionController::enterPendingLinkWorkspace(const HostedProject& project) {
    const std::optional<PendingLinkWorkspace> link = std::exchange(pendingDeepLinkWorkspace_, std::nullopt);
    if (!link || link->projectId != project.stableId) return;
    openWorkspaceFromProjectLink(link->workspace);
    // Landed where the link points: the new project's first stage must not
    // cover what the link did with its "loaded" line.
    if (stores_.status.status() == kOpenedProjectLinkStatus && hooks_.keepStatusThroughReload) {
        hooks_.keepStatusThroughReload();
    }
}

void HostedSessionController::holdLinkFailureForFirstStage() {
    if (stores_.connection.initialProjectResponsive()) return;
    const std::string& status = stores_.status.status();
    // A project still to be chosen, or a switch waiting for its open: the
    // line is said again once that open lands.
    if (needsProjectChoice()) {
        linkFailureToSay_ = LinkFailureToSay{"", status, initialProjectResolutionGeneration_};
    } else if (retained_) {
        linkFailureToSay_ = LinkFailureToSay{stores_.project.projectId(), status, 0};
    }
    // A stage already on its way keeps the line through its arrival.
    if (hooks_.keepStatusThroughReload) hooks_.keepStatusThroughReload();
}

void HostedSessionController::sayWhyTheLinkDidNotOpen(const HostedProject& project,
                                                      std::optional<LinkFailureToSay> failure) {
    if (!failure || failure->projectId.empty() || failure->projectId != project.stableId) return;
    stores_.status.setStatus(failure->status);
    if (hooks_.keepStatusThroughReload) hooks_.keepStatusThroughReload();
}

void HostedSessionController::handleIncomingURL(const std::string& link) {
    const std::string lowered = QString::fromStdString(link).toLower().toStdString();
    if (lowered.starts_with("vorn://auth-callback") || lowered.starts_with("tovel://auth-callback")) {
        stores_.status.setStatus(kIgnoredSignInLinkStatus);
        return;
    }
    openProjectLink(link);
}

std::optional<ProjectLink> HostedSessionController::projectLink(const std::string& link) const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const std::string configured(trimmedWhitespace(configuration.projectServerURL));
    const std::string defaultServer = configured.empty() ? configuration.webEditorURL : configured;
    const auto target = client::parse_deep_link(link, defaultServer);
    if (!target || target->project_id.empty() || target->server_url.empty()) return std::nullopt;
    return ProjectLink{target->server_url, target->project_id, target->scene_uri, target->workspace};
}

void HostedSessionController::openProjectLink(const std::string& link) {
    const std::optional<ProjectLink> named = projectLink(link);
    if (!named) {
        stores_.status.setStatus("The URL is not a Vorn project link");
        if (hooks_.alertSound) hooks_.alertSound();
        return;
    }
    if (hooks_.closeHistoryPreview) hooks_.closeHistoryPreview(false, false);
    linkFailureToSay_.reset();
    stores_.status.setStatus("Opening project link");
    resolveAndOpenProjectLink(*named);
}

void HostedSessionController::openWorkspaceFromProjectLink(const std::string& workspace) {
    pendingDeepLinkWorkspace_.reset();
    if (workspace.empty() || workspace == stores_.workspaces.currentWorkspace()) {
        stores_.status.setStatus(kOpenedProjectLinkStatus);
        return;
    }
    const auto& listed = stores_.workspaces.workspaces();
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&workspace](const ProjectWorkspaceSummary& entry) { return entry.id == workspace; });
    ProjectWorkspaceSummary target;
    if (found != listed.end()) {
        target = *found;
    } else {
        target.id = workspace;
        target.name = workspace == "main" ? std::string("Main") : workspace;
        target.archived = false;
        target.current = false;
    }
    if (hooks_.switchWorkspace) hooks_.switchWorkspace(target);
}

void HostedSessionController::resolveAndOpenProjectLink(const ProjectLink& link) {
    QUrl url(QString::fromStdString(link.serverURL), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        stores_.status.setStatus("The project link contains an invalid server");
        return;
    }
    url.setPath(QStringLiteral("/api/deep-link"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("p"), QString::fromStdString(link.projectId));
    if (!link.scene.empty()) query.addQueryItem(QStringLiteral("s"), QString::fromStdString(link.scene));
    if (!link.workspace.empty() && link.workspace != "main") {
        query.addQueryItem(QStringLiteral("w"), QString::fromStdString(link.workspace));
    }
    url.setQuery(query);
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    // The configured server's session is the one the editor holds now; any
    // other server's is the token stored for it.
    const std::string configured = stores_.project.configuration().projectServerURL;
    const bool sameServer = !blank(configured) && vorn_http_base_url(link.serverURL) == vorn_http_base_url(configured);
    const std::string token(trimmedWhitespace(
        sameServer ? stores_.identity.vornSessionToken()
                   : (services_.loadSessionToken ? services_.loadSessionToken(link.serverURL) : std::string())));
    std::optional<std::string> bearer;
    if (!token.empty() && bearerAllowed(link.serverURL, address)) bearer = token;
    const std::uint64_t generation = ++linkGeneration_;
    linkResolving_ = true;
    services_.http.getJson(address, bearer, [this, link, token, sameServer, generation](HttpGetResult reply) {
        if (generation != linkGeneration_) {
            log("get /api/deep-link reply dropped: a newer link was opened");
            return;
        }
        linkResolving_ = false;
        // A start-up that left its choice to this link gets it back when the
        // link fails; otherwise the link's own list takes it over below.
        const auto fail = [this](const std::string& why) {
            failProjectLink(why);
            handChoiceBackToStartup();
        };
        if (!reply.failure.empty()) return fail(reply.failure);
        if (reply.overCap) return fail(replyTooLargeText(reply));
        if (reply.status == 0) return fail("Vorn did not return a valid response");
        if (reply.status == 401) return fail("Sign in to Vorn before opening this link");
        if (reply.status < 200 || reply.status > 299) return fail("Vorn returned HTTP " + std::to_string(reply.status));
        HostedDeepLinkResponse answer;
        try {
            answer = decode_record<HostedDeepLinkResponse>(reply.body);
        } catch (const std::exception& error) {
            return fail(error.what());
        }
        if (!answer.accepted) {
            return fail(answer.message && !answer.message->empty() ? *answer.message
                                                                   : std::string("The project link could not be opened"));
        }
        if (!sameServer) {
            // The move is for the rest of the run: requests, sign-in and
            // sign-out all go to the link's server, with its token.
            QUrl editor(QString::fromStdString(link.serverURL));
            editor.setPath(QStringLiteral("/editor"));
            editor.setQuery(QString());
            stores_.project.setProjectServer(link.serverURL, editor.isValid()
                                                                 ? editor.toString(QUrl::FullyEncoded).toStdString()
                                                                 : link.serverURL);
            stores_.identity.setSessionToken(token);
        }
        if (!localMode() && !apiURL("/api/projects")) return fail("The project server URL is invalid");
        const std::string id = answer.id && !answer.id->empty() ? *answer.id : link.projectId;
        std::string workspace = answer.workspace && !answer.workspace->empty() ? *answer.workspace : link.workspace;
        if (workspace.empty()) workspace = "main";
        pendingLink_ = std::make_pair(id, workspace);
        startupWaitingForLink_.reset();
        // This list replaces a start-up list still on its way: with no project
        // open yet it keeps the start-up's duties (its time-out, and the first
        // project with a scene when the link's project is not there).
        loadHostedProjects(needsProjectChoice());
    });
}

void HostedSessionController::openURLFromClipboard() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const std::string text(trimmedWhitespace(clipboard != nullptr ? clipboard->text().toStdString() : std::string()));
    if (text.empty() || !QUrl(QString::fromStdString(text), QUrl::StrictMode).isValid()) {
        stores_.status.setStatus("The clipboard does not contain a URL");
        if (hooks_.alertSound) hooks_.alertSound();
        return;
    }
    openProjectLink(text);
}

}  // namespace tovel::editor
