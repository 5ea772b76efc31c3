#include "apps/usd_editor/model/collaboration/user_profile.hpp"

#include <QString>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/settings/user_identity.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::string userInitial(const std::string& name, const std::string& id) {
    const QString trimmed = QString::fromStdString(std::string(trimmedWhitespace(name)));
    const QString text = !trimmed.isEmpty() ? trimmed : QString::fromStdString(id);
    if (text.isEmpty()) return "?";
    // A whole grapheme: an accent or a character beyond the first plane is
    // never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper().toStdString();
}

std::string vornAccountLabel(const std::string& displayName, const std::string& email, bool signedIn) {
    for (const std::string* text : {&displayName, &email}) {
        const std::string_view trimmed = trimmedWhitespace(*text);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return signedIn ? "Signed in" : "Not signed in";
}

std::string UserProfile::userInitial() const {
    return editor::userInitial(services_.identity.userName(), services_.identity.userId());
}

bool UserProfile::isVornSignedIn() const { return !blank(services_.identity.vornSessionToken()); }

void UserProfile::setUserIdentity(const std::string& name, const std::optional<std::string>& id,
                                  const std::optional<std::string>& color, bool syncRemote) {
    const std::string trimmed(trimmedWhitespace(name));
    const std::string shown = trimmed.empty() ? std::string(kPlaceholderUserName) : trimmed;
    const std::string current = services_.identity.userId();
    std::string chosenId = sanitizedUserId(id.value_or(current), "");
    if (chosenId.empty()) chosenId = makeInternalUserId("user", services_.random);
    const std::string chosenColor = normalizedUserColor(color ? color : std::optional(services_.identity.userColor()),
                                                        services_.random);
    services_.identity.setUserIdentity(shown, chosenId, chosenColor);
    services_.defaults.setText(settings_keys::kUserName, shown);
    services_.defaults.setText(settings_keys::kUserId, chosenId);
    services_.defaults.setText(settings_keys::kUserColor, chosenColor);
    services_.identity.applyUserProfiles({UserProfileSummary{chosenId, shown, std::nullopt, chosenColor}},
                                         services_.random);
    if (services_.restartToolWatcher) services_.restartToolWatcher();
    if (syncRemote) upsertCurrentUserProfile();
    services_.setStatus("User: " + shown);
}

void UserProfile::updateCurrentVornProfile(const std::string& displayName, const std::string& color) {
    const std::string name(trimmedWhitespace(displayName));
    if (name.empty()) {
        services_.setStatus("Display name is required");
        return;
    }
    const std::string normalized = normalizedUserColor(color, services_.random);
    if (!isVornSignedIn()) {
        setUserIdentity(name, services_.identity.userId(), normalized, false);
        services_.republishPresence();
        return;
    }
    const auto url = services_.addresses.projectServerAPIURL("/api/me");
    if (!url) {
        services_.setStatus("Invalid Vorn profile URL");
        return;
    }
    const std::string body = nlohmann::ordered_json{{"displayName", name}, {"color", normalized}}.dump();
    std::weak_ptr<bool> alive = alive_;
    services_.http.post(*url, services_.bearer(*url), body,
                        [this, alive, name, normalized,
                         sentToken = services_.identity.vornSessionToken()](HttpGetResult result) {
                            // As with the reload: a save answered for a session
                            // ended since would name that account again.
                            if (alive.expired() || services_.identity.vornSessionToken() != sentToken) return;
                            answered(result, name, normalized);
                        });
}

void UserProfile::answered(const HttpGetResult& result, const std::string& name, const std::string& color) {
    if (const auto failure = services_.replyFailure(result)) {
        services_.setStatus(std::string("Profile update failed: ") + failure->what());
        return;
    }
    if (result.status < 200 || result.status > 299) {
        services_.setStatus("Profile update failed: Profile returned HTTP " + std::to_string(result.status));
        return;
    }
    VornMeResponse reply;
    try {
        reply = decode_record<VornMeResponse>(result.body);
    } catch (const std::exception& error) {
        services_.setStatus(std::string("Profile update failed: ") + error.what());
        return;
    }
    if (reply.accepted.value_or(true)) {
        applyVornMeResponse(reply, name, color);
        services_.republishPresence();
        services_.setStatus("Profile updated");
        return;
    }
    services_.setStatus(reply.message.value_or("Profile update failed"));
}

void UserProfile::applyVornMeResponse(const VornMeResponse& reply, const std::optional<std::string>& sentName,
                                      const std::optional<std::string>& sentColor) {
    if (reply.authenticated.value_or(false) && reply.user) {
        const VornMeUser& user = *reply.user;
        services_.identity.setVornAccount(user.email.value_or(""), user.displayName.value_or(""));
        std::string name;
        for (const std::optional<std::string>& candidate : {user.displayName, user.email, std::optional(user.id)}) {
            if (candidate && !blank(*candidate)) {
                name = *candidate;
                break;
            }
        }
        if (name.empty()) name = "Vorn User";
        setUserIdentity(name, user.id, user.color ? user.color : std::optional(services_.identity.userColor()), false);
        return;
    }
    // A server that keeps no accounts answers without a user: what was sent
    // is the profile, as it is while signed out.
    if (sentName) setUserIdentity(*sentName, services_.identity.userId(), sentColor, false);
}

void UserProfile::refreshCurrentVornProfile() {
    if (!isVornSignedIn()) return;
    const auto url = services_.addresses.projectServerAPIURL("/api/me");
    if (!url) return;
    std::weak_ptr<bool> alive = alive_;
    services_.http.getJson(*url, services_.bearer(*url),
                           [this, alive, sentToken = services_.identity.vornSessionToken()](HttpGetResult result) {
                           // A reply for a session signed out or replaced since
                           // speaks for an account that is no longer this one.
                           if (alive.expired() || services_.identity.vornSessionToken() != sentToken) return;
                           profileArrived(result, sentToken);
                       });
}

void UserProfile::profileArrived(const HttpGetResult& result, const std::string& sentToken) {
    // A failure has shown its connection issue already; a 304 has no body.
    if (services_.replyFailure(result) || result.status < 200 || result.status > 299) return;
    VornMeResponse reply;
    try {
        reply = decode_record<VornMeResponse>(result.body);
    } catch (const std::exception&) {
        return;
    }
    if (reply.authEnabled.value_or(false) && !reply.authenticated.value_or(false)) {
        if (services_.requireSignIn) services_.requireSignIn(sentToken);
        return;
    }
    applyVornMeResponse(reply);
}

void UserProfile::upsertCurrentUserProfile() {
    if (!isVornSignedIn()) return;
    updateCurrentVornProfile(services_.identity.userName(), services_.identity.userColor());
}

}  // namespace tovel::editor
