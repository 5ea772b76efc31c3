#pragma once

// The small size rules of the tiered texture cache: which tier a demand asks
// for, and whether a cached artifact covers it.

#include <cstdint>

namespace tovel::runtime {

struct TextureQualityDemand {
    float extent = 0.0f;  // pixels the texture must cover on screen
    float extent_scale = 1.0f;
    bool wide_margin = false;
    bool cap_256 = false;
};

[[nodiscard]] std::uint32_t select_texture_maximum_dimension(const TextureQualityDemand& demand,
                                                             std::uint32_t native_maximum);
[[nodiscard]] std::uint32_t effective_texture_maximum_dimension(std::uint32_t demanded, std::uint32_t native_maximum);
[[nodiscard]] bool texture_artifact_satisfies_demand(std::uint32_t demanded, std::uint32_t artifact_dimension,
                                                     std::uint32_t native_maximum);
// A reported size only ever raises the record, and only when it is a real
// reduction of a known full size.
[[nodiscard]] std::uint32_t update_texture_native_maximum_dimension(std::uint32_t current, std::uint32_t full_dimension,
                                                                    std::uint32_t reported_dimension, bool reported);

}  // namespace tovel::runtime
