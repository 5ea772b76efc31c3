#include "client/content_key.hpp"
#include "client/content_store.hpp"
#include "client/content_store_factory.hpp"
#include "server/byte_range.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace tovel::server {

namespace {

constexpr std::uint64_t kChunkBytes = 256 * 1024;

// The blob a content request names, or the failure already written.
struct ContentLookup {
    std::shared_ptr<const ContentStore> store;
    std::string key;
    std::uint64_t size = 0;
    ProjectMention project;
};

// The key text of a content path, without checking it; none for other paths.
std::optional<std::pair<std::string, ParsedContentKey::Form>> content_key_of_path(std::string_view path) {
    constexpr std::string_view kSha256Path = "/api/content/sha256/";
    constexpr std::string_view kSkerryPath = "/api/content/skerry/v1/";
    if (path.starts_with(kSha256Path)) {
        return std::pair{std::string(kSha256KeyPrefix) + std::string(path.substr(kSha256Path.size())),
                         ParsedContentKey::Form::sha256};
    }
    if (path.starts_with(kSkerryPath)) {
        // <partition>/<digest>/<context> becomes the key's ':'-separated parts;
        // any other shape leaves a '/' in the key, which does not parse.
        std::string parts(path.substr(kSkerryPath.size()));
        const auto first = parts.find('/');
        const auto second = first == std::string::npos ? first : parts.find('/', first + 1);
        if (second != std::string::npos) {
            parts[first] = ':';
            parts[second] = ':';
        }
        return std::pair{std::string(kSkerryKeyPrefix) + parts, ParsedContentKey::Form::skerry};
    }
    return std::nullopt;
}

std::optional<ContentLookup> look_up_content(const httplib::Request& request, httplib::Response& response,
                                             const ServerState& state) {
    const auto named = content_key_of_path(request.path);
    if (!named || !parse_content_key(named->first, named->second)) {
        reply_failure(response, 400, "bad_request", "malformed content key");
        return std::nullopt;
    }
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return std::nullopt;
    ContentLookup found;
    found.key = named->first;
    found.project = mention(*project);
    try {
        if (named->second == ParsedContentKey::Form::sha256) {
            found.store = std::make_shared<LocalContentStore>(project->root / "Content", "");
        } else {
            found.store = make_project_content_store(project->root, "");
        }
    } catch (const std::exception& error) {
        reply_failure(response, 500, "server_error", error.what(), &found.project);
        return std::nullopt;
    }
    const auto size = found.store->size(found.key);
    if (!size) {
        reply_failure(response, 404, "not_found", "content not found: " + found.key, &found.project);
        return std::nullopt;
    }
    found.size = *size;
    return found;
}

void refuse_range(httplib::Response& response, const ContentLookup& found) {
    response.set_header("Content-Range", "bytes */" + std::to_string(found.size));
    reply_failure(response, 416, "range_not_satisfiable", "the requested range is not satisfiable", &found.project);
}

void serve_content(const httplib::Request& request, httplib::Response& response, const ServerState& state) {
    // cpp-httplib would cut any body itself for a Range header, a failure's
    // JSON too (and words its 416 after the requested range): the range is
    // answered here, for the blob's bytes only.
    const_cast<httplib::Request&>(request).ranges.clear();
    const auto found = look_up_content(request, response, state);
    if (!found) return;
    const ByteRangeRequest range = read_byte_range(request.get_header_value("Range"), found->size);
    response.set_header("ETag", "\"" + found->key + "\"");
    response.set_header("Accept-Ranges", "bytes");
    if (range.kind == ByteRangeRequest::Kind::unsatisfiable) {
        refuse_range(response, *found);
        return;
    }
    std::uint64_t offset = 0;
    std::uint64_t length = found->size;
    response.status = 200;
    if (range.kind == ByteRangeRequest::Kind::range) {
        offset = range.offset;
        length = range.length;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                 std::to_string(offset + length - 1) + "/" +
                                                 std::to_string(found->size));
    }
    if (length == 0) {
        response.set_content("", "application/octet-stream");
        return;
    }
    response.set_content_provider(
        static_cast<std::size_t>(length), "application/octet-stream",
        [store = found->store, key = found->key, offset](std::size_t at, std::size_t wanted, httplib::DataSink& sink) {
            const std::uint64_t chunk = std::min<std::uint64_t>(wanted, kChunkBytes);
            const auto bytes = store->get_range(key, offset + at, chunk);
            // A blob that shrank or vanished under us ends the response short;
            // the client sees a broken body rather than wrong bytes.
            if (!bytes || bytes->empty()) return false;
            return sink.write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        });
}

}  // namespace

void register_content_routes(httplib::Server& http, ServerState& state) {
    const auto handler = [&state](const httplib::Request& request, httplib::Response& response) {
        serve_content(request, response, state);
    };
    http.Get(R"(/api/content/sha256/.*)", handler);
    http.Get(R"(/api/content/skerry/v1/.*)", handler);
}

bool serves_byte_ranges(std::string_view path) { return content_key_of_path(path).has_value(); }

bool answer_unreadable_content_range(const httplib::Request& request, httplib::Response& response,
                                     const ServerState& state) {
    if (!content_key_of_path(request.path)) return false;
    // cpp-httplib refused the Range header before routing; the failure still
    // names the blob's size when there is a blob.
    if (const auto found = look_up_content(request, response, state)) refuse_range(response, *found);
    return true;
}

}  // namespace tovel::server
