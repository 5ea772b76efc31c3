/*
 * Fills in the descriptors for images that passes draw into and for the views on them. The depth
 * flag must be the same for an image and its attachment view, since it selects the image's usage
 * and the matching slot of the view.
 */
#include "engine/render/passes/render_targets.hpp"

namespace tovel::runtime {

sg_image make_target_image(int width, int height, sg_pixel_format format, bool depth, const char* label) {
    sg_image_desc d{};
    if (depth) {
        d.usage.depth_stencil_attachment = true;
    } else {
        d.usage.color_attachment = true;
    }
    d.width = width;
    d.height = height;
    d.pixel_format = format;
    d.sample_count = 1;
    d.label = label;
    return sg_make_image(&d);
}

sg_view make_attachment_view(sg_image image, bool depth, const char* label) {
    // Lets callers make an image and its views in a row and test the handles afterwards.
    if (image.id == 0) return {};
    sg_view_desc d{};
    if (depth) {
        d.depth_stencil_attachment.image = image;
    } else {
        d.color_attachment.image = image;
    }
    d.label = label;
    return sg_make_view(&d);
}

sg_view make_texture_view(sg_image image, const char* label) {
    if (image.id == 0) return {};
    sg_view_desc d{};
    d.texture.image = image;
    d.label = label;
    return sg_make_view(&d);
}

} // namespace tovel::runtime
