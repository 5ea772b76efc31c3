/*
 * Checks the ASCII FBX mesh reader on small texts assembled in memory. Three helpers build the
 * settings header, a geometry block and a normal layer, and the tests join them into a whole
 * document, varying one piece at a time. The expected numbers follow from the shared cube and quad
 * below, so changing those constants changes results in several tests. The last tests call the
 * scanning functions directly, read through a real file, and feed the reader damaged text.
 */
#include "pipeline/cook/ascii_fbx_reader.hpp"

#include "engine/core/tests/test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace tovel {
namespace {

// An empty unit line leaves the property list empty, which makes the reader fall back to its
// default scale.
std::string header(const std::string& unit_line) {
    return "; FBX 7.4.0 project file\n"
           "GlobalSettings:  {\n\tProperties70:  {\n" +
           unit_line + "\n\t}\n}\n";
}

// The counts after '*' are fixed and mostly disagree with the data passed in: the cube puts 24
// numbers under "*3". The tests therefore also hold the reader to the numbers present, not to the
// declared count.
std::string mesh_block(const std::string& vertices, const std::string& indices, const std::string& extra = "",
                       const std::string& kind = "Mesh") {
    return "Objects:  {\n\tGeometry: 1234, \"Geometry::Box\", \"" + kind +
           "\" {\n\t\tVertices: *3 {\n\t\t\ta: " + vertices + "\n\t\t}\n\t\tPolygonVertexIndex: *4 {\n\t\t\ta: " +
           indices + "\n\t\t}\n" + extra + "\t}\n}\n";
}

// Without an index array the NormalsIndex block is left out entirely, which is how the case of an
// index reference with no indices is made.
std::string normal_layer(const std::string& mapping, const std::string& reference, const std::string& normals,
                         const std::string& index_array = "") {
    std::string out = "\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"" + mapping +
                      "\"\n\t\t\tReferenceInformationType: \"" + reference + "\"\n\t\t\tNormals: *3 {\n\t\t\t\ta: " +
                      normals + "\n\t\t\t}\n";
    if (!index_array.empty()) out += "\t\t\tNormalsIndex: *1 {\n\t\t\t\ta: " + index_array + "\n\t\t\t}\n";
    return out + "\t\t}\n";
}

const std::string kCubePoints =
    "-1,-1,-1, 1,-1,-1, 1,1,-1, -1,1,-1, -1,-1,1, 1,-1,1, 1,1,1, -1,1,1";
// A negative entry closes a polygon and stores the bitwise complement of the point index: -4 is
// point 3, and -1 is point 0.
const std::string kCubeQuads = "0,1,2,-4, 4,7,6,-6, 0,4,5,-2, 1,5,6,-3, 2,6,7,-4, 3,7,4,-1";
// A square of 100 units in the plane y = 0, which spans 1 after the default scale of 0.01.
const std::string kQuad = "0,0,0, 100,0,0, 100,0,100, 0,0,100";

TEST(AsciiFbxReader, CubeOfSixQuadsGivesTwelveFlatTriangles) {
    const auto geometry = read_ascii_fbx_mesh_geometry_text(header("") + mesh_block(kCubePoints, kCubeQuads));
    ASSERT_TRUE(geometry);
    // Six quads make twelve triangles of three corners, and corners are not shared between
    // triangles, hence 36.
    EXPECT_EQ(geometry->vertices.size(), 36u);
    EXPECT_EQ(geometry->indices.size(), 36u);
    EXPECT_TRUE(geometry->material_slots.empty());
    EXPECT_TRUE(geometry->submeshes.empty());
    // Default unit scale 0.01: the cube spans 0.02.
    for (float d : geometry->bounds_dimensions) EXPECT_FLOAT_EQ(d, 0.02f);
    EXPECT_EQ(geometry->surface_topology.adjacency.size(), 12u);
}

TEST(AsciiFbxReader, QuadSplitsAsAFanFromItsFirstVertex) {
    const auto geometry = read_ascii_fbx_mesh_geometry_text(header("") + mesh_block(kQuad, "0,1,2,-4"));
    ASSERT_TRUE(geometry);
    ASSERT_EQ(geometry->vertices.size(), 6u);
    // The fan gives triangles 0, 1, 2 and 0, 2, 3, with 100 units scaled to 1.
    const std::array<std::array<float, 3>, 6> expected{{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {0, 0, 1}}};
    for (int i = 0; i < 6; ++i) {
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(geometry->vertices[i].position[a], expected[i][a]) << i;
    }
    // Counter-clockwise from below: the face normal points down.
    EXPECT_FLOAT_EQ(geometry->vertices[0].normal[1], -1.0f);
}

TEST(AsciiFbxReader, UnitScale) {
    struct Case {
        const char* name;
        std::string unit_line;
        float dimension;  // of a 100-unit quad
    };
    // The scale is the factor times 0.01, so a factor of 1 turns 100 units into 1 and a factor of
    // 100 leaves them at 100. A missing line or value counts as a factor of 1.
    const Case cases[] = {
        {"ends in 1", "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1", 1.0f},
        {"ends in 100", "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",100", 100.0f},
        {"missing", "", 1.0f},
        {"nothing after the last comma", "\t\tP: \"UnitScaleFactor\", \"double\",", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto geometry = read_ascii_fbx_mesh_geometry_text(header(c.unit_line) + mesh_block(kQuad, "0,1,2,-4"));
        ASSERT_TRUE(geometry);
        EXPECT_FLOAT_EQ(geometry->bounds_dimensions[0], c.dimension);
    }
}

TEST(AsciiFbxReader, WhatGivesNoGeometry) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Most cases spoil one thing in an otherwise readable document. With two points, the indices
    // 0, 1, -2 mean 0, 1, 1 and stay in range, so that case is about the number of points. In the
    // case of indices past the points, both fan triangles use point 9, so neither can survive.
    const Case cases[] = {
        {"no signature", mesh_block(kQuad, "0,1,2,-4")},
        {"indices without a closing negative entry", header("") + mesh_block(kQuad, "0,1,2,3")},
        {"fewer than three points", header("") + mesh_block("0,0,0, 1,0,0", "0,1,-2")},
        {"a geometry that is not a mesh", header("") + mesh_block(kQuad, "0,1,2,-4", "", "Shape")},
        {"indices past the points", header("") + mesh_block(kQuad, "0,1,9,-5")},
        {"unbalanced braces", header("") + "Geometry: 1, \"Geometry::X\", \"Mesh\" { Vertices: *9 { a: 0,0,0,1,0,0,0,1,0 } PolygonVertexIndex: *3 { a: 0,1,-3 }"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_ascii_fbx_mesh_geometry_text(c.text));
    }
}

TEST(AsciiFbxReader, SkippedBlocksDoNotStopTheScan) {
    // The first block is of another kind and the second never closes its polygon; only the third
    // is usable. Its polygons 0, 1, 2 and 2, 3, 0 give the six vertices expected.
    const std::string text = header("") + mesh_block(kQuad, "0,1,2,-4", "", "Shape") + mesh_block(kQuad, "0,1") +
                             mesh_block(kQuad, "0,1,-3, 2,3,-1");
    const auto geometry = read_ascii_fbx_mesh_geometry_text(text);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->vertices.size(), 6u);
}

TEST(AsciiFbxReader, Normals) {
    struct Case {
        const char* name;
        std::string layer;
        std::array<float, 3> first_corner;   // corner 0 of polygon 0
        std::array<float, 3> second_polygon;  // corner 0 of polygon 1
    };
    // The normal computed from the winding of the quad's triangles. It differs from the up vector
    // used for a zero normal, so the two fallbacks can be told apart.
    const std::array<float, 3> face_down{0, -1, 0};
    // Normals come out at unit length: 0,0,2 becomes 0,0,1. Three normals by polygon vertex cover
    // only the first triangle, so corner 3 falls back to the face normal. In the indexed case both
    // checked corners are point 0, whose index entry 1 selects the second normal, 0,1,0.
    const Case cases[] = {
        {"by polygon, direct", normal_layer("ByPolygon", "Direct", "1,0,0, 0,0,2"), {1, 0, 0}, {0, 0, 1}},
        {"by polygon vertex, past the normals", normal_layer("ByPolygonVertex", "Direct", "0,1,0, 1,0,0, 1,0,0"),
         {0, 1, 0}, face_down},
        {"all same", normal_layer("AllSame", "Direct", "0,0,3"), {0, 0, 1}, {0, 0, 1}},
        {"by vertex through an index", normal_layer("ByVertice", "IndexToDirect", "1,0,0, 0,1,0", "1,0,0,0"),
         {0, 1, 0}, {0, 1, 0}},
        {"index reference without an index array", normal_layer("ByPolygon", "IndexToDirect", "1,0,0, 0,0,1"),
         face_down, face_down},
        {"zero normal becomes up", normal_layer("AllSame", "Direct", "0,0,0"), {0, 1, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto geometry =
            read_ascii_fbx_mesh_geometry_text(header("") + mesh_block(kQuad, "0,1,-3, 0,2,-4", c.layer));
        ASSERT_TRUE(geometry);
        ASSERT_EQ(geometry->vertices.size(), 6u);
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(geometry->vertices[0].normal[a], c.first_corner[a]);
            // Each polygon is a single triangle here, so vertex 3 is the first corner of polygon
            // 1.
            EXPECT_FLOAT_EQ(geometry->vertices[3].normal[a], c.second_polygon[a]);
        }
    }
}

TEST(AsciiFbxReader, ScannerPieces) {
    EXPECT_EQ(ascii_fbx_array_body("Vertices: *3 { a: 1,2,3 }", "Vertices:"), " 1,2,3 ");
    // An array with nothing in its body gives no value, whereas an empty quoted string further
    // down is a valid, empty result.
    EXPECT_FALSE(ascii_fbx_array_body("Vertices: *0 { a:}", "Vertices:"));
    EXPECT_FALSE(ascii_fbx_array_body("Vertices: *0 { }", "Vertices:"));
    EXPECT_EQ(ascii_fbx_property_string("Mapping: \"ByPolygon\" \"x\"", "Mapping:"), "ByPolygon");
    EXPECT_EQ(ascii_fbx_property_string("Mapping: \"\"", "Mapping:"), "");
    EXPECT_FALSE(ascii_fbx_property_string("Mapping: \"open", "Mapping:"));
    // Characters that cannot belong to a number act as separators, and the trailing comma adds no
    // entry.
    EXPECT_EQ(parse_ascii_fbx_doubles(" 1.5,-2e1;x+3 ,"), (std::vector<double>{1.5, -20.0, 3.0}));
    // 4294967297 is 2^32 + 1; only the low 32 bits are kept, which leaves 1.
    EXPECT_EQ(parse_ascii_fbx_ints("0,1,-3, 4294967297"), (std::vector<std::int32_t>{0, 1, -3, 1}));
    EXPECT_TRUE(parse_ascii_fbx_ints("").empty());
}

TEST(AsciiFbxReader, FromFileAndDamagedText) {
    const std::string text = header("\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1") +
                             mesh_block(kCubePoints, kCubeQuads, normal_layer("ByPolygon", "Direct", "1,0,0, 0,1,0"));
    // The process id in the folder name keeps test runs going on at the same time from sharing or
    // deleting each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("tovel_fbx_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "box.fbx", std::ios::binary) << text;
    EXPECT_EQ(read_ascii_fbx_mesh_geometry(dir / "box.fbx"), read_ascii_fbx_mesh_geometry_text(text));
    EXPECT_FALSE(read_ascii_fbx_mesh_geometry(dir / "missing.fbx"));
    std::filesystem::remove_all(dir);
    const std::vector<std::byte> bytes(std::as_bytes(std::span(text)).begin(), std::as_bytes(std::span(text)).end());
    // The result is discarded because damaged text may or may not still hold a mesh; what matters
    // is that the reader returns. The view carries its length, as the bytes have no terminator.
    test::sweep_truncations_and_flips(
        bytes,
        [](std::span<const std::byte> damaged) {
            (void)read_ascii_fbx_mesh_geometry_text(
                std::string_view(reinterpret_cast<const char*>(damaged.data()), damaged.size()));
        },
        {});
}

}  // namespace
}  // namespace tovel
