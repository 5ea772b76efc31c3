#pragma once

// The user's name and colour as collaborators see them: the toolbar's
// initial, the account sheet's save (kept local while signed out, sent to
// the project server's "/api/me" while signed in) and the identity itself,
// persisted in the user defaults. A change republishes this user's
// selection presence so the others see the new name and colour, and
// restarts the tool watcher. GUI thread only.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/records/profile_records.hpp"

namespace tovel::editor {

// The first letter of the trimmed name, else of the id, else "?",
// upper-cased; a letter is a whole grapheme.
std::string userInitial(const std::string& name, const std::string& id);
// The account line: the trimmed display name, else the trimmed e-mail, else
// whether a session is held at all.
std::string vornAccountLabel(const std::string& displayName, const std::string& email, bool signedIn);

class UserProfile {
public:
    struct Services {
        UserIdentityStore& identity;
        UserDefaults& defaults;
        HttpGetter& http;
        const ProjectServerAddresses& addresses;
        std::mt19937_64& random;
        std::function<std::optional<std::string>(const std::string& url)> bearer;
        std::function<std::shared_ptr<const std::exception>(const HttpGetResult&)> replyFailure;
        std::function<void(const std::string& text)> setStatus;
        // Tells the collaborators this user's current selection again.
        std::function<void()> republishPresence;
        // Restarts the tool watcher (the identity is part of its scope).
        std::function<void()> restartToolWatcher;
        // The server wants a sign-in again; `sentToken` is the token the
        // request carried, so a token replaced meanwhile is kept.
        std::function<void(const std::string& sentToken)> requireSignIn = {};
    };

    explicit UserProfile(Services services) : services_(std::move(services)) {}

    std::string userInitial() const;
    void setUserIdentity(const std::string& name, const std::optional<std::string>& id,
                         const std::optional<std::string>& color, bool syncRemote);
    void updateCurrentVornProfile(const std::string& displayName, const std::string& color);
    void upsertCurrentUserProfile();
    // Asks the server who is signed in (GET "/api/me") and takes the answer
    // over; a failed, refused or unreadable reply changes nothing here, and
    // neither does any reply once the token it was sent with is gone. Does
    // nothing while signed out.
    void refreshCurrentVornProfile();
    // `sentName` and `sentColor`: what the update sent, taken when an
    // accepted reply carries no user (a server that keeps no accounts).
    void applyVornMeResponse(const VornMeResponse& reply, const std::optional<std::string>& sentName = std::nullopt,
                             const std::optional<std::string>& sentColor = std::nullopt);
    bool isVornSignedIn() const;

private:
    void answered(const HttpGetResult& result, const std::string& name, const std::string& color);
    void profileArrived(const HttpGetResult& result, const std::string& sentToken);

    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
