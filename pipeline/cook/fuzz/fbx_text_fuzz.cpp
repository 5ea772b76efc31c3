// The ASCII FBX scanner. It refuses a mesh past the cook budget with
// std::runtime_error; any other failure is an empty result.

#include "libs/fuzz/fuzz_target.hpp"
#include "pipeline/cook/ascii_fbx_reader.hpp"

namespace tovel {

// Gives two well-formed starting documents: a closed cube without normals, and a single quad with
// indexed normals, so both paths are reached from the start.
fuzz::Seeds fuzz::seeds() {
    const std::string header =
        "; FBX 7.4.0 project file\nGlobalSettings:  {\n\tProperties70:  {\n"
        "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",2.54\n\t}\n}\n";
    const auto mesh = [](const std::string& vertices, const std::string& indices, const std::string& extra) {
        return "Objects:  {\n\tGeometry: 1234, \"Geometry::Box\", \"Mesh\" {\n\t\tVertices: *3 {\n\t\t\ta: " + vertices +
               "\n\t\t}\n\t\tPolygonVertexIndex: *4 {\n\t\t\ta: " + indices + "\n\t\t}\n" + extra + "\t}\n}\n";
    };
    // Two normals shared by four corners through the index list 0,1,0,1.
    const std::string normals =
        "\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
        "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tNormals: *3 {\n\t\t\t\ta: 0,1,0, 0,0,1\n\t\t\t}\n"
        "\t\t\tNormalsIndex: *1 {\n\t\t\t\ta: 0,1,0,1\n\t\t\t}\n\t\t}\n";
    const std::string cube_points = "-1,-1,-1, 1,-1,-1, 1,1,-1, -1,1,-1, -1,-1,1, 1,-1,1, 1,1,1, -1,1,1";
    // A negative index closes its polygon and stands for its bitwise complement: -4 is point 3, so
    // the first face is 0, 1, 2, 3. The six quads use the eight points above.
    const std::string cube_quads = "0,1,2,-4, 4,7,6,-6, 0,4,5,-2, 1,5,6,-3, 2,6,7,-4, 3,7,4,-1";
    return {bytes_of(header + mesh(cube_points, cube_quads, "")),
            bytes_of(header + mesh("0,0,0, 100,0,0, 100,0,100, 0,0,100", "0,1,2,-4", normals))};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No minimum size is asked for, so empty input reaches the scanner too. The geometry is
    // dropped, since only how the call ends matters.
    tovel::fuzz::accept_documented_errors(
        [&] { (void)tovel::read_ascii_fbx_mesh_geometry_text(tovel::fuzz::text_of(data, size)); });
    return 0;
}
