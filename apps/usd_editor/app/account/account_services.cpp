#include "apps/usd_editor/app/account/account_services.hpp"

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

std::string AccountServices::accountLabel() const {
    if (vornAccountLabel) return vornAccountLabel();
    return signedIn() ? "Signed in" : "Not signed in";
}

AccountServices modelAccountServices(EditorModel& model) {
    AccountServices services;
    services.isVornSignedIn = [&model] { return model.userProfile().isVornSignedIn(); };
    services.signInToVorn = [&model] { model.signInToVorn(); };
    // The account line, the e-mail, the profile reload and signing out are
    // the session's; they join here when it offers them.
    return services;
}

}  // namespace tovel::editor
