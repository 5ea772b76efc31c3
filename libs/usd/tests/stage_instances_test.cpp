// A prototype's instances, as the stage finds them from its own record of
// its instances, must be exactly what a walk of every prim of the stage and
// of its prototypes finds, after the stage composed whole or only what an
// edit reached: instances come, go, become plain, are deactivated or
// unloaded, sit inside prototypes, and prototypes are built again from
// their next instance or go with their last.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/namespace_editor.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {
namespace {

using InstanceMap = std::map<SdfPath, std::vector<SdfPath>>;

// What a walk of every prim finds, in the accessors' order: the instances on
// the stage, then those inside prototypes, each by path.
InstanceMap walk_instances(const UsdStageRefPtr& stage) {
    // Two maps keyed by prototype path keep the two groups apart until each is sorted. One sort
    // over both would mix the paths inside prototypes with those on the stage.
    std::map<SdfPath, std::vector<SdfPath>> on_stage, in_prototypes;
    const auto collect = [&](const UsdPrimRange& range, std::map<SdfPath, std::vector<SdfPath>>& found) {
        for (const UsdPrim& prim : range)
            if (prim.IsInstance()) found[prim.GetPrototype().GetPath()].push_back(prim.GetPath());
    };
    // The all-prims predicate keeps inactive and unloaded prims in the walk. What lies beneath an
    // instance is not visited here, so /World/H1/Nested is not counted; it is met once, inside the
    // prototype, by the loop below.
    collect(UsdPrimRange::Stage(stage, UsdPrimAllPrimsPredicate), on_stage);
    for (const UsdPrim& prototype : stage->GetPrototypes())
        collect(UsdPrimRange(prototype, UsdPrimAllPrimsPredicate), in_prototypes);
    InstanceMap out;
    // The array's order sets the result's order: stage instances are appended first, then those
    // inside prototypes. A prototype gets an entry only if some instance of it was found, so one
    // without instances is absent, not empty.
    for (auto* found : {&on_stage, &in_prototypes}) {
        for (auto& [prototype, instances] : *found) {
            std::sort(instances.begin(), instances.end());
            out[prototype].insert(out[prototype].end(), instances.begin(), instances.end());
        }
    }
    return out;
}

std::vector<SdfPath> paths_of(const std::vector<UsdPrim>& prims) {
    std::vector<SdfPath> out;
    for (const UsdPrim& prim : prims) out.push_back(prim.GetPath());
    return out;
}

// One line per prototype, so a failed comparison prints readable paths. The instances keep the
// order they have in the map, so comparing two texts checks order as well as membership.
std::string text(const InstanceMap& map) {
    std::string out;
    for (const auto& [prototype, instances] : map) {
        out += prototype.GetString() + ":";
        for (const SdfPath& instance : instances) out += " " + instance.GetString();
        out += "\n";
    }
    return out;
}

// The accessors and every prim's GetInstances against the walk.
void expect_instances_as_walked(const UsdStageRefPtr& stage) {
    // The walk is made anew on each call, because the edits between calls change which prims
    // exist. It is the reference that both accessors below are held to.
    const InstanceMap walked = walk_instances(stage);
    EXPECT_EQ(text(stage->GetInstancesByPrototype()), text(walked));
    for (const UsdPrim& prototype : stage->GetPrototypes()) {
        SCOPED_TRACE(prototype.GetPath().GetString());
        const auto found = walked.find(prototype.GetPath());
        // A prototype the walk found no instance for must give an empty list from both accessors,
        // so a stale record that still names a departed instance fails here.
        const std::vector<SdfPath> want = found == walked.end() ? std::vector<SdfPath>() : found->second;
        EXPECT_EQ(stage->GetInstancesOfPrototype(prototype.GetPath()), want);
        EXPECT_EQ(paths_of(prototype.GetInstances()), want);
    }
    // Neither an instance nor a plain prim has instances of its own.
    for (const UsdPrim& prim : UsdPrimRange::Stage(stage, UsdPrimAllPrimsPredicate)) {
        EXPECT_TRUE(prim.GetInstances().empty()) << prim.GetPath().GetString();
        EXPECT_TRUE(stage->GetInstancesOfPrototype(prim.GetPath()).empty()) << prim.GetPath().GetString();
    }
}

// A library of three assets, and a holder of a nested instance; the root's
// instances of them, on the stage and (through /Holder) inside a prototype.
// A walk meets /World/Zed before /World/A, and /yard after the prototypes'
// paths sort, so neither a walk's order nor the paths' alone is the order
// the accessors give.
constexpr const char* kLibrary = R"(#usda 1.0
def Xform "Asset" { def "Body" { double v = 1 } }
def "Leaf" { def "Geom" {} }
def "Heavy" { def "Part" {} }
)";

// The library's identifier is passed in because the tests use an anonymous layer, whose identifier
// is known only once it is made. Fully loaded, the scene gives four prototypes: Asset from Zed, A
// and Group/B; Holder from H1 and H2; Heavy from P1 and P2; and Leaf from Holder/Nested, yard/Leaf
// and the Nested inside Holder's prototype.
std::string scene(const std::string& lib) {
    const std::string l = "@" + lib + "@";
    return "#usda 1.0\n"
           "def \"Holder\" { def \"Nested\" (instanceable = true references = " + l + "</Leaf>) {} }\n"
           "def \"World\" {\n"
           "  def \"Zed\" (instanceable = true references = " + l + "</Asset>) {}\n"
           "  def \"A\" (instanceable = true references = " + l + "</Asset>) {}\n"
           "  def \"Group\" { def \"B\" (instanceable = true references = " + l + "</Asset>) {} def \"Plain\" {} }\n"
           "  def \"H1\" (instanceable = true references = </Holder>) {}\n"
           "  def \"H2\" (instanceable = true references = </Holder>) {}\n"
           "  def \"P1\" (instanceable = true payload = " + l + "</Heavy>) {}\n"
           "  def \"P2\" (instanceable = true payload = " + l + "</Heavy>) {}\n"
           "}\n"
           "def \"yard\" { def \"Leaf\" (instanceable = true references = " + l + "</Leaf>) {} }\n";
}

// One change to try on an open stage, with the label its failures are traced by. The function
// returns void so that its body may use the ASSERT macros; a failed one leaves only that function,
// and the test goes on to its comparisons.
struct Edit {
    const char* what;
    std::function<void(const SdfLayerRefPtr& root, const SdfLayerRefPtr& lib, const UsdStageRefPtr& stage)> edit;
};

// Authors an instanceable def that references one prim. A null target leaves the asset path empty,
// which makes the reference internal to the root layer. Each call below is a change of its own, so
// an open stage first sees a prim without a reference and only at the end an instance.
void instance_at(const SdfLayerRefPtr& root, const SdfLayerRefPtr& target, const char* path, const char* prim) {
    const auto& keys = SdfFieldKeys();
    ASSERT_TRUE(SdfCreatePrimInLayer(root, SdfPath(path)));
    // Creating a prim spec leaves it an over, which defines nothing by itself, so the specifier is
    // set to def explicitly.
    root->SetField(SdfPath(path), keys.Specifier, VtValue(SdfSpecifier::Def));
    root->SetField(SdfPath(path), keys.Instanceable, VtValue(true));
    SdfListOp<SdfReference> references;
    references.SetPrependedItems({SdfReference(target ? target->GetIdentifier() : "", SdfPath(prim))});
    root->SetField(SdfPath(path), keys.References, VtValue(references));
}

// Writes the flag and leaves the references alone, so with false the prim still composes the same
// contents, only as ordinary prims of its own.
void instanceable(const SdfLayerRefPtr& layer, const std::string& path, bool value) {
    layer->SetField(SdfPath(path), SdfFieldKeys().Instanceable, VtValue(value));
}

void active(const SdfLayerRefPtr& layer, const char* path, bool value) {
    layer->SetField(SdfPath(path), SdfFieldKeys().Active, VtValue(value));
}

// The paths are tied to the scene and the library above and must change with them. "First" in a
// label means first met in a walk, which is /World/Zed, not first by path, which is /World/A. The
// edits may alter layers and stage freely, since the test builds new ones for each entry.
std::vector<Edit> edits() {
    return {
        {"none", [](auto&, auto&, auto&) {}},
        {"an instance added after the first",
         [](auto& root, auto& lib, auto&) { instance_at(root, lib, "/World/Late", "/Asset"); }},
        {"an instance added before every other",
         [](auto& root, auto& lib, auto&) { instance_at(root, lib, "/Early", "/Asset"); }},
        {"an instance of a new prototype added",
         [](auto& root, auto& lib, auto&) { instance_at(root, lib, "/World/Group/Body", "/Asset/Body"); }},
        {"an instance made plain", [](auto& root, auto&, auto&) { instanceable(root, "/World/A", false); }},
        {"the first instance made plain: its prototype built from the next",
         [](auto& root, auto&, auto&) { instanceable(root, "/World/Zed", false); }},
        {"the first instance removed: its prototype built from the next",
         [](auto& root, auto&, auto&) { root->DeleteSpec(SdfPath("/World/Zed")); }},
        {"the first two instances removed",
         [](auto& root, auto&, auto&) {
             // Two deletions in turn: after the first, /World/A is the next instance of Asset, and
             // the second takes that one away as well, leaving only /World/Group/B to build the
             // prototype from.
             root->DeleteSpec(SdfPath("/World/Zed"));
             root->DeleteSpec(SdfPath("/World/A"));
         }},
        {"a prim holding an instance removed", [](auto& root, auto&, auto&) { root->DeleteSpec(SdfPath("/World/Group")); }},
        {"every instance of a prototype removed",
         [](auto& root, auto&, auto&) {
             // Group itself stays with its plain child, so Asset's prototype loses its last
             // instance while a prim that held one lives on.
             for (const char* path : {"/World/Zed", "/World/A", "/World/Group/B"}) root->DeleteSpec(SdfPath(path));
         }},
        {"the last prototype's instances made plain: it goes",
         [](auto& root, auto&, auto& stage) {
             // The edits below recompose the stage, so the prototypes are held in a local list,
             // and the loop asks for the instances once, before the first of them is made plain.
             const std::vector<UsdPrim> prototypes = stage->GetPrototypes();
             ASSERT_FALSE(prototypes.empty());
             for (const UsdPrim& instance : prototypes.back().GetInstances())
                 instanceable(root, instance.GetPath().GetString(), false);
         }},
        {"made plain, then an instance again",
         [](auto& root, auto&, auto& stage) {
             instanceable(root, "/World/A", false);
             // Looking between the two edits shows that the stage did drop the instance; without
             // this, a stage that ignored both edits would pass.
             ASSERT_FALSE(stage->GetPrimAtPath(SdfPath("/World/A")).IsInstance());
             instanceable(root, "/World/A", true);
         }},
        {"an instance deactivated", [](auto& root, auto&, auto&) { active(root, "/World/A", false); }},
        {"the prim holding an instance deactivated",
         [](auto& root, auto&, auto&) { active(root, "/World/Group", false); }},
        {"the first instance deactivated",
         [](auto& root, auto&, auto&) { active(root, "/World/Zed", false); }},
        {"deactivated, then active again",
         [](auto& root, auto&, auto& stage) {
             active(root, "/World/Group", false);
             // Deactivating Group takes its descendants off the stage, so B must not be found
             // here; the last edit then has to bring it back as an instance.
             ASSERT_FALSE(stage->GetPrimAtPath(SdfPath("/World/Group/B")));
             active(root, "/World/Group", true);
         }},
        {"an instance unloaded", [](auto&, auto&, auto& stage) { stage->Unload(SdfPath("/World/P1")); }},
        {"every instance with payloads unloaded",
         [](auto&, auto&, auto& stage) {
             // One at a time, so the stage goes through a state where only P2 is loaded. When the
             // stage was opened unloaded, neither call has anything to take away.
             stage->Unload(SdfPath("/World/P1"));
             stage->Unload(SdfPath("/World/P2"));
         }},
        {"everything unloaded", [](auto&, auto&, auto& stage) { stage->Unload(); }},
        {"unloaded, then loaded again",
         [](auto&, auto&, auto& stage) {
             // Without a path the call unloads the whole stage. Loading P2 alone then brings back
             // Heavy through the second payload prim, while P1 stays unloaded.
             stage->Unload();
             stage->Load(SdfPath("/World/P2"));
         }},
        {"a nested instance added inside a prototype's source",
         [](auto& root, auto& lib, auto&) { instance_at(root, lib, "/Holder/Second", "/Leaf"); }},
        {"the nested instance removed",
         [](auto& root, auto&, auto&) { root->DeleteSpec(SdfPath("/Holder/Nested")); }},
        {"the nested instance made plain",
         [](auto& root, auto&, auto&) { instanceable(root, "/Holder/Nested", false); }},
        {"the instances holding nested ones made plain",
         [](auto& root, auto&, auto&) {
             // With both made plain nothing uses Holder's prototype, and its nested instance
             // appears on the stage once under each. Leaf's instances become /Holder/Nested,
             // /World/H1/Nested, /World/H2/Nested and /yard/Leaf, with none left inside a
             // prototype.
             instanceable(root, "/World/H1", false);
             instanceable(root, "/World/H2", false);
         }},
        {"the first instance holding a nested one removed",
         [](auto& root, auto&, auto&) { root->DeleteSpec(SdfPath("/World/H1")); }},
        {"an opinion below an instance", [](auto& root, auto&, auto&) {
             // Opinions authored beneath an instance do not take part in the prototype it shares,
             // so this spec must leave the groups of instances as they were.
             ASSERT_TRUE(SdfCreatePrimInLayer(root, SdfPath("/World/A/Body/Local")));
         }},
        {"a prim added to what a prototype is built from",
         [](auto&, auto& lib, auto&) { ASSERT_TRUE(SdfCreatePrimInLayer(lib, SdfPath("/Asset/Arm"))); }},
        {"a prim holding an instance renamed",
         [](auto&, auto&, auto& stage) {
             // The rename is only queued until the edits are applied, and the && skips applying if
             // it was refused. B then moves from /World/Group/B to /World/Moved/B, so a record
             // still holding the old path shows up.
             UsdNamespaceEditor editor(stage);
             ASSERT_TRUE(editor.RenamePrim(stage->GetPrimAtPath(SdfPath("/World/Group")), TfToken("Moved")) &&
                         editor.ApplyEdits());
         }},
        {"the instances' order",
         [](auto& root, auto&, auto&) {
             // This changes the order in which a walk meets the instances, A now coming before
             // Zed, but no path, so the accessors must answer as before.
             root->SetField(SdfPath("/World"), SdfFieldKeys().PrimOrder,
                           VtValue(TfTokenVector{TfToken("A"), TfToken("Group"), TfToken("Zed")}));
         }},
    };
}

TEST(StageInstances, APrototypesInstancesAreWhatAWalkOfEveryPrimFinds) {
    for (const UsdStage::InitialLoadSet load : {UsdStage::LoadAll, UsdStage::LoadNone}) {
        // Every edit runs under both load sets, each time on new layers, because an edit changes
        // its layers in place and would otherwise carry over into the next.
        for (const Edit& e : edits()) {
            SCOPED_TRACE(std::string(e.what) + (load == UsdStage::LoadAll ? "" : ", opened unloaded"));
            SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
            ASSERT_TRUE(lib->ImportFromString(kLibrary));
            SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
            ASSERT_TRUE(root->ImportFromString(scene(lib->GetIdentifier())));
            UsdStageRefPtr stage = UsdStage::Open(root, load);
            ASSERT_TRUE(stage);
            // Asset, Holder and Leaf are reached through references, which both load sets compose,
            // so three is the least there can be. Heavy is behind a payload and is not counted on.
            ASSERT_GE(stage->GetPrototypes().size(), 3u);
            // Asked before the edit too, so what composing whole made is what the edit changes.
            expect_instances_as_walked(stage);
            e.edit(root, lib, stage);
            expect_instances_as_walked(stage);
            // A stage composed from scratch on the same layers finds the same.
            UsdStageRefPtr fresh = UsdStage::Open(root, stage->GetSessionLayer(), stage->GetPathResolverContext(),
                                                  stage->GetLoadRules());
            // The fresh stage takes over the load rules, so what an edit unloaded stays unloaded
            // there. The texts include the prototypes' paths, so the edited stage must also have
            // ended up with the same prototype names as a fresh one.
            EXPECT_EQ(text(stage->GetInstancesByPrototype()), text(fresh->GetInstancesByPrototype()));
        }
    }
}

// The order is the one documented, whatever order a walk meets the prims in:
// the stage's instances by path, then those inside prototypes.
TEST(StageInstances, InstancesComeOnTheStageByPathThenInsidePrototypes) {
    SdfLayerRefPtr lib = SdfLayer::CreateAnonymous("lib.usda");
    ASSERT_TRUE(lib->ImportFromString(kLibrary));
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    ASSERT_TRUE(root->ImportFromString(scene(lib->GetIdentifier())));
    UsdStageRefPtr stage = UsdStage::Open(root);
    // Each prototype is reached through one of its instances, so the test does not depend on which
    // number it was given.
    const UsdPrim asset = stage->GetPrimAtPath(SdfPath("/World/Zed")).GetPrototype();
    const UsdPrim holder = stage->GetPrimAtPath(SdfPath("/World/H1")).GetPrototype();
    const UsdPrim leaf = stage->GetPrimAtPath(SdfPath("/yard/Leaf")).GetPrototype();
    ASSERT_TRUE(asset && holder && leaf);
    // The scene authors Zed, A, Group/B; by path the answer is A, Group/B, Zed.
    EXPECT_EQ(paths_of(asset.GetInstances()),
              (std::vector<SdfPath>{SdfPath("/World/A"), SdfPath("/World/Group/B"), SdfPath("/World/Zed")}));
    // By path alone the prototype's Nested would come before /yard/Leaf, since "_" sorts before
    // "y". It comes last because it lies inside a prototype.
    EXPECT_EQ(paths_of(leaf.GetInstances()),
              (std::vector<SdfPath>{SdfPath("/Holder/Nested"), SdfPath("/yard/Leaf"),
                                    holder.GetPath().AppendChild(TfToken("Nested"))}));
}

// The pseudo-root's children named as prototypes are the prototypes: a root
// prim a layer names so is not composed, on opening or after an edit, and a
// prototype made later does not take the place of a prim kept there.
TEST(StageInstances, ARootPrimNamedAsAPrototypeLeavesThePrototypesTheirNames) {
    // Takes two names a prototype could get: the first as an instance of Asset in its own right,
    // the second as a bare over with a child. If either were composed, there would be an extra
    // instance or an extra root prim.
    const auto named = [](const SdfLayerRefPtr& root) {
        instance_at(root, SdfLayerRefPtr(), "/__Prototype_1", "/Asset");
        ASSERT_TRUE(SdfCreatePrimInLayer(root, SdfPath("/__Prototype_2/Child")));
    };
    const auto instance = [](const SdfLayerRefPtr& root) { instance_at(root, SdfLayerRefPtr(), "/A", "/Asset"); };
    struct Case {
        const char* what;
        std::vector<std::function<void(const SdfLayerRefPtr&)>> before, after;  // opening the stage
    };
    // The two helpers are run before opening, after it, or split between the two, and all three
    // cases must end in the same state, which is why the checks after the edits are shared.
    const std::vector<Case> cases{
        {"named so when opened", {named, instance}, {}},
        {"named so by an edit", {instance}, {named}},
        {"named so before any instance", {named}, {instance}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
        ASSERT_TRUE(root->ImportFromString("#usda 1.0\ndef \"Asset\" { def \"Body\" {} }\n"));
        for (const auto& edit : c.before) edit(root);
        UsdStageRefPtr stage = UsdStage::Open(root);
        ASSERT_TRUE(stage);
        expect_instances_as_walked(stage);
        for (const auto& edit : c.after) edit(root);
        expect_instances_as_walked(stage);
        const std::vector<UsdPrim> prototypes = stage->GetPrototypes();
        // Only /A may count as an instance. The layer's own prim at /__Prototype_1 is also marked
        // instanceable and references Asset, yet it must neither appear among the instances nor
        // push the real prototype on to the next number.
        ASSERT_EQ(prototypes.size(), 1u);
        EXPECT_EQ(prototypes[0].GetPath(), SdfPath("/__Prototype_1"));
        EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/__Prototype_1/Body")));
        EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/__Prototype_2")));
        EXPECT_EQ(paths_of(prototypes[0].GetInstances()), std::vector<SdfPath>{SdfPath("/A")});
        std::vector<SdfPath> roots;
        for (const UsdPrim& prim : stage->GetPseudoRoot().GetAllChildren()) roots.push_back(prim.GetPath());
        // The children come in authored order, Asset before A, though by path /A would be first.
        // Neither the prototype nor the prims named like one are among them.
        EXPECT_EQ(roots, (std::vector<SdfPath>{SdfPath("/Asset"), SdfPath("/A")}));
    }
}

}  // namespace
}  // namespace tovel::usd
