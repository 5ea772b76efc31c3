/*
 * Parses a POST body without throwing, then reads fields by name; a caller that gets none must
 * simply return, since the 400 is already written.
 */
#include "server/http_json_body.hpp"

#include <httplib.h>

namespace tovel::server {

namespace {

std::optional<nlohmann::json> object_body(const httplib::Request& request, httplib::Response& response,
                                          const ProjectMention* named) {
    // The false turns parse exceptions off: malformed or empty text gives a discarded value, which
    // is_object() rejects just as it does a valid array or null.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        reply_failure(response, 400, "bad_request", "the request body is not a JSON object", named);
        return std::nullopt;
    }
    return body;
}

}  // namespace

std::optional<nlohmann::json> json_object_body(const httplib::Request& request, httplib::Response& response,
                                               const ProjectMention& named) {
    return object_body(request, response, &named);
}

std::optional<nlohmann::json> json_object_body(const httplib::Request& request, httplib::Response& response) {
    return object_body(request, response, nullptr);
}

std::string json_text_field(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string json_trimmed_text_field(const nlohmann::json& object, const char* name) {
    const std::string text = json_text_field(object, name);
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank or empty text ends here; substr would throw on a start of npos.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // For " ab " first is 1 and last is 2, so two characters are kept.
    return text.substr(first, last - first + 1);
}

std::uint64_t json_unsigned_field(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    // A parsed 5 is unsigned; -1, 5.0, "5" and integers beyond 64 bits read as 0.
    return found != object.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

}  // namespace tovel::server
