/*
 * Hands links of the open project to the browser, the native player or the clipboard. The two web
 * editor actions go through withCamera and may finish after the call has returned; the review and
 * player actions finish within it. The link scope is read at the moment a link is built, and when
 * no link can be built the action ends with a status text and nothing is opened or copied.
 */
#include "apps/usd_editor/model/integrations/link_actions.hpp"

namespace tovel::editor {

// Without a viewport host `then` runs before this returns; with one it runs when the host answers,
// so callers must not count on either order.
void LinkActions::withCamera(std::function<void(const std::optional<EditorFreeCameraSnapshot>&)> then) {
    RuntimeViewportHost* host = services_.hostView ? services_.hostView() : nullptr;
    if (host == nullptr) {
        then(std::nullopt);
        return;
    }
    // The callbacks passed in hold a raw `this`, so the flag, which expires with this object, is
    // tested before `then` may run.
    std::weak_ptr<bool> alive = alive_;
    host->requestCurrentFreeCamera([alive, then = std::move(then)](std::optional<EditorFreeCameraSnapshot> camera) {
        if (!alive.expired()) then(camera);
    });
}

void LinkActions::openOnWeb(const std::string& objectPath) {
    withCamera([this, objectPath](const std::optional<EditorFreeCameraSnapshot>& camera) {
        // No workspace is given here, so the link takes the scope's current one, whereas
        // copyWebLink lets its caller choose.
        const auto url = publicWebEditorURL(services_.scope(), objectPath, std::nullopt, camera);
        if (!url) {
            services_.setStatus("Invalid web editor URL");
            return;
        }
        services_.openURL(*url);
        services_.setStatus("Opened web editor for " + objectPath);
    });
}

void LinkActions::copyWebLink(const std::string& objectPath, const std::optional<std::string>& workspace) {
    withCamera([this, objectPath, workspace](const std::optional<EditorFreeCameraSnapshot>& camera) {
        const auto url = publicWebEditorURL(services_.scope(), objectPath, workspace, camera);
        if (!url) {
            services_.setStatus("Invalid web editor URL");
            return;
        }
        services_.copyText(*url);
        services_.setStatus("Copied web link for " + objectPath);
    });
}

void LinkActions::openReviewsOnWeb(const std::string& objectPath) {
    const auto url = publicWebReviewURL(services_.scope(), objectPath, std::nullopt);
    if (!url) {
        services_.setStatus("Invalid web editor URL");
        return;
    }
    services_.openURL(*url);
    services_.setStatus("Opened web reviews");
}

void LinkActions::openBrowserPlayer(const std::string& objectPath, const std::optional<std::string>& workspace) {
    const auto url = publicBrowserPlayerURL(services_.scope(), objectPath, workspace);
    if (!url) {
        services_.setStatus("Invalid browser player URL");
        return;
    }
    services_.openURL(*url);
    services_.setStatus("Opened browser player");
}

void LinkActions::openNativePlayer(const std::string& objectPath, const std::optional<std::string>& workspace) {
    const auto url = publicNativePlayerURL(services_.scope(), objectPath, workspace);
    if (!url) {
        services_.setStatus("This project does not have a portable player link");
        return;
    }
    services_.openURL(*url);
    services_.setStatus("Opening Vorn Player");
}

}  // namespace tovel::editor
