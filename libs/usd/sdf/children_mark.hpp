#pragma once

// SdfChildrenMark: a children list of a layer's spec (primChildren,
// properties, variantSetChildren, variantChildren) as it was at one moment,
// kept without holding the list.
//
// A copy of a list shares the layer's block (copy on write), so the layer's
// next append to it copies the whole list: a reader that keeps a wide
// parent's list "as it was" while a child is added costs that child all its
// siblings. A mark keeps the list's length instead. The layer names a new
// child last, so while every change of the list is such an append, the list
// then is the first size() names of the list now. Right before any other
// change of a marked list (a name removed, the list set or erased, its spec
// deleted, the layer's content replaced), the layer hands the mark the list
// as it stands, whose first size() names are then the list as marked.
//
// Marks are read on the thread that edits the layer, like the layer's
// content itself; they may be made and dropped on several threads at once
// (a layer that several stages compose is read by each), the layer's list
// of them has a lock. A layer keeps a short list of the marks no change but
// appends has reached yet: keep marks for the span of one edit.

#include "libs/usd/sdf/path.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/value.hpp"

#include <cstddef>
#include <memory>
#include <span>

namespace tovel::usd {

class SdfLayer;

// What a mark knows; shared with the layer until the layer hands it the list.
struct SdfChildrenMarkState {
    SdfPath path;
    TfToken field;
    std::size_t size = 0;
    bool had_list = false;
    bool changed_otherwise = false;
    VtValue held;  // the list as the first change other than an append found it
};

class SdfChildrenMark {
public:
    SdfChildrenMark() = default;
    SdfChildrenMark(const std::shared_ptr<SdfLayer>& layer, const SdfPath& path, const TfToken& field);
    SdfChildrenMark(SdfChildrenMark&& other) noexcept = default;
    SdfChildrenMark& operator=(SdfChildrenMark&& other) noexcept;
    SdfChildrenMark(const SdfChildrenMark&) = delete;
    SdfChildrenMark& operator=(const SdfChildrenMark&) = delete;
    ~SdfChildrenMark();

    [[nodiscard]] const SdfPath& path() const;
    [[nodiscard]] const TfToken& field() const;
    // The list's length when marked (0 when the field was not there).
    [[nodiscard]] std::size_t size() const { return state_ ? state_->size : 0; }
    // Whether the spec had the field when marked.
    [[nodiscard]] bool had_list() const { return state_ && state_->had_list; }
    // Whether something other than appends changed the list since: then the
    // list as marked is the first size() names of held(); else of the list
    // the layer holds now.
    [[nodiscard]] bool changed_otherwise() const { return state_ && state_->changed_otherwise; }
    [[nodiscard]] const VtValue& held() const;

    // The names as marked, read from `now` (the layer's list now) or from
    // what the layer handed over: a view, no copy.
    [[nodiscard]] std::span<const TfToken> names_then(const VtValue* now) const;

private:
    void drop() noexcept;

    std::weak_ptr<SdfLayer> layer_;
    std::shared_ptr<SdfChildrenMarkState> state_;
};

}  // namespace tovel::usd
