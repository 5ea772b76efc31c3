/*
 * Builds the selection rectangle and the view gizmo as coloured triangles in pixels, converts them
 * to clip space and draws them through one shared stream buffer and pipeline. The vertex builders
 * only fill vectors; draw_screen_color_vertices uploads such a vector and issues the draw. The GPU
 * handles live in a single static object, so create_box_select_pipeline must run before the first
 * draw, which otherwise returns without drawing. Since there is no depth test, the order in which
 * triangles are appended decides what ends up on top.
 */
#include "engine/render/overlays/box_select_overlay.hpp"

#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/state/view_gizmo.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tovel::runtime {

namespace {

// The attribute locations must match the layout set in create_box_select_pipeline. Positions
// arrive in clip space, so no matrix or uniform is needed.
const char* const kBoxSelectVertex = R"(#version 450 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
out vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char* const kBoxSelectFragment = R"(#version 450 core
in vec4 v_color;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = v_color; }
)";

struct BoxSelectObjects {
    sg_shader shader{};
    sg_pipeline pipeline{};
    sg_buffer vertex_buffer{};
    std::size_t capacity = 0;
};

// The struct has no destructor, so its handles are released only by destroy_box_select_objects or
// when the buffer is replaced.
BoxSelectObjects& box_select_objects() {
    static BoxSelectObjects objects;
    return objects;
}

bool grow_buffer(std::size_t bytes) {
    BoxSelectObjects& o = box_select_objects();
    destroy_handle(o.vertex_buffer, sg_destroy_buffer);
    // Zeroed before the new buffer is made, so after a failed creation the next draw tries to
    // allocate again.
    o.capacity = 0;
    // Room for 128 vertices of 24 bytes. A batch of 200 needs 4,800 bytes and gets 6,144.
    std::size_t capacity = 3072;
    while (capacity < bytes) capacity *= 2;
    sg_buffer_desc d{};
    d.size = capacity;
    d.usage.vertex_buffer = true;
    d.usage.stream_update = true;
    d.label = "tovel-box-select-vertices";
    o.vertex_buffer = sg_make_buffer(&d);
    if (o.vertex_buffer.id == 0) return false;
    o.capacity = capacity;
    return true;
}

} // namespace

// Expects x0 <= x1 and y0 <= y1; a reversed pair is not swapped but becomes a thin strip starting
// at the first value.
void append_box_select_screen_rect(std::vector<ScreenColorVertex>& vertices, float x0, float y0, float x1, float y1,
                                   std::array<float, 4> color, int width, int height) {
    // The floor of 1 avoids dividing by zero when the drawable has no size.
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    x0 = std::clamp(x0, 0.0f, w);
    x1 = std::clamp(x1, 0.0f, w);
    y0 = std::clamp(y0, 0.0f, h);
    y1 = std::clamp(y1, 0.0f, h);
    if (x1 - x0 < 2.0f) x1 = std::min(x0 + 2.0f, w);
    if (y1 - y0 < 2.0f) y1 = std::min(y0 + 2.0f, h);
    const auto vertex = [&](float x, float y) {
        // Pixel y grows downwards and clip y upwards, hence the flip: in an 800 by 600 drawable,
        // pixel (200, 150) becomes (-0.5, 0.5).
        return ScreenColorVertex{2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, color[0], color[1], color[2], color[3]};
    };
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) {
        vertices.push_back(vertex(x, y));
    }
}

// The drag may run in any direction, as the corners are sorted first. Seventeen rectangles of six
// vertices make 102 vertices or 2,448 bytes, which fits the smallest stream buffer.
std::vector<ScreenColorVertex> box_selection_vertices(std::array<float, 2> anchor, std::array<float, 2> current,
                                                      int width, int height) {
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    float x0 = std::clamp(std::min(anchor[0], current[0]), 0.0f, w);
    float y0 = std::clamp(std::min(anchor[1], current[1]), 0.0f, h);
    float x1 = std::clamp(std::max(anchor[0], current[0]), 0.0f, w);
    float y1 = std::clamp(std::max(anchor[1], current[1]), 0.0f, h);
    // Widened here as well, so that the bands and brackets are placed around the same rectangle
    // that the fill will cover.
    if (x1 - x0 < 2.0f) x1 = std::min(x0 + 2.0f, w);
    if (y1 - y0 < 2.0f) y1 = std::min(y0 + 2.0f, h);

    std::vector<ScreenColorVertex> v;
    const auto rect = [&](float a, float b, float c, float d, std::array<float, 4> color) {
        append_box_select_screen_rect(v, a, b, c, d, color, width, height);
    };
    // Four strips centred on the edges, each reaching the given distance to both sides: 2.1 gives
    // a 4.2 pixel shadow, 1.1 a 2.2 pixel border. The shadow goes first so that it shows only as a
    // rim around the border.
    const auto bands = [&](float e, std::array<float, 4> color) {
        rect(x0 - e, y0 - e, x1 + e, y0 + e, color);
        rect(x0 - e, y1 - e, x1 + e, y1 + e, color);
        rect(x0 - e, y0 - e, x0 + e, y1 + e, color);
        rect(x1 - e, y0 - e, x1 + e, y1 + e, color);
    };
    rect(x0, y0, x1, y1, {0.16f, 0.48f, 1.0f, 0.18f});
    bands(2.1f, {0.0f, 0.0f, 0.0f, 0.6f});
    bands(1.1f, {0.72f, 0.88f, 1.0f, 1.0f});
    // Bracket arms scale with the shorter side up to a cap: 100 by 40 pixels gives 14, while 200
    // by 100 would give 35 and is held at 18.
    const float length = std::min(0.35f * std::min(x1 - x0, y1 - y0), 18.0f);
    constexpr float t = 1.6f; // half thickness, and how far a bracket starts outside its corner
    const std::array<float, 4> white{1.0f, 1.0f, 1.0f, 1.0f};
    rect(x0 - t, y0 - t, x0 + length, y0 + t, white);
    rect(x0 - t, y0 - t, x0 + t, y0 + length, white);
    rect(x1 - length, y0 - t, x1 + t, y0 + t, white);
    rect(x1 - t, y0 - t, x1 + t, y0 + length, white);
    rect(x0 - t, y1 - t, x0 + length, y1 + t, white);
    rect(x0 - t, y1 - length, x0 + t, y1 + t, white);
    rect(x1 - length, y1 - t, x1 + t, y1 + t, white);
    rect(x1 - t, y1 - length, x1 + t, y1 + t, white);
    return v;
}

void append_view_gizmo_clip_disc(std::vector<ScreenColorVertex>& vertices, std::array<float, 2> centre, float radius,
                                 std::array<float, 4> color, int width, int height) {
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    const auto vertex = [&](float x, float y) {
        vertices.push_back({2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, color[0], color[1], color[2], color[3]});
    };
    // Each step emits a separate triangle, 96 vertices in all, because the draw uses no index
    // buffer. Neighbouring steps compute their common rim point from the same expression, so no
    // gap opens between them.
    for (int k = 0; k < 32; ++k) {
        const float a0 = static_cast<float>(k) / 32.0f * 2.0f * 3.14159265358979f;
        const float a1 = static_cast<float>(k + 1) / 32.0f * 2.0f * 3.14159265358979f;
        vertex(centre[0], centre[1]);
        vertex(centre[0] + radius * std::cos(a0), centre[1] + radius * std::sin(a0));
        vertex(centre[0] + radius * std::cos(a1), centre[1] + radius * std::sin(a1));
    }
}

std::vector<ScreenColorVertex> view_gizmo_vertices(const CameraView& camera, int width, int height, int hovered_element,
                                                   bool touch_input) {
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    std::vector<ViewGizmoEndpoint> endpoints = view_gizmo_endpoints(camera, fw, fh, touch_input);
    // A larger depth is farther away. Drawing far endpoints first lets near ones cover them, and
    // the stable sort keeps endpoints of equal depth in their given order.
    std::stable_sort(endpoints.begin(), endpoints.end(),
                     [](const ViewGizmoEndpoint& a, const ViewGizmoEndpoint& b) { return a.depth > b.depth; });
    const std::array<float, 2> c = view_gizmo_centre(fw, fh, touch_input);
    constexpr std::array<float, 3> axis_rgb[3] = {{1.0f, 0.22f, 0.34f}, {0.62f, 0.92f, 0.28f}, {0.30f, 0.62f, 1.0f}};
    // Opacity drops in steps with distance: a depth of 0.5 gives 0.24, 0.1 gives 0.52 and -0.5
    // gives full strength.
    const auto fade = [](float depth) { return depth > 0.32f ? 0.24f : depth > -0.08f ? 0.52f : 1.0f; };
    const float sw = static_cast<float>(std::max(width, 1));
    const float sh = static_cast<float>(std::max(height, 1));
    const auto clip = [&](float x, float y, const std::array<float, 4>& color) {
        return ScreenColorVertex{2.0f * x / sw - 1.0f, 1.0f - 2.0f * y / sh, color[0], color[1], color[2], color[3]};
    };
    std::vector<ScreenColorVertex> v;
    // Only a size hint: a line takes 6 vertices and a disc 96, so six endpoints plus both centre
    // discs would come to 804.
    v.reserve(900);
    for (const ViewGizmoEndpoint& e : endpoints) {
        const float dx = e.position[0] - c[0];
        const float dy = e.position[1] - c[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        // An axis seen end-on has no direction on screen; skipping it avoids a division by zero,
        // and its disc is still drawn below.
        if (length <= 0.0001f) continue;
        const float half = e.sign > 0.0f ? 0.9f : 0.65f;
        // The line's normal scaled to half its thickness: an offset of (3, 4) with half 0.9 gives
        // (-0.72, 0.54), so the quad is 1.8 pixels wide.
        const float nx = -dy / length * half;
        const float ny = dx / length * half;
        const auto& rgb = axis_rgb[e.axis];
        const std::array<float, 4> color{rgb[0], rgb[1], rgb[2], (e.sign > 0.0f ? 0.92f : 0.58f) * fade(e.depth)};
        const ScreenColorVertex a = clip(c[0] + nx, c[1] + ny, color);
        const ScreenColorVertex b = clip(e.position[0] + nx, e.position[1] + ny, color);
        const ScreenColorVertex d = clip(e.position[0] - nx, e.position[1] - ny, color);
        const ScreenColorVertex f = clip(c[0] - nx, c[1] - ny, color);
        for (const ScreenColorVertex& p : {a, b, d, a, d, f}) v.push_back(p);
    }
    // Appended after the lines and before the end discs, so it hides the point where the lines
    // meet but never covers an endpoint. The inner disc is blue in an orthographic view and near
    // white otherwise.
    if (hovered_element == 6) {
        append_view_gizmo_clip_disc(v, c, 11.0f, {0.08f, 0.10f, 0.14f, 0.78f}, width, height);
        append_view_gizmo_clip_disc(v, c, 6.5f,
                                    camera.orthographic ? std::array<float, 4>{0.38f, 0.72f, 1.0f, 1.0f}
                                                        : std::array<float, 4>{0.94f, 0.96f, 1.0f, 1.0f},
                                    width, height);
    }
    for (const ViewGizmoEndpoint& e : endpoints) {
        const bool hovered = e.element_id == hovered_element;
        const auto& rgb = axis_rgb[e.axis];
        // Hovering overrides the depth fade. At depth 0.1 a positive end has alpha 0.86 * 0.52,
        // about 0.45, and 1.0 when hovered; a negative end goes from about 0.18 to 0.82.
        const float alpha = e.sign > 0.0f ? (hovered ? 1.0f : 0.86f * fade(e.depth)) : (hovered ? 0.82f : 0.34f * fade(e.depth));
        append_view_gizmo_clip_disc(v, e.position, e.radius * (hovered ? 1.55f : 1.0f), {rgb[0], rgb[1], rgb[2], alpha},
                                    width, height);
    }
    return v;
}

void draw_screen_color_vertices(std::span<const ScreenColorVertex> vertices) {
    BoxSelectObjects& o = box_select_objects();
    if (o.pipeline.id == 0 || vertices.empty()) return;
    const std::size_t bytes = vertices.size() * sizeof(ScreenColorVertex);
    const sg_range data{vertices.data(), bytes};
    // Appended behind what the frame's earlier overlay drew: a stream buffer
    // takes one update per frame, so a second overwrite would change the
    // vertices of a draw already recorded.
    int offset = o.vertex_buffer.id != 0 && o.capacity >= bytes ? sg_append_buffer(o.vertex_buffer, &data) : -1;
    // Reached when there is no buffer, when it is smaller than this batch, or when the append
    // itself failed. The replacement is sized for this batch alone, and a second failure drops the
    // batch.
    if (offset < 0) {
        if (!grow_buffer(bytes)) return;
        offset = sg_append_buffer(o.vertex_buffer, &data);
        if (offset < 0) return;
    }
    sg_apply_pipeline(o.pipeline);
    sg_bindings b{};
    b.vertex_buffers[0] = o.vertex_buffer;
    // The append offset is in bytes and is applied by the binding, which is why the draw starts at
    // vertex 0.
    b.vertex_buffer_offsets[0] = offset;
    sg_apply_bindings(&b);
    sg_draw(0, static_cast<int>(vertices.size()), 1);
}

// Makes the shader before the pipeline that refers to it. The vertex buffer is left to the first
// draw. Existing handles are overwritten, so destroy them before calling this again.
void create_box_select_pipeline() {
    BoxSelectObjects& o = box_select_objects();
    sg_shader_desc s{};
    s.vertex_func.source = kBoxSelectVertex;
    s.fragment_func.source = kBoxSelectFragment;
    s.label = "tovel-box-select-shader";
    o.shader = sg_make_shader(&s);
    sg_pipeline_desc d = drawable_overlay_pipeline_desc(o.shader, "tovel-box-select-pipeline");
    // Stride and offsets mirror ScreenColorVertex: two position floats, then four colour floats
    // from byte 8. The assertion in the header checks only the total size, so a reordering of
    // fields must be repeated here.
    d.layout.buffers[0].stride = 24;
    d.layout.attrs[0] = {0, 0, SG_VERTEXFORMAT_FLOAT2};
    d.layout.attrs[1] = {0, 8, SG_VERTEXFORMAT_FLOAT4};
    d.primitive_type = SG_PRIMITIVETYPE_TRIANGLES;
    o.pipeline = sg_make_pipeline(&d);
}

void destroy_box_select_objects() {
    BoxSelectObjects& o = box_select_objects();
    destroy_handle(o.vertex_buffer, sg_destroy_buffer);
    // Without this reset the next draw would take the destroyed buffer to be large enough.
    o.capacity = 0;
    destroy_handle(o.pipeline, sg_destroy_pipeline);
    destroy_handle(o.shader, sg_destroy_shader);
}

} // namespace tovel::runtime
