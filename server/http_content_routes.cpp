#include "client/content_key.hpp"
#include "client/content_store.hpp"
#include "client/content_store_factory.hpp"
#include "server/byte_range.hpp"
#include "server/http_reply.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

#include <algorithm>
#include <memory>

namespace tovel::server {

namespace {

constexpr std::uint64_t kChunkBytes = 256 * 1024;

void serve_content(const httplib::Request& request, httplib::Response& response, ServerState& state,
                   const std::string& key_text, ParsedContentKey::Form form) {
    const auto key = parse_content_key(key_text, form);
    if (!key) {
        reply_failure(response, 400, "bad_request", "malformed content key");
        return;
    }
    const std::string project_id = request.get_param_value("p");
    if (project_id.empty()) {
        reply_failure(response, 400, "project_context_required", "content requests name their project (p)");
        return;
    }
    const ServedProject* project = state.catalog.find_by_id(project_id);
    if (project == nullptr) {
        const ProjectMention unknown{project_id, "", false};
        reply_failure(response, 404, "project_not_found", "project not found: " + project_id, &unknown);
        return;
    }
    const ProjectMention named = mention(*project);
    std::shared_ptr<const ContentStore> store;
    try {
        if (form == ParsedContentKey::Form::sha256) {
            store = std::make_shared<LocalContentStore>(project->root / "Content", "");
        } else {
            store = make_project_content_store(project->root, "");
        }
    } catch (const std::exception& error) {
        reply_failure(response, 500, "server_error", error.what(), &named);
        return;
    }
    const auto size = store->size(key_text);
    if (!size) {
        reply_failure(response, 404, "not_found", "content not found: " + key_text, &named);
        return;
    }
    // cpp-httplib would cut the body itself for a Range header (and words its
    // 416 after the requested range): the range is answered here instead.
    const_cast<httplib::Request&>(request).ranges.clear();
    const ByteRangeRequest range = read_byte_range(request.get_header_value("Range"), *size);
    response.set_header("ETag", "\"" + key_text + "\"");
    response.set_header("Accept-Ranges", "bytes");
    if (range.kind == ByteRangeRequest::Kind::unsatisfiable) {
        response.set_header("Content-Range", "bytes */" + std::to_string(*size));
        reply_failure(response, 416, "range_not_satisfiable", "the requested range is not satisfiable", &named);
        return;
    }
    std::uint64_t offset = 0;
    std::uint64_t length = *size;
    response.status = 200;
    if (range.kind == ByteRangeRequest::Kind::range) {
        offset = range.offset;
        length = range.length;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                 std::to_string(offset + length - 1) + "/" + std::to_string(*size));
    }
    if (length == 0) {
        response.set_content("", "application/octet-stream");
        return;
    }
    response.set_content_provider(
        static_cast<std::size_t>(length), "application/octet-stream",
        [store, key_text, offset](std::size_t at, std::size_t wanted, httplib::DataSink& sink) {
            const std::uint64_t chunk = std::min<std::uint64_t>(wanted, kChunkBytes);
            const auto bytes = store->get_range(key_text, offset + at, chunk);
            // A blob that shrank or vanished under us ends the response short;
            // the client sees a broken body rather than wrong bytes.
            if (!bytes || bytes->empty()) return false;
            return sink.write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        });
}

}  // namespace

void register_content_routes(httplib::Server& http, ServerState& state) {
    http.Get(R"(/api/content/sha256/([^/]*))", [&state](const httplib::Request& request, httplib::Response& response) {
        serve_content(request, response, state, std::string(kSha256KeyPrefix) + request.matches[1].str(),
                      ParsedContentKey::Form::sha256);
    });
    http.Get(R"(/api/content/skerry/v1/([^/]*)/([^/]*)/([^/]*))",
             [&state](const httplib::Request& request, httplib::Response& response) {
                 const std::string key = std::string(kSkerryKeyPrefix) + request.matches[1].str() + ":" +
                                         request.matches[2].str() + ":" + request.matches[3].str();
                 serve_content(request, response, state, key, ParsedContentKey::Form::skerry);
             });
}

}  // namespace tovel::server
