// A stage keeps its composition across value edits and recomposes after
// edits that change composition; either way a read after an edit must see
// exactly what a stage opened afresh on the same layers sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

using test::TempDir;

// A root with a sublayer, references, variants and two instances of one model.
struct Scene {
    TempDir dir;
    UsdStageRefPtr stage;
    SdfLayerRefPtr root, sub, model, extra;

    Scene() {
        dir.write("model.usda", R"(#usda 1.0
(defaultPrim = "Model")
def Xform "Model" (kind = "component")
{
    double size = 1
    def "Part" { double x = 1 }
}
)");
        dir.write("extra.usda", R"(#usda 1.0
(defaultPrim = "Extra")
def "Extra" { int e = 3 }
)");
        dir.write("sub.usda", R"(#usda 1.0
over "World"
{
    over "A" { double weak = 1 }
}
)");
        std::string root_path = dir.write("root.usda", R"(#usda 1.0
(
    subLayers = [@./sub.usda@]
    startTimeCode = 1
    endTimeCode = 10
)
def Xform "World"
{
    def "A" (
        references = @./model.usda@
        variantSets = "look"
        variants = { string look = "red" }
    )
    {
        double x = 2
        rel target = </World/B>
        variantSet "look" = {
            "red" { double shade = 1 }
            "blue" { double shade = 2
                def "BlueOnly" {} }
        }
    }
    def "B" { double y.timeSamples = { 1: 1, 2: 4 } }
    def "I1" (instanceable = true references = @./model.usda@) {}
    def "I2" (instanceable = true references = @./model.usda@) {}
}
)");
        stage = UsdStage::Open(root_path);
        root = SdfLayer::FindOrOpen(root_path);
        sub = SdfLayer::FindOrOpen(dir.file("sub.usda"));
        model = SdfLayer::FindOrOpen(dir.file("model.usda"));
        extra = SdfLayer::FindOrOpen(dir.file("extra.usda"));
    }
};

std::string flattened(const UsdStageRefPtr& stage) {
    std::string text;
    EXPECT_TRUE(stage->ExportToString(&text, false));
    return text;
}

// What a stage that never saw the edits composes from the same layers.
std::string fresh(const Scene& s) {
    return flattened(UsdStage::Open(s.stage->GetRootLayer(), s.stage->GetSessionLayer()));
}

struct Edit {
    const char* name;
    bool composition;  // whether the edit can change what composes
    std::function<void(Scene&)> apply;
    bool shows = true;  // whether the composed stage changes
};

const SdfPath P(const char* p) { return SdfPath(p); }

std::vector<Edit> edits() {
    const auto& k = SdfFieldKeys();
    return {
        {"attribute default in the root", false,
         [](Scene& s) { s.stage->GetAttributeAtPath(P("/World/A.x")).Set(5.0); }},
        {"attribute in the weaker sublayer", false,
         [&k](Scene& s) { s.sub->SetField(P("/World/A.weak"), k.Default, VtValue(7.0)); }},
        {"new attribute spec in the referenced layer", false,
         [&k](Scene& s) {
             ASSERT_TRUE(s.model->CreateSpec(P("/Model.added"), SdfSpecType::Attribute));
             s.model->SetField(P("/Model.added"), k.TypeName, VtValue(TfToken("double")));
             s.model->SetField(P("/Model.added"), k.Default, VtValue(3.0));
         }},
        {"value under the instances' prototype", false,
         [&k](Scene& s) { s.model->SetField(P("/Model/Part.x"), k.Default, VtValue(9.0)); }},
        {"value inside the selected variant", false,
         [&k](Scene& s) { s.root->SetField(P("/World/A{look=red}.shade"), k.Default, VtValue(4.0)); }},
        {"time samples", false,
         [&k](Scene& s) {
             SdfTimeSampleMap samples{{1.0, VtValue(2.0)}, {3.0, VtValue(6.0)}};
             s.root->SetField(P("/World/B.y"), k.TimeSamples, VtValue(samples));
         }},
        {"relationship targets", false,
         [](Scene& s) { s.stage->GetRelationshipAtPath(P("/World/A.target")).SetTargets({P("/World/I1")}); }},
        {"prim custom data", false,
         [&k](Scene& s) {
             VtDictionary d;
             d["note"] = VtValue(std::string("hi"));
             s.root->SetField(P("/World/A"), k.CustomData, VtValue(d));
         }},
        {"stage time range", false, [](Scene& s) { s.stage->SetEndTimeCode(20); }},
        {"removed attribute spec", false, [](Scene& s) { ASSERT_TRUE(s.sub->DeleteSpec(P("/World/A.weak"))); }},
        {"empty overs on composed prims in the sublayer", true,
         [](Scene& s) { ASSERT_TRUE(SdfCreatePrimInLayer(s.sub, P("/World/A/Part"))); }, false},
        {"empty over in the session layer, listed before its siblings", true,
         [](Scene& s) {
             ASSERT_TRUE(SdfCreatePrimInLayer(s.stage->GetSessionLayer(), P("/World/I2")));
             ASSERT_TRUE(SdfCreatePrimInLayer(s.stage->GetSessionLayer(), P("/World/A")));
         }, false},
        {"over in a middle layer for a child only a stronger layer names", true,
         [&k](Scene& s) {
             // The session names S before T; once the root names T too, T
             // composes before S.
             for (const char* p : {"/World/S", "/World/T"}) {
                 ASSERT_TRUE(SdfCreatePrimInLayer(s.stage->GetSessionLayer(), P(p)));
                 s.stage->GetSessionLayer()->SetField(P(p), k.Specifier, VtValue(SdfSpecifier::Def));
             }
             flattened(s.stage);
             ASSERT_TRUE(SdfCreatePrimInLayer(s.root, P("/World/T")));
         }},
        {"empty overs beside a child defined below one of them, in one batch", true,
         [&k](Scene& s) {
             const SdfLayerRefPtr session = s.stage->GetSessionLayer();
             ASSERT_TRUE(SdfCreatePrimInLayer(session, P("/World/B/Made")));
             session->SetField(P("/World/B/Made"), k.Specifier, VtValue(SdfSpecifier::Def));
             ASSERT_TRUE(SdfCreatePrimInLayer(session, P("/World/A")));
         }},
        {"empty over where nothing composed", true,
         [](Scene& s) { ASSERT_TRUE(SdfCreatePrimInLayer(s.sub, P("/World/Nothing/Deeper"))); }, false},
        {"empty over below an instance", true,
         [](Scene& s) { ASSERT_TRUE(SdfCreatePrimInLayer(s.root, P("/World/I1/Part"))); }, false},
        {"type and activation re-stated on an over", true,
         [&k](Scene& s) {
             ASSERT_TRUE(SdfCreatePrimInLayer(s.sub, P("/World/I2")));
             s.sub->SetField(P("/World/B"), k.Active, VtValue(true));
             s.sub->SetField(P("/World/I2"), k.TypeName, VtValue(TfToken("Xform")));
         }, false},
        {"type changed on an over", true,
         [&k](Scene& s) { s.sub->SetField(P("/World/I2"), k.TypeName, VtValue(TfToken("Scope"))); }},
        {"an empty over given a type", true,
         [&k](Scene& s) {
             ASSERT_TRUE(SdfCreatePrimInLayer(s.sub, P("/World/B/Typed")));
             s.sub->SetField(P("/World/B"), k.TypeName, VtValue(TfToken("Scope")));
         }},
        {"prim added in the sublayer", true,
         [&k](Scene& s) {
             ASSERT_TRUE(s.sub->CreateSpec(P("/World/New"), SdfSpecType::Prim));
             s.sub->SetField(P("/World/New"), k.Specifier, VtValue(SdfSpecifier::Def));
         }},
        {"variant selection", true,
         [&k](Scene& s) {
             s.root->SetField(P("/World/A"), k.VariantSelection,
                             VtValue(SdfVariantSelectionMap{{"look", "blue"}}));
         }},
        {"child added in the referenced layer", true,
         [&k](Scene& s) {
             ASSERT_TRUE(s.model->CreateSpec(P("/Model/Extra"), SdfSpecType::Prim));
             s.model->SetField(P("/Model/Extra"), k.Specifier, VtValue(SdfSpecifier::Def));
         }},
        {"instanceable turned off", true,
         [&k](Scene& s) { s.root->SetField(P("/World/I2"), k.Instanceable, VtValue(false)); }},
        {"deactivated in the sublayer", true,
         [&k](Scene& s) {
             ASSERT_TRUE(SdfCreatePrimInLayer(s.sub, P("/World/B")));
             s.sub->SetField(P("/World/B"), k.Active, VtValue(false));
         }},
        {"type name in the referenced layer", true,
         [&k](Scene& s) { s.model->SetField(P("/Model"), k.TypeName, VtValue(TfToken("Scope"))); }},
        {"kind", true, [&k](Scene& s) { s.model->SetField(P("/Model"), k.Kind, VtValue(TfToken("assembly"))); }},
        {"sublayer added that was edited while no stage used it", true,
         [&k](Scene& s) {
             ASSERT_TRUE(SdfCreatePrimInLayer(s.extra, P("/World/Late")));
             s.extra->SetField(P("/World/Late"), k.Specifier, VtValue(SdfSpecifier::Def));
             auto paths = s.root->GetSubLayerPaths();
             paths.push_back("./extra.usda");
             s.root->SetSubLayerPaths(paths);
         }},
        {"child added in a layer the last composition began to use", true,
         [&k](Scene& s) {
             auto paths = s.root->GetSubLayerPaths();
             if (std::find(paths.begin(), paths.end(), "./extra.usda") == paths.end()) {
                 paths.push_back("./extra.usda");
                 s.root->SetSubLayerPaths(paths);
                 flattened(s.stage);
             }
             ASSERT_TRUE(SdfCreatePrimInLayer(s.extra, P("/World/Later")));
             s.extra->SetField(P("/World/Later"), k.Specifier, VtValue(SdfSpecifier::Def));
         }},
        {"prim defined through another stage sharing the referenced layer", true,
         [](Scene& s) {
             auto other = UsdStage::Open(s.model);
             ASSERT_TRUE(other);
             ASSERT_TRUE(other->DefinePrim(P("/Model/ViaOther"), TfToken("Xform")));
         }},
        {"referenced layer reloaded after its file changed", true,
         [](Scene& s) {
             s.dir.write("model.usda", "#usda 1.0\n(defaultPrim = \"Model\")\n"
                                       "def Xform \"Model\" { def \"Reloaded\" {} }\n");
             ASSERT_TRUE(s.model->Reload(true)) << s.model->GetLastError();
         }},
        {"reference added", true,
         [](Scene& s) {
             s.stage->DefinePrim(P("/World/C")).GetReferences().AddReference(s.extra->GetIdentifier());
         }},
        {"value in a newly referenced layer", false,
         [&k](Scene& s) { s.extra->SetField(P("/Extra.e"), k.Default, VtValue(8)); }},
        {"prim removed from the root", true, [](Scene& s) { ASSERT_TRUE(s.stage->RemovePrim(P("/World/I1"))); }},
        {"sublayer muted", true, [](Scene& s) { s.stage->MuteLayer(s.sub->GetIdentifier()); }},
        {"value in a muted layer", false,
         [&k](Scene& s) { s.sub->SetField(P("/World/A.weak"), k.Default, VtValue(1.0)); }, false},
        {"sublayer unmuted", true, [](Scene& s) { s.stage->UnmuteLayer(s.sub->GetIdentifier()); }},
        {"sublayer list emptied", true, [](Scene& s) { s.root->SetSubLayerPaths({}); }},
        {"whole content replaced", true,
         [](Scene& s) { ASSERT_TRUE(s.model->ImportFromString("#usda 1.0\ndef \"Model\" { int z = 1 }\n")); }},
    };
}

TEST(StageChanges, ReadAfterEachEditMatchesAFreshStage) {
    Scene s;
    ASSERT_TRUE(s.stage);
    ASSERT_EQ(flattened(s.stage), fresh(s));
    for (const Edit& edit : edits()) {
        const std::string before = flattened(s.stage);
        const auto counts = [&] {
            std::vector<std::uint64_t> out;
            for (const auto& layer : {s.root, s.sub, s.model, s.extra}) out.push_back(layer->GetCompositionChangeCount());
            return out;
        };
        const auto composition_before = counts();
        const auto sub_muted = s.sub->IsMuted();
        edit.apply(s);
        const std::string after = flattened(s.stage);
        EXPECT_EQ(after, fresh(s)) << edit.name;
        if (edit.shows) {
            EXPECT_NE(after, before) << edit.name << ": the edit should show";
        }
        if (!edit.composition) {
            EXPECT_EQ(counts(), composition_before) << edit.name << ": a value edit needs no recomposition";
            EXPECT_EQ(s.sub->IsMuted(), sub_muted);
        }
    }
}

// Each edit on its own, with nothing read between the edit and the check
// but the stage itself: composition edits are not hidden behind earlier
// recompositions of the cumulative run.
TEST(StageChanges, EachEditAloneMatchesAFreshStage) {
    for (const Edit& edit : edits()) {
        Scene s;
        ASSERT_TRUE(s.stage);
        flattened(s.stage);
        edit.apply(s);
        EXPECT_EQ(flattened(s.stage), fresh(s)) << edit.name;
        SdfLayer::RemoveFromMutedLayers(s.sub->GetIdentifier());
    }
}

// A stage readied for edits when it opens processes every edit as one that
// finds out at its first change who read what; readying it composes nothing
// again.
TEST(StageChanges, AStageReadiedForEditsMatchesAFreshStageAfterEachEdit) {
    for (const Edit& edit : edits()) {
        Scene s;
        ASSERT_TRUE(s.stage);
        const auto counts = s.stage->GetRecomposeCounts();
        s.stage->PrepareForEdits();
        EXPECT_EQ(s.stage->GetRecomposeCounts().whole, counts.whole) << edit.name;
        EXPECT_EQ(s.stage->GetRecomposeCounts().incremental, counts.incremental) << edit.name;
        edit.apply(s);
        EXPECT_EQ(flattened(s.stage), fresh(s)) << edit.name;
        SdfLayer::RemoveFromMutedLayers(s.sub->GetIdentifier());
    }
}

TEST(StageChanges, ValueEditsAndNewOversKeepTheComposedPrims) {
    Scene s;
    const auto* a = s.stage->Resolve(P("/World/A")).data;
    ASSERT_NE(a, nullptr);
    s.stage->GetAttributeAtPath(P("/World/A.x")).Set(11.0);
    s.sub->SetField(P("/World/A.weak"), SdfFieldKeys().Default, VtValue(12.0));
    // Authoring on a prim the edit layer has no spec for yet adds empty overs.
    ASSERT_TRUE(s.stage->SetEditTarget(UsdEditTarget(s.sub)));
    s.stage->GetAttributeAtPath(P("/World/B.y")).Set(13.0);
    s.sub->SetField(P("/World/B"), SdfFieldKeys().Active, VtValue(true));
    EXPECT_EQ(flattened(s.stage), fresh(s));
    double x = 0, weak = 0;
    EXPECT_TRUE(s.stage->GetAttributeAtPath(P("/World/A.x")).Get(&x));
    EXPECT_TRUE(s.stage->GetAttributeAtPath(P("/World/A.weak")).Get(&weak));
    EXPECT_EQ(x, 11.0);
    EXPECT_EQ(weak, 12.0);
    EXPECT_EQ(s.stage->Resolve(P("/World/A")).data, a);
    EXPECT_TRUE(s.sub->HasSpec(P("/World/B")));
}

// Of the prims the stage composed again since `since`, `made` alone
// composed its index again; the others only listed their children again.
void expect_only_composed_again(const UsdStageRefPtr& stage, std::uint64_t since, const SdfPath& made) {
    std::vector<SdfEditedPath> recomposed;
    ASSERT_TRUE(stage->GetRecomposedPrimsSince(since, &recomposed));
    for (const SdfEditedPath& edit : recomposed) {
        EXPECT_TRUE(edit.children_only || edit.path == made) << edit.path.GetString();
    }
}

// Empty overs written in one batch with a change they do not absorb (a
// child defined below one of them) still leave the prims they open as
// composed: only the new child composes, and /World lists its children
// again rather than composing its whole subtree.
TEST(StageChanges, NewOversBesideOtherChangesKeepTheComposedPrims) {
    Scene s;
    const SdfLayerRefPtr session = s.stage->GetSessionLayer();
    const auto* world = s.stage->Resolve(P("/World")).data;
    const auto* a = s.stage->Resolve(P("/World/A")).data;
    const auto* i1 = s.stage->Resolve(P("/World/I1")).data;
    ASSERT_TRUE(world && a && i1);
    const std::uint64_t since = s.stage->GetRecomposedCount();
    ASSERT_TRUE(SdfCreatePrimInLayer(session, P("/World/B/Made")));
    session->SetField(P("/World/B/Made"), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
    ASSERT_TRUE(SdfCreatePrimInLayer(session, P("/World/A")));
    EXPECT_EQ(flattened(s.stage), fresh(s));
    EXPECT_TRUE(s.stage->GetPrimAtPath(P("/World/B/Made")));
    EXPECT_EQ(s.stage->Resolve(P("/World")).data, world);
    EXPECT_EQ(s.stage->Resolve(P("/World/A")).data, a);
    EXPECT_EQ(s.stage->Resolve(P("/World/I1")).data, i1);
    expect_only_composed_again(s.stage, since, P("/World/B/Made"));
}

// A layer's content replaced at once (a new text, a merge into it) with
// overs of prims the stage composes, and a prim defined below one of them,
// is taken as the edits making it: the prims it opens stay composed, and
// only the new prim composes.
TEST(StageChanges, ContentReplacedWithNewOversKeepsTheComposedPrims) {
    Scene s;
    const SdfLayerRefPtr session = s.stage->GetSessionLayer();
    const auto* world = s.stage->Resolve(P("/World")).data;
    const auto* a = s.stage->Resolve(P("/World/A")).data;
    ASSERT_TRUE(world && a);
    const auto counts = s.stage->GetRecomposeCounts();
    const std::uint64_t since = s.stage->GetRecomposedCount();
    ASSERT_TRUE(session->ImportFromString(R"(#usda 1.0
over "World"
{
    over "A"
    {
        double x = 21
    }
    def Xform "Made"
    {
    }
}
)"));
    EXPECT_EQ(flattened(s.stage), fresh(s));
    EXPECT_EQ(s.stage->GetRecomposeCounts().whole, counts.whole);
    EXPECT_EQ(s.stage->Resolve(P("/World")).data, world);
    EXPECT_EQ(s.stage->Resolve(P("/World/A")).data, a);
    EXPECT_TRUE(s.stage->GetPrimAtPath(P("/World/Made")));
    expect_only_composed_again(s.stage, since, P("/World/Made"));
}

// Overs in a layer that already holds the parent, for children a weaker
// layer names, leave the order and the composed prims as they are.
TEST(StageChanges, OversForChildrenWeakerLayersNameKeepTheComposedPrims) {
    Scene s;
    const SdfLayerRefPtr session = s.stage->GetSessionLayer();
    ASSERT_TRUE(SdfCreatePrimInLayer(session, P("/World/B")));
    flattened(s.stage);
    const auto* a = s.stage->Resolve(P("/World/A")).data;
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(SdfCreatePrimInLayer(session, P("/World/A")));
    EXPECT_EQ(flattened(s.stage), fresh(s));
    EXPECT_EQ(s.stage->Resolve(P("/World/A")).data, a);
}

// A prim defined in `layer` at `path`, as an editor adds one.
void define(const SdfLayerRefPtr& layer, const char* path) {
    ASSERT_TRUE(SdfCreatePrimInLayer(layer, P(path)));
    layer->SetField(P(path), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
}

TfTokenVector children_of_world(const UsdStageRefPtr& stage) {
    return stage->GetPrimAtPath(P("/World")).GetAllChildrenNames();
}

// Children added one after another under a parent that several layers list
// come where a stage composed afresh puts them, whichever layer lists them,
// whatever the other layers name: a new child of the weakest layer goes among
// its names, before the stronger layers' ones, and a child placed wrong would
// show in the order of every later read.
TEST(StageChanges, ChildrenAddedOneByOneStandWhereAFreshStagePutsThem) {
    using Step = std::function<void(Scene&)>;
    const auto& k = SdfFieldKeys();
    struct Case {
        const char* name;
        std::vector<Step> steps;  // the stage is read after each
        std::vector<const char*> order;  // none: only as a fresh stage has them
    };
    const auto tokens = [](const std::vector<const char*>& names) {
        TfTokenVector out;
        for (const char* name : names) out.emplace_back(name);
        return out;
    };
    const std::vector<Case> cases = {
        {"in the weaker sublayer, after its own names",
         {[](Scene& s) { define(s.sub, "/World/N1"); }, [](Scene& s) { define(s.sub, "/World/N2"); },
          [](Scene& s) { define(s.sub, "/World/N3"); }},
         {"A", "N1", "N2", "N3", "B", "I1", "I2"}},
        {"in the root, after every name",
         {[](Scene& s) { define(s.root, "/World/N1"); }, [](Scene& s) { define(s.root, "/World/N2"); }},
         {"A", "B", "I1", "I2", "N1", "N2"}},
        {"two in one edit",
         {[](Scene& s) {
              define(s.sub, "/World/N1");
              define(s.sub, "/World/N2");
          },
          [](Scene& s) { define(s.sub, "/World/N3"); }},
         {"A", "N1", "N2", "N3", "B", "I1", "I2"}},
        {"after a name weaker layers list too",
         {[](Scene& s) { ASSERT_TRUE(SdfCreatePrimInLayer(s.stage->GetSessionLayer(), P("/World/A"))); },
          [](Scene& s) { define(s.stage->GetSessionLayer(), "/World/N1"); }},
         {"A", "B", "I1", "I2", "N1"}},
        {"under a name a weaker layer lists without a spec",
         {[](Scene& s) {
              s.sub->SetField(P("/World"), SdfChildrenKeys().PrimChildren,
                              VtValue(TfTokenVector{TfToken("A"), TfToken("N1")}));
          },
          [](Scene& s) { define(s.root, "/World/N1"); }},
         {"A", "N1", "B", "I1", "I2"}},
        {"after a name the layer lists twice",
         {[](Scene& s) {
              define(s.sub, "/World/C");
              define(s.sub, "/World/D");
              s.sub->SetField(P("/World"), SdfChildrenKeys().PrimChildren,
                              VtValue(TfTokenVector{TfToken("A"), TfToken("C"), TfToken("D"), TfToken("C")}));
          },
          [](Scene& s) { define(s.sub, "/World/N1"); }},
         {"A", "C", "D", "N1", "B", "I1", "I2"}},
        {"where a layer reorders the children",
         {[&k](Scene& s) {
              s.sub->SetField(P("/World"), k.PrimOrder, VtValue(TfTokenVector{TfToken("N1"), TfToken("A")}));
          },
          [](Scene& s) { define(s.sub, "/World/N1"); }},
         {"N1", "A", "B", "I1", "I2"}},
        {"a name the parent's reference holds too",
         {[](Scene& s) {
              ASSERT_TRUE(s.stage->GetSessionLayer()->ImportFromString(
                  "#usda 1.0\nover \"World\" (references = @" + s.dir.file("model.usda") + "@)\n{\n}\n"));
          },
          [](Scene& s) { define(s.sub, "/World/Part"); }, [](Scene& s) { define(s.sub, "/World/N1"); }},
         {}},
        {"a name a stronger layer lists without a spec",
         {[](Scene& s) {
              const SdfLayerRefPtr session = s.stage->GetSessionLayer();
              ASSERT_TRUE(SdfCreatePrimInLayer(session, P("/World")));
              session->SetField(P("/World"), SdfChildrenKeys().PrimChildren, VtValue(TfTokenVector{TfToken("N2")}));
          },
          [](Scene& s) { define(s.sub, "/World/N1"); }, [](Scene& s) { define(s.sub, "/World/N2"); }},
         {}},
        {"added and taken away in one edit",
         {[](Scene& s) {
              define(s.sub, "/World/N1");
              define(s.sub, "/World/N2");
              ASSERT_TRUE(s.sub->DeleteSpec(P("/World/N1")));
          },
          [](Scene& s) { define(s.sub, "/World/N3"); }},
         {"A", "N2", "N3", "B", "I1", "I2"}},
        {"by two layers in one edit",
         {[](Scene& s) {
              define(s.sub, "/World/N1");
              define(s.root, "/World/N2");
          }},
         {"A", "N1", "B", "I1", "I2", "N2"}},
        {"an instance",
         {[&k](Scene& s) {
              define(s.root, "/World/N1");
              s.root->SetField(P("/World/N1"), k.Instanceable, VtValue(true));
              s.root->SetField(P("/World/N1"), k.References,
                               VtValue(SdfReferenceListOp::CreateExplicit({SdfReference("./model.usda")})));
          },
          [](Scene& s) { define(s.root, "/World/N2"); }},
         {"A", "B", "I1", "I2", "N1", "N2"}},
        {"under a parent another prim inherits",
         {[](Scene& s) {
              ASSERT_TRUE(s.stage->GetSessionLayer()->ImportFromString(
                  "#usda 1.0\ndef \"Copy\" (inherits = </World>)\n{\n}\n"));
          },
          [](Scene& s) { define(s.sub, "/World/N1"); }, [](Scene& s) { define(s.sub, "/World/N2"); }},
         {"A", "N1", "N2", "B", "I1", "I2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        flattened(s.stage);
        for (const Step& step : c.steps) {
            step(s);
            const UsdStageRefPtr afresh = UsdStage::Open(s.stage->GetRootLayer(), s.stage->GetSessionLayer());
            EXPECT_EQ(children_of_world(s.stage), children_of_world(afresh));
            EXPECT_EQ(flattened(s.stage), flattened(afresh));
        }
        if (!c.order.empty()) {
            EXPECT_EQ(children_of_world(s.stage), tokens(c.order));
        }
    }
}

// Writing into a layer no stage composes from (a flattening's output, a
// scratch layer) moves nothing a stage checks; a composing edit of a used
// layer, and a change of the muted set, still do.
TEST(StageChanges, WritesIntoLayersNoStageUsesCostTheStagesNothing) {
    Scene s;
    flattened(s.stage);
    const std::uint64_t before = SdfLayer::GetGlobalChangeCount();
    SdfLayerRefPtr scratch = SdfLayer::CreateAnonymous("scratch.usda");
    ASSERT_TRUE(SdfCreatePrimInLayer(scratch, P("/Scratch/Child")));
    scratch->SetField(P("/Scratch"), SdfFieldKeys().TypeName, VtValue(TfToken("Xform")));
    SdfLayerRefPtr flat = s.stage->Flatten();
    ASSERT_TRUE(flat);
    EXPECT_EQ(SdfLayer::GetGlobalChangeCount(), before);

    ASSERT_TRUE(SdfCreatePrimInLayer(s.sub, P("/World/Added")));
    s.sub->SetField(P("/World/Added"), SdfFieldKeys().Specifier, VtValue(SdfSpecifier::Def));
    EXPECT_GT(SdfLayer::GetGlobalChangeCount(), before);
    EXPECT_TRUE(s.stage->GetPrimAtPath(P("/World/Added")));

    const std::uint64_t muted = SdfLayer::GetMutedLayersChangeCount();
    s.stage->MuteLayer(s.sub->GetIdentifier());
    EXPECT_GT(SdfLayer::GetMutedLayersChangeCount(), muted);
    EXPECT_FALSE(s.stage->GetPrimAtPath(P("/World/Added")));
    s.stage->UnmuteLayer(s.sub->GetIdentifier());
    EXPECT_TRUE(s.stage->GetPrimAtPath(P("/World/Added")));
    EXPECT_EQ(flattened(s.stage), fresh(s));
}

// The prims an edit of a prim reaches besides its own: those composed from
// it through an internal reference, an inherit or a specialize, children
// included; never the prim's own descendants, nor a prim with no arc to it.
TEST(StageChanges, PrimsComposedFromAPrimAreTheArcsUsers) {
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString(R"(#usda 1.0
def "World"
{
    def "A" { def "B" {} }
    def "Ref" (references = </World/A>) {}
    def "Inh" (inherits = </World/A/B>) {}
    def "Spec" (specializes = </World/Plain>) {}
    def "Plain" {}
}
)"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    const auto users = [&](const char* path) {
        std::vector<std::string> out;
        for (const SdfPath& user : stage->GetPrimsComposedFrom(SdfPath(path))) out.push_back(user.GetString());
        return out;
    };
    EXPECT_EQ(users("/World/A"), (std::vector<std::string>{"/World/Inh", "/World/Ref", "/World/Ref/B"}));
    EXPECT_EQ(users("/World/A/B"), (std::vector<std::string>{"/World/Inh", "/World/Ref/B"}));
    EXPECT_EQ(users("/World/Plain"), (std::vector<std::string>{"/World/Spec"}));
    EXPECT_TRUE(users("/World/Spec").empty());
    // At the prim alone: an arc to a prim below it is no reader of its own.
    std::vector<std::string> own;
    for (const SdfPath& user : stage->GetPrimsComposedFrom(SdfPath("/World/A"), false)) own.push_back(user.GetString());
    EXPECT_EQ(own, (std::vector<std::string>{"/World/Ref"}));
    // An arc added later is found too.
    ASSERT_TRUE(stage->DefinePrim(SdfPath("/World/Late")).GetReferences().AddInternalReference(SdfPath("/World/Spec")));
    EXPECT_EQ(users("/World/Spec"), (std::vector<std::string>{"/World/Late"}));
    // Of several prims at once, with the users of the users: each once.
    std::vector<std::string> any;
    for (const SdfPath& user : stage->GetPrimsComposedFromAny({SdfPath("/World/Plain"), SdfPath("/World/A/B")})) {
        any.push_back(user.GetString());
    }
    EXPECT_EQ(any, (std::vector<std::string>{"/World/Inh", "/World/Late", "/World/Ref/B", "/World/Spec"}));
}

// The prims an edit composed again in place are noted by path, with the
// arcs' users among them, though no edit wrote at their paths: a
// child made where an arc points (the user lists its children again), and
// the arc's target deleted (the user is composed again).
TEST(StageChanges, ThePrimsComposedAgainAreNoted) {
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString(R"(#usda 1.0
def "World"
{
    def "A" {}
    def "Ref" (references = </World/A>) {}
}
)"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    const auto noted_since = [&](std::uint64_t since) {
        std::vector<SdfEditedPath> edits;
        EXPECT_TRUE(stage->GetRecomposedPrimsSince(since, &edits));
        std::set<std::pair<std::string, bool>> out;
        for (const SdfEditedPath& edit : edits) out.emplace(edit.path.GetString(), edit.children_only);
        return out;
    };
    std::uint64_t since = stage->GetRecomposedCount();
    ASSERT_TRUE(stage->DefinePrim(SdfPath("/World/A/Child")));
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World/Ref/Child")));
    EXPECT_TRUE(noted_since(since).contains({"/World/Ref", true}));
    since = stage->GetRecomposedCount();
    ASSERT_TRUE(stage->RemovePrim(SdfPath("/World/A")));
    ASSERT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Ref/Child")));
    EXPECT_TRUE(noted_since(since).contains({"/World/Ref", false}));
}

// A children list the stage lists again is noted only where it came out
// otherwise: a reader that lists a wide prim's children keeps its list
// after an edit that restates them (a layer's over of /World naming a
// child it has), and lists them again after one that adds, removes or
// reorders one. Each edit starts from the same stage.
TEST(StageChanges, AChildrenListIsNotedWhereItCameOutOtherwise) {
    const auto& k = SdfFieldKeys();
    const struct {
        const char* name;
        std::function<void(Scene&)> apply;
        bool world_noted;
    } cases[] = {
        {"an over of a child in the sublayer",
         [](Scene& s) { ASSERT_TRUE(SdfCreatePrimInLayer(s.sub, P("/World/B"))); }, false},
        {"an over of a child in the root",
         [](Scene& s) { ASSERT_TRUE(SdfCreatePrimInLayer(s.root, P("/World/I1"))); }, false},
        {"a value below a child", [&k](Scene& s) { s.sub->SetField(P("/World/A.weak"), k.Default, VtValue(5.0)); },
         false},
        // Names compose weakest layer first: in the stage's order.
        {"a layer naming children that are there added below the others",
         [](Scene& s) {
             s.dir.write("again.usda", "#usda 1.0\nover \"World\"\n{\n    over \"A\" {}\n    over \"B\" {}\n}\n");
             s.root->InsertSubLayerPath(s.dir.file("again.usda"));
         },
         false},
        {"the sublayer naming a child that stays removed", [](Scene& s) { s.root->RemoveSubLayerPath(0); }, false},
        {"a child defined in the sublayer",
         [](Scene& s) {
             const SdfPrimSpec world = s.sub->GetPrimAtPath(P("/World"));
             ASSERT_TRUE(SdfPrimSpec::New(world, "C", SdfSpecifier::Def, "Xform"));
         },
         true},
        {"a child deleted", [](Scene& s) { ASSERT_TRUE(s.root->DeleteSpec(P("/World/B"))); }, true},
        {"a layer naming children in another order added below the others",
         [](Scene& s) {
             s.dir.write("again.usda", "#usda 1.0\nover \"World\"\n{\n    over \"B\" {}\n    over \"A\" {}\n}\n");
             s.root->InsertSubLayerPath(s.dir.file("again.usda"));
         },
         true},
        {"the children reordered in the root",
         [&k](Scene& s) {
             s.root->SetField(P("/World"), k.PrimOrder, VtValue(TfTokenVector{TfToken("B"), TfToken("A")}));
         },
         true},
    };
    for (const auto& c : cases) {
        Scene s;
        s.stage->Refresh();
        const std::uint64_t since = s.stage->GetChildListChangeCount();
        const std::uint64_t whole = s.stage->GetRecomposeCounts().whole;
        c.apply(s);
        s.stage->Refresh();
        ASSERT_EQ(s.stage->GetRecomposeCounts().whole, whole) << c.name << ": composed whole";
        EXPECT_EQ(flattened(s.stage), fresh(s)) << c.name;
        std::vector<SdfEditedPath> noted;
        ASSERT_TRUE(s.stage->GetChildListChangesSince(since, &noted)) << c.name;
        const bool world = std::any_of(noted.begin(), noted.end(),
                                       [](const SdfEditedPath& edit) { return edit.path == P("/World"); });
        EXPECT_EQ(world, c.world_noted) << c.name;
    }
}

// A sublayer that leaves while naming only children the layers below it
// name too takes nothing from the children lists, which stay as they are,
// but the prims it held opinions about are noted all the same: a reader
// shows where a prim's opinions come from.
TEST(StageChanges, ALayerLeavingNotesThePrimsItHeldOpinionsAbout) {
    Scene s;
    s.stage->Refresh();
    const auto* world = s.stage->Resolve(P("/World")).data;
    const std::uint64_t since = s.stage->GetRecomposedCount();
    const std::uint64_t whole = s.stage->GetRecomposeCounts().whole;
    s.root->RemoveSubLayerPath(0);
    s.stage->Refresh();
    ASSERT_EQ(s.stage->GetRecomposeCounts().whole, whole);
    EXPECT_EQ(flattened(s.stage), fresh(s));
    EXPECT_EQ(s.stage->Resolve(P("/World")).data, world);
    std::vector<SdfEditedPath> noted;
    ASSERT_TRUE(s.stage->GetRecomposedPrimsSince(since, &noted));
    std::set<std::string> paths;
    for (const SdfEditedPath& edit : noted) paths.insert(edit.path.GetString());
    EXPECT_TRUE(paths.contains("/World"));
    EXPECT_TRUE(paths.contains("/World/A"));
}

// The names of each prim's children, by the prim's path, over the stage's
// own prims (not a prototype's, nor below an instance).
std::map<std::string, std::vector<std::string>> children_lists(const UsdStageRefPtr& stage) {
    std::map<std::string, std::vector<std::string>> lists;
    std::vector<UsdPrim> todo{stage->GetPseudoRoot()};
    while (!todo.empty()) {
        const UsdPrim prim = todo.back();
        todo.pop_back();
        if (prim.IsInstance() || prim.IsPrototype()) continue;
        std::vector<std::string>& names = lists[prim.GetPath().GetString()];
        for (const UsdPrim& child : prim.GetAllChildren()) {
            names.push_back(child.GetName().GetString());
            todo.push_back(child);
        }
    }
    return lists;
}

// Every prim (but the pseudo-root) whose children came out otherwise than
// in `before`, or that is new, is among those the stage noted since
// `since`; false when the stage tells that it composed whole meanwhile.
bool expect_changed_lists_noted(const UsdStageRefPtr& stage,
                                const std::map<std::string, std::vector<std::string>>& before, std::uint64_t since,
                                const std::string& context) {
    std::vector<SdfEditedPath> noted;
    if (!stage->GetChildListChangesSince(since, &noted)) return false;
    std::set<std::string> paths;
    for (const SdfEditedPath& edit : noted) paths.insert(edit.path.GetString());
    for (const auto& [path, names] : children_lists(stage)) {
        const auto was = before.find(path);
        if (path == "/" || (was != before.end() && was->second == names)) continue;
        EXPECT_TRUE(paths.contains(path)) << context << ": " << path << " lists its children otherwise, unnoted";
    }
    return true;
}

// Whatever an edit does, a reader holding a prim's children list from
// before is told when the list came out otherwise: each edit alone, and
// all of them one after another. Most compose in place, where the stage
// must tell.
TEST(StageChanges, EveryChildrenListThatCameOutOtherwiseIsNoted) {
    std::size_t told = 0;
    for (const Edit& edit : edits()) {
        Scene s;
        s.stage->Refresh();
        const auto before = children_lists(s.stage);
        const std::uint64_t since = s.stage->GetChildListChangeCount();
        edit.apply(s);
        s.stage->Refresh();
        told += expect_changed_lists_noted(s.stage, before, since, edit.name) ? 1 : 0;
        SdfLayer::RemoveFromMutedLayers(s.sub->GetIdentifier());
    }
    EXPECT_GT(told, edits().size() * 3 / 4);
    Scene s;
    for (const Edit& edit : edits()) {
        s.stage->Refresh();
        const auto before = children_lists(s.stage);
        const std::uint64_t since = s.stage->GetChildListChangeCount();
        edit.apply(s);
        s.stage->Refresh();
        expect_changed_lists_noted(s.stage, before, since, std::string("after the others, ") + edit.name);
    }
    SdfLayer::RemoveFromMutedLayers(s.sub->GetIdentifier());
}

// A sublayer leaving the stack whose overs name only children other layers
// name too keeps the lists it takes nothing from, but must list again
// those it does take from: where only a stronger layer names the child too
// (which then stands where that layer lists it), where it reorders them, or
// where the weaker layer naming the child leaves with it. The stack is, from
// strongest: the root, the leaving layer (with its own sublayer), the base.
TEST(StageChanges, ALayerLeavingListsAgainTheChildrenItPlaced) {
    const struct {
        const char* name;
        const char* root;     // the root layer's prims
        const char* leaving;  // the leaving layer's
        const char* inner;    // the leaving layer's own sublayer's
        bool mute;            // muted rather than removed
    } cases[] = {
        {"a child only a stronger layer names too", R"(over "World" { def "D" {} over "C" {} })",
         R"(over "World" { over "C" {} })", "", false},
        {"the same, the layer muted", R"(over "World" { def "D" {} over "C" {} })", R"(over "World" { over "C" {} })",
         "", true},
        {"a grandchild only a stronger layer names too",
         R"(over "World" { over "A" { def "Z" {} over "Y" {} } })", R"(over "World" { over "A" { over "Y" {} } })",
         "", false},
        {"the children reordered there", R"(over "World" { over "B" {} })",
         "over \"World\"\n{\n    reorder nameChildren = [\"B\", \"A\"]\n    over \"A\" {}\n}", "", false},
        {"a child its sublayer names, which leaves with it", R"(over "World" { def "D" {} over "C" {} })",
         R"(over "World" { over "C" {} })", R"(over "World" { over "C" {} })", false},
        {"children the base names in another order", R"(over "World" { over "B" {} })",
         R"(over "World" { over "B" {} over "A" {} })", "", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("base.usda", R"(#usda 1.0
def Xform "World" { def "A" { def "X" {} } def "B" {} }
)");
        dir.write("inner.usda", std::string("#usda 1.0\n") + c.inner + "\n");
        dir.write("leaving.usda", std::string("#usda 1.0\n") + (*c.inner ? "(subLayers = [@./inner.usda@])\n" : "") +
                                      c.leaving + "\n");
        const std::string root_path = dir.write(
            "root.usda", std::string("#usda 1.0\n(subLayers = [@./leaving.usda@, @./base.usda@])\n") + c.root + "\n");
        const UsdStageRefPtr stage = UsdStage::Open(root_path);
        ASSERT_TRUE(stage) << c.name;
        const SdfLayerRefPtr root = SdfLayer::FindOrOpen(root_path);
        stage->Refresh();
        const auto before = children_lists(stage);
        const std::uint64_t since = stage->GetChildListChangeCount();
        const std::uint64_t whole = stage->GetRecomposeCounts().whole;
        if (c.mute) {
            stage->MuteLayer(dir.file("leaving.usda"));
        } else {
            root->RemoveSubLayerPath(0);
        }
        stage->Refresh();
        EXPECT_EQ(stage->GetRecomposeCounts().whole, whole) << c.name << ": composed whole";
        EXPECT_EQ(flattened(stage), flattened(UsdStage::Open(root, stage->GetSessionLayer()))) << c.name;
        EXPECT_TRUE(expect_changed_lists_noted(stage, before, since, c.name)) << c.name;
        SdfLayer::RemoveFromMutedLayers(dir.file("leaving.usda"));
    }
}

// Whether any prim is composed from another prim of the stage: the arcs
// counted as they come and go, an arc to another layer not among them.
TEST(StageChanges, AStageTellsWhetherItComposesPrimsFromItsOwn) {
    SdfLayerRefPtr other = SdfLayer::CreateAnonymous("other.usda");
    ASSERT_TRUE(other->ImportFromString("#usda 1.0\ndef \"Asset\" { def \"Part\" {} }\n"));
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString(R"(#usda 1.0
def "World"
{
    def "A" { def "B" {} }
    def "Plain" {}
}
)"));
    UsdStageRefPtr stage = UsdStage::Open(root);
    EXPECT_FALSE(stage->HasPrimsComposedFromElsewhere());
    ASSERT_TRUE(stage->DefinePrim(SdfPath("/World/FromFile")).GetReferences().AddReference(other->GetIdentifier(),
                                                                                           SdfPath("/Asset")));
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World/FromFile/Part")));
    EXPECT_FALSE(stage->HasPrimsComposedFromElsewhere()) << "another layer's prims";
    ASSERT_TRUE(stage->DefinePrim(SdfPath("/World/Ref")).GetReferences().AddInternalReference(SdfPath("/World/A")));
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World/Ref/B")));
    EXPECT_TRUE(stage->HasPrimsComposedFromElsewhere());
    ASSERT_TRUE(stage->RemovePrim(SdfPath("/World/Ref")));
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Ref")));
    EXPECT_FALSE(stage->HasPrimsComposedFromElsewhere()) << "the arc's prim removed";
}

}  // namespace
}  // namespace tovel::usd
