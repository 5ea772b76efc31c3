#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tovel {

// 64-bit identifiers derived from text (FNV-1a), so the cooker, the runtime,
// the helpers and the server compute the same number for the same entity path,
// asset key or component type name without any registry. 0 means "not set";
// the makers never return it. The three kinds do not convert into one another.
template <class Tag>
struct StableId {
    std::uint64_t value = 0;

    constexpr StableId() = default;
    constexpr explicit StableId(std::uint64_t v) : value(v) {}

    [[nodiscard]] constexpr bool is_set() const { return value != 0; }
    friend constexpr bool operator==(StableId, StableId) = default;
    // Ids sort as unsigned 64-bit numbers everywhere they are listed.
    friend constexpr auto operator<=>(StableId a, StableId b) { return a.value <=> b.value; }
};

struct EntityIdTag {};
struct AssetIdTag {};
struct ComponentTypeIdTag {};

using StableEntityId = StableId<EntityIdTag>;
using StableAssetId = StableId<AssetIdTag>;
using StableComponentTypeId = StableId<ComponentTypeIdTag>;

// 64-bit FNV-1a over the bytes of `text`; 0 and 1 both become 1.
[[nodiscard]] constexpr std::uint64_t stable_hash(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h <= 1 ? 1 : h;
}

[[nodiscard]] constexpr StableEntityId make_stable_entity_id(std::string_view text) {
    return StableEntityId{stable_hash(text)};
}
[[nodiscard]] constexpr StableAssetId make_stable_asset_id(std::string_view text) {
    return StableAssetId{stable_hash(text)};
}
[[nodiscard]] constexpr StableComponentTypeId make_component_type_id(std::string_view text) {
    return StableComponentTypeId{stable_hash(text)};
}

// The id as an unsigned decimal number with no sign, prefix or padding.
[[nodiscard]] std::string to_string(StableEntityId id);

}  // namespace tovel

// The standard hash of an id is its value: ids are already well mixed.
template <class Tag>
struct std::hash<tovel::StableId<Tag>> {
    std::size_t operator()(tovel::StableId<Tag> id) const noexcept { return static_cast<std::size_t>(id.value); }
};
