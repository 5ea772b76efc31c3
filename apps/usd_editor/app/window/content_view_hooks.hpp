#pragma once

// The operations the window calls that belong to other parts of the editor
// (the edit queue, prim commands, the embedded viewport, the connection
// actions, deep links, the tool watcher, the agent prompt). The program
// fills them in where the model offers them; an empty hook means the
// operation is not there, and the window does the documented fallback
// (framing through the viewport controls, no agent prompt, nothing else).

#include <functional>
#include <string>
#include <vector>

#include <QUrl>

#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/records/connection_issue_records.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

struct EditQueueHooks {
    // An edit is in flight or edits are queued.
    std::function<bool()> editsPending;
    std::function<void()> submitNextOperation;
};

struct AgentPromptHooks {
    std::function<bool()> isListening;
    std::function<bool()> isVisible;
    std::function<void()> stopRecording;  // keeps the prompt's visibility
    std::function<void()> hide;
};

// What the timing runs drive: the hierarchy pane's rows, selection and
// collapse state, and the prim commands of the edit path.
struct VisibleHierarchyRow {
    std::string path;
    bool hasChildren = false;
};

struct AutorunHooks {
    std::function<std::vector<VisibleHierarchyRow>()> visibleHierarchyNodes;
    // Replace mode, no reveal.
    std::function<void(const std::string& path)> selectHierarchyPath;
    std::function<void()> synchronizeHierarchyCollapseStateIfNeeded;
    std::function<void(bool expanded, const std::string& path)> setHierarchyExpanded;
    std::function<std::string(const std::string& base, const std::string& parentPath)> uniquePrimName;
    // Queues a cube named `name` under `parentPath` and submits it.
    std::function<void(const std::string& parentPath, const std::string& name)> addCube;
    std::function<void(const std::string& path)> duplicatePrim;
    std::function<void(const std::vector<std::string>& sourcePaths, const std::string& target)> reparentPrims;
    std::function<void(const std::string& path)> deletePrim;
    // The embedded viewport's host view exists and is connected.
    std::function<bool()> viewportConnected;
};

struct ContentViewHooks {
    AutorunHooks autoruns;
    EditQueueHooks editQueue;
    AgentPromptHooks agentPrompt;
    std::function<void()> selectAllScenePrims;
    std::function<void()> deleteSelectedPrims;
    // Tells the hierarchy pane whether it floats (focus mode) or is docked.
    std::function<void(bool floating)> setHierarchyFloating;
    // Whether the embedded viewport can be launched (arming the comment
    // tool needs one); empty: it can.
    std::function<bool()> canLaunchViewport;
    // The embedded viewport's immediate requests; empty while there is no
    // host view. A frame request answers whether the line was sent.
    std::function<bool(EditorViewportFrameTarget)> sendFrameImmediately;
    std::function<void(EditorTransformTool, EditorTransformSpace)> sendTransformToolImmediately;
    std::function<void(VornConnectionAction)> performConnectionAction;
    std::function<void(const QUrl&)> handleIncomingURL;
    std::function<void()> startToolWatcher;
    std::function<void(const ProjectAssetItem&)> openUsdAsset;
};

}  // namespace tovel::editor
