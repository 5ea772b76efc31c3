#include "apps/usd_editor/model/collaboration/tool_line_handler.hpp"

#include "apps/usd_editor/model/collaboration/remote_selection_presence.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {

void ToolLineHandler::handleToolLine(std::string_view text) {
    ToolClientLine line;
    try {
        line = decode_record<ToolClientLine>(text);
    } catch (const RecordDecodeError&) {
        return;
    }
    const ToolLineReaction reaction =
        reactionToToolLine(line, stores_.stage.revision(), stores_.project.configuration().clientId);
    if (reaction.raiseRevisionTo) stores_.stage.setRevision(*reaction.raiseRevisionTo);
    if (reaction.updatesRemotePresence) applyRemoteSelectionPresence(line);
    for (const ToolClientPrimOperation& operation : reaction.mirroredOperations) {
        applyRemoteStructuralOperation(operation);
    }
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

void ToolLineHandler::applyRemoteSelectionPresence(const ToolClientLine& line) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const RemoteSelectionScope scope{configuration.clientId, configuration.workspace, configuration.scenePath};
    const auto now = actions_.now();
    bool accepted = false;
    stores_.presence.editRemotePresences([&](PresencesByKey& byPath, PresencesByKey& byLayer,
                                             RemotePresenceIndex& index) {
        accepted = applyRemoteSelectionLine(byPath, byLayer, index, line, scope, now);
        return PresenceStore::Changed{accepted, accepted};
    });
    if (accepted && actions_.scheduleRemoteSelectionCleanup) actions_.scheduleRemoteSelectionCleanup();
}

void ToolLineHandler::applyRemoteStructuralOperation(const ToolClientPrimOperation& operation) {
    const std::string source = operation.sourcePath.value_or("");
    switch (localPrimMirror(operation)) {
        case LocalPrimMirror::remove: actions_.mirror.removePrimFromLocalStage(source); break;
        case LocalPrimMirror::move:
            actions_.mirror.movePrimInLocalStage(source, operation.parentPath.value_or(""),
                                                 operation.primName.value_or(""));
            break;
        case LocalPrimMirror::insert: {
            PrimAtomicOperation insert;
            insert.kind = operation.kind == "duplicate"   ? PrimOperationKind::duplicate
                          : operation.kind == "reference" ? PrimOperationKind::reference
                          : operation.kind == "payload"   ? PrimOperationKind::payload
                                                          : PrimOperationKind::add;
            insert.parentPath = operation.parentPath.value_or("");
            insert.primName = operation.primName.value_or("");
            insert.primitiveKind = operation.primitiveKind.value_or("");
            insert.sourcePath = source;
            actions_.mirror.insertPrimInLocalStage(insert);
            break;
        }
        case LocalPrimMirror::none: break;
    }
}

}  // namespace tovel::editor
