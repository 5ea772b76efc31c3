/*
 * Wraps namespaced attributes as ports and gives prims the calls that find or create them. Inputs
 * and outputs share a base that holds the attribute and forwards connection calls to it, while the
 * schema classes hold a prim and hand out ports by name. The kind is checked on construction: a
 * wrong prefix or prim type leaves the wrapper empty, so test a port before using it.
 */
#pragma once

// UsdShade inputs and outputs ("inputs:x" / "outputs:y" attributes and
// their connections), shaders, node graphs and the surface output of a
// material.

#include <vector>

#include "libs/usd/usdShade/material_binding_api.hpp"

namespace tovel::usd {

// Declared early because UsdShade_Port takes an output as a connection source, while
// UsdShadeOutput itself needs UsdShade_Port complete as its base. The overload that uses it is
// therefore defined out of line.
class UsdShadeOutput;

// What inputs and outputs share: an attribute and its connections.
class UsdShade_Port {
public:
    explicit operator bool() const { return bool(attr_); }
    const UsdAttribute& GetAttr() const { return attr_; }
    SdfValueTypeName GetTypeName() const { return attr_.GetTypeName(); }
    // Sets a list of exactly one path, so a new source replaces earlier ones instead of joining
    // them.
    bool ConnectToSource(const SdfPath& sourcePath) const { return attr_.SetConnections({sourcePath}); }
    bool ConnectToSource(const UsdShadeOutput& source) const;
    bool DisconnectSource() const { return attr_.ClearConnections(); }
    bool HasConnectedSource() const { return attr_.HasAuthoredConnections(); }
    SdfPathVector GetRawConnectedSourcePaths() const {
        SdfPathVector out;
        attr_.GetConnections(&out);
        return out;
    }

protected:
    UsdShade_Port() = default;
    // `attr` when its name starts with `prefix`, else nothing.
    UsdShade_Port(const UsdAttribute& attr, const std::string& prefix);
    // Needs a port that tests true: the constructor has then checked the prefix, and cutting its
    // length is exact. "inputs:file" less the 7 characters of "inputs:" gives "file".
    TfToken base_name(const std::string& prefix) const { return TfToken(attr_.GetPath().GetName().substr(prefix.size())); }
    UsdAttribute attr_;
};

class UsdShadeInput : public UsdShade_Port {
public:
    UsdShadeInput() = default;
    explicit UsdShadeInput(const UsdAttribute& attr) : UsdShade_Port(attr, "inputs:") {}
    TfToken GetBaseName() const { return base_name("inputs:"); }  // without "inputs:"
    bool Get(VtValue* value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Get(value, time); }
    // A VtValue pointer picks the overload above, since a non-template wins over an equally good
    // template; other pointer types come here.
    template <class T>
    bool Get(T* value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Get(value, time); }
    bool Set(const VtValue& value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Set(value, time); }
};

class UsdShadeOutput : public UsdShade_Port {
public:
    UsdShadeOutput() = default;
    explicit UsdShadeOutput(const UsdAttribute& attr) : UsdShade_Port(attr, "outputs:") {}
    TfToken GetBaseName() const { return base_name("outputs:"); }  // without "outputs:"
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
    // A prim of another type is swapped for an empty one, and Define passes through the same
    // check.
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
