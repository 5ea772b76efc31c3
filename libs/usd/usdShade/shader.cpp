#include "libs/usd/usdShade/shader.hpp"

namespace tovel::usd {

namespace {
const std::string kInputs = "inputs:";
const std::string kOutputs = "outputs:";

bool has_prefix(const UsdAttribute& attr, const std::string& prefix) {
    return attr.GetPath().GetName().rfind(prefix, 0) == 0;
}
std::string full_name(const TfToken& name, const std::string& prefix) {
    return name.GetString().rfind(prefix, 0) == 0 ? name.GetString() : prefix + name.GetString();
}
}  // namespace

UsdShadeInput::UsdShadeInput(const UsdAttribute& attr) {
    if (attr && has_prefix(attr, kInputs)) attr_ = attr;
}
TfToken UsdShadeInput::GetBaseName() const { return TfToken(attr_.GetPath().GetName().substr(kInputs.size())); }
bool UsdShadeInput::ConnectToSource(const UsdShadeOutput& source) const {
    return ConnectToSource(source.GetAttr().GetPath());
}

UsdShadeOutput::UsdShadeOutput(const UsdAttribute& attr) {
    if (attr && has_prefix(attr, kOutputs)) attr_ = attr;
}
TfToken UsdShadeOutput::GetBaseName() const { return TfToken(attr_.GetPath().GetName().substr(kOutputs.size())); }

UsdShadeInput UsdShadeConnectableAPI::CreateInput(const TfToken& name, const SdfValueTypeName& type) const {
    return UsdShadeInput(prim_.CreateAttribute(TfToken(full_name(name, kInputs)), type, false));
}
UsdShadeInput UsdShadeConnectableAPI::GetInput(const TfToken& name) const {
    UsdAttribute attr = prim_.GetAttribute(TfToken(full_name(name, kInputs)));
    return attr ? UsdShadeInput(attr) : UsdShadeInput();
}
std::vector<UsdShadeInput> UsdShadeConnectableAPI::GetInputs() const {
    std::vector<UsdShadeInput> out;
    for (const auto& attr : prim_.GetAttributes())
        if (has_prefix(attr, kInputs)) out.emplace_back(attr);
    return out;
}
UsdShadeOutput UsdShadeConnectableAPI::CreateOutput(const TfToken& name, const SdfValueTypeName& type) const {
    return UsdShadeOutput(prim_.CreateAttribute(TfToken(full_name(name, kOutputs)), type, false));
}
UsdShadeOutput UsdShadeConnectableAPI::GetOutput(const TfToken& name) const {
    UsdAttribute attr = prim_.GetAttribute(TfToken(full_name(name, kOutputs)));
    return attr ? UsdShadeOutput(attr) : UsdShadeOutput();
}
std::vector<UsdShadeOutput> UsdShadeConnectableAPI::GetOutputs() const {
    std::vector<UsdShadeOutput> out;
    for (const auto& attr : prim_.GetAttributes())
        if (has_prefix(attr, kOutputs)) out.emplace_back(attr);
    return out;
}

bool UsdShadeShader::SetShaderId(const TfToken& id) const {
    return prim_.CreateAttribute(TfToken("info:id"), SdfValueTypeNames::Token, false, SdfVariability::Uniform).Set(id);
}

UsdShadeOutput UsdShadeMaterial::GetSurfaceOutput() const {
    return UsdShadeConnectableAPI(prim_).GetOutput(TfToken("surface"));
}
UsdShadeOutput UsdShadeMaterial::CreateSurfaceOutput() const {
    return UsdShadeConnectableAPI(prim_).CreateOutput(TfToken("surface"), SdfValueTypeNames::Token);
}

}  // namespace tovel::usd
