/*
 * Gives callers small, copyable handles through which they read and author a composed stage.
 * UsdObject holds a weak stage pointer and a path, and the prim and property classes derived from
 * it add methods but no fields, so one handle turns into another by passing the same two values
 * on. Reads ask the stage for the composed data at the prim path; writes go to the stage's edit
 * target and leave the handle itself unchanged, which is why authoring methods are const. The arc
 * and variant editors at the end keep a UsdPrim by value and work through it.
 */
#pragma once

// Handles to composed objects of a stage: UsdPrim, UsdAttribute,
// UsdRelationship. A handle names its object by path and finds it on the
// stage at every use, so it stays right across recomposition; it is invalid
// (false) when nothing is at its path. Using a handle whose stage is gone
// throws std::runtime_error.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/usd/pcp/prim_index.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/usd/prim_flags.hpp"
#include "libs/usd/usd/time_code.hpp"

namespace tovel::usd {

// Declared ahead because UsdObject and UsdPrim name these as return types before their
// definitions. A declaration may return an incomplete type, but a body that builds one has to come
// after the class is complete.
class UsdStage;
class UsdPrim;
class UsdAttribute;
class UsdRelationship;
class UsdProperty;
struct Usd_PrimData;
using UsdStageRefPtr = std::shared_ptr<UsdStage>;
using UsdStagePtr = std::shared_ptr<UsdStage>;
using UsdStageWeakPtr = std::weak_ptr<UsdStage>;

// The order properties are listed in: case-insensitive, numbers by value.
bool Usd_DictionaryLess(const TfToken& a, const TfToken& b);

// UsdPrim hands these editors out while they in turn store a UsdPrim, so they can only be defined
// below it.
class UsdReferences;
class UsdPayloads;
class UsdInherits;
class UsdSpecializes;
class UsdVariantSets;
class UsdVariantSet;

// Nothing here is virtual. Derived classes redeclare IsValid and operator bool, so the static type
// of the handle picks the test: a UsdAttribute handle on a relationship's path is false as an
// attribute but true when seen as a UsdObject.
class UsdObject {
public:
    // An empty path with no stage, which lookups such as GetParent return when they have no
    // result. Testing it gives false and does not throw.
    UsdObject() = default;
    // Stores the pair without asking the stage, so a handle can be made for a path where nothing
    // exists yet.
    UsdObject(UsdStageWeakPtr stage, SdfPath path) : stage_(std::move(stage)), path_(std::move(path)) {}

    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    const SdfPath& GetPath() const { return path_; }
    // Refers to a per-thread token that the next GetName on the same thread overwrites, whichever
    // handle it is called on. Copy the token to keep it or to compare two names.
    const TfToken& GetName() const { return name_token(); }
    UsdStageRefPtr GetStage() const { return stage_.lock(); }
    UsdPrim GetPrim() const;
    // When owner_before fails both ways the weak pointers share one owner, a test that needs no
    // lock and still holds after the stage is gone. Neither the class of the handle nor whether
    // anything exists at the path takes part.
    bool operator==(const UsdObject& o) const { return path_ == o.path_ && !stage_.owner_before(o.stage_) && !o.stage_.owner_before(stage_); }

    // Composed metadata: the strongest opinion; dictionaries merge by key.
    bool GetMetadata(const TfToken& key, VtValue* value) const;
    // Composes into a temporary first, so `*value` keeps what the caller put there when the field
    // is absent or holds another type. A double asked for as a float fails rather than converting.
    template <class T>
    bool GetMetadata(const TfToken& key, T* value) const {
        VtValue v;
        if (!GetMetadata(key, &v) || !v.IsHolding<T>()) return false;
        *value = v.UncheckedGet<T>();
        return true;
    }
    bool HasAuthoredMetadata(const TfToken& key) const;
    bool SetMetadata(const TfToken& key, const VtValue& value) const;
    bool ClearMetadata(const TfToken& key) const;
    VtDictionary GetCustomData() const;
    VtDictionary GetAllAuthoredMetadata() const;
    std::string GetDocumentation() const;

protected:
    UsdStage& stage() const;  // throws when the stage is gone
    const TfToken& name_token() const;
    // Weak, so a handle does not keep its stage alive: someone must hold the shared pointer for as
    // long as handles are used.
    UsdStageWeakPtr stage_;
    SdfPath path_;
};

class UsdPrim : public UsdObject {
public:
    using UsdObject::UsdObject;

    bool IsValid() const;
    // Redeclared together with IsValid, because the inherited operator would call the IsValid of
    // UsdObject and apply the looser rule. The property classes below do the same.
    explicit operator bool() const { return IsValid(); }

    const TfToken& GetTypeName() const;
    SdfSpecifier GetSpecifier() const;
    // Answers from the path alone, so it needs no stage and does not throw.
    bool IsPseudoRoot() const { return path_.IsAbsoluteRootPath(); }
    bool IsActive() const;
    bool IsLoaded() const;
    bool IsDefined() const;
    bool IsAbstract() const;
    bool HasDefiningSpecifier() const;
    bool IsModel() const;
    bool IsGroup() const;
    bool IsInstance() const;
    // True when the path is seen through an instance: the stage answers with the prototype's data
    // while the handle keeps its own path.
    bool IsInstanceProxy() const;
    bool IsPrototype() const;
    bool IsInPrototype() const;
    // Whether `path` names a prototype or a prim in one (under the
    // pseudo-root's /__Prototype_N children), without a stage to ask.
    static bool IsPathInPrototype(const SdfPath& path);
    bool IsInstanceable() const;
    bool HasAuthoredInstanceable() const;
    UsdPrim GetPrototype() const;
    // The instances of this prototype: on the stage, then inside other
    // prototypes (at their prototype paths), each by path.
    std::vector<UsdPrim> GetInstances() const;
    // Read from a flag kept with the composed prim, while the three tests after it walk the prim's
    // specs at each call.
    bool HasAuthoredPayloads() const;
    bool HasAuthoredReferences() const;
    bool HasAuthoredInherits() const;
    bool HasAuthoredSpecializes() const;
    bool HasVariantSets() const;
    bool HasPayload() const { return HasAuthoredPayloads(); }

    UsdPrim GetParent() const;
    UsdPrim GetChild(const TfToken& name) const;
    // Filtered by the default predicate, where GetAllChildren uses the all-prims one. Both let
    // instance proxies in when this prim is an instance or a proxy.
    std::vector<UsdPrim> GetChildren() const;
    std::vector<UsdPrim> GetAllChildren() const;
    std::vector<UsdPrim> GetFilteredChildren(const Usd_PrimFlagsPredicate& predicate) const;
    TfTokenVector GetChildrenNames() const;
    TfTokenVector GetAllChildrenNames() const;
    // Searches the parent's GetChildren list at each call, so stepping through a wide parent this
    // way is quadratic; loop over GetChildren instead.
    UsdPrim GetNextSibling() const;

    // Property names, sorted; with the schema's properties when `with_schema`.
    TfTokenVector GetPropertyNames() const;
    TfTokenVector GetAuthoredPropertyNames() const;
    std::vector<UsdProperty> GetProperties() const;
    std::vector<UsdProperty> GetAuthoredProperties() const;
    std::vector<UsdAttribute> GetAttributes() const;
    std::vector<UsdAttribute> GetAuthoredAttributes() const;
    std::vector<UsdRelationship> GetRelationships() const;
    std::vector<UsdRelationship> GetAuthoredRelationships() const;
    // Makes the handle without checking that the property exists, so test the result. GetAttribute
    // on a relationship's name likewise gives a handle that tests false.
    UsdProperty GetProperty(const TfToken& name) const;
    UsdAttribute GetAttribute(const TfToken& name) const;
    UsdRelationship GetRelationship(const TfToken& name) const;
    // Counts properties that only the schema defines; HasAuthoredProperty leaves those out.
    bool HasProperty(const TfToken& name) const;
    bool HasAttribute(const TfToken& name) const;
    bool HasRelationship(const TfToken& name) const;
    // Whether some layer holds a spec of the property `name` here (what
    // UsdProperty::IsAuthored says), asked without making its path.
    bool HasAuthoredProperty(const TfToken& name) const;

    // Applied API schemas as composed from apiSchemas opinions.
    TfTokenVector GetAppliedSchemas() const;
    bool HasAPI(const TfToken& schema) const;
    bool IsA(const TfToken& type) const { return GetTypeName() == type; }

    // Variant sets: names and the current selection of each.
    std::vector<std::string> GetVariantSetNames() const;
    std::string GetVariantSelection(const std::string& set) const;
    std::vector<std::string> GetVariantNames(const std::string& set) const;

    // Refers to the index held with the stage's prim data, or to one shared empty index when the
    // prim is invalid. Callers need no null check, but must not keep the reference beyond the
    // stage.
    const PcpPrimIndex& GetPrimIndex() const;
    // Prim specs contributing opinions, strongest first.
    std::vector<SdfPrimSpec> GetPrimStack() const;

    // ---- authoring, through the stage's edit target ----
    bool SetActive(bool active) const;
    bool SetInstanceable(bool instanceable) const;
    bool SetTypeName(const TfToken& typeName) const;
    bool SetSpecifier(SdfSpecifier specifier) const;
    bool SetKind(const TfToken& kind) const;
    UsdAttribute CreateAttribute(const TfToken& name, const SdfValueTypeName& typeName, bool custom = true,
                                 SdfVariability variability = SdfVariability::Varying) const;
    UsdRelationship CreateRelationship(const TfToken& name, bool custom = true) const;
    bool RemoveProperty(const TfToken& name) const;
    bool ApplyAPI(const TfToken& schema) const;
    bool RemoveAPI(const TfToken& schema) const;
    UsdReferences GetReferences() const;
    UsdPayloads GetPayloads() const;
    UsdInherits GetInherits() const;
    UsdSpecializes GetSpecializes() const;
    UsdVariantSets GetVariantSets() const;
    UsdVariantSet GetVariantSet(const std::string& name) const;

    // Internal: the composed data, null when invalid.
    const Usd_PrimData* data() const;

private:
    friend class UsdStage;
};

// Covers both kinds of property: it is valid when a spec or the schema defines something at the
// path. AsAttribute and AsRelationship narrow it and give an invalid handle for the wrong kind.
class UsdProperty : public UsdObject {
public:
    using UsdObject::UsdObject;
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    bool IsAuthored() const;
    bool IsCustom() const;
    TfToken GetBaseName() const;
    TfToken GetNamespace() const;
    // Property specs, strongest first.
    std::vector<SdfPropertySpec> GetPropertyStack(UsdTimeCode time = UsdTimeCode::Default()) const;
    bool Is(SdfSpecType type) const;
    UsdAttribute AsAttribute() const;
    UsdRelationship AsRelationship() const;
};

// Where an attribute's value comes from.
enum class UsdResolveInfoSource { None, Fallback, Default, TimeSamples, ValueClips };
// Constants for the scoped enumerators, so the prefixed spelling compiles as well as
// UsdResolveInfoSource::None and has the same type.
inline constexpr UsdResolveInfoSource UsdResolveInfoSourceNone = UsdResolveInfoSource::None;
inline constexpr UsdResolveInfoSource UsdResolveInfoSourceFallback = UsdResolveInfoSource::Fallback;
inline constexpr UsdResolveInfoSource UsdResolveInfoSourceDefault = UsdResolveInfoSource::Default;
inline constexpr UsdResolveInfoSource UsdResolveInfoSourceTimeSamples = UsdResolveInfoSource::TimeSamples;
inline constexpr UsdResolveInfoSource UsdResolveInfoSourceValueClips = UsdResolveInfoSource::ValueClips;

// A default-constructed one stands for no value found: its source is None and nothing is blocked.
// A block has its own flag, apart from the source, so ask ValueIsBlocked as well as GetSource.
class UsdResolveInfo {
public:
    UsdResolveInfoSource GetSource() const { return source; }
    bool HasAuthoredValue() const { return source == UsdResolveInfoSource::Default || source == UsdResolveInfoSource::TimeSamples; }
    bool ValueIsBlocked() const { return blocked; }
    UsdResolveInfoSource source = UsdResolveInfoSource::None;
    bool blocked = false;
    SdfLayerHandle layer;
    SdfPath specPath;
    SdfLayerOffset offset;  // layer time to stage time
};

// Valid where the strongest spec, or the schema when there is no spec, says attribute.
class UsdAttribute : public UsdProperty {
public:
    using UsdProperty::UsdProperty;
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }

    SdfValueTypeName GetTypeName() const;
    SdfVariability GetVariability() const;
    TfToken GetRoleName() const { return GetTypeName().GetRole(); }

    // The value at `time`: exactly type T, else false. Never converts.
    template <class T>
    bool Get(T* value, UsdTimeCode time = UsdTimeCode::Default()) const {
        // Passing a VtValue pointer picks the plain overload below rather than this template, so
        // the call does not recurse. On failure `*value` is left as it was.
        VtValue v;
        if (!Get(&v, time) || !v.IsHolding<T>()) return false;
        *value = v.UncheckedGet<T>();
        return true;
    }
    bool Get(VtValue* value, UsdTimeCode time = UsdTimeCode::Default()) const;
    UsdResolveInfo GetResolveInfo(UsdTimeCode time = UsdTimeCode::Default()) const;
    bool GetTimeSamples(std::vector<double>* times) const;
    bool GetTimeSamplesInInterval(double start, double end, std::vector<double>* times) const;
    std::size_t GetNumTimeSamples() const;
    bool GetBracketingTimeSamples(double time, double* lower, double* upper, bool* hasTimeSamples) const;
    // One sample gives the same value at every time, so it takes two to vary. Their values are not
    // compared: two equal samples still answer true.
    bool ValueMightBeTimeVarying() const { return GetNumTimeSamples() > 1; }
    bool HasValue() const;
    bool HasAuthoredValue() const;
    bool HasAuthoredValueOpinion() const;
    bool HasFallbackValue() const;

    bool GetConnections(SdfPathVector* sources) const;
    bool HasAuthoredConnections() const;

    // Authoring; see UsdStage's edit target.
    bool Set(const VtValue& value, UsdTimeCode time = UsdTimeCode::Default()) const;
    // Wraps a plain value and forwards to the overload above. The constraint keeps a VtValue out
    // of this wrapper.
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, VtValue>)
    bool Set(const T& value, UsdTimeCode time = UsdTimeCode::Default()) const {
        return Set(VtValue(value), time);
    }
    bool Clear() const;
    bool ClearAtTime(UsdTimeCode time) const;
    bool ClearDefault() const { return ClearAtTime(UsdTimeCode::Default()); }
    void Block() const;
    bool SetConnections(const SdfPathVector& sources) const;
    bool AddConnection(const SdfPath& source) const;
    bool ClearConnections() const;
};

class UsdRelationship : public UsdProperty {
public:
    using UsdProperty::UsdProperty;
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    // Composed targets, in the stage's namespace.
    bool GetTargets(SdfPathVector* targets) const;
    bool GetForwardedTargets(SdfPathVector* targets) const;
    bool HasAuthoredTargets() const;
    bool SetTargets(const SdfPathVector& targets) const;
    bool AddTarget(const SdfPath& target) const;
    bool ClearTargets(bool removeSpec) const;
};

// List editors for one arc type of one prim, writing to the edit target.
enum class UsdListPosition { UsdListPositionFrontOfPrependList, UsdListPositionBackOfPrependList,
                             UsdListPositionFrontOfAppendList, UsdListPositionBackOfAppendList };
// As with the resolve sources, these let callers leave out the enum's scope, and the default
// arguments below rely on them. In USD list editing, prepended items go ahead of those from weaker
// opinions and appended items go behind them; front and back place the item within the list being
// edited.
inline constexpr UsdListPosition UsdListPositionFrontOfPrependList = UsdListPosition::UsdListPositionFrontOfPrependList;
inline constexpr UsdListPosition UsdListPositionBackOfPrependList = UsdListPosition::UsdListPositionBackOfPrependList;
inline constexpr UsdListPosition UsdListPositionFrontOfAppendList = UsdListPosition::UsdListPositionFrontOfAppendList;
inline constexpr UsdListPosition UsdListPositionBackOfAppendList = UsdListPosition::UsdListPositionBackOfAppendList;

// `field` names the metadata that holds the list and T is its item type. The two must agree, and
// since the field is a runtime token the compiler cannot check the pairing. The prim is stored by
// value, so an editor may outlive the handle it was made from.
template <class T>
class Usd_ArcEditor {
public:
    explicit Usd_ArcEditor(UsdPrim prim, TfToken field) : prim_(std::move(prim)), field_(std::move(field)) {}
    bool Add(const T& item, UsdListPosition position = UsdListPositionBackOfPrependList) const;
    bool Remove(const T& item) const;
    bool Clear() const;
    bool Set(const std::vector<T>& items) const;
    const UsdPrim& GetPrim() const { return prim_; }

private:
    UsdPrim prim_;
    TfToken field_;
};

// Names the shared editor's operations for references and forwards to them. The overloads that
// build the SdfReference take no position, so their item goes to the back of the prepend list;
// pass an SdfReference to choose another place.
class UsdReferences : public Usd_ArcEditor<SdfReference> {
public:
    using Usd_ArcEditor::Usd_ArcEditor;
    bool AddReference(const SdfReference& ref, UsdListPosition position = UsdListPositionBackOfPrependList) const {
        return Add(ref, position);
    }
    bool AddReference(const std::string& asset, const SdfPath& prim = SdfPath(), const SdfLayerOffset& offset = {}) const {
        return Add(SdfReference(asset, prim, offset));
    }
    bool AddInternalReference(const SdfPath& prim, const SdfLayerOffset& offset = {}) const {
        return Add(SdfReference("", prim, offset));
    }
    bool RemoveReference(const SdfReference& ref) const { return Remove(ref); }
    bool ClearReferences() const { return Clear(); }
    bool SetReferences(const std::vector<SdfReference>& items) const { return Set(items); }
};

// Mirrors UsdReferences with SdfPayload items, including the fixed position of the overload that
// builds the item.
class UsdPayloads : public Usd_ArcEditor<SdfPayload> {
public:
    using Usd_ArcEditor::Usd_ArcEditor;
    bool AddPayload(const SdfPayload& payload, UsdListPosition position = UsdListPositionBackOfPrependList) const {
        return Add(payload, position);
    }
    bool AddPayload(const std::string& asset, const SdfPath& prim = SdfPath(), const SdfLayerOffset& offset = {}) const {
        return Add(SdfPayload(asset, prim, offset));
    }
    bool RemovePayload(const SdfPayload& payload) const { return Remove(payload); }
    bool ClearPayloads() const { return Clear(); }
    bool SetPayloads(const std::vector<SdfPayload>& items) const { return Set(items); }
};

// The items are bare paths, so unlike a reference an inherit carries no asset and no layer offset.
class UsdInherits : public Usd_ArcEditor<SdfPath> {
public:
    using Usd_ArcEditor::Usd_ArcEditor;
    bool AddInherit(const SdfPath& path, UsdListPosition position = UsdListPositionBackOfPrependList) const {
        return Add(path, position);
    }
    bool RemoveInherit(const SdfPath& path) const { return Remove(path); }
    bool ClearInherits() const { return Clear(); }
    bool SetInherits(const SdfPathVector& items) const { return Set(items); }
};

// Also a list of bare paths. Specializes is the weakest arc in USD's strength order, so opinions
// it brings in give way to those of the other arcs.
class UsdSpecializes : public Usd_ArcEditor<SdfPath> {
public:
    using Usd_ArcEditor::Usd_ArcEditor;
    bool AddSpecialize(const SdfPath& path, UsdListPosition position = UsdListPositionBackOfPrependList) const {
        return Add(path, position);
    }
    bool RemoveSpecialize(const SdfPath& path) const { return Remove(path); }
    bool ClearSpecializes() const { return Clear(); }
    bool SetSpecializes(const SdfPathVector& items) const { return Set(items); }
};

// Holds just a prim and a set name. Names and selection are asked of the prim at each call, so a
// kept object follows later edits. Constructing one neither creates the set nor checks that it
// exists.
class UsdVariantSet {
public:
    UsdVariantSet(UsdPrim prim, std::string name) : prim_(std::move(prim)), name_(std::move(name)) {}
    const std::string& GetName() const { return name_; }
    const UsdPrim& GetPrim() const { return prim_; }
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    std::vector<std::string> GetVariantNames() const { return prim_.GetVariantNames(name_); }
    bool HasAuthoredVariant(const std::string& variant) const;
    std::string GetVariantSelection() const { return prim_.GetVariantSelection(name_); }
    bool HasAuthoredVariantSelection() const;
    bool AddVariant(const std::string& variant, UsdListPosition position = UsdListPositionBackOfPrependList) const;
    bool SetVariantSelection(const std::string& variant) const;
    bool ClearVariantSelection() const;
    // The path in the edit target's layer where opinions for `variant` go:
    // author there through the layer, or point an edit target at it.
    SdfPath GetVariantEditPath(const std::string& variant) const;

private:
    UsdPrim prim_;
    std::string name_;
};

class UsdVariantSets {
public:
    explicit UsdVariantSets(UsdPrim prim) : prim_(std::move(prim)) {}
    UsdVariantSet AddVariantSet(const std::string& name, UsdListPosition position = UsdListPositionBackOfPrependList) const;
    std::vector<std::string> GetNames() const { return prim_.GetVariantSetNames(); }
    bool HasVariantSet(const std::string& name) const;
    // Accepts any name, since it only wraps it; the result is not proof that the prim has such a
    // set.
    UsdVariantSet GetVariantSet(const std::string& name) const { return UsdVariantSet(prim_, name); }
    std::string GetVariantSelection(const std::string& set) const { return prim_.GetVariantSelection(set); }
    bool SetSelection(const std::string& set, const std::string& variant) const {
        return UsdVariantSet(prim_, set).SetVariantSelection(variant);
    }

private:
    UsdPrim prim_;
};

}  // namespace tovel::usd
