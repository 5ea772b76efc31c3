#pragma once

// The editor's owner of one client-core switch coordinator, reached through
// the flat bridge: it turns the editor's scope record into the bridge's six
// strings and the bridge's answers back. The rules are the client core's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/switch_bridge.h"

namespace tovel::editor {

struct SharedClientScope {
    std::string server;
    std::string project;
    std::string projectRoot;
    std::string scene;
    std::string workspace;
    std::string activeLayer;

    bool operator==(const SharedClientScope&) const = default;
};

class SharedScopeSwitchCoordinator {
public:
    // None when the bridge cannot make a handle.
    static std::unique_ptr<SharedScopeSwitchCoordinator> create();
    ~SharedScopeSwitchCoordinator();
    SharedScopeSwitchCoordinator(const SharedScopeSwitchCoordinator&) = delete;
    SharedScopeSwitchCoordinator& operator=(const SharedScopeSwitchCoordinator&) = delete;

    static bool hasRenderScope(const SharedClientScope& scope);
    std::optional<SharedClientScope> visibleScope() const;
    // Makes `active` the active target, then begins a switch to `requested`;
    // 0 when no switch is needed.
    std::uint64_t begin(const SharedClientScope& active, const SharedClientScope& requested);
    bool accept(std::uint64_t generation, const SharedClientScope& scope);
    bool fail(std::uint64_t generation);
    bool preservesPresentedContent(std::uint64_t generation) const;
    vorn_client_switch* handle() const { return handle_; }

private:
    explicit SharedScopeSwitchCoordinator(vorn_client_switch* handle) : handle_(handle) {}
    vorn_client_switch* handle_;
};

}  // namespace tovel::editor
