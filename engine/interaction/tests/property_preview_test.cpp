/*
 * Checks how property values given as text turn into live previews over the loaded scene. One test
 * calls the parsers directly. The fixture tests send a path, a component name, a property name and
 * a value through varev_renderer_property_preview, then read either the view items or the stored
 * override tables. The last argument of that call is false to set a preview and true to take it
 * away. Overrides live in the shared interaction state, so each test builds on its own earlier
 * calls, and a later snapshot or live edit patch decides which of them survive.
 */
#include "engine/interaction/property_preview.hpp"

#include "engine/interaction/live_edit_patches.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

TEST(PropertyPreviewParsers, ColoursVectorsFloatsAndBooleans) {
    // Colour components are clamped to 0..1 after parsing: 2 becomes 1 and -1 becomes 0. Commas
    // are the required separator, spaces around a number are skipped, and text after the third
    // number is ignored.
    EXPECT_EQ(parse_color3("0.5, 2,-1"), (Vec3{0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(parse_color3(" 1e-1 ,0.25 , 1 trailing"), (Vec3{0.1f, 0.25f, 1.0f}));
    EXPECT_FALSE(parse_color3("0.5 2 -1"));
    EXPECT_FALSE(parse_color3("0.5,2"));
    EXPECT_FALSE(parse_color3("0.5;2;1"));
    // Unlike colours, plain vectors keep their range, so -3 and 1000 pass through unchanged. One
    // component that is not finite as a float refuses the whole vector.
    EXPECT_EQ(parse_preview_vec3("-3,4,1e3"), (Vec3{-3.0f, 4.0f, 1000.0f}));
    EXPECT_FALSE(parse_preview_vec3("1,inf,2"));
    EXPECT_FALSE(parse_preview_vec3("1,1e99,2")) << "out of float range";
    EXPECT_EQ(parse_preview_float("  2.5kg"), 2.5f);
    EXPECT_FALSE(parse_preview_float("kg"));
    EXPECT_FALSE(parse_preview_float("nan"));
    // Case and spaces are ignored, even a space inside the word. An unknown or empty word gives
    // nullopt rather than false, so callers can tell "off" from "not understood".
    const std::pair<const char*, std::optional<bool>> words[] = {
        {" yes ", true}, {"OFF", false}, {"T rue", true}, {"1", true}, {"0", false}, {"y", std::nullopt}, {"", std::nullopt}};
    for (const auto& [word, expected] : words) EXPECT_EQ(parse_preview_bool(word), expected) << word;
}

class PropertyPreview : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        CookedSceneSnapshot scene = parent_and_child(4);
        Light light;
        // The lamp is a root entity with id 5, added before the load so that its light item exists
        // when the tests address it by path.
        scene.entities.push_back(tovel::test::cooked(
            5, {transform_record(0), {component_type_id_of<Light>(), encode_light_payload(light)}}, std::nullopt, "/World/Lamp"));
        load(scene);
    }
    const PropertyPreviewOverrides& previews() { return state().interaction.property_previews; }
};

TEST_F(PropertyPreview, EntityPreviewsReachTheViewAtOnce) {
    varev_renderer_property_preview("/World/Parent", "RenderShape", "dimensions", "0,0,0", false);
    // Each axis has a floor of 0.001, so a preview of zero never gives a shape without extent.
    EXPECT_EQ(item(1).shape_dimensions, (Vec3{0.001f, 0.001f, 0.001f}));
    varev_renderer_property_preview("/World/Parent", "RenderShape", "color", "1,0,0", false);
    EXPECT_EQ(item(1).material.base_color, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
    // Light values have separate floors: intensity -2 is raised to 0, while range 0 is raised to
    // 0.001.
    varev_renderer_property_preview("/World/Lamp", "Light", "intensity", "-2", false);
    varev_renderer_property_preview("/World/Lamp", "Light", "range", "0", false);
    EXPECT_EQ(state().light_items.at(0).intensity, 0.0f);
    EXPECT_EQ(state().light_items.at(0).range, 0.001f);
    // Clearing the preview brings back the authored 1,1,1 in the same call, without a reload.
    varev_renderer_property_preview("/World/Parent", "RenderShape", "dimensions", "", true);
    EXPECT_EQ(item(1).shape_dimensions, (Vec3{1.0f, 1.0f, 1.0f}));
    varev_renderer_property_preview("/World/Missing", "RenderShape", "color", "0,1,0", false);
    EXPECT_EQ(previews().render_shape_color.size(), 1u) << "an unresolved path is ignored";
}

TEST_F(PropertyPreview, WorldSettingsAndMaterialsFollowTheirOwnRules) {
    varev_renderer_property_preview("", "WorldSettings", "ambientOcclusionStrength", "7", false);
    EXPECT_EQ(previews().ambient_occlusion_strength, 3.0f);
    varev_renderer_property_preview("", "WorldSettings", "ambientOcclusionStrength", "lots", false);
    EXPECT_EQ(previews().ambient_occlusion_strength, 3.0f) << "a bad strength keeps the previous preview";
    varev_renderer_property_preview("", "WorldSettings", "shadowsEnabled", "on", false);
    varev_renderer_property_preview("", "WorldSettings", "shadowsEnabled", "maybe", false);
    EXPECT_FALSE(previews().shadows_enabled.has_value()) << "a bad flag removes the preview";
    // A texture slot takes an asset id, and trailing letters refuse it, whereas the float parser
    // accepts "2.5kg". The refused value must not leave an empty entry for mat/a behind.
    varev_renderer_property_preview("mat/a", "Material", "normalTexture", "12a", false);
    EXPECT_TRUE(previews().materials.empty());
    // Id 0 is stored like another id; it does not mean "no override".
    varev_renderer_property_preview("mat/a", "Material", "normalTexture", "0", false);
    EXPECT_EQ(previews().materials.at("mat/a").textures.at("normalTexture"), StableAssetId{0});
    // Roughness 0 is raised to its floor of 0.04. This override also keeps the mat/a entry alive
    // when the texture slot is cleared next, which the following at() call relies on.
    varev_renderer_property_preview("mat/a", "Material", "roughness", "0", false);
    EXPECT_EQ(previews().materials.at("mat/a").roughness, 0.04f);
    varev_renderer_property_preview("mat/a", "Material", "normalTexture", "", true);
    EXPECT_TRUE(previews().materials.at("mat/a").textures.empty()) << "an emptied slot table goes";
    varev_renderer_property_preview("mat/a", "Material", "roughness", "", true);
    EXPECT_TRUE(previews().materials.empty()) << "a material with no override left goes";
}

TEST_F(PropertyPreview, ASnapshotDropsColoursAndKeepsDimensions) {
    varev_renderer_property_preview("/World/Parent", "RenderShape", "color", "1,0,0", false);
    varev_renderer_property_preview("/World/Parent", "RenderShape", "dimensions", "2,2,2", false);
    varev_renderer_property_preview("", "WorldSettings", "backgroundColor", "1,1,1", false);
    // A new snapshot drops the colour and background previews but keeps the dimensions and applies
    // them to the rebuilt view, hence 2,2,2 instead of the authored 1,1,1.
    load(parent_and_child(5));
    EXPECT_TRUE(previews().render_shape_color.empty());
    EXPECT_FALSE(previews().background_color.has_value());
    EXPECT_EQ(item(1).shape_dimensions, (Vec3{2.0f, 2.0f, 2.0f}));

    LiveEditPatch patch;
    // The patch builds on revision 5, the scene just loaded, and moves it to 6.
    patch.base_revision = 5;
    patch.revision = 6;
    patch.replace_components.push_back({StableEntityId{1}, tovel::test::record_of(RenderShape{})});
    std::lock_guard lock(state().mutex);
    ASSERT_TRUE(apply_live_edit_patch_locked(state(), patch));
    EXPECT_TRUE(previews().render_shape_dimensions.empty()) << "a replaced RenderShape ends its previews";
}

}  // namespace
}  // namespace tovel::runtime::testing
