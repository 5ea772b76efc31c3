#include "libs/usd/usd/namespace_editor.hpp"

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/error.hpp"

#include <algorithm>

namespace tovel::usd {

namespace {

// `path` after the edit; empty when the edit deletes what it points into.
SdfPath edited(const SdfPath& path, const SdfPath& from, const SdfPath& to) {
    if (path.IsEmpty() || !path.HasPrefix(from)) {
        if (path.IsTargetPath()) {
            SdfPath target = edited(path.GetTargetPath(), from, to);
            SdfPath owner = edited(path.GetParentPath(), from, to);
            if (target.IsEmpty() || owner.IsEmpty()) return SdfPath();
            return owner.AppendTarget(target);
        }
        return path;
    }
    return to.IsEmpty() ? SdfPath() : path.ReplacePrefix(from, to);
}

template <class T, class F>
bool edit_list_op(SdfListOp<T>& op, F&& fix) {
    bool changed = false;
    for (auto type : {SdfListOpType::Explicit, SdfListOpType::Added, SdfListOpType::Prepended, SdfListOpType::Appended,
                      SdfListOpType::Deleted, SdfListOpType::Ordered}) {
        if (type == SdfListOpType::Explicit && !op.IsExplicit()) continue;
        if (type != SdfListOpType::Explicit && op.IsExplicit()) continue;
        std::vector<T> items;
        for (const T& item : op.GetItems(type)) {
            std::optional<T> fixed = fix(item);
            if (!fixed || !(*fixed == item)) changed = true;
            if (fixed) items.push_back(*fixed);
        }
        if (changed) op.SetItems(type, items);
    }
    return changed;
}

// An internal reference or payload (no asset path) names a prim of this
// stage: it follows the edit, or goes when the edit deletes its target.
template <class Arc>
std::optional<Arc> edited_internal_arc(const Arc& arc, const SdfPath& from, const SdfPath& to) {
    if (!arc.assetPath.empty() || arc.primPath.IsEmpty()) return arc;
    SdfPath e = edited(arc.primPath, from, to);
    if (e.IsEmpty()) return std::nullopt;
    Arc out = arc;
    out.primPath = e;
    return out;
}

struct PathFix {
    SdfPath spec;
    TfToken field;
    VtValue value;
};

// Every path-valued field of `layer` that names something at or below
// `from`, with the value it takes once `from` moves to `to` (or is deleted,
// `to` empty): relationship targets and connections, internal references
// and payloads. Relative paths are read from the spec that holds them; one
// that cannot be made absolute names nothing here, so it is left alone.
// The layer's index finds the fields, so this costs what it changes.
std::vector<PathFix> path_fixes(const SdfLayerHandle& layer, const SdfPath& from, const SdfPath& to) {
    const auto& keys = SdfFieldKeys();
    const SdfLayerData& data = layer->GetData();
    std::vector<PathFix> fixes;
    for (const SdfPathFieldIndex::Site& site : data.FieldsNamingAtOrBelow(from)) {
        const VtValue* value = data.Get(site.spec, site.field);
        if (!value) continue;
        const SdfPath anchor = site.spec.GetPrimPath();
        if (value->IsHolding<SdfPathListOp>()) {
            auto op = value->UncheckedGet<SdfPathListOp>();
            if (edit_list_op(op, [&](const SdfPath& p) -> std::optional<SdfPath> {
                    SdfPath absolute = p.IsAbsolutePath() ? p : p.MakeAbsolutePath(anchor);
                    if (absolute.IsEmpty()) return p;
                    SdfPath e = edited(absolute, from, to);
                    if (e.IsEmpty()) return std::nullopt;
                    return p.IsAbsolutePath() ? e : p;
                }))
                fixes.push_back({site.spec, site.field, VtValue(op)});
        } else if (value->IsHolding<SdfReferenceListOp>() && site.field == keys.References) {
            auto op = value->UncheckedGet<SdfReferenceListOp>();
            if (edit_list_op(op, [&](const SdfReference& r) { return edited_internal_arc(r, from, to); }))
                fixes.push_back({site.spec, site.field, VtValue(op)});
        } else if (value->IsHolding<SdfPayloadListOp>() && site.field == keys.Payload) {
            auto op = value->UncheckedGet<SdfPayloadListOp>();
            if (edit_list_op(op, [&](const SdfPayload& p) { return edited_internal_arc(p, from, to); }))
                fixes.push_back({site.spec, site.field, VtValue(op)});
        }
    }
    return fixes;
}

}  // namespace

bool UsdNamespaceEditor::queue(Edit edit) {
    std::string why;
    if (!check(edit, &why)) {
        UsdSetLastError(why);
        return false;
    }
    edits_.push_back(std::move(edit));
    return true;
}

bool UsdNamespaceEditor::check(const Edit& edit, std::string* whyNot) const {
    auto fail = [&](const std::string& why) {
        if (whyNot) *whyNot = why;
        return false;
    };
    const SdfPath& from = edit.from;
    if (from.IsEmpty() || !from.IsAbsolutePath() || from.IsAbsoluteRootPath())
        return fail("not a path that can be edited: <" + from.GetString() + ">");
    bool property = from.IsPropertyPath();
    if (property ? !stage_->GetPropertyAtPath(from).IsValid() : !stage_->GetPrimAtPath(from))
        return fail("nothing at <" + from.GetString() + "> to edit");
    if (!stage_->CheckEditable(from.GetPrimPath())) return fail(UsdGetLastError());
    if (!edit.to.IsEmpty()) {
        if (edit.to.IsPropertyPath() != property || !edit.to.IsAbsolutePath())
            return fail("cannot move <" + from.GetString() + "> to <" + edit.to.GetString() + ">");
        if (edit.to.HasPrefix(from)) return fail("cannot move <" + from.GetString() + "> below itself");
        bool taken = property ? stage_->GetPropertyAtPath(edit.to).IsValid() : bool(stage_->GetPrimAtPath(edit.to));
        if (taken) return fail("<" + edit.to.GetString() + "> already exists");
        SdfPath parent = property ? edit.to.GetPrimPath() : edit.to.GetParentPath();
        if (!parent.IsAbsoluteRootPath() && !stage_->GetPrimAtPath(parent))
            return fail("the new parent <" + parent.GetString() + "> does not exist");
        if (!stage_->CheckEditable(property ? edit.to.GetPrimPath() : parent.IsAbsoluteRootPath() ? edit.to : parent))
            return fail(UsdGetLastError());
    }
    // Opinions brought in by an ancestor's arcs live in other layer stacks;
    // moving or deleting them would need relocates.
    UsdPrim prim = stage_->GetPrimAtPath(from.GetPrimPath());
    const PcpPrimIndex& index = prim.GetPrimIndex();
    int depth = int(from.GetPrimPath().GetPathElementCount());
    auto local = stage_->GetPcpCache().GetLayerStack();
    for (int n : index.GetNodeRange()) {
        const PcpNode& node = index.GetNodes()[n];
        if (n == 0 || node.introducedDepth >= depth || !node.hasSpecs) continue;
        if (property && node.layerStack == local) continue;
        SdfPath site = property ? node.path.AppendProperty(from.GetNameToken()) : node.path;
        bool has = false;
        for (const auto& layer : node.layerStack->GetLayers()) has = has || layer->HasSpec(site);
        if (has)
            return fail("<" + from.GetString() + "> is defined by a composition arc on an ancestor; editing it would need relocates");
    }
    // With no spec in the local layer stack there is nothing to move.
    bool local_spec = false;
    for (const auto& layer : local->GetLayers()) local_spec = local_spec || layer->HasSpec(from);
    if (!local_spec) return fail("<" + from.GetString() + "> has no spec in the stage's local layer stack");
    return true;
}

bool UsdNamespaceEditor::CanApplyEdits(std::string* whyNot) const {
    for (const auto& edit : edits_)
        if (!check(edit, whyNot)) return false;
    return true;
}

bool UsdNamespaceEditor::ApplyEdits() {
    std::vector<Edit> edits;
    edits.swap(edits_);
    for (const auto& edit : edits) {
        std::string why;
        if (!check(edit, &why)) {
            UsdSetLastError(why);
            return false;
        }
        apply(edit);
    }
    return true;
}

std::vector<SdfPath> UsdNamespaceEditor::PrimsPointingInto(const SdfPath& path) const {
    std::vector<SdfPath> prims;
    for (const auto& layer : stage_->GetPcpCache().GetLayerStack()->GetLayers()) {
        // Deleting finds the same specs a move would change.
        for (const PathFix& fix : path_fixes(layer, path, SdfPath())) {
            // A spec inside a variant belongs to the prim that holds the variant set.
            const SdfPath prim = fix.spec.GetPrimPath().StripAllVariantSelections();
            if (prim.HasPrefix(path) || std::find(prims.begin(), prims.end(), prim) != prims.end()) continue;
            prims.push_back(prim);
        }
    }
    return prims;
}

void UsdNamespaceEditor::apply(const Edit& edit) {
    for (const auto& layer : stage_->GetPcpCache().GetLayerStack()->GetLayers()) {
        if (layer->HasSpec(edit.from)) {
            if (!edit.to.IsEmpty()) SdfCopySpec(layer, edit.from, layer, edit.to);
            layer->DeleteSpec(edit.from);
        }
        // Fix every path that pointed at what moved (or drop it when deleted).
        for (PathFix& fix : path_fixes(layer, edit.from, edit.to)) layer->SetField(fix.spec, fix.field, std::move(fix.value));
    }
}

}  // namespace tovel::usd
