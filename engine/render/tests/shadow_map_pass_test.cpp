// A floor under a cube lit by one shadow-casting directional light, drawn
// headless: floor pixels in the cube's shadow carry the direct light scaled
// by 1 - strength, pixels outside it all of it; the map is redrawn only when
// the scene's signature changes.

#include "engine/assets/material_textures.hpp"
#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"
#include "engine/render/state/vector_math.hpp"

#include <cmath>

namespace tovel::runtime::test {
namespace {

// The camera and floor_color share this eye point. If they differed, the expected highlight would
// no longer belong to the drawn view.
constexpr Vec3 kEye{0.0f, 6.0f, 6.0f};
constexpr float kAmbient = 0.1f;
constexpr float kIntensity = 1.0f;

CameraView floor_camera() {
    CameraView camera;
    camera.position = kEye;
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    camera.fov_degrees = 55.0f;
    camera.near_plane = 0.1f;
    camera.far_plane = 100.0f;
    return camera;
}

RenderItem box(std::uint64_t entity, Vec3 position, Vec3 size, std::array<float, 4> color) {
    RenderItem item;
    item.entity_id = StableEntityId{entity};
    item.position = position;
    item.shape_dimensions = size;
    item.material.base_color = color;
    item.material.roughness = 1.0f;
    return item;
}

// The floor box is 1 thick and centred at y = -0.5, which puts its top at y = 0, where the tests
// sample. The light points straight along y, so the caster's shadow lies right below it and
// reaches 0.8 to each side in x and z. From this eye the caster does not hide the sampled points.
FrameView floor_scene(Vec3 caster_position) {
    FrameView view;
    view.camera = floor_camera();
    view.world_settings.background_color = {0, 0, 0};
    view.world_settings.ambient_color = {kAmbient, kAmbient, kAmbient};
    view.world_settings.shadows_enabled = true;
    view.render_items.push_back(box(1, {0, -0.5f, 0}, {20, 1, 20}, {0.8f, 0.8f, 0.8f, 1}));
    view.render_items.push_back(box(2, caster_position, {1.6f, 0.4f, 1.6f}, {0.2f, 0.6f, 0.9f, 1}));
    LightItem sun;
    sun.kind = 1;
    sun.direction = {0, 1, 0};
    sun.intensity = kIntensity;
    sun.casts_shadows = true;
    view.lights.push_back(sun);
    return view;
}

// The floor's lit colour at p (normal +y, the light straight above) with the
// light's term scaled by `visibility`: lit lobe, roughness 1, no metal.
std::array<float, 3> floor_color(Vec3 p, float visibility) {
    const Vec3 n{0, 1, 0};
    const Vec3 l{0, 1, 0};
    const Vec3 v = normalized_or_zero(vsub(kEye, p));
    const Vec3 h = normalized_or_zero(vadd(v, l));
    const float radiance = kIntensity * 0.85f;
    // Must equal the floor's base colour in floor_scene; its three channels are the same, so one
    // value serves for all.
    const float surface = authored_color_to_linear(0.8f);
    // Diffuse plus a highlight. At the origin the half vector is 22.5 degrees off the normal, so
    // the highlight is 0.924^8 x 0.16, about 0.085, before the radiance factor.
    const float direct = (surface * std::max(vdot(n, l), 0.0f) + std::pow(std::max(vdot(n, h), 0.0f), 8.0f) * 0.16f) * radiance;
    // Shadow scales the direct light only; the ambient part stays whole even where visibility is
    // below 1.
    const float c = surface * kAmbient + direct * visibility;
    return {c, c, c};
}

// Fixture that drives the passes by hand in frame order and hands back the pixels of the finished
// frame.
class ShadowMap : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        start_renderer();
        ASSERT_TRUE(ensure_material_texture_resources());
        renderer_frame_state().frame_width = kWidth;
        renderer_frame_state().frame_height = kHeight;
    }

    std::vector<std::uint8_t> draw(const FrameView& view, const std::string& suffix = "") {
        // The passes are called directly here, so the view's ambient colour is copied into the
        // renderer's lighting state first; floor_color counts on the same value.
        for (int i = 0; i < 3; ++i) renderer_frame_state().lighting.ambient_color[i] = view.world_settings.ambient_color[i];
        RenderPassPlan plan;
        plan.enabled = view.world_settings.shadows_enabled;
        plan.width = 1024;
        plan.height = 1024;
        // The map has to be drawn before the scene pass that samples it, and the shadow frame ends
        // only after that pass. The commit closes the frame before its pixels are read.
        run_shadow_map_pass(view, plan, 1.0f);
        const ScenePassResult scene = draw_scene_pass(view, host_pass(), kWidth, kHeight, kWidth, kHeight);
        end_shadow_frame();
        draw_display_pass(view, host_pass(), scene);
        sg_commit();
        return read_frame(suffix);
    }

    // The pixel that shows floor point p.
    static std::pair<int, int> pixel_of(Vec3 p) {
        // Flooring turns the projected position into the index of the pixel that contains it.
        const auto at = project_world_with_camera(p, floor_camera(), kWidth, kHeight);
        EXPECT_TRUE(at);
        return {static_cast<int>(std::floor((*at)[0])), static_cast<int>(std::floor((*at)[1]))};
    }
};

TEST_F(ShadowMap, FloorInTheCubesShadowKeepsOneMinusStrengthOfTheDirectLight) {
    const FrameView view = floor_scene({0, 2.5f, 0});
    const auto frame = draw(view);
    const float strength = 0.42f; // clamp(1 x 0.42, 0.25, 0.72)
    const Vec3 shadowed{0, 0, 0};
    const auto [sx, sy] = pixel_of(shadowed);
    expect_levels(pixel(frame, sx, sy), displayed_levels(floor_color(shadowed, 1.0f - strength)), 2, "in the shadow");
    // The shadow ends 0.8 from the origin, so these points, each at least 2.5 away, keep clear of
    // its edge on several sides.
    for (const Vec3& lit : {Vec3{2.5f, 0, 0}, Vec3{-2.5f, 0, 1.5f}, Vec3{0, 0, 2.5f}}) {
        const auto [x, y] = pixel_of(lit);
        expect_levels(pixel(frame, x, y), displayed_levels(floor_color(lit, 1.0f)), 2, "outside the shadow");
    }
}

TEST_F(ShadowMap, WithoutAShadowCastingLightTheFloorIsFullyLit) {
    FrameView view = floor_scene({0, 2.5f, 0});
    // The plan stays enabled because the world setting is still on, so the missing caster alone
    // must give full light at the spot that is shadowed in the test above.
    view.lights[0].casts_shadows = false;
    const auto frame = draw(view);
    EXPECT_EQ(fresh_shadow_frame(), nullptr);
    const auto [x, y] = pixel_of({0, 0, 0});
    expect_levels(pixel(frame, x, y), displayed_levels(floor_color({0, 0, 0}, 1.0f)), 2, "no shadow frame");
}

TEST_F(ShadowMap, MapIsRedrawnOnlyWhenTheSignatureChanges) {
    // The counter lives in shared state that this test does not reset, so the checks use
    // differences from its starting value.
    const std::uint64_t before = shadow_map_state().render_count;
    (void)draw(floor_scene({0, 2.5f, 0}), "-first");
    EXPECT_EQ(shadow_map_state().render_count, before + 1);
    (void)draw(floor_scene({0, 2.5f, 0}), "-unchanged");
    EXPECT_EQ(shadow_map_state().render_count, before + 1);
    // The second scene was a newly built view with equal contents and caused no redraw. Only the
    // caster's position differs here, and that is enough for one.
    const auto moved = draw(floor_scene({2.5f, 2.5f, 0}), "-moved");
    EXPECT_EQ(shadow_map_state().render_count, before + 2);
    // The shadow followed the cube: the origin is lit again, (2.5, 0, 0) is not.
    const auto [x0, y0] = pixel_of({0, 0, 0});
    expect_levels(pixel(moved, x0, y0), displayed_levels(floor_color({0, 0, 0}, 1.0f)), 2, "the old shadow");
    const auto [x1, y1] = pixel_of({2.5f, 0, 0});
    // 0.58 is 1 - 0.42, the light left at this intensity. The caster now shades x from 1.7 to 3.3.
    expect_levels(pixel(moved, x1, y1), displayed_levels(floor_color({2.5f, 0, 0}, 0.58f)), 2, "the new shadow");
    // Switching shadows off drops the frame and the map's validity.
    FrameView off = floor_scene({2.5f, 2.5f, 0});
    off.world_settings.shadows_enabled = false;
    (void)draw(off, "-off");
    // With its validity gone, the map cannot be reused when shadows return, although the scene
    // equals the last one drawn with them on. The off and on-again frames together therefore add
    // one redraw.
    EXPECT_FALSE(shadow_map_state().content_valid);
    (void)draw(floor_scene({2.5f, 2.5f, 0}), "-on-again");
    EXPECT_EQ(shadow_map_state().render_count, before + 3);
}

} // namespace
} // namespace tovel::runtime::test
