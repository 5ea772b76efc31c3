#pragma once

// What one edit did to a children list of a spec (primChildren, properties,
// variantSetChildren, variantChildren), kept in place of the list as it was
// before and after: the names it took out, each with its place in the list
// before, and the names it put in, each with its place in the list after.
// The names both lists hold in the same order are left out, so a child
// added under a parent with thousands costs a change of one name, and a
// record that keeps it holds none of the parent's list (holding a copy of a
// list the layer holds makes the layer's next append copy all of it).
//
// A name the edit moved (took out and listed again, as remaking a child
// lists it last) is both taken out and put in. Only then does taking the
// change back depend on the order others left the list in, and only then
// is a fingerprint of the list after kept, to tell whether anyone changed
// it since.

#include "libs/usd/tf/token.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovel {

class ChildrenChange {
public:
    struct Out {
        std::size_t at;  // in the list before
        usd::TfToken name;
    };
    struct In {
        std::size_t at;  // in the list after
        usd::TfToken name;
        usd::TfToken follows;  // the name before it in the list after; empty when first
    };

    ChildrenChange() = default;
    // The change from `before` to `after`; `had` and `has` tell whether the
    // spec held the field at all.
    [[nodiscard]] static ChildrenChange between(std::span<const usd::TfToken> before, bool had,
                                                std::span<const usd::TfToken> after, bool has);
    // The change of a list that only had names appended: `after` whose first
    // `before_size` names were the list before. Costs the appended names.
    [[nodiscard]] static ChildrenChange appended(std::size_t before_size, bool had, std::span<const usd::TfToken> after,
                                                 bool has);

    [[nodiscard]] bool changed() const { return had_ != has_ || !out_.empty() || !in_.empty(); }
    [[nodiscard]] bool had() const { return had_; }
    [[nodiscard]] bool has() const { return has_; }
    [[nodiscard]] std::size_t size_after() const { return size_after_; }
    // Ascending by place.
    [[nodiscard]] const std::vector<Out>& taken_out() const { return out_; }
    [[nodiscard]] const std::vector<In>& put_in() const { return in_; }
    // Whether a name was both taken out and put in.
    [[nodiscard]] bool moves() const { return moves_; }

    // Whether `now` is still the list the change left. Known only where it
    // matters, for a change that moves names; false for any other.
    [[nodiscard]] bool left_as_is(std::span<const usd::TfToken> now) const;
    // The list before, from `now` the list the change left (see left_as_is).
    [[nodiscard]] usd::TfTokenVector before_from(std::span<const usd::TfToken> now) const;
    // `now` with the change taken back while keeping what others did since:
    // the names the change added go, the ones it removed come back at their
    // old place (a name it moved stays where it is).
    [[nodiscard]] usd::TfTokenVector taken_back(std::span<const usd::TfToken> now) const;

    // Roughly what the change holds, in bytes.
    [[nodiscard]] std::size_t bytes() const;

private:
    bool had_ = false;
    bool has_ = false;
    std::size_t size_after_ = 0;
    bool moves_ = false;
    std::uint64_t print_ = 0;  // of the list after, when a name moved
    std::vector<Out> out_;
    std::vector<In> in_;
};

}  // namespace tovel
