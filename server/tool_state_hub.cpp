/*
 * Fans tool commands out to subscriber queues and works out who is present in each scene. One
 * mutex guards the subscribers, the remembered selections and the closed flag, and pushes happen
 * while it is held, so commands are queued in the order the state changed. Subscribing,
 * unsubscribing and publishing a selection share one pattern: take the client list, make the
 * change, then notify those whose list now differs. Selections outlive the subscriptions of the
 * clients that published them.
 */
#include "server/tool_state_hub.hpp"

#include <algorithm>
#include <iterator>

namespace tovel::server {

namespace v1 = protocol::v1;

namespace {

// The list as `client` is given it: without the client itself, and without
// the scenes where nobody else is.
ToolStateHub::SceneClients without_client(ToolStateHub::SceneClients clients, const std::string& client) {
    // Scenes left empty have to go, because the results are compared as maps: a scene that lists
    // only this client must equal a scene that is not listed at all. Erasing yields the next
    // iterator, so the loop advances by itself in one case and by std::next in the other.
    for (auto scene = clients.begin(); scene != clients.end();) {
        std::erase_if(scene->second, [&](const ToolStateHub::SceneClient& listed) { return listed.client_id == client; });
        scene = scene->second.empty() ? clients.erase(scene) : std::next(scene);
    }
    return clients;
}

}  // namespace

ToolStateHub::Subscription ToolStateHub::subscribe(const std::string& client_id, const SceneScope& scope) {
    Subscriber subscriber;
    subscriber.client_id = client_id;
    subscriber.project = scope.project;
    subscriber.workspace = scope.workspace;
    subscriber.scene_key = scope.session_key();
    // Without a project the path stays empty, and listed_locked skips such a subscriber.
    if (scope.project != nullptr) subscriber.scene_path = scope.scene.lexically_relative(scope.project->root).generic_string();
    subscriber.queue = std::make_shared<ToolQueue>(queue_capacity_);
    std::lock_guard lock(mutex_);
    // A stream that arrives after close_all gets a queue that is already closed, since no second
    // close would come to end it.
    if (closed_) subscriber.queue->close();
    const auto found = selections_.find(subscriber.scene_key);
    if (found != selections_.end()) {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const v1::ToolCommand>>> current;
        for (const auto& [publisher, entry] : found->second.by_client) {
            if (publisher != client_id) current.push_back(entry);
        }
        // The map is ordered by client id, so the entries are sorted by publishing number to
        // replay the oldest first: with "a" at 7 and "b" at 3, "b" is pushed before "a".
        std::sort(current.begin(), current.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : current) subscriber.queue->push(entry.second);
    }
    // A client that comes back to a scene where its selection is remembered
    // is listed again at once.
    const SceneClients before = listed_locked(subscriber.project, subscriber.workspace);
    const std::uint64_t id = next_id_++;
    // The queue pointer is copied before the subscriber is moved into the map; from then on its
    // fields are read through `added`.
    Subscription subscription{id, subscriber.queue};
    // The current selections were queued under this same lock, so one published by another thread
    // meanwhile is neither missed nor delivered twice.
    const auto added = subscribers_.emplace(id, std::move(subscriber)).first;
    tell_scene_clients_changed_locked(added->second.project, added->second.workspace, before, client_id);
    return subscription;
}

// An unknown id, or one already removed, is ignored. The client's selections stay in
// `selections_`.
void ToolStateHub::unsubscribe(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(id);
    if (found == subscribers_.end()) return;
    const SceneClients before = listed_locked(found->second.project, found->second.workspace);
    // The subscriber is moved out before the erase, because the notice still needs its project,
    // workspace and client id once the entry is gone.
    const Subscriber gone = std::move(found->second);
    subscribers_.erase(found);
    tell_scene_clients_changed_locked(gone.project, gone.workspace, before, gone.client_id);
}

void ToolStateHub::publish_selection(const std::string& client_id, const SceneScope& scope,
                                     const v1::ToolSelection& selection) {
    // This one command object is shared by the remembered selection and the receiving queues, so
    // it must not be changed once it has been handed out.
    auto command = std::make_shared<v1::ToolCommand>();
    *command->mutable_selection() = selection;
    const std::string key = scope.session_key();
    std::lock_guard lock(mutex_);
    const SceneClients before = listed_locked(scope.project, scope.workspace);
    SceneSelections& scene = selections_[key];
    // Publishing again takes a new number, so an active client moves to the young end and is
    // trimmed last.
    scene.by_client[client_id] = {scene.next_order++, command};
    // One call adds at most one entry, so one erase restores the limit. The entry just stored has
    // the highest number and cannot be the one removed.
    if (scene.by_client.size() > kSelectionsPerScene) {
        const auto oldest = std::min_element(scene.by_client.begin(), scene.by_client.end(),
                                             [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
        scene.by_client.erase(oldest);
    }
    for (const auto& [id, subscriber] : subscribers_) {
        if (subscriber.scene_key == key && subscriber.client_id != client_id) subscriber.queue->push(command);
    }
    // This also covers a client whose selection was just trimmed: if it is still watching, it
    // drops off the list and the others are told.
    tell_scene_clients_changed_locked(scope.project, scope.workspace, before, client_id);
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
        // Projects are matched by address, so the caller has to pass the very object the
        // subscriber's scope pointed to. Subscribers in all workspaces of the project receive the
        // change.
        if (subscriber.project == &project) subscriber.queue->push(command);
    }
}

std::size_t ToolStateHub::active_client_count(const ServedProject& project, const std::string& workspace) const {
    const std::string wanted = workspace.empty() ? "main" : workspace;
    std::lock_guard lock(mutex_);
    // This counts subscriptions, so a client with two open streams counts twice, whereas
    // scene_clients lists it once per scene.
    return static_cast<std::size_t>(std::count_if(subscribers_.begin(), subscribers_.end(), [&](const auto& entry) {
        return entry.second.project == &project && entry.second.workspace == wanted;
    }));
}

ToolStateHub::SceneClients ToolStateHub::scene_clients(const ServedProject& project, const std::string& workspace,
                                                      const std::string& asking_client) const {
    SceneClients clients;
    {
        std::lock_guard lock(mutex_);
        clients = listed_locked(&project, workspace.empty() ? "main" : workspace);
    }
    // The filtering works on a local copy, so it runs after the lock is released.
    return asking_client.empty() ? clients : without_client(std::move(clients), asking_client);
}

ToolStateHub::SceneClients ToolStateHub::listed_locked(const ServedProject* project, const std::string& workspace) const {
    SceneClients clients;
    if (project == nullptr) return clients;
    // Subscriber ids rise with each subscription, so the map's order is theirs.
    for (const auto& [id, subscriber] : subscribers_) {
        if (subscriber.project != project || subscriber.workspace != workspace || subscriber.scene_path.empty()) continue;
        const auto scene = selections_.find(subscriber.scene_key);
        if (scene == selections_.end()) continue;
        const auto published = scene->second.by_client.find(subscriber.client_id);
        if (published == scene->second.by_client.end()) continue;
        const v1::ToolSelection& selection = published->second.second->selection();
        // The scene's entry is created only after the checks above have passed, so the list never
        // holds a scene without clients.
        std::vector<SceneClient>& listed = clients[subscriber.scene_path];
        // A client with several streams on one scene keeps the place of its earliest one.
        const bool known = std::any_of(listed.begin(), listed.end(), [&](const SceneClient& client) {
            return client.client_id == subscriber.client_id;
        });
        if (!known) listed.push_back({subscriber.client_id, selection.display_name(), selection.color()});
    }
    return clients;
}

void ToolStateHub::tell_scene_clients_changed_locked(const ServedProject* project, const std::string& workspace,
                                                     const SceneClients& before, const std::string& source_client) {
    const SceneClients after = listed_locked(project, workspace);
    // Name and color are part of the comparison, so a client that publishes a new display name
    // counts as a change even though nobody came or went.
    if (after == before) return;
    auto command = std::make_shared<v1::ToolCommand>();
    v1::ToolProjectChanged& change = *command->mutable_project_changed();
    // No revision: the list belongs to no scene's history, and a watcher of
    // another scene must not take this scene's revision for its own.
    change.set_source_client_id(source_client);
    change.add_domains(kSceneClientsDomain);
    // Each subscriber is left out of its own list, so a change that only
    // concerns a client (its own arrival, above all) tells that client nothing.
    std::map<std::string, bool> changed_for;
    for (const auto& [id, subscriber] : subscribers_) {
        if (subscriber.project != project || subscriber.workspace != workspace) continue;
        auto [seen, fresh] = changed_for.try_emplace(subscriber.client_id, false);
        // The comparison is made once per client and reused for its other streams. If A joins an
        // empty scene, the lists without A are both empty and A hears nothing, while for B the
        // scene is new and B is told.
        if (fresh) {
            seen->second = without_client(before, subscriber.client_id) != without_client(after, subscriber.client_id);
        }
        if (seen->second) subscriber.queue->push(command);
    }
}

void ToolStateHub::close_all() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Closed subscribers stay in the map until each stream calls unsubscribe.
    for (const auto& [id, subscriber] : subscribers_) subscriber.queue->close();
}

}  // namespace tovel::server
