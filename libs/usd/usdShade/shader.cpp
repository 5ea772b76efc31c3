/*
 * Turns port names into prefixed attribute names and wraps the attributes found or created under
 * them as inputs or outputs. The templates port and ports serve both kinds, with the prefix
 * deciding which attributes count. Shader ids and the material's surface output go through the
 * same prim attributes, so the prim holds all the state.
 */
#include "libs/usd/usdShade/shader.hpp"

namespace tovel::usd {

namespace {
const std::string kInputs = "inputs:";
const std::string kOutputs = "outputs:";

bool has_prefix(const UsdAttribute& attr, const std::string& prefix) {
    return attr.GetPath().GetName().rfind(prefix, 0) == 0;
}
// Takes names with or without the prefix: for "inputs:", both "file" and "inputs:file" give
// "inputs:file".
std::string full_name(const TfToken& name, const std::string& prefix) {
    return name.GetString().rfind(prefix, 0) == 0 ? name.GetString() : prefix + name.GetString();
}
}  // namespace

// An invalid attribute, or one whose name lacks the prefix, leaves attr_ empty, so the port tests
// false.
UsdShade_Port::UsdShade_Port(const UsdAttribute& attr, const std::string& prefix) {
    if (attr && has_prefix(attr, prefix)) attr_ = attr;
}
bool UsdShade_Port::ConnectToSource(const UsdShadeOutput& source) const {
    return ConnectToSource(source.GetAttr().GetPath());
}

namespace {
template <class Port>
Port port(const UsdPrim& prim, const TfToken& name, const std::string& prefix) {
    UsdAttribute attr = prim.GetAttribute(TfToken(full_name(name, prefix)));
    return attr ? Port(attr) : Port();
}
template <class Port>
std::vector<Port> ports(const UsdPrim& prim, const std::string& prefix) {
    std::vector<Port> out;
    // Filters the prim's full attribute list, so ports come out in the order GetAttributes gives.
    for (const auto& attr : prim.GetAttributes())
        if (has_prefix(attr, prefix)) out.emplace_back(attr);
    return out;
}
}  // namespace

UsdShadeInput UsdShadeConnectableAPI::CreateInput(const TfToken& name, const SdfValueTypeName& type) const {
    return UsdShadeInput(prim_.CreateAttribute(TfToken(full_name(name, kInputs)), type, false));
}
UsdShadeInput UsdShadeConnectableAPI::GetInput(const TfToken& name) const { return port<UsdShadeInput>(prim_, name, kInputs); }
std::vector<UsdShadeInput> UsdShadeConnectableAPI::GetInputs() const { return ports<UsdShadeInput>(prim_, kInputs); }
UsdShadeOutput UsdShadeConnectableAPI::CreateOutput(const TfToken& name, const SdfValueTypeName& type) const {
    return UsdShadeOutput(prim_.CreateAttribute(TfToken(full_name(name, kOutputs)), type, false));
}
UsdShadeOutput UsdShadeConnectableAPI::GetOutput(const TfToken& name) const {
    return port<UsdShadeOutput>(prim_, name, kOutputs);
}
std::vector<UsdShadeOutput> UsdShadeConnectableAPI::GetOutputs() const { return ports<UsdShadeOutput>(prim_, kOutputs); }

bool UsdShadeShader::SetShaderId(const TfToken& id) const {
    // Declared non-custom and uniform: the id is one value, not something that changes over time.
    return prim_.CreateAttribute(TfToken("info:id"), SdfValueTypeNames::Token, false, SdfVariability::Uniform).Set(id);
}

// Tests false until "outputs:surface" exists on the prim; CreateSurfaceOutput makes it, typed as a
// token.
UsdShadeOutput UsdShadeMaterial::GetSurfaceOutput() const {
    return UsdShadeConnectableAPI(prim_).GetOutput(TfToken("surface"));
}
UsdShadeOutput UsdShadeMaterial::CreateSurfaceOutput() const {
    return UsdShadeConnectableAPI(prim_).CreateOutput(TfToken("surface"), SdfValueTypeNames::Token);
}

}  // namespace tovel::usd
