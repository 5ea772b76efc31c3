#pragma once

// The six authored UI component records and their payload codecs.
//
// Unlike the other component payloads these carry a header ("VRUI", version 1,
// payload kind) and their decoders are strict: an enumeration out of range, an
// invalid length unit, an oversized text and any byte after the last field are
// errors, not defaults. A few values are clamped instead (see each record).
// Encoders refuse, with the decoder's own error text, every record the decoder
// would refuse, so a cook never reports success for bytes the runtime rejects.

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

enum class UiPayloadKind : std::uint32_t { canvas = 1, layout = 2, visual = 3, image = 4, text = 5, interaction = 6 };

struct UiLength {
    float value = 0.0f;
    std::uint32_t unit = 0;  // 0 auto, 1 pixels, 2 percent
};

struct UiCanvas {
    static constexpr std::string_view type_name = "UiCanvas";
    std::array<float, 2> reference_resolution{1920.0f, 1080.0f};  // both finite and above 0
    float match_width_or_height = 0.0f;                          // decoded clamped to 0..1
    bool respect_safe_area = false;
    bool canvas_enabled = true;
    bool require_direct_touch = false;
    bool hide_when_gamepad_connected = false;
    std::int32_t sorting_order = 0;
};

struct UiLayout {
    static constexpr std::string_view type_name = "UiLayout";
    std::uint32_t position = 0;   // 0 relative, 1 absolute
    std::uint32_t direction = 1;  // 0 row, 1 column
    std::uint32_t justify = 0;    // 0 start, 1 center, 2 end, 3 space between
    std::uint32_t align = 3;      // 0 start, 1 center, 2 end, 3 stretch
    UiLength width, height, left, top, right, bottom;
    float margin_left = 0.0f, margin_top = 0.0f, margin_right = 0.0f, margin_bottom = 0.0f;
    float padding_left = 0.0f, padding_top = 0.0f, padding_right = 0.0f, padding_bottom = 0.0f;
    float gap = 0.0f;        // decoded as 0 when negative
    float flex_grow = 0.0f;  // decoded as 0 when negative
    bool visible = true;
    bool clip_children = false;
    std::int32_t order = 0;
};

struct UiVisual {
    static constexpr std::string_view type_name = "UiVisual";
    std::array<float, 4> background_color{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 3> border_color{0.0f, 0.0f, 0.0f};
    float border_opacity = 0.0f;  // taken as it is
    float border_width = 0.0f;    // decoded as 0 when negative
    float corner_radius = 0.0f;   // decoded as 0 when negative
    float opacity = 1.0f;         // decoded clamped to 0..1
};

struct UiImage {
    static constexpr std::string_view type_name = "UiImage";
    StableAssetId asset_id;
    std::string asset_path;
    std::array<float, 4> tint{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint32_t fit = 1;  // 0 stretch, 1 contain, 2 cover
};

struct UiText {
    static constexpr std::string_view type_name = "UiText";
    std::string text{};  // at most kUiTextMaxBytes
    StableAssetId font_asset_id{};
    std::string font_asset_path{};
    float font_size = 18.0f;  // decoded clamped to 1..512
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint32_t horizontal_align = 0;  // 0 start, 1 center, 2 end
    std::uint32_t vertical_align = 1;    // 0 start, 1 center, 2 end
    bool wrap = false;
};

struct UiInteraction {
    static constexpr std::string_view type_name = "UiInteraction";
    std::string action;  // at most kUiActionMaxBytes
    bool interaction_enabled = true;
    bool focusable = true;
    std::array<float, 4> hover_tint{1.08f, 1.08f, 1.08f, 1.0f};
    std::array<float, 4> pressed_tint{0.88f, 0.88f, 0.88f, 1.0f};  // wins over hover_tint
};

inline constexpr std::size_t kUiTextMaxBytes = 1048576;
inline constexpr std::size_t kUiActionMaxBytes = 256;

// Reads and checks the "VRUI" header; throws unless it names `expected`.
void read_ui_header(BinaryReader& in, UiPayloadKind expected);

[[nodiscard]] std::vector<std::byte> encode_ui_canvas_payload(const UiCanvas& value);
[[nodiscard]] UiCanvas decode_ui_canvas_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_ui_layout_payload(const UiLayout& value);
[[nodiscard]] UiLayout decode_ui_layout_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_ui_visual_payload(const UiVisual& value);
[[nodiscard]] UiVisual decode_ui_visual_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_ui_image_payload(const UiImage& value);
[[nodiscard]] UiImage decode_ui_image_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_ui_text_payload(const UiText& value);
[[nodiscard]] UiText decode_ui_text_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_ui_interaction_payload(const UiInteraction& value);
[[nodiscard]] UiInteraction decode_ui_interaction_payload(std::span<const std::byte> payload);

}  // namespace tovel
