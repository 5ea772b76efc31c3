#pragma once

// UsdShadeMaterial and UsdShadeMaterialBindingAPI: which material a prim is
// bound to, for a purpose ("" for all purposes, "full", "preview").

#include "libs/usd/usd/schema_base.hpp"

namespace tovel::usd {

class UsdShadeOutput;

class UsdShadeMaterial : public UsdSchemaBase {
public:
    UsdShadeMaterial() = default;
    explicit UsdShadeMaterial(const UsdPrim& prim) : UsdSchemaBase(prim_is_a(prim, "Material") ? prim : UsdPrim()) {}
    static UsdShadeMaterial Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdShadeMaterial(stage->DefinePrim(path, TfToken("Material")));
    }
    // "outputs:surface" (defined in shader.cpp, which includes UsdShadeOutput).
    UsdShadeOutput GetSurfaceOutput() const;
    UsdShadeOutput CreateSurfaceOutput() const;
};

class UsdShadeMaterialBindingAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    static const TfToken& AllPurpose();  // ""

    // The relationship holding the direct binding for `purpose`.
    UsdRelationship GetDirectBindingRel(const TfToken& purpose = AllPurpose()) const;
    bool Bind(const UsdShadeMaterial& material, const TfToken& strength = TfToken("weakerThanDescendants"),
              const TfToken& purpose = AllPurpose()) const;
    bool UnbindDirectBinding(const TfToken& purpose = AllPurpose()) const;
    // Removes every binding relationship the edit target's layer has on the prim.
    bool UnbindAllBindings() const;

    // The winning binding over the prim and its ancestors: the nearest
    // binding, unless an ancestor's binding is "strongerThanDescendants"
    // (then the topmost such one). On one prim, collection bindings whose
    // collection holds the prim come before the direct binding. Bindings
    // for `materialPurpose` are looked for first, all-purpose ones only when
    // there are none. Without `supportLegacyBindings`, only prims that apply
    // MaterialBindingAPI count.
    UsdShadeMaterial ComputeBoundMaterial(const TfToken& materialPurpose = AllPurpose(),
                                          UsdRelationship* bindingRel = nullptr,
                                          bool supportLegacyBindings = true) const;
};

}  // namespace tovel::usd
