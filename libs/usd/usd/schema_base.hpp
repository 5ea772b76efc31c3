#pragma once

// UsdSchemaBase: the base of the schema classes, thin views of one prim
// that read (and author) the properties their schema defines.

#include "libs/usd/schema/schema_registry.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {

class UsdSchemaBase {
public:
    UsdSchemaBase() = default;
    explicit UsdSchemaBase(const UsdPrim& prim) : prim_(prim) {}
    const UsdPrim& GetPrim() const { return prim_; }
    const SdfPath& GetPath() const { return prim_.GetPath(); }
    explicit operator bool() const { return bool(prim_); }

protected:
    // Whether `prim`'s type is `schema` or derives from it. Only a concrete
    // type gives a prim a schema: a prim typed with an abstract schema's name
    // ("PointBased", "Imageable") is no Imageable, as it has no definition.
    static bool prim_is_a(const UsdPrim& prim, const char* schema) {
        if (!prim) return false;
        const TfToken& type = prim.GetTypeName();
        return UsdSchemaRegistry::IsConcrete(type) && UsdSchemaRegistry::GetInstance().IsA(type, TfToken(schema));
    }
    UsdAttribute attr(const char* name) const { return prim_.GetAttribute(TfToken(name)); }
    UsdPrim prim_;
};

// UsdModelAPI: the model kind of a prim.
class UsdModelAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    bool GetKind(TfToken* kind) const { return prim_.GetMetadata(TfToken("kind"), kind); }
    bool SetKind(const TfToken& kind) const { return prim_.SetKind(kind); }
};

}  // namespace tovel::usd
