#include "server/tool_state_hub.hpp"

#include <algorithm>

namespace tovel::server {

namespace v1 = protocol::v1;

ToolStateHub::Subscription ToolStateHub::subscribe(const std::string& client_id, const SceneScope& scope) {
    Subscriber subscriber;
    subscriber.client_id = client_id;
    subscriber.project = scope.project;
    subscriber.workspace = scope.workspace;
    subscriber.scene_key = scope.session_key();
    if (scope.project != nullptr) subscriber.scene_path = scope.scene.lexically_relative(scope.project->root).generic_string();
    subscriber.queue = std::make_shared<ToolQueue>(queue_capacity_);
    std::lock_guard lock(mutex_);
    if (closed_) subscriber.queue->close();
    const auto found = selections_.find(subscriber.scene_key);
    if (found != selections_.end()) {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const v1::ToolCommand>>> current;
        for (const auto& [publisher, entry] : found->second.by_client) {
            if (publisher != client_id) current.push_back(entry);
        }
        std::sort(current.begin(), current.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : current) subscriber.queue->push(entry.second);
    }
    const std::uint64_t id = next_id_++;
    Subscription subscription{id, subscriber.queue};
    subscribers_.emplace(id, std::move(subscriber));
    return subscription;
}

void ToolStateHub::unsubscribe(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(id);
}

void ToolStateHub::publish_selection(const std::string& client_id, const SceneScope& scope,
                                     const v1::ToolSelection& selection) {
    auto command = std::make_shared<v1::ToolCommand>();
    *command->mutable_selection() = selection;
    const std::string key = scope.session_key();
    std::lock_guard lock(mutex_);
    SceneSelections& scene = selections_[key];
    scene.by_client[client_id] = {scene.next_order++, command};
    if (scene.by_client.size() > kSelectionsPerScene) {
        const auto oldest = std::min_element(scene.by_client.begin(), scene.by_client.end(),
                                             [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
        scene.by_client.erase(oldest);
    }
    for (const auto& [id, subscriber] : subscribers_) {
        if (subscriber.scene_key == key && subscriber.client_id != client_id) subscriber.queue->push(command);
    }
}

void ToolStateHub::publish_stage_changed(const SceneScope& scope, const v1::ToolStageChanged& change) {
    auto command = std::make_shared<v1::ToolCommand>();
    *command->mutable_stage_changed() = change;
    const std::string key = scope.session_key();
    std::lock_guard lock(mutex_);
    for (const auto& [id, subscriber] : subscribers_) {
        if (subscriber.scene_key == key) subscriber.queue->push(command);
    }
}

void ToolStateHub::publish_project_changed(const ServedProject& project, const v1::ToolProjectChanged& change) {
    auto command = std::make_shared<v1::ToolCommand>();
    *command->mutable_project_changed() = change;
    std::lock_guard lock(mutex_);
    for (const auto& [id, subscriber] : subscribers_) {
        if (subscriber.project == &project) subscriber.queue->push(command);
    }
}

std::size_t ToolStateHub::active_client_count(const ServedProject& project, const std::string& workspace) const {
    const std::string wanted = workspace.empty() ? "main" : workspace;
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(subscribers_.begin(), subscribers_.end(), [&](const auto& entry) {
        return entry.second.project == &project && entry.second.workspace == wanted;
    }));
}

std::map<std::string, std::vector<ToolStateHub::SceneClient>> ToolStateHub::scene_clients(
    const ServedProject& project, const std::string& workspace, const std::string& asking_client) const {
    const std::string wanted = workspace.empty() ? "main" : workspace;
    std::map<std::string, std::vector<SceneClient>> clients;
    std::lock_guard lock(mutex_);
    // Subscriber ids rise with each subscription, so the map's order is theirs.
    for (const auto& [id, subscriber] : subscribers_) {
        if (subscriber.project != &project || subscriber.workspace != wanted || subscriber.scene_path.empty()) continue;
        if (!asking_client.empty() && subscriber.client_id == asking_client) continue;
        const auto scene = selections_.find(subscriber.scene_key);
        if (scene == selections_.end()) continue;
        const auto published = scene->second.by_client.find(subscriber.client_id);
        if (published == scene->second.by_client.end()) continue;
        const v1::ToolSelection& selection = published->second.second->selection();
        std::vector<SceneClient>& listed = clients[subscriber.scene_path];
        const bool known = std::any_of(listed.begin(), listed.end(), [&](const SceneClient& client) {
            return client.client_id == subscriber.client_id;
        });
        if (!known) listed.push_back({subscriber.client_id, selection.display_name(), selection.color()});
    }
    return clients;
}

void ToolStateHub::close_all() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& [id, subscriber] : subscribers_) subscriber.queue->close();
}

}  // namespace tovel::server
