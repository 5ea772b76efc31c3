/*
 * Lists small project folders as asset descriptor catalogs and checks which layers become records,
 * what those records hold and which diagnostics they carry. The layers come from
 * asset_class_layer, where a field left out keeps its default, so a test line shows just what
 * differs from a plain mesh class named Chair. Problems in a layer are expected as codes on its
 * record and not as exceptions, so good and bad classes can share one project and one listing. The
 * records are read by reference, so the catalog must stay in scope while they are used.
 */
#include "pipeline/catalog/asset_descriptor_catalog.hpp"

#include "pipeline/catalog/tests/asset_class_fixture.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::asset_class_layer;
using test::AssetClassText;
using test::SceneFolder;
using Code = AssetDescriptorDiagnosticCode;

class AssetDescriptorCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("proj/project.json", "{}");
        root = folder.path("proj");
    }
    void write_class(const std::string& relative, const AssetClassText& text) {
        folder.write("proj/" + relative, asset_class_layer(text));
    }
    // Returns a reference into the catalog that was passed in, so pass a named one: a temporary
    // would leave it dangling. When nothing matches, the test is marked failed and an empty static
    // record is returned, which keeps the reference valid.
    const AssetDescriptorRecord& record(const AssetDescriptorCatalog& catalog, const std::string& relative) {
        for (const AssetDescriptorRecord& r : catalog.records) {
            if (r.relative_path == relative) return r;
        }
        ADD_FAILURE() << "no record " << relative;
        static const AssetDescriptorRecord none;
        return none;
    }
    // Keeps the order of the diagnostics, so comparing the result with a list also checks the
    // order in which they are reported.
    static std::vector<std::string> codes(const AssetDescriptorRecord& r) {
        std::vector<std::string> names;
        for (const AssetDescriptorDiagnostic& d : r.diagnostics) names.emplace_back(asset_descriptor_diagnostic_code_name(d.code));
        return names;
    }
    SceneFolder folder;
    std::string root;
};

// One layer out of the whole folder counts. The others drop out for different reasons: no class
// schema, a folder or a file name starting with a dot, the .usdz extension, and a link to a file
// outside the project.
TEST_F(AssetDescriptorCatalogTest, OnlyDeclaredClassLayersAreListed) {
    folder.write("proj/Assets/plain.usda", "#usda 1.0\ndef Xform \"P\" {}\n");
    write_class("Assets/.hidden/A.usda", {});
    write_class("Assets/.B.usda", {});
    write_class("Assets/C.usdz", {});
    folder.write("proj/Assets/Chair.fbx", "x");
    write_class("Assets/Chair.usda", {.source = "Chair.fbx"});
    // A link that leads out of the project is not a class of it.
    folder.write("elsewhere/Foreign.usda", asset_class_layer({.prim = "Foreign", .source = "f.fbx"}));
    // The link itself lies in Assets and its target is a proper class layer, so only the place it
    // leads to can rule it out.
    std::filesystem::create_symlink(folder.path("elsewhere/Foreign.usda"), folder.path("proj/Assets/Foreign.usda"));
    const AssetDescriptorCatalog catalog = list_asset_descriptor_catalog(root);
    // An assertion and not an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(catalog.records.size(), 1u);
    const AssetDescriptorRecord& chair = catalog.records.front();
    EXPECT_EQ(chair.relative_path, "Assets/Chair.usda");
    EXPECT_EQ(chair.default_prim_path, "/Chair");
    EXPECT_EQ(chair.asset_name, "Chair");
    EXPECT_EQ(chair.asset_type, "mesh");
    EXPECT_EQ(chair.kind, AssetKind::mesh);
    EXPECT_EQ(chair.root_type_name, "Xform");
    EXPECT_EQ(chair.source_asset_path, "Chair.fbx");
    EXPECT_EQ(chair.source_project_path, "Assets/Chair.fbx");
    EXPECT_TRUE(chair.source_authored_locally);
    EXPECT_TRUE(chair.valid_for_runtime()) << testing::PrintToString(codes(chair));
    // Compares addresses: find returns a pointer to the record inside the catalog, not to a copy.
    EXPECT_EQ(catalog.find(chair.identifier), &chair);
    // A root that doesn't exist gives an empty catalog, not an error.
    EXPECT_TRUE(list_asset_descriptor_catalog(folder.path("nowhere")).records.empty());
}

// Most layers here have one thing wrong and the rest are controls. The source files they name are
// not created, and none of the expected codes reports that.
TEST_F(AssetDescriptorCatalogTest, ContentProblemsBecomeDiagnostics) {
    write_class("Assets/V2.usda", {.prim = "V2", .source = "x.fbx", .schema_version = "2"});
    // This class also has no source, yet just the missing default prim is reported, and its asset
    // type stays empty below.
    write_class("Assets/NoDefault.usda", {.prim = "NoDefault", .default_prim = false});
    // Two faults in one layer: Scope is the wrong root type for a mesh, and assetInfo is left out.
    // Both codes are expected, root type first.
    write_class("Assets/Info.usda", {.prim = "Info", .type_name = "Scope", .source = "x.fbx", .asset_info = false});
    // A type that isn't known is reported with the same code as one that isn't there.
    write_class("Assets/Untyped.usda", {.prim = "Untyped", .asset_type = "spaceship"});
    write_class("Assets/Abstract.usda", {.prim = "Abstract", .abstract = true});
    write_class("Assets/Prefab.usda", {.prim = "Prefab", .asset_type = "prefab"});
    write_class("Assets/Mat.usda", {.prim = "Mat", .type_name = "Material", .asset_type = "material"});
    write_class("Assets/Tex.usda", {.prim = "Tex", .type_name = "Scope", .asset_type = "texture"});
    const AssetDescriptorCatalog catalog = list_asset_descriptor_catalog(root);
    struct Case {
        std::string relative;
        std::vector<std::string> codes;
        bool valid;
    };
    // No codes doesn't mean usable at runtime: the abstract class has a clean list without a
    // source, but valid_for_runtime is still false. That is why the table holds both columns.
    const Case cases[] = {
        {"Assets/V2.usda", {"assetClass.unsupportedSchemaVersion"}, false},
        {"Assets/NoDefault.usda", {"assetClass.missingDefaultPrim"}, false},
        {"Assets/Info.usda", {"assetClass.invalidRootType", "assetClass.missingAssetInfo"}, false},
        {"Assets/Untyped.usda", {"assetClass.missingAssetType"}, false},
        {"Assets/Abstract.usda", {}, false},
        {"Assets/Prefab.usda", {}, true},
        {"Assets/Mat.usda", {}, true},
        {"Assets/Tex.usda", {"assetClass.concreteSourceMissing"}, false},
    };
    for (const Case& c : cases) {
        const AssetDescriptorRecord& r = record(catalog, c.relative);
        EXPECT_EQ(codes(r), c.codes) << c.relative;
        EXPECT_EQ(r.valid_for_runtime(), c.valid) << c.relative;
    }
    EXPECT_EQ(record(catalog, "Assets/V2.usda").asset_type, "mesh");  // still composed
    EXPECT_EQ(record(catalog, "Assets/NoDefault.usda").asset_type, "");
    EXPECT_EQ(record(catalog, "Assets/Info.usda").diagnostics[0].message,
              "The default prim type is incompatible with tovel:assetType=mesh.");
    EXPECT_EQ(record(catalog, "Assets/Tex.usda").diagnostics[0].message,
              "A concrete texture asset class requires an effective tovel:source.");
}

// The references form a small graph: Self points to itself, A and B to each other, C into that
// loop from outside, and F to E to D in a straight chain. The other classes each have one kind of
// unusual base.
TEST_F(AssetDescriptorCatalogTest, BasesLineageAndCycles) {
    // The references name no prim, so they land on the default prim of the target. This layer
    // therefore needs defaultPrim even though it is no class.
    folder.write("proj/Assets/plain.usda", "#usda 1.0\n(\n    defaultPrim = \"P\"\n)\ndef Xform \"P\" {}\n");
    folder.write("outside/Foreign.usda", asset_class_layer({.prim = "Foreign", .source = "f.fbx"}));
    write_class("Assets/Self.usda", {.prim = "Self", .source = "s.fbx", .references = "@Self.usda@"});
    write_class("Assets/A.usda", {.prim = "A", .source = "a.fbx", .references = "@B.usda@"});
    write_class("Assets/B.usda", {.prim = "B", .source = "b.fbx", .references = "@A.usda@"});
    write_class("Assets/C.usda", {.prim = "C", .source = "c.fbx", .references = "@A.usda@"});
    write_class("Assets/Two.usda", {.prim = "Two", .source = "t.fbx", .references = "[@plain.usda@, @D.usda@]"});
    write_class("Assets/D.usda", {.prim = "D", .source = "d.fbx"});
    write_class("Assets/E.usda", {.prim = "E", .source = "e.fbx", .references = "@D.usda@"});
    write_class("Assets/F.usda", {.prim = "F", .source = "f.fbx", .references = "@E.usda@"});
    write_class("Assets/OnPlain.usda", {.prim = "OnPlain", .source = "p.fbx", .references = "@plain.usda@"});
    // From proj/Assets, "../../outside" is a folder beside the project. The file exists there, so
    // the error must be about its place and differ from the one for the missing file in Gone.
    write_class("Assets/Out.usda", {.prim = "Out", .source = "o.fbx", .references = "@../../outside/Foreign.usda@"});
    write_class("Assets/Gone.usda", {.prim = "Gone", .source = "g.fbx", .references = "@missing.usda@"});
    write_class("Assets/Sound.usda", {.prim = "Sound", .type_name = "Scope", .asset_type = "sound", .source = "s.wav",
                                      .references = "@D.usda@"});
    const AssetDescriptorCatalog catalog = list_asset_descriptor_catalog(root);

    // All classes on a loop get the code, and nothing is composed for them: even the asset type
    // that their own layer states stays empty.
    for (const char* cyclic : {"Assets/Self.usda", "Assets/A.usda", "Assets/B.usda"}) {
        const AssetDescriptorRecord& r = record(catalog, cyclic);
        EXPECT_EQ(codes(r), std::vector<std::string>{"assetClass.inheritanceCycle"}) << cyclic;
        EXPECT_TRUE(r.lineage.empty()) << cyclic;
        EXPECT_EQ(r.asset_type, "") << cyclic;
    }
    // C leads into the loop of A and B but isn't part of it, so the cycle is not reported on C.
    EXPECT_FALSE(record(catalog, "Assets/C.usda").has_diagnostic(Code::InheritanceCycle));
    EXPECT_EQ(codes(record(catalog, "Assets/Two.usda")), std::vector<std::string>{"assetClass.multipleBases"});
    // With two references neither is taken as the base, though D.usda alone would be a good one.
    EXPECT_FALSE(record(catalog, "Assets/Two.usda").base_identifier);

    const AssetDescriptorRecord& d = record(catalog, "Assets/D.usda");
    const AssetDescriptorRecord& e = record(catalog, "Assets/E.usda");
    const AssetDescriptorRecord& f = record(catalog, "Assets/F.usda");
    EXPECT_EQ(f.base_identifier, e.identifier);
    EXPECT_EQ(f.base_asset_path, "E.usda");
    EXPECT_EQ(f.base_project_path, "Assets/E.usda");
    // Lineage runs from the most distant base to the nearest and leaves out the class itself: for
    // F it is D, then E.
    EXPECT_EQ(f.lineage, (std::vector<std::string>{d.identifier, e.identifier}));
    EXPECT_TRUE(f.valid_for_runtime()) << testing::PrintToString(codes(f));

    // A base needs no class schema. plain.usda has no record of its own, yet it counts as the base
    // and takes a place in the lineage.
    const AssetDescriptorRecord& on_plain = record(catalog, "Assets/OnPlain.usda");
    EXPECT_EQ(on_plain.base_project_path, "Assets/plain.usda");
    EXPECT_EQ(on_plain.lineage.size(), 1u);
    EXPECT_TRUE(on_plain.diagnostics.empty()) << testing::PrintToString(codes(on_plain));

    const AssetDescriptorRecord& out = record(catalog, "Assets/Out.usda");
    // Asserted, since the next line reads diagnostics[0].
    ASSERT_EQ(codes(out), std::vector<std::string>{"assetClass.missingBase"});
    EXPECT_EQ(out.diagnostics[0].message, "The base class is outside the project catalog: ../../outside/Foreign.usda");
    EXPECT_FALSE(out.base_identifier);
    EXPECT_EQ(record(catalog, "Assets/Gone.usda").diagnostics[0].message,
              "The referenced base asset cannot be resolved: missing.usda");
    EXPECT_EQ(codes(record(catalog, "Assets/Sound.usda")), std::vector<std::string>{"assetClass.baseTypeMismatch"});
    EXPECT_EQ(record(catalog, "Assets/Sound.usda").diagnostics[0].message,
              "The child type sound does not match base type mesh.");
}

// "Leg" exists in the base, so that override has a target, and "Arm" does not. "Inner" has no
// match either, but it sits under a prim that the child defines itself, and it is not reported.
TEST_F(AssetDescriptorCatalogTest, OverridesWithoutABasePrimAreOrphaned) {
    write_class("Assets/Base.usda", {.prim = "Base", .source = "b.fbx", .children = "    def Xform \"Leg\" {}\n"});
    write_class("Assets/Child.usda",
                {.prim = "Child", .source = "c.fbx", .references = "@Base.usda@",
                 .children = "    over \"Leg\" {}\n    over \"Arm\" {}\n    def Xform \"Own\" {\n        over \"Inner\" {}\n    }\n"});
    const AssetDescriptorCatalog catalog = list_asset_descriptor_catalog(root);
    const AssetDescriptorRecord& child = record(catalog, "Assets/Child.usda");
    ASSERT_EQ(codes(child), std::vector<std::string>{"assetClass.orphanedOverride"});
    // The path is given in the child's terms, /Child/Arm, not under /Base.
    EXPECT_EQ(child.diagnostics[0].message, "The local override /Child/Arm has no matching prim in the base asset.");
}

// The asset type decides which attributes become settings, and the key that identifies a cook
// holds a selection of those.
TEST_F(AssetDescriptorCatalogTest, SettingsAndTheCookRecipeKey) {
    write_class("Assets/Chair.usda",
                {.source = "Chair.fbx",
                 .extra = "    bool tovel:import:doubleSided = 1\n    float tovel:import:scale = 2\n"
                          "    color3f tovel:baseColor = (1, 0.5, 0)\n"});
    write_class("Assets/Mat.usda", {.prim = "Mat", .type_name = "Material", .asset_type = "material",
                                    .extra = "    color3f tovel:baseColor = (1, 0.5, 0)\n"
                                             "    float tovel:roughness = 0.25\n"});
    const AssetDescriptorCatalog catalog = list_asset_descriptor_catalog(root);
    const AssetDescriptorRecord& chair = record(catalog, "Assets/Chair.usda");
    // Three attributes are authored but two are kept: tovel:baseColor is not a setting of a mesh
    // class, while the material below does keep it.
    ASSERT_EQ(chair.settings.size(), 2u);
    const AssetDescriptorSetting& sided = chair.settings.at("tovel:import:doubleSided");
    EXPECT_EQ(sided.type, "bool");
    EXPECT_EQ(sided.value, "true");
    EXPECT_TRUE(sided.authored_locally);
    EXPECT_EQ(chair.settings.at("tovel:import:scale").value, "2");
    // The scale is a setting but not part of the key, so two mesh classes that differ just in
    // scale get the same key.
    EXPECT_EQ(asset_descriptor_cook_recipe_key(chair),
              "asset-class-cook-v1|type:mesh|source:Chair.fbx|tovel:import:doubleSided:bool=true");
    const AssetDescriptorRecord& mat = record(catalog, "Assets/Mat.usda");
    // Colours are joined with commas and no spaces, and numbers are written short, so 0.5 stays
    // "0.5" and 1 stays "1". The key uses the same text. With no source, the "source:" part stays
    // in the key with nothing after it.
    EXPECT_EQ(mat.settings.at("tovel:baseColor").value, "1,0.5,0");
    EXPECT_EQ(asset_descriptor_cook_recipe_key(mat),
              "asset-class-cook-v1|type:material|source:|tovel:baseColor:color3f=1,0.5,0|tovel:roughness:float=0.25");
}

TEST(AssetDescriptorDiagnosticCodeName, OutOfRangeIsInvalidLayer) {
    EXPECT_EQ(asset_descriptor_diagnostic_code_name(Code::OrphanedOverride), "assetClass.orphanedOverride");
    EXPECT_EQ(asset_descriptor_diagnostic_code_name(Code::MissingSchema), "assetClass.missingSchema");
    // Numbers with no matching code still get a name, on both sides of the range, so a caller can
    // print any value.
    EXPECT_EQ(asset_descriptor_diagnostic_code_name(static_cast<Code>(14)), "assetClass.invalidLayer");
    EXPECT_EQ(asset_descriptor_diagnostic_code_name(static_cast<Code>(-1)), "assetClass.invalidLayer");
}

}  // namespace
}  // namespace tovel
