#pragma once

#include "libs/ecs/entity.hpp"
#include "libs/ecs/runtime_view.hpp"
#include "libs/ecs/sparse_set.hpp"
#include "libs/ecs/storage.hpp"
#include "libs/ecs/view.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace tovel::ecs {

namespace detail {

std::size_t next_type_slot() noexcept;

// A small dense number per component type, the same in every registry of the
// process, so a registry finds a type's storage by indexing a vector.
template <class T>
std::size_t type_slot() noexcept {
    static const std::size_t slot = next_type_slot();
    return slot;
}

}  // namespace detail

// Entities and one storage per component type.
//
// Entity slots are reused last-freed first; every reuse carries the next
// version, so handles of destroyed entities stay invalid (see entity.hpp for
// the wrap of versions). At most 4,194,303 entities live at once.
//
// Storages are created on first use and live as long as the registry, at a
// fixed address, so views and runtime views built earlier stay usable when
// later code touches a component type for the first time.
//
// Component operations on an invalid entity throw std::invalid_argument; the
// queries (`valid`, `all_of`, `any_of`, `try_get`) answer false or null.
class registry {
public:
    registry() = default;
    registry(const registry&) = delete;
    registry& operator=(const registry&) = delete;
    registry(registry&&) noexcept = default;
    registry& operator=(registry&&) noexcept = default;

    [[nodiscard]] entity create();

    // Removes every component of `e` and frees its slot. A handle that is not
    // valid (destroyed before, or never made here) changes nothing.
    void destroy(entity e);

    [[nodiscard]] bool valid(entity e) const noexcept {
        const std::uint32_t index = to_index(e);
        return index < versions_.size() && alive_[index] && versions_[index] == to_version(e);
    }

    // Number of live entities.
    [[nodiscard]] std::size_t alive() const noexcept { return alive_count_; }

    // The storage of `T`, created when missing.
    template <class T>
    [[nodiscard]] ecs::storage<T>& storage() {
        const std::size_t slot = detail::type_slot<T>();
        if (slot >= pools_.size()) {
            pools_.resize(slot + 1);
        }
        if (!pools_[slot]) {
            pools_[slot] = std::make_unique<ecs::storage<T>>();
        }
        return static_cast<ecs::storage<T>&>(*pools_[slot]);
    }

    // The storage of `T`, or null when nothing has used it yet. Never creates.
    template <class T>
    [[nodiscard]] const ecs::storage<T>* find_storage() const noexcept {
        const std::size_t slot = detail::type_slot<T>();
        return slot < pools_.size() ? static_cast<const ecs::storage<T>*>(pools_[slot].get()) : nullptr;
    }

    template <class T, class... Args>
    T& emplace(entity e, Args&&... args) {
        require_valid(e);
        return storage<T>().emplace(e, std::forward<Args>(args)...);
    }

    template <class T, class... Args>
    T& emplace_or_replace(entity e, Args&&... args) {
        require_valid(e);
        return storage<T>().emplace_or_replace(e, std::forward<Args>(args)...);
    }

    // Replaces the existing component of `e`; throws std::out_of_range when
    // `e` has none.
    template <class T, class... Args>
    T& replace(entity e, Args&&... args) {
        require_valid(e);
        T& existing = storage<T>().get(e);
        if constexpr (!std::is_empty_v<T>) {
            existing = make_component<T>(std::forward<Args>(args)...);
        }
        return existing;
    }

    // Removes the listed components that `e` has; returns how many there were.
    template <class... T>
    std::size_t remove(entity e) {
        std::size_t removed = 0;
        ((removed += remove_one<T>(e) ? 1 : 0), ...);
        return removed;
    }

    // The component of `e`; throws std::out_of_range when it has none.
    template <class T>
    [[nodiscard]] T& get(entity e) {
        return storage<T>().get(e);
    }
    template <class T>
    [[nodiscard]] const T& get(entity e) const {
        const ecs::storage<T>* set = find_storage<T>();
        if (!set) {
            throw std::out_of_range("entity has no such component");
        }
        return set->get(e);
    }

    template <class T>
    [[nodiscard]] T* try_get(entity e) noexcept {
        const std::size_t slot = detail::type_slot<T>();
        return slot < pools_.size() && pools_[slot] ? static_cast<ecs::storage<T>&>(*pools_[slot]).try_get(e)
                                                    : nullptr;
    }
    template <class T>
    [[nodiscard]] const T* try_get(entity e) const noexcept {
        const ecs::storage<T>* set = find_storage<T>();
        return set ? set->try_get(e) : nullptr;
    }

    template <class... T>
    [[nodiscard]] bool all_of([[maybe_unused]] entity e) const noexcept {
        return (has<T>(e) && ...);
    }
    template <class... T>
    [[nodiscard]] bool any_of([[maybe_unused]] entity e) const noexcept {
        return (has<T>(e) || ...);
    }

    // Empties the storage of one type; the entities stay.
    template <class T>
    void clear() {
        if (sparse_set* set = pool_if_present<T>()) {
            set->clear();
        }
    }

    // Empties every storage and destroys every entity; handles from before
    // stay invalid.
    void clear();

    template <class... Get, class... Exclude>
    [[nodiscard]] basic_view<get_t<Get...>, exclude_t<Exclude...>> view(exclude_t<Exclude...> = exclude_t<Exclude...>{}) {
        return {&storage<std::remove_const_t<Get>>()..., {&storage<Exclude>()...}};
    }

    // Over a const registry, component types must be const; a storage that does
    // not exist yet makes the view empty (included) or is ignored (excluded).
    template <class... Get, class... Exclude>
    [[nodiscard]] basic_view<get_t<Get...>, exclude_t<Exclude...>> view(exclude_t<Exclude...> = exclude_t<Exclude...>{}) const {
        static_assert((std::is_const_v<Get> && ...), "a view of a const registry reads const components");
        return {find_storage<std::remove_const_t<Get>>()...,
                {static_cast<const sparse_set*>(find_storage<Exclude>())...}};
    }

private:
    template <class T>
    [[nodiscard]] bool has(entity e) const noexcept {
        const ecs::storage<T>* set = find_storage<T>();
        return set && set->contains(e);
    }

    template <class T>
    sparse_set* pool_if_present() noexcept {
        const std::size_t slot = detail::type_slot<T>();
        return slot < pools_.size() ? pools_[slot].get() : nullptr;
    }

    template <class T>
    bool remove_one(entity e) {
        sparse_set* set = pool_if_present<T>();
        return set && set->remove(e);
    }

    void release(std::uint32_t index);

    void require_valid(entity e) const {
        if (!valid(e)) {
            throw std::invalid_argument("entity is not valid in this registry");
        }
    }

    std::vector<std::unique_ptr<sparse_set>> pools_;
    std::vector<std::uint32_t> versions_;
    std::vector<bool> alive_;
    std::vector<std::uint32_t> free_;
    std::size_t alive_count_ = 0;
};

}  // namespace tovel::ecs
