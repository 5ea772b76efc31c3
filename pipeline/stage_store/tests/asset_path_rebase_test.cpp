#include "pipeline/stage_store/asset_path_rebase.hpp"

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/vt/array.hpp"
#include "libs/usd/vt/dictionary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tovel {
namespace {

using usd::SdfAssetPath;
using usd::SdfPath;
using usd::TfToken;

// A file named from a folder, whatever form each side is given in: steps up
// and "." are read as written, and a side given relative is read from the
// working folder, as the file system reads it.
TEST(RelativeToFolder, EitherSideMayBeRelativeOrHoldSteps) {
    namespace fs = std::filesystem;
    const fs::path here = fs::current_path();
    const struct {
        fs::path file;
        fs::path base;
        std::optional<std::string> named;
    } cases[] = {
        {"/p/Scenes/Textures/a.png", "/p/Scenes/Layers", "../Textures/a.png"},
        {"/p/a/../b/./x.png", "/p/c/", "../b/x.png"},
        {"/p/Scenes/a.png", "/p/Scenes", "a.png"},
        {"x/y.png", here / "x", "y.png"},
        {here / "x/y.png", "x", "y.png"},
        {"x/y", "../z", "../" + here.filename().string() + "/x/y"},
        {"../w/v.png", "x", "../../w/v.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relative_to_folder(c.file, c.base), c.named) << c.file << " from " << c.base;
    }
}

// The asset paths of content moved from a scene's folder into its layer
// folder and back: each still names the file it named, written the way it
// was (a leading "./" kept), and what no folder reads stays as written.
TEST(AssetPathRebase, PathsNameTheFilesTheyNamedFromTheNewFolder) {
    const struct {
        const char* authored;
        const char* down;  // written in /p/Scenes, read from /p/Scenes/Layers
        const char* up;    // written in /p/Scenes/Layers, read from /p/Scenes
    } cases[] = {
        {"./a.usda", "../a.usda", "./Layers/a.usda"},
        {"../Textures/c.png", "../../Textures/c.png", "Textures/c.png"},
        {"plain.usda", "../plain.usda", "Layers/plain.usda"},
        {"./pack.usdz[tex/c.png]", "../pack.usdz[tex/c.png]", "./Layers/pack.usdz[tex/c.png]"},
        // Inside a package the path is the package's: it is not read from a folder.
        {"./kit.usdz[parts/../c.png]", "../kit.usdz[parts/../c.png]", "./Layers/kit.usdz[parts/../c.png]"},
        {"tex[1].png", "../tex[1].png", "Layers/tex[1].png"},
        {"vorn://assets/crate", "vorn://assets/crate", "vorn://assets/crate"},
        {"/abs/c.png", "/abs/c.png", "/abs/c.png"},
        {"", "", ""},
    };
    const auto moved = [](const std::string& authored, const char* from, const char* to) {
        const usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous("moved.usda");
        const SdfPath attribute("/P.file");
        layer->CreateSpec(SdfPath("/P"), usd::SdfSpecType::Prim);
        layer->CreateSpec(attribute, usd::SdfSpecType::Attribute);
        layer->SetField(attribute, usd::SdfFieldKeys().Default, usd::VtValue(SdfAssetPath(authored)));
        rebase_asset_paths(layer, from, to);
        return layer->GetFieldAs<SdfAssetPath>(attribute, usd::SdfFieldKeys().Default).GetAssetPath();
    };
    for (const auto& c : cases) {
        EXPECT_EQ(moved(c.authored, "/p/Scenes", "/p/Scenes/Layers"), c.down) << c.authored;
        EXPECT_EQ(moved(c.authored, "/p/Scenes/Layers", "/p/Scenes"), c.up) << c.authored;
        EXPECT_EQ(moved(c.authored, "/p/Scenes", "/p/Scenes"), c.authored) << c.authored;
    }
}

// Every place a layer holds asset paths: arrays, samples, value clips'
// dictionaries, references, payloads and sublayers.
TEST(AssetPathRebase, EveryPlaceALayerHoldsAssetPathsIsRewritten) {
    const usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous("moved.usda");
    ASSERT_TRUE(layer->ImportFromString(R"(#usda 1.0
(
    subLayers = [@./lights.usda@]
)
def Xform "P" (
    clips = {
        dictionary default = {
            asset[] assetPaths = [@./clip.usda@]
            asset manifestAssetPath = @./manifest.usda@
        }
    }
    prepend references = @./rock.usda@</Rock>
    prepend payload = @./heavy.usda@
) {
    asset[] files = [@./a.png@, @./b.png@]
    asset shown.timeSamples = { 0: @./a.png@, 1: @./b.png@ }
}
)"));
    rebase_asset_paths(layer, "/p/Scenes", "/p/Scenes/Layers");
    const std::string text = layer->ExportToString();
    for (const char* path : {"@../lights.usda@", "@../clip.usda@", "@../manifest.usda@", "@../rock.usda@</Rock>",
                             "@../heavy.usda@", "@../a.png@", "@../b.png@"}) {
        EXPECT_NE(text.find(path), std::string::npos) << path << " not in\n" << text;
    }
    EXPECT_EQ(text.find("@./"), std::string::npos) << text;
}

}  // namespace
}  // namespace tovel
