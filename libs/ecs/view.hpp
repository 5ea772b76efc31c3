#pragma once

#include "libs/ecs/match_iterator.hpp"
#include "libs/ecs/storage.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tovel::ecs {

template <class... Types>
struct exclude_t {
    explicit constexpr exclude_t() = default;
};

// Names the component types a view must not see: `registry.view<A>(exclude<B, C>)`.
template <class... Types>
inline constexpr exclude_t<Types...> exclude{};

template <class... Types>
struct get_t {
    explicit constexpr get_t() = default;
};

template <class Get, class Exclude>
class basic_view;

// The entities that have every component of `Get` and none of `Exclude`,
// with typed access to the `Get` components. A `const` type gives read-only
// access. Made by `registry::view`.
//
// The smallest included storage (the first of equal ones) leads, and its
// dense array is walked from the last member to the first, as in
// runtime_view, with the same guarantees: the visitor may add or replace
// components anywhere and may remove the visited entity. A view of a const
// registry whose included storage does not exist yet is empty.
template <class... Get, class... Exclude>
class basic_view<get_t<Get...>, exclude_t<Exclude...>> {
    static_assert(sizeof...(Get) > 0, "a view needs at least one component type");

    template <class G>
    using storage_for = std::conditional_t<std::is_const_v<G>, const storage<std::remove_const_t<G>>,
                                           storage<std::remove_const_t<G>>>;

public:
    using size_type = std::size_t;

    basic_view() = default;
    basic_view(storage_for<Get>*... included, std::array<const sparse_set*, sizeof...(Exclude)> excluded)
        : included_(included...), excluded_(excluded) {
        if ((included && ...)) {
            lead_ = std::min({static_cast<const sparse_set*>(included)...},
                             [](const sparse_set* a, const sparse_set* b) { return a->size() < b->size(); });
        }
    }

    [[nodiscard]] size_type size_hint() const noexcept { return lead_ ? lead_->size() : 0; }

    [[nodiscard]] bool contains(entity e) const noexcept {
        return lead_ && std::apply([e](auto*... s) { return (s->contains(e) && ...); }, included_) &&
               !excluded_by(e);
    }

    // The component of `e`; `e` must be in the view's `T` storage.
    template <class T>
    [[nodiscard]] decltype(auto) get(entity e) const {
        return std::get<storage_for<T>*>(included_)->get(e);
    }

    // Calls `func(e, components...)` or `func(components...)` for each match.
    template <class Func>
    void each(Func func) const {
        each_impl(func, std::index_sequence_for<Get...>{});
    }

    using iterator = detail::match_iterator<basic_view>;

    // The storage walked, or null when an included storage does not exist.
    [[nodiscard]] const sparse_set* leading() const noexcept { return lead_; }

    [[nodiscard]] iterator begin() const { return iterator(this, size_hint()); }
    [[nodiscard]] iterator end() const { return iterator(this, 0); }

private:
    [[nodiscard]] bool excluded_by(entity e) const noexcept {
        for (const sparse_set* set : excluded_) {
            if (set && set->contains(e)) {
                return true;
            }
        }
        return false;
    }

    // Position of `e` in the storage `set`, guessing the leader's position.
    template <class Set>
    [[nodiscard]] static size_type position_in(const Set* set, entity e, size_type lead_position) noexcept {
        return set->find_near(e, lead_position);
    }

    template <class Set>
    [[nodiscard]] bool aligned_at(const Set* set, size_type position) const noexcept {
        const sparse_set* other = set;
        return other == lead_ || (position < other->size() && other->at(position) == lead_->at(position));
    }

    // Start of the page that holds `position` in the storage `set`.
    template <class Set>
    [[nodiscard]] static size_type page_start(const Set*, size_type position) noexcept {
        return Set::page_start(position);
    }

    // Address of the component at `position`; a run of positions inside one
    // page continues from it contiguously (tags stay on their one instance).
    template <class Set>
    [[nodiscard]] static auto* run_base(Set* set, size_type position) noexcept {
        return &set->element_at(position);
    }
    template <class Set, class Element>
    [[nodiscard]] static Element& run_element(Element* base, size_type offset) noexcept {
        if constexpr (Set::is_tag) {
            return *base;
        } else {
            return base[offset];
        }
    }

    template <std::size_t... I>
    [[nodiscard]] std::size_t removals_so_far(std::index_sequence<I...>) const noexcept {
        return (std::get<I>(included_)->removals() + ...);
    }

    template <class Func>
    static void visit(Func& func, entity e, Get&... components) {
        if constexpr (std::is_invocable_v<Func&, entity, Get&...>) {
            func(e, components...);
        } else {
            func(components...);
        }
    }

    // Walks positions from the top down. Where every included storage holds
    // the same entity at the same position (storages filled in the same
    // order), a run inside one page of each storage is visited straight from
    // the page memory, comparing members instead of looking them up; anywhere
    // else each entity is looked up on its own. A removal in an included
    // storage during a run ends the run, and the walk carries on from the
    // next position exactly as if there had been no run.
    template <class Func, std::size_t... I>
    void each_impl(Func& func, std::index_sequence<I...> indices) const {
        if (!lead_) {
            return;
        }
        size_type position = lead_->size();
        while (true) {
            // The visitor may have removed members behind the cursor.
            position = std::min(position, lead_->size());
            if (position == 0) {
                return;
            }
            if (!(aligned_at(std::get<I>(included_), position - 1) && ...)) {
                --position;
                const entity e = lead_->at(position);
                const std::array<size_type, sizeof...(Get)> at{position_in(std::get<I>(included_), e, position)...};
                if (((at[I] == sparse_set::npos) || ...) || excluded_by(e)) {
                    continue;
                }
                visit(func, e, std::get<I>(included_)->element_at(at[I])...);
                continue;
            }
            // Every storage holds position - 1, so the page of `first` exists
            // in each of them.
            const size_type first = std::max({page_start(std::get<I>(included_), position - 1)...});
            const auto bases = std::make_tuple(run_base(std::get<I>(included_), first)...);
            const std::size_t removals = removals_so_far(indices);
            while (position > first && (aligned_at(std::get<I>(included_), position - 1) && ...)) {
                --position;
                const entity e = lead_->at(position);
                if (!excluded_by(e)) {
                    visit(func, e,
                          run_element<std::remove_cvref_t<decltype(*std::get<I>(included_))>>(std::get<I>(bases),
                                                                                               position - first)...);
                }
                if (removals_so_far(indices) != removals) {
                    break;
                }
            }
        }
    }

    std::tuple<storage_for<Get>*...> included_{};
    std::array<const sparse_set*, sizeof...(Exclude)> excluded_{};
    const sparse_set* lead_ = nullptr;
};

}  // namespace tovel::ecs
