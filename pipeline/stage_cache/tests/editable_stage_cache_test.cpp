/*
 * Exercises the cache that hands out one editable stage per scene, the per-scene locks, and the
 * helpers that reload, edit and save layers, mostly against scene files written through a
 * SceneFolder. Stages and locks are both looked up by the scene's path in normal form, so two
 * spellings of one path meet at the same entry. The cache sits behind free functions, not in an
 * object that a test owns, so checks ask about a particular scene's key or an upper bound on the
 * size, not an exact count. The later tests open a stage through the cache, then point its edit
 * target at a sublayer, write, and save.
 */
#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_cache/scoped_edit_target.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

namespace tovel {
namespace {

using test::SceneFolder;
using test::usda;

// Goes through editable_stage_cache_key, so a scene may be given in any spelling. It reads only
// the list of keys; asking through editable_stage_for_scene would itself open the scene and spoil
// the answer.
bool cached(const std::string& scene) {
    const std::vector<std::string> keys = editable_stage_cache_keys();
    return std::find(keys.begin(), keys.end(), editable_stage_cache_key(scene)) != keys.end();
}

TEST(EditableStageCacheKey, SpellingsOfOneFileShareAKey) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string path;
        std::string key;
    };
    // The key comes from the text of the path. An empty path stays empty instead of turning into
    // the working directory, "/p/q/.." keeps the slash that normalising leaves ("/p/"), and names
    // that merely begin with dots, such as "..r.usda", are not parent steps.
    const Case cases[] = {
        {"", ""},
        {"scenes/a.usda", cwd + "/scenes/a.usda"},
        {"scenes/./x/../a.usda", cwd + "/scenes/a.usda"},
        {cwd + "/scenes//a.usda", cwd + "/scenes/a.usda"},
        {"/p/q/../r.usda", "/p/r.usda"},
        {"/p/q/r.usda", "/p/q/r.usda"},
        {"/p/./r.usda", "/p/r.usda"},
        {"/p/q/..", "/p/"},
        {"/p/q/", "/p/q/"},
        {"/p/.hidden/..r.usda", "/p/.hidden/..r.usda"},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(editable_stage_cache_key(c.path), c.key) << c.path;
}

TEST(EditableStageCache, SpellingsShareOneStageAndLinksDoNot) {
    SceneFolder folder;
    const std::string scene = folder.write("scenes/a.usda", usda("", "def Xform \"World\" {}\n"));
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    ASSERT_TRUE(stage);
    // Folder x is never created, so this spelling only works because the path is normalised as
    // text before the file is opened.
    EXPECT_EQ(editable_stage_for_scene(folder.path("scenes/./x/../a.usda")), stage);
    std::filesystem::create_symlink(scene, folder.path("link.usda"));
    const usd::UsdStageRefPtr linked = editable_stage_for_scene(folder.path("link.usda"));
    ASSERT_TRUE(linked);
    // The link leads to the same file but has a key of its own, so edits made on one stage's entry
    // are not found by looking up the other path.
    EXPECT_NE(linked, stage);
    EXPECT_TRUE(cached(folder.path("link.usda")));
}

// A failed open returns null and leaves no key behind, so the scene opens as soon as its file
// appears, with no invalidation in between.
TEST(EditableStageCache, AMissingSceneIsNotCachedUntilItExists) {
    SceneFolder folder;
    const std::string scene = folder.path("later.usda");
    EXPECT_FALSE(editable_stage_for_scene(scene));
    EXPECT_FALSE(cached(scene));
    EXPECT_FALSE(editable_stage_for_scene(""));
    folder.write("later.usda", usda("", "def Xform \"World\" {}\n"));
    EXPECT_TRUE(editable_stage_for_scene(scene));
    EXPECT_TRUE(cached(scene));
}

TEST(EditableStageCache, InvalidationComposesANewStageAndTheOldOneLivesOn) {
    SceneFolder folder;
    const std::string scene = folder.write("a.usda", usda("", "def Xform \"World\" {}\n"));
    const usd::UsdStageRefPtr old_stage = editable_stage_for_scene(scene);
    invalidate_editable_stage_cache(scene);
    EXPECT_FALSE(cached(scene));
    const usd::UsdStageRefPtr new_stage = editable_stage_for_scene(scene);
    // old_stage is still held here, so the new stage cannot reuse its address and the pointers
    // differ only if a new stage was really made.
    EXPECT_NE(old_stage, new_stage);
    EXPECT_TRUE(old_stage->GetPrimAtPath(usd::SdfPath("/World")).IsValid());
}

TEST(EditableStageCache, EvictsTheLeastRecentlyUsedScene) {
    SceneFolder folder;
    std::vector<std::string> scenes;
    // Seventeen scenes are one more than the sixteen opened in the next loop, enough to push out
    // exactly one of them.
    for (int i = 0; i < 17; ++i) {
        scenes.push_back(folder.write("s" + std::to_string(i) + ".usda", usda("", "def Xform \"World\" {}\n")));
    }
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(editable_stage_for_scene(scenes[i]));
    // Touching the first makes the second the least recently used.
    ASSERT_TRUE(editable_stage_for_scene(scenes[0]));
    // From oldest to newest the cache now holds s1, s2 ... s15, s0, so opening s16 drops s1 and
    // keeps s0.
    ASSERT_TRUE(editable_stage_for_scene(scenes[16]));
    EXPECT_TRUE(cached(scenes[0]));
    EXPECT_FALSE(cached(scenes[1]));
    EXPECT_LE(editable_stage_cache_keys().size(), kEditableStageCacheCapacity);
    // And without the touch, opening one more evicts the oldest.
    ASSERT_TRUE(editable_stage_for_scene(scenes[1]));
    // After s1 was dropped the oldest was s2, so bringing s1 back costs s2 its place.
    EXPECT_FALSE(cached(scenes[2]));
}

TEST(SceneLock, TryingTakesItWhenFreeOrHeldHereAndNeverWaits) {
    const std::string scene = "/p/try-lock/scene.usda";
    {
        // Held in an inner scope so that it is released before the holder thread starts. Otherwise
        // that thread would wait in scene_lock, never signal `held`, and the test would hang.
        const auto first = try_scene_lock(scene);
        EXPECT_TRUE(first.owns_lock());
        // Held by this thread already: taken again, as scene_lock would be.
        EXPECT_TRUE(try_scene_lock("/p/try-lock/./scene.usda").owns_lock());
        EXPECT_TRUE(try_scene_lock("/p/try-lock/other.usda").owns_lock());
    }
    std::promise<void> held;
    std::promise<void> release;
    // The two promises fix the order: `held` tells the main thread that the lock is taken, and
    // `release` keeps it taken until the main thread has tried.
    std::thread holder([&] {
        const auto lock = scene_lock(scene);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Checks between starting the thread and joining it must not be fatal ones: an early return
    // would destroy a joinable std::thread, which terminates the process.
    EXPECT_FALSE(try_scene_lock(scene).owns_lock());
    EXPECT_TRUE(try_scene_lock("/p/try-lock/other.usda").owns_lock());
    release.set_value();
    holder.join();
    // The holder's lock ends with its lambda, so after the join it is certainly free.
    EXPECT_TRUE(try_scene_lock(scene).owns_lock());
}

TEST(SceneDirectory, IsTheNormalParentOfTheAbsolutePath) {
    const std::string cwd = std::filesystem::current_path().string();
    // The result has no trailing slash, and the step through x is removed as text.
    EXPECT_EQ(scene_directory("scenes/./x/../a.usda"), cwd + "/scenes");
    EXPECT_EQ(scene_directory("/p/q/a.usda"), "/p/q");
}

TEST(ReloadLayersUnder, ReloadsCleanLayersInsideTheFolderOnly) {
    SceneFolder folder;
    const std::string a = folder.write("proj/a.usda", usda("", "def \"A\" {}\n"));
    const std::string b = folder.write("proj/sub/b.usda", usda("", "def \"B\" {}\n"));
    // "projX" begins with the same letters as "proj", so this layer catches a folder test that
    // compares plain string prefixes instead of whole path components.
    const std::string c = folder.write("projX/c.usda", usda("", "def \"C\" {}\n"));
    const std::string d = folder.write("proj/d.usda", usda("", "def \"D\" {}\n"));
    // These references keep the layers open; a layer that nobody holds is closed, and there would
    // be nothing left to reload.
    const auto la = usd::SdfLayer::FindOrOpen(a);
    const auto lb = usd::SdfLayer::FindOrOpen(b);
    const auto lc = usd::SdfLayer::FindOrOpen(c);
    const auto ld = usd::SdfLayer::FindOrOpen(d);
    ASSERT_TRUE(la && lb && lc && ld);
    // An unsaved edit makes this layer dirty, and reloading it would throw the edit away.
    ld->SetDocumentation("unsaved");
    folder.write("proj/a.usda", usda("", "def \"A2\" {}\n"));
    folder.write("proj/sub/b.usda", usda("", "def \"B2\" {}\n"));
    folder.write("projX/c.usda", usda("", "def \"C2\" {}\n"));
    folder.write("proj/d.usda", usda("", "def \"D2\" {}\n"));

    // Two of the four: a and b. c lies outside the folder and d has unsaved changes, so both keep
    // their old prims although their files changed.
    EXPECT_EQ(reload_layers_under(folder.root() / "proj"), 2u);
    EXPECT_TRUE(la->GetPrimAtPath(usd::SdfPath("/A2")));
    EXPECT_TRUE(lb->GetPrimAtPath(usd::SdfPath("/B2")));
    EXPECT_TRUE(lc->GetPrimAtPath(usd::SdfPath("/C")));
    EXPECT_TRUE(ld->GetPrimAtPath(usd::SdfPath("/D")));
    EXPECT_EQ(ld->GetDocumentation(), "unsaved");
}

TEST(ScopedEditTarget, PointsAtTheNamedLayerAndRestoresOnEveryExit) {
    SceneFolder folder;
    folder.write("layers/edit.usda", usda("", ""));
    const std::string scene = folder.write("root.usda", usda("subLayers = [@layers/edit.usda@]", "def \"World\" {}\n"));
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    ASSERT_TRUE(stage);
    const usd::UsdEditTarget before = stage->GetEditTarget();
    {
        // The relative name is taken from the root layer's folder, not from the working directory.
        ScopedEditTarget scope(stage, "layers/edit.usda");
        ASSERT_TRUE(scope.layer);
        EXPECT_EQ(scope.layer->GetRealPath(), folder.path("layers/edit.usda"));
        EXPECT_EQ(stage->GetEditTarget().GetLayer(), scope.layer);
    }
    EXPECT_EQ(stage->GetEditTarget(), before);
    // Leaving by an exception must restore the target too. The inner EXPECT_NE proves that the
    // target had moved, so the check afterwards is not met by a scope that did nothing.
    EXPECT_THROW(
        {
            ScopedEditTarget scope(stage, folder.path("layers/edit.usda"));
            EXPECT_NE(stage->GetEditTarget(), before);
            throw std::runtime_error("operation failed");
        },
        std::runtime_error);
    EXPECT_EQ(stage->GetEditTarget(), before);
    {
        // An unknown name is no error: the scope falls back to the root layer, so writes made
        // under it land there.
        ScopedEditTarget scope(stage, "nowhere.usda");
        EXPECT_EQ(scope.layer, stage->GetRootLayer());
        EXPECT_EQ(stage->GetEditTarget(), before);
    }
    // With no stage the scope holds no layer, and its destructor must cope with that when the test
    // ends.
    ScopedEditTarget inert(nullptr, "");
    EXPECT_FALSE(inert.layer);
}

TEST(AttributeWrites, ExistingAttributesAndWeakerValuesAreKept) {
    SceneFolder folder;
    folder.write("weak.usda", usda("", "over \"World\" {\n    float tovel:weak = 2\n}\n"));
    folder.write("edit.usda", usda("", ""));
    // Strength runs root, edit, weak. A value written to edit.usda would therefore hide the one in
    // weak.usda.
    const std::string scene = folder.write(
        "root.usda", usda("subLayers = [@edit.usda@, @weak.usda@]", "def \"World\" {\n    int tovel:count = 3\n}\n"));
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    ASSERT_TRUE(stage);
    ScopedEditTarget scope(stage, "edit.usda");
    const usd::UsdPrim world = stage->GetPrimAtPath(usd::SdfPath("/World"));

    // The type asked for matters only when the attribute is created; this one exists as an int and
    // stays so.
    const usd::UsdAttribute count = get_or_create_attr(world, usd::TfToken("tovel:count"), usd::SdfValueTypeNames::Float);
    EXPECT_EQ(count.GetTypeName(), usd::SdfValueTypeNames::Int);

    // True means that the attribute has a value, not that one was written. Writing 9 into the
    // stronger edit layer would have hidden the weaker 2.
    EXPECT_TRUE(set_attr_if_missing(world, usd::TfToken("tovel:weak"), usd::SdfValueTypeNames::Float, usd::VtValue(9.0f)));
    float weak = 0.0f;
    ASSERT_TRUE(world.GetAttribute(usd::TfToken("tovel:weak")).Get(&weak));
    EXPECT_EQ(weak, 2.0f);

    EXPECT_TRUE(set_attr_if_missing(world, usd::TfToken("tovel:fresh"), usd::SdfValueTypeNames::Float, usd::VtValue(5.0f)));
    // Nothing held a value for this one, so it is written, and into the scope's layer instead of
    // the root.
    EXPECT_TRUE(scope.layer->GetAttributeAtPath(usd::SdfPath("/World.tovel:fresh")));
    float fresh = 0.0f;
    ASSERT_TRUE(world.GetAttribute(usd::TfToken("tovel:fresh")).Get(&fresh));
    EXPECT_EQ(fresh, 5.0f);
}

TEST(SaveLayerOrRoot, FallsBackToTheRootAndHonoursTheFailureSeam) {
    SceneFolder folder;
    const std::string scene = folder.write("root.usda", usda("", "def \"World\" {}\n"));
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    ASSERT_TRUE(stage);
    stage->GetRootLayer()->SetDocumentation("saved through the root");
    // A null layer handle selects the stage's root layer.
    EXPECT_TRUE(save_layer_or_root(stage, usd::SdfLayerHandle()));
    EXPECT_NE(folder.read("root.usda").find("saved through the root"), std::string::npos);
    EXPECT_FALSE(save_layer_or_root(nullptr, usd::SdfLayerHandle()));

    stage->GetRootLayer()->SetDocumentation("never written");
    // The predicate captures `scene` by reference and stays installed until replaced, so it must
    // be cleared before this test returns.
    set_layer_save_failure_for_testing([&](const std::string& identifier) { return identifier == scene; });
    EXPECT_FALSE(save_layer_or_root(stage, stage->GetRootLayer()));
    set_layer_save_failure_for_testing({});
    EXPECT_EQ(folder.read("root.usda").find("never written"), std::string::npos);
    // A failed save leaves the layer dirty, so the edit is still there for a later save.
    EXPECT_TRUE(stage->GetRootLayer()->IsDirty());
}

}  // namespace
}  // namespace tovel
