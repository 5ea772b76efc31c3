/*
 * Checks how script property declarations are read from Lua source, and the words given to asset
 * kinds. Each script text is written to a temporary file, read back through
 * script_properties_from_source, and flattened to name:kind=value lines, so order, kind and
 * default are compared together. Input that cannot be read or run is expected to give an empty
 * list.
 */
#include "tools/usd_inspector/inspector/script_schema.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tovel {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::vector<JsonProperty>& properties) {
    std::vector<std::string> out;
    // A kind may hold a colon itself: an asset:texture property qtex with no default becomes
    // "qtex:asset:texture=".
    for (const JsonProperty& p : properties) out.push_back(p.name + ":" + p.kind + "=" + p.value);
    return out;
}

// The declarations of `source` written to a script file of its own.
std::vector<std::string> described(const std::string& source) {
    // The process id keeps test processes running at once from overwriting each other's script;
    // calls within one process reuse the name in turn.
    const fs::path script = fs::temp_directory_path() / ("script-schema-" + std::to_string(::getpid()) + ".lua");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(script, std::ios::binary | std::ios::trunc) << source;
    const auto lines = lines_of(script_properties_from_source(script.string()));
    fs::remove(script);
    return lines;
}

using Lines = std::vector<std::string>;

// In the second case both positional entries named b are kept, while the keyed b is dropped. In
// the third, vector3 is left out, kind wins over type, a bool given the text 'true' has an empty
// default, and 1234567 shows six significant digits.
TEST(ScriptSchemaTest, DeclarationsInSourceOrderWithDefaultsByKind) {
    const struct {
        const char* source;
        Lines expected;
    } cases[] = {
        {"return tovel.behavior('m', { properties = { speed = { type = 'number', default = 4 },"
         " jump = { type = 'bool', default = true } } })",
         {"speed:number=4", "jump:bool=true"}},
        {"return { properties = { { name = 'b', type = 'string', default = 'x' }, { name = 'b', type = 'number' },"
         " b = { type = 'bool' }, a = { type = 'number', default = '2.5' } } }",
         {"b:string=x", "b:number=0", "a:number=2.5"}},
        {"return { properties = { qv = { type = 'vector3' }, qtex = { kind = 'asset:texture', type = 'string' },"
         " qmesh = { type = 'asset:mesh' }, qstr = { type = 'string' }, qflag = { type = 'bool', default = 'true' },"
         " qnum = { type = 'number', default = 0.1 }, qbig = { type = 'number', default = 1234567 } } }",
         {"qtex:asset:texture=", "qmesh:asset:mesh=", "qstr:string=", "qflag:bool=", "qnum:number=0.1",
          "qbig:number=1.23457e+06"}},
        {"return tovel.behavior('m', 5)", {}},
        {"return 5", {}},
        {"print('x') return { properties = { a = { type = 'number' } } }", {}},  // no standard library
        {"return {", {}},
        {"\x1bLua", {}},  // precompiled chunks are refused
    };
    for (const auto& c : cases) EXPECT_EQ(described(c.source), c.expected) << c.source;
}

TEST(ScriptSchemaTest, ChunksOverTheirBoundsGiveAnEmptyList) {
    const char* runaway[] = {
        "while true do end",
        "local t = {} for i = 1, 1e9 do t[i] = i end return { properties = t }",
        "local s = 'x' while true do s = s .. s end",
        "return { properties = setmetatable({}, {}) }",
    };
    for (const char* source : runaway) EXPECT_TRUE(described(source).empty()) << source;
}

TEST(ScriptSchemaTest, APathThatNamesNoReadableFileGivesAnEmptyList) {
    const fs::path folder = fs::temp_directory_path() / ("script-schema-folder-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The folder is created but missing.lua is not, so one path has no file and another names a
    // directory.
    for (const std::string& path : {std::string(), (folder / "missing.lua").string(), folder.string()}) {
        EXPECT_TRUE(script_properties_from_source(path).empty()) << path;
    }
    fs::remove_all(folder);
}

TEST(ScriptSchemaTest, AssetKindWords) {
    EXPECT_EQ(asset_kind_to_string(AssetKind::script), "script");
    EXPECT_EQ(asset_kind_to_string(AssetKind::font), "font");
    // A value with no word of its own still gets a printable one.
    EXPECT_EQ(asset_kind_to_string(static_cast<AssetKind>(42)), "unknown");
}

}  // namespace
}  // namespace tovel
