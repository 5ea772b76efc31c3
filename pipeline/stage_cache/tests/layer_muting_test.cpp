/*
 * Checks how a root layer's list of muted layers is stored in its custom data and how
 * apply_muted_layers_from_root carries it over to USD's muted set. That set is shared by the whole
 * process, so the tests remove by hand the entries they leave in it.
 */
#include "pipeline/stage_cache/layer_muting.hpp"

#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::SceneFolder;
using test::usda;

// The "<absent>" marker tells a missing entry from one that holds empty text.
std::string persisted(const usd::SdfLayerHandle& layer) {
    const usd::VtDictionary data = layer->GetCustomLayerData();
    const auto found = data.find("tovel:mutedLayers");
    return found == data.end() ? "<absent>" : found->second.Get<std::string>();
}

TEST(PersistedMuting, SortedLinesEachEndingInALineFeed) {
    const auto layer = usd::SdfLayer::CreateAnonymous("root.usda");
    usd::VtDictionary data;
    data["other"] = usd::VtValue(std::string("kept"));
    layer->SetCustomLayerData(data);

    set_muted_layers_on_root(layer, {"b.usda", "a.usda"});
    EXPECT_EQ(persisted(layer), "a.usda\nb.usda\n");
    EXPECT_EQ(muted_layers_from_root(layer), (std::set<std::string>{"a.usda", "b.usda"}));
    // An empty set removes the entry altogether, and other custom data is left alone.
    set_muted_layers_on_root(layer, {});
    EXPECT_EQ(persisted(layer), "<absent>");
    EXPECT_EQ(layer->GetCustomLayerData().count("other"), 1u);

    // Reading is more lenient than writing: blank lines are skipped and the last line needs no
    // line feed.
    data["tovel:mutedLayers"] = usd::VtValue(std::string("\n\nx.usda\n\n\ny.usda"));
    layer->SetCustomLayerData(data);
    EXPECT_EQ(muted_layers_from_root(layer), (std::set<std::string>{"x.usda", "y.usda"}));
    // A value that is not a string reads as an empty list.
    data["tovel:mutedLayers"] = usd::VtValue(3);
    layer->SetCustomLayerData(data);
    EXPECT_TRUE(muted_layers_from_root(layer).empty());
    EXPECT_TRUE(muted_layers_from_root(usd::SdfLayerHandle()).empty());
}

TEST(ApplyMutedLayers, BringsTheProcessListInLineWithTheRoot) {
    SceneFolder folder;
    const std::string a = folder.write("a.usda", usda("", "def \"A\" {}\n"));
    const std::string b = folder.write("b.usda", usda("", "def \"B\" {}\n"));
    const std::string scene = folder.write("root.usda", usda("subLayers = [@a.usda@, @b.usda@]", ""));
    const auto root = usd::SdfLayer::FindOrOpen(scene);

    // Muting done earlier in the process for this scene does not carry over.
    // "a.usda" read against the working directory is some other layer, none
    // of this scene's: it is left as it is.
    usd::SdfLayer::AddToMutedLayers(a);
    usd::SdfLayer::AddToMutedLayers("a.usda");
    apply_muted_layers_from_root(scene);
    EXPECT_FALSE(usd::SdfLayer::IsMuted(a));
    EXPECT_TRUE(usd::SdfLayer::IsMuted("a.usda"));
    usd::SdfLayer::RemoveFromMutedLayers("a.usda");

    // The list's relative entries are the root's sublayers.
    const std::string stray = folder.path("not-a-sublayer.usda");
    // "b.usda" is resolved to the sublayer's full path before it is muted, which is why the bare
    // name is not muted below; the absolute entry is muted although no sublayer has that path.
    set_muted_layers_on_root(root, {"b.usda", stray});
    apply_muted_layers_from_root(scene);
    EXPECT_FALSE(usd::SdfLayer::IsMuted("b.usda"));
    EXPECT_TRUE(usd::SdfLayer::IsMuted(b));
    EXPECT_TRUE(usd::SdfLayer::IsMuted(stray));
    EXPECT_FALSE(usd::SdfLayer::IsMuted(a));

    set_muted_layers_on_root(root, {});
    apply_muted_layers_from_root(scene);
    EXPECT_FALSE(usd::SdfLayer::IsMuted(b));
    usd::SdfLayer::RemoveFromMutedLayers(stray);
}

// The overlay carries no list of its own; the one on edit.usda, its first sublayer, decides.
TEST(ApplyMutedLayers, AWorkspaceOverlayUsesTheListOfItsOperationRoot) {
    SceneFolder folder;
    const std::string lights = folder.write("scene/Layers/lights.usda", usda("", "def \"L\" {}\n"));
    folder.write("scene/Layers/edit.usda", usda("subLayers = [@lights.usda@]", ""));
    const auto edit = usd::SdfLayer::FindOrOpen(folder.path("scene/Layers/edit.usda"));
    // The list is never saved. Holding `edit` keeps the layer open, so the call below meets this
    // same layer with its unsaved list.
    set_muted_layers_on_root(edit, {"lights.usda"});
    // Four steps up from p/.derived/workspaces/w lead to the scene folder's root.
    const std::string overlay =
        folder.write("p/.derived/workspaces/w/root.usda", usda("subLayers = [@../../../../scene/Layers/edit.usda@]", ""));

    apply_muted_layers_from_root(overlay);
    EXPECT_TRUE(usd::SdfLayer::IsMuted(lights));
    set_muted_layers_on_root(edit, {});
    apply_muted_layers_from_root(overlay);
    EXPECT_FALSE(usd::SdfLayer::IsMuted(lights));
    usd::SdfLayer::RemoveFromMutedLayers("lights.usda");
}

}  // namespace
}  // namespace tovel
