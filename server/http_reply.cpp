#include "server/http_reply.hpp"

#include "libs/base/json_escape.hpp"

#include <httplib.h>

#include <charconv>

namespace tovel::server {

ProjectMention mention(const ServedProject& project) {
    return ProjectMention{project.id, project.name, true};
}

void append_json_field(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\":\"";
    append_json_escaped(out, value);
    out += '"';
}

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
