// GET /api/project-asset/content and /api/asset-preview: a project file's
// bytes, and whether the server has a picture of an asset. Nothing renders
// previews here: a picture is only ever an image file the server can decode
// itself, served as it stands through the content route.

#include "libs/base/url_text.hpp"
#include "project/workspace_listing.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"
#include "server/project_asset_files.hpp"

#include <httplib.h>
#include <stb_image.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

namespace tovel::server {

namespace {

namespace fs = std::filesystem;

// Larger image files are not decoded to be offered as a preview.
constexpr std::uint64_t kMaxPreviewImageBytes = 64ull * 1024 * 1024;
// The most one call of the content provider reads, which bounds the memory a download holds
// whatever the file's size. With full reads, a file of 600 KiB goes out as 256, 256 and 88 KiB.
constexpr std::size_t kContentChunkBytes = 256 * 1024;

// Extensions are stored in lower case and without the dot, the form lower_extension produces; an
// entry written otherwise would never match.
struct ExtensionType {
    std::string_view extension;
    std::string_view content_type;
};

// The image formats a preview may be: those stb decodes that an editor's
// image decoder reads as well.
constexpr std::array kPreviewImageTypes{
    ExtensionType{"png", "image/png"}, ExtensionType{"jpg", "image/jpeg"}, ExtensionType{"jpeg", "image/jpeg"},
    ExtensionType{"bmp", "image/bmp"}, ExtensionType{"tga", "image/x-tga"},
};

// Looked up only after the image table. A .usd file may hold text or binary, so it is sent as
// plain bytes, unlike .usda, which is text.
constexpr std::array kOtherContentTypes{
    ExtensionType{"lua", "text/x-lua; charset=utf-8"},
    ExtensionType{"txt", "text/plain; charset=utf-8"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"usda", "text/plain; charset=utf-8"},
    ExtensionType{"usd", "application/octet-stream"},
    ExtensionType{"usdc", "application/octet-stream"},
    ExtensionType{"usdz", "model/vnd.usdz+zip"},
    ExtensionType{"gltf", "model/gltf+json"},
    ExtensionType{"glb", "model/gltf-binary"},
    ExtensionType{"obj", "model/obj"},
    ExtensionType{"wav", "audio/wav"},
    ExtensionType{"wave", "audio/wav"},
    ExtensionType{"mp3", "audio/mpeg"},
    ExtensionType{"ogg", "audio/ogg"},
    ExtensionType{"opus", "audio/opus"},
    ExtensionType{"aif", "audio/aiff"},
    ExtensionType{"aiff", "audio/aiff"},
    ExtensionType{"caf", "audio/x-caf"},
    ExtensionType{"m4a", "audio/mp4"},
    ExtensionType{"aac", "audio/aac"},
    ExtensionType{"ttf", "font/ttf"},
    ExtensionType{"otf", "font/otf"},
};

// "Door.PNG" gives "png", and a name without an extension gives an empty string, which matches no
// table entry. The lambda takes unsigned char because std::tolower is undefined for the negative
// values a plain char can have.
std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The returned view refers to a string literal in the table, not to the extension passed in, so
// callers may keep it after their own string is gone.
template <std::size_t N>
std::optional<std::string_view> type_in(const std::array<ExtensionType, N>& table, std::string_view extension) {
    for (const ExtensionType& entry : table) {
        if (entry.extension == extension) return entry.content_type;
    }
    return std::nullopt;
}

// None means the file is no preview candidate, even where content_type_of knows a type for it.
std::optional<std::string_view> preview_image_type(const fs::path& path) {
    return type_in(kPreviewImageTypes, lower_extension(path));
}

// Always gives a type: image table first, then the other one, then plain bytes for an unknown or
// missing extension. The content route can thus serve a file of any kind.
std::string_view content_type_of(const fs::path& path) {
    const std::string extension = lower_extension(path);
    if (const auto image = type_in(kPreviewImageTypes, extension)) return *image;
    if (const auto other = type_in(kOtherContentTypes, extension)) return *other;
    return "application/octet-stream";
}

// A project file a request names with "path", in the folder of the
// request's workspace, opened as a regular file; none with the failure
// written.
struct OpenedProjectFile {
    // Owned here and moved on to whoever reads the file. Reading goes through this descriptor, not
    // through the path again.
    UniqueFd fd;
    ConfinedProjectPath path;
    // The size when the file was opened; it may change before the bytes are read, so both readers
    // cope with a short file.
    std::uint64_t size = 0;
};

// Project, path parameter, scene and workspace are settled in that order before the disk path is
// built, because the workspace decides which folder the path is relative to. An empty path is a
// 400; a path that is refused, missing or not a regular file is a 404. The caller only has to
// return when it gets none.
std::optional<OpenedProjectFile> open_requested_file(const httplib::Request& request, httplib::Response& response,
                                                     const ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return std::nullopt;
    const ProjectMention named = mention(*project);
    const std::string text = request.get_param_value("path");
    if (text.empty()) {
        reply_failure(response, 400, "bad_request", "the request names no asset (path)", &named);
        return std::nullopt;
    }
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return std::nullopt;
    try {
        // Checked before the folder is used, so that an unknown workspace gets its own refusal
        // instead of a missing-file error.
        if (refused_unknown_workspace(listed_workspace_id(*scope), list_project_workspaces(project->root, false),
                                      response, named)) {
            return std::nullopt;
        }
        const fs::path folder = workspace_folder(*scope);
        // fs::canonical throws when the folder does not exist; the catch below turns that into the
        // same 404 as a missing asset.
        const fs::path real_folder = fs::canonical(folder);
        std::string failure;
        auto confined = confine_project_path(folder, real_folder, text, ConfinedTarget::regular_file, failure);
        if (!confined) {
            reply_failure(response, 404, "asset_not_found", failure, &named);
            return std::nullopt;
        }
        UniqueFd fd = open_project_file(real_folder, *confined);
        // Asked of the open descriptor, not of the path, so type and size belong to the very file
        // that will be read, even if the name is given to another file meanwhile.
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            reply_failure(response, 404, "asset_not_found", "not a regular file: " + confined->relative, &named);
            return std::nullopt;
        }
        return OpenedProjectFile{std::move(fd), std::move(*confined), static_cast<std::uint64_t>(status.st_size)};
    } catch (const std::exception& error) {
        reply_failure(response, 404, "asset_not_found", error.what(), &named);
        return std::nullopt;
    }
}

void serve_project_asset_content(const httplib::Request& request, httplib::Response& response,
                                 const ServerState& state) {
    auto opened = open_requested_file(request, response, state);
    if (!opened) return;
    const std::string_view type = content_type_of(opened->path.absolute);
    response.status = 200;
    // With no bytes to stream there is nothing for a provider to do, so an empty file is answered
    // directly, still with its content type.
    if (opened->size == 0) {
        response.set_content("", std::string(type));
        return;
    }
    // The provider runs after this function has returned and is stored as a copyable
    // std::function, which a move-only descriptor could not be captured into. Shared ownership
    // solves both, and the file closes when the last copy of the provider goes.
    auto fd = std::make_shared<UniqueFd>(std::move(opened->fd));
    response.set_content_provider(
        static_cast<std::size_t>(opened->size), std::string(type),
        [fd](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
            std::string chunk(std::min(wanted, kContentChunkBytes), '\0');
            // pread takes the position with each call, so the chunk depends only on the offset
            // asked for and not on an earlier read.
            const ssize_t read = ::pread(fd->get(), chunk.data(), chunk.size(), static_cast<off_t>(offset));
            // A file that shrank under us ends the response short: the
            // client sees a broken body, never bytes of another length.
            if (read <= 0) return false;
            return sink.write(chunk.data(), static_cast<std::size_t>(read));
        });
}

// Having no preview is a normal answer, not an error: the status is 200, and the client tells it
// from a preview by "accepted" being false and "unavailable" true.
void reply_unavailable(httplib::Response& response, std::string_view reason) {
    std::string out = "{";
    append_json_field(out, "accepted", false);
    out += ',';
    append_json_field(out, "unavailable", true);
    out += ',';
    append_json_field(out, "reason", reason);
    out += '}';
    reply_json(response, 200, std::move(out));
}

// Whether the whole file decodes: a header alone would offer a truncated
// picture that every client then fails on.
bool decodes_as_image(int fd, std::uint64_t size) {
    // A file of exactly 64 MiB is still decoded. The limit also keeps the size within int, which
    // the cast for stb below depends on.
    if (size == 0 || size > kMaxPreviewImageBytes) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t filled = 0;
    // A read may return fewer bytes than asked for, so it goes on from what is filled until the
    // buffer is full. An interrupted read is tried again; end of file before that means the file
    // shrank, and counts as not decodable.
    while (filled < bytes.size()) {
        const ssize_t read = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return false;
        filled += static_cast<std::size_t>(read);
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 0 keeps the image's own channel count. The pixels serve only as proof that
    // decoding succeeded and are freed at once.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &channels, 0);
    if (pixels == nullptr) return false;
    stbi_image_free(pixels);
    return width > 0 && height > 0;
}

// The type is settled before any file is opened: store and material get the unavailable answer
// without needing a path, and an unknown type is a 400. For a project asset the cheap test on the
// extension comes before reading and decoding the whole file.
void serve_asset_preview(const httplib::Request& request, httplib::Response& response, const ServerState& state) {
    const std::string type = request.get_param_value("type");
    if (type == "store" || type == "material") {
        reply_unavailable(response, "this server renders no previews");
        return;
    }
    if (type != "project") {
        reply_failure(response, 400, "bad_request", "unknown preview type: " + type);
        return;
    }
    auto opened = open_requested_file(request, response, state);
    if (!opened) return;
    const auto image_type = preview_image_type(opened->path.absolute);
    if (!image_type) {
        reply_unavailable(response, "this server renders no previews");
        return;
    }
    if (!decodes_as_image(opened->fd.get(), opened->size)) {
        reply_unavailable(response, "the image does not decode");
        return;
    }
    // The reply carries a link, not the picture: the client fetches the bytes in a second request,
    // which opens the file anew. The path has to be encoded, since a name holding & or # would
    // otherwise cut the query short.
    std::string content_url = "/api/project-asset/content?path=";
    append_url_encoded(content_url, opened->path.relative);
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "contentUrl", content_url);
    out += ',';
    append_json_field(out, "contentType", *image_type);
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

// Both handlers hold state by reference, so it has to outlive the server.
void register_asset_preview_routes(httplib::Server& http, ServerState& state) {
    http.Get("/api/project-asset/content", [&state](const httplib::Request& request, httplib::Response& response) {
        serve_project_asset_content(request, response, state);
    });
    http.Get("/api/asset-preview", [&state](const httplib::Request& request, httplib::Response& response) {
        serve_asset_preview(request, response, state);
    });
}

}  // namespace tovel::server
