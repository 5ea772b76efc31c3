/*
 * Binds the account functions to an EditorModel and supplies a fixed account line when no label
 * function is set.
 */
#include "apps/usd_editor/app/account/account_services.hpp"

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

std::string AccountServices::accountLabel() const {
    if (vornAccountLabel) return vornAccountLabel();
    return signedIn() ? "Signed in" : "Not signed in";
}

// The functions hold a reference to the model, so the model must outlive the returned value and
// every copy of it.
AccountServices modelAccountServices(EditorModel& model) {
    AccountServices services;
    services.isVornSignedIn = [&model] { return model.userProfile().isVornSignedIn(); };
    services.vornAccountLabel = [&model] { return model.vornAccountLabel(); };
    services.vornAuthEmail = [&model] { return model.vornAuthEmail(); };
    services.refreshCurrentVornProfile = [&model] { model.refreshCurrentVornProfile(); };
    services.signInToVorn = [&model] { model.signInToVorn(); };
    services.signOutOfVorn = [&model] { model.signOutOfVorn(); };
    return services;
}

}  // namespace tovel::editor
