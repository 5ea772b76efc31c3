/*
 * Answers requests for a scene's cooked assets by storing the payload in the project's content
 * store and replying with a link to it, not with the bytes. Both routes end in
 * answer_cooked_asset: the general one takes the kind from the query, the font one fixes it. From
 * there the request is narrowed step by step, from project to asset id, optional hash, scene and
 * the scene session's cooked asset. The first step that fails writes the reply, and the success
 * JSON is built only once the payload has been stored.
 */
#include "client/content_key.hpp"
#include "client/content_store.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"
#include "server/scene_session.hpp"

#include <httplib.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

namespace tovel::server {

namespace {

// The whole text has to be a decimal number that fits 64 bits: "42" gives 42, while an empty or
// missing item, "12x", "-1" and 18446744073709551616 give none. Comparing end with the text's end
// is what catches "12x", since from_chars alone would stop at the x and report success.
std::optional<std::uint64_t> decimal_item(const httplib::Request& request, const char* name) {
    const std::string text = request.get_param_value(name);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The kind a request's "assetKind" names; fonts come through their own path.
std::optional<AssetKind> requested_kind(std::string_view text) {
    if (text == "mesh") return AssetKind::mesh;
    if (text == "texture") return AssetKind::texture;
    if (text == "sound") return AssetKind::sound;
    return std::nullopt;
}

// Answers with the asset's cooked payload as one content blob of the project,
// stored under its sha256 key: the whole cooked record, no derived artifact
// ("selected" is absent), so the client downloads the zlib stream and is told
// its uncompressed size.
void answer_cooked_asset(const httplib::Request& request, httplib::Response& response, ServerState& state,
                         AssetKind kind) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto id = decimal_item(request, "assetId");
    // Zero is treated as no asset, like an id that does not parse.
    if (!id || *id == 0) {
        reply_failure(response, 400, "bad_request", "the request names no asset (assetId)", &named);
        return;
    }
    // Three cases: left out, the hash is not compared; malformed, the request is refused; given as
    // 0, it parses but is skipped by the comparison below, just as if left out.
    std::optional<std::uint64_t> wanted_hash;
    if (request.has_param("contentHash")) {
        wanted_hash = decimal_item(request, "contentHash");
        if (!wanted_hash) {
            reply_failure(response, 400, "bad_request", "malformed contentHash", &named);
            return;
        }
    }
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;
    std::optional<CookedAssetBlob> asset;
    try {
        asset = state.sessions.session_for(*scope)->cooked_asset(StableAssetId{*id});
    } catch (const SnapshotUnavailable& error) {
        reply_failure(response, 404, "not_found", error.what(), &named);
        return;
    }
    // An id that exists under another kind is reported as not found, for example a mesh's id sent
    // to the font route.
    if (!asset || asset->kind != kind) {
        reply_failure(response, 404, "not_found", "asset not found in the scene: " + std::to_string(*id), &named);
        return;
    }
    // A client that asks for specific content gets a 409 when the scene has moved on, instead of a
    // link to bytes it did not mean.
    if (wanted_hash && *wanted_hash != 0 && *wanted_hash != asset->content_hash) {
        reply_failure(response, 409, "content_hash_mismatch",
                      "the scene holds other content for asset " + std::to_string(*id), &named);
        return;
    }
    if (asset->compressed_payload.empty()) {
        reply_failure(response, 404, "not_found", "asset has no cooked payload: " + std::to_string(*id), &named);
        return;
    }
    StoredContent stored;
    try {
        // Stored before the reply is built, because the reply's key and link come from the result.
        // A failure to store is the server's, hence 500 and not 404.
        stored = LocalContentStore(project->root / "Content", "").put(asset->compressed_payload);
    } catch (const std::exception& error) {
        reply_failure(response, 500, "server_error", error.what(), &named);
        return;
    }
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "assetId", std::to_string(*id));
    out += ',';
    append_json_field(out, "contentHash", asset->content_hash);
    out += ',';
    append_json_field(out, "uncompressedSize", asset->uncompressed_size);
    out += ',';
    // The full key goes out here, prefix included; the link below drops the prefix, since its path
    // already says sha256.
    append_json_field(out, "contentKey", stored.key);
    out += ',';
    // Relative: the client adds its own origin and project scope.
    append_json_field(out, "contentUrl", "/api/content/sha256/" + stored.key.substr(kSha256KeyPrefix.size()));
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

void register_asset_routes(httplib::Server& http, ServerState& state) {
    http.Get("/api/asset-representations", [&state](const httplib::Request& request, httplib::Response& response) {
        const auto kind = requested_kind(request.get_param_value("assetKind"));
        if (!kind) {
            reply_failure(response, 400, "bad_request", "unknown assetKind");
            return;
        }
        // Tested after the kind, so an unknown assetKind is a 400 even when usage asks for
        // collision.
        if (request.get_param_value("usage") == "collision") {
            // Collision artifacts are derived from meshes; this server cooks none.
            reply_failure(response, 404, "not_found", "no collision artifact for this mesh");
            return;
        }
        answer_cooked_asset(request, response, state, *kind);
    });
    // Fonts are reachable only here: requested_kind does not know "font", so the route above
    // refuses it.
    http.Get("/api/font-blob", [&state](const httplib::Request& request, httplib::Response& response) {
        answer_cooked_asset(request, response, state, AssetKind::font);
    });
}

}  // namespace tovel::server
