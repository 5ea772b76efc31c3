#pragma once

// A small scene for the authoring tests: a root layer holding "/World" with
// the entity "/World/HelloBox" (a Cube) and an empty edit sublayer
// Layers/edit.usda, in a folder of its own. `snapshot` captures everything
// an operation may touch (every layer's text in memory, every file's bytes,
// the muted list), so a failed operation can be checked to have changed
// nothing at all.

#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"
#include "pipeline/stage_store/tests/operation_builders.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tovel::test {

struct SceneSnapshot {
    std::map<std::string, std::string> layer_texts;  // identifier -> text, every loaded layer of the folder
    std::map<std::string, std::string> files;        // relative path -> bytes
    std::set<std::string> muted;
    bool operator==(const SceneSnapshot&) const = default;
};

// gtest prints this instead of the raw bytes: what differs from `before`.
inline std::string snapshot_difference(const SceneSnapshot& now, const SceneSnapshot& before) {
    std::string out;
    // A layer that is loaded on one side only is no change: loading is not
    // content. Files that come or go are.
    const auto compare = [&out](const char* what, const std::map<std::string, std::string>& a,
                                const std::map<std::string, std::string>& b, bool presence) {
        for (const auto& [key, text] : a) {
            const auto found = b.find(key);
            if (found == b.end()) {
                if (presence) out += std::string(what) + " added: " + key + "\n";
            }
            else if (found->second != text) out += std::string(what) + " changed: " + key + "\n--- now\n" + text + "\n--- before\n" + found->second + "\n";
        }
        for (const auto& [key, text] : b) {
            if (presence && !a.contains(key)) out += std::string(what) + " removed: " + key + "\n";
        }
    };
    compare("layer", now.layer_texts, before.layer_texts, false);
    compare("file", now.files, before.files, true);
    if (now.muted != before.muted) out += "muted list changed\n";
    return out;
}
// Every file below the folder, the text of each one loaded as a layer, and
// the process-wide muted list.
inline SceneSnapshot folder_snapshot(const SceneFolder& folder) {
    SceneSnapshot shot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.root())) {
        if (!entry.is_regular_file()) continue;
        // An edit log's header stamps the layer file, which a rolled-back
        // save rewrites with the same text; what the log holds is checked
        // through the layer it replays into.
        if (entry.path().filename().string().ends_with(".edits")) continue;
        const std::string relative = entry.path().lexically_relative(folder.root()).string();
        shot.files[relative] = folder.read(relative);
        if (const usd::SdfLayerRefPtr layer = usd::SdfLayer::Find(entry.path().string())) {
            shot.layer_texts[relative] = layer->ExportToString();
        }
    }
    shot.muted = usd::SdfLayer::GetMutedLayers();
    return shot;
}

inline void PrintTo(const SceneSnapshot& shot, std::ostream* out) { *out << shot.layer_texts.size() << " layers, " << shot.files.size() << " files"; }

class AuthoringTest : public ::testing::Test {
protected:
    static constexpr const char* kRootBody = R"(def Xform "World"
{
    def Cube "HelloBox"
    {
        bool tovel:entity = 1
    }
    def Sphere "Ball"
    {
    }
    def Cylinder "Can"
    {
    }
    def Xform "Group"
    {
    }
}
)";

    void SetUp() override {
        folder.write("Layers/edit.usda", usda("", ""));
        scene = folder.write("scene.usda", usda("subLayers = [@Layers/edit.usda@]", kRootBody));
        edit_layer = folder.path("Layers/edit.usda");
        stage = editable_stage_for_scene(scene);
        ASSERT_TRUE(stage);
    }
    void TearDown() override { set_layer_save_failure_for_testing({}); }

    SceneSnapshot snapshot() const { return folder_snapshot(folder); }
    // The edit layer's file holds `body` (prims after the header), and the
    // layer is read again from it.
    void replace_edit_layer(const std::string& body) {
        folder.write("Layers/edit.usda", usda("", body));
        usd::SdfLayer::FindOrOpen(edit_layer)->Reload(true);
    }
    // Saves of the layer whose real path ends with `suffix` fail.
    void fail_saves_of(const std::string& suffix) {
        set_layer_save_failure_for_testing([suffix](const std::string& identifier) { return identifier.ends_with(suffix); });
    }
    usd::UsdStageRefPtr current_stage() const { return editable_stage_for_scene(scene); }
    usd::UsdPrim prim(const std::string& path) const { return current_stage()->GetPrimAtPath(usd::SdfPath(path)); }
    template <class T>
    T value(const std::string& prim_path, const std::string& attribute) const {
        T out{};
        const usd::UsdAttribute attr = prim(prim_path).GetAttribute(usd::TfToken(attribute));
        EXPECT_TRUE(attr.Get(&out)) << prim_path << "." << attribute;
        return out;
    }
    // A file as a reader outside the store meets it: the logged edits are
    // flushed first.
    std::string saved(const std::string& relative) const {
        EXPECT_TRUE(UsdStageStore().flush_edits(scene));
        return folder.read(relative);
    }

    SceneFolder folder;
    std::string scene;
    std::string edit_layer;
    usd::UsdStageRefPtr stage;
};

}  // namespace tovel::test
