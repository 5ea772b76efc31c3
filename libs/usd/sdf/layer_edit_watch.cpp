#include "libs/usd/sdf/layer_edit_watch.hpp"

#include <atomic>

namespace tovel::usd {

namespace {
thread_local SdfLayerEditWatch* innermost = nullptr;
std::atomic<std::uint64_t> process_edits{0};
thread_local std::uint64_t thread_edits = 0;

void count_edit() {
    process_edits.fetch_add(1);
    ++thread_edits;
}
}  // namespace

std::uint64_t SdfLayerEditWatch::edits_in_process() { return process_edits.load(); }

std::uint64_t SdfLayerEditWatch::edits_on_this_thread() { return thread_edits; }

SdfLayerEditWatch::SdfLayerEditWatch() : outer_(innermost) { innermost = this; }

SdfLayerEditWatch::~SdfLayerEditWatch() { innermost = outer_; }

const SdfLayerEditWatch::Edits* SdfLayerEditWatch::edits_of(const SdfLayer* layer) const {
    const auto found = edits_.find(layer);
    return found == edits_.end() ? nullptr : &found->second;
}

void SdfLayerEditWatch::note(const SdfLayer* layer, const SdfPath& path) {
    count_edit();
    for (SdfLayerEditWatch* watch = innermost; watch != nullptr; watch = watch->outer_) {
        watch->edits_[layer].paths.insert(path);
    }
}

void SdfLayerEditWatch::note_whole(const SdfLayer* layer) {
    count_edit();
    for (SdfLayerEditWatch* watch = innermost; watch != nullptr; watch = watch->outer_) {
        watch->edits_[layer].whole = true;
    }
}

}  // namespace tovel::usd
