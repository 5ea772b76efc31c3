#pragma once

// A viewport host for model tests that reaches no viewport: every sender
// answers false and a camera query is answered with none. Tests override
// what they record.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/runtime_viewport_host_store.hpp"

namespace tovel::editor {

class NullViewportHost : public RuntimeViewportHost {
public:
    bool isConnected() const override { return false; }
    bool sendSelectionPaths(const std::vector<std::string>&) override { return false; }
    void setInstancedPrimPaths(std::vector<std::string>, bool) override {}
    void setRemoteSelections(std::vector<EditorViewportRemoteSelection>) override {}
    bool sendFrameImmediately(EditorViewportFrameTarget) override { return false; }
    bool sendTransformToolImmediately(EditorTransformTool, EditorTransformSpace) override { return false; }
    bool sendPropertyPreviewsImmediately(const std::vector<EditorViewportPropertyPreview>&) override { return false; }
    void requestCurrentFreeCamera(std::function<void(std::optional<EditorFreeCameraSnapshot>)> answer) override {
        answer(std::nullopt);
    }
    void restartAuthoritativeScope(const EditorConfiguration&, const std::string&, const std::string&) override {}
    void retarget(const EditorConfiguration&, const std::string&, const std::string&, bool) override {}
    void discardDropPreview() override {}
};

}  // namespace tovel::editor
