#pragma once

// The one viewport host of an editor session, as the model sees it. The host
// view itself is a widget of the viewport module; the model reaches it only
// through this interface, so the model needs no widget library. The store
// keeps the host alive while the pane around it is rebuilt, and destroys it
// (which shuts the viewport down) when the session ends.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

// What the model may ask of the host directly, outside the pane's updates.
// Every sender answers false (or does nothing) unless the viewport is
// reachable and its open line was sent.
class RuntimeViewportHost {
public:
    virtual ~RuntimeViewportHost() = default;

    // The viewport session answered its open line and has not gone away.
    virtual bool isConnected() const = 0;

    // Sets the selection and sends it forced.
    virtual bool sendSelectionPaths(const std::vector<std::string>& paths) = 0;
    virtual void setInstancedPrimPaths(std::vector<std::string> paths, bool forceSend) = 0;
    // Keeps other collaborators' selections and sends them whenever they
    // change and with every open, so a reopened viewport outlines them too.
    virtual void setRemoteSelections(std::vector<EditorViewportRemoteSelection> selections) = 0;
    virtual bool sendFrameImmediately(EditorViewportFrameTarget target) = 0;
    virtual bool sendTransformToolImmediately(EditorTransformTool tool, EditorTransformSpace space) = 0;
    // Sends each preview now and keeps the list as the last sent; answers
    // whether the viewport took them (false: nothing sent, nothing kept).
    virtual bool sendPropertyPreviewsImmediately(const std::vector<EditorViewportPropertyPreview>& previews) = 0;
    // Answers once: the pose, or none when there is no answer within 0.3 s.
    virtual void requestCurrentFreeCamera(
        std::function<void(std::optional<EditorFreeCameraSnapshot>)> answer) = 0;
    // Restarts the viewport with this scope and token, forcing a reload.
    virtual void restartAuthoritativeScope(const EditorConfiguration& configuration, const std::string& projectId,
                                           const std::string& authToken) = 0;
    // Points a running viewport at a retained scope; reopens only when the
    // scope changed or `forceReload` is set, keeping the last frame meanwhile.
    virtual void retarget(const EditorConfiguration& configuration, const std::string& projectId,
                          const std::string& authToken, bool forceReload) = 0;
    // A drop that was handed on placed nothing: the viewport's kept drop
    // preview goes instead of waiting for an object that never comes.
    virtual void discardDropPreview() = 0;
};

class RuntimeViewportHostStore {
public:
    RuntimeViewportHostStore() = default;
    RuntimeViewportHostStore(const RuntimeViewportHostStore&) = delete;
    RuntimeViewportHostStore& operator=(const RuntimeViewportHostStore&) = delete;

    RuntimeViewportHost* hostView() const { return hostView_.get(); }
    // A new host starts with the remote selections already known: they
    // arrive with tool lines, not with the pane that builds the host.
    void setHostView(std::unique_ptr<RuntimeViewportHost> host) {
        hostView_ = std::move(host);
        if (hostView_) hostView_->setRemoteSelections(remoteSelections_);
    }
    // Destroys the host now (the viewport shuts down); later sends answer false.
    void reset() { hostView_.reset(); }

    bool sendSelectionPaths(const std::vector<std::string>& paths) {
        return hostView_ != nullptr && hostView_->sendSelectionPaths(paths);
    }

    void setRemoteSelections(std::vector<EditorViewportRemoteSelection> selections) {
        remoteSelections_ = std::move(selections);
        if (hostView_) hostView_->setRemoteSelections(remoteSelections_);
    }

private:
    std::unique_ptr<RuntimeViewportHost> hostView_;
    std::vector<EditorViewportRemoteSelection> remoteSelections_;
};

}  // namespace tovel::editor
