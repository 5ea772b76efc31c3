/*
 * Reads the swapchain back into memory, reorders its colour channels and writes the result as a
 * numbered PNG, all before the call returns. Read-back and PNG writing share one result flag, so a
 * failure in either ends in the same one-time message and a false return.
 */
#include "apps/player/app/frame_export.hpp"

#include "libs/varev/app.h"
#include "libs/varev/glue.h"

#include <stb_image_write.h>

#include <cstdio>
#include <vector>

namespace tovel::runtime {

std::string exported_frame_name(std::uint64_t frame_number) {
    char name[32];
    // Six digits is a minimum: 42 gives frame-000042.png and 1234567 gives frame-1234567.png. The
    // largest 64-bit number has 20 digits, which makes 30 characters and still fits the buffer.
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame_number));
    return name;
}

bool export_swapchain_frame(const std::filesystem::path& folder, std::uint64_t frame_number) {
    static bool reported = false;
    const int width = sapp_width();
    const int height = sapp_height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const sg_swapchain swapchain = sglue_swapchain();
    sg_readback_desc desc{};
    desc.swapchain = &swapchain;
    desc.width = width;
    desc.height = height;
    bool written = sg_read_pixels(&desc, pixels.data(), pixels.size());
    if (written) {
        // The swapchain holds B, G, R, A; PNG wants R, G, B, A.
        for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
        // The error is not looked at here: a folder that could not be made shows up as a failed
        // PNG write just below.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const auto path = folder / exported_frame_name(frame_number);
        written = stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
    }
    if (!written && !reported) {
        reported = true;
        std::fprintf(stderr, "Vorn Player: could not write frames into %s\n", folder.c_str());
    }
    return written;
}

}  // namespace tovel::runtime
