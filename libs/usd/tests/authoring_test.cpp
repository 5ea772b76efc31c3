// Authoring through a stage: what lands in which layer, what is refused,
// and namespace edits that keep targets and connections pointing right.

#include <gtest/gtest.h>

#include <algorithm>

#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usd/error.hpp"
#include "libs/usd/usd/namespace_editor.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

// The steps share one stage and build on each other: the reference must be in place before size is
// read through it, and the variants must exist before an attribute is authored inside one. The
// edit target is left as Open set it, and the dirty flag is then checked on the root layer.
TEST(Authoring, PrimsArcsAndVariantsLandInTheEditTarget) {
    test::TempDir dir;
    dir.write("model.usda", "#usda 1.0\n(defaultPrim = \"M\")\ndef \"M\" { double size = 2 }\n");
    auto stage = UsdStage::Open(dir.write("root.usda", "#usda 1.0\n"));
    ASSERT_TRUE(stage);
    UsdPrim prim = stage->DefinePrim(SdfPath("/World/Thing"), TfToken("Xform"));
    ASSERT_TRUE(prim);
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/World")).IsDefined());  // ancestors become defs
    EXPECT_EQ(prim.GetTypeName(), "Xform");
    // No prim path is given, so the reference resolves to the defaultPrim of model.usda, which is
    // M. M's properties then compose onto the referencing prim, so M.size = 2 is read as
    // /World/Thing.size.
    EXPECT_TRUE(prim.GetReferences().AddReference("./model.usda"));
    double size = 0;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/World/Thing.size")).Get(&size));
    EXPECT_EQ(size, 2);

    UsdVariantSet set = prim.GetVariantSets().AddVariantSet("look");
    EXPECT_TRUE(set.AddVariant("red"));
    EXPECT_TRUE(set.AddVariant("blue"));
    SdfLayerHandle layer = stage->GetRootLayer();
    // This spec is written straight into the layer at a path inside the blue variant, not through
    // the stage. It therefore belongs to blue alone and not to the prim as a whole.
    SdfAttributeSpec::New(layer->GetPrimAtPath(set.GetVariantEditPath("blue")), "hue", SdfValueTypeNames::Double)
        .SetDefaultValue(VtValue(240.0));
    // The selection has to come before the read: an opinion inside a variant composes only while
    // that variant is selected.
    EXPECT_TRUE(set.SetVariantSelection("blue"));
    double hue = 0;
    ASSERT_TRUE(stage->GetAttributeAtPath(SdfPath("/World/Thing.hue")).Get(&hue));
    EXPECT_EQ(hue, 240);
    // Added as red then blue, expected as blue then red: the names are compared in alphabetical
    // order, not in the order of adding.
    EXPECT_EQ(set.GetVariantNames(), (std::vector<std::string>{"blue", "red"}));

    EXPECT_TRUE(prim.SetActive(false));
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Thing")).IsActive());
    EXPECT_TRUE(stage->OverridePrim(SdfPath("/Over")));
    // An over contributes opinions without defining anything, so the prim is on the stage but
    // IsDefined stays false, unlike the ancestors that DefinePrim creates.
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/Over")).IsDefined());
    EXPECT_TRUE(stage->CreateClassPrim(SdfPath("/_class")).IsAbstract());
    EXPECT_TRUE(stage->RemovePrim(SdfPath("/Over")));
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/Over")));
    EXPECT_TRUE(layer->IsDirty());
}

TEST(Authoring, EditsOnInstanceProxiesPrototypesAndForeignLayersAreRefused) {
    test::TempDir dir;
    dir.write("prop.usda", "#usda 1.0\ndef \"Prop\" { def \"Geom\" { double x = 1 } }\n");
    dir.write("other.usda", "#usda 1.0\n");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "I" (instanceable = true
    references = @./prop.usda@</Prop>) {}
)"));
    ASSERT_TRUE(stage);
    UsdPrim proxy = stage->GetPrimAtPath(SdfPath("/I/Geom"));
    // The refusals below only mean something if /I/Geom really is a proxy: a prim seen under the
    // instance whose contents come from the shared prototype.
    ASSERT_TRUE(proxy.IsInstanceProxy());
    EXPECT_FALSE(proxy.SetActive(false));
    // The message is read right after the refused call, before a later failure can replace it.
    EXPECT_NE(UsdGetLastError().find("instance proxy"), std::string::npos);
    EXPECT_FALSE(stage->GetAttributeAtPath(SdfPath("/I/Geom.x")).Set(5.0));
    // One instanceable prim with a reference gives one prototype. If there were none, at(0) would
    // throw instead of reading past the end.
    UsdPrim prototype = stage->GetPrototypes().at(0);
    EXPECT_FALSE(prototype.CreateAttribute(TfToken("y"), SdfValueTypeNames::Double));
    EXPECT_FALSE(stage->DefinePrim(SdfPath("/I/Geom/New")));
    // A new child of the instance itself would be an opinion below it, which instancing ignores.
    EXPECT_FALSE(stage->DefinePrim(SdfPath("/I/New")));
    EXPECT_FALSE(stage->OverridePrim(SdfPath("/I/New")));
    EXPECT_NE(UsdGetLastError().find("instance"), std::string::npos);
    // This has to come before the permitted edit on /I, which authors into the root layer. It
    // shows that the refused calls left nothing half-written, such as a spec for /I/New.
    EXPECT_FALSE(stage->GetRootLayer()->IsDirty());
    // The instance prim itself stays editable.
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/I")).CreateAttribute(TfToken("onInstance"), SdfValueTypeNames::Double));

    // other.usda exists on disk, but root.usda does not list it as a sublayer, so it lies outside
    // the stage's local layer stack.
    auto other = SdfLayer::FindOrOpen(dir.file("other.usda"));
    UsdEditTarget before = stage->GetEditTarget();
    EXPECT_FALSE(stage->SetEditTarget(UsdEditTarget(other)));
    // A refused target must leave the previous one in force, or later edits would land in another
    // layer than the caller expects.
    EXPECT_TRUE(stage->GetEditTarget() == before);
}

TEST(Authoring, TheStageSeesEditsMadeThroughAnotherStageAndMuting) {
    test::TempDir dir;
    dir.write("sub.usda", "#usda 1.0\ndef \"FromSub\" {}\n");
    std::string root = dir.write("root.usda", "#usda 1.0\n(subLayers = [@./sub.usda@])\n");
    auto a = UsdStage::Open(root);
    // Both stages open the same file and so share one root layer. That is why the prim defined
    // through b appears in a with no save or reload.
    auto b = UsdStage::Open(root);
    b->DefinePrim(SdfPath("/Added"));
    EXPECT_TRUE(a->GetPrimAtPath(SdfPath("/Added")));
    // The layer stack runs from strongest to weakest, so the last entry is the only sublayer,
    // sub.usda.
    std::string sub = a->GetLayerStack().back()->GetIdentifier();
    a->MuteLayer(sub);
    EXPECT_FALSE(a->GetPrimAtPath(SdfPath("/FromSub")));
    a->UnmuteLayer(sub);
    EXPECT_TRUE(a->GetPrimAtPath(SdfPath("/FromSub")));
}

TEST(Authoring, SaveWritesDirtyLayersOfTheLocalStack) {
    test::TempDir dir;
    std::string root = dir.write("root.usda", "#usda 1.0\n");
    auto stage = UsdStage::Open(root);
    stage->DefinePrim(SdfPath("/Saved"));
    // The session layer is edited too, so Save meets a changed layer that has no file of its own
    // and must still succeed.
    stage->GetSessionLayer()->SetField(SdfPath::AbsoluteRootPath(), TfToken("comment"), VtValue(std::string("s")));
    EXPECT_TRUE(stage->Save());
    EXPECT_FALSE(stage->GetRootLayer()->IsDirty());
    // The file is read back from disk, since a cleared dirty flag alone would not show that the
    // prim was written.
    EXPECT_NE(test::TempDir::read(root).find("Saved"), std::string::npos);
}

TEST(NamespaceEditor, MovesRenamesAndDeletesAcrossTheLayerStackFixingPaths) {
    test::TempDir dir;
    dir.write("sub.usda", R"(#usda 1.0
over "A" { double fromSub = 1 }
)");
    // The scene points at A in several ways: a relationship target, a connection to a property, a
    // list that mixes a deleted and a renamed prim, an internal reference and an internal payload.
    // A itself has specs in both layers, so the rename has to reach both.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
(subLayers = [@./sub.usda@])
def "A" { def "Child" { double v = 1 } }
def "User" (references = </A/Child>) {
    rel toA = </A/Child>
    double c.connect = </A/Child.v>
    rel toGone = [</Gone>, </A>]
}
def "Loader" (payload = </A/Child>) {}
def "Gone" {}
)"));
    ASSERT_TRUE(stage);
    UsdNamespaceEditor editor(stage);
    EXPECT_TRUE(editor.RenamePrim(stage->GetPrimAtPath(SdfPath("/A")), TfToken("B")));
    EXPECT_TRUE(editor.DeletePrimAtPath(SdfPath("/Gone")));
    ASSERT_TRUE(editor.ApplyEdits());
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/A")));
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/B/Child")));
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/B.fromSub")));  // the sublayer's opinion moved too
    SdfPathVector targets;
    stage->GetRelationshipAtPath(SdfPath("/User.toA")).GetTargets(&targets);
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/B/Child")});
    stage->GetAttributeAtPath(SdfPath("/User.c")).GetConnections(&targets);
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/B/Child.v")});
    // The list started as [/Gone, /A]. The delete drops the first entry and the rename turns the
    // second into /B, leaving one target.
    stage->GetRelationshipAtPath(SdfPath("/User.toGone")).GetTargets(&targets);
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/B")});
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/User.v")));  // the internal reference follows
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/Loader.v")));  // and so does the internal payload
    // An arc still naming /A/Child would no longer resolve and would be reported here.
    EXPECT_TRUE(stage->GetCompositionErrors().empty());
}

// A relative target that leads nowhere (above the root) names nothing a
// move could reach: a move fixing the field's other targets keeps it.
TEST(NamespaceEditor, KeepsARelativeTargetThatLeadsNowhere) {
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString("#usda 1.0\ndef \"A\" {}\ndef \"User\" { rel r }\n"));
    const SdfPath rel("/User.r");
    // The relationship sits on a prim directly below the root, so three steps up go past it.
    const SdfPath nowhere("../../../Nowhere");
    root->SetField(rel, SdfFieldKeys().TargetPaths, VtValue(SdfPathListOp::CreateExplicit({SdfPath("/A"), nowhere})));
    auto stage = UsdStage::Open(root);
    ASSERT_TRUE(stage);
    UsdNamespaceEditor editor(stage);
    EXPECT_TRUE(editor.RenamePrim(stage->GetPrimAtPath(SdfPath("/A")), TfToken("B")));
    ASSERT_TRUE(editor.ApplyEdits());
    // The list is read as authored in the layer, so the relative path is compared exactly as it
    // was written, along with its place after /B.
    const auto targets = root->GetFieldAs<SdfPathListOp>(rel, SdfFieldKeys().TargetPaths);
    EXPECT_EQ(targets.GetExplicitItems(), (SdfPathVector{SdfPath("/B"), nowhere}));
}

// Reparenting with a name moves and renames in one edit, across the stack,
// and the paths that pointed at the prim follow it.
TEST(NamespaceEditor, ReparentsUnderANewName) {
    test::TempDir dir;
    dir.write("sub.usda", "#usda 1.0\nover \"World\" { over \"Lamp\" { double fromSub = 1 } over \"Shelf\" {} }\n");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
(subLayers = [@./sub.usda@])
def "World" {
    def "Lamp" { double v = 1 }
    def "Shelf" {}
    def "User" { rel toLamp = </World/Lamp> }
}
)"));
    ASSERT_TRUE(stage);
    UsdNamespaceEditor editor(stage);
    EXPECT_TRUE(editor.ReparentPrim(stage->GetPrimAtPath(SdfPath("/World/Lamp")),
                                    stage->GetPrimAtPath(SdfPath("/World/Shelf")), TfToken("ReadingLamp")));
    ASSERT_TRUE(editor.ApplyEdits());
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Lamp")));
    // Lamp must not turn up under Shelf with its old name, as it would if only the reparenting had
    // taken effect.
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Shelf/Lamp")));
    ASSERT_TRUE(stage->GetPrimAtPath(SdfPath("/World/Shelf/ReadingLamp")));
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/World/Shelf/ReadingLamp.v")));
    // v is authored only in root.usda and fromSub only in sub.usda, so finding both at the new
    // path shows that the specs of both layers moved.
    EXPECT_TRUE(stage->GetAttributeAtPath(SdfPath("/World/Shelf/ReadingLamp.fromSub")));
    SdfPathVector targets;
    stage->GetRelationshipAtPath(SdfPath("/World/User.toLamp")).GetTargets(&targets);
    EXPECT_EQ(targets, SdfPathVector{SdfPath("/World/Shelf/ReadingLamp")});

    // A name already taken under the new parent is refused, and nothing moves.
    UsdNamespaceEditor taken(stage);
    // The first edit put ReadingLamp under Shelf, so this name is now taken. The refusal comes
    // from ReparentPrim itself, with no ApplyEdits call.
    EXPECT_FALSE(taken.ReparentPrim(stage->GetPrimAtPath(SdfPath("/World/User")),
                                    stage->GetPrimAtPath(SdfPath("/World/Shelf")), TfToken("ReadingLamp")));
    EXPECT_NE(UsdGetLastError().find("already exists"), std::string::npos) << UsdGetLastError();
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/World/User")));
}

// What a move or delete changes besides its own subtree: the prims, in any
// layer of the local stack, whose targets, connections or internal arcs
// point at or below the prim. Those inside it and those pointing beside it
// (a sibling whose name starts the same) are not among them.
TEST(NamespaceEditor, FindsThePrimsWhosePathsPointIntoAPrim) {
    test::TempDir dir;
    // Fan's relationship is authored only in this sublayer, while root.usda defines Fan empty.
    // Looking at the root layer alone would miss it.
    dir.write("sub.usda", "#usda 1.0\nover \"World\" { over \"Fan\" { rel spins = </World/Shelf/Jar> } }\n");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
(subLayers = [@./sub.usda@])
def "World" {
    def "Shelf" {
        def "Jar" { double v = 1 def "Lid" { rel onJar = </World/Shelf/Jar> } }
        def "JarStand" {}
    }
    def "Lamp" { rel aims = </World/Shelf/Jar/Lid> }
    def "Meter" { double reads.connect = </World/Shelf/Jar.v> }
    def "Copy" (references = </World/Shelf/Jar>) {}
    def "Loader" (payload = </World/Shelf/Jar>) {}
    def "Stand" { rel on = </World/Shelf/JarStand> }
    def "Fan" {}
}
)"));
    ASSERT_TRUE(stage);
    const UsdNamespaceEditor editor(stage);
    std::vector<SdfPath> pointing = editor.PrimsPointingInto(SdfPath("/World/Shelf/Jar"));
    // Sorting makes the comparison independent of the order in which the prims are found.
    std::sort(pointing.begin(), pointing.end());
    // Lamp counts because it targets Lid, below Jar, and Meter because it connects to a property
    // of Jar. Lid is left out because it lies inside Jar. Stand is left out because
    // /World/Shelf/JarStand only shares leading text with /World/Shelf/Jar, so paths must be
    // matched by whole elements.
    const std::vector<SdfPath> expected{SdfPath("/World/Copy"), SdfPath("/World/Fan"), SdfPath("/World/Lamp"),
                                        SdfPath("/World/Loader"), SdfPath("/World/Meter")};
    EXPECT_EQ(pointing, expected);
    // Lamp points at something else, but nothing points at Lamp: only incoming paths count.
    EXPECT_TRUE(editor.PrimsPointingInto(SdfPath("/World/Lamp")).empty());
    EXPECT_FALSE(stage->GetRootLayer()->IsDirty());
}

TEST(NamespaceEditor, RefusesEditsThatNeedRelocatesOrCollide) {
    test::TempDir dir;
    dir.write("model.usda", "#usda 1.0\ndef \"M\" { def \"Inner\" {} }\n");
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def "R" (references = @./model.usda@</M>) {}
def "X" {}
def "Y" {}
)"));
    ASSERT_TRUE(stage);
    struct Case {
        const char* what;
        SdfPath from, to;
        const char* reason;
    };
    // Each row fails for its own reason. /R/Inner comes from model.usda through the reference on
    // R, so root.usda has no spec of it to move. /Y is already a prim, /X/Sub would put X inside
    // itself, and /Nope does not exist.
    for (const auto& c : {Case{"prim from an ancestor's arc", SdfPath("/R/Inner"), SdfPath("/R/Moved"), "relocates"},
                          Case{"target taken", SdfPath("/X"), SdfPath("/Y"), "already exists"},
                          Case{"below itself", SdfPath("/X"), SdfPath("/X/Sub"), "below itself"},
                          Case{"missing", SdfPath("/Nope"), SdfPath("/Z"), "nothing at"}}) {
        SCOPED_TRACE(c.what);
        // A new editor for each row keeps one case from affecting the next.
        UsdNamespaceEditor editor(stage);
        EXPECT_FALSE(editor.MovePrimAtPath(c.from, c.to));
        EXPECT_NE(UsdGetLastError().find(c.reason), std::string::npos) << UsdGetLastError();
    }
    // The refusals come from MovePrimAtPath before any ApplyEdits, so the layer must be as it was
    // opened.
    EXPECT_FALSE(stage->GetRootLayer()->IsDirty());
}

}  // namespace
}  // namespace tovel::usd
