/*
 * Carries out one edit on a scene's prims, from checking the request to saving the layers it
 * changed. The store's entry point at the end builds a run object around a frame that supplies the
 * stage, the edit layer and a journal, and the run picks a handler by operation kind. A handler
 * checks its input, records the prims it is about to touch in the journal, writes through small
 * attribute helpers, and ends by telling the frame that it failed or finished. Recording has to
 * come before the write it covers. Entities keep their own path and name as attributes, so a
 * handler that makes, copies or moves one writes these again.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/file_format.hpp"
#include "libs/usd/usd/namespace_editor.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdGeom/mesh.hpp"
#include "libs/usd/vt/array.hpp"
#include "pipeline/catalog/asset_descriptor_catalog.hpp"
#include "pipeline/catalog/project_asset_catalog.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/child_names.hpp"
#include "pipeline/stage_store/component_prims.hpp"
#include "pipeline/stage_store/layer_cycles.hpp"
#include "pipeline/stage_store/layer_text.hpp"
#include "pipeline/stage_store/local_opinions_copy.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/prim_writes.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <system_error>

namespace tovel {

namespace fs = std::filesystem;
using usd::GfVec2f;
using usd::GfVec3d;
using usd::GfVec3f;
using usd::SdfLayerHandle;
using usd::SdfPath;
using usd::TfToken;
using usd::UsdPrim;
using usd::VtValue;
namespace Types = usd::SdfValueTypeNames;
using Kind = PrimOperation::Kind;
using Vec3 = std::array<float, 3>;

namespace {

// Creates the attribute with `type` when it is missing. The result is that of the write itself, so
// callers chain calls with && and stop at the first refusal.
bool write(const UsdPrim& prim, const char* name, const usd::SdfValueTypeName& type, const VtValue& value) {
    return get_or_create_attr(prim, TfToken(name), type).Set(value);
}
VtValue vec3d(const Vec3& v) { return VtValue(GfVec3d(v[0], v[1], v[2])); }
VtValue vec3f(const Vec3& v) { return VtValue(GfVec3f(v[0], v[1], v[2])); }

// An absent vector passes, because it means the caller asked for nothing; a NaN or infinity in one
// component is enough to fail.
bool finite(const std::optional<Vec3>& v) {
    return !v || (std::isfinite((*v)[0]) && std::isfinite((*v)[1]) && std::isfinite((*v)[2]));
}

// Roots match whole path elements: "/World/TovelAssets/Rock" is internal, "/World/TovelAssetsOld"
// is not. TovelComponents matches at whatever depth it sits, so
// "/World/Lamp/TovelComponents/Light" is internal too.
bool is_internal_prim_path(const std::string& path) {
    for (const char* root : {"/_TovelAssets", "/__VornPrototypes", "/World/TovelAssets"}) {
        if (path == root || path.starts_with(std::string(root) + "/")) return true;
    }
    return path.ends_with("/TovelComponents") || path.find("/TovelComponents/") != std::string::npos;
}

// A usable absolute prim path other than "/".
std::optional<SdfPath> usable_path(const std::string& text) { return parse_prim_path(text); }

// An inactive prim still counts as present, so adding onto a deactivated name is refused.
// duplicate() tests for activity itself because it may replace such a prim.
bool present(const usd::UsdStageRefPtr& stage, const SdfPath& path) { return stage->GetPrimAtPath(path).IsValid(); }

// Removes the spec of this one layer, children included; what other layers say about the prim
// stays and composes again. False for a null layer, "/", a property path or a path the layer has
// no spec for, so callers that accept a missing spec test for it first.
bool remove_layer_prim_spec(const SdfLayerHandle& layer, const SdfPath& path) {
    if (!layer || path.IsEmpty() || path.IsAbsoluteRootPath() || !path.IsAbsoluteRootOrPrimPath()) return false;
    const usd::SdfPrimSpec spec = layer->GetPrimAtPath(path);
    if (!spec) return false;
    if (path.GetParentPath().IsAbsoluteRootPath()) return layer->RemoveRootPrim(spec);
    return layer->DeleteSpec(path);
}

// Every prim of the subtree, whatever its state. The range stops at an
// instance: its prims are its prototype's, shared with every other
// instance, and none of them is written for one.
bool update_authored_entity_paths(const UsdPrim& root) {
    // No prim means nothing to rewrite, which is a success.
    if (!root) return true;
    for (const UsdPrim& prim : usd::UsdPrimRange::AllPrims(root)) {
        // The stored path does not follow a move or a copy by itself: after /World/A goes to
        // /World/G/A, its child B would still say /World/A/B. Prims that are not entities are
        // passed over.
        if (is_tovel_entity(prim) && !write(prim, "tovel:path", Types::String, VtValue(prim.GetPath().GetString()))) {
            return false;
        }
    }
    return true;
}

// Serves moves as well as copies, since both can end under a new name. A Name component below the
// prim is removed, leaving tovel:name as the name written here. A missing prim is a success.
bool update_duplicated_root_name(const usd::UsdStageRefPtr& stage, const SdfPath& path, const std::string& name) {
    const UsdPrim prim = stage->GetPrimAtPath(path);
    if (!prim) return true;
    if (!write(prim, "tovel:name", Types::String, VtValue(name))) return false;
    const SdfPath name_component = path.AppendChild(TfToken("TovelComponents")).AppendChild(TfToken("Name"));
    if (present(stage, name_component)) stage->RemovePrim(name_component);
    return true;
}

// The stored path must equal the prim's real path, so whatever changes that path later has to go
// through update_authored_entity_paths.
bool stamp_entity(const UsdPrim& prim, const SdfPath& path, const std::string& name) {
    return write(prim, "tovel:entity", Types::Bool, VtValue(true)) &&
           write(prim, "tovel:path", Types::String, VtValue(path.GetString())) &&
           write(prim, "tovel:name", Types::String, VtValue(name));
}

// The order comes first because an xformOp attribute has no effect until xformOpOrder lists it.
// Rotation is in degrees.
bool set_transform_ops(const UsdPrim& prim, const Vec3& translate, const Vec3& rotate, const Vec3& scale) {
    return ensure_xform_order(prim) && write(prim, "xformOp:translate", Types::Double3, vec3d(translate)) &&
           write(prim, "xformOp:rotateXYZ", Types::Double3, vec3d(rotate)) &&
           write(prim, "xformOp:scale", Types::Double3, vec3d(scale));
}

// The component's defaults, then `values` over them; true (and nothing
// written) when the entity cannot carry components.
bool write_component(const usd::UsdStageRefPtr& stage, const SdfPath& entity, const char* type,
                     const std::vector<std::tuple<const char*, usd::SdfValueTypeName, VtValue>>& values,
                     bool* created = nullptr) {
    const UsdPrim component = ensure_component_prim(stage, entity.GetString(), type);
    // Since a skipped component also returns true, this flag is how a caller tells "written" from
    // "entity cannot carry components".
    if (created) *created = component.IsValid();
    if (!component) return true;
    if (!ensure_component_defaults(component, type)) return false;
    for (const auto& [name, value_type, value] : values) {
        if (!write(component, name, value_type, value)) return false;
    }
    return true;
}

bool is_audio_source_kind(std::string_view kind) {
    return kind == "audioSource" || kind == "AudioSource" || kind == "sound" || kind == "Sound";
}
bool is_camera_kind(std::string_view kind) { return kind == "camera" || kind == "Camera"; }

// Uses the numbering add() gets from shape_kind_from_string: 0 cube, 1 sphere, 2 cylinder, 3 cone.
// Both must agree, or the prim's type and its RenderShape token would name different shapes.
TfToken shape_kind_to_token(std::uint32_t kind) {
    switch (kind) {
        case 0: return TfToken("cube");
        case 1: return TfToken("sphere");
        case 2: return TfToken("cylinder");
        default: return TfToken("cone");
    }
}

// Works on the text alone, so the file need not exist. With base /proj/scenes, "../props/a.usd"
// gives /proj/props/a.usd; a rooted path ignores the base.
fs::path resolve_file(const fs::path& base, const std::string& asset_path) {
    const fs::path path(asset_path);
    return path.has_root_directory() ? path.lexically_normal() : (base / path).lexically_normal();
}

// The state of a single operation: construct, call run() once, then read created_path(). run()
// sets the stage, layer and base directory before it dispatches, and create_or_move() sets the
// name and path before it calls a handler, so the private methods cannot be called on their own.
class PrimOperationRun {
public:
    PrimOperationRun(const std::string& scene, const PrimOperation& operation, const std::string& layer_id)
        : frame_(scene, layer_id), op_(operation) {}

    // The prim an add, a copy or a move made (a move lands on a free name
    // beside its new siblings); empty for any other operation.
    [[nodiscard]] const SdfPath& created_path() const { return created_; }

    bool run() {
        // Checked before the stage is touched, so a non-finite transform never reaches a layer. A
        // plain `return false` here and in the handlers' early checks marks a point where nothing
        // has been recorded or written yet.
        if (!frame_.ready() || !finite(op_.initial_translation) || !finite(op_.initial_rotation) ||
            !finite(op_.initial_scale)) {
            return false;
        }
        stage_ = frame_.stage;
        layer_ = frame_.edit_layer();
        base_ = fs::path(scene_directory(frame_.scene));
        const SdfLayerHandle root = stage_->GetRootLayer();
        // Relative URIs normally start from the scene's directory. Under a workspace overlay they
        // start from the directory of the last sublayer listed, the weakest one.
        if (is_workspace_overlay_root(root)) {
            const std::vector<std::string> sublayers = root->GetSubLayerPaths();
            if (!sublayers.empty()) base_ = resolve_sublayer_path(root, sublayers.back()).parent_path();
        }
        // The first three act on a prim that exists and need only its path; the rest also need a
        // parent and a name, which create_or_move() works out for them.
        switch (op_.kind) {
            case Kind::Delete: return remove();
            case Kind::Reset: return reset();
            case Kind::SetInstanceable: return set_instanceable();
            default: return create_or_move();
        }
    }

private:
    bool remove() {
        const std::optional<SdfPath> path = usable_path(op_.source_path);
        if (!path || path->GetString() == "/World" || is_internal_prim_path(path->GetString())) return false;
        if (!present(stage_, *path)) return false;
        frame_.journal.record_prim(layer_, *path);
        // Removing the edit layer's spec is enough when no other layer has the prim. Where one
        // does, the prim composes again from there, and the next step switches it off with an
        // inactive opinion. A prim defined in a sublayer and overridden here goes through both
        // steps.
        if (layer_ && layer_->GetPrimAtPath(*path) && !remove_layer_prim_spec(layer_, *path)) return frame_.fail();
        if (const UsdPrim still = stage_->GetPrimAtPath(*path); still && !still.SetActive(false)) return frame_.fail();
        return frame_.finish();
    }

    // Drops what the edit layer says about the prim and everything below it. A prim defined only
    // in that layer is therefore gone afterwards, and a prim the layer says nothing about makes
    // the operation fail.
    bool reset() {
        const std::optional<SdfPath> path = usable_path(op_.source_path);
        if (!path) return false;
        frame_.journal.record_prim(layer_, *path);
        if (!remove_layer_prim_spec(layer_, *path)) return frame_.fail();
        // The stage recomposes the prim from the layers left, as for any
        // removed spec.
        return frame_.finish();
    }

    bool set_instanceable() {
        const std::optional<SdfPath> path = usable_path(op_.source_path);
        if (!path || is_internal_prim_path(path->GetString())) return false;
        const UsdPrim prim = stage_->GetPrimAtPath(*path);
        if (!prim) return false;
        // An instance shares what its references or payloads bring in, so turning the flag on
        // needs at least one of them. Turning it off has no such condition.
        if (op_.instanceable && !prim.HasAuthoredReferences() && !prim.HasAuthoredPayloads()) return false;
        frame_.journal.record_prim(layer_, *path);
        if (!prim.SetInstanceable(op_.instanceable)) return frame_.fail();
        return frame_.finish();
    }

    bool create_or_move() {
        if (op_.prim_name.empty()) return false;
        const std::string parent_text = op_.parent_path.empty() ? "/World" : op_.parent_path;
        const std::optional<SdfPath> parent_path = usable_path(parent_text);
        if (!parent_path) return false;
        const bool prototype_parent = is_reusable_prototype_path(parent_text);
        // Internal paths are refused as parents, with reusable prototypes as the one exception:
        // new prims may be placed below those.
        if (is_internal_prim_path(parent_text) && !prototype_parent) return false;
        const int kind = static_cast<int>(op_.kind);
        // An enum can hold a number cast from outside its range; such a value stops here, before
        // the stage is changed.
        if (kind < 0 || kind > 7) return false;
        UsdPrim parent = stage_->GetPrimAtPath(*parent_path);
        // A prototype parent that does not exist yet is made on the spot as a Scope. An ordinary
        // parent has to be there and active already.
        if ((!parent || !parent.IsActive()) && prototype_parent) {
            frame_.journal.record_prim(layer_, *parent_path);
            parent = stage_->DefinePrim(*parent_path, TfToken("Scope"));
        }
        if (!parent || !parent.IsActive()) return frame_.fail();
        // From here on the name is the form asset_prim_name returns, not the text that was asked
        // for; paths and stamps both use it.
        name_ = asset_prim_name(op_.prim_name);
        new_path_ = parent_path->AppendChild(TfToken(name_));
        // Both branches come before the occupied-path test because they settle a taken name
        // themselves: a move looks for a free name, and a copy may replace an inactive prim. The
        // move also sets created_ itself, since it may land somewhere other than new_path_.
        if (op_.kind == Kind::Reparent) return reparent(parent, *parent_path);
        if (op_.kind == Kind::Duplicate) return created(duplicate(*parent_path));
        if (present(stage_, new_path_)) return frame_.fail();
        frame_.journal.record_prim(layer_, new_path_);
        switch (op_.kind) {
            case Kind::Add: return created(add());
            case Kind::AddReference: return created(add_reference());
            case Kind::AddPayload: return created(add_payload());
            default: return frame_.fail();
        }
    }

    // The prim made where the operation names it, once it was.
    bool created(bool made) {
        if (made) created_ = new_path_;
        return made;
    }

    // True means refused. It also parses the source path into `source`, which callers may
    // dereference only after a false result. The prefix test stops /World/A from being moved or
    // copied to a place below itself, such as /World/A/B.
    bool source_refusals(const SdfPath& parent_path, std::optional<SdfPath>& source) {
        source = usable_path(op_.source_path);
        return !source || source->GetString() == "/World" || is_internal_prim_path(source->GetString()) ||
               *source == parent_path || parent_path.HasPrefix(*source);
    }

    bool reparent(const UsdPrim& parent, const SdfPath& parent_path) {
        std::optional<SdfPath> source;
        if (source_refusals(parent_path, source)) return frame_.fail();
        const UsdPrim prim = stage_->GetPrimAtPath(*source);
        if (!prim || !prim.IsActive()) return frame_.fail();
        // Taken before the edit, while the specs are still found at the source; it is read after
        // the move to decide whether the old path needs masking.
        const std::vector<usd::SdfPrimSpec> stack = prim.GetPrimStack();
        const std::string name = unique_active_child_name(parent, name_, *source);
        const SdfPath destination = parent_path.AppendChild(TfToken(name));
        // The namespace edit moves the prim's specs in every local layer, and
        // rewrites the paths that pointed into it wherever they are.
        usd::UsdNamespaceEditor editor(stage_);
        // Must be collected before the edit, which rewrites the very paths this search looks for.
        const std::vector<SdfPath> pointing = editor.PrimsPointingInto(*source);
        for (const SdfLayerHandle& layer : stage_->GetLayerStack(false)) {
            // The edit can change any local layer, so each is recorded at the source, the
            // destination and every prim that points into the source. Two layers and three such
            // prims make ten records.
            frame_.journal.record_prim(layer, *source);
            frame_.journal.record_prim(layer, destination);
            for (const SdfPath& path : pointing) frame_.journal.record_prim(layer, path);
        }
        if (layer_) {
            // An inactive spec can be left at the destination by an earlier move away from it, as
            // the masking step below writes one. Moving the prim back would run into that
            // leftover, so it is removed first; a spec that is not marked inactive is kept.
            const usd::SdfPrimSpec leftover = layer_->GetPrimAtPath(destination);
            if (leftover && leftover.HasField(TfToken("active")) && !leftover.GetFieldAs<bool>(TfToken("active"), true)) {
                if (!remove_layer_prim_spec(layer_, destination)) return frame_.fail();
            }
        }
        // The first call only queues the move; ApplyEdits performs it.
        if (!editor.ReparentPrim(prim, parent, TfToken(name)) || !editor.ApplyEdits()) return frame_.fail();
        // Runs after the edit because it writes to the prim at its new path. The name is rewritten
        // too, since the free name found may differ from the one requested.
        if (!update_authored_entity_paths(stage_->GetPrimAtPath(destination)) ||
            !update_duplicated_root_name(stage_, destination, name)) {
            return frame_.fail();
        }
        // A spec from a layer other than the edit layer, including one reached through a
        // reference, may go on composing a prim at the old path. In that case, or when an active
        // prim is still seen there, an inactive override is written at the source to hide it.
        bool elsewhere = false;
        for (const usd::SdfPrimSpec& spec : stack) {
            if (spec && spec.GetLayer() != layer_) elsewhere = true;
        }
        const UsdPrim left = stage_->GetPrimAtPath(*source);
        if (elsewhere || (left && left.IsActive())) {
            const UsdPrim mask = stage_->OverridePrim(*source);
            if (!mask || !mask.SetActive(false)) return frame_.fail();
        }
        // The editor moved the prim in every local layer that held it (and
        // fixed paths pointing at it there): each layer it changed is saved,
        // the edit layer first and the root last.
        const SdfLayerHandle root = stage_->GetRootLayer();
        std::vector<SdfLayerHandle> changed{layer_};
        for (const SdfLayerHandle& layer : stage_->GetLayerStack(false)) {
            if (layer && layer != layer_ && layer != root && layer->IsDirty()) changed.push_back(layer);
        }
        if (root && root != layer_ && root->IsDirty()) changed.push_back(root);
        if (!frame_.finish_saving(changed)) return false;
        // Set only once saving has succeeded, and to the real destination, so the caller learns
        // the name the prim ended up with.
        created_ = destination;
        return true;
    }

    bool duplicate(const SdfPath& parent_path) {
        std::optional<SdfPath> source;
        if (source_refusals(parent_path, source)) return frame_.fail();
        const UsdPrim prim = stage_->GetPrimAtPath(*source);
        if (!prim || !prim.IsActive()) return frame_.fail();
        const SdfLayerHandle target = layer_ ? layer_ : stage_->GetRootLayer();
        if (!target) return frame_.fail();
        const UsdPrim occupant = stage_->GetPrimAtPath(new_path_);
        // Only an active, defined prim blocks the copy. An inactive one, or a bare override, gives
        // way.
        if (occupant && occupant.IsActive() && occupant.IsDefined()) return frame_.fail();
        frame_.journal.record_prim(target, new_path_);
        // The old spec goes first so that its leftover opinions, such as active = false, do not
        // mix with the copied ones.
        if (target->GetPrimAtPath(new_path_) && !remove_layer_prim_spec(target, new_path_)) return frame_.fail();
        if (!copy_local_opinions(stage_, *source, target, new_path_)) return frame_.fail();
        const UsdPrim copy = stage_->GetPrimAtPath(new_path_);
        // The copy may still be switched off by another layer's opinion at this path, or have
        // opinions but no definition. Either way it would not show, so the operation fails.
        if (!copy || !copy.IsActive() || !copy.IsDefined()) return frame_.fail();
        // The copied attributes still hold the source's path and name until this rewrites them.
        if (!update_authored_entity_paths(copy) || !update_duplicated_root_name(stage_, new_path_, name_)) {
            return frame_.fail();
        }
        return frame_.finish_saving({target});
    }

    bool add() {
        const std::string& kind = op_.primitive_kind;
        // The prim path of the asset, not a file. Only the audio and mesh kinds use it; without an
        // asset name, the new prim's own name selects the asset.
        const std::string asset_path = "/World/TovelAssets/" + asset_prim_name(op_.asset_name.empty() ? name_ : op_.asset_name);
        const Vec3 translation = op_.initial_translation.value_or(Vec3{0, 0, 0});
        // Stays zero except for distant lights and cameras. The xformOps and the Transform
        // component both read it later, so the branches set it before either is written.
        Vec3 rotation{0, 0, 0};
        const Vec3 scale{1, 1, 1};
        const bool light = is_light_kind(kind);
        const bool distant = light && light_kind_from_string(kind) == 1;
        UsdPrim prim;
        // These kinds refer to an asset prim by path, so that prim must already be on the stage.
        // The new prim itself is a plain Xform, and its component carries the link.
        if (is_audio_source_kind(kind) || kind == "mesh" || kind == "meshAsset") {
            const std::optional<SdfPath> asset = parse_prim_path(asset_path);
            if (!asset || !present(stage_, *asset)) return frame_.fail();
            prim = stage_->DefinePrim(new_path_, TfToken("Xform"));
        } else if (light) {
            prim = stage_->DefinePrim(new_path_, TfToken(distant ? "DistantLight" : "SphereLight"));
            // The Light component further down repeats the intensity, so change both together. A
            // distant light has an angular size in degrees, a sphere light a radius in scene
            // units.
            if (!prim || !write(prim, "inputs:intensity", Types::Float, VtValue(distant ? 1.0f : 1.5f)) ||
                !write(prim, distant ? "inputs:angle" : "inputs:radius", Types::Float, VtValue(distant ? 0.53f : 0.08f))) {
                return frame_.fail();
            }
            // Lights shine and cameras look along -Z. With Y up, -45 about X tilts the beam 45
            // degrees downward before the turn about Y; the camera's -12 below likewise looks
            // slightly down.
            if (distant) rotation = {-45, 35, 0};
        } else if (is_camera_kind(kind)) {
            prim = stage_->DefinePrim(new_path_, TfToken("Camera"));
            if (!prim || !write(prim, "focalLength", Types::Float, VtValue(55.0f)) ||
                !write(prim, "clippingRange", Types::Float2, VtValue(GfVec2f(0.01f, 1000.0f)))) {
                return frame_.fail();
            }
            rotation = {-12, 0, 0};
        } else if (kind == "xform") {
            prim = stage_->DefinePrim(new_path_, TfToken("Xform"));
        } else {
            // Every kind not matched above ends here and becomes a shape.
            const std::uint32_t shape = shape_kind_from_string(kind);
            const char* type = shape == 1 ? "Sphere" : shape == 2 ? "Cylinder" : shape == 3 ? "Cone" : "Cube";
            prim = stage_->DefinePrim(new_path_, TfToken(type));
            if (!prim) return frame_.fail();
            // The sizes give each shape the same extent: a radius of 0.21 is 0.42 across, equal to
            // the cube's edge and the height. The RenderShape dimensions below use 0.42 as well.
            const bool ok = shape == 0   ? write(prim, "size", Types::Double, VtValue(0.42))
                            : shape == 1 ? write(prim, "radius", Types::Double, VtValue(0.21))
                                         : write(prim, "radius", Types::Double, VtValue(0.21)) &&
                                               write(prim, "height", Types::Double, VtValue(0.42));
            if (!ok) return frame_.fail();
        }
        // Also catches a null prim from the branches that did not test their own. Stamping and
        // transform are common to all kinds, so they wait until the type is settled.
        if (!prim || !prim.SetActive(true) || !stamp_entity(prim, new_path_, name_) ||
            !set_transform_ops(prim, translation, rotation, scale)) {
            return frame_.fail();
        }
        // Repeats the xformOps in component form, from the same three vectors so that the two
        // agree.
        if (!write_component(stage_, new_path_, "Transform",
                             {{"tovel:translation", Types::Double3, vec3d(translation)},
                              {"tovel:rotation", Types::Double3, vec3d(rotation)},
                              {"tovel:scale", Types::Double3, vec3d(scale)}})) {
            return frame_.fail();
        }
        const Vec3 warm{1.0f, 0.94f, 0.82f};
        const Vec3 blue{0.1f, 0.55f, 1.0f};
        // This second chain must sort kinds as the first one did, or a prim would get another
        // kind's component. A plain xform matches none of its branches and keeps `ok` true.
        bool ok = true;
        if (light) {
            // The light prim and its Light component hold the same colour, range and shadow flag;
            // a new default belongs in both places.
            ok = write(prim, "inputs:color", Types::Color3f, vec3f(warm)) && write(prim, "tovel:range", Types::Float, VtValue(4.0f)) &&
                 write(prim, "tovel:castsShadows", Types::Bool, VtValue(true)) &&
                 write_component(stage_, new_path_, "Light",
                                 {{"tovel:lightKind", Types::Token, VtValue(TfToken(distant ? "distant" : "sphere"))},
                                  {"tovel:color", Types::Color3f, vec3f(warm)},
                                  {"tovel:intensity", Types::Float, VtValue(distant ? 1.0f : 1.5f)},
                                  {"tovel:range", Types::Float, VtValue(4.0f)},
                                  {"tovel:castsShadows", Types::Bool, VtValue(true)}});
        } else if (is_camera_kind(kind)) {
            ok = write(prim, "tovel:primary", Types::Bool, VtValue(true)) &&
                 write_component(stage_, new_path_, "Camera",
                                 {{"tovel:fov", Types::Float, VtValue(55.0f)},
                                  {"tovel:clippingRange", Types::Float2, VtValue(GfVec2f(0.01f, 1000.0f))},
                                  {"tovel:primary", Types::Bool, VtValue(true)}});
        } else if (is_audio_source_kind(kind)) {
            const Vec3 orange{1.0f, 0.55f, 0.1f};
            // The RenderShape is added only when the AudioSource component was really made. An
            // entity that cannot carry components skips both and still succeeds.
            bool created = false;
            ok = set_display_color(prim, orange) &&
                 write_component(stage_, new_path_, "AudioSource",
                                 {{"tovel:assetPath", Types::String, VtValue(asset_path)},
                                  {"tovel:volume", Types::Float, VtValue(1.0f)},
                                  {"tovel:loop", Types::Bool, VtValue(true)},
                                  {"tovel:autoplay", Types::Bool, VtValue(true)}},
                                 &created) &&
                 (!created || write_component(stage_, new_path_, "RenderShape",
                                              {{"tovel:shape", Types::Token, VtValue(TfToken("sphere"))},
                                               {"tovel:color", Types::Color3f, vec3f(orange)},
                                               {"tovel:dimensions", Types::Float3, VtValue(GfVec3f(0.24f, 0.24f, 0.24f))}}));
        } else if (kind == "mesh" || kind == "meshAsset") {
            ok = set_display_color(prim, blue) &&
                 write_component(stage_, new_path_, "MeshAsset",
                                 {{"tovel:assetPath", Types::String, VtValue(asset_path)},
                                  {"tovel:proxyDimensions", Types::Float3, VtValue(GfVec3f(1, 1, 1))}});
        } else if (kind != "xform") {
            // Unlike the other kinds, a shape requires its component: write_component returns true
            // for a skipped one, so `created` is tested as well.
            bool created = false;
            ok = set_display_color(prim, blue) &&
                 write_component(stage_, new_path_, "RenderShape",
                                 {{"tovel:shape", Types::Token, VtValue(shape_kind_to_token(shape_kind_from_string(kind)))},
                                  {"tovel:color", Types::Color3f, vec3f(blue)},
                                  {"tovel:dimensions", Types::Float3, VtValue(GfVec3f(0.42f, 0.42f, 0.42f))}},
                                 &created) &&
                 created;
        }
        if (!ok) return frame_.fail();
        return frame_.finish();
    }

    SdfLayerHandle receiving_layer() const { return layer_ ? layer_ : stage_->GetRootLayer(); }

    bool add_reference() {
        // A URI alone refers to the file's default prim, a prim path alone to a prim of this
        // stage, and both together to that prim inside the file.
        if (op_.reference_uri.empty() && op_.reference_prim_path.empty()) return frame_.fail();
        SdfPath target;
        if (!op_.reference_prim_path.empty()) {
            const SdfPath parsed(op_.reference_prim_path);
            if (!parsed.IsEmpty()) {
                // A reference can only target a prim, so "/" and property paths are refused.
                if (!parsed.IsAbsoluteRootOrPrimPath() || parsed.IsAbsoluteRootPath()) return frame_.fail();
                target = parsed;
            }
        }
        if (op_.reference_uri.empty()) {
            const UsdPrim referenced = stage_->GetPrimAtPath(target);
            if (target.IsEmpty() || !referenced || !referenced.IsActive()) return frame_.fail();
        } else {
            if (!asset_path_in_project_scope(frame_.scene, base_, op_.reference_uri)) return frame_.fail();
            // A file that already leads back to the receiving layer would close a loop, for
            // example A referring to B while B refers to A. This is tested before the new prim is
            // defined.
            if (closes_layer_cycle(receiving_layer(), op_.reference_uri)) return frame_.fail();
            const fs::path file = resolve_file(base_, op_.reference_uri);
            if (const std::optional<fs::path> project = find_project_files_root(file)) {
                std::error_code error;
                // Compared in canonical form because one file can be spelled in several ways,
                // through ".." or a symlink. A file with no catalog record passes; one whose
                // record is abstract or not valid for runtime is refused.
                const fs::path canonical = fs::weakly_canonical(file, error);
                for (const AssetDescriptorRecord& record : list_asset_descriptor_catalog(*project).records) {
                    std::error_code record_error;
                    if (fs::weakly_canonical(record.physical_path, record_error) != canonical) continue;
                    if (record.abstract || !record.valid_for_runtime()) return frame_.fail();
                    break;
                }
            }
        }
        const std::string extension = lowercase_extension(op_.reference_uri);
        // A type of our own would be the strongest opinion and hide the
        // referenced root's: a referenced Cube would compose as an Xform and
        // draw nothing. A package's root stays an Xform: its content sits
        // below it.
        const bool layer_reference = !op_.reference_uri.empty() && extension != ".usdz";
        const UsdPrim prim = stage_->DefinePrim(new_path_, layer_reference ? TfToken() : TfToken("Xform"));
        if (!prim || !prim.SetActive(true)) return frame_.fail();
        if (extension == ".usdz") {
            if (!stamp_entity(prim, new_path_, name_) || !write(prim, "tovel:packageRoot", Types::Bool, VtValue(true))) {
                return frame_.fail();
            }
            // A package sits two levels down: the entity, a space prim holding the unit and axis
            // correction, then a content prim holding the reference. The correction thus stays off
            // the entity, whose own transform ops can be written below without overwriting it.
            const SdfPath space_path = new_path_.AppendChild(TfToken("__VornPackageSpace"));
            const UsdPrim space = stage_->DefinePrim(space_path, TfToken("Xform"));
            if (!space || !correct_package_space(space, resolve_file(base_, op_.reference_uri))) return frame_.fail();
            const UsdPrim content = stage_->DefinePrim(space_path.AppendChild(TfToken("__VornPackageContent")), TfToken("Xform"));
            if (!content || !content.GetReferences().AddReference(op_.reference_uri, target)) return frame_.fail();
        } else {
            const bool added = op_.reference_uri.empty() ? prim.GetReferences().AddInternalReference(target)
                                                         : prim.GetReferences().AddReference(op_.reference_uri, target);
            if (!added) return frame_.fail();
            if (!op_.reference_uri.empty() && !write(prim, "tovel:compositionRoot", Types::Bool, VtValue(true))) {
                return frame_.fail();
            }
        }
        // When not asked for, the flag is left unwritten instead of being set to false.
        if (op_.instanceable && !prim.SetInstanceable(true)) return frame_.fail();
        // An instance of a prototype becomes an entity of its own. The stamp written here is
        // stronger than a path and name that come through the reference.
        if (op_.reference_uri.empty() && is_reusable_prototype_path(target.GetString()) &&
            !stamp_entity(prim, new_path_, name_)) {
            return frame_.fail();
        }
        // Only the values given are written. A default for a missing one would override the
        // transform that the referenced prim brings along.
        if (op_.initial_translation || op_.initial_rotation || op_.initial_scale) {
            if (!ensure_xform_order(prim)) return frame_.fail();
            if (op_.initial_translation && !write(prim, "xformOp:translate", Types::Double3, vec3d(*op_.initial_translation))) {
                return frame_.fail();
            }
            if (op_.initial_rotation && !write(prim, "xformOp:rotateXYZ", Types::Double3, vec3d(*op_.initial_rotation))) {
                return frame_.fail();
            }
            if (op_.initial_scale && !write(prim, "xformOp:scale", Types::Double3, vec3d(*op_.initial_scale))) {
                return frame_.fail();
            }
        }
        return frame_.finish();
    }

    // Units and up axis of a package brought to metres and Y up.
    static bool correct_package_space(const UsdPrim& space, const fs::path& package) {
        // Loads no payloads, since only the stage's units and up axis are read. A package that
        // cannot be opened gets no correction and is not an error here.
        const usd::UsdStageRefPtr opened = usd::UsdStage::Open(package.string(), usd::UsdStage::LoadNone);
        if (!opened) return true;
        // The lower bound keeps the scale above zero, so the content can never collapse to a
        // point.
        const double meters = std::max(usd::UsdGeomGetStageMetersPerUnit(opened), 1e-6);
        const TfToken up = usd::UsdGeomGetStageUpAxis(opened);
        usd::VtArray<TfToken> order;
        if (up != TfToken("Y")) {
            // Turning -90 about X brings +Z onto +Y; for X up, 90 about Z brings +X onto +Y.
            const Vec3 rotation = up == TfToken("Z") ? Vec3{-90, 0, 0} : Vec3{0, 0, 90};
            if (!write(space, "xformOp:rotateXYZ", Types::Double3, vec3d(rotation))) return false;
            order.push_back(TfToken("xformOp:rotateXYZ"));
        }
        // A package in centimetres reports 0.01 and gets a scale of 0.01, so 180 units become 1.8
        // metres. One already in metres gets no scale op.
        if (std::abs(meters - 1.0) > 1e-6) {
            if (!write(space, "xformOp:scale", Types::Double3, VtValue(GfVec3d(meters, meters, meters)))) return false;
            order.push_back(TfToken("xformOp:scale"));
        }
        // Lists just the ops written above; with none, no order is written either.
        return order.empty() || write(space, "xformOpOrder", Types::TokenArray, VtValue(order));
    }

    bool add_payload() {
        if (op_.payload_uri.empty()) return frame_.fail();
        if (!asset_path_in_project_scope(frame_.scene, base_, op_.payload_uri)) return frame_.fail();
        if (closes_layer_cycle(receiving_layer(), op_.payload_uri)) return frame_.fail();
        const fs::path file = resolve_file(base_, op_.payload_uri);
        std::error_code error;
        if (!fs::exists(file, error)) return frame_.fail();
        // No FBX file format here: FBX files enter scenes as mesh assets.
        if (file.extension() == ".fbx" && usd::SdfFileFormat::FindByExtension(file.string()) == nullptr) return frame_.fail();
        const std::string asset_name = asset_prim_name(op_.asset_name.empty() ? name_ : op_.asset_name);
        const SdfPath assets("/World/TovelAssets");
        const SdfPath asset_path = assets.AppendChild(TfToken(asset_name));
        // create_or_move() has recorded only the new entity's path, and this operation writes a
        // second prim, so that one is recorded here.
        frame_.journal.record_prim(layer_, asset_path);
        if (!define_assets_scope(stage_)) return frame_.fail();
        // An asset prim already at this path is reused, and its name, type and source are
        // overwritten with those of this payload.
        const UsdPrim asset = stage_->DefinePrim(asset_path, TfToken("Scope"));
        if (!asset || !asset.SetActive(true) || !write(asset, "tovel:name", Types::String, VtValue(asset_name)) ||
            !write(asset, "tovel:assetType", Types::Token, VtValue(TfToken("mesh"))) ||
            !write(asset, "tovel:source", Types::Asset, VtValue(usd::SdfAssetPath(op_.payload_uri)))) {
            return frame_.fail();
        }
        const UsdPrim prim = stage_->DefinePrim(new_path_, TfToken("Xform"));
        if (!prim || !prim.SetActive(true) || !prim.GetPayloads().AddPayload(op_.payload_uri)) return frame_.fail();
        const Vec3 translation = op_.initial_translation.value_or(Vec3{0, 0, 0});
        if (!stamp_entity(prim, new_path_, name_) || !set_transform_ops(prim, translation, {0, 0, 0}, {1, 1, 1}) ||
            !set_display_color(prim, {0.48f, 0.36f, 0.95f})) {
            return frame_.fail();
        }
        // The MeshAsset component holds the asset's prim path, while the file's URI is kept in the
        // asset's tovel:source and in the payload.
        if (!write_component(stage_, new_path_, "Transform",
                             {{"tovel:translation", Types::Double3, vec3d(translation)},
                              {"tovel:rotation", Types::Double3, vec3d({0, 0, 0})},
                              {"tovel:scale", Types::Double3, vec3d({1, 1, 1})}}) ||
            !write_component(stage_, new_path_, "MeshAsset",
                             {{"tovel:assetPath", Types::String, VtValue(asset_path.GetString())},
                              {"tovel:proxyDimensions", Types::Float3, VtValue(GfVec3f(1, 1, 1))}})) {
            return frame_.fail();
        }
        return frame_.finish();
    }

    OperationFrame frame_;
    // A reference, so the operation passed in must outlive the run.
    const PrimOperation& op_;
    usd::UsdStageRefPtr stage_;
    SdfLayerHandle layer_;
    // The directory relative reference and payload URIs are resolved against.
    fs::path base_;
    std::string name_;
    SdfPath new_path_;
    SdfPath created_;
};

}  // namespace

// `created` may be null. It is written only on success: the new prim's path for an add, copy or
// move, and an empty string for a delete, reset or instanceable change. On failure it keeps its
// old value.
bool UsdStageStore::apply_prim_operation(const std::string& scene, const PrimOperation& operation,
                                         const std::string& layer_id, std::string* created) const {
    PrimOperationRun run(scene, operation, layer_id);
    const bool applied = run.run();
    if (applied && created != nullptr) *created = run.created_path().IsEmpty() ? "" : run.created_path().GetString();
    return applied;
}

}  // namespace tovel
