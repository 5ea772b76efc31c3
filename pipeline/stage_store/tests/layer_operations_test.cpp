/*
 * Runs the store's layer operations on small scenes written into a test folder and checks what
 * they leave behind: the root's sublayer list, the composed values, the files' texts and the stage
 * itself. A test builds an operation, applies it through the store and reads the result back from
 * the cached stage or from disk. Refused operations and ones whose save is made to fail are
 * checked with a snapshot of the folder taken before, which must still match afterwards. Two
 * things are shared by the whole process, USD's muted list and the save failure hook, so the
 * fixture puts both back after each test.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "pipeline/stage_cache/layer_edit_logs.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_store/layer_files.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tovel {
namespace {

using Kind = LayerOperation::Kind;

// Arguments left out stay empty or false, so a call names just what its kind needs. The contents
// of an Import are no parameter; the tests set them on the returned operation.
LayerOperation layer_op(Kind kind, std::string identifier = {}, std::string name = {}, std::string direction = {},
                        bool muted = false, bool move_root = false) {
    LayerOperation operation;
    operation.kind = kind;
    operation.identifier = std::move(identifier);
    operation.name = std::move(name);
    operation.direction = std::move(direction);
    operation.muted = muted;
    operation.move_root_content_to_base_layer = move_root;
    return operation;
}

// The shared scene is a root over a, b and c, strongest first. Layer a says x = 1, b says x = 2
// and y = 3, and c is empty, so x reads 1 with everything on and 2 once a is muted.
class LayerOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The layers hold overs and the root alone defines World and Box, so the prims stay
        // defined whichever layer is muted, moved or cleared.
        folder.write("Layers/a.usda", test::usda("", "over \"World\" {\n    over \"Box\" {\n        int x = 1\n    }\n}\n"));
        folder.write("Layers/b.usda",
                     test::usda("", "over \"World\" {\n    over \"Box\" {\n        int x = 2\n        int y = 3\n    }\n}\n"));
        folder.write("Layers/c.usda", test::usda("", ""));
        scene = folder.write("scene.usda", test::usda("subLayers = [@Layers/a.usda@, @Layers/b.usda@, @Layers/c.usda@]",
                                                      "def Xform \"World\" {\n    def Cube \"Box\" {}\n}\n"));
    }
    // The hook is emptied here as well as in the tests, because a failed ASSERT returns early and
    // would leave saves failing for the next test.
    void TearDown() override {
        set_layer_save_failure_for_testing({});
        // The muted list is the process's: a mute left behind would mute a
        // layer of the next test's stack.
        for (const std::string& muted : usd::SdfLayer::GetMutedLayers()) {
            // What was muted before the test began is left alone; just the additions are undone.
            if (!muted_at_start_.contains(muted)) usd::SdfLayer::RemoveFromMutedLayers(muted);
        }
    }

    // Strongest first, with the paths as the root lists them. This reads the layer in memory;
    // tests that care about the saved list read the file as well.
    std::vector<std::string> sublayers() { return usd::SdfLayer::FindOrOpen(scene)->GetSubLayerPaths(); }
    bool apply(const LayerOperation& operation) { return store.apply_layer_operation(scene, operation); }
    // Get leaves its output untouched when the attribute has no value, so -1 means that nothing
    // composes there. No layer in these tests authors -1.
    int composed(const char* attribute) {
        int out = -1;
        // The stage is asked for anew on each call and not kept in the fixture, since an operation
        // may have replaced the cached one.
        editable_stage_for_scene(scene)->GetPrimAtPath(usd::SdfPath("/World/Box")).GetAttribute(usd::TfToken(attribute)).Get(&out);
        return out;
    }
    test::SceneSnapshot snapshot() const { return test::folder_snapshot(folder); }
    // The file /World/Box's texture resolves to on the scene's stage.
    static std::string box_texture(const std::string& scene_path) {
        // The resolved path stays empty when the attribute has no value. Callers therefore assert
        // that the first reading is not empty, or two failed readings would compare as equal.
        usd::SdfAssetPath out;
        const usd::UsdPrim box = editable_stage_for_scene(scene_path)->GetPrimAtPath(usd::SdfPath("/World/Box"));
        box.GetAttribute(usd::TfToken("tovel:texture")).Get(&out);
        return out.GetResolvedPath();
    }

    test::SceneFolder folder;
    std::string scene;
    const UsdStageStore store{};
    // Set when the fixture is constructed, which is before SetUp and the test body run, so it
    // holds the state from before the test.
    const std::set<std::string> muted_at_start_ = usd::SdfLayer::GetMutedLayers();
};

TEST(SanitizeLayerStem, FileStemsFromDisplayNames) {
    // The space and the exclamation mark each become an underscore, giving "My_Layer_". Leading
    // underscores and dashes are dropped while trailing ones stay, so "-a-b_" gives "a-b_". A name
    // with nothing left, such as "***", falls back to "Layer", and "../up" loses the part that
    // climbs out of the folder.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Layer"}, {"My Layer!", "My_Layer_"}, {"__x", "x"}, {"***", "Layer"}, {"-a-b_", "a-b_"}, {"../up", "up"}};
    for (const auto& [name, stem] : cases) EXPECT_EQ(sanitize_layer_stem(name), stem) << name;
}

// A taken file name is not reused: the second "New Layer" becomes New_Layer_2.usda beside
// New_Layer.usda, and the empty name becomes Layer.usda.
TEST_F(LayerOperationsTest, AddingTwiceByOneNameGivesTheSecondFileASuffix) {
    ASSERT_TRUE(apply(layer_op(Kind::Add, {}, "New Layer")));
    ASSERT_TRUE(apply(layer_op(Kind::Add, {}, "New Layer")));
    ASSERT_TRUE(apply(layer_op(Kind::Add, {}, "")));
    // Each new layer goes in at the top as the strongest sublayer, so the list reads from the last
    // one added to the first, with the starting three below.
    EXPECT_EQ(sublayers(), (std::vector<std::string>{"Layers/Layer.usda", "Layers/New_Layer_2.usda", "Layers/New_Layer.usda",
                                                     "Layers/a.usda", "Layers/b.usda", "Layers/c.usda"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path("Layers/New_Layer_2.usda")));
    // The list above came from memory; this shows that the root's file was saved too.
    EXPECT_NE(folder.read("scene.usda").find("Layers/New_Layer_2.usda"), std::string::npos);
}

// A flat scene keeps its prims in the root, which is stronger than its sublayers and would hide
// their edits. Adding a layer must first move that content down into base.usda, and this happens
// just when the operation allows it.
TEST_F(LayerOperationsTest, RootContentMovesToABaseLayerOnlyWhenAllowed) {
    // The content does not matter; the file has to exist so that the texture path resolves to
    // something.
    folder.write("flat/Textures/moss.png", "png");
    // The root's rate of 48 differs from USD's default of 24, and the texture path is relative to
    // the root's folder. Both would change their meaning if the content were moved to
    // Layers/base.usda as it stands.
    const std::string flat =
        folder.write("flat/flat.usda", test::usda("defaultPrim = \"World\"\n    timeCodesPerSecond = 48",
                                                  "def Xform \"World\" {\n    def Cube \"Box\" {\n"
                                                  "        asset tovel:texture = @./Textures/moss.png@\n"
                                                  "        double t.timeSamples = { 0: 0, 10: 10 }\n    }\n}\n"));
    const std::string moss = box_texture(flat);
    ASSERT_FALSE(moss.empty());
    // Halfway between the samples 0 at time 0 and 10 at time 10, linear interpolation gives 5. The
    // result is -1 if the attribute has no value.
    const auto t_at_5 = [&flat] {
        double out = -1;
        editable_stage_for_scene(flat)->GetPrimAtPath(usd::SdfPath("/World/Box")).GetAttribute(usd::TfToken("t")).Get(
            &out, usd::UsdTimeCode(5));
        return out;
    };
    ASSERT_EQ(t_at_5(), 5);
    const test::SceneSnapshot before = snapshot();
    // Without leave to move the root's content the add is refused, nothing is written, and the
    // scene still reports that it needs its layer stack set up.
    EXPECT_FALSE(store.apply_layer_operation(flat, layer_op(Kind::Add, {}, "Edit")));
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
    EXPECT_TRUE(store.requires_layer_stack_initialization(flat));

    ASSERT_TRUE(store.apply_layer_operation(flat, layer_op(Kind::Add, {}, "Edit", {}, false, true)));
    const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(flat);
    // The new layer stands above the base, so that what is written into it wins over the moved
    // content.
    EXPECT_EQ(root->GetSubLayerPaths(), (std::vector<std::string>{"Layers/Edit.usda", "Layers/base.usda"}));
    EXPECT_TRUE(root->GetRootPrims().empty());
    const usd::SdfLayerRefPtr base = usd::SdfLayer::FindOrOpen(folder.path("flat/Layers/base.usda"));
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->GetPrimAtPath(usd::SdfPath("/World/Box")));
    // Layer metadata goes along with the prims: the base names the same default prim as the root
    // did.
    EXPECT_EQ(base->GetDefaultPrim().GetString(), "World");
    EXPECT_TRUE(editable_stage_for_scene(flat)->GetPrimAtPath(usd::SdfPath("/World/Box")));
    EXPECT_FALSE(store.requires_layer_stack_initialization(flat));
    // Read from the layer folder, the moved content still names the same
    // file, and at the root's rate its samples stand at the same times.
    EXPECT_EQ(box_texture(flat), moss) << folder.read("flat/Layers/base.usda");
    // With its rate lost, the base would be read at 24 under a root of 48 and its times would
    // stretch by two: the sample at 10 would stand at 20, and time 5 would read 2.5.
    EXPECT_EQ(t_at_5(), 5) << folder.read("flat/Layers/base.usda");

    // Here a base.usda is in the way already. The operation is refused even though moving is
    // allowed, and the root's sublayer list stays empty.
    const std::string again = folder.write("again/again.usda", test::usda("", "def Xform \"World\" {}\n"));
    folder.write("again/Layers/base.usda", test::usda("", ""));
    EXPECT_FALSE(store.apply_layer_operation(again, layer_op(Kind::Add, {}, "Edit", {}, false, true)));
    EXPECT_EQ(usd::SdfLayer::FindOrOpen(again)->GetSubLayerPaths().size(), 0u);
}

// The cases run one after another on the same scene, so an accepted move sets the order that the
// next case starts from.
TEST_F(LayerOperationsTest, MovesAndTheirRefusals) {
    // The order is the whole list expected after the case; for a refused move it is the list as it
    // stood before.
    struct Case {
        std::string identifier;
        std::string direction;
        bool accepted;
        std::vector<std::string> order;
    };
    const std::vector<std::string> start{"Layers/a.usda", "Layers/b.usda", "Layers/c.usda"};
    // The index is the place the layer ends up in: a moved to 2 gives b, c, a. Refused are the
    // place it already has, no digits, trailing letters, a negative number, 3 in a list of three,
    // a number too large to hold, a step past either end, "Up" with a capital and an unlisted
    // layer. A space and a plus sign before the digits are taken, and so is a full path as
    // identifier.
    const Case cases[] = {
        {"Layers/a.usda", "index:0", false, start},
        {"Layers/a.usda", "index:", false, start},
        {"Layers/a.usda", "index:1x", false, start},
        {"Layers/a.usda", "index:-1", false, start},
        {"Layers/a.usda", "index:3", false, start},
        {"Layers/a.usda", "index:99999999999999999999", false, start},
        {"Layers/a.usda", "up", false, start},
        {"Layers/c.usda", "down", false, start},
        {"Layers/a.usda", "Up", false, start},
        {"Layers/x.usda", "down", false, start},
        {"Layers/a.usda", "index: +2", true, {"Layers/b.usda", "Layers/c.usda", "Layers/a.usda"}},
        {folder.path("Layers/a.usda"), "up", true, {"Layers/b.usda", "Layers/a.usda", "Layers/c.usda"}},
        {"Layers/c.usda", "index:0", true, {"Layers/c.usda", "Layers/b.usda", "Layers/a.usda"}},
        {"Layers/b.usda", "down", true, {"Layers/c.usda", "Layers/a.usda", "Layers/b.usda"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply(layer_op(Kind::Move, c.identifier, {}, c.direction)), c.accepted) << c.identifier << " " << c.direction;
        EXPECT_EQ(sublayers(), c.order) << c.identifier << " " << c.direction;
    }
    // Making a layer active works for a layer of the stack and is refused for a name the stack
    // does not have.
    EXPECT_TRUE(apply(layer_op(Kind::SetActive, "Layers/a.usda")));
    EXPECT_FALSE(apply(layer_op(Kind::SetActive, "Layers/none.usda")));
    // Numbers cast to the kind that match no operation are refused, though the layer they name is
    // in the stack.
    EXPECT_FALSE(apply(layer_op(static_cast<Kind>(8), "Layers/a.usda")));
    EXPECT_FALSE(apply(layer_op(static_cast<Kind>(-1), "Layers/a.usda")));
}

// Muting is stored in the root under the layer's authored path and takes effect on the composed
// stage: with a muted, x falls through from a's 1 to b's 2.
TEST_F(LayerOperationsTest, MutingPersistsInTheRootAndIsRefusedWhenNothingChanges) {
    EXPECT_EQ(composed("x"), 1);
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/a.usda", {}, {}, true)));
    EXPECT_EQ(muted_layers_from_root(usd::SdfLayer::FindOrOpen(scene)).count("Layers/a.usda"), 1u);
    EXPECT_NE(folder.read("scene.usda").find("tovel:mutedLayers"), std::string::npos);
    EXPECT_EQ(composed("x"), 2);
    EXPECT_FALSE(store.is_edit_layer_enabled(scene, "Layers/a.usda"));
    // Taken after the first mute. Muting the same layer again changes nothing, so it is refused
    // and the folder stays as this snapshot has it.
    const test::SceneSnapshot muted = snapshot();
    EXPECT_FALSE(apply(layer_op(Kind::Mute, "Layers/a.usda", {}, {}, true)));
    EXPECT_EQ(test::snapshot_difference(snapshot(), muted), "");

    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/a.usda", {}, {}, false)));
    EXPECT_TRUE(muted_layers_from_root(usd::SdfLayer::FindOrOpen(scene)).empty());
    EXPECT_EQ(composed("x"), 1);
    EXPECT_TRUE(store.is_edit_layer_enabled(scene, "Layers/a.usda"));
}

// A sublayer named as authored ("Layers/a.usda") is muted as the root's: a
// layer of that relative name under the working directory (another
// project's, say) is neither muted nor emptied.
TEST_F(LayerOperationsTest, MutingByAnAuthoredPathLeavesTheWorkingDirectorysLayerAlone) {
    // A second folder with a layer at the same relative path. It holds a prim of its own, since a
    // muted layer shows no content and the loss of that prim would give the mistake away.
    test::SceneFolder elsewhere;
    elsewhere.write("Layers/a.usda", test::usda("", "def Xform \"Elsewhere\" {}\n"));
    std::error_code error;
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path(""));
    // Used as a scope guard. A shared_ptr runs its deleter even for a null pointer, so the working
    // directory comes back also when an ASSERT returns early. It is declared after the other
    // folder and so runs before that folder goes away, and the error_code form keeps the deleter
    // from throwing.
    const std::shared_ptr<void> back(nullptr, [&](void*) { std::filesystem::current_path(was, error); });
    // Held open for the whole test, so a mute that took the relative path against the working
    // directory would hit this very layer.
    const usd::SdfLayerRefPtr other = usd::SdfLayer::FindOrOpen(elsewhere.path("Layers/a.usda"));
    ASSERT_TRUE(other);
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "unmuted");
        ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/a.usda", {}, {}, muted)));
        EXPECT_EQ(composed("x"), muted ? 2 : 1);
        EXPECT_FALSE(other->IsMuted());
        EXPECT_TRUE(other->GetPrimAtPath(usd::SdfPath("/Elsewhere")));
    }
    // The scene's own muted list, applied afresh, does the same.
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/a.usda", {}, {}, true)));
    // This path starts from the list stored in the root and not from an operation, and has to
    // resolve the authored name against the root just the same.
    apply_muted_layers_from_root(scene);
    EXPECT_FALSE(other->IsMuted());
    EXPECT_TRUE(other->GetPrimAtPath(usd::SdfPath("/Elsewhere")));
}

// The root is stronger than its sublayers, so its x = 9 would go on hiding a's x = 1 after the
// unmute. Unmuting therefore takes out the root's values for what the layer authors and leaves the
// others: y stays 9 and goes on winning over b's 3.
TEST_F(LayerOperationsTest, UnmutingRemovesRootOpinionsTheLayerAuthors) {
    folder.write("scene.usda", test::usda("subLayers = [@Layers/a.usda@, @Layers/b.usda@]",
                                          "def Xform \"World\" {\n    def Cube \"Box\" {\n        int x = 9\n        int y = 9\n    }\n}\n"));
    // The file was rewritten beneath an open layer. The forced reload brings memory in line with
    // it, and dropping the cached stage makes the next use compose the new text.
    usd::SdfLayer::FindOrOpen(scene)->Reload(true);
    invalidate_editable_stage_cache(scene);
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/a.usda", {}, {}, true)));
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/a.usda", {}, {}, false)));
    EXPECT_EQ(composed("x"), 1);  // the root's x went
    EXPECT_EQ(composed("y"), 9);  // a does not author y
    EXPECT_EQ(folder.read("scene.usda").find("int x"), std::string::npos);
}

// The lowest layer has nothing beneath it to merge into, so c is refused. Merging a into b keeps
// a's x = 1 over b's 2, and b's y = 3, about which a says nothing.
TEST_F(LayerOperationsTest, MergeDownKeepsTheUpperOpinions) {
    EXPECT_FALSE(apply(layer_op(Kind::MergeDown, "Layers/c.usda")));
    ASSERT_TRUE(apply(layer_op(Kind::MergeDown, "Layers/a.usda")));
    EXPECT_EQ(sublayers(), (std::vector<std::string>{"Layers/b.usda", "Layers/c.usda"}));
    const usd::SdfLayerRefPtr b = usd::SdfLayer::OpenOrThrow(folder.path("Layers/b.usda"));
    const std::string text = folder.read("Layers/b.usda");
    EXPECT_NE(text.find("int x = 1"), std::string::npos);
    EXPECT_NE(text.find("int y = 3"), std::string::npos);
    EXPECT_EQ(composed("x"), 1);
    // The merge takes a out of the list but leaves its file on disk.
    EXPECT_TRUE(std::filesystem::exists(folder.path("Layers/a.usda")));

    // With c muted, b has a muted layer directly below it, and a merge into that is refused.
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/c.usda", {}, {}, true)));
    EXPECT_FALSE(apply(layer_op(Kind::MergeDown, "Layers/b.usda")));
}

// The merged layer composes as the two did: a prim the lower layer defines
// and the upper one only overrides stays defined, both layers' schemas stay
// applied, and what both layers' own sublayers say still counts.
TEST_F(LayerOperationsTest, MergeDownKeepsWhatTheLowerLayerDefines) {
    // The upper layer has just an over for the lamp. If its prim replaced the lower one's, the
    // lamp would lose its def and its Sphere type; if its schema list did, MaterialBindingAPI
    // would go.
    folder.write("Layers/a.usda", test::usda("subLayers = [@./e.usda@]", R"(over "World" {
    over "Lamp" (prepend apiSchemas = ["ShadowAPI"]) { int x = 1 }
}
)"));
    folder.write("Layers/b.usda", test::usda("subLayers = [@./d.usda@]", R"(over "World" {
    def Sphere "Lamp" (prepend apiSchemas = ["MaterialBindingAPI"]) {}
}
)"));
    // Layer d belongs to the lower layer and e to the upper one. Each brings an attribute of its
    // own, so the loss of either shows by name.
    folder.write("Layers/d.usda", test::usda("", "over \"World\" { over \"Lamp\" { int fromD = 4 } }\n"));
    folder.write("Layers/e.usda", test::usda("", "over \"World\" { over \"Lamp\" { int fromE = 5 } }\n"));
    const auto lamp = [this] { return editable_stage_for_scene(scene)->GetPrimAtPath(usd::SdfPath("/World/Lamp")); };
    // The upper layer's prepended schema comes before the lower one's. The order is checked before
    // the merge as well, so the expectation is what the two layers composed to.
    const usd::TfTokenVector schemas{usd::TfToken("ShadowAPI"), usd::TfToken("MaterialBindingAPI")};
    ASSERT_EQ(lamp().GetAppliedSchemas(), schemas);
    ASSERT_TRUE(apply(layer_op(Kind::MergeDown, "Layers/a.usda")));
    EXPECT_TRUE(lamp().IsDefined()) << folder.read("Layers/b.usda");
    EXPECT_EQ(lamp().GetTypeName(), usd::TfToken("Sphere"));
    EXPECT_EQ(lamp().GetAppliedSchemas(), schemas) << folder.read("Layers/b.usda");
    for (const char* from : {"fromD", "fromE"}) {
        int value = 0;
        EXPECT_TRUE(lamp().GetAttribute(usd::TfToken(from)).Get(&value))
            << from << "\n" << folder.read("Layers/b.usda");
    }
}

// A merge down writes the upper layer's opinions into the lower layer where
// they meet its own (new prims among many, a variant added to a set or a new
// set, samples over a default, children reordered, a prim overridden deep
// down): the scene composes as it did, the lower layer's file reads back as
// the layer holds it, and a merge whose save fails leaves the lower layer
// (with its unsaved edits), its file and the stage as they were.
TEST_F(LayerOperationsTest, AMergeDownKeepsTheSceneAndAFailedOneTakesItsWritesBack) {
    // Forty siblings, C0 to C39, give the merge a long list of children to insert into, reorder
    // and reach through.
    std::string children;
    for (int i = 0; i < 40; ++i) children += "        def Cube \"C" + std::to_string(i) + "\" { double size = 1 }\n";
    // The crate gives the cases something to meet: a value with both a default and samples, a
    // variant set with "red" selected, and a second variant that is not selected.
    const std::string lower_body = R"(def Xform "World" {
    def Xform "Crowd" {
)" + children + R"(    }
    def Xform "Crate" (
        prepend variantSets = "look"
        variants = { string look = "red" }
    ) {
        double weight = 2
        double weight.timeSamples = { 1: 2, 5: 3 }
        variantSet "look" = {
            "red" { double hue = 0 }
            "blue" { double hue = 240 }
        }
    }
}
)";
    // The weight cases show why copying fields is not enough. Across layers the upper default of 9
    // wins over the lower samples, but within one layer samples win over a default, so leaving the
    // lower samples in place would bring 2 and 3 back. Upper samples must likewise replace the
    // lower ones: with { 2: 8 } the lower times 1 and 5 may not stay.
    const struct {
        const char* what;
        std::string upper_body;
        const char* upper_metadata = "";
    } cases[] = {
        {"new prims among many", "over \"World\" { over \"Crowd\" { def Sphere \"New\" { double radius = 2 }\n"
                                 "def \"Other\" { def \"Deep\" {} } } }\n"},
        {"a value deep down", "over \"World\" { over \"Crowd\" { over \"C7\" { double size = 3 } } }\n"},
        {"a variant added and one changed",
         "over \"World\" { over \"Crate\" { variantSet \"look\" = { \"green\" { double hue = 120 }\n"
         "\"blue\" { double hue = 200 } } } }\n"},
        {"a new variant set", "over \"World\" { over \"Crate\" (prepend variantSets = \"size\"\n"
                              "variants = { string size = \"big\" }) { variantSet \"size\" = { \"big\" {\n"
                              "def \"Extra\" {} } } } }\n"},
        {"samples over a default", "over \"World\" { over \"Crate\" { double weight = 9 } }\n"},
        {"a default over samples", "over \"World\" { over \"Crate\" { double weight.timeSamples = { 2: 8 } } }\n"},
        {"children reordered", "over \"World\" { reorder nameChildren = [\"Crate\", \"Crowd\"]\n over \"Crowd\" {\n"
                               "reorder nameChildren = [\"C3\", \"C1\"] } }\n"},
        {"a selection and metadata",
         "over \"World\" (kind = \"group\") { over \"Crate\" (variants = { string look = \"blue\" }\n"
         "customData = { int tagged = 1 }) {} }\n"},
        {"a new root prim", "def Xform \"Fresh\" { def \"Inside\" { double a = 1 } }\n"},
        {"a property of another kind", "over \"World\" { over \"Crate\" { rel weight = </World> } }\n"},
        {"a variant of a new set holding a new prim",
         "over \"World\" { over \"Crowd\" { over \"C2\" (prepend variantSets = \"fit\") { variantSet \"fit\" = {\n"
         "\"tight\" { def \"Belt\" { double a = 1 } } } } } }\n"},
        {"a variant's property reached", "over \"World\" { over \"Crate\" { variantSet \"look\" = { \"red\" {\n"
                                         "double hue = 10\ndouble sat = 1 } } } }\n"},
        {"the upper layer's metadata and sublayer", "over \"World\" { double mass = 1 }\n",
         "subLayers = [@extra.usda@]\ncustomLayerData = { int merged = 1 }\ndefaultPrim = \"World\""},
    };
    // The whole composed scene as one text, so a difference anywhere in it shows. The false leaves
    // out the comment naming the source file.
    const auto flattened = [](const usd::UsdStageRefPtr& stage) {
        std::string text;
        EXPECT_TRUE(stage && stage->ExportToString(&text, false));
        return text;
    };
    int index = 0;
    for (const auto& c : cases) {
        // A folder per case, so that no layer opened or changed by one case is met by another.
        const std::string at = "wide" + std::to_string(index++) + "/";
        folder.write(at + "Layers/extra.usda", test::usda("", "over \"World\" { double extra = 1 }\n"));
        folder.write(at + "Layers/up.usda", test::usda(c.upper_metadata, c.upper_body));
        folder.write(at + "Layers/low.usda", test::usda("", lower_body));
        const std::string wide = folder.write(at + "scene.usda", test::usda("subLayers = [@Layers/up.usda@, @Layers/low.usda@]", ""));
        // Opened before the merge and held through the case, so the merge changes the layers of a
        // live stage.
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(wide);
        ASSERT_TRUE(stage) << c.what;
        const usd::SdfLayerRefPtr lower = usd::SdfLayer::FindOrOpen(folder.path(at + "Layers/low.usda"));
        ASSERT_TRUE(lower) << c.what;
        // An edit not saved yet, as a server's layers hold them between
        // saves: a failed merge must put the layer back as memory held it,
        // which reading its file again would not.
        lower->SetField(usd::SdfPath("/World/Crowd/C7.size"), usd::SdfFieldKeys().Default, usd::VtValue(5.0));
        // All three are taken after the unsaved edit. C7's size is then 5 in memory and still 1 in
        // the file, so the layer and its file have different texts to be put back to.
        const std::string composed_before = flattened(stage);
        const std::string lower_before = lower->ExportToString();
        const std::string file_before = folder.read(at + "Layers/low.usda");

        // Just the root's save fails. The lower layer could be saved, and still neither its memory
        // nor its file may keep the merge.
        set_layer_save_failure_for_testing([](const std::string& id) { return id.ends_with("scene.usda"); });
        EXPECT_FALSE(store.apply_layer_operation(wide, layer_op(Kind::MergeDown, "Layers/up.usda"))) << c.what;
        set_layer_save_failure_for_testing({});
        EXPECT_EQ(lower->ExportToString(), lower_before) << c.what;
        EXPECT_EQ(folder.read(at + "Layers/low.usda"), file_before) << c.what;
        EXPECT_EQ(flattened(editable_stage_for_scene(wide)), composed_before) << c.what;

        // The same operation succeeds once the hook is gone, which also shows that the failed try
        // left the stack fit for another.
        ASSERT_TRUE(store.apply_layer_operation(wide, layer_op(Kind::MergeDown, "Layers/up.usda"))) << c.what;
        EXPECT_EQ(flattened(editable_stage_for_scene(wide)), composed_before) << c.what << "\n" << lower->ExportToString();
        // A second stage, composed from nothing, must agree with the kept one that took the merge
        // as changes to its layers.
        EXPECT_EQ(flattened(usd::UsdStage::Open(wide)), composed_before) << c.what;
        // Opening the path would hand back the layer already in memory. Parsing the file's text
        // into an anonymous layer makes this a real comparison of the file with memory.
        const usd::SdfLayerRefPtr read_back = usd::SdfLayer::CreateAnonymous("read_back.usda");
        ASSERT_TRUE(read_back->ImportFromString(folder.read(at + "Layers/low.usda"))) << c.what;
        EXPECT_EQ(read_back->ExportToString(), lower->ExportToString()) << c.what;
    }
}

// Merged into a layer in another folder, the upper layer's paths still name
// the files they named.
TEST_F(LayerOperationsTest, AMergeDownIntoAnotherFolderKeepsTheFilesNamed) {
    // The file has to exist for the path to resolve. The upper layer reaches it as
    // ../Textures/moss.png from Layers; read from low.usda, one folder higher, the same text would
    // point outside the test's folder.
    folder.write("Textures/moss.png", "png");
    folder.write("Layers/up.usda", test::usda("", "over \"World\" {\n    over \"Box\" {\n"
                                              "        asset tovel:texture = @../Textures/moss.png@\n    }\n}\n"));
    folder.write("low.usda", test::usda("", "def Xform \"World\" {\n    def Cube \"Box\" {}\n}\n"));
    const std::string split = folder.write("split.usda", test::usda("subLayers = [@Layers/up.usda@, @low.usda@]", ""));
    const std::string moss = box_texture(split);
    ASSERT_FALSE(moss.empty());
    ASSERT_TRUE(store.apply_layer_operation(split, layer_op(Kind::MergeDown, "Layers/up.usda")));
    EXPECT_EQ(usd::SdfLayer::FindOrOpen(split)->GetSubLayerPaths(), std::vector<std::string>{"low.usda"});
    EXPECT_EQ(box_texture(split), moss) << folder.read("low.usda");
}

// A layer listed with a time offset keeps it when the list changes, and
// content merged into the layer below (its own sublayers' too, where they
// stood) is read at the times and with the strength it was: the stage reads
// what it read before, at every time, whatever the offsets' scales and the
// layers' time code rates.
TEST_F(LayerOperationsTest, LayersKeepTheirTimesThroughListEdits) {
    // Lists each attribute at six times as text. Rounding to the six decimals of to_string hides
    // the small errors that scaling times can bring, and -999 stands for a value that is missing
    // or of another type.
    const auto readings = [](const std::string& scene_path, const std::vector<const char*>& attributes) {
        const usd::UsdPrim box = editable_stage_for_scene(scene_path)->GetPrimAtPath(usd::SdfPath("/World/Box"));
        std::vector<std::string> out;
        for (const char* attribute : attributes) {
            for (const double time : {0.0, 5.0, 10.0, 15.0, 25.0, 40.0}) {
                usd::VtValue value;
                box.GetAttribute(usd::TfToken(attribute)).Get(&value, usd::UsdTimeCode(time));
                // A timecode value is itself a time and is mapped by the layer offsets like the
                // sample times are, so it is read here along with the plain doubles.
                const double read = value.IsHolding<usd::SdfTimeCode>() ? value.UncheckedGet<usd::SdfTimeCode>().time
                                    : value.IsHolding<double>()         ? value.UncheckedGet<double>()
                                                                        : -999;
                out.push_back(std::string(attribute) + "@" + std::to_string(time) + "=" + std::to_string(read));
            }
        }
        return out;
    };
    const std::vector<const char*> all{"t", "u", "x", "tc", "y", "r"};
    // A removal keeps just t, the lower layer's own. The two moves leave out x, because swapping
    // the layers rightly changes which x is stronger: 1 from the upper layer's sublayer or 2 from
    // the lower layer. Add and merge down must keep all six.
    const struct {
        const char* what;
        LayerOperation operation;  // of the upper layer (its identifier filled in below)
        std::vector<const char*> kept;  // what reads the same after
        const char* upper_header = "";
        const char* upper_offset = "offset = 10; scale = 2";
    } cases[] = {
        {"remove", layer_op(Kind::Remove), {"t"}},
        {"move down", layer_op(Kind::Move, {}, {}, "down"), {"t", "u", "tc", "y", "r"}},
        {"move to index 1", layer_op(Kind::Move, {}, {}, "index:1"), {"t", "u", "tc", "y", "r"}},
        {"add above", layer_op(Kind::Add, {}, "Above"), all},
        {"merge down", layer_op(Kind::MergeDown), all},
        {"merge down, another rate", layer_op(Kind::MergeDown), all, "timeCodesPerSecond = 48"},
        // No inverse: the stage reads such a layer at its own times.
        {"merge down, a zero scale", layer_op(Kind::MergeDown), all, "", "offset = 5; scale = 0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Numbered files per case, so that a layer still open from one case is not picked up by
        // the next.
        const std::string stem = "Layers/timed" + std::to_string(n);
        const std::string upper = stem + "_up.usda", lower = stem + "_low.usda";
        // The upper layer's own sublayer, with samples of its own and metadata
        // that stays with its file; and a file the upper layer references.
        folder.write(stem + "_inner.usda", test::usda("doc = \"inner\"", R"(over "World" {
    over "Box" { double x = 1
                 double y.timeSamples = { 0: 0, 10: 10 } }
})"));
        // Samples that reach the box through a reference: they must keep their times although the
        // upper layer does not hold them itself.
        folder.write(stem + "_anim.usda",
                     test::usda("defaultPrim = \"A\"", "def \"A\" { double r.timeSamples = { 0: 0, 10: 10 } }\n"));
        folder.write(upper, test::usda(std::string(c.upper_header) + "\n    subLayers = [@./timed" + std::to_string(n) +
                                           "_inner.usda@]",
                                       R"(over "World" {
    over "Box" (prepend references = @./timed)" + std::to_string(n) + R"(_anim.usda@) {
        double u.timeSamples = { 0: 0, 10: 10 }
        timecode tc = 10
    }
})"));
        // Its x = 2 is weaker than the x = 1 of the upper layer's sublayer, so a merge that put
        // that sublayer's content below this layer's own would show as a changed x.
        folder.write(lower, test::usda("", R"(def Xform "World" {
    def Cube "Box" {
        double t.timeSamples = { 0: 0, 10: 10 }
        double x = 2
    }
})"));
        // Both layers have offsets, so merged times go through the root and back. With offset 10
        // and scale 2 the upper sample at 10 stands at root time 30; under the lower layer's
        // offset 3 and scale 0.5 it has to be written at (30 - 3) / 0.5 = 54 to be read there
        // again.
        const std::string listed = "subLayers = [@" + upper + "@ (" + c.upper_offset + "), @" + lower +
                                   "@ (offset = 3; scale = 0.5)]";
        const std::string timed = folder.write("timed" + std::to_string(n++) + ".usda", test::usda(listed, ""));
        // Read before the operation from the same cached scene, so the test expects no fixed
        // numbers, just that nothing moved.
        const std::vector<std::string> before = readings(timed, c.kept);
        LayerOperation operation = c.operation;
        // An Add makes a layer of its own; the other kinds work on the upper one.
        if (operation.kind != Kind::Add) operation.identifier = upper;
        ASSERT_TRUE(store.apply_layer_operation(timed, operation)) << c.what;
        EXPECT_EQ(readings(timed, c.kept), before)
            << c.what << "\n" << folder.read("timed" + std::to_string(n - 1) + ".usda") << folder.read(lower);
        // The word stands both in the sublayer's doc metadata and in its file name, so this fails
        // if the metadata was copied down and also if the sublayer is still listed in the lower
        // layer.
        EXPECT_EQ(folder.read(lower).find("inner"), std::string::npos) << c.what << "\n" << folder.read(lower);
    }
}

// A sublayer further down that a merge cannot bring (muted, or missing)
// stays listed in the layer below, at the times it was read: unmuted later,
// it says what it said.
TEST_F(LayerOperationsTest, AMergeDownKeepsListingWhatItCannotBring) {
    // Three offsets and a change of rate lie between this layer and the scene. A sample at time s
    // stands at s + 4 in mid, at 2(s + 4) + 2 in up at its rate of 48, and at half of that plus 1
    // in the scene, which is s + 6.
    folder.write("Layers/deep.usda", test::usda("", R"(over "World" {
    over "Box" { double z.timeSamples = { 0: 0, 10: 10 } }
})"));
    // One listed layer exists and is muted later on; the other has no file. A merge can copy the
    // content of neither, so it has to carry their listings along.
    folder.write("Layers/mid.usda", test::usda("subLayers = [@./deep.usda@ (offset = 4), @./gone.usda@]", ""));
    folder.write("Layers/up.usda",
                 test::usda("timeCodesPerSecond = 48\n    subLayers = [@./mid.usda@ (offset = 2)]", ""));
    folder.write("low.usda", test::usda("", "def Xform \"World\" {\n    def Cube \"Box\" {}\n}\n"));
    const std::string split =
        folder.write("deep_split.usda", test::usda("subLayers = [@Layers/up.usda@ (offset = 1), @low.usda@]", ""));
    // With the samples 0 and 10 standing at 6 and 16, the times 0 and 5 read 0, time 10 reads 4
    // and time 20 reads 10. A listing carried over with the wrong offset would change them.
    const auto z = [&split] {
        const usd::UsdPrim box = editable_stage_for_scene(split)->GetPrimAtPath(usd::SdfPath("/World/Box"));
        std::vector<double> out;
        for (const double time : {0.0, 5.0, 10.0, 20.0}) {
            double value = -1;
            box.GetAttribute(usd::TfToken("z")).Get(&value, usd::UsdTimeCode(time));
            out.push_back(value);
        }
        return out;
    };
    const std::vector<double> unmuted = z();
    // The muted list works by layer identifier, so it is taken from the open layer and not put
    // together by hand.
    const std::string deep = usd::SdfLayer::FindOrOpen(folder.path("Layers/deep.usda"))->GetIdentifier();
    // Muted through USD directly and not through the store, so the scene's root knows nothing of
    // it. If an ASSERT returns early, TearDown takes it off the list.
    usd::SdfLayer::AddToMutedLayers(deep);
    ASSERT_TRUE(store.apply_layer_operation(split, layer_op(Kind::MergeDown, "Layers/up.usda")));
    const std::string low = folder.read("low.usda");
    // The layer was listed as ./deep.usda from within Layers. Listed from low.usda, one folder up,
    // it needs the folder in its path; the closing @ shows that this is the end of an asset path.
    EXPECT_NE(low.find("Layers/deep.usda@"), std::string::npos) << low;
    EXPECT_NE(low.find("Layers/gone.usda@"), std::string::npos) << low;
    usd::SdfLayer::RemoveFromMutedLayers(deep);
    // Unmuted, the carried listing must give the first readings again, at the same times.
    EXPECT_EQ(z(), unmuted) << low;
}

// The upper layer's sublayers bring what the root read of them: their
// relocates too, and nothing of a layer above them that one leads back to
// (the root's stack leaves such a cycle out).
TEST_F(LayerOperationsTest, AMergeDownBringsWhatTheRootReadOfTheUpperLayersSublayers) {
    // Arm lives in a referenced file under Rig, and the relocates of the middle layer move it to
    // /World/Arm. The prim can be found at that path just as long as the relocates are in force.
    folder.write("rig.usda", test::usda("", "def \"Rig\" { def \"Arm\" { double x = 1 } }\n"));
    folder.write("Layers/rmid.usda",
                 test::usda("relocates = { </World/Rig/Arm>: </World/Arm> }\n    subLayers = [@../reloc.usda@]", ""));
    // This closes a circle: the scene lists rup, rup lists rmid, and rmid lists the scene again.
    folder.write("Layers/rup.usda", test::usda("subLayers = [@./rmid.usda@]", ""));
    folder.write("rlow.usda",
                 test::usda("", R"(def Xform "World" { def "Rig" (prepend references = @./rig.usda@</Rig>) {} })"));
    // The root's own double r is the marker for the circle: it may not turn up in the lower layer.
    const std::string reloc = folder.write("reloc.usda", test::usda("subLayers = [@Layers/rup.usda@, @rlow.usda@]",
                                                                    R"(over "World" { over "Rig" { double r = 1 } })"));
    const auto arm = [&reloc] { return editable_stage_for_scene(reloc)->GetPrimAtPath(usd::SdfPath("/World/Arm")); };
    ASSERT_TRUE(arm());
    ASSERT_TRUE(store.apply_layer_operation(reloc, layer_op(Kind::MergeDown, "Layers/rup.usda")));
    // The relocates sat two layers down from the root and must now be in the layer merged into.
    EXPECT_TRUE(arm()) << folder.read("rlow.usda");
    // Had the merge followed the circle, the root's r would have been copied into the lower layer.
    EXPECT_EQ(folder.read("rlow.usda").find("double r"), std::string::npos) << folder.read("rlow.usda");
}

// A merge, a layer's new text and a layer made from a text keep the scene's
// composed stage, which takes them as changes of its layers: it shows what a
// stage opened afresh on the files shows.
TEST_F(LayerOperationsTest, MergesAndTextsKeepTheStageComposedAsAFreshOne) {
    const auto flattened = [](const usd::UsdStageRefPtr& stage) {
        std::string text;
        EXPECT_TRUE(stage && stage->ExportToString(&text, false));
        return text;
    };
    // Held for the whole test, so that the cached stage can be compared with this very object
    // after each step.
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    ASSERT_EQ(composed("y"), 3);
    // An import with a name and no identifier makes a new layer, here Layers/Made.usda, which goes
    // on top of the stack.
    LayerOperation made = layer_op(Kind::Import, {}, "Made");
    made.contents =
        "#usda 1.0\nover \"World\" {\n    over \"Box\" {\n        int z = 7\n    }\n    def \"Tag\" {}\n}\n";
    // The steps build on one another. First a goes into b; then b's text is replaced, which drops
    // x and sets y = 5; Made brings z = 7 and the Tag prim on top, and the last step merges it
    // into b. At the end b holds everything said of the box apart from its definition in the root.
    const struct {
        const char* what;
        std::function<bool()> change;
    } steps[] = {
        {"a merge down", [&] { return apply(layer_op(Kind::MergeDown, "Layers/a.usda")); }},
        {"a new text",
         [&] {
             const std::string text = "#usda 1.0\nover \"World\" {\n    def \"Box\" {\n        int y = 5\n    }\n}\n";
             return store.import_layer_text(scene, folder.path("Layers/b.usda"), text);
         }},
        {"a layer made from a text", [&] { return apply(made); }},
        {"the made layer merged down", [&] { return apply(layer_op(Kind::MergeDown, "Layers/Made.usda")); }},
    };
    // Counted after the stage was opened, so the opening's own composition is not held against the
    // steps.
    const std::uint64_t whole = stage->GetRecomposeCounts().whole;
    // Three checks in one: the cache still gives the same stage, its content equals that of a
    // stage opened anew, and the count of whole recompositions has not moved.
    const auto kept_in_place = [&](const char* what) {
        EXPECT_EQ(editable_stage_for_scene(scene), stage) << what;
        EXPECT_EQ(flattened(stage), flattened(usd::UsdStage::Open(scene))) << what;
        EXPECT_EQ(stage->GetRecomposeCounts().whole, whole) << what << " composed the stage whole";
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.change()) << step.what;
        kept_in_place(step.what);
    }
    EXPECT_EQ(composed("y"), 5);
    EXPECT_EQ(composed("z"), 7);
    EXPECT_TRUE(stage->GetPrimAtPath(usd::SdfPath("/World/Tag")));

    // A new text of the root whose muted list names b, which now holds
    // everything said of the box: the stage mutes it as an open would.
    const usd::SdfLayerRefPtr root_text = usd::SdfLayer::CreateAnonymous("root.usda");
    const std::optional<std::string> exported = store.export_root_layer_text(scene);
    ASSERT_TRUE(exported && root_text->ImportFromString(*exported));
    // Set on an anonymous copy of the root's text, so the live root learns of the muting just
    // through the import below.
    set_muted_layers_on_root(root_text, {"Layers/b.usda"});
    std::string muting;
    ASSERT_TRUE(root_text->ExportToString(&muting));
    ASSERT_TRUE(store.import_root_layer_text(scene, muting));
    kept_in_place("a root text muting b");
    // With b muted no layer left in the stack authors y: a was taken out by the merge and c is
    // empty. The reading is then the -1 that stands for no value.
    EXPECT_EQ(composed("y"), -1) << "the muted layer still composes";
    const std::string kept = flattened(stage);
    invalidate_editable_stage_cache(scene);
    // The new stage must take the muting from the root's stored list, or b's content would come
    // back.
    EXPECT_EQ(flattened(editable_stage_for_scene(scene)), kept) << "the scene opened again shows another stage";
}

// Clearing a muted layer is refused, as is clearing one the stack does not have. For a the file is
// read, to show that the cleared content was also saved.
TEST_F(LayerOperationsTest, ClearRemovesTheRootPrimsOfAnUnmutedLayer) {
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/b.usda", {}, {}, true)));
    EXPECT_FALSE(apply(layer_op(Kind::Clear, "Layers/b.usda")));
    ASSERT_TRUE(apply(layer_op(Kind::Clear, "Layers/a.usda")));
    EXPECT_EQ(folder.read("Layers/a.usda").find("Box"), std::string::npos);
    EXPECT_FALSE(apply(layer_op(Kind::Clear, "Layers/none.usda")));
}

// The layer is muted by its authored path and removed by its full path. Both name one layer, so
// its entry in the muted list must go along; the second removal is refused because the stack no
// longer has it.
TEST_F(LayerOperationsTest, RemoveForgetsTheMutedAliasesAndKeepsTheFile) {
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/b.usda", {}, {}, true)));
    ASSERT_TRUE(apply(layer_op(Kind::Remove, folder.path("Layers/b.usda"))));
    EXPECT_EQ(sublayers(), (std::vector<std::string>{"Layers/a.usda", "Layers/c.usda"}));
    EXPECT_TRUE(muted_layers_from_root(usd::SdfLayer::FindOrOpen(scene)).empty());
    EXPECT_TRUE(std::filesystem::exists(folder.path("Layers/b.usda")));
    EXPECT_FALSE(apply(layer_op(Kind::Remove, "Layers/b.usda")));
}

// Text that would make a layer compose itself, imported as a new layer of
// the stack or into a layer of it, is refused with the reason and nothing is
// written; text naming a layer that does not lead back is taken.
TEST_F(LayerOperationsTest, AnImportThatWouldComposeItselfIsRefusedWithNothingWritten) {
    // With an empty identifier and a name the operation makes a new layer; with an identifier it
    // replaces the text of that layer. The header line is added here, so the cases give just what
    // follows it.
    const auto import = [&](std::string identifier, std::string name, std::string contents) {
        LayerOperation operation = layer_op(Kind::Import, std::move(identifier), std::move(name));
        operation.contents = "#usda 1.0\n" + std::move(contents);
        return operation;
    };
    const std::string a = folder.path("Layers/a.usda");
    // The reasons are compared word for word. In the first case Loop.usda does not exist yet, but
    // the import would list it in the root, so a text naming the root already closes the circle.
    const struct {
        const char* what;
        LayerOperation operation;
        const char* reason;
    } refused[] = {
        {"a new layer over the root", import({}, "Loop", "(\n    subLayers = [@../scene.usda@]\n)\n"),
         "Loop.usda cannot compose scene.usda: scene.usda already leads back to Loop.usda"},
        {"a new layer referencing itself", import({}, "Loop", "def \"X\" (\n    prepend references = @./Loop.usda@\n) {}\n"),
         "Loop.usda cannot compose itself: the imported text names Loop.usda"},
        {"a layer over the root that holds it", import(a, {}, "(\n    subLayers = [@../scene.usda@]\n)\n"),
         "a.usda cannot compose scene.usda: scene.usda already leads back to a.usda"},
        {"a layer loading itself as a payload", import(a, {}, "def \"X\" (\n    prepend payload = @./a.usda@\n) {}\n"),
         "a.usda cannot compose itself: the imported text names a.usda"},
    };
    const test::SceneSnapshot before = snapshot();
    for (const auto& c : refused) {
        // The reason can be asked for without applying anything. It must agree with the apply that
        // follows, which refuses the same operation.
        EXPECT_EQ(store.layer_operation_layer_cycle(scene, c.operation), std::optional<std::string>(c.reason)) << c.what;
        EXPECT_FALSE(apply(c.operation)) << c.what;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << c.what;
    }
    // A sibling that leads nowhere back is no cycle.
    const LayerOperation sibling = import(a, {}, "def \"X\" (\n    prepend references = @./c.usda@\n) {}\n");
    // Layer c names no other layer, so a referencing it leads nowhere back, although both stand in
    // the same stack.
    EXPECT_EQ(store.layer_operation_layer_cycle(scene, sibling), std::nullopt);
    EXPECT_TRUE(apply(sibling));
}

// A merge-down moves the upper layer's content, and every asset path in it,
// into the lower layer: an upper layer that names the lower one, or leads to
// it, would have the lower layer compose itself. Refused with the reason and
// nothing written; a lower layer that names the upper one closes no cycle.
TEST_F(LayerOperationsTest, AMergeDownThatWouldComposeItselfIsRefusedWithNothingWritten) {
    // Writes a scene with just these two sublayers, the upper one directly over the lower, and
    // gives back its path.
    const auto scene_over = [&](const std::string& name, const std::string& upper, const std::string& lower) {
        return folder.write(name, test::usda("subLayers = [@Layers/" + upper + "@, @Layers/" + lower + "@]",
                                             "def Xform \"World\" {\n    def Cube \"Box\" {}\n}\n"));
    };
    folder.write("Layers/self.usda", test::usda("", "def \"X\" (\n    prepend references = @./b.usda@\n) {}\n"));
    // Here the way down takes two steps: via lists x, and x loads b as a payload.
    folder.write("Layers/via.usda", test::usda("subLayers = [@./x.usda@]", ""));
    folder.write("Layers/x.usda", test::usda("", "def \"X\" (\n    prepend payload = @./b.usda@\n) {}\n"));
    const struct {
        const char* what;
        std::string scene;
        const char* upper;
        const char* reason;
    } refused[] = {
        {"an upper layer referencing the lower", scene_over("self_scene.usda", "self.usda", "b.usda"),
         "Layers/self.usda", "b.usda cannot compose itself: self.usda, merged into it, names b.usda"},
        // The sublayer's content comes into the lower layer with the upper's.
        {"an upper layer whose sublayer leads to the lower", scene_over("via_scene.usda", "via.usda", "b.usda"),
         "Layers/via.usda", "b.usda cannot compose itself: via.usda, merged into it, names b.usda"},
    };
    // An edit of the lower layer logged beside its file, not yet in it: a
    // refused merge leaves that as it is too (the snapshot leaves logs out).
    UsdPropertyOperation pending;
    // The marker is written into b through the first scene, and b is the lower layer of both
    // refused cases.
    pending.prim_path = "/World/Box";
    pending.property_name = "tovel:marker";
    pending.number_values = {3};
    ASSERT_TRUE(store.apply_usd_property_operation(refused[0].scene, pending, folder.path("Layers/b.usda")));
    // Held so that the layer, and with it the count of its logged edits, can still be asked after
    // each refusal.
    const usd::SdfLayerRefPtr lower = usd::SdfLayer::FindOrOpen(folder.path("Layers/b.usda"));
    // Without a logged edit to begin with, the check after each refusal would prove nothing.
    ASSERT_GT(logged_layer_edits(lower), 0u) << "the edit was not logged";
    const test::SceneSnapshot before = snapshot();
    for (const auto& c : refused) {
        const LayerOperation operation = layer_op(Kind::MergeDown, c.upper);
        EXPECT_EQ(store.layer_operation_layer_cycle(c.scene, operation), std::optional<std::string>(c.reason)) << c.what;
        EXPECT_FALSE(store.apply_layer_operation(c.scene, operation)) << c.what;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << c.what;
        // A save of b on the way to the refusal would have moved the edit into the file and left
        // no logged edits.
        EXPECT_GT(logged_layer_edits(lower), 0u) << c.what << ": the logged edit was saved";
    }
    // The other way round: the lower layer references the upper one. The upper layer's content
    // does not lead back to the lower, so the merge goes through and brings x = 7 along.
    folder.write("Layers/named.usda", test::usda("", "over \"World\" {\n    over \"Box\" {\n        int x = 7\n    }\n}\n"));
    folder.write("Layers/names.usda", test::usda("", "def \"Y\" (\n    prepend references = @./named.usda@\n) {}\n"));
    const std::string named = scene_over("named_scene.usda", "named.usda", "names.usda");
    const LayerOperation merge = layer_op(Kind::MergeDown, "Layers/named.usda");
    EXPECT_EQ(store.layer_operation_layer_cycle(named, merge), std::nullopt);
    ASSERT_TRUE(store.apply_layer_operation(named, merge));
    EXPECT_NE(folder.read("Layers/names.usda").find("int x = 7"), std::string::npos);
}

TEST_F(LayerOperationsTest, AFailedSaveTakesEveryKindBack) {
    // A root with content and no sublayers, which the two cases that move the root's content into
    // a base need.
    const std::string flat = folder.write("flat/flat.usda", test::usda("", "def Xform \"World\" {}\n"));
    // Muted beforehand so that the unmute case has something to change.
    ASSERT_TRUE(apply(layer_op(Kind::Mute, "Layers/c.usda", {}, {}, true)));
    LayerOperation imported = layer_op(Kind::Import, {}, "Extra");
    imported.contents = "#usda 1.0\n\nover \"World\" {\n    over \"Box\" {\n        int z = 4\n    }\n}\n";
    // The same import, with leave to move the root's content, for the flat scene.
    LayerOperation imported_moving_root = imported;
    imported_moving_root.move_root_content_to_base_layer = true;
    // Taken after the mute above, so the muted c is part of the state that each failed operation
    // must come back to.
    const test::SceneSnapshot before = snapshot();
    // The failing text is the end of the identifier of the layer whose save is to fail. Where an
    // operation saves two layers both are tried, so it must take itself back whichever of the
    // saves fails.
    const struct {
        const char* what;
        std::string scene;
        LayerOperation operation;
        const char* failing;
    } cases[] = {
        {"add", scene, layer_op(Kind::Add, {}, "Extra"), "scene.usda"},
        {"add with base", flat, layer_op(Kind::Add, {}, "Extra", {}, false, true), "flat.usda"},
        {"add, new layer save", scene, layer_op(Kind::Add, {}, "Extra"), "Extra.usda"},
        {"remove", scene, layer_op(Kind::Remove, "Layers/c.usda"), "scene.usda"},
        {"move", scene, layer_op(Kind::Move, "Layers/a.usda", {}, "down"), "scene.usda"},
        {"mute", scene, layer_op(Kind::Mute, "Layers/a.usda", {}, {}, true), "scene.usda"},
        {"unmute", scene, layer_op(Kind::Mute, "Layers/c.usda", {}, {}, false), "scene.usda"},
        {"clear", scene, layer_op(Kind::Clear, "Layers/b.usda"), "b.usda"},
        {"merge down, root", scene, layer_op(Kind::MergeDown, "Layers/a.usda"), "scene.usda"},
        {"merge down, lower", scene, layer_op(Kind::MergeDown, "Layers/a.usda"), "b.usda"},
        {"import", scene, imported, "scene.usda"},
        {"import, new layer save", scene, imported, "Extra.usda"},
        {"import with base", flat, imported_moving_root, "flat.usda"},
    };
    // The cases share their scenes and one snapshot. That works because each failure leaves the
    // folder as it was, and a change left behind would show in the case that made it.
    for (const auto& c : cases) {
        const std::string suffix = c.failing;
        // The suffix is captured by value, so the hook does not depend on a variable of this
        // round.
        set_layer_save_failure_for_testing([suffix](const std::string& id) { return id.ends_with(suffix); });
        EXPECT_FALSE(store.apply_layer_operation(c.scene, c.operation)) << c.what;
        set_layer_save_failure_for_testing({});
        // The snapshot covers the folder, so a new layer or base file left behind by a failed add
        // or import shows here, not just a changed text.
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << c.what;
    }
}

// A layer added to a scene whose layer folder is a link is listed through
// the link, as the scene names its other layers: a path climbing out of the
// project to where the link leads would be lost with a copy of the project.
TEST_F(LayerOperationsTest, ALayerAddedThroughALinkedFolderIsListedThroughTheLink) {
    namespace fs = std::filesystem;
    // Outside the project's folder, at another depth, and gone with the test.
    const test::SceneFolder outside;
    // The layer folder lies two levels deep, so a path worked out from where the link leads would
    // look quite different from the short one through the link.
    outside.write("deep/er/a.usda", test::usda("", ""));
    fs::create_directories(folder.root() / "Other");
    // The scene's Layers folder is the link itself; the scene file beside it is an ordinary file
    // in the project.
    fs::create_directory_symlink(outside.root() / "deep/er", folder.root() / "Other/Layers");
    const std::string other = folder.write(
        "Other/scene.usda", test::usda("subLayers = [@Layers/a.usda@]", "def Xform \"World\" {}\n"));
    ASSERT_TRUE(store.apply_layer_operation(other, layer_op(Kind::Add, {}, "Paint")));
    // The new layer is listed like its neighbour, as Layers/Paint.usda, and stands above it.
    EXPECT_EQ(usd::SdfLayer::FindOrOpen(other)->GetSubLayerPaths(),
              (std::vector<std::string>{"Layers/Paint.usda", "Layers/a.usda"}));
    // The file itself is written through the link and so lands in the linked folder.
    EXPECT_TRUE(fs::is_regular_file(outside.root() / "deep/er/Paint.usda"));
}

}  // namespace
}  // namespace tovel
