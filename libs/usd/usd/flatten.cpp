// UsdStage::Flatten: the composed stage written as one layer. Every prim
// (inactive ones, overs and classes included) becomes a spec holding its
// composed metadata and property values; composition arcs are gone, except
// that instances keep instancing: each prototype is written once, as a root
// "Flattened_Prototype_N" prim that its instances reference.

#include <set>
#include <unordered_map>
#include <vector>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/usd/resolve.hpp"
#include "libs/usd/usd/stage.hpp"
#include "libs/usd/usd/value_map.hpp"
#include "libs/usd/usd/value_site.hpp"

namespace tovel::usd {

namespace {

const std::set<TfToken>& prim_fields_not_copied() {
    const auto& k = SdfFieldKeys();
    const auto& c = SdfChildrenKeys();
    static const std::set<TfToken> fields{k.Specifier, k.TypeName, k.References, k.Payload, k.InheritPaths,
                                          k.Specializes, k.VariantSetNames, k.VariantSelection, k.Relocates,
                                          k.PrimOrder, k.ApiSchemas, k.Clips, k.ClipSets,
                                          c.PrimChildren, c.PropertyChildren, c.VariantSetChildren,
                                          c.VariantChildren};
    return fields;
}

const std::set<TfToken>& property_fields_not_copied() {
    const auto& k = SdfFieldKeys();
    static const std::set<TfToken> fields{k.Default, k.TimeSamples, k.ConnectionPaths, k.TargetPaths,
                                          k.TypeName, k.Variability, k.Custom};
    return fields;
}

class Flattener {
public:
    Flattener(const UsdStage& stage, SdfLayer& out) : stage_(stage), out_(out) {
        for (const auto& proto : stage.GetPrototypes())
            proto_names_.emplace_back(proto.GetPath(), SdfPath::AbsoluteRootPath().AppendChild(TfToken(
                                                           "Flattened" + proto.GetPath().GetName().substr(1))));
    }

    SdfPath Rename(const SdfPath& path) const {
        for (const auto& [from, to] : proto_names_)
            if (path.HasPrefix(from)) return path.ReplacePrefix(from, to);
        return path;
    }

    void Prim(const Usd_PrimData& data, const SdfPath& dst, bool prototype_root) {
        const auto& keys = SdfFieldKeys();
        out_.CreateSpec(dst, SdfSpecType::Prim);
        if (prototype_root) {
            out_.SetField(dst, keys.Specifier, SdfSpecifier::Over);
            return;
        }
        out_.SetField(dst, keys.Specifier, data.specifier);
        if (!data.typeName.IsEmpty()) out_.SetField(dst, keys.TypeName, data.typeName);
        CopyMetadata(data, TfToken(), dst, prim_fields_not_copied());
        auto schemas = Usd_ComposeListField<TfToken>(data, TfToken(), keys.ApiSchemas);
        if (!schemas.empty()) out_.SetField(dst, keys.ApiSchemas, SdfTokenListOp::CreateExplicit(schemas));
        if (data.instance && data.prototypeData) {
            SdfReferenceListOp refs;
            refs.SetAddedItems({SdfReference("", Rename(data.prototypeData->path))});
            out_.SetField(dst, keys.References, refs);
        }
        UsdPrim prim(stage_.WeakThis(), data.path);
        for (const auto& name : prim.GetAuthoredPropertyNames()) Property(data, name, dst.AppendProperty(name));
    }

    void Property(const Usd_PrimData& data, const TfToken& name, const SdfPath& dst) {
        const auto& keys = SdfFieldKeys();
        SdfSpecType type = SdfSpecType::Unknown;
        Usd_ForEachSpec(data, name, [&](const Usd_SpecSite& site) {
            type = (*site.layer)->GetSpecType(site.path);
            return false;
        });
        if (type != SdfSpecType::Attribute && type != SdfSpecType::Relationship) return;
        out_.CreateSpec(dst, type);
        SdfPath stage_path = data.path.AppendProperty(name);
        VtValue custom = Usd_ComposeField(data, name, keys.Custom);
        if (!custom.IsEmpty()) out_.SetField(dst, keys.Custom, custom);
        if (type == SdfSpecType::Attribute) {
            // The schema's type and variability win over what a layer says.
            UsdAttribute attr(stage_.WeakThis(), stage_path);
            if (auto type_name = attr.GetTypeName()) out_.SetField(dst, keys.TypeName, type_name.GetCanonical().GetAsToken());
            if (attr.GetVariability() == SdfVariability::Uniform)
                out_.SetField(dst, keys.Variability, SdfVariability::Uniform);
        } else {
            VtValue v = Usd_ComposeField(data, name, keys.Variability);
            if (!v.IsEmpty()) out_.SetField(dst, keys.Variability, v);
        }
        CopyMetadata(data, name, dst, property_fields_not_copied());
        if (type == SdfSpecType::Attribute) {
            UsdAttribute attr(stage_.WeakThis(), stage_path);
            Values(data, name, dst);
            SdfPathVector connections;
            attr.GetConnections(&connections);
            if (!connections.empty()) {
                for (auto& p : connections) p = Rename(p);
                out_.SetField(dst, keys.ConnectionPaths, SdfPathListOp::CreateExplicit(connections));
            }
        } else {
            UsdRelationship rel(stage_.WeakThis(), stage_path);
            SdfPathVector targets;
            rel.GetTargets(&targets);
            if (!targets.empty()) {
                for (auto& p : targets) p = Rename(p);
                out_.SetField(dst, keys.TargetPaths, SdfPathListOp::CreateExplicit(targets));
            }
        }
    }

private:
    void Values(const Usd_PrimData& data, const TfToken& name, const SdfPath& dst) {
        const auto& keys = SdfFieldKeys();
        Usd_ValueSite site;
        if (Usd_FindValueSite(data, name, true, &site))
            out_.SetField(dst, keys.Default, Usd_MapValueForStage(*site.value, *site.layer, site.offset, false));
        // A stronger default hides weaker samples at every time.
        if (Usd_FindValueSite(data, name, false, &site) && site.samples) {
            std::vector<SdfTimeSampleMap::value_type> mapped;
            mapped.reserve(site.samples->size());
            for (const auto& [t, v] : *site.samples)
                mapped.emplace_back(site.offset * t, Usd_MapValueForStage(v, *site.layer, site.offset, false));
            out_.SetField(dst, keys.TimeSamples, SdfTimeSampleMap(std::move(mapped)));
        }
    }

    void CopyMetadata(const Usd_PrimData& data, const TfToken& property, const SdfPath& dst,
                      const std::set<TfToken>& skip) {
        std::vector<TfToken> fields;
        Usd_ForEachSpec(data, property, [&](const Usd_SpecSite& site) {
            for (const auto& f : (*site.layer)->ListFields(site.path))
                if (!skip.count(f) && (!property.IsEmpty() || SdfIsRegisteredPrimField(f)) &&
                    std::find(fields.begin(), fields.end(), f) == fields.end())
                    fields.push_back(f);
            return true;
        });
        // Each site's value is mapped to stage time before dictionaries merge,
        // so a timecode in metadata moves with its layer's offset.
        for (const auto& f : fields) {
            VtValue result = Usd_ComposeMappedField(data, property, f, [](const VtValue& v, const Usd_SpecSite& site) {
                return Usd_MapValueForStage(v, **site.layer, site.Offset(), false);
            });
            if (!result.IsEmpty()) out_.SetField(dst, f, result);
        }
    }

    const UsdStage& stage_;
    SdfLayer& out_;
    std::vector<std::pair<SdfPath, SdfPath>> proto_names_;
};

// Makes the flattened layer a prim at a time: the constructor sets the
// layer's root children (the prototypes, then the active root prims), and
// Make(path) writes one prim with its properties and its children list, in
// any order that reaches a parent before its children. The whole flattening
// is every prim made; an export writes each prim as soon as it is made and
// drops it once written.
class FlatBuild {
public:
    FlatBuild(const UsdStage& stage, const std::vector<Usd_PrimData*>& prototypes, const Usd_PrimData& pseudo,
              SdfLayer& out)
        : flattener_(stage, out), out_(out) {
        TfTokenVector roots;
        for (const Usd_PrimData* proto : prototypes) {
            SdfPath dst = flattener_.Rename(proto->path);
            roots.push_back(dst.GetNameToken());
            pending_.emplace(dst, proto);
        }
        // Inactive prims are left out, like everything below them.
        for (const Usd_PrimData* child : pseudo.children)
            if (child->active) {
                roots.push_back(child->path.GetNameToken());
                pending_.emplace(child->path, child);
            }
        if (!roots.empty()) out_.SetField(SdfPath::AbsoluteRootPath(), SdfChildrenKeys().PrimChildren, roots);
    }

    void Make(const SdfPath& dst) {
        auto it = pending_.find(dst);
        if (it == pending_.end()) return;
        const Usd_PrimData* data = it->second;
        pending_.erase(it);
        flattener_.Prim(*data, dst, data->prototype);
        // An instance keeps instancing: its prototype holds what is below it.
        if (data->instance) return;
        TfTokenVector names;
        for (const Usd_PrimData* child : data->children)
            if (child->active) {
                names.push_back(child->path.GetNameToken());
                pending_.emplace(dst.AppendChild(names.back()), child);
            }
        if (!names.empty()) out_.SetField(dst, SdfChildrenKeys().PrimChildren, names);
    }

private:
    Flattener flattener_;
    SdfLayer& out_;
    // Prims whose parent is made and they are not, by their path in the layer.
    std::unordered_map<SdfPath, const Usd_PrimData*, SdfPathHash> pending_;
};

}  // namespace

namespace {
thread_local std::string t_export_error;
}  // namespace

SdfLayerRefPtr UsdStage::flattened_layer_metadata(bool addSourceFileComment) const {
    SdfLayerRefPtr out = SdfLayer::CreateAnonymous("flattened.usda");
    const auto& keys = SdfFieldKeys();
    const SdfPath& root = SdfPath::AbsoluteRootPath();
    // Layer metadata: the session layer's over the root layer's.
    for (const auto& layer : {root_layer_, session_layer_}) {
        if (!layer) continue;
        for (const auto& field : layer->ListFields(root)) {
            if (field == keys.SubLayers || field == keys.SubLayerOffsets || field == keys.LayerRelocates ||
                field == SdfChildrenKeys().PrimChildren)
                continue;
            out->SetField(root, field, layer->GetField(root, field));
        }
    }
    if (addSourceFileComment) {
        std::string doc = out->GetFieldAs<std::string>(root, keys.Documentation);
        if (!doc.empty()) doc += "\n\n";
        doc += "Generated from Composed Stage of root layer " + root_layer_->GetRealPath() + "\n";
        out->SetField(root, keys.Documentation, doc);
    }
    return out;
}

SdfLayerRefPtr UsdStage::Flatten(bool addSourceFileComment) const {
    Refresh();
    std::lock_guard lock(mutex_);
    SdfLayerRefPtr out = flattened_layer_metadata(addSourceFileComment);
    FlatBuild build(*this, prototypes_, *FindData(SdfPath::AbsoluteRootPath()), *out);
    // Depth first, each prim before its children, as an export writes them.
    const auto& children_key = SdfChildrenKeys().PrimChildren;
    std::vector<SdfPath> todo;
    auto push_children = [&](const SdfPath& parent) {
        auto names = out->GetFieldAs<TfTokenVector>(parent, children_key);
        for (auto it = names.rbegin(); it != names.rend(); ++it) todo.push_back(parent.AppendChild(*it));
    };
    push_children(SdfPath::AbsoluteRootPath());
    while (!todo.empty()) {
        SdfPath path = std::move(todo.back());
        todo.pop_back();
        build.Make(path);
        push_children(path);
    }
    return out;
}

bool UsdStage::ExportToString(std::string* result, bool addSourceFileComment) const {
    SdfLayerRefPtr flat = Flatten(addSourceFileComment);
    return flat->ExportToString(result);
}

bool UsdStage::Export(const std::string& filename, bool addSourceFileComment) const {
    Refresh();
    std::lock_guard lock(mutex_);
    // Each prim is made as the writer reaches it and dropped once written, so
    // neither the whole flattened layer nor its whole text is ever held.
    SdfLayerRefPtr out = flattened_layer_metadata(addSourceFileComment);
    FlatBuild build(*this, prototypes_, *FindData(SdfPath::AbsoluteRootPath()), *out);
    SdfTextWriteHooks hooks;
    hooks.before_prim = [&](const SdfPath& path) { build.Make(path); };
    hooks.after_contents = [&](const SdfPath& path) {
        for (const auto& name : out->GetFieldAs<TfTokenVector>(path, SdfChildrenKeys().PropertyChildren))
            out->DropWrittenSpec(path.AppendProperty(name));
        for (const auto& field : out->ListFields(path))
            if (field != SdfChildrenKeys().PrimChildren) out->EraseField(path, field);
    };
    hooks.after_prim = [&](const SdfPath& path) { out->DropWrittenSpec(path); };
    t_export_error.clear();
    if (out->ExportWhileBuilding(filename, hooks)) return true;
    t_export_error = out->GetLastError();
    return false;
}

const std::string& UsdStage::GetExportError() { return t_export_error; }

}  // namespace tovel::usd
