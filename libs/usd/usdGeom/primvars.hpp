#pragma once

// UsdGeomPrimvar: an attribute in the "primvars:" namespace with an
// interpolation, an element size and optionally an index array;
// UsdGeomPrimvarsAPI lists a prim's primvars.

#include <vector>

#include "libs/usd/usd/schema_base.hpp"

namespace tovel::usd {

class UsdGeomPrimvar {
public:
    UsdGeomPrimvar() = default;
    explicit UsdGeomPrimvar(const UsdAttribute& attr);
    explicit operator bool() const { return bool(attr_); }
    static bool IsPrimvar(const UsdAttribute& attr);

    const UsdAttribute& GetAttr() const { return attr_; }
    TfToken GetName() const { return attr_.GetPath().GetNameToken(); }
    TfToken GetPrimvarName() const;  // without "primvars:"
    SdfValueTypeName GetTypeName() const { return attr_.GetTypeName(); }
    TfToken GetInterpolation() const;  // "constant" unless authored
    int GetElementSize() const;        // 1 unless authored
    bool SetInterpolation(const TfToken& interpolation) const;
    UsdAttribute GetIndicesAttr() const;
    bool IsIndexed() const;
    bool GetIndices(VtArray<int>* indices, UsdTimeCode time = UsdTimeCode::Default()) const;
    bool HasValue() const { return attr_.HasValue(); }
    bool Get(VtValue* value, UsdTimeCode time = UsdTimeCode::Default()) const { return attr_.Get(value, time); }
    // The value with the indices applied (each index picks an element of
    // elementSize values); false when there is no value or an index is out of range.
    bool ComputeFlattened(VtValue* value, UsdTimeCode time = UsdTimeCode::Default()) const;

private:
    UsdAttribute attr_;
};

class UsdGeomPrimvarsAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    // Every primvar of the prim (authored or defined by its schema), by name.
    std::vector<UsdGeomPrimvar> GetPrimvars() const;
    std::vector<UsdGeomPrimvar> GetAuthoredPrimvars() const;
    UsdGeomPrimvar GetPrimvar(const TfToken& name) const;
    // The primvar on this prim, else the nearest constant-interpolation one
    // on an ancestor (primvars inherit down namespace only when constant).
    UsdGeomPrimvar FindPrimvarWithInheritance(const TfToken& name) const;
    bool HasPrimvar(const TfToken& name) const { return bool(GetPrimvar(name)); }
    UsdGeomPrimvar CreatePrimvar(const TfToken& name, const SdfValueTypeName& typeName,
                                 const TfToken& interpolation = TfToken(), int elementSize = -1) const;
};

}  // namespace tovel::usd
