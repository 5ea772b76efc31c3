#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovel::runtime {

// "frame-NNNNNN.png" for the 1-based frame number.
[[nodiscard]] std::string exported_frame_name(std::uint64_t frame_number);

// Reads the app's swapchain and writes it as `folder`/frame-NNNNNN.png.
// False (and one line on standard error, once) when it cannot.
bool export_swapchain_frame(const std::filesystem::path& folder, std::uint64_t frame_number);

}  // namespace tovel::runtime
