#pragma once

// The share actions of the window and the menus: open the web editor (at
// the viewport's free camera when a viewport answers within 0.3 s), copy
// its link, open the review page, the browser player or the native player.
// Each reports its outcome in the status line once the link has been handed
// over, whatever the opener then does with it. GUI thread only; a camera
// answer that arrives after this object is gone is dropped.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/model/integrations/public_links.hpp"
#include "apps/usd_editor/model/stores/runtime_viewport_host_store.hpp"

namespace tovel::editor {

class LinkActions {
public:
    struct Services {
        std::function<PublicLinkScope()> scope;
        // The shown viewport's host, or null.
        std::function<RuntimeViewportHost*()> hostView;
        // Opens a link in the browser or its owning program.
        std::function<bool(const std::string& url)> openURL;
        // Replaces the clipboard's text.
        std::function<void(const std::string& text)> copyText;
        std::function<void(const std::string& text)> setStatus;
    };

    explicit LinkActions(Services services) : services_(std::move(services)) {}

    void openOnWeb(const std::string& objectPath);
    void copyWebLink(const std::string& objectPath, const std::optional<std::string>& workspace);
    void openReviewsOnWeb(const std::string& objectPath);
    void openBrowserPlayer(const std::string& objectPath, const std::optional<std::string>& workspace);
    void openNativePlayer(const std::string& objectPath, const std::optional<std::string>& workspace);

private:
    // Runs `then` with the viewport's free camera, or none.
    void withCamera(std::function<void(const std::optional<EditorFreeCameraSnapshot>&)> then);

    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
