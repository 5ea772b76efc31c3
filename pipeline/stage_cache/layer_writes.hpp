#pragma once

// The writes every authoring operation shares: saving the one layer it
// edited, and creating or defaulting attributes through the stage's edit
// target.
//
// Saves go through save_layer, which a test can make fail for chosen layers
// (set_layer_save_failure_for_testing): a process running as root writes
// through file permissions, so failed saves cannot be staged on disk.

#include "libs/usd/usd/stage.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tovel {

// Saves the layer when it is dirty (not forced). False for an expired layer,
// a failed write or an injected failure. A saved layer's edit log goes (see
// layer_edit_logs): the file holds its records.
[[nodiscard]] bool save_layer(const usd::SdfLayerHandle& layer);

// save_layer in two parts, for a save written off the thread that edits
// (see usd::SdfLayerSaveImage): the write of an image taken from `layer`,
// which the test seam refuses as it refuses save_layer (false, the image's
// error empty), and, back on the editing side, the note that it was
// written, after which a layer its file holds whole loses its edit log.
[[nodiscard]] bool write_layer_image(const usd::SdfLayerHandle& layer, usd::SdfLayerSaveImage& image,
                                     const std::function<bool(const std::string& written)>& before_replacing);
void note_layer_image_written(const usd::SdfLayerHandle& layer, const usd::SdfLayerSaveImage& image);

// Saves `layer`, or the stage's root layer when `layer` has expired; false
// with neither. Only one layer is written.
[[nodiscard]] bool save_layer_or_root(const usd::UsdStageRefPtr& stage, const usd::SdfLayerHandle& layer);

// While one is alive on a thread, save_layer on that thread writes nothing:
// it notes the layer (which stays dirty) and answers true, so the caller can
// write every layer a burst of operations changed in one save of its own.
// The caller owns durability then: until it saves, the edit lives only in
// memory. Scopes do not nest (a second one on the thread throws).
class DeferredLayerSaves {
public:
    DeferredLayerSaves();
    ~DeferredLayerSaves();
    DeferredLayerSaves(const DeferredLayerSaves&) = delete;
    DeferredLayerSaves& operator=(const DeferredLayerSaves&) = delete;

    // The layers whose save was put off, each once, in the order first asked.
    [[nodiscard]] const std::vector<usd::SdfLayerHandle>& layers() const { return layers_; }
    // True while a scope is alive on the calling thread.
    [[nodiscard]] static bool active();

private:
    friend bool save_layer(const usd::SdfLayerHandle& layer);
    std::vector<usd::SdfLayerHandle> layers_;
};

// Test seam: while set, a save of a layer for which `fails` (given the
// layer's identifier) answers true fails without writing. Pass an empty
// function to clear it.
void set_layer_save_failure_for_testing(std::function<bool(const std::string& identifier)> fails);
// Whether that seam fails saves of `layer` now (an edit log refuses them too).
[[nodiscard]] bool layer_save_refused(const usd::SdfLayerHandle& layer);

// The prim's attribute of that name when the composed prim has one (of any
// value type), else a new one authored in the current edit target.
[[nodiscard]] usd::UsdAttribute get_or_create_attr(const usd::UsdPrim& prim, const usd::TfToken& name,
                                                   const usd::SdfValueTypeName& type);

// Writes `value` at the default time only when no layer holds a value for
// the attribute. False when the stage refused a write it was asked to make.
bool set_attr_if_missing(const usd::UsdPrim& prim, const usd::TfToken& name, const usd::SdfValueTypeName& type,
                         const usd::VtValue& value);

}  // namespace tovel
