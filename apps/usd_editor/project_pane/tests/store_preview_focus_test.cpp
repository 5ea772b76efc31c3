// The Store preview the viewport treats as current: the last preview drop's
// while its prim is still a preview, else the scene selection's.

#include <gtest/gtest.h>

#include "apps/usd_editor/project_pane/store_preview_focus.hpp"

namespace tovel::editor {
namespace {

StoreScenePreview preview(std::string path) {
    return {{"store://crate", "Crate", "mesh", "", std::string("crate.obj"), 0}, std::move(path)};
}

TEST(ActiveStorePreview, TheDroppedPreviewWinsWhileItIsOneElseTheSelectionsPreview) {
    // Only /World/Dropped is a preview prim now.
    const auto previewAt = [](const std::string& path) -> std::optional<StoreScenePreview> {
        if (path == "/World/Dropped") return preview(path);
        return std::nullopt;
    };
    SceneSelection selected;
    selected.snapshot.storePreview = preview("/World/Selected");
    const SceneSelection nothing;
    struct Case {
        const char* what;
        std::optional<std::string> focus;
        const SceneSelection* selection;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"the dropped preview", "/World/Dropped", &selected, "/World/Dropped"},
        {"a dropped preview bought or removed since", "/World/Gone", &selected, "/World/Selected"},
        {"no drop", std::nullopt, &selected, "/World/Selected"},
        {"neither", "/World/Gone", &nothing, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<StoreScenePreview> active = activeStorePreview(c.focus, previewAt, *c.selection);
        EXPECT_EQ(active ? std::optional<std::string>(active->primPath) : std::nullopt, c.shown);
    }
}

}  // namespace
}  // namespace tovel::editor
