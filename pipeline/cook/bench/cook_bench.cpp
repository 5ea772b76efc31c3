// The cook steps whose cost grows with the asset: surface topology over a
// large triangle mesh, the mip chain of a 2048 x 2048 sRGB image, settling a
// mesh payload as double-sided, and cooking a whole real font.

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "pipeline/cook/font_cook.hpp"
#include "pipeline/cook/mesh_payload_settings.hpp"
#include "pipeline/cook/mesh_surface_topology.hpp"
#include "pipeline/cook/primitive_shapes.hpp"
#include "pipeline/cook/texture_cook.hpp"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <filesystem>

namespace {

using namespace tovel;

constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Spheres side by side: 576 triangles each.
MeshGeometry spheres(int count) {
    MeshGeometry geometry;
    for (int i = 0; i < count; ++i) {
        auto transform = kIdentity;
        // Elements 12 to 14 of the matrix hold the translation, so sphere i is moved to x = 2i:
        // sphere 3 sits at x = 6.
        transform[12] = 2.0 * i;
        append_primitive_shape_geometry(geometry, PrimitiveShapeKind::sphere, {1, 1, 1}, {1, 1, 1, 1}, transform);
    }
    recompute_mesh_geometry_bounds(geometry);
    return geometry;
}

void BM_SurfaceTopology(benchmark::State& state) {
    MeshGeometry geometry = spheres(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The spheres are built once, outside the timed loop, and the same geometry is cooked
        // again in each iteration, so building the mesh is not part of the figure.
        cook_mesh_surface_topology(geometry, kDefaultSurfaceTopologyOptions);
        benchmark::DoNotOptimize(geometry.surface_topology.patches.data());
    }
    // Items are triangles, which makes the two sizes comparable per triangle: 16 spheres give
    // 9,216 per iteration and 256 give 147,456.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mesh_triangle_count(geometry)));
}
BENCHMARK(BM_SurfaceTopology)->Arg(16)->Arg(256);

void BM_DoubleSidedSettle(benchmark::State& state) {
    MeshGeometry geometry = spheres(64);
    cook_mesh_surface_topology(geometry, kDefaultSurfaceTopologyOptions);
    // The payload is encoded once before the loop, from 64 x 576 = 36,864 triangles, so the timing
    // holds only the step that applies the asset's double-sided setting to finished bytes.
    const auto payload = encode_mesh_geometry_payload(geometry, true);
    SourceAsset asset;
    asset.double_sided = true;
    for (auto _ : state) benchmark::DoNotOptimize(mesh_payload_with_asset_settings(payload, asset).data());
}
BENCHMARK(BM_DoubleSidedSettle);

void BM_TextureMipChain(benchmark::State& state) {
    const int side = 2048;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
    // The cast keeps the low byte of i * 31, so neighbouring bytes differ: byte 8 is 248 and byte
    // 9 is 279 - 256 = 23.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 31);
    std::vector<std::byte> bmp;
    // The writer may hand over the image in several pieces, so the callback appends each one.
    // Writing to memory keeps disk access out of the loop, while decoding the BMP stays inside the
    // timed cook.
    stbi_write_bmp_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::byte>*>(context);
            out->insert(out->end(), static_cast<std::byte*>(data), static_cast<std::byte*>(data) + size);
        },
        &bmp, side, side, 4, rgba.data());
    for (auto _ : state) benchmark::DoNotOptimize(cook_texture_image(bmp, TextureColorSpace::srgb));
    // The rate counts the uncompressed top level only, 2048 x 2048 x 4 = 16,777,216 bytes per
    // iteration, not the BMP bytes or the smaller mips.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgba.size()));
}
BENCHMARK(BM_TextureMipChain)->Unit(benchmark::kMillisecond);

void BM_FontCook(benchmark::State& state) {
    const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    for (auto _ : state) benchmark::DoNotOptimize(cook_font(font, {}));
}
BENCHMARK(BM_FontCook)->Unit(benchmark::kMillisecond);

}  // namespace
