#pragma once

// Who this editor edits as, and who else is known: the user's name, id and
// colour, the collaborators' profiles, and the session token of the signed-in
// account with the e-mail and display name the server reported for it (never
// persisted: they come again with the next profile reply). The store only holds and announces; the model writes the identity
// and the profiles through to the user defaults when they change. GUI thread
// only.

#include <random>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/settings/user_identity.hpp"
#include "apps/usd_editor/records/profile_records.hpp"

namespace tovel::editor {

class UserIdentityStore : public QObject {
    Q_OBJECT
public:
    // The start-up values, announced by nobody: no view exists yet.
    UserIdentityStore(UserIdentity identity, std::vector<UserProfileSummary> profiles, std::string sessionToken,
                      QObject* parent = nullptr);

    const std::string& userName() const { return identity_.name; }
    const std::string& userId() const { return identity_.id; }
    const std::string& userColor() const { return identity_.color; }
    const UserIdentity& identity() const { return identity_; }
    const std::vector<UserProfileSummary>& userProfiles() const { return profiles_; }
    const std::string& vornSessionToken() const { return sessionToken_; }
    const std::string& vornAuthEmail() const { return authEmail_; }
    const std::string& vornAuthDisplayName() const { return authDisplayName_; }

    // A blank name becomes the placeholder. Signals on every assignment.
    void setUserIdentity(const std::string& name, const std::string& id, const std::string& color);
    // Merges profiles a server reports (normalised, by id, the user's own
    // profile kept over any of its id); signals only when the list changes.
    // `random` colours a profile whose colour is unusable.
    void applyUserProfiles(const std::vector<UserProfileSummary>& incoming, std::mt19937_64& random);
    // Signals only on a change.
    void setSessionToken(std::string token);
    // The account as the sign-in or the profile reply named it; signals only
    // on a change.
    void setVornAccount(std::string email, std::string displayName);
    // Token, e-mail and display name all go; the identity stays.
    void endVornSession();

signals:
    void userIdentityChanged();
    void userProfilesChanged();
    void sessionTokenChanged();
    void vornAccountChanged();

private:
    UserIdentity identity_;
    std::vector<UserProfileSummary> profiles_;
    std::string sessionToken_;
    std::string authEmail_;
    std::string authDisplayName_;
};

}  // namespace tovel::editor
