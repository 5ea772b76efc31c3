#include "apps/usd_editor/model/collaboration/remote_selection_presence.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "apps/usd_editor/records/hex_color.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

std::string_view trimmedOr(const std::optional<std::string>& text) {
    return text ? trimmedWhitespace(*text) : std::string_view{};
}

std::string_view workspaceOrMain(std::string_view workspace) { return workspace.empty() ? "main" : workspace; }

// The sender's earlier presences are gone by now, so one already last in
// the key's list came from a repeat of the key in this line. Otherwise the
// sender goes to the end, the oldest giving way when the list is full (one
// shift, not an append and a shift: the lists are full wherever peers crowd).
void addPresence(PresencesByKey& presences, const std::string& key, const RemoteSelectionPresence& presence,
                 std::vector<std::string>& indexedKeys) {
    std::vector<RemoteSelectionPresence>& list = presences[key];
    if (!list.empty() && list.back().clientId == presence.clientId) return;
    if (list.size() >= kRemotePresencesPerKey) {
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kRemotePresencesPerKey - 1));
    }
    list.push_back(presence);
    indexedKeys.push_back(key);
}

// Removes `clientId` under the keys the index names for it and empties its
// entry, which keeps its room for the keys of this line.
std::vector<std::string>& dropClientAt(PresencesByKey& presences,
                                       std::unordered_map<std::string, std::vector<std::string>>& keysByClient,
                                       const std::string& clientId) {
    std::vector<std::string>& keys = keysByClient[clientId];
    for (const std::string& key : keys) {
        const auto found = presences.find(key);
        if (found == presences.end()) continue;
        std::erase_if(found->second, [&](const RemoteSelectionPresence& each) { return each.clientId == clientId; });
        if (found->second.empty()) presences.erase(found);
    }
    keys.clear();
    return keys;
}

}  // namespace

bool dropRemotePresences(PresencesByKey& presences, std::chrono::system_clock::time_point now,
                         std::string_view clientId) {
    bool changed = false;
    for (auto it = presences.begin(); it != presences.end();) {
        const std::size_t removed = std::erase_if(it->second, [&](const RemoteSelectionPresence& presence) {
            return now - presence.updatedAt >= kRemotePresenceLife ||
                   (!clientId.empty() && presence.clientId == clientId);
        });
        changed = changed || removed != 0;
        it = it->second.empty() ? presences.erase(it) : std::next(it);
    }
    return changed;
}

bool applyRemoteSelectionLine(PresencesByKey& byPath, PresencesByKey& byLayer, RemotePresenceIndex& index,
                              const ToolClientLine& line, const RemoteSelectionScope& scope,
                              std::chrono::system_clock::time_point now) {
    const std::string_view sender = trimmedOr(line.sourceClientId);
    if (sender.empty() || sender == scope.clientId) return false;
    if (workspaceOrMain(trimmedOr(line.workspace)) != workspaceOrMain(scope.workspace)) return false;
    if (const std::string_view scene = trimmedOr(line.scene); !scene.empty() && scene != scope.scenePath) return false;
    const std::string_view name = trimmedOr(line.displayName);
    std::string color = path_text::asciiLowercased(trimmedOr(line.color));
    if (name.empty() || !rgbColorFromHex(color)) return false;

    RemoteSelectionPresence presence;
    presence.clientId = std::string(sender);
    presence.name = std::string(name);
    presence.color = std::move(color);
    presence.activeLayer = std::string(trimmedOr(line.activeLayer));
    presence.kind = "human";
    presence.updatedAt = now;

    if (!index.oldest || now - *index.oldest >= kRemotePresenceLife) {
        // Something may have expired: every key is visited.
        dropRemotePresences(byPath, now, presence.clientId);
        dropRemotePresences(byLayer, now, presence.clientId);
        index = RemotePresenceIndex::of(byPath, byLayer);
    }
    std::vector<std::string>& indexedPaths = dropClientAt(byPath, index.pathsByClient, presence.clientId);
    std::vector<std::string>& indexedLayers = dropClientAt(byLayer, index.layersByClient, presence.clientId);
    if (!index.oldest || now < *index.oldest) index.oldest = now;
    // `entityPaths`, even empty, wins over `entityPath`.
    if (line.entityPaths) {
        for (const std::string& path : *line.entityPaths) {
            if (!path.empty()) addPresence(byPath, path, presence, indexedPaths);
        }
    } else if (line.entityPath && !line.entityPath->empty()) {
        addPresence(byPath, *line.entityPath, presence, indexedPaths);
    }
    if (!presence.activeLayer.empty()) addPresence(byLayer, presence.activeLayer, presence, indexedLayers);
    return true;
}

}  // namespace tovel::editor
