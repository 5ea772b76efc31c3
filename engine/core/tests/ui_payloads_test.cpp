/*
 * Tests the binary form of the six UI component kinds. Each sample_ function fills one component
 * with telling values, and the tests encode it, then alter, cut or extend the bytes before
 * decoding. Together they fix the byte layout, the error text for each refusal, the limits and
 * clamps, and which trailing fields may be absent. The offsets used for patching depend on the
 * field order of the encoders, so a change of layout has to be followed here.
 */
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/test_support.hpp"
#include "engine/core/scene/ui_payloads.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace tovel {
namespace {

using test::bytes_of;
using test::error_of;

// These texts are compared in full, so rewording a message in the codec fails the tests until the
// copy here is changed too.
constexpr const char* kOverrun = "cooked binary read exceeded buffer";
constexpr const char* kBadMagic = "Vorn UI component has invalid payload magic";
constexpr const char* kBadVersion = "Vorn UI component has unsupported payload version";
constexpr const char* kWrongKind = "Vorn UI component payload kind does not match component type";
constexpr const char* kBadResolution = "Vorn UI canvas has invalid reference resolution";
constexpr const char* kBadEnum = "Vorn UI layout contains an invalid enum value";
constexpr const char* kBadUnit = "Vorn UI length has invalid unit";
constexpr const char* kBadFit = "Vorn UI image has invalid fit mode";
constexpr const char* kTextTooLong = "Vorn UI text exceeds the one MiB component limit";
constexpr const char* kBadAlignment = "Vorn UI text has invalid alignment";
constexpr const char* kActionTooLong = "Vorn UI action exceeds 256 bytes";
constexpr const char* kTrailing = "Vorn UI component contains trailing payload data";

// A NaN with extra bits set in its low part. If the codec replaced it with a standard NaN, the
// bytes would differ.
const float kNanPayload = std::bit_cast<float>(0x7fc0abcdu);

// Drops bytes from the end. The count must not exceed the size, since the unsigned subtraction
// would wrap to a huge length.
std::vector<std::byte> cut(std::vector<std::byte> bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// Works on its own copy, so one encoded sample can serve many cases. The four bytes from `at` must
// lie inside the payload, as put_u32 does not check.
std::vector<std::byte> with_u32(std::vector<std::byte> bytes, std::size_t at, std::uint32_t value) {
    test::put_u32(bytes, at, value);
    return bytes;
}

std::vector<std::byte> with_f32(std::vector<std::byte> bytes, std::size_t at, float value) {
    return with_u32(std::move(bytes), at, std::bit_cast<std::uint32_t>(value));
}

// The last two written flags, direct touch and gamepad, are true here so that a decoder falling
// back to false for absent bytes can be noticed.
UiCanvas sample_canvas() {
    UiCanvas canvas;
    canvas.reference_resolution = {1280.0f, 720.0f};
    canvas.match_width_or_height = 0.5f;
    canvas.respect_safe_area = true;
    canvas.canvas_enabled = false;
    canvas.require_direct_touch = true;
    canvas.hide_when_gamepad_connected = true;
    canvas.sorting_order = -3;
    return canvas;
}

// The numbers differ between neighbouring fields where possible, so that swapped fields change the
// bytes. Height carries the NaN and left a negative zero, whose sign an ordinary comparison with 0
// would not notice.
UiLayout sample_layout() {
    UiLayout layout;
    layout.position = 1;
    layout.direction = 0;
    layout.justify = 3;
    layout.align = 2;
    layout.width = {50.0f, 2};
    // The second member of a length is its unit; 0, 1 and 2 are accepted and 3 is refused.
    layout.height = {kNanPayload, 1};
    layout.left = {-0.0f, 0};
    layout.top = {12.0f, 1};
    layout.right = {3.0f, 2};
    layout.bottom = {4.0f, 1};
    layout.margin_left = 1;
    layout.margin_top = 2;
    layout.margin_right = 3;
    layout.margin_bottom = 4;
    layout.padding_left = 5;
    layout.padding_top = 6;
    layout.padding_right = 7;
    layout.padding_bottom = 8;
    layout.gap = 9;
    layout.flex_grow = 1;
    layout.visible = false;
    layout.clip_children = true;
    layout.order = 42;
    return layout;
}

UiVisual sample_visual() {
    UiVisual visual;
    visual.background_color = {0.1f, kNanPayload, -0.0f, 1.0f};
    visual.border_color = {1, 0, 0};
    visual.border_opacity = 3.0f;
    visual.border_width = 2.0f;
    visual.corner_radius = 6.0f;
    visual.opacity = 0.75f;
    return visual;
}

UiImage sample_image() {
    UiImage image;
    image.asset_id = make_stable_asset_id("ui/logo.png");
    image.asset_path = "ui/logo.png";
    image.tint = {1, 0.5f, kNanPayload, 0.25f};
    image.fit = 2;
    return image;
}

UiText sample_text() {
    UiText text;
    // The last character takes three bytes in UTF-8, so the text is 12 bytes long but has 10
    // characters.
    text.text = "Score: 0 \xe2\x9c\x93";
    text.font_asset_id = make_stable_asset_id("fonts/Inter.ttf");
    text.font_asset_path = "fonts/Inter.ttf";
    text.font_size = 32;
    text.color = {kNanPayload, 1, 1, 0.5f};
    text.horizontal_align = 2;
    text.vertical_align = 0;
    text.wrap = true;
    return text;
}

UiInteraction sample_interaction() {
    UiInteraction interaction;
    interaction.action = "open_menu";
    interaction.interaction_enabled = false;
    interaction.focusable = false;
    interaction.hover_tint = {1.2f, 1.2f, kNanPayload, 1};
    interaction.pressed_tint = {0.5f, -0.0f, 0.5f, 1};
    return interaction;
}

// Pairs an encoded sample with a function that decodes bytes and encodes the result again. The
// component type stays hidden inside that function, so one loop can handle all six kinds.
struct UiKind {
    const char* name;
    std::vector<std::byte> payload;
    std::function<std::vector<std::byte>(std::span<const std::byte>)> reencode;
};

std::vector<UiKind> every_ui_kind() {
    return {
        {"canvas", encode_ui_canvas_payload(sample_canvas()),
         [](auto b) { return encode_ui_canvas_payload(decode_ui_canvas_payload(b)); }},
        {"layout", encode_ui_layout_payload(sample_layout()),
         [](auto b) { return encode_ui_layout_payload(decode_ui_layout_payload(b)); }},
        {"visual", encode_ui_visual_payload(sample_visual()),
         [](auto b) { return encode_ui_visual_payload(decode_ui_visual_payload(b)); }},
        {"image", encode_ui_image_payload(sample_image()),
         [](auto b) { return encode_ui_image_payload(decode_ui_image_payload(b)); }},
        {"text", encode_ui_text_payload(sample_text()),
         [](auto b) { return encode_ui_text_payload(decode_ui_text_payload(b)); }},
        {"interaction", encode_ui_interaction_payload(sample_interaction()),
         [](auto b) { return encode_ui_interaction_payload(decode_ui_interaction_payload(b)); }},
    };
}

TEST(UiPayloads, EveryKindRoundTripsBitExact) {
    for (const auto& c : every_ui_kind()) {
        SCOPED_TRACE(c.name);
        // Bytes are compared instead of structs: a NaN is unequal to itself and would fail a
        // correct round trip, while -0.0 equals 0.0 and would hide a lost sign.
        EXPECT_EQ(c.reencode(c.payload), c.payload);
    }
}

// A round trip still passes when encoder and decoder change together; fixed bytes do not. Numbers
// are little-endian and unpadded, so 1280.0f, which is 0x44a00000, ends in a0 44, and the sorting
// order starts at the odd position 26 right after two one-byte flags.
TEST(UiPayloads, GoldenCanvasBytes) {
    EXPECT_EQ(encode_ui_canvas_payload(sample_canvas()),
              bytes_of({'V', 'R', 'U', 'I', 1, 0, 0, 0, 1, 0, 0, 0,       // header, kind canvas
                        0x00, 0x00, 0xa0, 0x44, 0x00, 0x00, 0x34, 0x44,   // 1280, 720
                        0x00, 0x00, 0x00, 0x3f,                           // 0.5
                        1, 0,                                             // safe area, enabled
                        0xfd, 0xff, 0xff, 0xff,                           // sorting order -3
                        1, 1}));
}

TEST(UiPayloads, GoldenInteractionBytes) {
    // The two flags are left at their defaults, which appear as the 1, 1 after the action text.
    UiInteraction interaction;
    interaction.action = "go";
    interaction.hover_tint = {1, 1, 1, 1};
    interaction.pressed_tint = {0, 0, 0, 0};
    EXPECT_EQ(encode_ui_interaction_payload(interaction),
              bytes_of({'V', 'R', 'U', 'I', 1, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 'g', 'o', 1, 1,
                        0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Offsets into the encoded samples (header is 12 bytes).
constexpr std::size_t kLayoutJustify = 20;
// Four enums of 4 bytes end at 28. Width takes 28 to 35, the height value 36 to 39, and its unit
// follows.
constexpr std::size_t kLayoutHeightUnit = 40;
// After the height come left and top with 8 bytes each, then eight margin and padding floats: 44 +
// 16 + 32 = 92.
constexpr std::size_t kLayoutGap = 92;
// Gap and flex_grow end at 100, the two flags at 102 and the order at 106, where the right value
// begins; its unit is 4 bytes further on.
constexpr std::size_t kLayoutRightUnit = 110;

TEST(UiPayloads, DecoderErrorsCarryTheirFixedText) {
    const auto canvas = encode_ui_canvas_payload(sample_canvas());
    const auto layout = encode_ui_layout_payload(sample_layout());
    const auto image = encode_ui_image_payload(sample_image());
    const auto text = encode_ui_text_payload(sample_text());
    // Fields behind the variable-length strings are reached from the end: wrap is the last byte,
    // the vertical alignment starts at 5 from the end and the horizontal one at 9.
    const auto text_end = text.size();
    const auto interaction = encode_ui_interaction_payload(sample_interaction());

    auto long_text = sample_text();
    // The encoder refuses longer text, so the longest accepted one is encoded and its count raised
    // in the bytes. Data still follows the text, so the raised count stays inside the buffer and
    // the limit has to be what is reported, not an overrun. The action below is treated the same
    // way.
    long_text.text.assign(kUiTextMaxBytes, 'x');
    auto over_long_text = encode_ui_text_payload(long_text);
    over_long_text = with_u32(over_long_text, 12, kUiTextMaxBytes + 1);  // count one past, next byte absorbed
    auto long_action = sample_interaction();
    long_action.action.assign(kUiActionMaxBytes, 'a');
    auto over_long_action = encode_ui_interaction_payload(long_action);
    over_long_action = with_u32(over_long_action, 12, kUiActionMaxBytes + 1);

    struct Case {
        const char* name;
        std::function<void()> decode;
        const char* error;
    };
    // Each case spoils one thing, and the order of checks matters where two could fail. The layout
    // is 122 bytes long, so cutting 94 leaves 28, just the header and the four enums, and the bad
    // enum must be reported before the missing lengths. Cutting 10 ends halfway through the right
    // unit; a field that has begun but is not whole is an overrun and does not fall back to its
    // default.
    const std::vector<Case> cases = {
        {"magic", [&] { (void)decode_ui_canvas_payload(with_u32(canvas, 0, 0x49555257)); }, kBadMagic},
        {"version", [&] { (void)decode_ui_canvas_payload(with_u32(canvas, 4, 2)); }, kBadVersion},
        {"canvas as layout", [&] { (void)decode_ui_layout_payload(canvas); }, kWrongKind},
        {"zero height", [&] { (void)decode_ui_canvas_payload(with_f32(canvas, 16, 0.0f)); }, kBadResolution},
        {"NaN width", [&] { (void)decode_ui_canvas_payload(with_f32(canvas, 12, kNanPayload)); }, kBadResolution},
        {"infinite width",
         [&] { (void)decode_ui_canvas_payload(with_f32(canvas, 12, std::numeric_limits<float>::infinity())); },
         kBadResolution},
        {"justify 4", [&] { (void)decode_ui_layout_payload(with_u32(layout, kLayoutJustify, 4)); }, kBadEnum},
        {"position 2", [&] { (void)decode_ui_layout_payload(with_u32(layout, 12, 2)); }, kBadEnum},
        // The enum test comes before any length is read, so a cut payload still reports it.
        {"enum before cut", [&] { (void)decode_ui_layout_payload(cut(with_u32(layout, 16, 2), 94)); }, kBadEnum},
        {"height unit 3", [&] { (void)decode_ui_layout_payload(with_u32(layout, kLayoutHeightUnit, 3)); }, kBadUnit},
        {"right unit 3", [&] { (void)decode_ui_layout_payload(with_u32(layout, kLayoutRightUnit, 3)); }, kBadUnit},
        {"fit 3", [&] { (void)decode_ui_image_payload(with_u32(image, image.size() - 4, 3)); }, kBadFit},
        {"text one byte over", [&] { (void)decode_ui_text_payload(over_long_text); }, kTextTooLong},
        {"vertical align 3", [&] { (void)decode_ui_text_payload(with_u32(text, text_end - 5, 3)); }, kBadAlignment},
        {"horizontal align 9", [&] { (void)decode_ui_text_payload(with_u32(text, text_end - 9, 9)); }, kBadAlignment},
        {"action one byte over", [&] { (void)decode_ui_interaction_payload(over_long_action); }, kActionTooLong},
        {"canvas trailing byte",
         [&] {
             auto bytes = canvas;
             bytes.push_back(std::byte{0});
             (void)decode_ui_canvas_payload(bytes);
         },
         kTrailing},
        {"visual trailing byte",
         [&] {
             auto bytes = encode_ui_visual_payload(sample_visual());
             bytes.push_back(std::byte{0});
             (void)decode_ui_visual_payload(bytes);
         },
         kTrailing},
        {"layout right half present", [&] { (void)decode_ui_layout_payload(cut(layout, 10)); }, kOverrun},
        {"text cut", [&] { (void)decode_ui_text_payload(cut(text, 1)); }, kOverrun},
        {"empty", [&] { (void)decode_ui_image_payload({}); }, kOverrun},
    };
    // error_of returns "<no error>" when nothing is thrown, so a payload that is wrongly accepted
    // fails here too.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.decode), c.error) << c.name;
}

// Each case starts from a valid sample and changes one field, so the error can come from that
// field alone. The expected texts are the same ones the decoder gives.
TEST(UiPayloads, EncodersRefuseWhatTheDecodersRefuse) {
    struct Case {
        const char* name;
        std::function<void()> encode;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"resolution 1920 x 0",
         [] {
             auto c = sample_canvas();
             c.reference_resolution = {1920, 0};
             (void)encode_ui_canvas_payload(c);
         },
         kBadResolution},
        {"resolution NaN",
         [] {
             auto c = sample_canvas();
             c.reference_resolution = {kNanPayload, 10};
             (void)encode_ui_canvas_payload(c);
         },
         kBadResolution},
        {"align 4",
         [] {
             auto l = sample_layout();
             l.align = 4;
             (void)encode_ui_layout_payload(l);
         },
         kBadEnum},
        {"bottom unit 3",
         [] {
             auto l = sample_layout();
             l.bottom.unit = 3;
             (void)encode_ui_layout_payload(l);
         },
         kBadUnit},
        {"fit 3",
         [] {
             auto i = sample_image();
             i.fit = 3;
             (void)encode_ui_image_payload(i);
         },
         kBadFit},
        {"text over one MiB",
         [] {
             auto t = sample_text();
             // One byte past the longest text that LimitsAreInclusive accepts.
             t.text.assign(kUiTextMaxBytes + 1, 'x');
             (void)encode_ui_text_payload(t);
         },
         kTextTooLong},
        {"horizontal align 3",
         [] {
             auto t = sample_text();
             t.horizontal_align = 3;
             (void)encode_ui_text_payload(t);
         },
         kBadAlignment},
        {"action 257 bytes",
         [] {
             auto i = sample_interaction();
             i.action.assign(257, 'a');
             (void)encode_ui_interaction_payload(i);
         },
         kActionTooLong},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.encode), c.error) << c.name;
}

TEST(UiPayloads, LimitsAreInclusive) {
    auto text = sample_text();
    text.text.assign(kUiTextMaxBytes, 'x');
    EXPECT_EQ(decode_ui_text_payload(encode_ui_text_payload(text)).text.size(), kUiTextMaxBytes);
    auto interaction = sample_interaction();
    interaction.action.assign(kUiActionMaxBytes, 'a');
    EXPECT_EQ(decode_ui_interaction_payload(encode_ui_interaction_payload(interaction)).action.size(), kUiActionMaxBytes);
}

// Numbers outside their range are corrected, not refused. The values pass through encoder and
// decoder together, so these checks do not show which of the two does the clamping.
TEST(UiPayloads, ClampsAndNaNPassThrough) {
    auto canvas = sample_canvas();
    canvas.match_width_or_height = 1.7f;
    EXPECT_EQ(decode_ui_canvas_payload(encode_ui_canvas_payload(canvas)).match_width_or_height, 1.0f);
    canvas.match_width_or_height = kNanPayload;
    // The NaN is neither clamped nor refused here, unlike in the reference resolution. It needs
    // isnan because it compares unequal to everything.
    EXPECT_TRUE(std::isnan(decode_ui_canvas_payload(encode_ui_canvas_payload(canvas)).match_width_or_height));

    auto visual = sample_visual();
    visual.opacity = -0.2f;
    visual.border_width = -1.0f;
    visual.corner_radius = -5.0f;
    const auto decoded_visual = decode_ui_visual_payload(encode_ui_visual_payload(visual));
    EXPECT_EQ(decoded_visual.opacity, 0.0f);
    EXPECT_EQ(decoded_visual.border_width, 0.0f);
    EXPECT_EQ(decoded_visual.corner_radius, 0.0f);
    // Opacity is held between 0 and 1, but the border opacity keeps its 3.0.
    EXPECT_EQ(decoded_visual.border_opacity, 3.0f);
    visual.opacity = 1.5f;
    EXPECT_EQ(decode_ui_visual_payload(encode_ui_visual_payload(visual)).opacity, 1.0f);

    auto text = sample_text();
    // Font sizes are held between 1 and 512, so 0.25 becomes 1 and 600 becomes 512.
    text.font_size = 0.25f;
    EXPECT_EQ(decode_ui_text_payload(encode_ui_text_payload(text)).font_size, 1.0f);
    text.font_size = 600.0f;
    EXPECT_EQ(decode_ui_text_payload(encode_ui_text_payload(text)).font_size, 512.0f);

    auto layout = sample_layout();
    layout.gap = -2;
    layout.flex_grow = -0.5f;
    const auto decoded_layout = decode_ui_layout_payload(encode_ui_layout_payload(layout));
    EXPECT_EQ(decoded_layout.gap, 0.0f);
    EXPECT_EQ(decoded_layout.flex_grow, 0.0f);
    // Writes 7.5 into the encoded bytes and reads it back as the gap, which also proves that the
    // offset kLayoutGap is right.
    EXPECT_EQ(decode_ui_layout_payload(with_f32(encode_ui_layout_payload(sample_layout()), kLayoutGap, 7.5f)).gap, 7.5f);
}

TEST(UiPayloads, OptionalTrailingFieldsKeepDefaults) {
    // Leaves 30 of 32 bytes, ending right after the sorting order. Both flags are true in the
    // sample, so reading false means the defaults were used.
    const auto canvas = decode_ui_canvas_payload(cut(encode_ui_canvas_payload(sample_canvas()), 2));
    EXPECT_FALSE(canvas.require_direct_touch);
    EXPECT_FALSE(canvas.hide_when_gamepad_connected);
    EXPECT_EQ(canvas.sorting_order, -3);
    // With one byte left of the two, the first flag is read and the second keeps its default.
    const auto one = decode_ui_canvas_payload(cut(encode_ui_canvas_payload(sample_canvas()), 1));
    EXPECT_TRUE(one.require_direct_touch);
    EXPECT_FALSE(one.hide_when_gamepad_connected);

    // Cuts right and bottom, 8 bytes each, so the payload ends exactly after the order. The
    // sample's right is 3.0 with unit 2, hence 0 and 0 must be defaults.
    const auto layout = decode_ui_layout_payload(cut(encode_ui_layout_payload(sample_layout()), 16));
    EXPECT_EQ(layout.order, 42);
    EXPECT_EQ(layout.right.unit, 0u);
    EXPECT_EQ(layout.right.value, 0.0f);
    EXPECT_EQ(layout.bottom.unit, 0u);
    // Each of the two lengths is optional by itself: right is present here and bottom is not.
    const auto right_only = decode_ui_layout_payload(cut(encode_ui_layout_payload(sample_layout()), 8));
    EXPECT_EQ(right_only.right.value, 3.0f);
    EXPECT_EQ(right_only.right.unit, 2u);
    EXPECT_EQ(right_only.bottom.unit, 0u);
}

TEST(UiPayloads, CutAndFlippedPayloadsFailWithDocumentedTexts) {
    // One list serves all six kinds, so the sweep checks that an error text is a known one, not
    // that it suits the kind or the damage.
    const std::vector<std::string> allowed = {kOverrun,  kBadMagic, kBadVersion,   kWrongKind,     kBadResolution,
                                              kBadEnum,  kBadUnit,  kBadFit,       kTextTooLong,   kBadAlignment,
                                              kActionTooLong, kTrailing};
    for (const auto& c : every_ui_kind()) {
        SCOPED_TRACE(c.name);
        // A damaged payload that still decodes is encoded again as well, so whatever the decoder
        // lets through must also be acceptable to the encoder or fail with a listed text. Some
        // cuts are valid, such as a canvas of 30 bytes without its optional flags.
        test::sweep_truncations_and_flips(c.payload, [&](std::span<const std::byte> b) { (void)c.reencode(b); }, allowed);
    }
}

}  // namespace
}  // namespace tovel
