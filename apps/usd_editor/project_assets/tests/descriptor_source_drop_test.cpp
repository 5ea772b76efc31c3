// A text dropped on an asset class's source slot: a project asset it names
// (with or without the asset prefix, trimmed) becomes the source; anything
// else says what the slot takes and changes nothing.

#include "apps/usd_editor/project_assets/descriptor_source_drop.hpp"

#include <gtest/gtest.h>

namespace tovel::editor {
namespace {

TEST(DescriptorSourceDrop, ANamedProjectAssetBecomesTheSourceAndAnythingElseIsRefused) {
    EditorClientDocumentSnapshot snapshot;
    ProjectAssetItem crate;
    crate.path = "Models/Crate.fbx";
    snapshot.projectAssetsByPath[crate.path] = crate;
    ProjectAssetItem target;
    target.path = "Assets/Classes/Crate.usda";
    const std::string refusal = "Drop a compatible project source or a file from disk";
    struct Case {
        std::string text;
        std::string outcome;
    };
    const Case cases[] = {
        {"tovel-asset:Models/Crate.fbx", "source Models/Crate.fbx"},
        {"  tovel-asset:Models/Crate.fbx\n", "source Models/Crate.fbx"},
        {"Models/Crate.fbx", "source Models/Crate.fbx"},
        {"tovel-asset:Models/Missing.fbx", refusal},
        {"tovel-store:store://crate", refusal},
        {"/etc/passwd", refusal},
        {"", refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string outcome;
        DescriptorSourceDropServices services;
        services.snapshot = [&]() -> const EditorClientDocumentSnapshot& { return snapshot; };
        services.assignDescriptorSource = [&](const ProjectAssetItem& to, const ProjectAssetItem& source) {
            EXPECT_EQ(to.path, target.path);
            outcome = "source " + source.path;
        };
        services.setStatus = [&](std::string status) { outcome = std::move(status); };
        assignDroppedDescriptorSource(c.text, target, services);
        EXPECT_EQ(outcome, c.outcome);
    }
}

}  // namespace
}  // namespace tovel::editor
