/*
 * Builds JSON replies as text and puts them on an httplib response. The append_json_field
 * overloads write one member without comma or braces, so the caller places those; failure_json()
 * composes the common failure object from them and reply_failure() sends it through reply_json().
 * String values pass through append_json_text(), which repairs bytes that are not UTF-8 before
 * escaping. Keys are written as given, so they must need no escaping.
 */
#include "server/http_reply.hpp"

#include "libs/base/json_escape.hpp"

#include <httplib.h>

#include <charconv>

namespace tovel::server {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // The text must not be empty. The lead byte sets the length and can narrow the range of the
    // second byte: E0 80 80 raises low to A0, so 80 is refused and the result is 0.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, which also keeps the reads
    // below in bounds.
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t at = 2; at < length; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xBF) return 0;
    }
    return length;
}

// JSON text is UTF-8: request text echoed in a reply (a project id, a
// scene path) may be any bytes, and each byte that is not part of a
// well-formed sequence becomes U+FFFD.
void append_json_text(std::string& out, std::string_view value) {
    std::string valid;
    valid.reserve(value.size());
    while (!value.empty()) {
        const std::size_t length = utf8_sequence_length(value);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            // Only one byte is dropped, so a good sequence right after a bad byte survives: 61 FF
            // 62 becomes a, U+FFFD, b. A cut-off E2 82 gives two replacements.
            value.remove_prefix(1);
        } else {
            valid.append(value.substr(0, length));
            value.remove_prefix(length);
        }
    }
    append_json_escaped(out, valid);
}

}  // namespace

ProjectMention mention(const ServedProject& project) {
    return ProjectMention{project.id, project.name, true};
}

void append_json_field(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\":\"";
    append_json_text(out, value);
    out += '"';
}

// A string literal or char pointer passed as the value picks this overload, since pointer to bool
// is a built-in conversion. Wrap it in std::string_view, as failure_json() does for requestStatus.
void append_json_field(std::string& out, std::string_view key, bool value) {
    out += '"';
    out += key;
    out += "\":";
    out += value ? "true" : "false";
}

void append_json_field(std::string& out, std::string_view key, std::uint64_t value) {
    out += '"';
    out += key;
    out += "\":";
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code is not read.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::string failure_json(std::string_view code, std::string_view message, const ProjectMention* project) {
    std::string out = "{";
    append_json_field(out, "accepted", false);
    out += ',';
    append_json_field(out, "code", code);
    out += ',';
    append_json_field(out, "message", message);
    if (project != nullptr) {
        out += ",\"project\":{";
        append_json_field(out, "id", project->id);
        out += ',';
        append_json_field(out, "name", project->name);
        out += ',';
        append_json_field(out, "accessible", project->accessible);
        out += ',';
        // Access requests do not exist on a local server: nothing is pending.
        append_json_field(out, "requestStatus", std::string_view("none"));
        out += '}';
    }
    out += '}';
    return out;
}

void reply_json(httplib::Response& response, int status, std::string body) {
    response.status = status;
    response.set_content(std::move(body), "application/json");
}

void reply_failure(httplib::Response& response, int status, std::string_view code, std::string_view message,
                   const ProjectMention* project) {
    reply_json(response, status, failure_json(code, message, project));
}

}  // namespace tovel::server
