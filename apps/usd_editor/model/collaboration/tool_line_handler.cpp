#include "apps/usd_editor/model/collaboration/tool_line_handler.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

void removeClient(PresencesByKey& presences, const std::string& clientId) {
    for (auto it = presences.begin(); it != presences.end();) {
        auto& entries = it->second;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const RemoteSelectionPresence& presence) {
                                         return presence.clientId == clientId;
                                     }),
                      entries.end());
        it = entries.empty() ? presences.erase(it) : std::next(it);
    }
}

}  // namespace

void applyRemoteSelectionLine(PresencesByKey& byPath, PresencesByKey& byLayer, const ToolClientLine& line,
                              std::chrono::system_clock::time_point now) {
    const std::string clientId = line.sourceClientId.value_or("");
    if (clientId.empty()) return;
    removeClient(byPath, clientId);
    removeClient(byLayer, clientId);
    RemoteSelectionPresence presence;
    presence.clientId = clientId;
    presence.name = line.displayName.value_or("");
    presence.color = line.color.value_or("");
    presence.activeLayer = line.activeLayer.value_or("");
    presence.kind = "user";
    presence.updatedAt = now;
    std::vector<std::string> paths = line.entityPaths.value_or(std::vector<std::string>{});
    if (paths.empty() && line.entityPath && !line.entityPath->empty()) paths.push_back(*line.entityPath);
    // A peer's Select All names every prim: a set keeps this linear.
    std::unordered_set<std::string_view> seen;  // views into `paths`
    seen.reserve(paths.size());
    for (const std::string& path : paths) {
        if (path.empty() || !seen.insert(path).second) continue;
        byPath[path].push_back(presence);
    }
    if (!presence.activeLayer.empty()) byLayer[presence.activeLayer].push_back(presence);
}

void ToolLineHandler::handleToolLine(std::string_view text) {
    const std::string& ownClientId = stores_.project.configuration().clientId;
    const ToolLineReaction reaction = reactionToToolLine(text, stores_.stage.revision(), ownClientId);
    if (reaction.raiseRevisionTo) stores_.stage.setRevision(*reaction.raiseRevisionTo);
    if (reaction.updatesRemotePresence) {
        ToolClientLine line;
        try {
            line = decode_record<ToolClientLine>(text);
        } catch (const RecordDecodeError&) {
            return;
        }
        if (line.sourceClientId && *line.sourceClientId == ownClientId) return;
        PresencesByKey byPath = stores_.presence.remoteSelectionPresencesByPath();
        PresencesByKey byLayer = stores_.presence.remoteLayerPresencesByIdentifier();
        applyRemoteSelectionLine(byPath, byLayer, line, actions_.now());
        if (byPath != stores_.presence.remoteSelectionPresencesByPath()) {
            stores_.presence.setRemoteSelectionPresencesByPath(std::move(byPath));
        }
        if (byLayer != stores_.presence.remoteLayerPresencesByIdentifier()) {
            stores_.presence.setRemoteLayerPresencesByIdentifier(std::move(byLayer));
        }
        if (actions_.scheduleRemoteSelectionCleanup) actions_.scheduleRemoteSelectionCleanup();
    }
    for (const ToolClientPrimOperation& operation : reaction.mirroredOperations) mirror(operation);
    const double seconds = std::chrono::duration<double>(reaction.refreshDelay).count();
    switch (reaction.refresh) {
        case ScheduledRefresh::stage: actions_.scheduleStageRefresh(seconds); break;
        case ScheduledRefresh::projectMetadata:
            actions_.scheduleProjectMetadataRefresh(
                static_cast<std::uint64_t>(std::chrono::nanoseconds(reaction.refreshDelay).count()));
            break;
        case ScheduledRefresh::none: break;
    }
}

void ToolLineHandler::mirror(const ToolClientPrimOperation& operation) {
    const std::string source = operation.sourcePath.value_or("");
    switch (localPrimMirror(operation)) {
        case LocalPrimMirror::remove:
            if (!source.empty()) actions_.mirror.removePrimFromLocalStage(source);
            break;
        case LocalPrimMirror::move:
            if (!source.empty() && operation.parentPath) {
                actions_.mirror.movePrimInLocalStage(source, *operation.parentPath, operation.primName.value_or(""));
            }
            break;
        case LocalPrimMirror::insert: {
            if (!operation.parentPath || !operation.primName) break;
            PrimAtomicOperation insert;
            insert.kind = operation.kind == "duplicate"   ? PrimOperationKind::duplicate
                          : operation.kind == "reference" ? PrimOperationKind::reference
                          : operation.kind == "payload"   ? PrimOperationKind::payload
                                                          : PrimOperationKind::add;
            insert.parentPath = *operation.parentPath;
            insert.primName = *operation.primName;
            insert.primitiveKind = operation.primitiveKind.value_or("");
            insert.sourcePath = source;
            actions_.mirror.insertPrimInLocalStage(insert);
            break;
        }
        case LocalPrimMirror::none: break;
    }
}

}  // namespace tovel::editor
