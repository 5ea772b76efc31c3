/*
 * Carries a collaborator invite from the request to the final status line. inviteCollaborator
 * checks the preconditions and publishes the chosen project for the sheet; submitProjectInvite
 * later cleans the typed input and passes it to sendProjectInvite, which posts it and handles the
 * reply in a callback. Outcomes are reported through the model's status line, and
 * inviteOutcomeStatus words the accepted ones. An accepted invite also reloads the hosted project
 * list.
 */
#include "apps/usd_editor/model/session/project_invites.hpp"

#include <filesystem>

#include <QString>
#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

// Prefers the listed project marked current, returned as a copy. When none is marked, a record is
// built from the store's configuration, so an open project can be invited to even if the list
// lacks it. Gives nothing when the configured path is blank.
std::optional<HostedProject> currentHostedProjectForInvite(EditorModel& model) {
    for (const HostedProject& project : model.hostedProjects()) {
        if (project.isCurrent) return project;
    }
    const std::string path(trimmedWhitespace(model.projectStore().configuration().projectPath));
    if (path.empty()) return std::nullopt;
    HostedProject made;
    made.path = path;
    const std::string label = model.projectStore().projectLabel();
    // Without a label the folder name serves, minus its extension: "/p/Film.tovelproject" gives
    // "Film".
    made.name = !label.empty() ? label : std::filesystem::path(path).stem().string();
    made.scenePath = model.projectStore().configuration().scenePath;
    made.source = "Server";
    made.isCurrent = true;
    // Lets the built record, whose role is not set here, pass projectMayInvite. The server's reply
    // still decides whether the invite is accepted.
    made.canInvite = true;
    return made;
}

// Either is enough: an owner passes even when canInvite is false, and a non-owner passes when it
// is true.
bool projectMayInvite(const HostedProject& project) { return project.canInvite || project.role == "owner"; }

// Meant for accepted replies. The server's own message takes precedence over the built-in wording
// in each case, and the address in the reply over the one sent.
std::string inviteOutcomeStatus(const HostedProjectInviteResponse& reply, const std::string& sentEmail) {
    const std::string address = reply.email.value_or(sentEmail);
    const std::string suffix =
        reply.emailError && !reply.emailError->empty() ? " (" + *reply.emailError + ")" : std::string();
    const bool hasLink = reply.inviteLink && !reply.inviteLink->empty();
    // A missing flag counts as false; one true flag is enough to report success, and then no email
    // error is appended.
    if (reply.emailSent.value_or(false) || reply.accessGranted.value_or(false) || reply.autoAccepted.value_or(false)) {
        return !reply.message.empty() ? reply.message : "Invite sent to " + address;
    }
    if (hasLink && !reply.message.empty()) return reply.message + suffix;
    // A link exists but no flag reported success. With emailError "mailbox full" the text ends in
    // "but email was not sent (mailbox full)"; without an error the brackets are left out.
    if (hasLink) return "Invite created for " + address + ", but email was not sent" + suffix;
    return !reply.message.empty() ? reply.message : "Invite created";
}

void ProjectInviteController::setInviteSheetProject(std::optional<HostedProject> project) {
    // Stored before the signal, so a slot reading the sheet project sees the new value. The signal
    // is sent on each call, even when the value is unchanged.
    sheetProject_ = std::move(project);
    emit inviteSheetProjectChanged();
}

void ProjectInviteController::inviteCollaborator(const std::optional<HostedProject>& project) {
    // Checked before a project is looked up, so without a server the user is told that invites
    // need a hosted project, not that one must be opened.
    if (blank(model_.projectStore().configuration().projectServerURL)) {
        model_.statusLine().setStatus("Invites are available for hosted projects");
        return;
    }
    // A project passed by the caller wins; the current one is looked up only when none is given.
    const std::optional<HostedProject> chosen = project ? project : currentHostedProjectForInvite(model_);
    if (!chosen) {
        model_.statusLine().setStatus("Open a project before inviting collaborators");
        return;
    }
    if (!projectMayInvite(*chosen)) {
        model_.statusLine().setStatus("Only project owners can invite collaborators");
        return;
    }
    setInviteSheetProject(chosen);
}

void ProjectInviteController::submitProjectInvite(const HostedProject& project, const std::string& email,
                                                  const std::string& role) {
    const std::string trimmed(trimmedWhitespace(email));
    if (trimmed.empty()) {
        model_.statusLine().setStatus("Invite needs an email address");
        return;
    }
    // The role is lowercased for the request, so "Editor" is sent as "editor".
    sendProjectInvite(project, trimmed, QString::fromStdString(role).toLower().toStdString());
}

void ProjectInviteController::sendProjectInvite(const HostedProject& project, const std::string& email,
                                                const std::string& role) {
    const std::optional<std::string> url = model_.projectServerAPIURL("/api/projects/invite");
    if (!url) {
        model_.statusLine().setStatus("Invalid project server URL");
        return;
    }
    model_.statusLine().setStatus("Sending invite");
    const nlohmann::json body = {
        {"path", project.path}, {"email", email}, {"role", role}, {"revision", model_.revision()}};
    // The callback copies email because the parameter is only a reference and may be gone when the
    // reply arrives. The alive handle is copied too, so it can be read without going through this.
    model_.authorizedData(*url, body.dump(), true,
                          [this, alive = alive_, email](HttpGetResult result,
                                                        std::shared_ptr<const std::exception> failure) {
                           // Must stay first: model_ is reached through this, which may not be
                           // used once the flag is false.
                           if (!*alive) return;
                           if (failure) {
                               model_.statusLine().setStatus(std::string("Invite failed: ") + failure->what());
                               return;
                           }
                           if (result.status < 200 || result.status > 299) {
                               model_.statusLine().setStatus("Invite failed: Project server returned HTTP " +
                                                             std::to_string(result.status));
                               return;
                           }
                           HostedProjectInviteResponse reply;
                           // A body that can't be decoded becomes a status text here, so the
                           // exception doesn't leave the callback.
                           try {
                               reply = decode_record<HostedProjectInviteResponse>(result.body);
                           } catch (const std::exception& error) {
                               model_.statusLine().setStatus(std::string("Invite failed: ") + error.what());
                               return;
                           }
                           // Taken before the accepted test, so a refused invite also updates the
                           // revision that later requests send. An absent or zero revision leaves
                           // the stored one alone.
                           if (reply.revision.value_or(0) != 0) model_.stageStore().setRevision(*reply.revision);
                           if (!reply.accepted) {
                               model_.statusLine().setStatus("Invite failed: " + reply.message);
                               return;
                           }
                           model_.statusLine().setStatus(inviteOutcomeStatus(reply, email));
                           model_.hostedSession().loadHostedProjects();
                       });
}

}  // namespace tovel::editor
