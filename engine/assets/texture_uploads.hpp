#pragma once

// The frame's texture residency steps: average colours noted by the host,
// the intake of prepared textures from the decode workers, upgrade retries,
// and the upload of prepared textures into GPU images and their tiers.
//
// Main thread, state mutex held; the GPU steps need the graphics device.

#include "engine/assets/texture_requests.hpp"
#include "libs/varev/gfx.h"

#include <cstdint>
#include <optional>

namespace tovel::runtime {

// The varev pixel format of a GPU format value (1 to 12); none for any other.
[[nodiscard]] std::optional<sg_pixel_format> texture_pixel_format(std::uint32_t gpu_format);

// Every level's byte size matches the device's surface size for the format at
// that level (halving from the base, never below 1), and there are no more
// levels than the base size's full chain. A short level would make the driver
// read past the staging buffer.
[[nodiscard]] bool texture_levels_match_surface_sizes(const PreparedTextureArtifact& artifact, sg_pixel_format format);

// The average colours noted since the last frame take effect.
void apply_pending_texture_average_fallbacks_locked(TextureResidency& textures);
// At most four prepared textures become pending uploads (or finish their
// requests without success).
void take_finished_texture_decodes_locked(RuntimeAppState& state, TextureResidency& textures);
// Keys whose upgrade retry time has passed are asked for again.
void request_texture_upgrade_retries_locked(RuntimeAppState& state, TextureResidency& textures);
// At most 8 uploads or 8 MiB per frame. Returns the number uploaded.
std::size_t process_pending_texture_uploads_locked(RuntimeAppState& state, TextureResidency& textures,
                                                   std::uint64_t frame);

// The frame's residency work: averages, intake, retired entries that are due
// destroyed, retries, uploads, in that order; then the draw path's copy of the
// known hashes is refreshed.
void run_texture_residency_step_locked(RuntimeAppState& state, TextureResidency& textures, std::uint64_t frame);

// Forgets every request, upload, average and GPU texture (shutdown).
void clear_texture_residency(TextureResidency& textures);

} // namespace tovel::runtime
