// Authoring through a stage: every edit goes to a spec in the edit target's
// layer, and the stage picks it up at its next read. Edits on instance
// proxies and prototypes are refused: they would change every instance.

#include <algorithm>

#include "libs/usd/schema/schema_registry.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/error.hpp"
#include "libs/usd/usd/resolve.hpp"
#include "libs/usd/usd/stage.hpp"
#include "libs/usd/usd/value_convert.hpp"

namespace tovel::usd {

namespace {

// A dead stage throws, whereas a refused edit returns false or an invalid object. The callers hold
// the strong reference returned here, which keeps the stage alive until their edit is done.
UsdStageRefPtr lock_stage(const UsdStageWeakPtr& weak, const SdfPath& path) {
    auto s = weak.lock();
    if (!s) throw std::runtime_error("the stage of <" + path.GetString() + "> is gone");
    return s;
}

// The prim spec in the edit target for `prim_path`, made (with overs above
// it) when missing and `create`; invalid when the edit is refused.
SdfPrimSpec edit_prim_spec(const UsdStage& stage, const SdfPath& prim_path, bool create) {
    // Checked before the layer is touched, so a refused edit leaves no new spec behind, and
    // CheckEditable has already stored the reason.
    if (!stage.CheckEditable(prim_path)) return {};
    SdfLayerHandle layer = stage.GetEditTarget().GetLayer();
    if (!layer) return {};
    SdfPrimSpec spec = layer->GetPrimAtPath(prim_path);
    // With create false a missing spec comes back invalid, which lets Usd_ArcEditor::Clear look
    // for one without adding an over.
    if (spec || !create) return spec;
    return SdfCreatePrimInLayer(layer, prim_path);
}

// Layer time for a stage time in the edit target.
double layer_time(const UsdStage& stage, double time) {
    // The stack's offset takes layer time to stage time, so its inverse is applied after the
    // target's own offset. With an identity target offset and a layer at offset 10 and scale 2,
    // stage time 30 becomes (30 - 10) / 2 = 10. For a layer the stack does not know, the target's
    // offset is used alone.
    SdfLayerOffset offset = stage.GetEditTarget().GetLayerOffset();
    if (const SdfLayerOffset* in_stack = stage.GetPcpCache().GetLayerStack()->GetLayerOffsetForLayer(
            stage.GetEditTarget().GetLayer()))
        offset = in_stack->GetInverse() * offset;
    return offset * time;
}

}  // namespace

// Walks up from primPath to the nearest path that has a composed prim and judges by that one.
// Paths with nothing composed are skipped, so a prim still to be made at /A/B/C is judged by /A
// when neither /A/B nor /A/B/C exists. If nothing is composed on the way up, the edit is allowed.
bool UsdStage::CheckEditable(const SdfPath& primPath) const {
    for (SdfPath p = primPath; !p.IsEmpty() && !p.IsAbsoluteRootPath(); p = p.GetParentPath()) {
        Resolved r = Resolve(p);
        if (!r.data) continue;
        if (r.proxy) {
            UsdSetLastError("cannot edit <" + primPath.GetString() + ">: it is an instance proxy; edit the instance's arcs instead");
            return false;
        }
        if (r.data->inPrototype) {
            UsdSetLastError("cannot edit <" + primPath.GetString() + ">: it is in a prototype, which instances share");
            return false;
        }
        // A spec below an instance is an opinion instancing ignores: it would
        // be written and never seen.
        if (p != primPath && r.data->instance) {
            UsdSetLastError("cannot edit <" + primPath.GetString() + ">: it is below the instance <" + p.GetString() +
                            ">; edit the instance's arcs instead");
            return false;
        }
        // The nearest composed prim settles the answer, so its ancestors are not asked.
        break;
    }
    return true;
}

bool UsdStage::SetEditTarget(const UsdEditTarget& target) {
    // Tested before edit_target_ is assigned, so a refused target leaves the old one in use. An
    // invalid target may have no layer, which is why the message checks for one before asking for
    // its identifier.
    if (!target.IsValid() || !HasLocalLayer(target.GetLayer())) {
        UsdSetLastError("edit target @" + (target.GetLayer() ? target.GetLayer()->GetIdentifier() : std::string()) +
                        "@ is not in the stage's local layer stack; the edit target is unchanged");
        return false;
    }
    edit_target_ = target;
    return true;
}

UsdEditTarget UsdStage::GetEditTargetForLocalLayer(const SdfLayerHandle& layer) const {
    const SdfLayerOffset* offset = cache_->GetLayerStack()->GetLayerOffsetForLayer(layer);
    // The offset serves here as proof that the layer is in the local stack. Its value is not
    // passed on, because layer_time looks it up again for each sample time.
    return offset ? UsdEditTarget(layer) : UsdEditTarget();
}

UsdPrim UsdStage::DefinePrim(const SdfPath& path, const TfToken& typeName) {
    // All refusals that depend on the path come before the first spec is made. CheckEditable on
    // the full path also covers the ancestors the loop below may create.
    if (!path.IsAbsolutePath() || !path.IsPrimPath() || !CheckEditable(path)) return UsdPrim();
    SdfLayerHandle layer = edit_target_.GetLayer();
    // Ancestors that are not defined become typeless defs, so the new prim is defined.
    for (const SdfPath& prefix : path.GetPrefixes()) {
        // What the stage has there is read before the layer's entry is made:
        // an over made in the edit layer changes none of what is asked of
        // it, and read after, it would cost one more composing of the new
        // prim before it is made a def and given its type.
        UsdPrim existing = GetPrimAtPath(prefix);
        SdfPrimSpec spec = SdfCreatePrimInLayer(layer, prefix);
        if (!spec) return UsdPrim();
        if (prefix == path) {
            // A prim that already composes as a def keeps the new spec as an over. One that is
            // missing, an over or a class gets an explicit def in the edit layer.
            if (!existing || !existing.HasDefiningSpecifier() || existing.GetSpecifier() != SdfSpecifier::Def)
                spec.SetSpecifier(SdfSpecifier::Def);
            // An empty typeName leaves any type the prim already has in place.
            if (!typeName.IsEmpty()) spec.SetTypeName(typeName.GetString());
        } else if (!existing || !existing.IsDefined()) {
            // Ancestors that are already defined keep their specifier. For /A/B/C with just /A
            // defined, /A gets at most an over, /A/B becomes a def without a type, and /A/B/C is
            // the prim asked for.
            spec.SetSpecifier(SdfSpecifier::Def);
        }
    }
    return GetPrimAtPath(path);
}

UsdPrim UsdStage::OverridePrim(const SdfPath& path) {
    if (!path.IsAbsolutePath() || !path.IsPrimPath() || !CheckEditable(path)) return UsdPrim();
    // The specifier is left alone: a new spec is an over, and an existing one stays what it was.
    if (!SdfCreatePrimInLayer(edit_target_.GetLayer(), path)) return UsdPrim();
    return GetPrimAtPath(path);
}

UsdPrim UsdStage::CreateClassPrim(const SdfPath& path) {
    if (!path.IsAbsolutePath() || !path.IsPrimPath() || !CheckEditable(path)) return UsdPrim();
    UsdPrim parent = GetPrimAtPath(path.GetParentPath());
    // A root class needs no parent test. Deeper down the parent must exist and be abstract, so
    // /Base is accepted, but /World/Base is refused while /World is an ordinary def.
    if (!path.IsRootPrimPath() && (!parent || !parent.IsAbstract())) {
        UsdSetLastError("cannot create class <" + path.GetString() + ">: classes are root prims or under other classes");
        return UsdPrim();
    }
    SdfPrimSpec spec = SdfCreatePrimInLayer(edit_target_.GetLayer(), path);
    if (!spec) return UsdPrim();
    spec.SetSpecifier(SdfSpecifier::Class);
    return GetPrimAtPath(path);
}

bool UsdStage::RemovePrim(const SdfPath& path) {
    if (!CheckEditable(path)) return false;
    SdfLayerHandle layer = edit_target_.GetLayer();
    // Removes the edit target's spec and nothing else, so the prim stays on the stage while
    // another layer has opinions on it. With no spec in this layer the result is false.
    return layer && layer->HasSpec(path) && layer->DeleteSpec(path);
}

// ---- prim edits ----

bool UsdObject::SetMetadata(const TfToken& key, const VtValue& value) const {
    // Works for prims and properties alike. The owning prim's spec is made first, since a property
    // spec needs a prim spec to sit in.
    auto s = lock_stage(stage_, path_);
    SdfPrimSpec prim = edit_prim_spec(*s, path_.GetPrimPath(), true);
    if (!prim) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    if (path_.IsPropertyPath()) {
        if (!layer->HasSpec(path_)) {
            UsdProperty prop(stage_, path_);
            if (!prop.IsValid()) return false;
            if (prop.Is(SdfSpecType::Attribute)) {
                UsdAttribute attr(stage_, path_);
                // The new spec repeats the composed type, variability and custom flag, so writing
                // one metadata field does not change what the attribute is.
                if (!SdfAttributeSpec::New(prim, path_.GetName(), attr.GetTypeName(), attr.GetVariability(), attr.IsCustom()))
                    return false;
            } else if (!SdfRelationshipSpec::New(prim, path_.GetName(), prop.IsCustom())) {
                return false;
            }
        }
    }
    layer->SetField(path_, key, value);
    return true;
}

// Removes the edit layer's opinion, so a weaker layer's value or a fallback can show again. It
// creates no spec, and having nothing to erase counts as success.
bool UsdObject::ClearMetadata(const TfToken& key) const {
    auto s = lock_stage(stage_, path_);
    if (!s->CheckEditable(path_.GetPrimPath())) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    if (layer->HasSpec(path_)) layer->EraseField(path_, key);
    return true;
}

// These setters are SetMetadata with a fixed key, so they add a spec to the edit target when the
// prim has none there, and they fail where SetMetadata fails.
bool UsdPrim::SetActive(bool active) const { return SetMetadata(SdfFieldKeys().Active, active); }
bool UsdPrim::SetInstanceable(bool instanceable) const { return SetMetadata(SdfFieldKeys().Instanceable, instanceable); }
bool UsdPrim::SetTypeName(const TfToken& typeName) const { return SetMetadata(SdfFieldKeys().TypeName, typeName); }
bool UsdPrim::SetSpecifier(SdfSpecifier specifier) const { return SetMetadata(SdfFieldKeys().Specifier, specifier); }
bool UsdPrim::SetKind(const TfToken& kind) const { return SetMetadata(SdfFieldKeys().Kind, kind); }

UsdAttribute UsdPrim::CreateAttribute(const TfToken& name, const SdfValueTypeName& typeName, bool custom,
                                      SdfVariability variability) const {
    auto s = lock_stage(stage_, path_);
    SdfPath path = path_.AppendProperty(name);
    // An empty path means that the name could not be appended as a property. Both this and an
    // invalid type are caught before a spec is made.
    if (path.IsEmpty() || !typeName) {
        UsdSetLastError("cannot create attribute \"" + name.GetString() + "\" on <" + path_.GetString() + ">");
        return UsdAttribute();
    }
    // Looks at the composed property, so a relationship authored in another layer also blocks the
    // name.
    UsdProperty existing(stage_, path);
    if (existing.IsValid() && existing.Is(SdfSpecType::Relationship)) {
        UsdSetLastError("cannot create attribute <" + path.GetString() + ">: a relationship has that name");
        return UsdAttribute();
    }
    SdfPrimSpec prim = edit_prim_spec(*s, path_, true);
    if (!prim) return UsdAttribute();
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    if (!layer->HasSpec(path)) {
        const Usd_PrimData* d = data();
        // A property the schema defines is not custom, whatever the caller asked for. A prim
        // without data or a definition counts as having no schema property.
        bool in_schema = d && d->definition && d->definition->GetPropertyDefinition(name);
        if (!SdfAttributeSpec::New(prim, name.GetString(), typeName, variability, custom && !in_schema))
            return UsdAttribute();
    } else {
        // An attribute already in this layer just has its type replaced. The custom and
        // variability arguments have no effect on it, and its values stay as they are.
        layer->SetField(path, SdfFieldKeys().TypeName, typeName.GetAsToken());
    }
    return UsdAttribute(stage_, path);
}

UsdRelationship UsdPrim::CreateRelationship(const TfToken& name, bool custom) const {
    auto s = lock_stage(stage_, path_);
    SdfPath path = path_.AppendProperty(name);
    if (path.IsEmpty()) return UsdRelationship();
    UsdProperty existing(stage_, path);
    if (existing.IsValid() && existing.Is(SdfSpecType::Attribute)) {
        UsdSetLastError("cannot create relationship <" + path.GetString() + ">: an attribute has that name");
        return UsdRelationship();
    }
    SdfPrimSpec prim = edit_prim_spec(*s, path_, true);
    if (!prim) return UsdRelationship();
    // An existing spec is kept as it is, and the custom argument then has no effect.
    if (!s->GetEditTarget().GetLayer()->HasSpec(path) && !SdfRelationshipSpec::New(prim, name.GetString(), custom))
        return UsdRelationship();
    return UsdRelationship(stage_, path);
}

bool UsdPrim::RemoveProperty(const TfToken& name) const {
    auto s = lock_stage(stage_, path_);
    if (!s->CheckEditable(path_)) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    SdfPath path = path_.AppendProperty(name);
    // Succeeds just when the edit layer had a spec to delete. Opinions in other layers, or a
    // schema definition, keep the property visible.
    return layer->HasSpec(path) && layer->DeleteSpec(path);
}

// Applied schemas are kept in a token list op, so adding and removing them follows the same rules
// as editing arcs.
bool UsdPrim::ApplyAPI(const TfToken& schema) const { return Usd_ArcEditor<TfToken>(*this, SdfFieldKeys().ApiSchemas).Add(schema); }
bool UsdPrim::RemoveAPI(const TfToken& schema) const {
    return Usd_ArcEditor<TfToken>(*this, SdfFieldKeys().ApiSchemas).Remove(schema);
}

UsdReferences UsdPrim::GetReferences() const { return UsdReferences(*this, SdfFieldKeys().References); }
UsdPayloads UsdPrim::GetPayloads() const { return UsdPayloads(*this, SdfFieldKeys().Payload); }
UsdInherits UsdPrim::GetInherits() const { return UsdInherits(*this, SdfFieldKeys().InheritPaths); }
UsdSpecializes UsdPrim::GetSpecializes() const { return UsdSpecializes(*this, SdfFieldKeys().Specializes); }
UsdVariantSets UsdPrim::GetVariantSets() const { return UsdVariantSets(*this); }
UsdVariantSet UsdPrim::GetVariantSet(const std::string& name) const { return UsdVariantSet(*this, name); }

// ---- list editors ----

template <class T>
bool Usd_ArcEditor<T>::Add(const T& item, UsdListPosition position) const {
    // Edits the list op found in the edit target's own spec, not the composed list. Items that
    // come from other layers are therefore neither seen nor copied here.
    auto s = lock_stage(prim_.GetStage(), prim_.GetPath());
    SdfPrimSpec spec = edit_prim_spec(*s, prim_.GetPath(), true);
    if (!spec) return false;
    auto op = spec.template GetFieldAs<SdfListOp<T>>(field_);
    // Takes its list by value and removes the item before inserting it, so adding it again moves
    // it instead of doubling it: [a, b] with a added at the back becomes [b, a].
    auto insert = [&](std::vector<T> items, bool front) {
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        items.insert(front ? items.begin() : items.end(), item);
        return items;
    };
    if (op.IsExplicit()) {
        // An explicit list is the complete answer and has no prepended or appended part, so the
        // position is ignored and the item goes to the end.
        op.SetExplicitItems(insert(op.GetExplicitItems(), false));
    } else {
        // The position carries two choices: which list takes the item, and which end of that list
        // it goes to.
        bool prepend = position == UsdListPositionFrontOfPrependList || position == UsdListPositionBackOfPrependList;
        bool front = position == UsdListPositionFrontOfPrependList || position == UsdListPositionFrontOfAppendList;
        if (prepend) op.SetPrependedItems(insert(op.GetPrependedItems(), front));
        else op.SetAppendedItems(insert(op.GetAppendedItems(), front));
        // An earlier Remove may have left the item among the deletions; it is taken out so that
        // the op does not both add and delete it.
        auto deleted = op.GetDeletedItems();
        deleted.erase(std::remove(deleted.begin(), deleted.end(), item), deleted.end());
        op.SetDeletedItems(deleted);
    }
    spec.SetField(field_, op);
    return true;
}

// In an explicit list, dropping the item is enough. Otherwise it is also recorded as deleted,
// because a weaker layer may still supply it.
template <class T>
bool Usd_ArcEditor<T>::Remove(const T& item) const {
    auto s = lock_stage(prim_.GetStage(), prim_.GetPath());
    SdfPrimSpec spec = edit_prim_spec(*s, prim_.GetPath(), true);
    if (!spec) return false;
    auto op = spec.template GetFieldAs<SdfListOp<T>>(field_);
    auto without = [&](std::vector<T> items) {
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        return items;
    };
    if (op.IsExplicit()) {
        op.SetExplicitItems(without(op.GetExplicitItems()));
    } else {
        op.SetPrependedItems(without(op.GetPrependedItems()));
        op.SetAppendedItems(without(op.GetAppendedItems()));
        // Taken out before it is pushed back, so repeated removals leave a single entry.
        auto deleted = without(op.GetDeletedItems());
        deleted.push_back(item);
        op.SetDeletedItems(deleted);
    }
    spec.SetField(field_, op);
    return true;
}

// Erases this layer's whole list op, which lets weaker lists through again, whereas Set with an
// empty vector writes an explicit empty list that hides them. A missing spec is not a failure, so
// the result says just whether the prim may be edited.
template <class T>
bool Usd_ArcEditor<T>::Clear() const {
    auto s = lock_stage(prim_.GetStage(), prim_.GetPath());
    SdfPrimSpec spec = edit_prim_spec(*s, prim_.GetPath(), false);
    if (spec) spec.ClearField(field_);
    return s->CheckEditable(prim_.GetPath());
}

// Replaces whatever op the field held, deletions included, with an explicit list that overrides
// weaker layers.
template <class T>
bool Usd_ArcEditor<T>::Set(const std::vector<T>& items) const {
    auto s = lock_stage(prim_.GetStage(), prim_.GetPath());
    SdfPrimSpec spec = edit_prim_spec(*s, prim_.GetPath(), true);
    if (!spec) return false;
    spec.SetField(field_, SdfListOp<T>::CreateExplicit(items));
    return true;
}

// The template bodies are in this file, so other source files can link just against the item types
// instantiated here. A new item type needs its own line.
template class Usd_ArcEditor<SdfReference>;
template class Usd_ArcEditor<SdfPayload>;
template class Usd_ArcEditor<SdfPath>;
template class Usd_ArcEditor<TfToken>;

// ---- variants ----

bool UsdVariantSet::IsValid() const {
    // Reads the prim's variant set names through the stage, so a set introduced by another layer
    // counts as well.
    auto names = prim_.GetVariantSetNames();
    return std::find(names.begin(), names.end(), name_) != names.end();
}

bool UsdVariantSet::HasAuthoredVariant(const std::string& variant) const {
    auto names = GetVariantNames();
    return std::find(names.begin(), names.end(), variant) != names.end();
}

bool UsdVariantSet::HasAuthoredVariantSelection() const { return !GetVariantSelection().empty(); }

// For the prim /Car, the set color and the variant red this is /Car{color=red}, the path at which
// AddVariant makes its spec.
SdfPath UsdVariantSet::GetVariantEditPath(const std::string& variant) const {
    return prim_.GetPath().AppendVariantSelection(name_, variant);
}

bool UsdVariantSet::AddVariant(const std::string& variant, UsdListPosition) const {
    auto s = lock_stage(prim_.GetStage(), prim_.GetPath());
    SdfPrimSpec spec = edit_prim_spec(*s, prim_.GetPath(), true);
    if (!spec) return false;
    SdfPath path = GetVariantEditPath(variant);
    // Names that cannot form a variant path stop here, before the set name is added to the prim.
    if (path.IsEmpty()) return false;
    // The set's name has to be listed on the prim as well as having a variant spec. It is added
    // just when the stage does not know the set yet, so a set listed in another layer is not
    // listed again here.
    if (!IsValid()) UsdVariantSets(prim_).AddVariantSet(name_);
    return bool(SdfCreatePrimInLayer(s->GetEditTarget().GetLayer(), path));
}

bool UsdVariantSet::SetVariantSelection(const std::string& variant) const {
    auto s = lock_stage(prim_.GetStage(), prim_.GetPath());
    SdfPrimSpec spec = edit_prim_spec(*s, prim_.GetPath(), true);
    if (!spec) return false;
    // The variant is not looked up, so a selection can be written before its variant exists.
    spec.SetVariantSelection(name_, variant);
    return true;
}

bool UsdVariantSet::ClearVariantSelection() const { return SetVariantSelection(""); }

UsdVariantSet UsdVariantSets::AddVariantSet(const std::string& name, UsdListPosition position) const {
    // The outcome of Add is not passed on: the handle is returned even when the edit was refused.
    // Use IsValid to see whether the set is there.
    Usd_ArcEditor<std::string>(prim_, SdfFieldKeys().VariantSetNames).Add(name, position);
    return UsdVariantSet(prim_, name);
}

template class Usd_ArcEditor<std::string>;

bool UsdVariantSets::HasVariantSet(const std::string& name) const { return UsdVariantSet(prim_, name).IsValid(); }

// ---- attribute values ----

bool UsdAttribute::Set(const VtValue& value, UsdTimeCode time) const {
    auto s = lock_stage(stage_, path_);
    // The type comes from the schema or a composed opinion, so an attribute has to exist before it
    // can be set; CreateAttribute makes a new one.
    SdfValueTypeName type = GetTypeName();
    if (!type) {
        UsdSetLastError("cannot set <" + path_.GetString() + ">: no such attribute");
        return false;
    }
    VtValue stored;
    // Conversion comes before any spec is made, so a value of the wrong type leaves the layer
    // unchanged. A value block has no attribute type to convert to and is stored as it is.
    if (!value.IsHolding<SdfValueBlock>() && !Usd_ConvertToType(value, type, &stored)) {
        UsdSetLastError("cannot set <" + path_.GetString() + ">: a value of type '" + value.GetTypeName() +
                        "' does not convert to the attribute's type '" + type.GetAsString() + "'");
        return false;
    }
    if (value.IsHolding<SdfValueBlock>()) stored = value;
    SdfPrimSpec prim = edit_prim_spec(*s, path_.GetPrimPath(), true);
    if (!prim) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    // The attribute may be known just from a schema or another layer. Its spec in the edit layer
    // then takes the composed type, variability and custom flag.
    if (!layer->HasSpec(path_) &&
        !SdfAttributeSpec::New(prim, path_.GetName(), type, GetVariability(), IsCustom()))
        return false;
    if (time.IsDefault()) {
        layer->SetField(path_, SdfFieldKeys().Default, stored);
    } else {
        // The samples form a single field value, so the map is read, changed and written back
        // whole. Other samples in this layer stay, and a sample already at the same layer time is
        // replaced.
        auto samples = layer->GetFieldAs<SdfTimeSampleMap>(path_, SdfFieldKeys().TimeSamples);
        samples[layer_time(*s, time.GetValue())] = stored;
        layer->SetField(path_, SdfFieldKeys().TimeSamples, samples);
    }
    return true;
}

// Drops the default and the samples from the edit layer but keeps the spec, with its metadata and
// connections. Having no spec counts as success.
bool UsdAttribute::Clear() const {
    auto s = lock_stage(stage_, path_);
    if (!s->CheckEditable(path_.GetPrimPath())) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    if (!layer->HasSpec(path_)) return true;
    layer->EraseField(path_, SdfFieldKeys().Default);
    layer->EraseField(path_, SdfFieldKeys().TimeSamples);
    return true;
}

bool UsdAttribute::ClearAtTime(UsdTimeCode time) const {
    auto s = lock_stage(stage_, path_);
    if (!s->CheckEditable(path_.GetPrimPath())) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    if (!layer->HasSpec(path_)) return true;
    if (time.IsDefault()) {
        layer->EraseField(path_, SdfFieldKeys().Default);
        return true;
    }
    auto samples = layer->GetFieldAs<SdfTimeSampleMap>(path_, SdfFieldKeys().TimeSamples);
    // Goes through the same layer_time mapping as Set, so the stage time used for writing finds
    // the sample again. The match is on the exact time; if there is no such sample, the map stays
    // as it was.
    samples.erase(layer_time(*s, time.GetValue()));
    // When the last sample goes the field goes too, so that no empty map stays behind as an
    // opinion.
    if (samples.empty()) layer->EraseField(path_, SdfFieldKeys().TimeSamples);
    else layer->SetField(path_, SdfFieldKeys().TimeSamples, samples);
    return true;
}

void UsdAttribute::Block() const {
    // Clear goes first so that no older samples stay in the layer beside the block. If the prim
    // cannot be edited, Clear returns false and nothing is written.
    if (Clear()) Set(VtValue(SdfValueBlock()));
}

namespace {
// The common path for editing targets and connections: find or make the property's spec in the
// edit layer, read its list op, let edit change it, and store it. A stage that is gone throws, as
// in lock_stage.
bool set_paths(const UsdProperty& prop, const TfToken& field, const std::function<void(SdfPathListOp&)>& edit) {
    auto s = prop.GetStage();
    if (!s) throw std::runtime_error("the stage of <" + prop.GetPath().GetString() + "> is gone");
    SdfPrimSpec prim = edit_prim_spec(*s, prop.GetPath().GetPrimPath(), true);
    if (!prim) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    const SdfPath& path = prop.GetPath();
    if (!layer->HasSpec(path)) {
        // The field decides which kind of spec is made: target paths belong to a relationship, and
        // the other callers pass connection paths, which belong to an attribute.
        if (field == SdfFieldKeys().TargetPaths) {
            if (!SdfRelationshipSpec::New(prim, path.GetName(), prop.IsCustom())) return false;
        } else {
            UsdAttribute attr(s->WeakThis(), path);
            if (!SdfAttributeSpec::New(prim, path.GetName(), attr.GetTypeName(), attr.GetVariability(), attr.IsCustom()))
                return false;
        }
    }
    // A field that is not authored yet gives a fresh op, so edit can work on it without a special
    // case.
    auto op = layer->GetFieldAs<SdfPathListOp>(path, field);
    edit(op);
    layer->SetField(path, field, op);
    return true;
}

// Adds `path` at the back of the list the op already edits.
void append_path(SdfPathListOp& op, const SdfPath& path) {
    // An explicit list stays explicit: [/A.x] plus /B.y becomes [/A.x, /B.y]. Otherwise the path
    // joins the prepended items, which leaves the targets of weaker layers in place.
    auto type = op.IsExplicit() ? SdfListOpType::Explicit : SdfListOpType::Prepended;
    auto items = op.GetItems(type);
    items.push_back(path);
    op.SetItems(type, items);
}
}  // namespace

bool UsdAttribute::SetConnections(const SdfPathVector& sources) const {
    // set_paths may have to make an attribute spec, which needs a type, so an attribute the stage
    // does not know is turned away first.
    if (!IsValid()) return false;
    return set_paths(*this, SdfFieldKeys().ConnectionPaths, [&](SdfPathListOp& op) { op.SetExplicitItems(sources); });
}
bool UsdAttribute::AddConnection(const SdfPath& source) const {
    if (!IsValid()) return false;
    return set_paths(*this, SdfFieldKeys().ConnectionPaths, [&](SdfPathListOp& op) { append_path(op, source); });
}
// Erases just this layer's list, so connections from weaker layers can return. SetConnections with
// an empty vector hides those instead.
bool UsdAttribute::ClearConnections() const {
    auto s = lock_stage(stage_, path_);
    if (!s->CheckEditable(path_.GetPrimPath())) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    if (layer->HasSpec(path_)) layer->EraseField(path_, SdfFieldKeys().ConnectionPaths);
    return true;
}

bool UsdRelationship::SetTargets(const SdfPathVector& targets) const {
    // There is no IsValid test as there is for attributes: a relationship spec needs no type, so
    // set_paths can make one for a relationship that does not exist yet.
    return set_paths(*this, SdfFieldKeys().TargetPaths, [&](SdfPathListOp& op) { op.SetExplicitItems(targets); });
}
bool UsdRelationship::AddTarget(const SdfPath& target) const {
    return set_paths(*this, SdfFieldKeys().TargetPaths, [&](SdfPathListOp& op) { append_path(op, target); });
}
bool UsdRelationship::ClearTargets(bool removeSpec) const {
    auto s = lock_stage(stage_, path_);
    if (!s->CheckEditable(path_.GetPrimPath())) return false;
    SdfLayerHandle layer = s->GetEditTarget().GetLayer();
    if (!layer->HasSpec(path_)) return true;
    // Deleting the spec also takes the relationship's other fields in this layer with it; without
    // removeSpec they stay and just the targets go.
    if (removeSpec) return layer->DeleteSpec(path_);
    layer->EraseField(path_, SdfFieldKeys().TargetPaths);
    return true;
}

}  // namespace tovel::usd
