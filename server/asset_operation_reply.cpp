#include "server/asset_operation_reply.hpp"

#include "libs/base/asset_file_kind.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/server_state.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tovel::server {

namespace {

void append_optional(std::string& out, std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    out += ',';
    append_json_field(out, key, *value);
}

}  // namespace

void describe_stored_file(AssetOperationReply& reply, std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    reply.path = std::string(relative);
    reply.name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    reply.folder = std::string(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash));
    reply.kind = std::string(project_file_kind_word(relative));
}

std::string asset_operation_json(const AssetOperationReply& reply) {
    std::string out = "{";
    append_json_field(out, "accepted", reply.accepted);
    out += ',';
    append_json_field(out, "revision", reply.revision);
    out += ',';
    append_json_field(out, "message", reply.message);
    append_optional(out, "path", reply.path);
    append_optional(out, "primPath", reply.prim_path);
    append_optional(out, "name", reply.name);
    append_optional(out, "folder", reply.folder);
    append_optional(out, "kind", reply.kind);
    append_optional(out, "sourceURI", reply.source_uri);
    append_optional(out, "descriptorPath", reply.descriptor_path);
    append_optional(out, "assetName", reply.asset_name);
    if (reply.pending) {
        out += ',';
        append_json_field(out, "pending", *reply.pending);
    }
    out += '}';
    return out;
}

void reply_asset_operation(httplib::Response& response, const AssetOperationReply& reply) {
    reply_json(response, 200, asset_operation_json(reply));
}

void refuse_asset_operation(httplib::Response& response, std::uint64_t revision, std::string message) {
    AssetOperationReply reply;
    reply.revision = revision;
    reply.message = std::move(message);
    reply_asset_operation(response, reply);
}

const ServedProject* asset_operation_project(const httplib::Request& request, httplib::Response& response,
                                             const ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return nullptr;
    const std::string workspace = request.get_param_value("w");
    if (!workspace.empty() && workspace != "main") {
        const ProjectMention named = mention(*project);
        reply_failure(response, 400, "bad_request", "asset operations change the main workspace only", &named);
        return nullptr;
    }
    return project;
}

bool revision_field_reads(const nlohmann::json& body, httplib::Response& response, const ServedProject& project) {
    const auto found = body.find("revision");
    if (found == body.end() || found->is_number_unsigned()) return true;
    const ProjectMention named = mention(project);
    reply_failure(response, 400, "bad_request", "the revision is not an unsigned number", &named);
    return false;
}

}  // namespace tovel::server
