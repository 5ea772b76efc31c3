#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::client {

// Where a client connects and what it opens. A plain value; every string
// empty, ports 0 and no tick by default.
struct ClientTarget {
    std::string server_url;   // base URL of the project server, no trailing '/'
    std::string project_id;
    std::string project_root;
    std::string project_name;
    std::string scene_uri;    // for hosted projects a portable scene reference
    std::string workspace;    // "main" after normalization when empty
    std::string active_layer;
    std::string client_id;
    std::string address;      // authoring endpoint as written (may carry a scheme)
    std::string host;         // from address; IPv6 without brackets
    std::int32_t port = 0;    // 0: unset
    std::int32_t web_port = 0;
    std::vector<std::string> selection_paths;  // no empties, no repeats
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string capsule_id;
    std::optional<std::uint64_t> tick;
    bool pause_on_open = false;
    std::string camera;
    std::string inspect_path;
    std::string debug_view;
    std::string test_failure_id;

    bool operator==(const ClientTarget&) const = default;
};

// The base URL of the hosted project server, fixed at build time.
extern const std::string_view default_server_url;

// Sets address, host and port from an endpoint such as "node:8443",
// "grpcs://node/x", "[::1]:9000". A port that is missing, not all digits or
// outside 1..65535 gives the scheme's default (443 grpcs/https, 80 http,
// else 50051).
void set_target_address(ClientTarget& target, std::string address);

[[nodiscard]] ClientTarget normalize_target(ClientTarget target, std::string_view default_server);

// A scene path made relative to its project package, or empty when it would
// point outside the package (absolute, a drive path, or climbing with "..").
[[nodiscard]] std::string portable_scene_reference(std::string_view scene);

// Reads an app link (vorn, vorn-player, vorn-editor, tovel schemes) or a web
// share link (http, https) into a normalized target; none when the link has no
// scheme we know or names no destination.
[[nodiscard]] std::optional<ClientTarget> parse_deep_link(std::string_view link, std::string_view default_server);

[[nodiscard]] bool target_has_destination(const ClientTarget& target);

// <server>/p/<project id>[?s=<scene>][&w=<workspace unless main>]
[[nodiscard]] std::string project_deep_link(std::string_view server, std::string_view project_id,
                                            std::string_view scene, std::string_view workspace);
// vorn://runtime/<id>[?tick=<n>][&pause=1]
[[nodiscard]] std::string runtime_deep_link(std::string_view runtime_id, std::optional<std::uint64_t> tick,
                                            bool pause);
// <server>/p/<project id>/state/<capsule id>[?tick=..][&inspect=..][&s=..][&w=..]
[[nodiscard]] std::string runtime_capsule_deep_link(std::string_view server, std::string_view project_id,
                                                    std::string_view capsule_id, std::optional<std::uint64_t> tick,
                                                    std::string_view inspect_path, std::string_view scene,
                                                    std::string_view workspace);

// The server path of a captured state's content key: "/api/content/sha256/<d>"
// or "/api/content/skerry/v1/<p>/<d>/<c>", lower-cased; none for other keys.
[[nodiscard]] std::optional<std::string> runtime_capsule_content_path(std::string_view key);

[[nodiscard]] bool target_has_render_scope(const ClientTarget& target);
[[nodiscard]] bool target_matches_service(const ClientTarget& target, std::string_view project_name,
                                          std::string_view scene);
[[nodiscard]] bool same_project_scope(const ClientTarget& a, const ClientTarget& b);
[[nodiscard]] bool same_workspace_scope(const ClientTarget& a, const ClientTarget& b);
// Same workspace scope and, as seen from the candidate `a`, the same endpoint
// as the active target `b`. Not symmetric.
[[nodiscard]] bool target_matches_active_scope(const ClientTarget& a, const ClientTarget& b);

}  // namespace tovel::client
