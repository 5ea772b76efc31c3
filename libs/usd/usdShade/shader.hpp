#pragma once

// UsdShade inputs and outputs ("inputs:x" / "outputs:y" attributes and
// their connections), shaders, node graphs and the surface output of a
// material.

#include <vector>

#include "libs/usd/usdShade/material_binding_api.hpp"

namespace tovel::usd {

class UsdShadeOutput;

class UsdShadeInput {
public:
    UsdShadeInput() = default;
    explicit UsdShadeInput(const UsdAttribute& attr);
    explicit operator bool() const { return bool(attr_); }
    const UsdAttribute& GetAttr() const { return attr_; }
    TfToken GetBaseName() const;  // without "inputs:"
    SdfValueTypeName GetTypeName() const { return attr_.GetTypeName(); }
    bool Get(VtValue* value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Get(value, time); }
    template <class T>
    bool Get(T* value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Get(value, time); }
    bool Set(const VtValue& value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Set(value, time); }
    bool ConnectToSource(const SdfPath& sourcePath) const { return attr_.SetConnections({sourcePath}); }
    bool ConnectToSource(const UsdShadeOutput& source) const;
    bool DisconnectSource() const { return attr_.ClearConnections(); }
    bool HasConnectedSource() const { return attr_.HasAuthoredConnections(); }
    SdfPathVector GetRawConnectedSourcePaths() const {
        SdfPathVector out;
        attr_.GetConnections(&out);
        return out;
    }

private:
    UsdAttribute attr_;
};

class UsdShadeOutput {
public:
    UsdShadeOutput() = default;
    explicit UsdShadeOutput(const UsdAttribute& attr);
    explicit operator bool() const { return bool(attr_); }
    const UsdAttribute& GetAttr() const { return attr_; }
    TfToken GetBaseName() const;  // without "outputs:"
    bool ConnectToSource(const SdfPath& sourcePath) const { return attr_.SetConnections({sourcePath}); }
    bool ConnectToSource(const UsdShadeOutput& source) const { return ConnectToSource(source.GetAttr().GetPath()); }
    bool DisconnectSource() const { return attr_.ClearConnections(); }
    bool HasConnectedSource() const { return attr_.HasAuthoredConnections(); }
    SdfPathVector GetRawConnectedSourcePaths() const {
        SdfPathVector out;
        attr_.GetConnections(&out);
        return out;
    }

private:
    UsdAttribute attr_;
};

// Inputs and outputs of any connectable prim (shader, node graph, material).
class UsdShadeConnectableAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    UsdShadeInput CreateInput(const TfToken& name, const SdfValueTypeName& type) const;
    UsdShadeInput GetInput(const TfToken& name) const;
    std::vector<UsdShadeInput> GetInputs() const;
    UsdShadeOutput CreateOutput(const TfToken& name, const SdfValueTypeName& type) const;
    UsdShadeOutput GetOutput(const TfToken& name) const;
    std::vector<UsdShadeOutput> GetOutputs() const;
};

class UsdShadeShader : public UsdShadeConnectableAPI {
public:
    UsdShadeShader() = default;
    explicit UsdShadeShader(const UsdPrim& prim) : UsdShadeConnectableAPI(prim_is_a(prim, "Shader") ? prim : UsdPrim()) {}
    static UsdShadeShader Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdShadeShader(stage->DefinePrim(path, TfToken("Shader")));
    }
    UsdAttribute GetIdAttr() const { return attr("info:id"); }
    bool GetShaderId(TfToken* id) const { return GetIdAttr().Get(id); }
    bool SetShaderId(const TfToken& id) const;
};

class UsdShadeNodeGraph : public UsdShadeConnectableAPI {
public:
    UsdShadeNodeGraph() = default;
    explicit UsdShadeNodeGraph(const UsdPrim& prim)
        : UsdShadeConnectableAPI(prim_is_a(prim, "NodeGraph") ? prim : UsdPrim()) {}
    static UsdShadeNodeGraph Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdShadeNodeGraph(stage->DefinePrim(path, TfToken("NodeGraph")));
    }
};


}  // namespace tovel::usd
