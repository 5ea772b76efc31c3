/*
 * Stateless sizing arithmetic: a demand maps to a tier of 64, 256, 1024 or 4096 pixels, limited by
 * the native size, and an artifact covers a demand once it reaches the smaller of the demanded and
 * native sizes.
 */
#include "engine/assets/texture_tier_dimensions.hpp"

#include <algorithm>

namespace tovel::runtime {

std::uint32_t select_texture_maximum_dimension(const TextureQualityDemand& demand, std::uint32_t native_maximum) {
    // NaN fails every comparison, so it is mapped to the smallest scale
    // rather than travelling through the clamp.
    const float scale = demand.extent_scale >= 0.25f ? std::min(demand.extent_scale, 2.0f) : 0.25f;
    // An extent of 200 at scale 1 wants about 270 pixels and so takes tier 1024, while 180 wants
    // about 243 and stays at 256.
    float wanted = (demand.wide_margin ? 2.0f : 1.35f) * scale * demand.extent;
    if (!(wanted >= 1.0f)) wanted = 1.0f;
    std::uint32_t tier = 64;
    if (wanted > 1024.0f) {
        tier = 4096;
    } else if (wanted > 256.0f) {
        tier = 1024;
    } else if (wanted > 64.0f) {
        tier = 256;
    }
    if (demand.cap_256) tier = std::min<std::uint32_t>(tier, 256);
    // The result can fall between tiers: tier 1024 with a native maximum of 300 gives 300. A
    // native maximum of 0 gives 64 here, whereas effective_texture_maximum_dimension reads 0 as no
    // limit.
    return std::min(tier, std::max<std::uint32_t>(native_maximum, 64));
}

std::uint32_t effective_texture_maximum_dimension(std::uint32_t demanded, std::uint32_t native_maximum) {
    const std::uint32_t wanted = std::max<std::uint32_t>(demanded, 1);
    return native_maximum != 0 && native_maximum < wanted ? native_maximum : wanted;
}

bool texture_artifact_satisfies_demand(std::uint32_t demanded, std::uint32_t artifact_dimension,
                                       std::uint32_t native_maximum) {
    // With a native maximum of 512, a 512 artifact satisfies a demand for 1024.
    return artifact_dimension >= effective_texture_maximum_dimension(demanded, native_maximum);
}

std::uint32_t update_texture_native_maximum_dimension(std::uint32_t current, std::uint32_t full_dimension,
                                                      std::uint32_t reported_dimension, bool reported) {
    if (reported && full_dimension != 0 && reported_dimension != 0 && reported_dimension < full_dimension) {
        return std::max(current, reported_dimension);
    }
    return current;
}

}  // namespace tovel::runtime
