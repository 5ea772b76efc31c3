#include "pipeline/stage_store/preview_network.hpp"

#include "libs/usd/usdShade/material_binding_api.hpp"
#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/prim/ascii_case.hpp"

namespace tovel {

using usd::TfToken;
using usd::VtValue;
namespace Types = usd::SdfValueTypeNames;

usd::UsdShadeShader ensure_preview_surface_shader(const usd::UsdPrim& material) {
    if (!material) return {};
    const usd::UsdShadeMaterial shade_material(material);
    if (!shade_material) return {};
    const usd::UsdStageRefPtr stage = material.GetStage();
    if (!stage) return {};
    // The preview surface the material already shows is the one to edit: a
    // shader of our own beside it would take its place, and its textures
    // and values with it.
    if (const std::optional<usd::UsdShadeShader> shown = material_surface_shader(shade_material)) {
        TfToken id;
        if (shown->GetShaderId(&id) && ascii_lowercase(id.GetString()) == "usdpreviewsurface") return *shown;
    }
    const usd::UsdShadeShader shader =
        usd::UsdShadeShader::Define(stage, material.GetPath().AppendChild(TfToken("PreviewSurface")));
    if (!shader || !shader.SetShaderId(TfToken("UsdPreviewSurface"))) return {};
    const usd::UsdShadeOutput surface = shader.CreateOutput(TfToken("surface"), Types::Token);
    const usd::UsdShadeOutput material_surface = shade_material.CreateSurfaceOutput();
    if (!surface.GetAttr() || !material_surface.GetAttr() || !material_surface.ConnectToSource(surface)) return {};
    return shader;
}

bool connect_preview_surface_texture(const usd::UsdPrim& material, const TfToken& input,
                                     const usd::SdfValueTypeName& input_type, const TfToken& node, const TfToken& output,
                                     const std::string& path, bool srgb) {
    const usd::UsdShadeShader surface = ensure_preview_surface_shader(material);
    if (!surface) return false;
    const usd::UsdShadeInput surface_input = surface.CreateInput(input, input_type);
    if (!surface_input.GetAttr()) return false;
    if (path.empty()) return surface_input.DisconnectSource();
    const usd::UsdStageRefPtr stage = material.GetStage();
    const usd::UsdShadeShader reader =
        usd::UsdShadeShader::Define(stage, material.GetPath().AppendChild(TfToken("PrimvarReader_st")));
    if (!reader || !reader.SetShaderId(TfToken("UsdPrimvarReader_float2")) ||
        !reader.CreateInput(TfToken("varname"), Types::Token).Set(VtValue(TfToken("st")))) {
        return false;
    }
    const usd::UsdShadeOutput st = reader.CreateOutput(TfToken("result"), Types::Float2);
    const usd::UsdShadeShader texture = usd::UsdShadeShader::Define(stage, material.GetPath().AppendChild(node));
    if (!texture || !texture.SetShaderId(TfToken("UsdUVTexture")) ||
        !texture.CreateInput(TfToken("file"), Types::Asset).Set(VtValue(usd::SdfAssetPath(path))) ||
        !texture.CreateInput(TfToken("sourceColorSpace"), Types::Token).Set(VtValue(TfToken(srgb ? "sRGB" : "raw"))) ||
        !texture.CreateInput(TfToken("st"), Types::Float2).ConnectToSource(st) ||
        !texture.CreateInput(TfToken("wrapS"), Types::Token).Set(VtValue(TfToken("repeat"))) ||
        !texture.CreateInput(TfToken("wrapT"), Types::Token).Set(VtValue(TfToken("repeat")))) {
        return false;
    }
    const usd::UsdShadeOutput texture_output =
        texture.CreateOutput(output, output == TfToken("r") ? Types::Float : usd::SdfValueTypeNames::Get("float3"));
    return texture_output.GetAttr() && surface_input.ConnectToSource(texture_output);
}

}  // namespace tovel
