/*
 * Turns command lines, a word and fields separated by bars, into protobuf events and compares them
 * with events written in text format. Tables of good lines go through expect_accepted, while
 * refused lines are checked for their error text and for an event left without a case. The closing
 * tests hold the same contract over every listed command word and over random lines: an accepted
 * line clears the error, a refused one clears the event.
 */
#include "apps/viewport/lines/viewport_command_line.hpp"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "apps/viewport/lines/viewport_line_fields.hpp"

namespace {

namespace v1 = tovel::protocol::v1;
using tovel::client::viewport_command_names;
using tovel::client::viewport_event_from_line;

// An empty text parses to an event with no case set, which is how the tables describe a line that
// is accepted but asks for nothing. A mistake in the expected text is reported here with that
// text.
v1::ViewportEvent event_from_text(const std::string& text) {
    v1::ViewportEvent event;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &event)) << text;
    return event;
}

struct Accepted {
    std::string line;
    std::string event;  // text format of the expected event
};

// A refused line is recorded as a failure and the loop goes on, so one bad case does not hide the
// ones after it.
void expect_accepted(const std::vector<Accepted>& cases) {
    for (const Accepted& c : cases) {
        v1::ViewportEvent event;
        // Starting from a non-empty error proves that an accepted line clears it.
        std::string error = "stale";
        if (!viewport_event_from_line(c.line, event, error)) {
            ADD_FAILURE() << c.line << ": " << error;
            continue;
        }
        EXPECT_EQ(error, "") << c.line;
        const v1::ViewportEvent expected = event_from_text(c.event);
        // The comparison covers which case is set as well as the values, so "auth { }" is not
        // equal to an empty event even though its token is empty.
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(event, expected))
            << c.line << "\n  got:      " << event.ShortDebugString() << "\n  expected: " << expected.ShortDebugString();
    }
}

// Open needs its word and seven fields, up to tool mode; the other eight may be missing. The order
// after tool mode is playing, display name, color, workspace, token, project, frame
// acknowledgements and force reload.
TEST(ViewportCommandLine, OpenFillsEveryFieldWithItsFallbacks) {
    // Flags are read in two ways: tool mode and playing take only "1", while the last two also
    // take "true" in lower case, so TRUE and yes are false. A width of 4294967297 does not fit 32
    // bits and becomes 640 instead of wrapping to 1, while "12px" gives its leading digits, 12,
    // and a blank before 0.5 is skipped.
    expect_accepted({
        {"open|scene.usda|127.0.0.1:50051|me-viewport|800|600|2|1|1|Ann|#ff0000|main|tok|proj|1|true",
         R"(open { scene_uri: "scene.usda" authoring_address: "127.0.0.1:50051" client_id: "me-viewport"
                   width_px: 800 height_px: 600 scale_factor: 2 tool_mode: true simulation_playing: true
                   display_name: "Ann" color: "#ff0000" workspace: "main" auth_token: "tok" project_id: "proj"
                   frame_acknowledgements: true force_reload: true })"},
        // Eight fields: playing is absent and false; everything after it stays empty.
        {"open|s|a|c|800|600|2|1", R"(open { scene_uri: "s" authoring_address: "a" client_id: "c"
                                             width_px: 800 height_px: 600 scale_factor: 2 tool_mode: true })"},
        // Unreadable numbers take 640, 360 and 1.0; tool mode and playing want exactly "1".
        {"open|s|a|c|wide|-|x|true|true",
         R"(open { scene_uri: "s" authoring_address: "a" client_id: "c" width_px: 640 height_px: 360 scale_factor: 1 })"},
        // Empty texts are accepted; fields past the fifteenth are ignored.
        {"open||||1|1|1|0|0|||||||1|extra|more", "open { width_px: 1 height_px: 1 scale_factor: 1 force_reload: true }"},
        {"open|s|a|c|4294967297|12px| 0.5|0", R"(open { scene_uri: "s" authoring_address: "a" client_id: "c"
                                                       width_px: 640 height_px: 12 scale_factor: 0.5 })"},
        // Texts are copied byte for byte, blanks and carriage returns included.
        {"open| s |a\t|c\r|1|1|1|0", R"(open { scene_uri: " s " authoring_address: "a\t" client_id: "c\r"
                                              width_px: 1 height_px: 1 scale_factor: 1 })"},
        {"open|s|a|c|1|1|1|0|1|d|e|w|t|p|TRUE|yes", R"(open { scene_uri: "s" authoring_address: "a" client_id: "c"
            width_px: 1 height_px: 1 scale_factor: 1 simulation_playing: true display_name: "d" color: "e"
            workspace: "w" auth_token: "t" project_id: "p" })"},
    });
}

// Whole numbers are read as decimal and stop at the first character that does not fit, so "0x20"
// is 0. Reals also take hexadecimal, so "0x1p-1" is 0.5. Values out of range take the fallback: -1
// as a width gives 640, and 1e309, too large for a double, gives a scale of 1. A scale of -2 can
// be read and is kept.
TEST(ViewportCommandLine, ResizeAuthAndSimulation) {
    // Playing takes "1" or "true", and reset also takes "reset", all in exact case. The serial
    // uses the full unsigned 64-bit range: 18446744073709551615 is kept, while one more, or -1,
    // gives 0. "auth||more" is accepted with an empty token because the empty field is followed by
    // another one.
    expect_accepted({
        {"resize|1024|768|1.5", "resize { width_px: 1024 height_px: 768 scale_factor: 1.5 }"},
        {"resize|abc|-|xyz", "resize { width_px: 640 height_px: 360 scale_factor: 1 }"},
        {"resize| 12px|-0|1e309", "resize { width_px: 12 height_px: 0 scale_factor: 1 }"},
        {"resize|-1|18446744073709551615|-2", "resize { width_px: 640 height_px: 360 scale_factor: -2 }"},
        {"resize|4294967295|0x20|0x1p-1", "resize { width_px: 4294967295 height_px: 0 scale_factor: 0.5 }"},
        {"auth|secret", R"(auth { token: "secret" })"},
        {"auth||more", R"(auth { })"},
        {"simulation|true", "simulation { playing: true }"},
        {"simulation|1|reset", "simulation { playing: true reset: true }"},
        {"simulation|0|1|7", "simulation { reset: true command_serial: 7 }"},
        {"simulation|yes|true|18446744073709551615",
         "simulation { reset: true command_serial: 18446744073709551615 }"},
        {"simulation|1|Reset|18446744073709551616", "simulation { playing: true }"},
        {"simulation|1|0|-1", "simulation { playing: true }"},
        {"simulation||", "simulation { }"},
    });
}

// Keywords are matched in exact case and anything else takes a default instead of being refused:
// FREE for the camera, TRANSLATE and WORLD for the tool, SELECTION for the frame target. Only a
// missing field makes such a line malformed.
TEST(ViewportCommandLine, CameraToolFrameAndDebugKeywords) {
    // Camera numbers fall back to 0 one by one: in the second camera-set line x, the empty field
    // and 1e309 become 0, while 0x10 is read as a real and gives a yaw of 16. The surface id
    // 4294967296 is one past 32 bits and becomes 0. For debug options "1" and "true" switch on,
    // and other texts such as "on" switch off.
    expect_accepted({
        {"camera|game", "camera { mode: GAME }"},
        {"camera|free", "camera { mode: FREE }"},
        {"camera|Game", "camera { mode: FREE }"},
        {"camera||", "camera { mode: FREE }"},
        {"camera-query", "free_camera_query { }"},
        {"camera-query|ignored", "free_camera_query { }"},
        {"camera-set|1|2|3|45|-30|10", "set_free_camera { target_x: 1 target_y: 2 target_z: 3 yaw: 45 pitch: -30 distance: 10 }"},
        {"camera-set|x|2.5||0x10|1e309|-0.125", "set_free_camera { target_y: 2.5 yaw: 16 distance: -0.125 }"},
        {"tool|rotate|local", "tool { mode: ROTATE space: LOCAL }"},
        {"tool|scale|world", "tool { mode: SCALE space: WORLD }"},
        {"tool|Rotate|LOCAL", "tool { mode: TRANSLATE space: WORLD }"},
        {"tool|||", "tool { }"},
        {"frame|all", "frame_request { target: ALL }"},
        {"frame|selection", "frame_request { target: SELECTION }"},
        {"frame|ALL", "frame_request { target: SELECTION }"},
        {"frame-ack|12|3", "frame_acknowledgement { frame_index: 12 surface_id: 3 }"},
        {"frame-ack|x|4294967296", "frame_acknowledgement { }"},
        {"debug|rigid-body-shapes|1", "debug_options { show_rigid_body_shapes: true }"},
        {"debug|rigid-body-shapes|0", "debug_options { show_rigid_body_shapes: false }"},
        {"debug|viewport-grid|true", "debug_options { show_viewport_grid: true }"},
        {"debug|viewport-grid|on", "debug_options { show_viewport_grid: false }"},
        // An option this viewport lacks is accepted and sets no case at all.
        {"debug|wireframe|1", ""},
        {"debug|Viewport-Grid|1", ""},
    });
}

// The fields are enabled, mode, surface alignment, the translate, rotate and scale increments, and
// bounds placement. The first six must be there. The mode is unsigned, so both x and -1 give 0.
TEST(ViewportCommandLine, SnapStoresItsIncrementsAsFloats) {
    // The limit is that of a float, about 3.4028e38: 3.4e38 passes, while 1e39 and -1e39 become 0.
    // The expected text is rounded to float as well, which is why 0.1 compares equal.
    expect_accepted({
        {"snap|1|2|true|0.25|15|0.1|1", R"(snap_settings { enabled: true mode: 2 align_to_surface_normal: true
            translate_increment: 0.25 rotate_degrees: 15 scale_increment: 0.1 bounds_placement: true })"},
        // Bounds placement is left unset when absent; unreadable numbers are 0.
        {"snap|0|x|0|a|b|c", "snap_settings { }"},
        // 1e39 fits a double but not a float: the fallback, never an infinity.
        {"snap|1|-1|0|1e39|-1e39|3.4e38|0", "snap_settings { enabled: true scale_increment: 3.4e38 }"},
    });
}

// Hover, clear and commit share one message. Clear and commit only set their flag and ignore
// further fields, while hover needs at least its two coordinates.
TEST(ViewportCommandLine, PropertyPreviewAndDropRequests) {
    // Fields are counted with the command word, so all six bounds values make nine fields. An
    // unreadable value still counts as present: x and y become 0 in the centre and the dimensions,
    // and the other numbers are kept. An asset id of -5 becomes 0, while the content hash keeps
    // the full unsigned 64-bit range.
    expect_accepted({
        {"property-preview|/World/Box|Light|intensity|2.5",
         R"(property_preview { entity_path: "/World/Box" component_type: "Light" property_name: "intensity" value: "2.5" })"},
        {"property-preview|/World/Box|Light|intensity||1",
         R"(property_preview { entity_path: "/World/Box" component_type: "Light" property_name: "intensity" clear: true })"},
        {"drop-hover|10.5|20", "drop_target_request { x_px: 10.5 y_px: 20 }"},
        {"drop-hover|a|b", "drop_target_request { }"},
        // Bounds only come with all six values: seven or eight fields leave them empty.
        {"drop-hover|1|2|3|4|5|6", "drop_target_request { x_px: 1 y_px: 2 }"},
        {"drop-hover|1|2|3|4|5|6|7", "drop_target_request { x_px: 1 y_px: 2 }"},
        {"drop-hover|1|2|3|4|5|6|7|8",
         "drop_target_request { x_px: 1 y_px: 2 bounds_center: [3, 4, 5] bounds_dimensions: [6, 7, 8] }"},
        {"drop-hover|1|2|x|4|5|6|7|y",
         "drop_target_request { x_px: 1 y_px: 2 bounds_center: [0, 4, 5] bounds_dimensions: [6, 7, 0] }"},
        {"drop-hover|1|2|3|4|5|6|7|8|req-1|42|18446744073709551615|https://host/a.usdz|1|extra",
         R"(drop_target_request { x_px: 1 y_px: 2 bounds_center: [3, 4, 5] bounds_dimensions: [6, 7, 8]
            request_id: "req-1" asset_id: 42 content_hash: 18446744073709551615 content_url: "https://host/a.usdz"
            target_only: true })"},
        {"drop-hover|1|2|3|4|5|6|7|8|req-2|-5",
         R"(drop_target_request { x_px: 1 y_px: 2 bounds_center: [3, 4, 5] bounds_dimensions: [6, 7, 8]
            request_id: "req-2" })"},
        {"drop-clear", "drop_target_request { clear: true }"},
        {"drop-clear|1|2", "drop_target_request { clear: true }"},
        {"drop-commit", "drop_target_request { commit: true }"},
    });
}

// Selection and instanced prims are plain lists of paths, remote selection comes in pairs of path
// and color, and review comments in groups of path, count and active. A group cut short at the end
// of the line is dropped, as /b is in "/a|#ff0000|/b" and /c in "/c|7".
TEST(ViewportCommandLine, PathListsSkipEmptyEntries) {
    // One empty field at the very end of a line does not count. So "/c|" leaves /c without a color
    // and drops it, while "/c||" gives it an empty color. An empty path drops its whole group,
    // which keeps paths and colors in step. A count of -3, or of 2147483648, which is past a
    // signed 32-bit number, becomes 0, and " 12x" becomes 12.
    expect_accepted({
        {"selection|/a||/b", R"(selection { entity_paths: ["/a", "/b"] })"},
        {"selection", "selection { }"},
        {"selection|", "selection { }"},
        {"selection| /a ", R"(selection { entity_paths: [" /a "] })"},
        {"instanced-prims|/World/Tree|/World/Rock|", R"(instanced_prims { entity_paths: ["/World/Tree", "/World/Rock"] })"},
        {"instanced-prims", "instanced_prims { }"},
        {"remote-selection|/a|#ff0000|/b", R"(remote_selection { entity_paths: ["/a"] colors: ["#ff0000"] })"},
        {"remote-selection||#ff0000|/c|", "remote_selection { }"},
        {"remote-selection||#ff0000|/c||", R"(remote_selection { entity_paths: ["/c"] colors: [""] })"},
        {"remote-selection|/a|#00ff00|/b|#0000ff",
         R"(remote_selection { entity_paths: ["/a", "/b"] colors: ["#00ff00", "#0000ff"] })"},
        {"remote-selection", "remote_selection { }"},
        {"review-comments|/a|-3|1", R"(review_comment_anchors { anchors { entity_path: "/a" active: true } })"},
        {"review-comments|/a|many|0", R"(review_comment_anchors { anchors { entity_path: "/a" } })"},
        {"review-comments|/a|2|true||5|1|/b|2147483648|1|/c|7",
         R"(review_comment_anchors { anchors { entity_path: "/a" count: 2 active: true }
                                     anchors { entity_path: "/b" active: true } })"},
        {"review-comments|/a| 12x|yes", R"(review_comment_anchors { anchors { entity_path: "/a" count: 12 } })"},
        {"review-comments", "review_comment_anchors { }"},
    });
}

// Pointer lines share one layout, x, y, button, modifiers, and need all four. The move line with
// -1 in the button place must still give an event whose button is 0.
TEST(ViewportCommandLine, PointerKeyAndGestureInput) {
    // Only "down" in exact case means a key press; "press" and "Down" both count as a release.
    // Characters are copied as bytes, so the two bytes c3 a9 are expected as the octal escapes 303
    // and 251. An unknown gesture such as "spin" becomes ORBIT, and modifiers of 4294967296 do not
    // fit 32 bits and become 0.
    expect_accepted({
        {"move|10.5|20.25|0|1", "pointer { kind: MOVE x_px: 10.5 y_px: 20.25 modifiers: 1 }"},
        {"down|1|2|2|9", "pointer { kind: DOWN x_px: 1 y_px: 2 button: 2 modifiers: 9 }"},
        {"up|1|2|1|0|ignored", "pointer { kind: UP x_px: 1 y_px: 2 button: 1 }"},
        {"move|x|y|-1|4294967296", "pointer { kind: MOVE }"},
        {"key|down|0|a|8", R"(key { kind: DOWN key_code: 0 characters: "a" modifiers: 8 })"},
        {"key|up|49| |0", R"(key { kind: UP key_code: 49 characters: " " })"},
        {"key|press|126||2", "key { kind: UP key_code: 126 modifiers: 2 }"},
        {"key|Down|x|\xc3\xa9|y", R"(key { kind: UP characters: "\303\251" })"},
        {"gesture|pan|1.5|-2", "gesture { kind: PAN delta_x_px: 1.5 delta_y_px: -2 }"},
        {"gesture|zoom|0|3", "gesture { kind: ZOOM delta_y_px: 3 }"},
        {"gesture|turntable|4||", "gesture { kind: TURN_TABLE delta_x_px: 4 }"},
        {"gesture|orbit|1|1", "gesture { kind: ORBIT delta_x_px: 1 delta_y_px: 1 }"},
        {"gesture|spin|1|1", "gesture { kind: ORBIT delta_x_px: 1 delta_y_px: 1 }"},
        {"close", "close { }"},
        {"close|now", "close { }"},
    });
}

// A written inf or nan is kept, unlike 1e309, which overflows and takes the fallback. These cases
// stand apart from the tables because a NaN does not compare equal to itself.
TEST(ViewportCommandLine, NonFiniteRealsPassThroughAsWritten) {
    v1::ViewportEvent event;
    std::string error;
    ASSERT_TRUE(viewport_event_from_line("move|inf|nan|0|0", event, error));
    EXPECT_TRUE(std::isinf(event.pointer().x_px()));
    EXPECT_TRUE(std::isnan(event.pointer().y_px()));
}

// Too few fields make a known command malformed, while a first field that is not a command word is
// quoted back in the error. The empty line is the exception: it is refused with an empty error.
TEST(ViewportCommandLine, RefusedLinesNameTheirFault) {
    struct Refused {
        std::string line;
        std::string error;
    };
    // Since a single empty last field does not count, "auth|" and "camera|" have no argument at
    // all, and "snap|1|2|0|1|1|" has five fields after its word where six are needed. The word is
    // matched exactly, so a carriage return, a capital or a leading blank makes it unknown, and
    // "|close" has an empty word.
    const Refused cases[] = {
        {"", ""},
        {"open|scene|address|client", "malformed open command"},
        {"open|s|a|c|1|1|1", "malformed open command"},
        {"resize|1|2", "malformed resize command"},
        {"auth", "malformed auth command"},
        {"auth|", "malformed auth command"},
        {"simulation", "malformed simulation command"},
        {"camera|", "malformed camera command"},
        {"camera-set|1|2|3|4|5", "malformed camera-set command"},
        {"tool|rotate", "malformed tool command"},
        {"snap|1|2", "malformed snap command"},
        {"snap|1|2|0|1|1|", "malformed snap command"},
        {"debug|rigid-body-shapes", "malformed debug command"},
        {"frame", "malformed frame command"},
        {"frame-ack|1", "malformed frame-ack command"},
        {"property-preview|/a|T|p", "malformed property-preview command"},
        {"drop-hover|1", "malformed drop-hover command"},
        {"gesture|pan|1", "malformed gesture command"},
        {"move|1|2", "malformed move command"},
        {"down|1|2|0", "malformed down command"},
        {"up", "malformed up command"},
        {"key|down|0|a", "malformed key command"},
        {"close\r", "unknown viewport command: close\r"},
        {"Close", "unknown viewport command: Close"},
        {" close", "unknown viewport command:  close"},
        {"teleport|1|2", "unknown viewport command: teleport"},
        {"|close", "unknown viewport command: "},
        {"|", "unknown viewport command: "},
    };
    for (const Refused& c : cases) {
        v1::ViewportEvent event;
        // The event starts out holding a close command, so a refusal that left it untouched would
        // fail the check below.
        event.mutable_close();
        std::string error = "stale";
        EXPECT_FALSE(viewport_event_from_line(c.line, event, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
        EXPECT_EQ(event.event_case(), v1::ViewportEvent::EVENT_NOT_SET) << c.line;
    }
}

TEST(ViewportCommandLine, TextThatIsNotUtf8IsRefusedAsMalformed) {
    // The stream's peer refuses a whole message whose strings are not UTF-8 and
    // the session would end; the line is refused here instead.
    const std::string bad = "\xc3\x28";
    // Each line puts the bad bytes into a text field of another kind: paths, a color, a token, a
    // url, key characters. The byte c3 must be followed by one from 80 to bf, which 28 is not, and
    // ff never occurs in UTF-8. One bad entry refuses the whole line, even after a good path such
    // as /a.
    const std::string lines[] = {
        "open|" + bad + "|a|c|1|1|1|0",
        "open|s|a|c|1|1|1|0|0|||||" + bad,
        "auth|" + bad,
        "selection|/a|/" + bad,
        "remote-selection|/a|" + bad,
        "review-comments|/" + bad + "|1|1",
        "property-preview|/a|T|p|" + bad,
        "drop-hover|1|2|3|4|5|6|7|8|r|1|2|" + bad,
        "key|down|0|\xff|0",
        "instanced-prims|\xed\xa0\x80",  // a surrogate
    };
    for (const std::string& line : lines) {
        v1::ViewportEvent event;
        std::string error;
        EXPECT_FALSE(viewport_event_from_line(line, event, error)) << line;
        // The expected error is built from the text before the first bar, so the table needs no
        // second column.
        const std::string word = line.substr(0, line.find('|'));
        EXPECT_EQ(error, "malformed " + word + " command");
        EXPECT_EQ(event.event_case(), v1::ViewportEvent::EVENT_NOT_SET);
    }
    // Bytes that never reach a string of the message do not matter.
    v1::ViewportEvent event;
    std::string error;
    EXPECT_TRUE(viewport_event_from_line("resize|12\xff|10|1", event, error));
    // The number ends at the stray byte, and that byte is not copied anywhere.
    EXPECT_EQ(event.resize().width_px(), 12u);
    // A well-formed three-byte character passes, so the check is for valid sequences and not for
    // plain ASCII.
    EXPECT_TRUE(viewport_event_from_line("selection|" + std::string("/\xe2\x82\xac"), event, error));
}

TEST(ViewportCommandLine, EveryCommandWordIsListedOnceAndParses) {
    const std::vector<std::string>& names = viewport_command_names();
    EXPECT_EQ(names.size(), 26u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // Both calls must return the same vector, not an equal copy, so a caller may keep the
    // reference.
    EXPECT_EQ(&names, &viewport_command_names());
    // A line long enough for every command: each word gives an event, except
    // debug, whose option "1" is not one it knows and is accepted as nothing.
    const std::string fields = "|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1";
    for (const std::string& word : names) {
        v1::ViewportEvent event;
        std::string error;
        EXPECT_TRUE(viewport_event_from_line(word + fields, event, error)) << word << ": " << error;
        // Comparing the two conditions checks both directions: debug must leave the event without
        // a case, and each other word must set one.
        EXPECT_EQ(event.event_case() == v1::ViewportEvent::EVENT_NOT_SET, word == "debug") << word;
    }
}

TEST(ViewportCommandLine, ArbitraryLinesKeepTheContract) {
    // Known words followed by fields of random bytes, bars and number-like
    // text: whatever the line, an accepted one has no error and a refused one
    // leaves the event empty. Under the sanitizers this also sweeps the field
    // readers for out-of-range reads and undefined arithmetic.
    const std::vector<std::string>& words = viewport_command_names();
    const std::string pieces[] = {"|", "-", "+", "0x", "1e", "9999999999999999999999", "nan", "inf", ".", " ", "\r",
                                  "\xff", "\xc3", "true", "1", "0", "reset", "local", "all", "game", "/a"};
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        // Starting with a known word lets many lines get past the word check and reach the field
        // readers. Text added before the first bar can still turn it into an unknown word.
        std::string line = words[random() % words.size()];
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            // About a third of the additions are single bytes of any value, zero and bar included.
            // The rest are pieces chosen to reach number limits, flags and keywords more often
            // than random bytes would.
            if (random() % 3 == 0) line += static_cast<char>(random() % 256);
            else line += pieces[random() % std::size(pieces)];
        }
        v1::ViewportEvent event;
        std::string error;
        if (viewport_event_from_line(line, event, error)) {
            EXPECT_EQ(error, "") << line;
        } else {
            EXPECT_EQ(event.event_case(), v1::ViewportEvent::EVENT_NOT_SET) << line;
            // Only the empty line is refused without a message, and these lines begin with a
            // command word, so a refusal must explain itself.
            EXPECT_FALSE(error.empty()) << line;
        }
    }
}

}  // namespace
