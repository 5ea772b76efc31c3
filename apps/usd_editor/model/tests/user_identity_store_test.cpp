// The identity store: the placeholder for a blank name, profiles published
// only when a merge changes them (the user's own profile always wins), and
// the session token's change-only signal.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

TEST(UserIdentityStore, IdentityProfilesAndToken) {
    qtTestApplication();
    std::mt19937_64 random(7);
    const UserIdentity own{"Ann", "ann", "#112233"};
    UserIdentityStore store(own, {{"ann", "Ann", std::nullopt, "#112233"}}, "token-1");
    QSignalSpy identity(&store, &UserIdentityStore::userIdentityChanged);
    QSignalSpy profiles(&store, &UserIdentityStore::userProfilesChanged);
    QSignalSpy token(&store, &UserIdentityStore::sessionTokenChanged);

    // A server's profiles: Bob joins, a claim on the user's own id is ignored.
    const std::vector<UserProfileSummary> incoming{{"bob", "Bob", std::nullopt, "#445566"},
                                                   {"ann", "Impostor", std::nullopt, "#000000"}};
    store.applyUserProfiles(incoming, random);
    ASSERT_EQ(store.userProfiles().size(), 2u);
    EXPECT_EQ(profiles.count(), 1);
    for (const auto& profile : store.userProfiles()) {
        if (profile.id == "ann") {
            EXPECT_EQ(profile.displayName, "Ann");
        }
    }
    store.applyUserProfiles(incoming, random);  // the same again: no change, no signal
    EXPECT_EQ(profiles.count(), 1);

    store.setUserIdentity("  ", "ann", "#112233");
    EXPECT_EQ(store.userName(), std::string(kPlaceholderUserName));
    store.setUserIdentity("Ann", "ann", "#112233");
    store.setUserIdentity("Ann", "ann", "#112233");
    EXPECT_EQ(identity.count(), 3);  // every assignment
    EXPECT_EQ(store.identity(), own);

    store.setSessionToken("token-1");
    EXPECT_EQ(token.count(), 0);
    store.setSessionToken("");
    EXPECT_EQ(token.count(), 1);
    EXPECT_EQ(store.vornSessionToken(), "");
}

}  // namespace
}  // namespace tovel::editor
