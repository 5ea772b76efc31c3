/*
 * Turns a material prim into one flat Material record, or nothing when its surface shader is of a
 * kind not handled here. Constants come first from the shader's inputs, then textures from the
 * nodes connected to those inputs, then the layers written on the prim itself, which fill only the
 * slots still empty. Once the textures are known, the constants they replace are set to neutral
 * values, and the prim's own attributes are read last so that they win. The alpha mode and surface
 * mode are settled at the very end, each feeding the other, so these stages can't be reordered
 * freely.
 */
#include "pipeline/cook/material_compiler.hpp"

#include "pipeline/cook/material_modes.hpp"
#include "pipeline/cook/material_texture_inputs.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/prim/ascii_case.hpp"

#include "libs/usd/gf/vec.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {
namespace fs = std::filesystem;
using namespace usd;

namespace {

// Input names tried in order; only the first that exists is read.
constexpr const char* kDiffuse[] = {"diffuseColor"};
constexpr const char* kBaseColor[] = {"base_color", "baseColor"};
// The two spellings belong to different shader families: standard_surface calls its weight base,
// OpenPBR calls it base_weight.
constexpr const char* kBaseWeight[] = {"base", "base_weight"};
constexpr const char* kOpacity[] = {"opacity"};
constexpr const char* kThreshold[] = {"opacityThreshold", "opacity_threshold"};
constexpr const char* kRoughness[] = {"roughness", "specular_roughness"};
constexpr const char* kMetallic[] = {"metallic", "metalness", "base_metalness"};
constexpr const char* kEmissionColor[] = {"emissiveColor", "emission_color"};
constexpr const char* kEmissionWeight[] = {"emission", "emission_weight"};
constexpr const char* kNormalScale[] = {"normalScale", "normal_scale"};
constexpr const char* kNormal[] = {"normal", "geometry_normal"};
constexpr const char* kOcclusion[] = {"occlusion"};
constexpr const char* kOcclusionStrength[] = {"occlusionStrength"};

using Channel = Material::TextureChannel;
using Mapping = Material::TextureMapping;

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }
float at_least_zero(float v) { return std::max(v, 0.0f); }

// A token or string attribute's text.
std::optional<std::string> text_value(const UsdAttribute& attribute) {
    // Get is typed, so reading a string attribute into a token fails and the string is tried next;
    // an attribute of another type or with no value gives none.
    TfToken token;
    if (attribute.Get(&token)) return token.GetString();
    std::string text;
    if (attribute.Get(&text)) return text;
    return std::nullopt;
}

// The input is tested first because first_shader_input returns an invalid one when no name
// matches, and its attribute must not be asked for then.
bool has_connected_source(const UsdShadeInput& input) {
    return input && connected_shade_source(input.GetAttr()).has_value();
}

// Reads textures for one material, both through shader connections and from attributes on the
// prim. It keeps references to the scene path and base folder, so it must not outlive the
// arguments it was built from; compile_usd_shade_material uses it as a local for that reason.
class MaterialCompiler {
public:
    MaterialCompiler(const UsdPrim& prim, const UsdShadeShader& shader, const std::string& scene_path,
                     const std::optional<fs::path>& base_folder)
        : prim_(prim), shader_(shader), scene_path_(scene_path), base_folder_(base_folder) {}

    // Fills the slot from the texture the input reads; the scale of that
    // texture node then, which multiplies what it gives.
    std::optional<GfVec4f> texture_slot(ShaderInputNames names, std::string& io_path, StableAssetId& io_id,
                                        Mapping& io_mapping, Channel default_channel) const {
        // Each early return leaves the path, id and mapping as they were, so an input that is
        // missing, unconnected or not fed by a texture keeps the slot empty for fill_layers to
        // use.
        const UsdShadeInput input = first_shader_input(shader_, names);
        if (!input) return std::nullopt;
        auto source = connected_shade_source(input.GetAttr());
        if (!source) return std::nullopt;
        auto asset = texture_asset_path_from_source(source->prim, source->output_name, 0);
        if (!asset) return std::nullopt;
        io_path = resolve_asset_uri(scene_path_, *asset, authored_layer_directory(input.GetAttr()), base_folder_);
        // An unresolved path gets no id, but the mapping is still written and the scale still
        // returned, so callers test the path, not the result, to learn whether there is a texture.
        if (!io_path.empty()) io_id = make_stable_asset_id(io_path);

        Mapping mapping;
        const std::string& output = source->output_name.GetString();
        // The name of the connected output decides which channel is read; a name outside this
        // list, such as "out", takes the caller's default, which is rgb for colours and normals
        // and red for single values.
        mapping.channel = output == "r"     ? Channel::red
                          : output == "g"   ? Channel::green
                          : output == "b"   ? Channel::blue
                          : output == "a"   ? Channel::alpha
                          : output == "rgb" ? Channel::rgb
                                            : default_channel;
        const UsdShadeShader texture(source->prim);
        const GfVec4f scale = texture_scale(texture);
        if (texture) {
            GfVec4f bias(0.0f, 0.0f, 0.0f, 0.0f);
            if (auto in = texture.GetInput(TfToken("bias")); !in || !in.Get(&bias)) bias = GfVec4f(0.0f, 0.0f, 0.0f, 0.0f);
            // The channel's number picks the lane of the four-component scale and bias, capped at
            // 3 to stay inside the vector. That one lane stands for the whole mapping; the full
            // scale goes back to the caller, which needs it for a tint.
            const std::size_t lane = std::min<std::size_t>(static_cast<std::size_t>(mapping.channel), 3);
            // Sign and size are kept apart: a lane of -1 with a bias of 1 becomes invert true,
            // scale 1, bias 1.
            mapping.invert = scale[lane] < 0.0f;
            mapping.scale = std::abs(scale[lane]);
            mapping.bias = bias[lane];
            // Only the node directly behind st is looked at. If it is not a 2D transform the
            // mapping keeps its default UV values.
            if (auto st = texture.GetInput(TfToken("st"))) {
                auto transform_source = connected_shade_source(st.GetAttr());
                const UsdShadeShader transform(transform_source ? transform_source->prim : UsdPrim());
                TfToken id;
                // The id is compared in lower case and by part, so "UsdTransform2d" matches as
                // well as longer ids that contain the same word.
                if (transform && transform.GetShaderId(&id) &&
                    ascii_lowercase(id.GetString()).find("transform2d") != std::string::npos) {
                    GfVec2f uv_scale(1.0f, 1.0f), translation(0.0f, 0.0f);
                    float rotation = 0.0f;
                    if (auto in = transform.GetInput(TfToken("scale")); !in || !in.Get(&uv_scale))
                        uv_scale = GfVec2f(1.0f, 1.0f);
                    if (auto in = transform.GetInput(TfToken("translation")); !in || !in.Get(&translation))
                        translation = GfVec2f(0.0f, 0.0f);
                    if (auto in = transform.GetInput(TfToken("rotation")); !in || !in.Get(&rotation)) rotation = 0.0f;
                    mapping.uv_scale = {uv_scale[0], uv_scale[1]};
                    mapping.uv_offset = {translation[0], translation[1]};
                    // The node gives degrees and the mapping holds radians: 90 becomes about
                    // 1.5708.
                    mapping.uv_rotation = rotation * 0.017453292f;
                }
            }
        }
        // The mapping is replaced whole, so nothing from an earlier one survives in the fields not
        // set above.
        io_mapping = mapping;
        return scale;
    }

    // Reads a texture named directly on the material prim, with no shader node between. A missing
    // or empty value leaves both outputs untouched, and the path is resolved against the layer
    // that holds the attribute.
    void asset_attribute(const std::string& name, std::string& io_path, StableAssetId& io_id) const {
        const UsdAttribute attribute = prim_.GetAttribute(TfToken(name));
        SdfAssetPath value;
        if (!attribute || !attribute.Get(&value) || value.GetAssetPath().empty()) return;
        io_path = resolve_asset_uri(scene_path_, value, authored_layer_directory(attribute), base_folder_);
        if (!io_path.empty()) io_id = make_stable_asset_id(io_path);
    }

private:
    UsdPrim prim_;
    UsdShadeShader shader_;
    const std::string& scene_path_;
    const std::optional<fs::path>& base_folder_;
};

// The colon is part of the suffix, so "a:b:renderMode" and plain "renderMode" match while
// "myrenderMode" does not.
bool name_is_or_ends_with(const std::string& name, const char* wanted) {
    const std::string suffix = std::string(":") + wanted;
    return name == wanted || name.ends_with(suffix);
}

// Must run after the shader's texture slots are read, because the first layer only fills slots
// that are still empty, and before the constants are neutralised, because a texture taken from a
// layer has to count there too.
void fill_layers(Material& material, const MaterialCompiler& compiler, const UsdPrim& prim) {
    compiler.asset_attribute("vorn:layerMask", material.layer_mask_texture, material.layer_mask_texture_id);
    // A missing count means no layers, and the range is held to four: 7 reads four layers, -1
    // reads none.
    const int count = std::clamp(read_usd_attr<std::int32_t>(prim, "vorn:layerCount").value_or(0), 0, 4);
    // A layer is added even when none of its textures is set, so its place in the list is the same
    // as its number in the attribute names, such as "vorn:layer0:normal".
    for (int i = 0; i < count; ++i) {
        const std::string p = "vorn:layer" + std::to_string(i) + ":";
        Material::Layer layer;
        compiler.asset_attribute(p + "baseColor", layer.base_color_texture, layer.base_color_texture_id);
        compiler.asset_attribute(p + "normal", layer.normal_texture, layer.normal_texture_id);
        compiler.asset_attribute(p + "mask", layer.mask_texture, layer.mask_texture_id);
        compiler.asset_attribute(p + "detail", layer.detail_texture, layer.detail_texture_id);
        // Sets either the offset or the scale of every mapping given; an absent attribute leaves
        // their defaults.
        auto uv = [&](const std::string& name, std::initializer_list<Mapping*> mappings, bool offset) {
            auto value = read_usd_attr<GfVec2f>(prim, name);
            if (!value) return;
            for (Mapping* m : mappings) (offset ? m->uv_offset : m->uv_scale) = {(*value)[0], (*value)[1]};
        };
        uv(p + "baseColor:uvScale", {&layer.base_color_mapping}, false);
        uv(p + "baseColor:uvOffset", {&layer.base_color_mapping}, true);
        uv(p + "normal:uvScale", {&layer.normal_mapping}, false);
        uv(p + "normal:uvOffset", {&layer.normal_mapping}, true);
        // One mask texture serves metallic, occlusion and smoothness, so its UV values are copied
        // to all three mappings.
        const std::initializer_list<Mapping*> masks{&layer.metallic_mapping, &layer.occlusion_mapping,
                                                    &layer.smoothness_mapping};
        uv(p + "mask:uvScale", masks, false);
        uv(p + "mask:uvOffset", masks, true);
        material.layers.push_back(std::move(layer));
    }
    // From here on the material itself is changed, which a material without layers must not be;
    // its layer mask texture, if any, is already set.
    if (material.layers.empty()) return;
    // The numbers are those the "tovel:vertexColorMode" names map to later: 2 is layerMask, for
    // blending two or more layers, and 1 is ignore, for a single one. That attribute can still
    // replace the choice.
    material.vertex_color_mode = material.layers.size() >= 2 ? 2 : 1;
    // Only an empty or plain "pbr" model gives way, so an unlit material keeps its model even with
    // several layers.
    if (material.layers.size() >= 2 && (material.shader_model.empty() || material.shader_model == "pbr"))
        material.shader_model = "layeredLit";
    const Material::Layer& first = material.layers.front();
    // The first layer also stands in as the ordinary base texture, but a texture the shader
    // already gave wins. Path, id and mapping move together so the UV values fit the texture.
    if (material.base_color_texture.empty() && !first.base_color_texture.empty()) {
        material.base_color_texture = first.base_color_texture;
        material.base_color_texture_id = first.base_color_texture_id;
        material.base_color_mapping = first.base_color_mapping;
    }
    if (material.normal_texture.empty() && !first.normal_texture.empty()) {
        material.normal_texture = first.normal_texture;
        material.normal_texture_id = first.normal_texture_id;
        material.normal_mapping = first.normal_mapping;
    }
    if (!first.mask_texture.empty()) {
        // Each slot is decided on its own: with a metallic texture from the shader, only occlusion
        // and roughness take the mask.
        auto fill = [&](std::string& path, StableAssetId& id, Mapping& mapping, const Mapping& from) {
            if (!path.empty()) return;
            path = first.mask_texture;
            id = first.mask_texture_id;
            mapping = from;
        };
        fill(material.metallic_texture, material.metallic_texture_id, material.metallic_mapping, first.metallic_mapping);
        fill(material.occlusion_texture, material.occlusion_texture_id, material.occlusion_mapping, first.occlusion_mapping);
        // The roughness slot takes the layer's smoothness mapping, since the mask is read through
        // that one.
        fill(material.roughness_texture, material.roughness_texture_id, material.roughness_mapping, first.smoothness_mapping);
    }
}

}  // namespace

// The shader behind the material's surface output: the universal one, else
// the MaterialX one.
std::optional<UsdShadeShader> material_surface_shader(const UsdShadeMaterial& material) {
    const UsdShadeConnectableAPI connectable(material.GetPrim());
    for (const char* name : {"surface", "mtlx:surface"}) {
        const UsdShadeOutput output = connectable.GetOutput(TfToken(name));
        // A missing or unconnected output moves on to the next name, but a source that is not a
        // shader ends the search with nothing.
        if (!output) continue;
        auto source = connected_shade_source(output.GetAttr());
        if (!source) continue;
        const UsdShadeShader shader(source->prim);
        if (!shader) return std::nullopt;
        return shader;
    }
    return std::nullopt;
}

// Existence decides, not value: if "base_color" exists without a value, "baseColor" is not tried
// and the caller falls back to its default. When no name exists the returned input is invalid and
// tests false.
UsdShadeInput first_shader_input(const UsdShadeShader& shader, ShaderInputNames names) {
    for (const char* name : names) {
        if (UsdShadeInput input = shader.GetInput(TfToken(name))) return input;
    }
    return UsdShadeInput();
}

std::array<float, 3> shader_color(const UsdShadeShader& shader, ShaderInputNames names,
                                  std::array<float, 3> fallback) {
    const UsdShadeInput input = first_shader_input(shader, names);
    GfVec3f value;
    // The fallback also covers an input whose value is not a three-float vector.
    if (!input || !input.Get(&value)) return fallback;
    return {value[0], value[1], value[2]};
}

float shader_float(const UsdShadeShader& shader, ShaderInputNames names, float fallback) {
    const UsdShadeInput input = first_shader_input(shader, names);
    float value = 0.0f;
    if (!input || !input.Get(&value)) return fallback;
    return value;
}

std::optional<Material> compile_usd_shade_material(const UsdPrim& prim, const std::string& scene_path,
                                                   const std::optional<fs::path>& base_folder) {
    const UsdShadeMaterial material_schema(prim);
    if (!material_schema) return std::nullopt;
    auto shader = material_surface_shader(material_schema);
    if (!shader) return std::nullopt;
    TfToken id_token;
    // A shader without an id gives an empty string, which matches none of the kinds below and so
    // ends in no material.
    const std::string id = shader->GetShaderId(&id_token) ? ascii_lowercase(id_token.GetString()) : std::string();
    // The preview surface must match exactly, while the others are found inside longer ids, such
    // as "ND_standard_surface_surfaceshader".
    const bool preview = id == "usdpreviewsurface";
    const bool standard = id.find("standard_surface") != std::string::npos;
    const bool openpbr = id.find("open_pbr") != std::string::npos || id.find("openpbr") != std::string::npos;
    const bool unlit = id.find("unlit") != std::string::npos;
    if (!preview && !standard && !openpbr && !unlit) return std::nullopt;

    Material m;
    m.name = prim.GetPath().GetString();
    m.shader_model = unlit ? "unlit" : "pbr";
    const ShaderInputNames base_names = preview ? ShaderInputNames(kDiffuse) : ShaderInputNames(kBaseColor);
    const auto base = shader_color(*shader, base_names, {0.18f, 0.18f, 0.18f});
    // The weight is read only for the MaterialX kinds. A base of 0.8 with a weight of 0.5 gives
    // 0.4.
    const float weight = preview || unlit ? 1.0f : shader_float(*shader, kBaseWeight, 1.0f);
    const float opacity = shader_float(*shader, kOpacity, 1.0f);
    const bool opacity_connected = has_connected_source(first_shader_input(*shader, kOpacity));
    const float threshold = unit(shader_float(*shader, kThreshold, 0.0f));
    m.base_color = {unit(base[0] * weight), unit(base[1] * weight), unit(base[2] * weight), unit(opacity)};
    // A connected opacity counts as blended (2) even when its constant is 1, since its source may
    // give less. The constant is compared before clamping, so 1.2 counts as opaque (0).
    m.alpha_mode = opacity < 1.0f || opacity_connected ? 2 : 0;
    // A threshold above zero takes precedence over blending: opacity 0.5 with threshold 0.3 is
    // masked (1), cut at 0.3.
    if (threshold > 0.0f) {
        m.alpha_mode = 1;
        m.alpha_cutoff = threshold;
    } else {
        // Kept ready even when the material is not masked here, because the alpha or surface mode
        // attributes below can still make it so.
        m.alpha_cutoff = 0.5f;
    }
    m.roughness = unit(shader_float(*shader, kRoughness, 0.5f));
    m.metallic = unit(shader_float(*shader, kMetallic, 0.0f));
    const auto emission = shader_color(*shader, kEmissionColor, {0.0f, 0.0f, 0.0f});
    const float emission_weight = shader_float(*shader, kEmissionWeight, 1.0f);
    // Emission is bounded only from below, so a weight of 5 can carry a colour above 1.
    for (std::size_t k = 0; k < 3; ++k) m.emissive_color[k] = at_least_zero(emission[k] * emission_weight);
    m.normal_scale = at_least_zero(shader_float(*shader, kNormalScale, 1.0f));

    const MaterialCompiler compiler(prim, *shader, scene_path, base_folder);
    // The same names as for the constant are used, so colour and texture come from one input. The
    // returned scale is kept for this slot alone, for the tint below.
    const std::optional<GfVec4f> base_scale = compiler.texture_slot(
        base_names, m.base_color_texture, m.base_color_texture_id, m.base_color_mapping, Channel::rgb);
    compiler.texture_slot(kNormal, m.normal_texture, m.normal_texture_id, m.normal_mapping, Channel::rgb);
    compiler.texture_slot(kRoughness, m.roughness_texture, m.roughness_texture_id,
                          m.roughness_mapping, Channel::red);
    compiler.texture_slot(kMetallic, m.metallic_texture, m.metallic_texture_id,
                          m.metallic_mapping, Channel::red);
    compiler.texture_slot(kEmissionColor, m.emissive_texture, m.emissive_texture_id,
                          m.emissive_mapping, Channel::rgb);
    compiler.texture_slot(kOcclusion, m.occlusion_texture, m.occlusion_texture_id, m.occlusion_mapping, Channel::red);
    m.occlusion_strength = unit(shader_float(*shader, kOcclusionStrength, 1.0f));

    fill_layers(m, compiler, prim);

    // The texture stands in for the input's value, and the renderer
    // multiplies the base colour over it: the scale of an rgb read (a tint)
    // is the base colour; without one the texture draws as it is. A negative
    // lane inverts the texture (with a bias of 1, as files do it), which a
    // multiplied colour cannot: clamped it would draw the texture black.
    if (!m.base_color_texture.empty()) {
        // A scale of (0.5, 1, 1) on an rgb read gives that base colour; a single-channel read, a
        // negative lane or a texture taken from a layer without a shader scale gives white. Alpha
        // is left alone.
        const bool tinted = base_scale && m.base_color_mapping.channel == Channel::rgb &&
                            (*base_scale)[0] >= 0.0f && (*base_scale)[1] >= 0.0f && (*base_scale)[2] >= 0.0f;
        for (std::size_t k = 0; k < 3; ++k) m.base_color[k] = tinted ? unit((*base_scale)[k]) : 1.0f;
    }
    // These become 1 for the same reason, so that the constant does not dim the texture; this
    // includes slots filled from a layer's mask.
    if (!m.roughness_texture.empty()) m.roughness = 1.0f;
    if (!m.metallic_texture.empty()) m.metallic = 1.0f;
    if (!m.emissive_texture.empty()) m.emissive_color = {1.0f, 1.0f, 1.0f};

    const std::vector<UsdAttribute> attributes = prim.GetAttributes();
    // An explicit model is taken as written and skips the scan, replacing even the "layeredLit"
    // set by fill_layers.
    if (auto model = read_usd_attr<TfToken>(prim, "tovel:shaderModel")) {
        m.shader_model = model->GetString();
    } else {
        // The first attribute with a known value wins; one with unknown text is passed over and
        // the scan goes on.
        for (const UsdAttribute& attribute : attributes) {
            if (!name_is_or_ends_with(attribute.GetName().GetString(), "shadingModel")) continue;
            auto text = text_value(attribute);
            if (!text) continue;
            const std::string value = ascii_lowercase(*text);
            if (value == "unlit" || value == "lit" || value == "pbr") {
                m.shader_model = value;
                break;
            }
            if (value == "layeredlit") {
                // The text was lowered for comparing, so the name is written back in the spelling
                // fill_layers uses.
                m.shader_model = "layeredLit";
                break;
            }
        }
    }

    // Read after the textures have reset the constants, otherwise these values would be lost.
    // Changing the opacity does not revisit the alpha mode, which was chosen from the shader's
    // opacity and changes only through the attributes below.
    if (auto value = read_usd_attr<float>(prim, "tovel:opacity")) m.base_color[3] = unit(*value);
    if (auto value = read_usd_attr<GfVec3f>(prim, "tovel:emissiveColor"))
        for (std::size_t k = 0; k < 3; ++k) m.emissive_color[k] = at_least_zero((*value)[k]);
    if (auto value = read_usd_attr<TfToken>(prim, "tovel:alphaMode"))
        m.alpha_mode = static_cast<std::uint32_t>(material_alpha_mode(value->GetString()));
    if (auto value = read_usd_attr<float>(prim, "tovel:alphaCutoff")) m.alpha_cutoff = unit(*value);
    // A word outside these three leaves the mode that the layers chose.
    if (auto value = read_usd_attr<TfToken>(prim, "tovel:vertexColorMode")) {
        const std::string& mode = value->GetString();
        if (mode == "tint") m.vertex_color_mode = 0;
        if (mode == "ignore") m.vertex_color_mode = 1;
        if (mode == "layerMask") m.vertex_color_mode = 2;
    }

    // Taken after the alpha override and before the surface mode writes back to it, because both
    // the default surface and the kind of decal depend on this value. The cast needs the plain
    // numbers used above to equal the enum's.
    const auto alpha = static_cast<MaterialAlphaMode>(m.alpha_mode);
    MaterialSurfaceMode surface = alpha == MaterialAlphaMode::blend  ? MaterialSurfaceMode::transparent
                                  : alpha == MaterialAlphaMode::mask ? MaterialSurfaceMode::cutout
                                                                     : MaterialSurfaceMode::opaque;
    // An explicit surface mode replaces the one derived from alpha and skips the decal search.
    if (auto value = read_usd_attr<TfToken>(prim, "tovel:surfaceMode")) {
        surface = material_surface_mode(value->GetString());
    } else {
        for (const UsdAttribute& attribute : attributes) {
            const std::string name = attribute.GetName().GetString();
            if (!name_is_or_ends_with(name, "sourceRenderMode") && !name_is_or_ends_with(name, "renderMode") &&
                !name_is_or_ends_with(name, "sourceDepthMode"))
                continue;
            auto text = text_value(attribute);
            if (!text) continue;
            const std::string value = ascii_lowercase(*text);
            // Matching is by part of the text, so "my_decal_mode" counts as a decal. A blended
            // material becomes a blended decal; an opaque or masked one becomes a cutout decal.
            if (value.find("zmode_dec") != std::string::npos || value.find("decal") != std::string::npos) {
                surface = alpha == MaterialAlphaMode::blend ? MaterialSurfaceMode::decal_blend
                                                            : MaterialSurfaceMode::decal_cutout;
                break;
            }
        }
    }
    m.surface_mode = static_cast<std::uint32_t>(surface);
    // The surface mode has the last word on alpha: an opaque material found to be a decal ends as
    // cutout with alpha mode 1, and an explicit transparent surface forces 2 over
    // "tovel:alphaMode". Other surface modes leave alpha as it is.
    if (surface == MaterialSurfaceMode::cutout || surface == MaterialSurfaceMode::decal_cutout) m.alpha_mode = 1;
    if (surface == MaterialSurfaceMode::decal_blend || surface == MaterialSurfaceMode::transparent) m.alpha_mode = 2;
    m.decal_layer = read_usd_attr<std::int32_t>(prim, "tovel:decalLayer").value_or(0);
    return m;
}

}  // namespace tovel
