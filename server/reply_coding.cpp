#include "server/reply_coding.hpp"

#include "libs/base/deflate_bytes.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace tovel::server {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The q-value of one Accept-Encoding element ("gzip;q=0.5"): 1 when it names
// none, 0 when it does not read (an unreadable weight accepts nothing).
double weight_of(std::string_view parameters) {
    double weight = 1.0;
    while (!parameters.empty()) {
        const std::size_t semicolon = parameters.find(';');
        const std::string_view parameter = trimmed(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
        if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q' ||
            parameter[1] != '=') {
            continue;
        }
        const std::string_view value = trimmed(parameter.substr(2));
        double read = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
        if (error != std::errc() || end != value.data() + value.size() || read < 0 || read > 1) return 0;
        weight = read;
    }
    return weight;
}

// The same text types cpp-httplib would have coded itself.
bool codable_type(std::string_view type) {
    type = trimmed(type.substr(0, type.find(';')));
    if (type.size() >= 5 && same_word(type.substr(0, 5), "text/")) return !same_word(type, "text/event-stream");
    for (const std::string_view codable : {"application/json", "application/javascript", "application/xml",
                                           "application/xhtml+xml", "image/svg+xml"}) {
        if (same_word(type, codable)) return true;
    }
    return false;
}

}  // namespace

bool accepts_gzip(std::string_view accept_encoding) {
    std::optional<double> named;
    std::optional<double> any;
    while (!accept_encoding.empty()) {
        const std::size_t comma = accept_encoding.find(',');
        const std::string_view element = accept_encoding.substr(0, comma);
        accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
        const std::size_t semicolon = element.find(';');
        const std::string_view coding = trimmed(element.substr(0, semicolon));
        const double weight =
            semicolon == std::string_view::npos ? 1.0 : weight_of(element.substr(semicolon + 1));
        if (same_word(coding, "gzip") || same_word(coding, "x-gzip")) {
            named = std::max(named.value_or(0.0), weight);
        } else if (coding == "*") {
            any = std::max(any.value_or(0.0), weight);
        }
    }
    if (named) return *named > 0;
    return any.value_or(0.0) > 0;
}

void code_reply(std::string_view accept_encoding, const httplib::Request& request, httplib::Response& response) {
    if (response.body.size() < kMinCodedReplyBytes) return;
    // A range is a slice of the body as it stands; its offsets would not
    // fit a coded one.
    if (!request.ranges.empty() || response.status == 206) return;
    if (response.has_header("Content-Encoding") || !codable_type(response.get_header_value("Content-Type"))) return;
    if (!accepts_gzip(accept_encoding)) return;
    // The fastest level: on a stage reply it costs a small part of making
    // the reply and still shrinks it many times over.
    std::optional<std::string> coded = deflate_bytes(response.body, 1, DeflateWrapper::gzip);
    if (!coded) return;  // as it stands
    response.body = std::move(*coded);
    response.headers.erase("Content-Length");
    response.set_header("Content-Length", std::to_string(response.body.size()));
    response.set_header("Content-Encoding", "gzip");
    response.set_header("Vary", "Accept-Encoding");
}

}  // namespace tovel::server
