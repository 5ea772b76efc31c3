#pragma once

// What the account popover and the profile sheet ask of the session besides
// the model's identity fields: whether the user is signed in, the account
// line and e-mail, reloading the profile, signing in and out. An empty
// function reads as not signed in, no e-mail, "Not signed in" and does
// nothing.

#include <functional>
#include <string>

namespace tovel::editor {

class EditorModel;

struct AccountServices {
    std::function<bool()> isVornSignedIn;
    std::function<std::string()> vornAccountLabel;
    std::function<std::string()> vornAuthEmail;
    std::function<void()> refreshCurrentVornProfile;
    std::function<void()> signInToVorn;
    std::function<void()> signOutOfVorn;

    bool signedIn() const { return isVornSignedIn && isVornSignedIn(); }
    std::string accountLabel() const;
    std::string email() const { return vornAuthEmail ? vornAuthEmail() : std::string(); }
};

// The model's own.
AccountServices modelAccountServices(EditorModel& model);

}  // namespace tovel::editor
