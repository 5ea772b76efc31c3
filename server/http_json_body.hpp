#pragma once

// Reading the JSON object a POST carries: a missing field or one of another
// type reads as empty (or 0).

#include "server/http_reply.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tovel::server {

// The request's body as a JSON object, or none with the 400 failure written
// (naming the project when the request named one).
std::optional<nlohmann::json> json_object_body(const httplib::Request& request, httplib::Response& response,
                                               const ProjectMention& named);
std::optional<nlohmann::json> json_object_body(const httplib::Request& request, httplib::Response& response);

[[nodiscard]] std::string json_text_field(const nlohmann::json& object, const char* name);
// The same with spaces, tabs and line ends cut from both ends.
[[nodiscard]] std::string json_trimmed_text_field(const nlohmann::json& object, const char* name);
[[nodiscard]] std::uint64_t json_unsigned_field(const nlohmann::json& object, const char* name);

}  // namespace tovel::server
