/*
 * Records the length of a children list and registers that record with the layer, so the list's
 * earlier state can be read later without a copy. Mark and layer share one state object; the layer
 * lets go of it once it has stored the list there, and the mark's destructor takes it off the
 * layer's register otherwise. The two hand-over functions must run before the layer's data
 * changes, because they read the list as it still stands.
 */
#include "libs/usd/sdf/children_mark.hpp"

#include "libs/usd/sdf/layer.hpp"

#include <algorithm>
#include <mutex>

namespace tovel::usd {

namespace {

// A missing value or one of another type reads as no names. The span borrows the value's storage
// and is valid only as long as that is.
std::span<const TfToken> names_in(const VtValue* value) {
    if (value == nullptr || !value->IsHolding<TfTokenVector>()) return {};
    const TfTokenVector& names = value->UncheckedGet<TfTokenVector>();
    return {names.data(), names.size()};
}

}  // namespace

SdfChildrenMark::SdfChildrenMark(const std::shared_ptr<SdfLayer>& layer, const SdfPath& path, const TfToken& field)
    : layer_(layer), state_(std::make_shared<SdfChildrenMarkState>()) {
    state_->path = path;
    state_->field = field;
    // Without a layer the mark still knows its path and field, but has size 0 and is registered
    // nowhere.
    if (!layer) return;
    const VtValue* list = layer->GetData().Get(path, field);
    state_->had_list = list != nullptr;
    state_->size = names_in(list).size();
    const std::lock_guard lock(layer->marks_mutex_);
    layer->marks_.push_back(state_);
    // The counter mirrors marks_.size(), so that an edit with no marks around can skip the lock.
    // It must be updated wherever marks_ changes.
    layer->mark_count_.store(layer->marks_.size(), std::memory_order_relaxed);
}

SdfChildrenMark& SdfChildrenMark::operator=(SdfChildrenMark&& other) noexcept {
    if (this != &other) {
        // The old mark has to leave its layer's register before its state is overwritten. On
        // self-assignment this would destroy the mark, hence the test above.
        drop();
        layer_ = std::move(other.layer_);
        state_ = std::move(other.state_);
    }
    return *this;
}

SdfChildrenMark::~SdfChildrenMark() { drop(); }

void SdfChildrenMark::drop() noexcept {
    if (!state_) return;
    // If the layer is already gone, so is its register, and only the state is left to release.
    if (const std::shared_ptr<SdfLayer> layer = layer_.lock()) {
        const std::lock_guard lock(layer->marks_mutex_);
        // Read under the lock: the layer hands the list over under it.
        if (!state_->changed_otherwise) {
            std::erase(layer->marks_, state_);
            layer->mark_count_.store(layer->marks_.size(), std::memory_order_relaxed);
        }
    }
    state_.reset();
}

const SdfPath& SdfChildrenMark::path() const {
    static const SdfPath none;
    return state_ ? state_->path : none;
}

const TfToken& SdfChildrenMark::field() const {
    static const TfToken none;
    return state_ ? state_->field : none;
}

const VtValue& SdfChildrenMark::held() const {
    static const VtValue none;
    return state_ ? state_->held : none;
}

std::span<const TfToken> SdfChildrenMark::names_then(const VtValue* now) const {
    const std::span<const TfToken> names = names_in(changed_otherwise() ? &held() : now);
    // A mark of size 3 over a list that now has 5 names gives the first 3. The minimum covers a
    // list that is absent or shorter.
    return names.first(std::min(size(), names.size()));
}

// A null `field` reaches the marks of all fields at the path; `below` takes in the marks under it
// as well.
void SdfLayer::hand_over_marked(const SdfPath& path, const TfToken* field, bool below) {
    // Read without the lock: the marks an edit must reach were taken on its
    // own thread (a mark another thread took would read the layer mid-edit,
    // which no lock here makes safe).
    if (mark_count_.load(std::memory_order_relaxed) == 0) return;
    const std::lock_guard lock(marks_mutex_);
    std::erase_if(marks_, [&](const std::shared_ptr<SdfChildrenMarkState>& mark) {
        const bool reached = below ? mark->path.HasPrefix(path) : mark->path == path;
        if (!reached || (field != nullptr && mark->field != *field)) return false;
        // If the field is absent, `held` stays empty and names_then gives no names.
        if (const VtValue* list = data_.Get(mark->path, mark->field)) mark->held = *list;
        mark->changed_otherwise = true;
        return true;
    });
    mark_count_.store(marks_.size(), std::memory_order_relaxed);
}

// Does the same for each mark, whatever its path, and then empties the register in one go.
void SdfLayer::hand_over_all_marked() {
    if (mark_count_.load(std::memory_order_relaxed) == 0) return;
    const std::lock_guard lock(marks_mutex_);
    for (const std::shared_ptr<SdfChildrenMarkState>& mark : marks_) {
        if (const VtValue* list = data_.Get(mark->path, mark->field)) mark->held = *list;
        mark->changed_otherwise = true;
    }
    marks_.clear();
    mark_count_.store(0, std::memory_order_relaxed);
}

}  // namespace tovel::usd
