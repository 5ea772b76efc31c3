#pragma once

#include <cstdint>
#include <functional>

namespace tovel::ecs {

// An entity handle: a slot index in the low 22 bits and the slot's version in
// the high 10 bits. Destroying an entity bumps the version of its slot, so a
// handle kept from before compares unequal to the entity that reuses the slot
// and the registry reports it invalid.
//
// Handles are 32 bits because views stream the dense entity arrays: at a
// million entities the arrays' size decides how much of them stays in cache.
// The price is that versions wrap: a handle kept while its slot is destroyed
// and reused 1,024 times matches again. Keep handles for the span of a frame
// and keep stable ids (not handles) beyond that.
enum class entity : std::uint32_t {};

inline constexpr std::uint32_t index_bits = 22;
// The slot index no entity ever gets, so no storage can contain `null`.
inline constexpr std::uint32_t null_index = (1u << index_bits) - 1;
inline constexpr std::uint32_t version_mask = (1u << (32 - index_bits)) - 1;

inline constexpr entity null{~std::uint32_t{0}};

[[nodiscard]] constexpr std::uint32_t to_index(entity e) noexcept {
    return static_cast<std::uint32_t>(e) & null_index;
}

[[nodiscard]] constexpr std::uint32_t to_version(entity e) noexcept {
    return static_cast<std::uint32_t>(e) >> index_bits;
}

[[nodiscard]] constexpr entity make_entity(std::uint32_t index, std::uint32_t version) noexcept {
    return entity{((version & version_mask) << index_bits) | (index & null_index)};
}

}  // namespace tovel::ecs

template <>
struct std::hash<tovel::ecs::entity> {
    std::size_t operator()(tovel::ecs::entity e) const noexcept {
        return std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(e));
    }
};
