#pragma once

// The one reply of every asset operation route, in the shape the editor
// decodes as its upload response. A refusal is a 200 reply with `accepted`
// false, the current revision and the reason; a request that does not read
// is not a refusal but a 400 failure (see http_reply.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace tovel::server {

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

}  // namespace tovel::server
