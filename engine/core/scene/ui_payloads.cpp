/*
 * Encodes and decodes the UI component records, each as a common header followed by fields in a
 * fixed order. An encoder runs the checks its record needs before start() writes the header, so a
 * refused record produces no bytes. A decoder passes read_ui_header first, reads the fields in the
 * encoder's order, and makes sure that nothing is left over. Out-of-range enums, units and sizes
 * are errors on both sides, while clamping is done on decoding only, so a clamped value may come
 * back different from what was encoded.
 */
#include "engine/core/scene/ui_payloads.hpp"

#include "engine/core/binary/codec_support.hpp"

#include <cmath>
#include <stdexcept>

namespace tovel {

using codec::read_bool_u8;
using codec::read_f32s;
using codec::write_bool_u8;
using codec::write_f32s;

namespace {

constexpr std::uint32_t kUiMagic = 0x49555256;  // "VRUI"
// Compared for equality, so raising it makes payloads already written unreadable. The canvas and
// layout records take optional trailing fields under the same version instead.
constexpr std::uint32_t kUiVersion = 1;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// The checks below are shared by encoder and decoder, so the two can never
// disagree about what is valid.

void check_reference_resolution(const std::array<float, 2>& resolution) {
    // Both tests are needed: infinity is above 0 but not finite, while 0 and negative sizes are
    // finite. A resolution of 1920 by 0 is refused.
    for (float v : resolution) {
        // Written so that NaN fails too.
        if (!(std::isfinite(v) && v > 0.0f)) fail("Vorn UI canvas has invalid reference resolution");
    }
}

// The fields are unsigned, so an upper bound is enough. A new enum value needs its limit raised
// here before either side will accept it.
void check_layout_enums(const UiLayout& layout) {
    if (layout.position > 1 || layout.direction > 1 || layout.justify > 3 || layout.align > 3) {
        fail("Vorn UI layout contains an invalid enum value");
    }
}

void check_unit(std::uint32_t unit) {
    if (unit > 2) fail("Vorn UI length has invalid unit");
}

void check_fit(std::uint32_t fit) {
    if (fit > 2) fail("Vorn UI image has invalid fit mode");
}

// The limit counts bytes, not characters, and is inclusive: 1048576 bytes pass and one more fails.
void check_text_size(std::size_t size) {
    if (size > kUiTextMaxBytes) fail("Vorn UI text exceeds the one MiB component limit");
}

void check_alignment(const UiText& text) {
    if (text.horizontal_align > 2 || text.vertical_align > 2) fail("Vorn UI text has invalid alignment");
}

void check_action_size(std::size_t size) {
    if (size > kUiActionMaxBytes) fail("Vorn UI action exceeds 256 bytes");
}

// Has to run after the last field, optional ones included, or valid data would be taken for
// excess.
void check_no_trailing_bytes(const BinaryReader& in) {
    if (in.remaining() != 0) fail("Vorn UI component contains trailing payload data");
}

// Clamps that let NaN through unchanged, as the comparisons are false for it.
float at_least(float v, float low) { return v < low ? low : v; }
// With the range 0 to 1, -0.5 gives 0, 1.5 gives 1 and 0.25 is kept. The low bound must not exceed
// the high one.
float clamped(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

// Writes the three header words in the order read_ui_header expects them. Callers append their
// fields to the returned writer.
BinaryWriter start(UiPayloadKind kind) {
    BinaryWriter out;
    out.write_u32(kUiMagic);
    out.write_u32(kUiVersion);
    out.write_u32(static_cast<std::uint32_t>(kind));
    return out;
}

// Does not check the unit; encode_ui_layout_payload has checked all six lengths before the first
// one is written.
void write_length(BinaryWriter& out, const UiLength& length) {
    out.write_f32(length.value);
    out.write_u32(length.unit);
}

// The number is kept as it is, negative or not; only the unit is restricted.
UiLength read_length(BinaryReader& in) {
    UiLength length;
    length.value = in.read_f32();
    length.unit = in.read_u32();
    check_unit(length.unit);
    return length;
}

}  // namespace

// Leaves the reader at the first field of the record. The kind test keeps one component's bytes
// from being read as another's, such as a visual payload passed to the image decoder.
void read_ui_header(BinaryReader& in, UiPayloadKind expected) {
    if (in.read_u32() != kUiMagic) fail("Vorn UI component has invalid payload magic");
    if (in.read_u32() != kUiVersion) fail("Vorn UI component has unsupported payload version");
    if (in.read_u32() != static_cast<std::uint32_t>(expected)) {
        fail("Vorn UI component payload kind does not match component type");
    }
}

std::vector<std::byte> encode_ui_canvas_payload(const UiCanvas& value) {
    check_reference_resolution(value.reference_resolution);
    auto out = start(UiPayloadKind::canvas);
    write_f32s(out, value.reference_resolution);
    // Written unclamped: 1.5 is stored as 1.5 and becomes 1 when decoded.
    out.write_f32(value.match_width_or_height);
    write_bool_u8(out, value.respect_safe_area);
    write_bool_u8(out, value.canvas_enabled);
    out.write_i32(value.sorting_order);
    write_bool_u8(out, value.require_direct_touch);
    write_bool_u8(out, value.hide_when_gamepad_connected);
    return std::move(out).take();
}

UiCanvas decode_ui_canvas_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    read_ui_header(in, UiPayloadKind::canvas);
    UiCanvas result;
    read_f32s(in, result.reference_resolution);
    result.match_width_or_height = in.read_f32();
    result.respect_safe_area = read_bool_u8(in);
    result.canvas_enabled = read_bool_u8(in);
    result.sorting_order = in.read_i32();
    // These two flags may be missing from the end of a payload and then keep their default of
    // false. The second can only be present if the first is, since position alone tells them
    // apart.
    if (in.remaining() > 0) result.require_direct_touch = read_bool_u8(in);
    if (in.remaining() > 0) result.hide_when_gamepad_connected = read_bool_u8(in);
    check_no_trailing_bytes(in);
    check_reference_resolution(result.reference_resolution);
    result.match_width_or_height = clamped(result.match_width_or_height, 0.0f, 1.0f);
    return result;
}

std::vector<std::byte> encode_ui_layout_payload(const UiLayout& value) {
    check_layout_enums(value);
    // All six units are checked up front, including right and bottom, which are written last.
    for (const UiLength* length : {&value.width, &value.height, &value.left, &value.top, &value.right, &value.bottom}) {
        check_unit(length->unit);
    }
    auto out = start(UiPayloadKind::layout);
    out.write_u32(value.position);
    out.write_u32(value.direction);
    out.write_u32(value.justify);
    out.write_u32(value.align);
    write_length(out, value.width);
    write_length(out, value.height);
    write_length(out, value.left);
    write_length(out, value.top);
    // The order of these ten floats is the format; the pointer list in the decoder must match it
    // item by item.
    for (float v : {value.margin_left, value.margin_top, value.margin_right, value.margin_bottom, value.padding_left,
                    value.padding_top, value.padding_right, value.padding_bottom, value.gap, value.flex_grow}) {
        out.write_f32(v);
    }
    write_bool_u8(out, value.visible);
    write_bool_u8(out, value.clip_children);
    out.write_i32(value.order);
    // Right and bottom came later than the other lengths, so they trail.
    write_length(out, value.right);
    write_length(out, value.bottom);
    return std::move(out).take();
}

UiLayout decode_ui_layout_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    read_ui_header(in, UiPayloadKind::layout);
    UiLayout result;
    result.position = in.read_u32();
    result.direction = in.read_u32();
    result.justify = in.read_u32();
    result.align = in.read_u32();
    // Checked before any length is read, so a bad enum is reported ahead of a bad unit.
    check_layout_enums(result);
    result.width = read_length(in);
    result.height = read_length(in);
    result.left = read_length(in);
    result.top = read_length(in);
    for (float* v : {&result.margin_left, &result.margin_top, &result.margin_right, &result.margin_bottom,
                     &result.padding_left, &result.padding_top, &result.padding_right, &result.padding_bottom,
                     &result.gap, &result.flex_grow}) {
        *v = in.read_f32();
    }
    result.visible = read_bool_u8(in);
    result.clip_children = read_bool_u8(in);
    result.order = in.read_i32();
    // A payload may stop before right or between right and bottom; a missing length stays at auto.
    // One that has begun must be complete, or the reader throws.
    if (in.remaining() > 0) result.right = read_length(in);
    if (in.remaining() > 0) result.bottom = read_length(in);
    check_no_trailing_bytes(in);
    // Only gap and flex_grow are raised to 0. Margins and paddings keep negative values.
    result.gap = at_least(result.gap, 0.0f);
    result.flex_grow = at_least(result.flex_grow, 0.0f);
    return result;
}

// This record has no enum, unit or size limit, so there is nothing to refuse before writing.
std::vector<std::byte> encode_ui_visual_payload(const UiVisual& value) {
    auto out = start(UiPayloadKind::visual);
    write_f32s(out, value.background_color);
    write_f32s(out, value.border_color);
    out.write_f32(value.border_opacity);
    out.write_f32(value.border_width);
    out.write_f32(value.corner_radius);
    out.write_f32(value.opacity);
    return std::move(out).take();
}

UiVisual decode_ui_visual_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    read_ui_header(in, UiPayloadKind::visual);
    UiVisual result;
    read_f32s(in, result.background_color);
    read_f32s(in, result.border_color);
    result.border_opacity = in.read_f32();
    // Border width, corner radius and opacity are corrected as they are read: a width of -2
    // becomes 0 and an opacity of 3 becomes 1.
    result.border_width = at_least(in.read_f32(), 0.0f);
    result.corner_radius = at_least(in.read_f32(), 0.0f);
    result.opacity = clamped(in.read_f32(), 0.0f, 1.0f);
    check_no_trailing_bytes(in);
    return result;
}

std::vector<std::byte> encode_ui_image_payload(const UiImage& value) {
    check_fit(value.fit);
    auto out = start(UiPayloadKind::image);
    out.write_u64(value.asset_id.value);
    // The id and the path are both stored, and neither is checked against the other.
    out.write_string(value.asset_path);
    write_f32s(out, value.tint);
    out.write_u32(value.fit);
    return std::move(out).take();
}

UiImage decode_ui_image_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    read_ui_header(in, UiPayloadKind::image);
    UiImage result;
    result.asset_id = StableAssetId{in.read_u64()};
    result.asset_path = in.read_string();
    read_f32s(in, result.tint);
    result.fit = in.read_u32();
    check_fit(result.fit);
    check_no_trailing_bytes(in);
    return result;
}

std::vector<std::byte> encode_ui_text_payload(const UiText& value) {
    check_text_size(value.text.size());
    check_alignment(value);
    auto out = start(UiPayloadKind::text);
    out.write_string(value.text);
    out.write_u64(value.font_asset_id.value);
    out.write_string(value.font_asset_path);
    out.write_f32(value.font_size);
    write_f32s(out, value.color);
    out.write_u32(value.horizontal_align);
    out.write_u32(value.vertical_align);
    write_bool_u8(out, value.wrap);
    return std::move(out).take();
}

UiText decode_ui_text_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    read_ui_header(in, UiPayloadKind::text);
    UiText result;
    // Texts are measured on the view, so an oversized one is refused before it is copied.
    const auto text = in.read_bytes_view();
    check_text_size(text.size());
    // The explicit length keeps zero bytes inside the text, and the copy lets the result outlive
    // the payload.
    result.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    result.font_asset_id = StableAssetId{in.read_u64()};
    result.font_asset_path = in.read_string();
    // A stored size of 0 becomes 1, and 600 becomes 512.
    result.font_size = clamped(in.read_f32(), 1.0f, 512.0f);
    read_f32s(in, result.color);
    result.horizontal_align = in.read_u32();
    result.vertical_align = in.read_u32();
    // Needs both alignments read, as the shared check looks at the whole record.
    check_alignment(result);
    result.wrap = read_bool_u8(in);
    check_no_trailing_bytes(in);
    return result;
}

std::vector<std::byte> encode_ui_interaction_payload(const UiInteraction& value) {
    check_action_size(value.action.size());
    auto out = start(UiPayloadKind::interaction);
    out.write_string(value.action);
    write_bool_u8(out, value.interaction_enabled);
    write_bool_u8(out, value.focusable);
    // The tints are not limited to 1, so a brightening factor such as the default 1.08 is kept on
    // both sides.
    write_f32s(out, value.hover_tint);
    write_f32s(out, value.pressed_tint);
    return std::move(out).take();
}

UiInteraction decode_ui_interaction_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    read_ui_header(in, UiPayloadKind::interaction);
    UiInteraction result;
    const auto action = in.read_bytes_view();
    // As with texts, the size is tested on the view before the copy: 256 bytes pass, 257 do not.
    check_action_size(action.size());
    result.action.assign(reinterpret_cast<const char*>(action.data()), action.size());
    result.interaction_enabled = read_bool_u8(in);
    result.focusable = read_bool_u8(in);
    read_f32s(in, result.hover_tint);
    read_f32s(in, result.pressed_tint);
    check_no_trailing_bytes(in);
    return result;
}

}  // namespace tovel
