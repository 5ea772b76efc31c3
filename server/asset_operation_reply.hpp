#pragma once

// The one reply of every asset operation route, in the shape the editor
// decodes as its upload response. A refusal is a 200 reply with `accepted`
// false, the current revision and the reason; a request that does not read
// is not a refusal but a 400 failure (see http_reply.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tovel::server {

struct ServedProject;
struct ServerState;

struct AssetOperationReply {
    bool accepted = false;
    std::uint64_t revision = 0;
    std::string message;
    std::optional<std::string> path;
    std::optional<std::string> prim_path;
    std::optional<std::string> name;
    std::optional<std::string> folder;
    std::optional<std::string> kind;
    std::optional<std::string> source_uri;
    std::optional<std::string> descriptor_path;
    std::optional<std::string> asset_name;
    std::optional<bool> pending;
};

// Sets `path`, `name`, `folder` and `kind` for a stored project-relative path.
void describe_stored_file(AssetOperationReply& reply, std::string_view relative);

[[nodiscard]] std::string asset_operation_json(const AssetOperationReply& reply);
void reply_asset_operation(httplib::Response& response, const AssetOperationReply& reply);

// A refusal: `accepted` false with the current revision and the reason.
void refuse_asset_operation(httplib::Response& response, std::uint64_t revision, std::string message);

// The project an asset operation changes: the one "p" names, in its main
// workspace (the only one whose files these routes change). Null with the
// failure written.
const ServedProject* asset_operation_project(const httplib::Request& request, httplib::Response& response,
                                             const ServerState& state);

// A "revision" the client sent must be an unsigned number when present; the
// server does not compare it (the client's revision only travels along). False
// with the 400 written otherwise.
bool revision_field_reads(const nlohmann::json& body, httplib::Response& response, const ServedProject& project);

}  // namespace tovel::server
