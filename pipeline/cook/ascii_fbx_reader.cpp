/*
 * Turns the text of an ASCII FBX file into one mesh geometry by searching for keys and braces. The
 * entry point checks for an FBX marker, reads the unit scale once, then walks the Geometry blocks
 * and hands the body of each mesh block to read_mesh_block. That function pulls out the number
 * arrays, cuts polygons into triangles and appends them to a geometry and bounds shared by all
 * blocks. Array bodies are views into the caller's text, so that text must outlive them. A missing
 * key or an unclosed block gives nothing instead of an error.
 */
#include "pipeline/cook/ascii_fbx_reader.hpp"

#include "pipeline/cook/source_file.hpp"

#include <cmath>
#include <cstdlib>

namespace tovel {

namespace {

constexpr std::uint64_t kMaxFbxFileBytes = 2147483647;

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The position just past the brace that closes the one at `open`, or npos
// when the text ends first. Quoted text is not treated specially.
std::size_t after_matching_brace(std::string_view text, std::size_t open) {
    // Starts at 1 for the brace at `open` itself. In "{a{b}}" with `open` at 0 the result is 6, so
    // callers subtract one to leave the closing brace out.
    std::size_t depth = 1;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

template <class T, class Parse>
std::vector<T> parse_numbers(std::string_view text, Parse parse) {
    // The C parsers need a terminating NUL and would otherwise run past the end of the view.
    const std::string terminated(text);
    std::vector<T> out;
    const char* at = terminated.c_str();
    const char* end = at + terminated.size();
    // Each turn either consumes a number or steps one character, so this ends.
    while (at < end) {
        char* next = nullptr;
        const T value = parse(at, &next);
        // No number starts here, so the character counts as a separator: "1,,-2" gives 1 and -2.
        if (next == at) {
            ++at;
        } else {
            out.push_back(value);
            at = next;
        }
    }
    return out;
}

float unit_scale(std::string_view text) {
    constexpr float kDefault = 0.01f;
    constexpr std::string_view kKey = "P: \"UnitScaleFactor\"";
    if (text.size() < kKey.size()) return kDefault;
    const std::size_t key = text.find(kKey);
    if (key == std::string_view::npos) return kDefault;
    const std::size_t line_end = text.find('\n', key);
    const std::string_view line = text.substr(key, line_end == std::string_view::npos ? std::string_view::npos
                                                                                      : line_end - key);
    // The value is what follows the last comma of the property's line. A factor of 100 gives 1.0,
    // and a factor of 1 gives 0.01, the same as the default.
    const std::size_t comma = line.rfind(',');
    if (comma == std::string_view::npos || comma + 1 >= line.size()) return kDefault;
    const auto numbers = parse_ascii_fbx_doubles(line.substr(comma + 1));
    if (numbers.empty()) return kDefault;
    return static_cast<float>(numbers.front() * 0.01);
}

std::optional<AsciiFbxNormalSource> normal_source(std::string_view body) {
    constexpr std::string_view kLayer = "LayerElementNormal:";
    if (body.size() < kLayer.size()) return std::nullopt;
    const std::size_t layer = body.find(kLayer);
    if (layer == std::string_view::npos) return std::nullopt;
    const std::size_t open = body.find('{', layer);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = after_matching_brace(body, open);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inner = body.substr(open + 1, close - 1 - (open + 1));

    // The colon in the key keeps it from matching "NormalsIndex:".
    const auto array = ascii_fbx_array_body(inner, "Normals:");
    if (!array) return std::nullopt;
    const auto numbers = parse_ascii_fbx_doubles(*array);
    if (numbers.size() < 3) return std::nullopt;
    AsciiFbxNormalSource source;
    source.normals.reserve(numbers.size() / 3);
    // One or two numbers left over at the end are dropped: seven numbers make two normals.
    for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
        source.normals.push_back(normalized_or_up({static_cast<float>(numbers[i]), static_cast<float>(numbers[i + 1]),
                                                   static_cast<float>(numbers[i + 2])}));
    }
    // A property that is absent leaves the default of the struct, one direct normal per polygon
    // corner.
    if (auto mapping = ascii_fbx_property_string(inner, "MappingInformationType:")) source.mapping = *mapping;
    if (auto reference = ascii_fbx_property_string(inner, "ReferenceInformationType:")) source.reference = *reference;
    auto index_array = ascii_fbx_array_body(inner, "NormalIndex:");
    if (!index_array) index_array = ascii_fbx_array_body(inner, "NormalsIndex:");
    if (index_array) source.indices = parse_ascii_fbx_ints(*index_array);
    return source;
}

void read_mesh_block(std::string_view body, float scale, MeshGeometry& geometry, CookBounds& bounds) {
    const auto vertex_text = ascii_fbx_array_body(body, "Vertices:");
    const auto index_text = ascii_fbx_array_body(body, "PolygonVertexIndex:");
    if (!vertex_text || !index_text) return;
    const auto numbers = parse_ascii_fbx_doubles(*vertex_text);
    const auto indices = parse_ascii_fbx_ints(*index_text);
    // Nine numbers are three points, the least that can form a triangle.
    if (numbers.size() < 9 || indices.empty()) return;
    const auto normals = normal_source(body);

    std::vector<CookVec3> positions;
    positions.reserve(numbers.size() / 3);
    // Scaling happens in double and is narrowed once, at the end.
    const double s = scale;
    for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
        positions.push_back({static_cast<float>(numbers[i] * s), static_cast<float>(numbers[i + 1] * s),
                             static_cast<float>(numbers[i + 2] * s)});
    }

    std::vector<std::int32_t> polygon;
    std::uint64_t first_corner = 0;
    std::uint64_t polygon_number = 0;
    for (std::uint64_t corner = 0; corner < indices.size(); ++corner) {
        const std::int32_t entry = indices[corner];
        if (polygon.empty()) first_corner = corner;
        // The last corner of a polygon is stored as its bitwise complement, which is negative: 0,
        // 1, 2, -4 is the quad 0, 1, 2, 3. Both forms come out non-negative, so the range check
        // below has to test the upper end alone.
        polygon.push_back(entry >= 0 ? entry : ~entry);
        if (entry >= 0) continue;
        // Cuts the polygon into a fan around its first corner, which keeps the winding: a quad
        // gives corners 0, 1, 2 and 0, 2, 3.
        for (std::size_t k = 1; polygon.size() >= 3 && k + 1 < polygon.size(); ++k) {
            const std::array<std::int32_t, 3> vertex{polygon[0], polygon[k], polygon[k + 1]};
            const std::array<std::uint64_t, 3> corner_number{first_corner, first_corner + k, first_corner + k + 1};
            bool in_range = true;
            for (std::int32_t v : vertex) in_range = in_range && static_cast<std::uint64_t>(v) < positions.size();
            // Drops this triangle alone; corner numbers come from the position in the index array,
            // so later normals stay in step.
            if (!in_range) continue;
            TriangleCorners triangle;
            for (int c = 0; c < 3; ++c) {
                triangle.points[c] = positions[static_cast<std::size_t>(vertex[c])];
                if (normals) {
                    triangle.normals[c] = normal_for_ascii_fbx_corner(*normals, vertex[c], corner_number[c], polygon_number);
                }
            }
            append_triangle(geometry, bounds, kIdentityCookMatrix, triangle, {1.0f, 1.0f, 1.0f, 1.0f});
        }
        polygon.clear();
        // Also reached by polygons of one or two corners, which give no triangle but still count
        // for normals stored per polygon.
        ++polygon_number;
    }
}

}  // namespace

std::optional<std::string_view> ascii_fbx_array_body(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t values = text.find("a:", open);
    if (values == std::string_view::npos) return std::nullopt;
    const std::size_t close = text.find('}', values);
    if (close == std::string_view::npos || close == values + 2) return std::nullopt;
    // In "Vertices: *3 { a: 1,2,3 }" the body is " 1,2,3 ".
    return text.substr(values + 2, close - (values + 2));
}

std::optional<std::string> ascii_fbx_property_string(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t first = text.find('"', at + key.size());
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find('"', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(first + 1, second - first - 1));
}

std::vector<double> parse_ascii_fbx_doubles(std::string_view text) {
    return parse_numbers<double>(text, [](const char* at, char** next) { return std::strtod(at, next); });
}

std::vector<std::int32_t> parse_ascii_fbx_ints(std::string_view text) {
    return parse_numbers<std::int32_t>(text, [](const char* at, char** next) {
        // Where long has 64 bits, 4294967295 wraps to -1 here.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtol(at, next, 10)));
    });
}

std::optional<CookVec3> normal_for_ascii_fbx_corner(const AsciiFbxNormalSource& source, std::int32_t vertex_index,
                                                    std::uint64_t corner_index, std::uint64_t polygon_index) {
    // The mapping picks a number for the corner, and an index reference then sends that number
    // through `indices`. With ByPolygonVertex and IndexToDirect, corner 4 and indices[4] == 2 give
    // normals[2]. An unknown mapping counts as one normal per vertex, and a number out of range
    // leaves that corner without a normal.
    std::uint64_t index;
    if (source.mapping == "ByPolygonVertex") index = corner_index;
    else if (source.mapping == "ByPolygon") index = polygon_index;
    else if (source.mapping == "AllSame") index = 0;
    else if (vertex_index < 0) return std::nullopt;
    else index = static_cast<std::uint64_t>(vertex_index);
    if (source.reference == "IndexToDirect" || source.reference == "Index") {
        if (index >= source.indices.size() || source.indices[index] < 0) return std::nullopt;
        index = static_cast<std::uint64_t>(source.indices[index]);
    }
    if (index >= source.normals.size()) return std::nullopt;
    return source.normals[index];
}

std::optional<MeshGeometry> read_ascii_fbx_mesh_geometry(const std::filesystem::path& path) {
    const auto bytes = read_source_file(path, 0, kMaxFbxFileBytes);
    if (!bytes) return std::nullopt;
    return read_ascii_fbx_mesh_geometry_text(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<MeshGeometry> read_ascii_fbx_mesh_geometry_text(std::string_view text) {
    const bool signed_file = (text.size() >= 5 && contains(text, "; FBX")) ||
                             (text.size() >= 18 && contains(text, "FBXHeaderExtension"));
    if (!signed_file) return std::nullopt;
    const float scale = unit_scale(text);
    MeshGeometry geometry;
    CookBounds bounds;
    std::size_t at = 0;
    for (;;) {
        const std::size_t block = text.find("Geometry:", at);
        if (block == std::string_view::npos) break;
        const std::size_t open = text.find('{', block);
        if (open == std::string_view::npos) break;
        const std::size_t close = after_matching_brace(text, open);
        // An unclosed block ends the scan, and the triangles of earlier blocks are kept.
        if (close == std::string_view::npos) break;
        // The header between the key and the brace must name "Mesh"; other kinds of geometry, such
        // as "Shape", are stepped over.
        if (contains(text.substr(block, open - block), "\"Mesh\"")) {
            read_mesh_block(text.substr(open + 1, close - 1 - (open + 1)), scale, geometry, bounds);
        }
        // Going on after the block means that nothing inside it is taken for a further block.
        at = close;
    }
    return preserve_authored_mesh_geometry(std::move(geometry), bounds);
}

}  // namespace tovel
