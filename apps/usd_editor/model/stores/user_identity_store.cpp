/*
 * Holds the editing user's identity, the known profiles and the signed-in account's values, and
 * signals after each is stored, so a slot called directly reads the new one.
 */
#include "apps/usd_editor/model/stores/user_identity_store.hpp"

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

UserIdentityStore::UserIdentityStore(UserIdentity identity, std::vector<UserProfileSummary> profiles,
                                     std::string sessionToken, QObject* parent)
    : QObject(parent), identity_(std::move(identity)), profiles_(std::move(profiles)),
      sessionToken_(std::move(sessionToken)) {}

void UserIdentityStore::setUserIdentity(const std::string& name, const std::string& id, const std::string& color) {
    identity_ = {blank(name) ? std::string(kPlaceholderUserName) : name, id, color};
    emit userIdentityChanged();
}

void UserIdentityStore::applyUserProfiles(const std::vector<UserProfileSummary>& incoming, std::mt19937_64& random) {
    // The user's own entry is built from the identity held now, so an identity set later does not
    // reach this merge.
    std::vector<UserProfileSummary> merged = mergedUserProfiles(
        profiles_, incoming, {identity_.id, identity_.name, std::nullopt, identity_.color}, random);
    // Compared after the merge, so a reply that adds nothing new signals nothing.
    if (merged == profiles_) return;
    profiles_ = std::move(merged);
    emit userProfilesChanged();
}

void UserIdentityStore::setSessionToken(std::string token) {
    if (token == sessionToken_) return;
    sessionToken_ = std::move(token);
    emit sessionTokenChanged();
}

void UserIdentityStore::setVornAccount(std::string email, std::string displayName) {
    // One signal covers both fields, and both are stored before it goes out.
    if (email == authEmail_ && displayName == authDisplayName_) return;
    authEmail_ = std::move(email);
    authDisplayName_ = std::move(displayName);
    emit vornAccountChanged();
}

void UserIdentityStore::endVornSession() {
    // The account first: a view woken by the token change reads it signed out.
    setVornAccount("", "");
    setSessionToken("");
}

}  // namespace tovel::editor
