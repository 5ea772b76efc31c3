/*
 * Builds deterministic meshes for storage tests: grid_mesh creates the geometry, and add_skin then
 * adds joints, weights, frames and clips to it in place. The skin is written per vertex, so the
 * vertices must exist first. Tests rely on the exact counts and on the clip name lengths, so
 * changing them shifts expected offsets elsewhere.
 */
#pragma once

// Meshes shared by the mesh geometry and GPU mesh artifact tests.

#include "engine/core/ids/animation_clip_id.hpp"
#include "engine/core/mesh/mesh_geometry.hpp"

#include <cmath>

namespace tovel::test {

// An n x n grid of quads in the XY plane, two triangles each, with varied
// attributes so that every packed field carries something.
inline MeshGeometry grid_mesh(std::uint32_t n) {
    MeshGeometry mesh;
    // The grid size must be at least 1, as colours and UVs divide by it.
    const float size = static_cast<float>(n);
    for (std::uint32_t y = 0; y <= n; ++y) {
        for (std::uint32_t x = 0; x <= n; ++x) {
            MeshVertex v;
            v.position = {static_cast<float>(x), static_cast<float>(y), std::sin(static_cast<float>(x + y))};
            // 0.6 and 0.8 give a normal of unit length with two non-zero components.
            v.normal = {0.0f, 0.6f, 0.8f};
            v.color = {static_cast<float>(x) / size, static_cast<float>(y) / size, 0.5f, 1.0f};
            v.uv = {static_cast<float>(x) / size, 1.0f - static_cast<float>(y) / size};
            v.tangent = {1.0f, 0.0f, 0.0f, (x % 2) ? -1.0f : 1.0f};
            mesh.vertices.push_back(v);
        }
    }
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            // For n = 3, x = 1 and y = 1 the corners are a = 5, b = 6, c = 9 and d = 10. Both
            // triangles share the diagonal from a to d and wind the same way.
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            for (std::uint32_t i : {a, b, d, a, d, c}) mesh.indices.push_back(i);
        }
    }
    mesh.bounds_center = {size / 2, size / 2, 0.0f};
    // The height is a sine, so an extent of 2 around zero always contains it.
    mesh.bounds_dimensions = {size, size, 2.0f};
    mesh.material_slots = {{"Body", make_stable_asset_id("materials/body.mat"), "materials/body.mat"}};
    return mesh;
}

// Adds a two-joint skeleton, `frames` baked frames and two clips over them.
inline void add_skin(MeshGeometry& mesh, std::uint32_t frames, std::uint32_t joint_offset = 0) {
    mesh.joints = {{"root", -1}, {"arm", 0}};
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        // The offset changes only the numbers stored in the vertices; the skeleton keeps two
        // joints.
        mesh.vertices[i].joints = {joint_offset, joint_offset + 1, 0, 0};
        // The weights sum to 1 at each vertex, alternating between one joint and a 0.2 to 0.8
        // blend.
        mesh.vertices[i].weights = {(i % 2) ? 1.0f : 0.2f, (i % 2) ? 0.0f : 0.8f, 0.0f, 0.0f};
    }
    for (std::uint32_t f = 0; f < frames; ++f) {
        MeshSkinningFrame frame;
        for (int j = 0; j < 2; ++j) {
            std::array<float, 16> m{};
            m[0] = m[5] = m[10] = m[15] = 1.0f;
            // Makes the matrices distinct: frame 3, joint 1 gets 3.5, so swapped frames or joints
            // would be noticed.
            m[12] = static_cast<float>(f) + 0.5f * static_cast<float>(j);
            frame.joint_matrices.push_back(m);
        }
        mesh.skinning_frames.push_back(frame);
    }
    mesh.animation_duration_seconds = static_cast<float>(frames) / 30.0f;
    mesh.animation_frames_per_second = 30.0f;
    // A single frame would leave the first clip with none, which the encoder refuses. Five frames
    // split into 2 and 3.
    if (frames >= 2) {
        const std::uint32_t half = frames / 2;
        mesh.animation_clips = {
            {"Idle", make_animation_clip_id("Idle"), 0, half, static_cast<float>(half) / 30.0f, 30.0f},
            {"Walk", make_animation_clip_id("Walk"), half, frames - half, static_cast<float>(frames - half) / 30.0f,
             30.0f},
        };
    }
}

}  // namespace tovel::test
