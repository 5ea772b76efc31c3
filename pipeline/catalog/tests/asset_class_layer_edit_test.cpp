/*
 * Writes asset class layers as text, changes them through edits and reads them back through the
 * catalog to see that both mean what was asked. The two functions under test take and return plain
 * strings, so the fixture does the file work: it stores the text under a project folder, and a
 * check lists the catalog from disk again and picks a record by relative path. In the second test
 * the edits pile up on one file, so a step starts from what the step before it left. The last test
 * needs no files and passes its layers straight in as strings.
 */
#include "pipeline/catalog/asset_class_layer_edit.hpp"

#include "pipeline/catalog/asset_descriptor_catalog.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovel {
namespace {

using test::SceneFolder;
using Kind = AssetClassEdit::Kind;

// Layers written here must read back through the catalog exactly as meant:
// the catalog is the only reader the editor and the runtime have.
class AssetClassLayerEditTest : public ::testing::Test {
protected:
    // Rock.fbx and Stone.fbx share a folder with most of the classes, so a bare file name works as
    // a source, and switching between them shows up in source_project_path.
    void SetUp() override {
        folder.write("proj/project.json", "{}");
        folder.write("proj/Assets/Models/Rock.fbx", "mesh bytes");
        folder.write("proj/Assets/Models/Stone.fbx", "mesh bytes");
        root = folder.path("proj");
    }
    void write(const std::string& relative, const std::string& text) { folder.write("proj/" + relative, text); }
    // A file that can't be opened gives an empty string, not a test failure, so a mistyped path
    // shows up later, in the edit or the lookup.
    std::string read(const std::string& relative) {
        std::ifstream in(folder.path("proj/" + relative));
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Read, edit, write back. The edit runs while the arguments of write are evaluated, so if it
    // throws, the file keeps its old text.
    void edit(const std::string& relative, const AssetClassEdit& change) {
        write(relative, edit_asset_class_layer(read(relative), change));
    }
    // Lists the whole catalog on each call, so it sees the latest write. The record is returned by
    // value because the catalog it comes from is gone when the function ends. With no match the
    // test is marked failed but goes on with an empty record.
    AssetDescriptorRecord record(const std::string& relative) {
        for (const AssetDescriptorRecord& r : list_asset_descriptor_catalog(root).records) {
            if (r.relative_path == relative) return r;
        }
        ADD_FAILURE() << "no record " << relative;
        return {};
    }
    // The project is the "proj" subfolder; write and read add that prefix, so the paths in the
    // tests have the same form as relative_path in a record.
    SceneFolder folder;
    std::string root;
};

// Runs one new layer per asset type through the catalog. The file name holds a space and the
// display name holds quotes, so the writer has to make a valid prim name from the first and escape
// the second.
TEST_F(AssetClassLayerEditTest, NewClassesOfEveryTypeReadBackWithoutDiagnostics) {
    // root_type is the prim type expected for the asset type; an empty source means that the type
    // is valid without one.
    struct Case {
        std::string type;
        std::string root_type;
        std::string source;
    };
    for (const Case& row : {Case{"mesh", "Xform", "Rock.fbx"}, Case{"prefab", "Xform", ""},
                            Case{"material", "Material", ""}, Case{"texture", "Scope", "Rock.fbx"},
                            Case{"sound", "Scope", "Rock.fbx"}, Case{"font", "Scope", "Rock.fbx"},
                            Case{"script", "Scope", "Rock.fbx"}, Case{"animation", "Scope", "Rock.fbx"}}) {
        SCOPED_TRACE(row.type);
        const std::string relative = "Assets/Models/" + row.type + " class.usda";
        write(relative, new_asset_class_layer({.file_name = row.type + " class.usda",
                                               .display_name = "The \"" + row.type + "\" class",
                                               .asset_type = row.type,
                                               .source_asset_path = row.source}));
        const AssetDescriptorRecord r = record(relative);
        EXPECT_EQ(r.asset_type, row.type);
        EXPECT_EQ(r.root_type_name, row.root_type);
        // The prim name comes from the file name without its extension, with the space replaced:
        // "mesh class.usda" gives /mesh_class.
        EXPECT_EQ(r.default_prim_path, "/" + row.type + "_class");
        EXPECT_EQ(r.asset_name, "The \"" + row.type + "\" class");
        // The message is streamed only when the check fails, so front() isn't reached on an empty
        // list.
        EXPECT_TRUE(r.diagnostics.empty()) << r.diagnostics.front().message;
        EXPECT_TRUE(r.valid_for_runtime());
        // A source is given relative to the layer's own folder, so "Rock.fbx" in Assets/Models
        // becomes Assets/Models/Rock.fbx in project terms.
        EXPECT_EQ(r.source_project_path, row.source.empty() ? "" : "Assets/Models/Rock.fbx");
    }
    EXPECT_THROW((void)new_asset_class_layer({.file_name = "X.usda", .asset_type = "vehicle"}), std::runtime_error);
    // Asset paths stand between @ signs in the layer text, so an @ inside the path would end it
    // early.
    EXPECT_THROW((void)new_asset_class_layer({.file_name = "X.usda", .asset_type = "mesh", .source_asset_path = "a@b"}),
                 std::runtime_error);
}

// The order of the steps matters here: Boulder.usda carries its state from one edit to the next,
// and the bases must be written before a class refers to them.
TEST_F(AssetClassLayerEditTest, EditsChangeWhatTheCatalogComposes) {
    write("Assets/Classes/Rock.usda",
          new_asset_class_layer({.file_name = "Rock.usda", .asset_type = "mesh", .abstract = true}));
    write("Assets/Models/Boulder.usda",
          new_asset_class_layer({.file_name = "Boulder.usda", .asset_type = "mesh", .source_asset_path = "Rock.fbx"}));
    const std::string boulder = "Assets/Models/Boulder.usda";
    // A concrete class made with an abstract base stays concrete.
    write("Assets/Models/Pebble.usda", new_asset_class_layer({.file_name = "Pebble.usda", .asset_type = "mesh",
                                                              .base_asset_path = "../Classes/Rock.usda",
                                                              .source_asset_path = "Rock.fbx"}));
    // tovel:abstract composes through the reference, so the new layer has to state its own value
    // over the base's true.
    EXPECT_FALSE(record("Assets/Models/Pebble.usda").abstract);
    EXPECT_TRUE(record("Assets/Models/Pebble.usda").valid_for_runtime());
    // The base path is relative to the edited layer: from Assets/Models, "../Classes/Rock.usda"
    // leads to Assets/Classes/Rock.usda.
    edit(boulder, {.kind = Kind::set_base, .asset_path = "../Classes/Rock.usda"});
    AssetDescriptorRecord r = record(boulder);
    EXPECT_EQ(r.base_project_path, "Assets/Classes/Rock.usda");
    ASSERT_EQ(r.lineage.size(), 1u);
    EXPECT_TRUE(r.diagnostics.empty());
    // A second base replaces the first: never two references.
    write("Assets/Classes/Heavy.usda", new_asset_class_layer({.file_name = "Heavy.usda", .asset_type = "mesh",
                                                              .abstract = true}));
    edit(boulder, {.kind = Kind::set_base, .asset_path = "../Classes/Heavy.usda"});
    r = record(boulder);
    EXPECT_EQ(r.base_project_path, "Assets/Classes/Heavy.usda");
    EXPECT_FALSE(r.has_diagnostic(AssetDescriptorDiagnosticCode::MultipleBases));
    edit(boulder, {.kind = Kind::clear_base});
    EXPECT_FALSE(record(boulder).base_identifier.has_value());

    edit(boulder, {.kind = Kind::set_abstract, .abstract = true});
    EXPECT_TRUE(record(boulder).abstract);
    edit(boulder, {.kind = Kind::set_abstract, .abstract = false});
    EXPECT_FALSE(record(boulder).abstract);
    // Boulder already has Rock.fbx as its source, so this replaces a value that is there.
    edit(boulder, {.kind = Kind::set_source, .asset_path = "Stone.fbx"});
    EXPECT_EQ(record(boulder).source_project_path, "Assets/Models/Stone.fbx");
    EXPECT_TRUE(record(boulder).source_authored_locally);

    edit(boulder, {.kind = Kind::set_property, .property = "tovel:import:doubleSided", .value_type = "bool",
                   .value = "true"});
    edit(boulder, {.kind = Kind::set_property, .property = "tovel:import:scale", .value_type = "float",
                   .value = "2.5"});
    r = record(boulder);
    ASSERT_TRUE(r.settings.count("tovel:import:doubleSided"));
    EXPECT_EQ(r.settings.at("tovel:import:doubleSided").value, "true");
    EXPECT_EQ(r.settings.at("tovel:import:doubleSided").type, "bool");
    EXPECT_TRUE(r.settings.at("tovel:import:doubleSided").authored_locally);
    EXPECT_EQ(r.settings.at("tovel:import:scale").value, "2.5");
    // Setting again with another type replaces the spec, and a reset removes it.
    edit(boulder, {.kind = Kind::set_property, .property = "tovel:import:scale", .value_type = "token",
                   .value = "large"});
    EXPECT_EQ(record(boulder).settings.at("tovel:import:scale").value, "large");
    edit(boulder, {.kind = Kind::reset_property, .property = "tovel:import:scale"});
    EXPECT_FALSE(record(boulder).settings.count("tovel:import:scale"));
    edit(boulder, {.kind = Kind::reset_property, .property = "tovel:import:never"});  // nothing to reset

    write("Assets/Classes/Wood.usda", new_asset_class_layer({.file_name = "Wood.usda", .asset_type = "material"}));
    // The value goes in with a space after the first comma and is read back without it, as
    // "0.5,0.25,1".
    edit("Assets/Classes/Wood.usda",
         {.kind = Kind::set_property, .property = "tovel:baseColor", .value_type = "color3", .value = "0.5, 0.25,1"});
    EXPECT_EQ(record("Assets/Classes/Wood.usda").settings.at("tovel:baseColor").value, "0.5,0.25,1");
}

TEST_F(AssetClassLayerEditTest, BadValuesAndLayersAreRefused) {
    const std::string layer = new_asset_class_layer({.file_name = "A.usda", .asset_type = "material"});
    // The property name is valid in all of these edits, so a refusal can come only from the value
    // or its type.
    const auto set = [&](std::string type, std::string value) {
        return AssetClassEdit{.kind = Kind::set_property, .property = "tovel:roughness", .value_type = std::move(type),
                              .value = std::move(value)};
    };
    // 1e99 is a well-formed number but lies beyond the largest float, about 3.4e38. "1,,3" has
    // three places with the middle one empty, and "matrix" is not an accepted value type.
    for (const AssetClassEdit& bad : {set("float", "rough"), set("float", "1e99"), set("float", ""),
                                      set("bool", "yes"), set("color3", "1,2"), set("color3", "1,2,3,4"),
                                      set("color3", "1,,3"), set("matrix", "1")}) {
        SCOPED_TRACE(bad.value_type + " " + bad.value);
        EXPECT_THROW((void)edit_asset_class_layer(layer, bad), AssetClassValueError);
    }
    // Names are checked on a reset too, though it writes no value. "tovel:" and "tovel::x" each
    // have an empty part beside a colon, "1st" starts with a digit and "a b" has a space.
    for (const std::string name : {"", "tovel:", "1st", "a b", "tovel::x"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW((void)edit_asset_class_layer(layer, {.kind = Kind::reset_property, .property = name}),
                     AssetClassValueError);
    }
    EXPECT_THROW((void)edit_asset_class_layer("not a layer", {.kind = Kind::clear_base}), std::runtime_error);
    // This text is a readable layer, but it has neither a default prim nor the class schema entry,
    // so there is no class to edit.
    EXPECT_THROW((void)edit_asset_class_layer("#usda 1.0\ndef Xform \"P\" {}\n", {.kind = Kind::clear_base}),
                 std::runtime_error);
}

}  // namespace
}  // namespace tovel
