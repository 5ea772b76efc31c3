// The viewport line codec. First byte 0: the rest is a command line for
// viewport_event_from_line. First byte 1: the rest is a ViewportMessage in
// its wire form, written out as a JSON line. Neither side throws.

#include "apps/viewport/lines/viewport_command_line.hpp"
#include "apps/viewport/lines/viewport_json_line.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {

// Puts command lines in under tag 0 and serialized messages under tag 1, the two values that
// LLVMFuzzerTestOneInput tells apart by its first byte, so both halves of the codec start from
// inputs that get past the first check.
fuzz::Seeds fuzz::seeds() {
    Seeds out;
    // Mixes ordinary lines with edge cases: 4294967297 is one more than 32 bits hold, "selection"
    // has an empty path in the middle, "debug|wireframe" names an option with no case, and
    // "teleport" is a word the command table lacks.
    for (std::string_view line : {
             "open|scene.usda|127.0.0.1:50051|me-viewport|800|600|2|1|1|Ann|#ff0000|main|tok|proj|1|true",
             "open|s|a|c|4294967297|12px| 0.5|0",
             "resize|4294967295|0x20|0x1p-1",
             "move|10.5|20.25|0|1",
             "down|1|2|2|9",
             "up|1|2|1|0",
             "key|down|0|a|8",
             "gesture|pan|1.5|-2",
             "camera|free",
             "tool|rotate|local",
             "snap|1|2|true|0.25|15|0.1|1",
             "selection|/World/A||/World/B",
             "simulation|1|reset|7",
             "debug|wireframe|1",
             "frame|selection",
             "teleport|1|2",
             "auth|token-1",
             "close",
         }) {
        out.push_back(tagged(0, bytes_of(line)));
    }
    const auto message = [&](const protocol::v1::ViewportMessage& m) {
        out.push_back(tagged(1, bytes_of(m.SerializeAsString())));
    };
    protocol::v1::ViewportMessage resize;
    resize.mutable_resize_ack()->set_width_px(800);
    resize.mutable_resize_ack()->set_height_px(600);
    resize.mutable_resize_ack()->set_scale_factor(2);
    message(resize);
    // Every other kind, empty: the fuzzer fills them in.
    protocol::v1::ViewportMessage kinds[7];
    kinds[0].mutable_frame();
    kinds[1].mutable_status();
    kinds[2].mutable_drop_target();
    kinds[3].mutable_transform_commit();
    kinds[4].mutable_selection();
    kinds[5].mutable_review_comment_markers();
    kinds[6].mutable_free_camera_state();
    for (int i = 0; i < 7; ++i) message(kinds[i]);
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no side to choose, and size - 1 would wrap round to a huge
    // length.
    if (size == 0) return 0;
    const std::string_view rest = tovel::fuzz::text_of(data + 1, size - 1);
    // Parity decides, so a mutated tag still picks a side: 2 goes the way of 0, and 7 the way of
    // 1.
    if (data[0] % 2 == 0) {
        tovel::protocol::v1::ViewportEvent event;
        std::string error;
        (void)tovel::client::viewport_event_from_line(rest, event, error);
    } else {
        tovel::protocol::v1::ViewportMessage message;
        // Bytes that protobuf rejects are dropped here, so the JSON writer sees just messages that
        // a real parse could yield.
        if (message.ParseFromArray(rest.data(), static_cast<int>(rest.size()))) {
            (void)tovel::client::viewport_message_to_json_line(message);
        }
    }
    return 0;
}
