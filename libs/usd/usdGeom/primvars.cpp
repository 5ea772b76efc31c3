#include "libs/usd/usdGeom/primvars.hpp"

#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {

namespace {
const std::string kPrefix = "primvars:";
const std::string kIndicesSuffix = ":indices";

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

template <class T>
bool flatten_as(const VtValue& value, const VtArray<int>& indices, int element_size, VtValue* out) {
    if (!value.IsHolding<VtArray<T>>()) return false;
    const auto& source = value.UncheckedGet<VtArray<T>>();
    std::size_t n = std::size_t(element_size);
    // Every index must name a whole element of the values before anything
    // is allocated: the element size comes from the file too.
    for (int index : indices)
        if (index < 0 || std::size_t(index) * n + n > source.size()) return false;
    VtArray<T> result;
    result.reserve(indices.size() * n);
    for (int index : indices)
        for (std::size_t k = 0; k < n; ++k) result.push_back(source[std::size_t(index) * n + k]);
    *out = VtValue(std::move(result));
    return true;
}
}  // namespace

bool UsdGeomPrimvar::IsPrimvar(const UsdAttribute& attr) {
    const std::string& name = attr.GetPath().GetName();
    return name.rfind(kPrefix, 0) == 0 && name.size() > kPrefix.size() && !ends_with(name, kIndicesSuffix);
}

UsdGeomPrimvar::UsdGeomPrimvar(const UsdAttribute& attr) {
    if (IsPrimvar(attr)) attr_ = attr;
}

TfToken UsdGeomPrimvar::GetPrimvarName() const { return TfToken(GetName().GetString().substr(kPrefix.size())); }

TfToken UsdGeomPrimvar::GetInterpolation() const {
    TfToken interpolation;
    if (attr_.GetMetadata(SdfFieldKeys().Interpolation, &interpolation)) return interpolation;
    return TfToken("constant");
}

int UsdGeomPrimvar::GetElementSize() const {
    int size = 1;
    attr_.GetMetadata(SdfFieldKeys().ElementSize, &size);
    return size;
}

bool UsdGeomPrimvar::SetInterpolation(const TfToken& interpolation) const {
    return attr_.SetMetadata(SdfFieldKeys().Interpolation, interpolation);
}

UsdAttribute UsdGeomPrimvar::GetIndicesAttr() const {
    return attr_.GetPrim().GetAttribute(TfToken(GetName().GetString() + kIndicesSuffix));
}

bool UsdGeomPrimvar::GetIndices(VtArray<int>* indices, UsdTimeCode time) const {
    UsdAttribute attr = GetIndicesAttr();
    return attr && attr.Get(indices, time);
}

bool UsdGeomPrimvar::IsIndexed() const {
    VtArray<int> indices;
    return GetIndices(&indices);
}

bool UsdGeomPrimvar::ComputeFlattened(VtValue* value, UsdTimeCode time) const {
    VtValue raw;
    if (!attr_.Get(&raw, time)) return false;
    VtArray<int> indices;
    if (!GetIndices(&indices, time)) {
        *value = raw;
        return true;
    }
    int element_size = std::max(1, GetElementSize());
    bool done = false;
    SdfValueTypeName type = SdfValueTypeName::FindForValue(raw);
    if (!type || !type.IsArray()) return false;
    SdfVisitKind(type.GetKind(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        done = flatten_as<T>(raw, indices, element_size, value);
    });
    return done;
}

std::vector<UsdGeomPrimvar> UsdGeomPrimvarsAPI::GetPrimvars() const {
    std::vector<UsdGeomPrimvar> out;
    for (const auto& attr : prim_.GetAttributes())
        if (UsdGeomPrimvar::IsPrimvar(attr)) out.emplace_back(attr);
    return out;
}

std::vector<UsdGeomPrimvar> UsdGeomPrimvarsAPI::GetAuthoredPrimvars() const {
    std::vector<UsdGeomPrimvar> out;
    for (const auto& attr : prim_.GetAuthoredAttributes())
        if (UsdGeomPrimvar::IsPrimvar(attr)) out.emplace_back(attr);
    return out;
}

UsdGeomPrimvar UsdGeomPrimvarsAPI::GetPrimvar(const TfToken& name) const {
    std::string full = name.GetString().rfind(kPrefix, 0) == 0 ? name.GetString() : kPrefix + name.GetString();
    UsdAttribute attr = prim_.GetAttribute(TfToken(full));
    return attr ? UsdGeomPrimvar(attr) : UsdGeomPrimvar();
}

UsdGeomPrimvar UsdGeomPrimvarsAPI::FindPrimvarWithInheritance(const TfToken& name) const {
    UsdGeomPrimvar own = GetPrimvar(name);
    if (own && own.HasValue()) return own;
    for (UsdPrim p = prim_.GetParent(); p && !p.IsPseudoRoot(); p = p.GetParent()) {
        UsdGeomPrimvar inherited = UsdGeomPrimvarsAPI(p).GetPrimvar(name);
        if (inherited && inherited.HasValue() && inherited.GetInterpolation() == "constant") return inherited;
    }
    return own;
}

UsdGeomPrimvar UsdGeomPrimvarsAPI::CreatePrimvar(const TfToken& name, const SdfValueTypeName& typeName,
                                                 const TfToken& interpolation, int elementSize) const {
    std::string full = name.GetString().rfind(kPrefix, 0) == 0 ? name.GetString() : kPrefix + name.GetString();
    UsdAttribute attr = prim_.CreateAttribute(TfToken(full), typeName, false);
    if (!attr) return {};
    if (!interpolation.IsEmpty()) attr.SetMetadata(SdfFieldKeys().Interpolation, interpolation);
    if (elementSize > 0) attr.SetMetadata(SdfFieldKeys().ElementSize, elementSize);
    return UsdGeomPrimvar(attr);
}

}  // namespace tovel::usd
