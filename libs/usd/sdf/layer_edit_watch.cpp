/*
 * Keeps a per-thread chain of live watches, linked innermost outward, and records each noted edit
 * in all of them.
 */
#include "libs/usd/sdf/layer_edit_watch.hpp"

namespace tovel::usd {

namespace {
thread_local SdfLayerEditWatch* innermost = nullptr;
}  // namespace

SdfLayerEditWatch::SdfLayerEditWatch() : outer_(innermost) { innermost = this; }

// Watches must end in reverse order of construction, on their own thread, or `innermost` could
// point at a destroyed watch.
SdfLayerEditWatch::~SdfLayerEditWatch() { innermost = outer_; }

const SdfLayerEditWatch::Edits* SdfLayerEditWatch::edits_of(const SdfLayer* layer) const {
    const auto found = edits_.find(layer);
    // A map entry stays put, so later edits show through this pointer.
    return found == edits_.end() ? nullptr : &found->second;
}

void SdfLayerEditWatch::note(const SdfLayer* layer, const SdfPath& path) {
    for (SdfLayerEditWatch* watch = innermost; watch != nullptr; watch = watch->outer_) {
        watch->edits_[layer].paths.insert(path);
    }
}

void SdfLayerEditWatch::note_whole(const SdfLayer* layer) {
    for (SdfLayerEditWatch* watch = innermost; watch != nullptr; watch = watch->outer_) {
        // Paths noted earlier stay beside the flag.
        watch->edits_[layer].whole = true;
    }
}

}  // namespace tovel::usd
