/*
 * Builds and edits the preview surface network of a material: the surface shader, the texture
 * behind an input and the tint. Nodes found outside the material's own prim may serve other
 * materials, so they are copied under it and rewired before being edited. Writes go to the stage's
 * current edit target, and the attributes written are listed in an AuthoredFields, values and
 * connections apart. A caller that tints a textured surface first needs a texture of the
 * material's own, then sets the tint on both surface and texture.
 */
#include "pipeline/stage_store/preview_network.hpp"

#include "libs/usd/usdShade/material_binding_api.hpp"
#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/cook/material_texture_inputs.hpp"
#include "pipeline/prim/ascii_case.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"

#include <filesystem>

namespace tovel {

using usd::TfToken;
using usd::VtValue;
namespace Types = usd::SdfValueTypeNames;

namespace {

// A relative asset path names its file from the folder of the layer that
// authored it; the copy, written to the edit target's layer `into`, names
// the same file from there.
VtValue copied_value(const usd::UsdShadeInput& input, const VtValue& value, const usd::SdfLayerHandle& into) {
    if (!value.IsHolding<usd::SdfAssetPath>()) return value;
    const std::string& authored = value.Get<usd::SdfAssetPath>().GetAssetPath();
    const std::filesystem::path file(authored);
    const std::filesystem::path to = layer_folder(into);
    // These paths mean the same from any folder, or there is no folder to rewrite them for, so
    // they are copied as they stand.
    if (authored.empty() || authored.find("://") != std::string::npos || file.has_root_directory() || to.empty()) {
        return value;
    }
    const std::optional<std::filesystem::path> from = authored_layer_directory(input.GetAttr());
    if (!from) return value;
    // For example "tex/a.png" authored in /p/lib names /p/lib/tex/a.png, which from /p/shot is
    // ../lib/tex/a.png. Where no relative form exists the authored text is kept.
    return VtValue(usd::SdfAssetPath(relative_to_folder(*from / file, to).value_or(authored)));
}

// `to` takes each input of `from` with its value and its connections.
bool copy_shader_inputs(const usd::UsdShadeShader& from, const usd::UsdShadeShader& to, AuthoredFields* authored) {
    // The inputs created below are written to this layer, so asset paths are rewritten for its
    // folder.
    const usd::SdfLayerHandle into = to.GetPrim().GetStage()->GetEditTarget().GetLayer();
    for (const usd::UsdShadeInput& input : from.GetInputs()) {
        const usd::UsdShadeInput copy = to.CreateInput(input.GetBaseName(), input.GetTypeName());
        if (!copy.GetAttr()) return false;
        VtValue value;
        if (input.Get(&value) && !value.IsEmpty()) {
            if (!copy.Set(copied_value(input, value, into))) return false;
            if (authored != nullptr) authored->values.push_back(copy.GetAttr().GetPath());
        }
        // An input can hold both a value and connections, and both are carried over. The sources
        // are the same prims the original reads, so the copy still shares its upstream nodes.
        const usd::SdfPathVector sources = input.GetRawConnectedSourcePaths();
        if (!sources.empty()) {
            if (!copy.GetAttr().SetConnections(sources)) return false;
            if (authored != nullptr) authored->connections.push_back(copy.GetAttr().GetPath());
        }
    }
    return true;
}

}  // namespace

// Accepts just a UsdUVTexture read through its "rgb" output; a diffuse colour fed by a single
// channel or by another kind of node gives nothing. The shader id is compared without regard to
// case.
std::optional<usd::UsdShadeShader> diffuse_texture(const usd::UsdShadeShader& surface) {
    const usd::UsdShadeInput diffuse = surface.GetInput(TfToken("diffuseColor"));
    const std::optional<ShadeSource> source = diffuse ? connected_shade_source(diffuse.GetAttr()) : std::nullopt;
    if (!source || source->output_name != TfToken("rgb")) return std::nullopt;
    const usd::UsdShadeShader texture(source->prim);
    TfToken id;
    if (!texture || !texture.GetShaderId(&id) || ascii_lowercase(id.GetString()) != "usduvtexture") return std::nullopt;
    return texture;
}

// True with an empty `out_texture` means the surface has no diffuse texture, which is not a
// failure. On false `out_texture` may still hold the shared texture, so it must not be edited
// then.
bool own_diffuse_texture(const usd::UsdPrim& material, const usd::UsdShadeShader& surface,
                         std::optional<usd::UsdShadeShader>& out_texture, AuthoredFields& authored) {
    out_texture = diffuse_texture(surface);
    // The prefix test goes by whole path elements: /Looks/Red/Tex belongs to /Looks/Red,
    // /Looks/Red2/Tex does not.
    if (!out_texture || out_texture->GetPrim().GetPath().HasPrefix(material.GetPath())) return true;
    const usd::UsdShadeShader copy = usd::UsdShadeShader::Define(
        material.GetStage(), material.GetPath().AppendChild(TfToken("BaseColorTexture")));
    if (!copy || !copy.SetShaderId(TfToken("UsdUVTexture"))) return false;
    authored.values.push_back(copy.GetIdAttr().GetPath());
    if (!copy_shader_inputs(*out_texture, copy, &authored)) return false;
    const usd::UsdShadeOutput rgb = copy.CreateOutput(TfToken("rgb"), Types::Get("float3"));
    const usd::UsdShadeInput diffuse = surface.GetInput(TfToken("diffuseColor"));
    // Moves this surface alone to the copy; the shared texture and its other readers are
    // unchanged.
    if (!rgb.GetAttr() || !diffuse.ConnectToSource(rgb)) return false;
    authored.connections.push_back(diffuse.GetAttr().GetPath());
    out_texture = copy;
    return true;
}

// Reads the tint from where it takes effect: the texture's scale when the diffuse colour is
// connected, its own value otherwise. Values that nobody authored count as no tint, so fallbacks
// are not reported as a choice.
std::optional<usd::GfVec3f> preview_surface_tint(const usd::UsdShadeShader& surface) {
    const usd::UsdShadeInput diffuse = surface.GetInput(TfToken("diffuseColor"));
    if (!diffuse) return std::nullopt;
    if (connected_shade_source(diffuse.GetAttr())) {
        const std::optional<usd::UsdShadeShader> texture = diffuse_texture(surface);
        const usd::UsdShadeInput scale = texture ? texture->GetInput(TfToken("scale")) : usd::UsdShadeInput();
        if (!scale || !scale.GetAttr().HasAuthoredValue()) return std::nullopt;
        const usd::GfVec4f value = texture_scale(*texture);
        return usd::GfVec3f(value[0], value[1], value[2]);
    }
    usd::GfVec3f value;
    if (!diffuse.GetAttr().HasAuthoredValue() || !diffuse.Get(&value)) return std::nullopt;
    return value;
}

// Writes the tint to the diffuse input even when a texture is given, so the colour remains should
// the connection be removed. The texture is edited in place, so it should be the one
// own_diffuse_texture returned.
bool set_preview_surface_tint(const usd::UsdShadeShader& surface, const std::optional<usd::UsdShadeShader>& texture,
                              const usd::GfVec3f& tint, AuthoredFields& authored) {
    const usd::UsdShadeInput diffuse = surface.CreateInput(TfToken("diffuseColor"), Types::Color3f);
    if (!diffuse.GetAttr() || !diffuse.Set(VtValue(tint))) return false;
    authored.values.push_back(diffuse.GetAttr().GetPath());
    if (!texture) return true;
    // A connected input's value is not what is read: the texture's scale
    // multiplies what it gives.
    const usd::GfVec4f kept = texture_scale(*texture);
    const usd::UsdShadeInput scale = texture->CreateInput(TfToken("scale"), Types::Get("float4"));
    // The tint has no alpha, so the fourth component is kept: tint (0.5, 0.2, 0.1) over scale (1,
    // 1, 1, 0.8) gives (0.5, 0.2, 0.1, 0.8).
    if (!scale.GetAttr() || !scale.Set(VtValue(usd::GfVec4f(tint[0], tint[1], tint[2], kept[3])))) return false;
    authored.values.push_back(scale.GetAttr().GetPath());
    return true;
}

// An invalid shader is the failure result, so callers test it before use. A surface the material
// already owns is returned as it is and adds nothing to `authored`.
usd::UsdShadeShader ensure_preview_surface_shader(const usd::UsdPrim& material, AuthoredFields* authored) {
    if (!material) return {};
    const usd::UsdShadeMaterial shade_material(material);
    if (!shade_material) return {};
    const usd::UsdStageRefPtr stage = material.GetStage();
    if (!stage) return {};
    // The preview surface the material already shows is the one to edit: a
    // shader of our own beside it would take its place, and its textures
    // and values with it. One outside the material may be another's too:
    // the material's own starts as a copy of it.
    std::optional<usd::UsdShadeShader> shared;
    if (const std::optional<usd::UsdShadeShader> shown = material_surface_shader(shade_material)) {
        TfToken id;
        if (shown->GetShaderId(&id) && ascii_lowercase(id.GetString()) == "usdpreviewsurface") {
            if (shown->GetPrim().GetPath().HasPrefix(material.GetPath())) return *shown;
            shared = shown;
        }
    }
    const usd::UsdShadeShader shader =
        usd::UsdShadeShader::Define(stage, material.GetPath().AppendChild(TfToken("PreviewSurface")));
    if (!shader || !shader.SetShaderId(TfToken("UsdPreviewSurface"))) return {};
    // Copied before the material is connected to the new shader, so a failed copy leaves it
    // showing the shared one. Texture connections are copied too and still lead to the shared
    // textures, which own_diffuse_texture deals with.
    if (shared && !copy_shader_inputs(*shared, shader, authored)) return {};
    const usd::UsdShadeOutput surface = shader.CreateOutput(TfToken("surface"), Types::Token);
    const usd::UsdShadeOutput material_surface = shade_material.CreateSurfaceOutput();
    if (!surface.GetAttr() || !material_surface.GetAttr() || !material_surface.ConnectToSource(surface)) return {};
    if (authored != nullptr) {
        authored->values.push_back(shader.GetIdAttr().GetPath());
        authored->connections.push_back(material_surface.GetAttr().GetPath());
    }
    return shader;
}

bool connect_preview_surface_texture(const usd::UsdPrim& material, const TfToken& input,
                                     const usd::SdfValueTypeName& input_type, const TfToken& node, const TfToken& output,
                                     const std::string& path, bool srgb, AuthoredFields* authored) {
    // A local list stands in when the caller wants none, so the code below can record without
    // testing for null.
    AuthoredFields unlisted;
    AuthoredFields& written = authored != nullptr ? *authored : unlisted;
    const usd::UsdShadeShader surface = ensure_preview_surface_shader(material, &written);
    if (!surface) return false;
    const usd::UsdShadeInput surface_input = surface.CreateInput(input, input_type);
    if (!surface_input.GetAttr()) return false;
    // Listed before the branch because clearing and connecting both write this attribute's
    // connections.
    written.connections.push_back(surface_input.GetAttr().GetPath());
    // Cleared: no connection of any layer below stays either.
    if (path.empty()) return surface_input.GetAttr().SetConnections({});
    const usd::UsdStageRefPtr stage = material.GetStage();
    // Each input set, as `written` lists it.
    const auto set = [&written](const usd::UsdShadeShader& shader, const char* name,
                                const usd::SdfValueTypeName& type, const VtValue& value) {
        const usd::UsdShadeInput made = shader.CreateInput(TfToken(name), type);
        if (!made.GetAttr()) return false;
        written.values.push_back(made.GetAttr().GetPath());
        return made.Set(value);
    };
    const auto define = [&](const TfToken& name, const char* id) {
        const usd::UsdShadeShader shader = usd::UsdShadeShader::Define(stage, material.GetPath().AppendChild(name));
        if (!shader || !shader.SetShaderId(TfToken(id))) return usd::UsdShadeShader();
        written.values.push_back(shader.GetIdAttr().GetPath());
        return shader;
    };
    // The reader's name is fixed, so the textures of one material share a single reader:
    // connecting a second input defines the same prim again with the same values.
    const usd::UsdShadeShader reader = define(TfToken("PrimvarReader_st"), "UsdPrimvarReader_float2");
    if (!reader || !set(reader, "varname", Types::Token, VtValue(TfToken("st")))) return false;
    const usd::UsdShadeOutput st = reader.CreateOutput(TfToken("result"), Types::Float2);
    // `node` names the texture prim, so a later call with the same name points that texture at the
    // new file instead of adding another.
    const usd::UsdShadeShader texture = define(node, "UsdUVTexture");
    if (!texture || !set(texture, "file", Types::Asset, VtValue(usd::SdfAssetPath(path))) ||
        !set(texture, "sourceColorSpace", Types::Token, VtValue(TfToken(srgb ? "sRGB" : "raw"))) ||
        !set(texture, "wrapS", Types::Token, VtValue(TfToken("repeat"))) ||
        !set(texture, "wrapT", Types::Token, VtValue(TfToken("repeat")))) {
        return false;
    }
    const usd::UsdShadeInput texture_st = texture.CreateInput(TfToken("st"), Types::Float2);
    if (!texture_st.GetAttr() || !texture_st.ConnectToSource(st)) return false;
    written.connections.push_back(texture_st.GetAttr().GetPath());
    // A single channel such as "r" is a float, while any other output is made a float3.
    const usd::UsdShadeOutput texture_output =
        texture.CreateOutput(output, output == TfToken("r") ? Types::Float : usd::SdfValueTypeNames::Get("float3"));
    // The surface is connected last, so a failure in the steps above leaves its input reading what
    // it read before.
    return texture_output.GetAttr() && surface_input.ConnectToSource(texture_output);
}

}  // namespace tovel
