#pragma once

// The corpus' stage dump ("usddump-1") written from our stage, for
// comparison with the reference's JSON of the same stage.

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "libs/usd/tf/unicode.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/stage.hpp"
#include "libs/usd/usdGeom/mesh.hpp"
#include "libs/usd/usdGeom/primvars.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"
#include "libs/usd/usdSkel/skel.hpp"

namespace tovel::usd::test {

using json = nlohmann::json;

template <class T>
struct MatrixSize : std::integral_constant<std::size_t, 0> {};
template <class T, std::size_t N>
struct MatrixSize<GfMatrix<T, N>> : std::integral_constant<std::size_t, N> {};

class UsdDump {
public:
    UsdDump(UsdStageRefPtr stage, std::string case_dir) : stage_(std::move(stage)), case_dir_(std::move(case_dir)) {}

    std::string Placeholder(std::string text) const {
        for (std::size_t at = text.find(case_dir_); at != std::string::npos; at = text.find(case_dir_, at))
            text.replace(at, case_dir_.size(), "<CASE_DIR>");
        return text;
    }

    // A byte that is not valid UTF-8 becomes the text "\xHH" with upper-case
    // hex digits ("\xEC"), as the reference's dump writes it; JSON text holds
    // only valid UTF-8.
    static std::string Text(std::string_view text) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t code_point = 0;
            std::size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : TfUtf8Decode(text, i, code_point);
            if (length == 0) {
                static const char* digits = "0123456789ABCDEF";
                unsigned char byte = static_cast<unsigned char>(text[i]);
                out += "\\x";
                out += digits[byte >> 4];
                out += digits[byte & 15];
                continue;
            }
            out.append(text.substr(i, length));
            i += length - 1;
        }
        return out;
    }

    static json Number(double v) {
        if (std::isnan(v)) return "nan";
        if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
        return v == 0 ? 0.0 : v;
    }

    // One element of a value; `numbers` gets its components when numeric.
    template <class T>
    json Element(const T& v, std::vector<double>* numbers) const {
        if constexpr (std::is_same_v<T, bool>) return v;
        else if constexpr (std::is_integral_v<T>) {
            if (numbers) numbers->push_back(double(v));
            return v;
        } else if constexpr (std::is_same_v<T, GfHalf>) {
            if (numbers) numbers->push_back(float(v));
            return Number(float(v));
        } else if constexpr (std::is_floating_point_v<T>) {
            if (numbers) numbers->push_back(double(v));
            return Number(double(v));
        } else if constexpr (std::is_same_v<T, SdfTimeCode>) {
            if (numbers) numbers->push_back(v.time);
            return Number(v.time);
        } else if constexpr (std::is_same_v<T, std::string>) return Text(v);
        else if constexpr (std::is_same_v<T, TfToken>) return Text(v.GetString());
        else if constexpr (std::is_same_v<T, SdfAssetPath>) {
            json out;
            out["asset"] = Text(v.GetAssetPath());
            out["resolved"] = v.GetResolvedPath().empty() ? json(nullptr) : json(Text(Placeholder(v.GetResolvedPath())));
            return out;
        } else if constexpr (requires { T::dimension; } && MatrixSize<T>::value == 0) {
            json out = json::array();
            for (std::size_t i = 0; i < T::dimension; ++i) out.push_back(Element(v[i], numbers));
            return out;
        } else if constexpr (requires { v.GetImaginary(); }) {
            json out = json::array({Element(v.GetReal(), numbers)});
            for (int i = 0; i < 3; ++i) out.push_back(Element(v.GetImaginary()[i], numbers));
            return out;
        } else if constexpr (MatrixSize<T>::value > 0) {
            json out = json::array();
            constexpr std::size_t n = MatrixSize<T>::value;
            for (std::size_t r = 0; r < n; ++r) {
                json row = json::array();
                for (std::size_t c = 0; c < n; ++c) row.push_back(Element(v[r][c], numbers));
                out.push_back(row);
            }
            return out;
        } else {
            return json({{"unhandledType", "unknown"}, {"text", ""}});
        }
    }

    json Value(const VtValue& value) const {
        SdfValueTypeName type = SdfValueTypeName::FindForValue(value);
        if (!type) return json({{"unhandledType", value.GetTypeName()}, {"text", Text(TfStringify(value))}});
        json out;
        SdfVisitKind(type.GetKind(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            if (!type.IsArray()) {
                out = Element(value.UncheckedGet<T>(), nullptr);
                return;
            }
            const auto& array = value.UncheckedGet<VtArray<T>>();
            if (array.size() <= 16 || std::is_same_v<T, bool>) {
                out = json::array();
                for (const auto& e : array) out.push_back(Element(e, nullptr));
                return;
            }
            out["count"] = array.size();
            out["first"] = json::array();
            out["last"] = json::array();
            for (std::size_t i = 0; i < 4; ++i) out["first"].push_back(Element(array[i], nullptr));
            for (std::size_t i = array.size() - 4; i < array.size(); ++i) out["last"].push_back(Element(array[i], nullptr));
            std::vector<double> mins, maxs, sums, numbers;
            for (const auto& e : array) {
                numbers.clear();
                Element(e, &numbers);
                if (numbers.empty()) return;
                if (mins.empty()) mins = maxs = numbers, sums.assign(numbers.size(), 0.0);
                for (std::size_t k = 0; k < numbers.size(); ++k) {
                    mins[k] = std::min(mins[k], numbers[k]);
                    maxs[k] = std::max(maxs[k], numbers[k]);
                    sums[k] += numbers[k];
                }
            }
            // Summaries take the element's shape.
            auto shaped = [&](const std::vector<double>& v) -> json {
                if (v.size() == 1) return Number(v[0]);
                json list = json::array();
                for (double d : v) list.push_back(Number(d));
                return list;
            };
            out["min"] = shaped(mins);
            out["max"] = shaped(maxs);
            out["sum"] = shaped(sums);
        });
        return out;
    }

    json Matrix(const GfMatrix4d& m) const { return Element(m, nullptr); }

    json Attribute(const UsdAttribute& attr) const {
        json a;
        a["name"] = attr.GetPath().GetName();
        a["typeName"] = attr.GetTypeName().GetAsString();
        a["variability"] = attr.GetVariability() == SdfVariability::Uniform ? "uniform" : "varying";
        a["custom"] = attr.IsCustom();
        a["authored"] = attr.IsAuthored();
        VtValue v;
        a["default"] = attr.Get(&v) ? Value(v) : json(nullptr);
        static const char* sources[] = {"none", "fallback", "default", "timeSamples", "valueClips"};
        a["defaultSource"] = sources[int(attr.GetResolveInfo().GetSource())];
        std::vector<double> times;
        attr.GetTimeSamples(&times);
        a["numTimeSamples"] = times.size();
        if (!times.empty()) {
            VtValue first, last;
            bool has_first = attr.Get(&first, times.front());
            bool has_last = attr.Get(&last, times.back());
            a["timeSamples"] = {{"firstTime", Number(times.front())},
                                {"firstValue", has_first ? Value(first) : json(nullptr)},
                                {"lastTime", Number(times.back())},
                                {"lastValue", has_last ? Value(last) : json(nullptr)}};
        }
        SdfPathVector connections;
        attr.GetConnections(&connections);
        if (!connections.empty()) {
            a["connections"] = json::array();
            for (const auto& p : connections) a["connections"].push_back(p.GetString());
        }
        return a;
    }

    json Binding(const UsdPrim& prim, bool legacy, bool* any) const {
        json out;
        UsdShadeMaterialBindingAPI api(prim);
        for (const char* purpose : {"allPurpose", "full", "preview"}) {
            UsdRelationship rel;
            TfToken p(std::string(purpose) == "allPurpose" ? "" : purpose);
            UsdShadeMaterial material = api.ComputeBoundMaterial(p, &rel, legacy);
            if (material) *any = true;
            out[purpose] = {{"material", material ? json(material.GetPath().GetString()) : json(nullptr)},
                            {"bindingRel", material ? json(rel.GetPath().GetString()) : json(nullptr)}};
        }
        return out;
    }

    json Prim(const UsdPrim& prim) const {
        json r;
        r["path"] = prim.GetPath().GetString();
        r["typeName"] = Text(prim.GetTypeName().GetString());
        r["specifier"] = SdfSpecifierText(prim.GetSpecifier());
        r["active"] = prim.IsActive();
        r["loaded"] = prim.IsLoaded();
        r["instanceable"] = prim.IsInstanceable();
        r["isInstance"] = prim.IsInstance();
        r["isInstanceProxy"] = prim.IsInstanceProxy();
        r["hasAuthoredPayloads"] = prim.HasAuthoredPayloads();
        TfToken kind;
        UsdModelAPI(prim).GetKind(&kind);
        r["kind"] = Text(kind.GetString());
        r["appliedSchemas"] = json::array();
        for (const auto& s : prim.GetAppliedSchemas()) r["appliedSchemas"].push_back(Text(s.GetString()));
        r["variantSets"] = json::object();
        for (const auto& set : prim.GetVariantSetNames())
            r["variantSets"][set] = {{"selection", prim.GetVariantSelection(set)}, {"variants", prim.GetVariantNames(set)}};
        r["attributes"] = json::array();
        for (const auto& attr : prim.GetAttributes()) r["attributes"].push_back(Attribute(attr));
        r["relationships"] = json::array();
        for (const auto& rel : prim.GetRelationships()) {
            SdfPathVector targets;
            rel.GetTargets(&targets);
            json t = json::array();
            for (const auto& p : targets) t.push_back(p.GetString());
            r["relationships"].push_back(
                {{"name", rel.GetPath().GetName()}, {"custom", rel.IsCustom()}, {"authored", rel.IsAuthored()}, {"targets", t}});
        }
        if (UsdGeomImageable imageable{prim}) {
            r["computedVisibility"] = imageable.ComputeVisibility().GetString();
            r["computedPurpose"] = imageable.ComputePurpose().GetString();
            json primvars = json::array();
            for (const auto& pv : UsdGeomPrimvarsAPI(prim).GetPrimvars()) {
                json j;
                j["name"] = pv.GetPrimvarName().GetString();
                j["typeName"] = pv.GetTypeName().GetAsString();
                j["interpolation"] = Text(pv.GetInterpolation().GetString());
                j["elementSize"] = pv.GetElementSize();
                j["indexed"] = pv.IsIndexed();
                j["hasValue"] = pv.HasValue();
                VtValue flat;
                if (pv.ComputeFlattened(&flat)) {
                    j["flattenedCount"] = flat.IsArrayValued() ? flat.GetArraySize() : 1;
                    j["flattened"] = Value(flat);
                } else {
                    j["flattenedCount"] = nullptr;
                }
                primvars.push_back(j);
            }
            if (!primvars.empty()) r["primvars"] = primvars;
            json subsets = json::array();
            for (const auto& subset : UsdGeomSubset::GetAllGeomSubsets(imageable)) {
                TfToken element, family;
                subset.GetElementTypeAttr().Get(&element);
                subset.GetFamilyNameAttr().Get(&family);
                VtArray<int> indices;
                subset.GetIndicesAttr().Get(&indices);
                subsets.push_back({{"path", subset.GetPath().GetString()}, {"elementType", element.GetString()},
                                   {"familyName", Text(family.GetString())}, {"indexCount", indices.size()}});
            }
            if (!subsets.empty()) r["geomSubsets"] = subsets;
        }
        if (UsdGeomXformable xformable{prim}) {
            UsdGeomXformCache cache;
            bool reset = false;
            r["localTransform"] = Matrix(cache.GetLocalTransformation(prim, &reset));
            r["resetsXformStack"] = reset;
            r["localToWorld"] = Matrix(cache.GetLocalToWorldTransform(prim));
        }
        if (UsdGeomMesh mesh{prim}) {
            VtArray<GfVec3f> points;
            VtArray<int> counts, indices;
            mesh.GetPointsAttr().Get(&points);
            mesh.GetFaceVertexCountsAttr().Get(&counts);
            mesh.GetFaceVertexIndicesAttr().Get(&indices);
            long long sum = 0;
            for (int c : counts) sum += c;
            r["mesh"] = {{"pointCount", points.size()}, {"faceCount", counts.size()}, {"faceVertexCountSum", sum},
                         {"faceVertexIndexCount", indices.size()}};
        }
        bool any = false;
        json bound = Binding(prim, true, &any);
        json strict = Binding(prim, false, &any);
        if (any || UsdGeomGprim(prim) || UsdGeomSubset(prim)) {
            r["boundMaterial"] = bound;
            r["boundMaterialStrict"] = strict;
        }
        return r;
    }

    json Transforms(bool ok, const VtArray<GfMatrix4d>& xforms) const {
        return ok ? Value(VtValue(xforms)) : json(nullptr);
    }

    json SkelBinding(const UsdSkelCache& cache, const UsdSkelBinding& binding) const {
        json b;
        UsdSkelSkeletonQuery query = cache.GetSkelQuery(binding.GetSkeleton());
        b["skeleton"] = binding.GetSkeleton().GetPath().GetString();
        b["skelQueryValid"] = query.IsValid();
        b["jointCount"] = query.GetJointOrder().size();
        const UsdSkelAnimQuery& anim = query.GetAnimQuery();
        b["animationSource"] = anim ? json(anim.GetPrim().GetPath().GetString()) : json(nullptr);
        VtArray<GfMatrix4d> xforms;
        b["jointLocalTransformsDefault"] = Transforms(query.ComputeJointLocalTransforms(&xforms), xforms);
        b["jointSkelTransformsDefault"] = Transforms(query.ComputeJointSkelTransforms(&xforms), xforms);
        b["jointLocalTransformsRest"] = Transforms(query.ComputeJointLocalTransforms(&xforms, UsdTimeCode::Default(), true), xforms);
        std::vector<double> times;
        if (anim) anim.GetJointTransformTimeSamples(&times);
        b["animJointTransformTimeSampleCount"] = times.size();
        if (!times.empty()) {
            b["animFirstTime"] = Number(times.front());
            b["animLastTime"] = Number(times.back());
            b["jointLocalTransformsFirstTime"] = Transforms(query.ComputeJointLocalTransforms(&xforms, times.front()), xforms);
            b["jointLocalTransformsLastTime"] = Transforms(query.ComputeJointLocalTransforms(&xforms, times.back()), xforms);
        }
        b["skinningTargets"] = json::array();
        for (const auto& target : binding.GetSkinningTargets())
            b["skinningTargets"].push_back({{"prim", target.GetPrim().GetPath().GetString()},
                                            {"hasJointInfluences", target.HasJointInfluences()},
                                            {"hasBlendShapes", target.HasBlendShapes()},
                                            {"numInfluencesPerComponent", target.GetNumInfluencesPerComponent()},
                                            {"isRigidlyDeformed", target.IsRigidlyDeformed()},
                                            {"skinningMethod", target.GetSkinningMethod().GetString()}});
        return b;
    }

    json Stage(const std::string& root_file) const {
        json d;
        d["format"] = "usddump-1";
        d["rootFile"] = root_file;
        d["openSucceeded"] = true;
        json s;
        TfToken default_prim = stage_->GetRootLayer()->GetDefaultPrim();
        s["defaultPrimAuthored"] = Text(default_prim.GetString());
        UsdPrim dp = stage_->GetDefaultPrim();
        s["defaultPrim"] = dp ? json(dp.GetPath().GetString()) : json(nullptr);
        s["upAxis"] = UsdGeomGetStageUpAxis(stage_).GetString();
        s["metersPerUnit"] = UsdGeomGetStageMetersPerUnit(stage_);
        s["startTimeCode"] = stage_->GetStartTimeCode();
        s["endTimeCode"] = stage_->GetEndTimeCode();
        s["hasAuthoredTimeCodeRange"] = stage_->HasAuthoredTimeCodeRange();
        s["timeCodesPerSecond"] = stage_->GetTimeCodesPerSecond();
        s["framesPerSecond"] = stage_->GetFramesPerSecond();
        s["rootLayerStack"] = json::array();
        for (const auto& layer : stage_->GetLayerStack(false)) s["rootLayerStack"].push_back(Placeholder(layer->GetIdentifier()));
        s["usedLayers"] = json::array();
        std::vector<std::string> used;
        for (const auto& layer : stage_->GetUsedLayers())
            if (!layer->IsAnonymous()) used.push_back(Placeholder(layer->GetIdentifier()));
        std::sort(used.begin(), used.end());
        s["usedLayers"] = used;
        s["compositionErrors"] = json::array();
        for (const auto& e : stage_->GetCompositionErrors()) s["compositionErrors"].push_back(PcpErrorTypeName(e->errorType));
        s["prototypeCount"] = stage_->GetPrototypes().size();
        d["stage"] = s;
        d["prims"] = json::array();
        for (const auto& prim : stage_->Traverse()) d["prims"].push_back(Prim(prim));
        d["traversalWithInstanceProxies"] = json::array();
        d["instanceProxyPrims"] = json::array();
        for (const auto& prim : stage_->Traverse(UsdTraverseInstanceProxies())) {
            d["traversalWithInstanceProxies"].push_back(prim.GetPath().GetString());
            if (!prim.IsInstanceProxy()) continue;
            json record = Prim(prim);
            if (d["instanceProxyPrims"].size() >= 200) {
                json compact;
                for (const char* key : {"path", "typeName", "specifier", "isInstance", "isInstanceProxy", "localToWorld",
                                        "mesh", "boundMaterial", "computedVisibility", "computedPurpose"})
                    if (record.contains(key)) compact[key] = record[key];
                compact["compact"] = true;
                record = compact;
            }
            d["instanceProxyPrims"].push_back(record);
        }
        d["allPrims"] = json::array();
        for (const auto& prim : stage_->TraverseAll())
            d["allPrims"].push_back({{"path", prim.GetPath().GetString()}, {"typeName", Text(prim.GetTypeName().GetString())},
                                     {"specifier", SdfSpecifierText(prim.GetSpecifier())}, {"active", prim.IsActive()},
                                     {"defined", prim.IsDefined()}, {"abstract", prim.IsAbstract()},
                                     {"loaded", prim.IsLoaded()}, {"hasDefiningSpecifier", prim.HasDefiningSpecifier()}});
        d["skel"] = json::array();
        for (const auto& prim : stage_->Traverse(UsdTraverseInstanceProxies())) {
            UsdSkelRoot root(prim);
            if (!root) continue;
            UsdSkelCache cache;
            cache.Populate(root);
            std::vector<UsdSkelBinding> bindings;
            cache.ComputeSkelBindings(root, &bindings);
            json list = json::array();
            for (const auto& binding : bindings) list.push_back(SkelBinding(cache, binding));
            d["skel"].push_back({{"skelRoot", prim.GetPath().GetString()}, {"bindings", list}});
        }
        d["openErrors"] = json::array();
        d["queryErrors"] = json::array();
        return d;
    }

private:
    UsdStageRefPtr stage_;
    std::string case_dir_;
};

// Differences between the reference's dump and ours, as "path: what" lines:
// same keys, lists in order, numbers within 1e-6 relative (1e-9 absolute).
inline void json_diff(const json& want, const json& got, const std::string& at, std::vector<std::string>& out,
                      std::size_t limit = 12) {
    if (out.size() >= limit) return;
    if (want.is_number() && got.is_number()) {
        double a = want.get<double>(), b = got.get<double>();
        if (std::fabs(a - b) > std::max(1e-9, 1e-6 * std::max(std::fabs(a), std::fabs(b))))
            out.push_back(at + ": " + want.dump() + " != " + got.dump());
        return;
    }
    if (want.type() != got.type()) {
        out.push_back(at + ": " + want.dump().substr(0, 120) + " != " + got.dump().substr(0, 120));
        return;
    }
    if (want.is_object()) {
        for (const auto& [k, v] : want.items()) {
            if (!got.contains(k)) out.push_back(at + "." + k + ": missing");
            else json_diff(v, got[k], at + "." + k, out, limit);
        }
        for (const auto& [k, v] : got.items())
            if (!want.contains(k)) out.push_back(at + "." + k + ": unexpected");
        return;
    }
    if (want.is_array()) {
        if (want.size() != got.size()) {
            out.push_back(at + ": " + std::to_string(want.size()) + " items != " + std::to_string(got.size()));
            return;
        }
        for (std::size_t i = 0; i < want.size(); ++i) json_diff(want[i], got[i], at + "[" + std::to_string(i) + "]", out, limit);
        return;
    }
    if (want != got) out.push_back(at + ": " + want.dump().substr(0, 120) + " != " + got.dump().substr(0, 120));
}

}  // namespace tovel::usd::test
