#pragma once

// The shared tool state: who watches which scene, the current selection of
// every client per scene, and the fan-out of selections, stage changes and
// project changes.
//
// Selections go to every other subscriber of the same scene and workspace,
// never back to their publisher; a new subscriber first receives the current
// selections of the others. Stage changes go to every subscriber of the scene,
// the sender included; project changes to every subscriber of the project.
//
// Who watches which scene (scene_clients) is told by a project change of its
// own: whenever a subscription, a selection or a stream's end changes the
// list a subscriber of the workspace would be given, that subscriber gets one
// `project_changed` naming the client that caused it, with the domain
// "sceneClients", so it asks for the project again. A selection that leaves
// the list as it was tells nobody.

#include "protocol/tovel_runtime.pb.h"
#include "server/project_catalog.hpp"
#include "server/stream_queue.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovel::server {

using ToolQueue = StreamQueue<protocol::v1::ToolCommand>;

class ToolStateHub {
public:
    explicit ToolStateHub(std::size_t queue_capacity) : queue_capacity_(queue_capacity) {}

    struct Subscription {
        std::uint64_t id = 0;
        std::shared_ptr<ToolQueue> queue;
    };
    [[nodiscard]] Subscription subscribe(const std::string& client_id, const SceneScope& scope);
    void unsubscribe(std::uint64_t id);

    // Stores the selection as the client's current one for the scene and
    // sends it to the scene's other subscribers.
    void publish_selection(const std::string& client_id, const SceneScope& scope,
                           const protocol::v1::ToolSelection& selection);
    void publish_stage_changed(const SceneScope& scope, const protocol::v1::ToolStageChanged& change);
    void publish_project_changed(const ServedProject& project, const protocol::v1::ToolProjectChanged& change);

    // Subscribers of the project's workspace ("" and "main" alike).
    [[nodiscard]] std::size_t active_client_count(const ServedProject& project, const std::string& workspace) const;

    // A client watching a scene, named by the last selection it published
    // there.
    struct SceneClient {
        std::string client_id;
        std::string display_name;
        std::string color;
        bool operator==(const SceneClient&) const = default;
    };
    using SceneClients = std::map<std::string, std::vector<SceneClient>>;
    // The clients watching each scene of the project's workspace, by the
    // scene's path in the project ("Scenes/Main.usda"), each client once per
    // scene, in the order they subscribed. A watcher that has published no
    // selection in its scene has said nothing of who it is and is left out;
    // one that stops watching is gone at once. `asking_client` is left out
    // too: the list says who else is there.
    [[nodiscard]] SceneClients scene_clients(const ServedProject& project, const std::string& workspace,
                                             const std::string& asking_client) const;

    // The domain of the project change that tells of a new scene client list.
    static constexpr const char* kSceneClientsDomain = "sceneClients";

    // Ends every stream (the server is stopping).
    void close_all();

private:
    struct Subscriber {
        std::string client_id;
        const ServedProject* project = nullptr;
        std::string workspace;
        std::string scene_key;
        std::string scene_path;  // in the project, with forward slashes
        std::shared_ptr<ToolQueue> queue;
    };

    // Everybody scene_clients would list for the workspace, nobody left out;
    // callers hold `mutex_`.
    [[nodiscard]] SceneClients listed_locked(const ServedProject* project, const std::string& workspace) const;
    // Tells each subscriber of the workspace whose list differs from the one
    // it would have been given `before`; callers hold `mutex_`, so the notice
    // is queued in order with the change that caused it.
    void tell_scene_clients_changed_locked(const ServedProject* project, const std::string& workspace,
                                           const SceneClients& before, const std::string& source_client);

    // At most this many remembered selections per scene; the oldest go first.
    static constexpr std::size_t kSelectionsPerScene = 1024;

    std::size_t queue_capacity_;
    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Subscriber> subscribers_;
    // scene key -> (client id -> selection), with the publishing order for trimming
    struct SceneSelections {
        std::map<std::string, std::pair<std::uint64_t, std::shared_ptr<const protocol::v1::ToolCommand>>> by_client;
        std::uint64_t next_order = 0;
    };
    std::map<std::string, SceneSelections> selections_;
    bool closed_ = false;
};

}  // namespace tovel::server
