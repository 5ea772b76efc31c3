#pragma once

// UsdShadeMaterial and UsdShadeMaterialBindingAPI: which material a prim is
// bound to, for a purpose ("" for all purposes, "full", "preview").

#include "libs/usd/usd/schema_base.hpp"

#include <string_view>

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

    // What the bindings authored on the prim (of any purpose) read beyond
    // the prim and its ancestors when they are resolved: the paths they bind
    // (a material only while one stands there), and the prims holding the
    // collections the collection bindings use and those these include, as
    // far as resolution follows them.
    struct BindingReads {
        SdfPathVector bound;
        SdfPathVector collection_holders;
    };
    BindingReads GetBindingReads() const;
    // Whether a property of this name is a binding (of some purpose, or a
    // collection's).
    static bool IsBindingName(std::string_view name);
};

}  // namespace tovel::usd
