/*
 * Writes one ViewportMessage as a single JSON object whose "type" names the kind of message.
 * viewport_message_to_json_line switches on the message's case and chains calls on a JsonObject,
 * which appends each pair straight to one string and hands it over in finish(). Pairs appear in
 * the order of the calls, and unset fields are written with their protobuf defaults, so a given
 * kind always carries the same keys. Number formatting goes through to_chars and so does not
 * depend on the locale.
 */
#include "apps/viewport/lines/viewport_json_line.hpp"

#include "libs/base/json_escape.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tovel::client {
namespace {

namespace v1 = protocol::v1;

// Appends the pairs of one object in the order they are written. The first
// pair is always "type", so every later one is preceded by a comma.
class JsonObject {
public:
    // Leaves the object open, to be closed by finish(). The type is appended without escaping, so
    // it must be a plain literal like those passed below.
    explicit JsonObject(std::string_view type) {
        out_ += "{\"type\":\"";
        out_ += type;
        out_ += '"';
    }

    JsonObject& text(std::string_view key, std::string_view value) {
        // Qualified with this-> because the parameter of the same name hides the member function.
        this->key(key);
        append_string(value);
        return *this;
    }
    // Goes through integer formatting and not real(), which would cut a frame index such as
    // 123456789 to six significant digits.
    JsonObject& unsigned_number(std::string_view key, std::uint64_t value) {
        this->key(key);
        append_integer(value);
        return *this;
    }
    JsonObject& signed_number(std::string_view key, std::int64_t value) {
        this->key(key);
        append_integer(value);
        return *this;
    }
    JsonObject& real(std::string_view key, double value) {
        this->key(key);
        append_real(value);
        return *this;
    }
    JsonObject& boolean(std::string_view key, bool value) {
        this->key(key);
        out_ += value ? "true" : "false";
        return *this;
    }
    // An empty list is written as [], so the key is present even when there are no values.
    JsonObject& reals(std::string_view key, const google::protobuf::RepeatedField<double>& values) {
        this->key(key);
        out_ += '[';
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0) out_ += ',';
            append_real(values.Get(i));
        }
        out_ += ']';
        return *this;
    }
    JsonObject& texts(std::string_view key, const google::protobuf::RepeatedPtrField<std::string>& values) {
        this->key(key);
        out_ += '[';
        for (int i = 0; i < values.size(); ++i) {
            if (i > 0) out_ += ',';
            append_string(values.Get(i));
        }
        out_ += ']';
        return *this;
    }

    // Moves the text out, so this must be the last call on the object; a chain that omits it has
    // no way to get at its text.
    [[nodiscard]] std::string finish() {
        out_ += '}';
        return std::move(out_);
    }

private:
    // Writes the comma, the quoted key and the colon, so a value must follow at once. Keys are not
    // escaped and must be plain literals.
    void key(std::string_view key) {
        out_ += ",\"";
        out_ += key;
        out_ += "\":";
    }
    void append_string(std::string_view value) {
        out_ += '"';
        append_json_escaped(out_, value);
        out_ += '"';
    }
    template <typename Integer>
    void append_integer(Integer value) {
        // The longest 64-bit values take 20 characters, 18446744073709551615 and
        // -9223372036854775808 alike, so 24 always suffice and the result needs no error check.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, result.ptr);
    }
    void append_real(double value) {
        // JSON has no NaN or infinity; null is the one value every reader takes.
        if (!std::isfinite(value)) {
            out_ += "null";
            return;
        }
        // to_chars with a precision behaves as printf("%.6g") in the "C"
        // locale; snprintf would follow the process locale's decimal comma.
        char digits[32];
        // Six significant digits, not six decimals: 1920.123456 becomes 1920.12 and 1234567
        // becomes 1.23457e+06. The longest outcome, a sign, six digits, a point and a three-digit
        // exponent, is 13 characters and fits the buffer.
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
        out_.append(digits, result.ptr);
    }

    // Holds an object without its closing brace from construction until finish().
    std::string out_;
};

}  // namespace

// The switch has no default and names each case, so a compiler that warns about unhandled
// enumerators can point out a kind added to the message but not written here.
std::string viewport_message_to_json_line(const v1::ViewportMessage& message) {
    switch (message.message_case()) {
    case v1::ViewportMessage::kFrame: {
        const v1::ViewportFrame& frame = message.frame();
        return JsonObject("frame")
            .unsigned_number("frameIndex", frame.frame_index())
            .unsigned_number("surfaceId", frame.surface_id())
            .unsigned_number("widthPx", frame.width_px())
            .unsigned_number("heightPx", frame.height_px())
            .real("scaleFactor", frame.scale_factor())
            .text("pixelFormat", frame.pixel_format())
            .unsigned_number("simulationCommandSerial", frame.simulation_command_serial())
            .finish();
    }
    case v1::ViewportMessage::kResizeAck: {
        const v1::ViewportResize& ack = message.resize_ack();
        return JsonObject("resizeAck")
            .unsigned_number("widthPx", ack.width_px())
            .unsigned_number("heightPx", ack.height_px())
            .real("scaleFactor", ack.scale_factor())
            .finish();
    }
    case v1::ViewportMessage::kStatus: {
        const v1::ViewportStatus& status = message.status();
        // The number as it came: a severity a newer server adds still reaches
        // the host instead of being folded into a known one.
        return JsonObject("status")
            .signed_number("severity", status.severity())
            .text("message", status.message())
            .finish();
    }
    case v1::ViewportMessage::kDropTarget: {
        const v1::ViewportDropTarget& target = message.drop_target();
        return JsonObject("dropTarget")
            .text("requestId", target.request_id())
            .text("entityPath", target.entity_path())
            .text("parentPath", target.parent_path())
            .boolean("valid", target.valid())
            .reals("translation", target.translation())
            .reals("surfacePosition", target.surface_position())
            .reals("surfaceNormal", target.surface_normal())
            .finish();
    }
    case v1::ViewportMessage::kTransformCommit: {
        const v1::ViewportTransformCommit& commit = message.transform_commit();
        return JsonObject("transformCommit")
            .text("entityPath", commit.entity_path())
            .text("propertyName", commit.property_name())
            .reals("values", commit.values())
            .text("previewSessionId", commit.preview_session_id())
            .boolean("final", commit.final())
            .boolean("duplicateRequested", commit.duplicate_requested())
            .finish();
    }
    case v1::ViewportMessage::kSelection:
        return JsonObject("selection").texts("entityPaths", message.selection().entity_paths()).finish();
    // The markers are a string field, so they go out as one escaped JSON string; a reader that
    // expects structure inside must parse that string again.
    case v1::ViewportMessage::kReviewCommentMarkers:
        return JsonObject("reviewCommentMarkers").text("markers", message.review_comment_markers().markers()).finish();
    case v1::ViewportMessage::kFreeCameraState: {
        const v1::ViewportFreeCameraState& camera = message.free_camera_state();
        return JsonObject("freeCameraState")
            .real("targetX", camera.target_x())
            .real("targetY", camera.target_y())
            .real("targetZ", camera.target_z())
            .real("yaw", camera.yaw())
            .real("pitch", camera.pitch())
            .real("distance", camera.distance())
            .finish();
    }
    // Also reached when a peer sends a kind this build's schema does not know: protobuf keeps it
    // as an unknown field and leaves the case unset.
    case v1::ViewportMessage::MESSAGE_NOT_SET:
        break;
    }
    // An empty string means there is no line to write, and it cannot be confused with a real
    // result, which has at least its braces and type.
    return {};
}

}  // namespace tovel::client
