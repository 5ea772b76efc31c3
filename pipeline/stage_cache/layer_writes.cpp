/*
 * Saves layers and authors attributes for editing code, with two ways to divert a save: a deferral
 * scope per thread and a failure hook shared by the whole process. save_layer asks the deferral
 * scope first, then the hook, and drops the layer's edit log once the file is written. The image
 * functions split that same sequence in two, so note_layer_image_written belongs after a
 * write_layer_image that succeeded.
 */
#include "pipeline/stage_cache/layer_writes.hpp"

#include "pipeline/stage_cache/layer_edit_logs.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace tovel {

namespace {

std::mutex& seam_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const std::string&)>& seam() {
    static std::function<bool(const std::string&)> fails;
    return fails;
}

thread_local DeferredLayerSaves* deferred_saves = nullptr;

}  // namespace

DeferredLayerSaves::DeferredLayerSaves() {
    // Thrown before the pointer is set, so the outer scope stays in force: a constructor that
    // throws runs no destructor.
    if (deferred_saves != nullptr) throw std::logic_error("deferred layer saves do not nest");
    deferred_saves = this;
}

DeferredLayerSaves::~DeferredLayerSaves() { deferred_saves = nullptr; }

bool DeferredLayerSaves::active() { return deferred_saves != nullptr; }

void set_layer_save_failure_for_testing(std::function<bool(const std::string& identifier)> fails) {
    std::lock_guard lock(seam_mutex());
    seam() = std::move(fails);
}

bool save_layer(const usd::SdfLayerHandle& layer) {
    if (!layer) return false;
    // A deferred save doesn't consult the failure hook; the refusal can show only when the layer
    // is really saved.
    if (deferred_saves != nullptr) {
        std::vector<usd::SdfLayerHandle>& layers = deferred_saves->layers_;
        if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
        return true;
    }
    if (layer_save_refused(layer)) return false;
    if (!layer->Save(false)) return false;
    // Reached only after a successful save, so a failed one keeps the edit records.
    forget_layer_edits(layer);
    return true;
}

bool write_layer_image(const usd::SdfLayerHandle& layer, usd::SdfLayerSaveImage& image,
                       const std::function<bool(const std::string& written)>& before_replacing) {
    if (!layer || layer_save_refused(layer)) return false;
    return image.Write(before_replacing);
}

void note_layer_image_written(const usd::SdfLayerHandle& layer, const usd::SdfLayerSaveImage& image) {
    if (!layer) return;
    layer->NoteSaveImageWritten(image);
    // Asked after the note, which can change the answer; a layer still dirty has edits its log
    // must keep.
    if (!layer->IsDirty()) forget_layer_edits(layer);
}

bool layer_save_refused(const usd::SdfLayerHandle& layer) {
    std::lock_guard lock(seam_mutex());
    // The hook runs with the mutex held, so it must not set the hook or save a layer itself.
    return layer && seam() && seam()(layer->GetIdentifier());
}

bool save_layer_or_root(const usd::UsdStageRefPtr& stage, const usd::SdfLayerHandle& layer) {
    if (layer) return save_layer(layer);
    if (stage && stage->GetRootLayer()) return save_layer(stage->GetRootLayer());
    return false;
}

usd::UsdAttribute get_or_create_attr(const usd::UsdPrim& prim, const usd::TfToken& name,
                                     const usd::SdfValueTypeName& type) {
    if (usd::UsdAttribute existing = prim.GetAttribute(name)) return existing;
    return prim.CreateAttribute(name, type, false, usd::SdfVariabilityVarying);
}

bool set_attr_if_missing(const usd::UsdPrim& prim, const usd::TfToken& name, const usd::SdfValueTypeName& type,
                         const usd::VtValue& value) {
    const usd::UsdAttribute attribute = get_or_create_attr(prim, name, type);
    if (!attribute) return false;
    // An existing value counts as success, so true doesn't mean `value` was written.
    if (attribute.HasAuthoredValueOpinion()) return true;
    return attribute.Set(value, usd::UsdTimeCode::Default());
}

}  // namespace tovel
