/*
 * Compares the JSON text that viewport_message_to_json_line returns byte for byte, so key order,
 * spacing and number style are all fixed here. Table cases start as protobuf text, while cases
 * about exact doubles or raw bytes set the fields directly. Some lines are also parsed back with
 * nlohmann::json, to prove that they are valid JSON and that escaping loses nothing.
 */
#include "apps/viewport/lines/viewport_json_line.hpp"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <limits>
#include <string>

namespace {

namespace v1 = tovel::protocol::v1;
using tovel::client::viewport_message_to_json_line;

// A parse failure is reported with its text but does not stop the caller, because gtest's ASSERT
// macros cannot be used in a function that returns a value.
v1::ViewportMessage message_from_text(const std::string& text) {
    v1::ViewportMessage message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

// An empty line means that the message must give no output at all, not an empty JSON object.
struct Golden {
    std::string message;  // text format
    std::string line;
};

TEST(ViewportJsonLine, EveryMessageKindHasItsGoldenLine) {
    // Unset fields are still written, as 0, "", false or []. The \n in the markers is an escape on
    // both sides: the text format parser turns it into a real line feed, which the writer must
    // escape again. The first case holds the largest uint64, which a detour through double would
    // round.
    const Golden cases[] = {
        {R"(frame { frame_index: 18446744073709551615 surface_id: 4294967295 width_px: 1920 height_px: 1080
                    scale_factor: 2 pixel_format: "bgra8" simulation_command_serial: 7 })",
         R"({"type":"frame","frameIndex":18446744073709551615,"surfaceId":4294967295,"widthPx":1920,"heightPx":1080,)"
         R"("scaleFactor":2,"pixelFormat":"bgra8","simulationCommandSerial":7})"},
        {"frame { }",
         R"({"type":"frame","frameIndex":0,"surfaceId":0,"widthPx":0,"heightPx":0,"scaleFactor":0,"pixelFormat":"",)"
         R"("simulationCommandSerial":0})"},
        {"resize_ack { width_px: 800 height_px: 600 scale_factor: 1.5 }",
         R"({"type":"resizeAck","widthPx":800,"heightPx":600,"scaleFactor":1.5})"},
        {R"(status { severity: RUNTIME_SEVERITY_WARNING message: "Loading \"scene\"" })",
         R"({"type":"status","severity":1,"message":"Loading \"scene\""})"},
        {"status { }", R"({"type":"status","severity":0,"message":""})"},
        {"status { severity: RUNTIME_SEVERITY_ERROR message: \"Device lost\" }",
         R"({"type":"status","severity":2,"message":"Device lost"})"},
        {R"(drop_target { entity_path: "/World/Table" parent_path: "/World" translation: [1, 0.5, -2]
                          surface_position: [1, 0, -2] surface_normal: [0, 1, 0] valid: true request_id: "req-9" })",
         R"({"type":"dropTarget","requestId":"req-9","entityPath":"/World/Table","parentPath":"/World","valid":true,)"
         R"("translation":[1,0.5,-2],"surfacePosition":[1,0,-2],"surfaceNormal":[0,1,0]})"},
        {R"(drop_target { parent_path: "/World" })",
         R"({"type":"dropTarget","requestId":"","entityPath":"","parentPath":"/World","valid":false,)"
         R"("translation":[],"surfacePosition":[],"surfaceNormal":[]})"},
        {R"(transform_commit { entity_path: "/World/Box" property_name: "rotation" values: [0, 90, 0.0001]
                               preview_session_id: "drag-3" final: true duplicate_requested: true })",
         R"({"type":"transformCommit","entityPath":"/World/Box","propertyName":"rotation","values":[0,90,0.0001],)"
         R"("previewSessionId":"drag-3","final":true,"duplicateRequested":true})"},
        {R"(transform_commit { })",
         R"({"type":"transformCommit","entityPath":"","propertyName":"","values":[],"previewSessionId":"",)"
         R"("final":false,"duplicateRequested":false})"},
        {R"(selection { entity_paths: ["/World/A", "/World/\"B\""] })",
         R"({"type":"selection","entityPaths":["/World/A","/World/\"B\""]})"},
        {"selection { }", R"({"type":"selection","entityPaths":[]})"},
        {R"(review_comment_markers { markers: "/World/A|0.500000|0.250000|2|1\n/World/B|0.000000|1.000000|0|0" })",
         R"({"type":"reviewCommentMarkers","markers":"/World/A|0.500000|0.250000|2|1\n/World/B|0.000000|1.000000|0|0"})"},
        {"review_comment_markers { }", R"({"type":"reviewCommentMarkers","markers":""})"},
        {"free_camera_state { target_x: 1 target_y: -2.5 target_z: 1234567 yaw: 0.00001 pitch: -30 distance: 8 }",
         R"({"type":"freeCameraState","targetX":1,"targetY":-2.5,"targetZ":1.23457e+06,"yaw":1e-05,"pitch":-30,)"
         R"("distance":8})"},
        {"", ""},
    };
    for (const Golden& c : cases) {
        const std::string line = viewport_message_to_json_line(message_from_text(c.message));
        EXPECT_EQ(line, c.line) << c.message;
        // A message with no kind set gives an empty string, which is not JSON.
        if (!c.line.empty()) {
            // With exceptions off, malformed text gives a discarded value, so the remaining cases
            // still run.
            const auto parsed = nlohmann::json::parse(line, nullptr, false);
            EXPECT_FALSE(parsed.is_discarded()) << line;
        }
    }
}

TEST(ViewportJsonLine, RealsAreWrittenInTheShortGeneralStyle) {
    struct Case {
        double value;
        std::string text;
    };
    // The finite texts match printf's %g: six significant digits, and an exponent below 0.0001 or
    // once the rounded value reaches 1000000. So 123456 stays plain, while 999999.5 rounds up to
    // 1000000 and becomes 1e+06.
    const Case cases[] = {
        {2.0, "2"},
        {0.5, "0.5"},
        {1234567.0, "1.23457e+06"},
        {123456.0, "123456"},
        {999999.5, "1e+06"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.0 / 3.0, "0.333333"},
        {-0.0, "-0"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
        // JSON has no word for these.
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) {
        v1::ViewportMessage message;
        message.mutable_resize_ack()->set_scale_factor(c.value);
        EXPECT_EQ(viewport_message_to_json_line(message),
                  R"({"type":"resizeAck","widthPx":0,"heightPx":0,"scaleFactor":)" + c.text + "}")
            << c.value;
    }
}

TEST(ViewportJsonLine, NonFiniteArrayElementsAndCameraValuesBecomeNull) {
    v1::ViewportMessage message;
    v1::ViewportDropTarget& target = *message.mutable_drop_target();
    // A null must keep its place, so that the 1 after it is still the second element.
    target.add_translation(std::numeric_limits<double>::quiet_NaN());
    target.add_translation(1);
    target.add_translation(-std::numeric_limits<double>::infinity());
    const std::string line = viewport_message_to_json_line(message);
    EXPECT_NE(line.find(R"("translation":[null,1,null])"), std::string::npos) << line;
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_TRUE(parsed["translation"][0].is_null());

    // The same message now changes kind, and the expected line keeps nothing of the drop target.
    // The reference target must not be used after this switch.
    message.mutable_free_camera_state()->set_yaw(std::numeric_limits<double>::infinity());
    EXPECT_EQ(viewport_message_to_json_line(message),
              R"({"type":"freeCameraState","targetX":0,"targetY":0,"targetZ":0,"yaw":null,"pitch":0,"distance":0})");
}

TEST(ViewportJsonLine, EveryByteBelow0x20RoundTripsThroughAStrictReader) {
    std::string all;
    // Starting at 0 puts a NUL into the string, so a writer that stops at a terminator would fail.
    for (int byte = 0; byte < 0x20; ++byte) all += static_cast<char>(byte);
    all += "\"\\";
    v1::ViewportMessage message;
    message.mutable_status()->set_message(all);
    const std::string line = viewport_message_to_json_line(message);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The parser rejects raw control characters, so equality needs both legal escapes and no lost
    // byte.
    EXPECT_EQ(nlohmann::json::parse(line)["message"].get<std::string>(), all);
}

TEST(ViewportJsonLine, UnknownSeverityNumbersPassThrough) {
    v1::ViewportMessage message;
    // The golden cases cover severities 0 to 2; 7 must appear as itself, not as 0 or an empty
    // value.
    message.mutable_status()->set_severity(static_cast<v1::RuntimeSeverity>(7));
    EXPECT_EQ(viewport_message_to_json_line(message), R"({"type":"status","severity":7,"message":""})");
}

TEST(ViewportJsonLine, RealsIgnoreTheProcessLocale) {
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the returned string, so the name is copied before the
    // locale changes.
    const std::string saved = previous != nullptr ? previous : "C";
    // If both calls fail, the locale is unchanged and the skip has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    v1::ViewportMessage message;
    message.mutable_resize_ack()->set_scale_factor(1.5);
    EXPECT_EQ(viewport_message_to_json_line(message), R"({"type":"resizeAck","widthPx":0,"heightPx":0,"scaleFactor":1.5})");
    // The locale belongs to the whole process, so later tests would inherit the comma. A failed
    // EXPECT above still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
