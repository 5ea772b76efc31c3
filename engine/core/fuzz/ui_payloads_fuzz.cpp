// The six UI component payloads, chosen by the first byte.

#include "engine/core/scene/ui_payloads.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

using In = std::span<const std::byte>;
// An entry's position is the number that seeds() passes to tagged(), so inserting or reordering
// decoders means renumbering the seeds. Text, for example, sits fifth and is tagged 4.
constexpr fuzz::Decoder decoders[] = {
    [](In in) { (void)decode_ui_canvas_payload(in); },
    [](In in) { (void)decode_ui_layout_payload(in); },
    [](In in) { (void)decode_ui_visual_payload(in); },
    [](In in) { (void)decode_ui_image_payload(in); },
    [](In in) { (void)decode_ui_text_payload(in); },
    [](In in) { (void)decode_ui_interaction_payload(in); },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    // Width and height take different second members (2 and 1), so the encoded layout holds two
    // distinct values there.
    UiLayout layout;
    layout.width = {50, 2};
    layout.height = {32, 1};
    layout.gap = 4;
    UiImage image;
    image.asset_id = StableAssetId{3};
    image.asset_path = "textures/icon.png";
    UiText text;
    text.text = "Start the game";
    text.font_asset_id = StableAssetId{5};
    text.font_asset_path = "fonts/sans.ttf";
    text.wrap = true;
    UiInteraction interaction;
    interaction.action = "start";
    // One seed per decoder, in table order. Canvas and visual are encoded from default values, the
    // other four from the records filled above.
    return {
        tagged(0, encode_ui_canvas_payload({})), tagged(1, encode_ui_layout_payload(layout)),
        tagged(2, encode_ui_visual_payload({})), tagged(3, encode_ui_image_payload(image)),
        tagged(4, encode_ui_text_payload(text)), tagged(5, encode_ui_interaction_payload(interaction)),
    };
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}
