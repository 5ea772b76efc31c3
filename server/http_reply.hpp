#pragma once

// JSON replies of the HTTP API, written by hand in a fixed key order.
// Every failure has the one shape
//   {"accepted":false,"code":...,"message":...[,"project":{...}]}
// with the project when the request named one.

#include "server/project_catalog.hpp"

#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace tovel::server {

// The project a failure is about: a served one, or only the id a request named.
struct ProjectMention {
    std::string id;
    std::string name;
    bool accessible = false;
};

[[nodiscard]] ProjectMention mention(const ServedProject& project);

// `"key":"escaped value"`, for writers that build an object piece by piece.
void append_json_field(std::string& out, std::string_view key, std::string_view value);
void append_json_field(std::string& out, std::string_view key, bool value);
void append_json_field(std::string& out, std::string_view key, std::uint64_t value);

[[nodiscard]] std::string failure_json(std::string_view code, std::string_view message,
                                       const ProjectMention* project = nullptr);

void reply_json(httplib::Response& response, int status, std::string body);
void reply_failure(httplib::Response& response, int status, std::string_view code, std::string_view message,
                   const ProjectMention* project = nullptr);

}  // namespace tovel::server
