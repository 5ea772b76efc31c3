/*
 * Typed accessors over a layer's fields: the base class forwards reads and writes to the layer,
 * and the derived classes give names, types and fallbacks to the fields of properties, prims,
 * variant sets and variants. No handle caches a value, so a getter reflects the layer's present
 * contents, whichever handle made the last edit. The classes are ordered so that inline bodies see
 * complete types, and bodies needing later ones are in the .cpp.
 */
#pragma once

// Spec handles: light values naming one spec (layer + path). A handle whose
// spec was removed is dormant (IsDormant(), false in a boolean context).
// Edits go through the layer, which keeps the children lists and the dirty
// flag right. `->` works as on a pointer so the handles read like USD's.

#include <memory>
#include <string>
#include <vector>

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/value_type_name.hpp"

namespace tovel::usd {

// Besides the layer and path there is no state, so derived classes add none, and one kind of
// handle can be built from another's layer and path. The constructor does not check that a spec
// exists or that its type fits the class; callers such as GetAttributes test the type first.
class SdfSpec {
public:
    SdfSpec() = default;
    SdfSpec(SdfLayerHandle layer, SdfPath path) : layer_(std::move(layer)), path_(std::move(path)) {}

    const SdfLayerHandle& GetLayer() const { return layer_; }
    const SdfPath& GetPath() const { return path_; }
    SdfSpecType GetSpecType() const { return layer_ ? layer_->GetSpecType(path_) : SdfSpecType::Unknown; }
    // Looked up anew on each call, so a handle goes dormant when its spec is removed and comes
    // alive again if one is created at the same path.
    bool IsDormant() const { return !layer_ || !layer_->HasSpec(path_); }
    explicit operator bool() const { return !IsDormant(); }
    // Compares location only: handles of different classes, or two dormant ones, are equal if
    // layer and path match.
    bool operator==(const SdfSpec& other) const { return layer_ == other.layer_ && path_ == other.path_; }

    bool HasField(const TfToken& name) const { return layer_ && layer_->HasField(path_, name); }
    // Without a layer, reads give an empty value, so a default-constructed handle can be queried.
    VtValue GetField(const TfToken& name) const { return layer_ ? layer_->GetField(path_, name) : VtValue(); }
    // The fallback defaults to T(), such as an empty string or list; pass one where the field's
    // absence means something else, as GetActive does with true.
    template <class T>
    T GetFieldAs(const TfToken& name, const T& fallback = T()) const {
        return layer_ ? layer_->GetFieldAs<T>(path_, name, fallback) : fallback;
    }
    // Const because the edit changes the layer, not the handle. Without a layer it does nothing
    // and reports nothing, so test the handle first if the write matters.
    void SetField(const TfToken& name, const VtValue& value) const { if (layer_) layer_->SetField(path_, name, value); }
    void ClearField(const TfToken& name) const { if (layer_) layer_->EraseField(path_, name); }
    std::vector<TfToken> ListFields() const { return layer_ ? layer_->ListFields(path_) : std::vector<TfToken>{}; }

    // Metadata by key; the same as fields under their text-format names.
    bool HasInfo(const TfToken& key) const { return HasField(key); }
    // A plain alias of GetField, so a key from SdfFieldKeys reads the same data through either
    // call.
    VtValue GetInfo(const TfToken& key) const { return GetField(key); }
    void SetInfo(const TfToken& key, const VtValue& value) const { SetField(key, value); }
    void ClearInfo(const TfToken& key) const { ClearField(key); }

    VtDictionary GetCustomData() const { return GetFieldAs<VtDictionary>(SdfFieldKeys().CustomData); }
    std::string GetDocumentation() const { return GetFieldAs<std::string>(SdfFieldKeys().Documentation); }
    std::string GetComment() const { return GetFieldAs<std::string>(SdfFieldKeys().Comment); }

protected:
    SdfLayerHandle layer_;
    SdfPath path_;
};

// Covers what attributes and relationships share. A handle of this type may name either, so check
// GetSpecType before building a more specific one.
class SdfPropertySpec : public SdfSpec {
public:
    using SdfSpec::SdfSpec;
    // Returns the handle itself, so spec->GetPath() and spec.GetPath() are the same call. The
    // pointer is never null, even when dormant; use the bool conversion to test validity.
    const SdfPropertySpec* operator->() const { return this; }

    const std::string& GetName() const { return path_.GetName(); }
    TfToken GetNameToken() const { return path_.GetNameToken(); }
    SdfPrimSpec GetOwner() const;
    bool IsCustom() const { return GetFieldAs<bool>(SdfFieldKeys().Custom, false); }
    void SetCustom(bool custom) const { SetField(SdfFieldKeys().Custom, custom); }
    // An absent field reads as Varying, which is why SdfAttributeSpec::New leaves the field out in
    // that case.
    SdfVariability GetVariability() const {
        return GetFieldAs<SdfVariability>(SdfFieldKeys().Variability, SdfVariability::Varying);
    }
    bool HasDefaultValue() const { return HasField(SdfFieldKeys().Default); }
    VtValue GetDefaultValue() const { return GetField(SdfFieldKeys().Default); }
    void SetDefaultValue(const VtValue& value) const { SetField(SdfFieldKeys().Default, value); }
    void ClearDefaultValue() const { ClearField(SdfFieldKeys().Default); }
    // Returns a copy; changing it has no effect on the layer until it is set again.
    SdfTimeSampleMap GetTimeSampleMap() const { return GetFieldAs<SdfTimeSampleMap>(SdfFieldKeys().TimeSamples); }
    // Tests whether the field is present, without fetching the map, so it is the cheaper question
    // when the samples themselves are not needed.
    bool HasTimeSamples() const { return HasField(SdfFieldKeys().TimeSamples); }
    void SetTimeSample(double time, const VtValue& value) const;
};

class SdfAttributeSpec : public SdfPropertySpec {
public:
    using SdfPropertySpec::SdfPropertySpec;
    const SdfAttributeSpec* operator->() const { return this; }

    // Invalid (and null) when `owner` already has a property of that name.
    static SdfAttributeSpec New(const SdfPrimSpec& owner, const std::string& name, const SdfValueTypeName& type,
                                SdfVariability variability = SdfVariability::Varying, bool custom = false);

    SdfValueTypeName GetTypeName() const;
    SdfPathListOp GetConnectionPathList() const { return GetFieldAs<SdfPathListOp>(SdfFieldKeys().ConnectionPaths); }
    // Asks the list op for items instead of testing for the field, so a stored op without items
    // does not count.
    bool HasConnectionPaths() const { return GetConnectionPathList().HasItems(); }
    void SetConnectionPathList(const SdfPathListOp& op) const { SetField(SdfFieldKeys().ConnectionPaths, op); }
    TfToken GetInterpolation() const { return GetFieldAs<TfToken>(SdfFieldKeys().Interpolation); }
};

class SdfRelationshipSpec : public SdfPropertySpec {
public:
    using SdfPropertySpec::SdfPropertySpec;
    const SdfRelationshipSpec* operator->() const { return this; }

    // The defaults are the reverse of an attribute's: custom and Uniform here, not custom and
    // Varying there. Gives an invalid handle when the name is taken.
    static SdfRelationshipSpec New(const SdfPrimSpec& owner, const std::string& name, bool custom = true,
                                   SdfVariability variability = SdfVariability::Uniform);

    // A path list op, so SdfPathFieldIndex files this field under each target it names.
    SdfPathListOp GetTargetPathList() const { return GetFieldAs<SdfPathListOp>(SdfFieldKeys().TargetPaths); }
    bool HasTargetPaths() const { return GetTargetPathList().HasItems(); }
    void SetTargetPathList(const SdfPathListOp& op) const { SetField(SdfFieldKeys().TargetPaths, op); }
};

// Declared ahead because SdfVariantSetSpec mentions it in signatures, while its own definition has
// to follow SdfPrimSpec, which GetPrimSpec constructs inline.
class SdfVariantSpec;

class SdfVariantSetSpec : public SdfSpec {
public:
    using SdfSpec::SdfSpec;
    const SdfVariantSetSpec* operator->() const { return this; }
    static SdfVariantSetSpec New(const SdfPrimSpec& owner, const std::string& name);

    // The set's path carries a pair of set name and variant name: the first half is read here, and
    // SdfVariantSpec::GetName reads the second.
    std::string GetName() const { return path_.GetVariantSelection().first; }
    std::vector<SdfVariantSpec> GetVariants() const;
    std::vector<std::string> GetVariantNames() const;
    void RemoveVariant(const SdfVariantSpec& variant) const;
};

// Also serves for the pseudo-root and for the inside of a variant, since those locations hold prim
// children and fields in the same way. Children and properties are found through name lists stored
// as fields, so these methods return new handles on each call.
class SdfPrimSpec : public SdfSpec {
public:
    using SdfSpec::SdfSpec;
    const SdfPrimSpec* operator->() const { return this; }

    // A new prim spec named `name` under `parent` (the pseudo-root for a root
    // prim); invalid when the name is bad or taken.
    static SdfPrimSpec New(const SdfPrimSpec& parent, const std::string& name, SdfSpecifier specifier,
                           const std::string& type_name = "");
    // Shorthand for a root prim, made under the layer's pseudo-root; invalid for a null layer.
    static SdfPrimSpec New(const SdfLayerHandle& layer, const std::string& name, SdfSpecifier specifier,
                           const std::string& type_name = "");

    // Judges by the path alone, so it can be true for a handle whose layer is null.
    bool IsPseudoRoot() const { return path_.IsAbsoluteRootPath(); }
    const std::string& GetName() const { return path_.GetName(); }
    TfToken GetNameToken() const { return path_.GetNameToken(); }
    // A spec without the field reads as Over, the specifier that defines nothing.
    SdfSpecifier GetSpecifier() const { return GetFieldAs<SdfSpecifier>(SdfFieldKeys().Specifier, SdfSpecifier::Over); }
    void SetSpecifier(SdfSpecifier specifier) const { SetField(SdfFieldKeys().Specifier, specifier); }
    TfToken GetTypeName() const { return GetFieldAs<TfToken>(SdfFieldKeys().TypeName); }
    void SetTypeName(const std::string& type) const;

    SdfPrimSpec GetNameParent() const;
    SdfPrimSpec GetRealNameParent() const { return GetNameParent(); }
    std::vector<SdfPrimSpec> GetNameChildren() const;
    // Names as stored, with no check that their specs exist; GetNameChildren makes that check.
    TfTokenVector GetNameChildrenNames() const { return GetFieldAs<TfTokenVector>(SdfChildrenKeys().PrimChildren); }
    bool RemoveNameChild(const SdfPrimSpec& child) const;
    std::vector<SdfPropertySpec> GetProperties() const;
    std::vector<SdfAttributeSpec> GetAttributes() const;
    std::vector<SdfRelationshipSpec> GetRelationships() const;
    SdfPropertySpec GetPropertyAtPath(const SdfPath& relative) const;
    SdfAttributeSpec GetAttributeAtPath(const SdfPath& relative) const;
    bool RemoveProperty(const SdfPropertySpec& property) const;

    // Tells an authored value from the fallback: GetActive returns true both for a spec that says
    // true and for one that says nothing.
    bool HasActive() const { return HasField(SdfFieldKeys().Active); }
    bool GetActive() const { return GetFieldAs<bool>(SdfFieldKeys().Active, true); }
    void SetActive(bool active) const { SetField(SdfFieldKeys().Active, active); }
    bool HasInstanceable() const { return HasField(SdfFieldKeys().Instanceable); }
    // Falls back to false, the opposite of GetActive.
    bool GetInstanceable() const { return GetFieldAs<bool>(SdfFieldKeys().Instanceable, false); }
    void SetInstanceable(bool value) const { SetField(SdfFieldKeys().Instanceable, value); }
    TfToken GetKind() const { return GetFieldAs<TfToken>(SdfFieldKeys().Kind); }
    void SetKind(const TfToken& kind) const { SetField(SdfFieldKeys().Kind, kind); }
    VtDictionary GetAssetInfo() const { return GetFieldAs<VtDictionary>(SdfFieldKeys().AssetInfo); }

    SdfReferenceListOp GetReferenceList() const { return GetFieldAs<SdfReferenceListOp>(SdfFieldKeys().References); }
    // Replaces the whole list op. To add one reference, fetch the list, change it and set it back.
    void SetReferenceList(const SdfReferenceListOp& op) const { SetField(SdfFieldKeys().References, op); }
    bool HasReferences() const { return GetReferenceList().HasItems(); }
    SdfPayloadListOp GetPayloadList() const { return GetFieldAs<SdfPayloadListOp>(SdfFieldKeys().Payload); }
    void SetPayloadList(const SdfPayloadListOp& op) const { SetField(SdfFieldKeys().Payload, op); }
    bool HasPayloads() const { return GetPayloadList().HasItems(); }
    // Inherits and specializes are path list ops, so SdfPathFieldIndex follows them whatever their
    // field is called.
    SdfPathListOp GetInheritPathList() const { return GetFieldAs<SdfPathListOp>(SdfFieldKeys().InheritPaths); }
    SdfPathListOp GetSpecializesList() const { return GetFieldAs<SdfPathListOp>(SdfFieldKeys().Specializes); }
    // The authored list of set names, a separate field from the variant set children that
    // GetVariantSets walks; the two need not agree.
    SdfStringListOp GetVariantSetNameList() const { return GetFieldAs<SdfStringListOp>(SdfFieldKeys().VariantSetNames); }
    SdfTokenListOp GetApiSchemas() const { return GetFieldAs<SdfTokenListOp>(SdfFieldKeys().ApiSchemas); }
    SdfVariantSelectionMap GetVariantSelections() const {
        return GetFieldAs<SdfVariantSelectionMap>(SdfFieldKeys().VariantSelection);
    }
    // An empty selection removes the entry for that set.
    void SetVariantSelection(const std::string& set, const std::string& selection) const;
    std::vector<SdfVariantSetSpec> GetVariantSets() const;
    SdfRelocates GetRelocates() const { return GetFieldAs<SdfRelocates>(SdfFieldKeys().Relocates); }
};

// Names one variant of a set. Its contents are reached through GetPrimSpec, which reuses the same
// layer and path under the prim interface, so edits through either handle reach the same spec.
class SdfVariantSpec : public SdfSpec {
public:
    using SdfSpec::SdfSpec;
    const SdfVariantSpec* operator->() const { return this; }
    static SdfVariantSpec New(const SdfVariantSetSpec& owner, const std::string& name);

    // For /A{v=x} this is x, while the name of the set, v, is the first half of the pair.
    std::string GetName() const { return path_.GetVariantSelection().second; }
    // The prim spec at "/Prim{set=variant}" that holds the variant's opinions.
    SdfPrimSpec GetPrimSpec() const { return SdfPrimSpec(layer_, path_); }
};

using SdfPrimSpecHandle = SdfPrimSpec;
using SdfPropertySpecHandle = SdfPropertySpec;
using SdfAttributeSpecHandle = SdfAttributeSpec;
using SdfRelationshipSpecHandle = SdfRelationshipSpec;
using SdfVariantSetSpecHandle = SdfVariantSetSpec;
using SdfVariantSpecHandle = SdfVariantSpec;

// The prim spec at `path`, created with "over" specs for it and any missing
// ancestors. Invalid for a path that is not a prim path.
SdfPrimSpec SdfCreatePrimInLayer(const SdfLayerHandle& layer, const SdfPath& path);

// Copies the spec at `src_path` and everything below it to `dst_path`,
// replacing what is there. Missing parents of the destination are created
// as overs. Paths inside the copy that point into the source subtree are
// remapped into the destination. False when the source is missing or the
// destination cannot hold that kind of spec.
bool SdfCopySpec(const SdfLayerHandle& src_layer, const SdfPath& src_path, const SdfLayerHandle& dst_layer,
                 const SdfPath& dst_path);

}  // namespace tovel::usd
