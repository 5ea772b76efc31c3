// Frames drawn headless and compared with colours computed here from the
// shading formulas (lit, PBR and unlit lobes, the fixed light, blending,
// exposure, tone map and gamma), never by running the shader.

#include "engine/assets/material_textures.hpp"
#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime::test {
namespace {

using V3 = std::array<float, 3>;

// The vector helpers are written out here so that the expected colours don't depend on the
// renderer's own maths.
V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(V3 a, V3 b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
V3 scale(V3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 normalize(V3 a) { return scale(a, 1.0f / std::sqrt(dot(a, a))); }
float mixf(float a, float b, float t) { return a + (b - a) * t; }
V3 mix3(V3 a, V3 b, float t) { return {mixf(a[0], b[0], t), mixf(a[1], b[1], t), mixf(a[2], b[2], t)}; }

// A scene light as the expectation sees it; the lobe test copies the same values into a LightItem.
struct Light {
    bool directional = true;
    // For a directional light this points from the surface towards the light and need not have
    // unit length, as shade() normalizes it. For a point light it is a world position.
    V3 position_or_direction{0, 0, 1};
    V3 color{1, 1, 1};
    float intensity = 1.0f;
    // Read for point lights only.
    float range = 4.0f;
};

struct Surface {
    V3 base{1, 1, 1};
    int model = 0; // 0 lit, 1 PBR, 2 unlit
    float roughness = 0.55f;
    float metallic = 0.0f;
};

// The front-face normal (0, 0, 1) as the flat-normal fallback (128, 128, 255)
// perturbs it: 128 / 255 is a shade above the midpoint, so the normal tilts
// by 1/255 along +tangent (x) and -bitangent (y).
V3 front_face_normal() {
    // e is 1/255, about 0.0039. The z part fills the vector up to unit length, and the max keeps
    // the root's argument from going negative.
    const float e = 128.0f / 255.0f * 2.0f - 1.0f;
    return normalize({e, -e, std::sqrt(std::max(1.0f - 2.0f * e * e, 0.0f))});
}

// An authored colour in linear light, as the lit shader decodes it.
V3 lin(V3 authored) { return authored_linear(authored); }

// The background (0.2, 0.3, 0.4) as authored, decoded from sRGB by hand
// (((c + 0.055) / 1.055)^2.4): pinned, so a fault in the decoder the pass and
// lin() share cannot pass for the right colour.
constexpr V3 kBackgroundLinear{0.033105f, 0.073239f, 0.132868f};

// One opaque, untextured, unshadowed surface point without occlusion; the
// surface's base colour is authored.
V3 shade(const Surface& authored, V3 n, V3 p, V3 eye, V3 ambient, const std::vector<Light>& lights) {
    // Works on a copy, because only the base colour is decoded; ambient and light colours enter
    // the sums as given.
    Surface s = authored;
    s.base = lin(authored.base);
    // An unlit surface returns before ambient and lights are added, so its expected colour is just
    // the decoded base.
    if (s.model == 2) return s.base;
    constexpr float pi = 3.14159265f;
    const V3 v = normalize(sub(eye, p));
    const bool pbr = s.model == 1;
    // Reflectance seen head-on: 0.04 for a non-metal, the base colour for a full metal, and a mix
    // in between.
    const V3 f0 = mix3({0.04f, 0.04f, 0.04f}, s.base, s.metallic);
    // The PBR ambient term shrinks with metalness and adds a little of f0. At metallic 0.6 the
    // base counts 1 - 0.6 x 0.65 = 0.61 of itself.
    V3 result = pbr ? mul(add(scale(s.base, 1.0f - s.metallic * 0.65f), scale(f0, 0.12f)), ambient) : mul(s.base, ambient);
    std::vector<std::pair<V3, V3>> incoming; // L, radiance
    // The fixed light stands in only for an empty list; a single scene light replaces it
    // altogether.
    if (lights.empty()) incoming.push_back({normalize({0.4f, 0.72f, 0.58f}), {0.72f, 0.72f, 0.72f}});
    for (const Light& light : lights) {
        if (light.directional) {
            incoming.push_back({normalize(light.position_or_direction), scale(light.color, light.intensity * 0.85f)});
        } else {
            // A point light fades with the square of its remaining range. For the light at (0.5,
            // 0.5, 2.5) with range 4 and intensity 1.2, seen from (0, 0, 1): d = 1.658, a = 0.585,
            // and the factor is 1.2 x 0.343 x 1.8 = 0.74. The light must not sit on p itself, as
            // the offset is divided by d.
            const V3 offset = sub(light.position_or_direction, p);
            const float d = std::sqrt(dot(offset, offset));
            const float a = std::clamp(1.0f - d / light.range, 0.0f, 1.0f);
            incoming.push_back({scale(offset, 1.0f / d), scale(light.color, light.intensity * a * a * 1.8f)});
        }
    }
    for (const auto& [l, radiance] : incoming) {
        const V3 h = normalize(add(v, l));
        if (pbr) {
            // ndl may reach 0, which removes the light's whole share further down. ndv is held
            // just above 0 because it is a divisor in the specular term.
            const float ndl = std::max(dot(n, l), 0.0f);
            const float ndv = std::max(dot(n, v), 0.0001f);
            const float ndh = std::max(dot(n, h), 0.0f);
            // The floor of 0.0025 equals a roughness of 0.05; it keeps a mirror-smooth surface
            // from giving an endlessly narrow and bright highlight.
            const float alpha = std::max(s.roughness * s.roughness, 0.0025f);
            const float q = ndh * ndh * (alpha * alpha - 1.0f) + 1.0f;
            const float d = alpha * alpha / std::max(pi * q * q, 0.0001f);
            // The geometry term's k for direct lights, (r + 1)^2 / 8: roughness 0.5 gives 0.28125.
            const float k = (s.roughness + 1.0f) * (s.roughness + 1.0f) * 0.125f;
            const float g = ndv / std::max(ndv * (1 - k) + k, 0.0001f) * (ndl / std::max(ndl * (1 - k) + k, 0.0001f));
            const float fw = std::pow(1.0f - std::clamp(dot(v, h), 0.0f, 1.0f), 5.0f);
            const V3 f = add(f0, scale(sub({1, 1, 1}, f0), fw));
            // Distribution, geometry and Fresnel over 4 x ndv x ndl. The lower bound guards the
            // division when the light is at or below the horizon.
            const V3 specular = scale(f, d * g / std::max(4.0f * ndv * ndl, 0.0001f));
            // Diffuse gets only the light that Fresnel did not reflect, and none on a full metal.
            const V3 diffuse = scale(mul(sub({1, 1, 1}, f), s.base), (1.0f - s.metallic) / pi);
            result = add(result, scale(mul(add(diffuse, specular), radiance), ndl));
        } else {
            // The exponent falls from 96 at roughness 0 to 8 at roughness 1; roughness 0.3 gives
            // 69.6.
            const float power = mixf(96.0f, 8.0f, s.roughness);
            const V3 diffuse = scale(s.base, std::max(dot(n, l), 0.0f));
            const V3 specular = scale(mix3({1, 1, 1}, s.base, s.metallic),
                                      std::pow(std::max(dot(n, h), 0.0f), power) * mixf(0.16f, 0.55f, s.metallic));
            // Here only the diffuse part contains dot(n, l). The highlight is added without it,
            // unlike the PBR branch, which scales both parts by ndl.
            result = add(result, mul(add(diffuse, specular), radiance));
        }
    }
    // The sum is linear and may exceed 1; callers pass it through displayed_levels() before
    // comparing it with a pixel.
    return result;
}

// The eye is shared by the view camera, the loaded scene's camera and the shade() calls. All must
// agree, or the highlights are computed for a viewpoint the frame wasn't drawn from.
constexpr V3 kEye{0.0f, 0.0f, 5.0f};
constexpr float kFov = 55.0f;

// The world point on the plane z = `plane_z` seen through the centre of pixel (px, py).
V3 point_on_plane(int px, int py, float plane_z) {
    // Half the picture's extent at distance 1, about 0.52. The same t serves x and y with no
    // aspect factor, so the result holds for a square frame only.
    const float t = std::tan(kFov * 3.14159265f / 180.0f / 2.0f);
    const float ndc_x = (px + 0.5f) / RenderGpuTest::kWidth * 2.0f - 1.0f;
    // Rows count downwards while y points up, hence the subtraction from 1.
    const float ndc_y = 1.0f - (py + 0.5f) / RenderGpuTest::kHeight * 2.0f;
    // The formula relies on a camera looking straight down -z. For the face at z = 1 the depth is
    // 4, so the view reaches about 2.08 to each side.
    const float depth = kEye[2] - plane_z;
    return {ndc_x * t * depth, ndc_y * t * depth, plane_z};
}

CameraView test_camera() {
    CameraView camera;
    camera.position = kEye;
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    camera.fov_degrees = kFov;
    camera.near_plane = 0.1f;
    camera.far_plane = 100.0f;
    return camera;
}

RenderItem cube(V3 position, V3 dimensions, std::array<float, 4> color) {
    RenderItem item;
    item.entity_id = StableEntityId{1};
    item.position = position;
    item.shape_dimensions = dimensions;
    item.material.base_color = color;
    return item;
}

ComponentRecord camera_record() {
    Camera camera;
    camera.fov_degrees = kFov;
    camera.near_clip = 0.1f;
    camera.far_clip = 100.0f;
    camera.primary = true;
    return {component_type_id_of<Camera>(), encode_camera_payload(camera)};
}

ComponentRecord shape_record(std::array<float, 4> color, V3 dimensions) {
    // Only colour and size are set. The defaults for the rest must match the lit, roughness 0.55
    // surface that fixed_light_face() computes.
    RenderShape shape;
    shape.color = color;
    shape.dimensions = dimensions;
    return {component_type_id_of<RenderShape>(), encode_render_shape_payload(shape)};
}

CookedSceneSnapshot scene_with_camera(V3 background) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 3;
    snapshot.world_settings.background_color = background;
    // The camera takes id 10, so entities added by the tests use other ids (20 and 30).
    snapshot.entities.push_back(
        tovel::test::cooked(10, {tovel::test::record_of(tovel::test::transform_at(kEye[0], kEye[1], kEye[2])), camera_record()},
                            std::nullopt, "/World/Camera"));
    return snapshot;
}

// Adds nothing to the fixture; it gives the single, unparameterized tests a suite of their own.
class GoldenPixels : public RenderGpuTest {};

// One pixel and the colour expected there before display encoding.
struct Probe {
    int x;
    int y;
    V3 expected;
    const char* what;
};

// A shape entity of a loaded scene.
struct ShapeAt {
    V3 position;
    V3 dimensions;
    std::array<float, 4> color;
};

// A scene loaded from a snapshot: the camera at kEye, at most one shape.
struct SnapshotCase {
    const char* name;
    V3 background;
    // Without a value the snapshot keeps the ambient colour its world settings start with.
    std::optional<V3> ambient;
    std::optional<ShapeAt> shape;
    bool without_world_lit_pipeline; // as a device that refused it
    std::vector<Probe> probes;
};

class LoadedScenes : public RenderGpuTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(LoadedScenes, ShowTheComputedColours) {
    const SnapshotCase& c = GetParam();
    start_renderer();
    // The pipeline is removed after the start has created it and before anything is drawn. The
    // handle is cleared too, because a destroyed id left behind would still look like a pipeline
    // to draw with.
    if (c.without_world_lit_pipeline) {
        RendererGpu& gpu = renderer_gpu();
        sg_destroy_pipeline(gpu.world_lit[0].plain);
        gpu.world_lit[0].plain = {};
    }
    CookedSceneSnapshot snapshot = scene_with_camera(c.background);
    if (c.ambient) snapshot.world_settings.ambient_color = *c.ambient;
    if (c.shape) {
        const V3 at = c.shape->position;
        snapshot.entities.push_back(tovel::test::cooked(
            20, {tovel::test::record_of(tovel::test::transform_at(at[0], at[1], at[2])),
                 shape_record(c.shape->color, c.shape->dimensions)},
            std::nullopt, "/World/Shape"));
    }
    // Camera, ambient and shape must all be in the snapshot by now, since the load hands over the
    // scene as a whole.
    ASSERT_TRUE(load(snapshot));
    draw_frame();
    const auto frame = read_frame();
    for (const Probe& probe : c.probes) {
        expect_levels(pixel(frame, probe.x, probe.y), displayed_levels(probe.expected), 2, probe.what);
    }
}

// The front face of a 2 x 2 x 2 cube at the origin, lit by the fixed grey light.
V3 fixed_light_face(V3 base, int x, int y) {
    // The empty light list selects the fixed light. The ambient 0.16 has to equal what the drawn
    // scene uses, so the cube case sets that value itself.
    return shade({base, 0, 0.55f, 0.0f}, front_face_normal(), point_on_plane(x, y, 1.0f), kEye, {0.16f, 0.16f, 0.16f},
                 {});
}

INSTANTIATE_TEST_SUITE_P(
    Golden, LoadedScenes,
    ::testing::Values(
        SnapshotCase{"empty_world_shows_its_background",
                     {0.2f, 0.3f, 0.4f},
                     std::nullopt,
                     std::nullopt,
                     false,
                     {{0, 0, kBackgroundLinear, "background"},
                      {RenderGpuTest::kWidth - 1, RenderGpuTest::kHeight - 1, kBackgroundLinear, "background"},
                      {16, 16, kBackgroundLinear, "background"}}},
        SnapshotCase{"cube_lit_by_the_fixed_light_without_scene_lights",
                     {0, 0, 0},
                     V3{0.16f, 0.16f, 0.16f},
                     ShapeAt{{0, 0, 0}, {2, 2, 2}, {0.8f, 0.4f, 0.2f, 1.0f}},
                     false,
                     {{16, 16, fixed_light_face({0.8f, 0.4f, 0.2f}, 16, 16), "lit cube face"},
                      {13, 18, fixed_light_face({0.8f, 0.4f, 0.2f}, 13, 18), "lit cube face"},
                      {0, 0, {0, 0, 0}, "background beside the cube"}}},
        // The camera sits inside a large cube: every face it sees is a back face.
        SnapshotCase{"back_faces_are_culled",
                     {0.2f, 0.3f, 0.4f},
                     std::nullopt,
                     ShapeAt{{0, 0, 5}, {20, 20, 20}, {1, 0, 0, 1}},
                     false,
                     {{16, 16, kBackgroundLinear, "through the culled room"}}},
        // Without the lit pipeline varev_gl draws the item lit on the CPU; with
        // no lights the front face's shade is 1.0, so the colour itself.
        SnapshotCase{"without_the_lit_pipeline_varev_gl_draws_lit_on_the_cpu",
                     {0, 0, 0},
                     std::nullopt,
                     ShapeAt{{0, 0, 0}, {2, 2, 2}, {0.6f, 0.3f, 0.9f, 1.0f}},
                     true,
                     {{16, 16, {0.6f, 0.3f, 0.9f}, "varev_gl cube face"}, {1, 1, {0, 0, 0}, "background"}}}),
    [](const ::testing::TestParamInfo<SnapshotCase>& info) { return std::string(info.param.name); });

struct LobeCase {
    const char* name;
    Surface surface;
    // An empty list means the fixed light, not darkness.
    std::vector<Light> lights;
};

class SurfaceLobes : public RenderGpuTest, public ::testing::WithParamInterface<LobeCase> {};

TEST_P(SurfaceLobes, FaceMatchesTheShadingFormula) {
    const LobeCase& c = GetParam();
    start_renderer();
    FrameView view;
    view.camera = test_camera();
    view.world_settings.background_color = {0, 0, 0};
    view.world_settings.ambient_color = {0.1f, 0.1f, 0.12f};
    // A 2-unit cube at the origin puts the tested face at z = 1, the plane used for the points
    // below. Alpha 1 keeps the background out of the result.
    RenderItem item = cube({0, 0, 0}, {2, 2, 2}, {c.surface.base[0], c.surface.base[1], c.surface.base[2], 1.0f});
    item.material.surface_model = static_cast<std::uint32_t>(c.surface.model);
    item.material.roughness = c.surface.roughness;
    item.material.metallic = c.surface.metallic;
    view.render_items.push_back(item);
    for (const Light& light : c.lights) {
        LightItem l;
        // Kind 1 is directional and 0 a point light; only the vector that kind needs is filled in.
        l.kind = light.directional ? 1 : 0;
        if (light.directional) {
            l.direction = light.position_or_direction;
        } else {
            l.position = light.position_or_direction;
        }
        l.color = light.color;
        l.intensity = light.intensity;
        l.range = light.range;
        view.lights.push_back(l);
    }
    draw_view(view);
    const auto frame = read_frame();
    // All three pixels lie on one flat face with one normal, but the eye vector differs at each,
    // and so does the offset to a point light. A highlight in the wrong place therefore shows up
    // even if the centre happens to match.
    for (const auto& [x, y] : {std::pair{16, 16}, {12, 19}, {20, 13}}) {
        const V3 p = point_on_plane(x, y, 1.0f);
        expect_levels(pixel(frame, x, y),
                      displayed_levels(shade(c.surface, front_face_normal(), p, kEye, {0.1f, 0.1f, 0.12f}, c.lights)), 2, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Golden, SurfaceLobes,
    ::testing::Values(
        LobeCase{"lit_fixed_light", {{0.3f, 0.6f, 0.9f}, 0, 0.3f, 0.0f}, {}},
        LobeCase{"lit_metallic_directional", {{0.9f, 0.7f, 0.2f}, 0, 0.2f, 1.0f}, {{true, {0.3f, 0.5f, 1.0f}, {1, 0.9f, 0.8f}, 1.5f}}},
        LobeCase{"pbr_directional", {{0.7f, 0.2f, 0.2f}, 1, 0.5f, 0.0f}, {{true, {-0.2f, 0.4f, 1.0f}, {1, 1, 1}, 2.0f}}},
        LobeCase{"pbr_point_and_directional",
                 {{0.2f, 0.7f, 0.3f}, 1, 0.35f, 0.6f},
                 {{false, {0.5f, 0.5f, 2.5f}, {1, 1, 1}, 1.2f, 4.0f}, {true, {0.0f, 1.0f, 0.3f}, {0.5f, 0.5f, 1.0f}, 0.8f}}},
        LobeCase{"unlit_ignores_lights", {{0.25f, 0.5f, 0.75f}, 2, 0.55f, 0.0f}, {{true, {0, 0, 1}, {1, 1, 1}, 3.0f}}}),
    [](const ::testing::TestParamInfo<LobeCase>& info) { return std::string(info.param.name); });

// Items drawn straight from a frame view (black background, test camera).
struct ViewCase {
    const char* name;
    // A function rather than a ready list, so that a case can also fill shared tables when its
    // test runs; the loading-texture case does so.
    std::function<std::vector<RenderItem>()> items;
    std::vector<Probe> probes;
};

class DrawnItems : public RenderGpuTest, public ::testing::WithParamInterface<ViewCase> {
protected:
    void TearDown() override {
        // These tables outlive the test. Left filled, the average stored for asset 77 would still
        // be found by tests that run later in the process.
        texture_average_keys_by_request().clear();
        texture_average_fallbacks().clear();
        RenderGpuTest::TearDown();
    }
};

TEST_P(DrawnItems, ShowTheComputedColours) {
    const ViewCase& c = GetParam();
    start_renderer();
    FrameView view;
    view.camera = test_camera();
    view.world_settings.background_color = {0, 0, 0};
    // Called after the renderer has started, so whatever the case puts into the texture tables is
    // there when the view is drawn.
    view.render_items = c.items();
    draw_view(view);
    const auto frame = read_frame();
    for (const Probe& probe : c.probes) {
        expect_levels(pixel(frame, probe.x, probe.y), displayed_levels(probe.expected), 2, probe.what);
    }
}

RenderItem unlit(RenderItem item) {
    // Model 2 takes lighting out of the sum, which leaves the blending cases with plain decoded
    // colours to expect.
    item.material.surface_model = 2;
    return item;
}

RenderItem with_transparency(RenderItem item, std::uint32_t mode, std::int32_t decal_order = 0) {
    // The cases below use mode 4 for blended transparent items and mode 3 for decals; only the
    // decals pass an order.
    item.material.transparency_mode = mode;
    item.material.decal_order = decal_order;
    return item;
}

RenderItem cutout(RenderItem item) {
    item.material.alpha_mode = 1;
    // With a cutoff of 0.5 the case's cube of alpha 0.8 stays and the one of 0.3 vanishes.
    item.material.alpha_cutoff = 0.5f;
    return item;
}

// Takes a top colour that is not yet multiplied by its alpha, and blends in linear light. Colours
// are therefore decoded before they come in; channels of exactly 0 or 1 are the same either way.
V3 over(V3 top, float alpha, V3 below) { return add(scale(top, alpha), scale(below, 1.0f - alpha)); }

INSTANTIATE_TEST_SUITE_P(
    Golden, DrawnItems,
    ::testing::Values(
        // Transparent items draw after the opaque ones whatever the list order.
        ViewCase{"transparent_blends_premultiplied_over_opaque",
                 [] {
                     // The transparent cube comes first in the list although it must be drawn
                     // last. Its red comes out as 0.4 x 1 + 0.6 x 0.0331 = 0.42.
                     return std::vector<RenderItem>{
                         with_transparency(unlit(cube({0, 0, 2}, {1, 1, 1}, {1.0f, 0.5f, 0.0f, 0.4f})), 4),
                         unlit(cube({0, 0, 0}, {4, 4, 2}, {0.2f, 0.4f, 0.8f, 1.0f}))};
                 },
                 {{16, 16, over(lin({1.0f, 0.5f, 0.0f}), 0.4f, lin({0.2f, 0.4f, 0.8f})), "transparent over opaque"},
                  {16, 4, lin({0.2f, 0.4f, 0.8f}), "opaque beside it"}}},
        // Flat decals on the cube's front face: layer 1 over the base, then layer 5.
        ViewCase{"decal_layers_draw_in_ascending_order",
                 [] {
                     // The list starts with layer 5, so drawing in list order would fail. In the
                     // right order blue keeps 0.5, red 0.25 and the base a quarter; swapped layers
                     // would exchange the shares of red and blue.
                     return std::vector<RenderItem>{
                         with_transparency(unlit(cube({0, 0, 1}, {1, 1, 0}, {0.0f, 0.0f, 1.0f, 0.5f})), 3, 5),
                         unlit(cube({0, 0, 0}, {2, 2, 2}, {0.1f, 0.1f, 0.1f, 1.0f})),
                         with_transparency(unlit(cube({0, 0, 1}, {1, 1, 0}, {1.0f, 0.0f, 0.0f, 0.5f})), 3, 1)};
                 },
                 {{16, 16, over({0, 0, 1}, 0.5f, over({1, 0, 0}, 0.5f, lin({0.1f, 0.1f, 0.1f}))), "two decal layers"}}},
        // The opaque pipeline blends with source alpha, but a kept cutout
        // fragment writes alpha 1.
        ViewCase{"cutout_without_texture_keeps_fragments_above_the_cutoff",
                 [] {
                     // Same colour, different alpha: the kept cube must show the full colour, not
                     // 80 percent of it over black.
                     return std::vector<RenderItem>{
                         cutout(unlit(cube({-1.2f, 0, 0}, {1.5f, 1.5f, 1.5f}, {0.9f, 0.9f, 0.2f, 0.8f}))),
                         cutout(unlit(cube({1.2f, 0, 0}, {1.5f, 1.5f, 1.5f}, {0.9f, 0.9f, 0.2f, 0.3f})))};
                 },
                 {{10, 16, lin({0.9f, 0.9f, 0.2f}), "kept cutout"}, {22, 16, {0, 0, 0}, "discarded cutout"}}},
        // A base-colour texture still loading whose average colour is known:
        // the white fallback is sampled, so the face shows base colour x
        // average (loading grey would darken it by half).
        ViewCase{"loading_texture_with_a_known_average_shows_it_over_white",
                 [] {
                     // The average is found in two steps: asset 77 leads to the key 7700, and that
                     // key to the colour. With the item's base this gives 1 x 0.8, 0.5 x 0.4 and 1
                     // x 0.2.
                     texture_average_keys_by_request()[{StableAssetId{77}, 0}] = {7700, 0};
                     texture_average_fallbacks()[{7700, 0}] = {0.8f, 0.4f, 0.2f, 1.0f};
                     RenderItem item = unlit(cube({0, 0, 0}, {2, 2, 2}, {1.0f, 0.5f, 1.0f, 1.0f}));
                     item.material.texture_asset_ids[0] = StableAssetId{77};
                     return std::vector<RenderItem>{item};
                 },
                 // The average is sRGB-encoded like the texture: the product is decoded.
                 {{16, 16, lin({0.8f, 0.2f, 0.2f}), "average over white"}}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// What the editor's swatch shows is what the viewport shows: an unlit face
// of an authored colour comes out within the tone map's reach of the
// colour's own bytes (white itself tops out at 228, the tone map's reach), not
// paled by a gamma it never had.
TEST_F(GoldenPixels, AnAuthoredColourDisplaysAsItsOwnBytes) {
    const V3 colours[] = {{0.8f, 0.5f, 0.2f}, {0.1f, 0.55f, 1.0f}, {0.5f, 0.5f, 0.5f}};
    for (const V3& c : colours) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
        // Each colour gets a renderer of its own, stopped again at the end of the loop body.
        start_renderer();
        FrameView view;
        view.camera = test_camera();
        view.render_items = {unlit(cube({0, 0, 0}, {4, 4, 2}, {c[0], c[1], c[2], 1.0f}))};
        draw_view(view);
        const Rgba8 shown = pixel(read_frame(), 16, 16);
        // White's 228 lies 27 below 255, so a band of 28 takes in the tone map's largest known
        // shift. For 0.8 the byte is 204 and anything from 176 to 232 passes.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(shown[static_cast<std::size_t>(i)], c[static_cast<std::size_t>(i)] * 255.0f, 28.0f) << i;
        stop_renderer();
    }
}

TEST_F(GoldenPixels, MeshItemWithoutRetainedMeshDrawsThePulsingProxyBox) {
    start_renderer();
    CookedSceneSnapshot snapshot = scene_with_camera({0.1f, 0.1f, 0.1f});
    MeshAsset mesh;
    mesh.asset_id = StableAssetId{321};
    mesh.asset_path = "/Meshes/rock.vmesh";
    // The proxy box has this size, which puts its front face at z = 1 as for the cubes above.
    mesh.proxy_dimensions = {2, 2, 2};
    snapshot.entities.push_back(tovel::test::cooked(
        30, {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)),
             {component_type_id_of<MeshAsset>(), encode_mesh_asset_payload(mesh)}},
        std::nullopt, "/World/Rock"));
    ASSERT_TRUE(load(snapshot));
    // Two frames at different clock times, so a shell whose colour stood still while the formula
    // moved would not go unnoticed.
    for (int frame = 0; frame < 2; ++frame) {
        draw_frame(0.2f);
        const auto pixels = read_frame("-" + std::to_string(frame));
        // The shell's colour follows the renderer clock of this frame.
        const auto color = proxy_shell_color(30, renderer_frame_state().time_seconds);
        // The shell colour is authored like any other; shade() decodes it. Its alpha is left out
        // here and applied when blending below.
        const Surface surface{{color[0], color[1], color[2]}, 0, 0.55f, 0.0f};
        const V3 p = point_on_plane(16, 16, 1.0f);
        const V3 lit = shade(surface, front_face_normal(), p, kEye, {0.16f, 0.16f, 0.16f}, {});
        const float a = color[3];
        // The background is the same grey in all three channels, so it is decoded once. Blending
        // happens after lighting, in linear light.
        const float bg = authored_color_to_linear(0.1f);
        const V3 blended{lit[0] * a + bg * (1 - a), lit[1] * a + bg * (1 - a), lit[2] * a + bg * (1 - a)};
        expect_levels(pixel(pixels, 16, 16), displayed_levels(blended), 2, "proxy shell");
    }
}

TEST(CpuLitColor, ShadeWithoutLightsAndLightTermsWithThem) {
    const std::array<float, 4> color{0.5f, 0.5f, 0.5f, 0.7f};
    // Without lights the last argument scales the colour: 0.5 x 1.16 = 0.58, with alpha untouched.
    // The next line shows the result capped at 1.
    EXPECT_EQ(cpu_lit_color(color, {0, 0, 0}, {0, 0, 1}, {}, 1.16f), (std::array<float, 4>{0.58f, 0.58f, 0.58f, 0.7f}));
    EXPECT_EQ(cpu_lit_color({1, 1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {}, 3.0f), (std::array<float, 4>{1, 1, 1, 1}));
    // The function reads its ambient colour from the shared frame state, not from an argument, so
    // the test has to write it there.
    for (int i = 0; i < 3; ++i) renderer_frame_state().lighting.ambient_color[i] = 0.1f;
    LightItem sun;
    sun.kind = 1;
    sun.direction = {0, 0, 1};
    sun.intensity = 1.0f;
    // Kind is left at its default, a point light. It stands 1 unit in front of the surface, half
    // its range.
    LightItem lamp;
    lamp.position = {0, 0, 1};
    lamp.range = 2.0f;
    lamp.intensity = 1.0f;
    const std::vector<LightItem> lights{sun, lamp};
    // 0.1 ambient + 0.85 sun + 1.8 x (1 - 1/2)^2 lamp = 1.4, times 0.5 = 0.7.
    const auto lit = cpu_lit_color(color, {0, 0, 0}, {0, 0, 1}, lights, 0.2f);
    // The shade of 0.2 passed in has no part in the sum: once there are lights, their terms and
    // the ambient replace it.
    EXPECT_NEAR(lit[0], 0.7f, 1e-5f);
    EXPECT_EQ(lit[3], 0.7f);
    // Puts the ambient back to the 0.16 other expectations in these tests count on. The checks
    // above are EXPECTs, which carry on after a failure, so this line is reached even then.
    for (int i = 0; i < 3; ++i) renderer_frame_state().lighting.ambient_color[i] = 0.16f;
}

} // namespace
} // namespace tovel::runtime::test
