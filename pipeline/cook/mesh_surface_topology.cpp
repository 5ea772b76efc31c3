/*
 * Builds edge adjacency and surface patches for a mesh, and carries points from one triangle to
 * its neighbour. The cook runs in passes that each need the one before: measure the triangles and
 * register their edges under quantised position keys, classify each edge by how many triangles use
 * it, grow patches across the edges that do not divide the surface, then write the patch nodes
 * behind the whole-mesh node. Triangles that cannot be measured register no edges and end up as
 * patches of their own. The edge walk reads the stored adjacency, so it needs a cook made from the
 * mesh's current triangles.
 */
#include "pipeline/cook/mesh_surface_topology.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

namespace tovel {

namespace {

using Vec3d = std::array<double, 3>;

Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3d add(const Vec3d& a, const Vec3d& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3d scale(const Vec3d& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3d& a) { return std::sqrt(dot(a, a)); }
Vec3d cross(const Vec3d& a, const Vec3d& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3d to_double(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }
std::array<float, 3> to_float(const Vec3d& p) {
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// A triangle that indexes past the vertices keeps these defaults apart from its flag: no area, and
// a unit normal so that later dot products stay finite.
struct TriangleInfo {
    Vec3d center{0.0, 0.0, 0.0};
    Vec3d normal{0.0, 1.0, 0.0};
    double area = 0.0;
    std::uint32_t material_slot = 0;
    bool degenerate = false;
};

// Both end points of an edge on the quantisation grid, x, y, z each, smaller point first. Equality
// compares all six numbers, so a hash collision costs time but never joins two edges.
struct EdgeKey {
    std::array<std::int64_t, 6> q;
    friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& key) const noexcept {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::int64_t v : key.q) {
            h ^= static_cast<std::uint64_t>(v);
            h *= 0x100000001b3ull;
            // Multiplication carries only towards the high bits; the shift brings them back down,
            // so the low bits of the result depend on the whole of each coordinate.
            h ^= h >> 29;
        }
        return static_cast<std::size_t>(h);
    }
};

// The triangles using one edge, as a list threaded through one shared vector,
// so the map holds no allocation per edge.
struct EdgeRef {
    std::uint32_t triangle;
    std::uint8_t edge;
    std::uint32_t next;  // index of the next reference of the same edge, or none
};
constexpr std::uint32_t kNoRef = 0xFFFFFFFFu;

// Corner positions of a triangle come through this, whatever the index layout.
std::uint64_t corner_vertex(const MeshGeometry& geometry, std::uint64_t triangle, int corner) {
    // Triangle 2, corner 1 is position 7. The triangle must be below the triangle count, since the
    // index list is read unchecked; the vertex number returned may still be past the vertices,
    // which callers test.
    const std::uint64_t position = 3 * triangle + static_cast<std::uint64_t>(corner);
    return geometry.indices.empty() ? position : geometry.indices[position];
}

// Nearest grid integer, halves away from zero. NaN lands on 0 and anything
// beyond the 64-bit range on its end, so a wild coordinate cannot make the
// conversion undefined.
std::int64_t quantize(double coordinate, double step) {
    const double q = coordinate / step;
    if (std::isnan(q)) return 0;
    // Just below 2^63, about 9.223e18, so both this value and its negative fit the result type.
    constexpr double kLimit = 9.2e18;
    if (q >= kLimit) return static_cast<std::int64_t>(kLimit);
    if (q <= -kLimit) return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(std::round(q));
}

// The grid scales with the mesh: a largest dimension of 2 gives a step of 2e-6. Below a dimension
// of 0.01 the floor of 1e-8 takes over, so the step never reaches zero, by which quantize divides.
double quantization_step(const MeshGeometry& geometry) {
    double extent = 0.0;
    for (float d : geometry.bounds_dimensions) extent = std::max(extent, std::fabs(static_cast<double>(d)));
    // Negated so that anything not clearly positive takes this branch, which measures the
    // positions instead. An extent found this way counts as at least 1, so a mesh whose points all
    // coincide still gets a step of 1e-6.
    if (!(extent > 1e-9)) {
        extent = 0.0;
        if (!geometry.vertices.empty()) {
            Vec3d lo = to_double(geometry.vertices.front().position);
            Vec3d hi = lo;
            for (const auto& v : geometry.vertices) {
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], static_cast<double>(v.position[a]));
                    hi[a] = std::max(hi[a], static_cast<double>(v.position[a]));
                }
            }
            for (int a = 0; a < 3; ++a) extent = std::max(extent, hi[a] - lo[a]);
        }
        extent = std::max(extent, 1.0);
    }
    return std::max(extent * 1e-6, 1e-8);
}

// The first submesh that covers the position wins where ranges overlap, and a position outside
// every range counts as slot 0. The scan is linear and runs once per measured triangle.
std::uint32_t slot_of_index_position(const MeshGeometry& geometry, std::uint64_t position) {
    for (const auto& submesh : geometry.submeshes) {
        const std::uint64_t first = submesh.first_index;
        if (position >= first && position < first + submesh.index_count) return submesh.material_slot;
    }
    return 0;
}

// Two passes: the first finds the area-weighted centre and mean normal, the second measures how
// far the members stray from them.
SurfacePatchNode summarize_patch(const std::vector<TriangleInfo>& infos, const std::vector<std::uint32_t>& triangles) {
    SurfacePatchNode node;
    node.parent = invalid_surface_index;
    if (triangles.empty()) return node;
    double total_area = 0.0;
    Vec3d weighted_center{0.0, 0.0, 0.0};
    Vec3d weighted_normal{0.0, 0.0, 0.0};
    for (std::uint32_t t : triangles) {
        const auto& info = infos[t];
        // The floor keeps a triangle of zero area from vanishing. Alone in a patch it weighs 1e-12
        // and the sum is divided by 1e-12, which gives back its own centre.
        const double w = std::max(info.area, 1e-12);
        total_area += info.area;
        weighted_center = add(weighted_center, scale(info.center, w));
        weighted_normal = add(weighted_normal, scale(info.normal, w));
    }
    const Vec3d center = scale(weighted_center, 1.0 / std::max(total_area, 1e-12));
    const double m = length(weighted_normal);
    // Opposing normals can cancel, as the two sides of a doubled sheet do; normalising a sum near
    // zero would give a meaningless direction, so a fixed one stands in.
    const Vec3d normal = m > 1e-12 ? scale(weighted_normal, 1.0 / m) : Vec3d{0.0, 1.0, 0.0};
    double max_angle = 0.0;
    double radius = 0.0;
    for (std::uint32_t t : triangles) {
        const auto& info = infos[t];
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives
        // NaN; hence the clamp.
        max_angle = std::max(max_angle, std::acos(std::clamp(dot(normal, info.normal), -1.0, 1.0)));
        // Measured to triangle centres, not corners, so the triangles themselves may reach beyond
        // this radius.
        radius = std::max(radius, length(sub(info.center, center)));
    }
    node.area = static_cast<float>(total_area);
    node.radius = static_cast<float>(radius);
    node.max_normal_angle = static_cast<float>(max_angle);
    node.centroid = to_float(center);
    node.normal = to_float(normal);
    return node;
}

}  // namespace

std::uint64_t mesh_triangle_count(const MeshGeometry& geometry) { return geometry.triangle_count(); }

void cook_mesh_surface_topology(MeshGeometry& io_geometry, const SurfaceTopologyCookOptions& options) {
    auto& topology = io_geometry.surface_topology;
    // Cleared before the size check, so a mesh that returns early does not keep the topology of an
    // earlier cook.
    topology = MeshSurfaceTopology{};
    const std::uint64_t corner_count =
        io_geometry.indices.empty() ? io_geometry.vertices.size() : io_geometry.indices.size();
    // The upper limit keeps the triangle count within 32 bits, as the cast below requires.
    if (corner_count < 3 || corner_count >= 3 * (std::uint64_t{1} << 32)) return;

    const auto triangle_count = static_cast<std::uint32_t>(corner_count / 3);
    const std::uint64_t vertex_count = io_geometry.vertices.size();
    topology.adjacency.assign(triangle_count, TriangleAdjacency{});
    topology.triangle_patches.assign(triangle_count, invalid_surface_index);

    const double step = quantization_step(io_geometry);
    std::vector<TriangleInfo> infos(triangle_count);
    // Edge key -> first and last reference in `refs`.
    std::unordered_map<EdgeKey, std::array<std::uint32_t, 2>, EdgeKeyHash> edges;
    edges.max_load_factor(1.0f);
    // Three edges per triangle is the most there can be, reached when no edge is shared, so
    // neither container has to grow during the loop.
    edges.reserve(3 * static_cast<std::size_t>(triangle_count));
    std::vector<EdgeRef> refs;
    refs.reserve(3 * static_cast<std::size_t>(triangle_count));

    for (std::uint32_t t = 0; t < triangle_count; ++t) {
        auto& adjacency = topology.adjacency[t];
        std::array<std::uint64_t, 3> corners{};
        bool in_range = true;
        for (int k = 0; k < 3; ++k) {
            corners[k] = corner_vertex(io_geometry, t, k);
            in_range = in_range && corners[k] < vertex_count;
        }
        // Has to come before the positions are read. The triangle keeps its place in every
        // per-triangle array, so triangle numbers still match the index list.
        if (!in_range) {
            adjacency.edge_flags = {surface_edge_degenerate, surface_edge_degenerate, surface_edge_degenerate};
            infos[t].degenerate = true;
            continue;
        }
        const std::array<Vec3d, 3> p{to_double(io_geometry.vertices[corners[0]].position),
                                     to_double(io_geometry.vertices[corners[1]].position),
                                     to_double(io_geometry.vertices[corners[2]].position)};
        // The cross product is twice the area long and points along the normal. For corners
        // (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), giving area 0.5.
        const Vec3d n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
        const double n_length = length(n);
        auto& info = infos[t];
        info.area = n_length / 2.0;
        info.center = scale(add(add(p[0], p[1]), p[2]), 1.0 / 3.0);
        info.normal = n_length > 1e-12 ? scale(n, 1.0 / n_length) : Vec3d{0.0, 1.0, 0.0};
        info.material_slot = slot_of_index_position(io_geometry, 3ull * t);
        // Written so that a NaN area also counts as degenerate.
        info.degenerate = !(info.area > 1e-14);
        // Skipping the edge registration means that a triangle beside a degenerate one does not
        // see it, and its edge there can come out as open.
        if (info.degenerate) {
            adjacency.edge_flags = {surface_edge_degenerate, surface_edge_degenerate, surface_edge_degenerate};
            continue;
        }
        std::array<std::array<std::int64_t, 3>, 3> q{};
        for (int k = 0; k < 3; ++k) {
            for (int a = 0; a < 3; ++a) q[k][a] = quantize(p[k][a], step);
        }
        for (int k = 0; k < 3; ++k) {
            auto a = q[(k + 1) % 3];
            auto b = q[(k + 2) % 3];
            // Neighbours usually run along their common edge in opposite directions. Sorting the
            // end points gives both the same key, whatever their winding.
            if (b < a) std::swap(a, b);
            const auto ref = static_cast<std::uint32_t>(refs.size());
            refs.push_back({t, static_cast<std::uint8_t>(k), kNoRef});
            // A new key starts a list with this reference as both first and last. A known key
            // keeps its first and hooks the new one behind its last, so appending takes constant
            // time and the list stays in triangle order.
            const auto [it, inserted] = edges.try_emplace(EdgeKey{{a[0], a[1], a[2], b[0], b[1], b[2]}},
                                                          std::array<std::uint32_t, 2>{ref, ref});
            if (!inserted) {
                refs[it->second[1]].next = ref;
                it->second[1] = ref;
            }
        }
    }

    const double crease_angle = static_cast<double>(options.crease_angle_degrees);
    // Comparing cosines saves an acos per edge: 60 degrees gives 0.5, so faces at 90 degrees (dot
    // 0) crease and faces at 45 (dot 0.707) do not. Cosine is even, so a negative angle would act
    // like its positive twin; it gets 1.0 instead, where any measurable bend creases.
    const double threshold =
        crease_angle < 0.0 ? 1.0 : std::cos(std::min(crease_angle, 180.0) * 3.141592653589793 / 180.0);

    // The map's iteration order does not matter: each triangle edge sits in exactly one list, so
    // no two keys write the same adjacency entry.
    for (const auto& [key, ends] : edges) {
        const EdgeRef& first = refs[ends[0]];
        // One reference. Only the flag is set and no neighbour is recorded.
        if (first.next == kNoRef) {
            topology.adjacency[first.triangle].edge_flags[first.edge] |= surface_edge_open;
        } else if (refs[first.next].next == kNoRef) {
            const std::uint32_t t1 = first.triangle;
            const std::uint8_t k1 = first.edge;
            const std::uint32_t t2 = refs[first.next].triangle;
            const std::uint8_t k2 = refs[first.next].edge;
            std::uint8_t flags = 0;
            if (infos[t1].material_slot != infos[t2].material_slot) flags |= surface_edge_material_seam;
            if (dot(infos[t1].normal, infos[t2].normal) < threshold) flags |= surface_edge_crease;
            auto& a1 = topology.adjacency[t1];
            auto& a2 = topology.adjacency[t2];
            // neighbor_edge tells which edge of the other triangle this one is, so a walker that
            // has crossed knows the side it came in by.
            a1.neighbor[k1] = t2;
            a1.neighbor_edge[k1] = k2;
            a1.edge_flags[k1] |= flags;
            a2.neighbor[k2] = t1;
            a2.neighbor_edge[k2] = k1;
            a2.edge_flags[k2] |= flags;
        } else {
            // With three or more users there is no single triangle across, so each user gets the
            // flag and none gets a neighbour.
            for (std::uint32_t r = ends[0]; r != kNoRef; r = refs[r].next) {
                topology.adjacency[refs[r].triangle].edge_flags[refs[r].edge] |= surface_edge_non_manifold;
            }
        }
    }

    // Open edges need no bit here, because they have no neighbour to step to.
    constexpr std::uint8_t kPatchBoundary =
        surface_edge_non_manifold | surface_edge_crease | surface_edge_material_seam | surface_edge_degenerate;
    // At least 1, because with a limit of 0 the loop below would release the seed before taking
    // it, and the triangle would end up in no patch.
    const std::size_t patch_limit = std::max<std::uint32_t>(options.max_patch_triangles, 1);
    std::vector<std::vector<std::uint32_t>> patches;
    std::vector<bool> visited(triangle_count, false);
    std::deque<std::uint32_t> queue;
    // Breadth-first growth from the lowest triangle not yet taken. The order depends only on
    // triangle numbers and adjacency, so equal input gives equal patches. A plain strip of 100
    // triangles numbered along its length splits into 64 and 36 at the default limit.
    for (std::uint32_t seed = 0; seed < triangle_count; ++seed) {
        if (visited[seed]) continue;
        std::vector<std::uint32_t> patch;
        queue.clear();
        queue.push_back(seed);
        visited[seed] = true;
        while (!queue.empty()) {
            if (patch.size() >= patch_limit) {
                // Left for later patches to pick up.
                for (std::uint32_t t : queue) visited[t] = false;
                queue.clear();
                break;
            }
            const std::uint32_t t = queue.front();
            queue.pop_front();
            patch.push_back(t);
            const auto& adjacency = topology.adjacency[t];
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t next = adjacency.neighbor[k];
                if (next == invalid_surface_index || visited[next] || (adjacency.edge_flags[k] & kPatchBoundary) != 0) {
                    continue;
                }
                // Marked when queued rather than when taken, or a triangle reachable from two
                // sides would enter the queue twice.
                visited[next] = true;
                queue.push_back(next);
            }
        }
        patches.push_back(std::move(patch));
    }

    std::vector<std::uint32_t> all(triangle_count);
    for (std::uint32_t t = 0; t < triangle_count; ++t) all[t] = t;
    topology.patches.reserve(patches.size() + 1);
    topology.patch_triangles.reserve(triangle_count);
    SurfacePatchNode root = summarize_patch(infos, all);
    root.parent = invalid_surface_index;
    root.first_child = patches.empty() ? 0 : 1;
    root.child_count = static_cast<std::uint32_t>(patches.size());
    root.first_triangle = 0;
    // The patches share out all triangles without overlap, so the root's range is the whole of
    // patch_triangles.
    root.triangle_count = triangle_count;
    // The root goes in first: the children then start at index 1, as first_child says, and can
    // name 0 as their parent.
    topology.patches.push_back(root);
    for (const auto& patch : patches) {
        SurfacePatchNode node = summarize_patch(infos, patch);
        node.parent = 0;
        // Both this and node_index are read before the matching push, while the current size is
        // still the position the new entry will take.
        node.first_triangle = static_cast<std::uint32_t>(topology.patch_triangles.size());
        node.triangle_count = static_cast<std::uint32_t>(patch.size());
        const auto node_index = static_cast<std::uint32_t>(topology.patches.size());
        for (std::uint32_t t : patch) {
            topology.patch_triangles.push_back(t);
            topology.triangle_patches[t] = node_index;
        }
        topology.patches.push_back(node);
    }
}

// Rebuilds the point from the source corners, then solves for its weights on the neighbour. It
// does not check that the point lies on the edge; one off the neighbour's plane is projected onto
// it.
std::optional<SurfaceCoordinate> cross_surface_edge(const MeshGeometry& geometry, const SurfaceCoordinate& from,
                                                    std::uint8_t edge) {
    if (edge > 2) return std::nullopt;
    const std::uint64_t triangle_count = mesh_triangle_count(geometry);
    const auto& adjacency = geometry.surface_topology.adjacency;
    // The second test covers a mesh whose topology is empty or shorter than its triangle list.
    if (from.triangle >= triangle_count || from.triangle >= adjacency.size()) return std::nullopt;
    const std::uint32_t neighbor = adjacency[from.triangle].neighbor[edge];
    if (neighbor == invalid_surface_index || neighbor >= triangle_count) return std::nullopt;
    std::array<Vec3d, 3> source{};
    std::array<Vec3d, 3> target{};
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t s = corner_vertex(geometry, from.triangle, k);
        const std::uint64_t n = corner_vertex(geometry, neighbor, k);
        if (s >= geometry.vertices.size() || n >= geometry.vertices.size()) return std::nullopt;
        source[k] = to_double(geometry.vertices[s].position);
        target[k] = to_double(geometry.vertices[n].position);
    }
    Vec3d point{0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) point = add(point, scale(source[k], static_cast<double>(from.barycentric[k])));
    // Least-squares weights of the point on the neighbour's plane.
    const Vec3d e0 = sub(target[1], target[0]);
    const Vec3d e1 = sub(target[2], target[0]);
    const Vec3d e2 = sub(point, target[0]);
    const double d00 = dot(e0, e0);
    const double d11 = dot(e1, e1);
    const double d01 = dot(e0, e1);
    const double d20 = dot(e2, e0);
    const double d21 = dot(e2, e1);
    // The square of twice the triangle's area. At or below 1e-18, an area of about 5e-10, the
    // division is refused, and the negated test catches NaN too.
    const double den = d00 * d11 - d01 * d01;
    if (!(std::fabs(den) > 1e-18)) return std::nullopt;
    // For target corners (0,0), (1,0), (0,1) and point (0.25, 0.25): d00 = d11 = 1, d01 = 0, d20 =
    // d21 = 0.25, so v = w = 0.25 and u = 0.5. Taking u as the remainder makes the weights sum to
    // 1 before narrowing to float.
    const double v = (d11 * d20 - d01 * d21) / den;
    const double w = (d00 * d21 - d01 * d20) / den;
    const double u = 1.0 - v - w;
    return SurfaceCoordinate{neighbor, {static_cast<float>(u), static_cast<float>(v), static_cast<float>(w)}};
}

}  // namespace tovel
