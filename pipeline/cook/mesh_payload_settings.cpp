/*
 * Decodes a cooked mesh, edits the geometry in place and encodes it again, keeping no state
 * between calls. Materials are bound first and touch only the slot records; doubling then appends
 * turned-over copies of the triangles and, for an indexed mesh, rewrites the submesh ranges to
 * match. The size budget is checked before anything grows, so the length counted beforehand has to
 * agree with what the append loop emits. Topology comes last because it is derived from the final
 * triangles.
 */
#include "pipeline/cook/mesh_payload_settings.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "pipeline/cook/mesh_cook_budget.hpp"
#include "pipeline/cook/mesh_surface_topology.hpp"

#include <algorithm>
#include <cstdint>

namespace tovel {

namespace {

// The copy keeps its position, so the back lies exactly on the front. Where a bitangent is formed
// as cross(normal, tangent) times tangent[3], turning the normal alone would reverse it; flipping
// the sign as well keeps it.
MeshVertex back_copy(const MeshVertex& front) {
    MeshVertex back = front;
    for (auto& c : back.normal) c = -c;
    back.tangent[3] = -back.tangent[3];
    return back;
}

void bind_material_slots(MeshGeometry& geometry, const SourceAsset& asset) {
    // The shorter list decides: surplus asset entries are ignored, and surplus mesh slots keep
    // what the payload held.
    const std::size_t count = std::min(asset.material_slots.size(), geometry.material_slots.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& path = asset.material_slots[i];
        auto& slot = geometry.material_slots[i];
        slot.material_path = path;
        slot.material_id = path.empty() ? StableAssetId{} : make_stable_asset_id(path);
    }
}

void append_back_triangles(std::vector<std::uint32_t>& out, const std::vector<std::uint32_t>& indices,
                           std::size_t begin, std::size_t end, std::uint32_t offset) {
    // Writing the corners last to first reverses the winding: 4, 5, 6 with offset 10 becomes 16,
    // 15, 14. One or two indices left at the end of the range form no triangle and are passed
    // over.
    for (std::size_t i = begin; i + 2 < end; i += 3) {
        out.push_back(offset + indices[i + 2]);
        out.push_back(offset + indices[i + 1]);
        out.push_back(offset + indices[i]);
    }
}

// The length of the doubled index list. Submeshes may share ranges and each
// gets its own front and back copy, so this can exceed twice the old list.
std::uint64_t doubled_index_count(const MeshGeometry& geometry) {
    const std::uint64_t old_count = geometry.indices.size();
    if (geometry.submeshes.empty()) return 2 * old_count;
    std::uint64_t total = 0;
    for (const auto& submesh : geometry.submeshes) {
        const std::uint64_t begin = std::min<std::uint64_t>(submesh.first_index, old_count);
        // The sum is taken in 64 bits so that it cannot wrap, then clamped; a range starting past
        // the list comes out empty.
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{submesh.first_index} + submesh.index_count,
                                                          old_count);
        // The front copy takes the whole range, the back copy whole triangles only: 7 indices give
        // 7 + 6 = 13.
        total += (end - begin) + 3 * ((end - begin) / 3);
    }
    return total;
}

void make_double_sided(MeshGeometry& geometry) {
    auto& vertices = geometry.vertices;
    if (geometry.indices.empty()) {
        const std::size_t triangles = vertices.size() / 3;
        require_mesh_cook_budget(vertices.size() + 3 * triangles, 0, kDoubleSidedMeshTooLarge);
        vertices.reserve(vertices.size() + 3 * triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            // Without indices the order of the vertices is the winding, so each triangle is
            // appended as its corners 2, 1, 0.
            for (std::size_t k = 3; k-- > 0;) vertices.push_back(back_copy(vertices[3 * t + k]));
        }
        return;
    }
    const std::uint64_t n = vertices.size();
    // Back copies are indexed n + i, which must still fit 32 bits.
    if (n > 0xFFFFFFFFull - n) throw std::runtime_error(kDoubleSidedMeshTooLarge);
    require_mesh_cook_budget(2 * n, doubled_index_count(geometry), kDoubleSidedMeshTooLarge);
    vertices.reserve(2 * n);
    for (std::uint64_t i = 0; i < n; ++i) vertices.push_back(back_copy(vertices[i]));

    const auto offset = static_cast<std::uint32_t>(n);
    const auto& old_indices = geometry.indices;
    std::vector<std::uint32_t> indices;
    if (geometry.submeshes.empty()) {
        indices.reserve(2 * old_indices.size());
        indices = old_indices;
        append_back_triangles(indices, old_indices, 0, old_indices.size(), offset);
    } else {
        indices.reserve(2 * old_indices.size());
        // Each submesh becomes one run, fronts then backs, so a single range still covers both
        // sides. Ranges (0, 6) and (6, 3) turn into (0, 12) and (12, 6).
        for (auto& submesh : geometry.submeshes) {
            const std::size_t begin = std::min<std::size_t>(submesh.first_index, old_indices.size());
            const std::size_t end =
                std::min<std::size_t>(std::uint64_t{submesh.first_index} + submesh.index_count, old_indices.size());
            const auto new_first = static_cast<std::uint32_t>(indices.size());
            indices.insert(indices.end(), old_indices.begin() + static_cast<std::ptrdiff_t>(begin),
                           old_indices.begin() + static_cast<std::ptrdiff_t>(end));
            append_back_triangles(indices, old_indices, begin, end, offset);
            submesh.first_index = new_first;
            submesh.index_count = static_cast<std::uint32_t>(indices.size() - new_first);
        }
    }
    // old_indices refers to this same vector, so it may be replaced only once every range has been
    // copied out.
    geometry.indices = std::move(indices);
}

}  // namespace

std::vector<std::byte> mesh_payload_with_asset_settings(std::vector<std::byte> payload, const SourceAsset& asset) {
    if (!asset_has_mesh_settings(asset) || payload.empty()) return payload;
    MeshGeometry geometry = decode_mesh_geometry_payload(payload);
    bind_material_slots(geometry, asset);
    if (asset.double_sided) {
        make_double_sided(geometry);
        // The decoded adjacency and patches describe the triangles before doubling. Slot binding
        // alone moves no triangle, so the single-sided path skips this.
        cook_mesh_surface_topology(geometry, kDefaultSurfaceTopologyOptions);
    }
    return encode_mesh_geometry_payload(geometry, true);
}

}  // namespace tovel
