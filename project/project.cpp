#include "project/project.hpp"

#include "project/project_history_init.hpp"
#include "project/project_repository.hpp"

#include "libs/base/atomic_file.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tovel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIdAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

constexpr std::string_view kDefaultScene =
    "#usda 1.0\n"
    "(\n"
    "    defaultPrim = \"World\"\n"
    "    metersPerUnit = 1\n"
    "    upAxis = \"Y\"\n"
    ")\n"
    "\n"
    "def Xform \"World\"\n"
    "{\n"
    "    custom bool tovel:entity = false\n"
    "}\n";

std::string read_text_file(const fs::path& path) {
    // A folder opens as a stream on Linux and reads as nothing, and opening a
    // named pipe waits for a writer: only a regular file is a manifest, checked
    // before it is opened.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw std::runtime_error("Could not open " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Could not open " + path.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Could not open " + path.string());
    return text;
}

void write_text_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Could not write " + path.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The manifest is replaced whole so that a reader never sees half of it. The
// parent folder must exist: a manifest never creates its package.
void write_text_file_atomically(const fs::path& path, std::string_view text) {
    const auto result = write_file_atomically(path, {reinterpret_cast<const std::byte*>(text.data()), text.size()},
                                              {.create_parent_folders = false});
    if (!result.ok()) throw std::runtime_error("Could not replace " + path.string());
}

std::string escape_manifest(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string escape_xml(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

bool is_manifest_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string generate_project_id() {
    std::random_device device("/dev/urandom");
    std::uniform_int_distribution<int> pick(0, static_cast<int>(kIdAlphabet.size()) - 1);
    std::string id;
    for (int i = 0; i < 16; ++i) id += kIdAlphabet[static_cast<std::size_t>(pick(device))];
    return id;
}

std::string environment_remote_url() {
    for (const char* name : {"VORN_SKERRY_REMOTE_URL", "TOVEL_SKERRY_REMOTE_URL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

// Inserts `"key": "value"` as the last key unless the key already has a
// non-empty value.
void set_manifest_value_when_empty(std::string& text, std::string_view key, std::string_view value,
                                   const fs::path& manifest) {
    if (!manifest_string(text, key, "").empty()) return;
    // A key present with an empty string gets its value in place: reading
    // finds the first occurrence, so a second line would never be read.
    const auto key_at = text.find("\"" + std::string(key) + "\"");
    if (key_at != std::string::npos) {
        const auto colon = text.find(':', key_at);
        const auto quote = colon == std::string::npos ? std::string::npos : text.find('"', colon + 1);
        if (quote != std::string::npos && quote + 1 < text.size() && text[quote + 1] == '"') {
            text.insert(quote + 1, escape_manifest(value));
            return;
        }
    }
    const auto open = text.find('{');
    const auto close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close <= open) {
        throw std::runtime_error("Invalid project manifest: " + manifest.string());
    }
    std::size_t at = close;
    while (at > 0 && is_manifest_blank(text[at - 1])) --at;
    // at > open holds: text[open] is '{', which is not blank.
    const std::string separator = text[at - 1] == '{' ? "" : ",";
    text.insert(at, separator + "\n  \"" + std::string(key) + "\": \"" + escape_manifest(value) + "\"");
}

std::mutex& identifier_lock() {
    static std::mutex mutex;
    return mutex;
}

std::mutex& configuration_lock() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

fs::path absolute_normalized(const fs::path& path) {
    std::error_code ec;
    auto absolute = fs::absolute(path, ec);
    auto normal = (ec ? path : absolute).lexically_normal();
    // "/p/" and "/p" name one folder; ids derived from the text must agree.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

bool is_project_package_path(const fs::path& path) {
    const auto extension = path.extension();
    return extension == ".tovelproject" || extension == ".tovelproj";
}

bool is_valid_project_id(std::string_view id) {
    if (id.size() < 12 || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

fs::path project_manifest_path(const fs::path& package) { return package / "project.json"; }

std::string manifest_string(std::string_view text, std::string_view key, std::string_view fallback) {
    const std::string needle = "\"" + std::string(key) + "\"";
    const auto at = text.find(needle);
    if (at == std::string_view::npos) return std::string(fallback);
    const auto colon = text.find(':', at);
    if (colon == std::string_view::npos) return std::string(fallback);
    const auto open = text.find('"', colon + 1);
    if (open == std::string_view::npos) return std::string(fallback);
    std::string raw;
    bool escaped = false;
    std::size_t i = open + 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (!escaped && c == '"') break;
        escaped = !escaped && c == '\\';
        raw += c;
    }
    if (i == text.size()) return std::string(fallback);
    std::string value;
    for (std::size_t j = 0; j < raw.size(); ++j) {
        if (raw[j] == '\\' && j + 1 < raw.size()) {
            ++j;
            value += raw[j] == 'n' ? '\n' : raw[j];
        } else {
            value += raw[j];
        }
    }
    return value;
}

Project read_project(const fs::path& package) {
    std::error_code ec;
    if (!fs::is_directory(package, ec)) throw std::runtime_error("Project is not a directory: " + package.string());
    const std::string text = read_text_file(project_manifest_path(package));
    Project project;
    project.root = absolute_normalized(package);
    auto& m = project.manifest;
    m.id = manifest_string(text, "id", "");
    m.name = manifest_string(text, "name", project.root.stem().string());
    m.main_scene = manifest_string(text, "mainScene", "Scenes/Main.usda");
    m.content_store = manifest_string(text, "contentStore", "skerry");
    m.skerry_repository = manifest_string(text, "skerryRepository", ".");
    m.skerry_remote_url = manifest_string(text, "skerryRemoteURL", "");
    m.skerry_repository_url = manifest_string(text, "skerryRepositoryURL", "");
    return project;
}

fs::path resolve_project_scene_path(const fs::path& path) {
    if (!is_project_package_path(path)) return path;
    const auto project = read_project(path);
    fs::path scene(project.manifest.main_scene);
    if (!scene.has_root_directory()) scene = project.root / scene;
    return scene.lexically_normal();
}

std::string project_skerry_repository_url_for_id(std::string_view remote_url, std::string_view id) {
    while (!remote_url.empty() && remote_url.back() == '/') remote_url.remove_suffix(1);
    if (remote_url.empty()) return {};
    if (!is_valid_project_id(id)) {
        throw std::runtime_error("cannot derive a Skerry repository URL without a valid project ID");
    }
    return std::string(remote_url) + "/" + std::string(id);
}

void create_project_package(const fs::path& package, std::string_view name, const fs::path& template_scene) {
    std::error_code ec;
    if (fs::exists(package, ec) && !fs::is_directory(package, ec)) {
        throw std::runtime_error("Project path exists and is not a directory: " + package.string());
    }
    for (const char* folder : {"Scenes", "Assets", "Build", "Contents"}) fs::create_directories(package / folder);

    const std::string project_name = name.empty() ? package.stem().string() : std::string(name);
    const std::string id = generate_project_id();
    const std::string remote_url = environment_remote_url();

    std::string manifest = "{\n";
    manifest += "  \"version\": 1,\n";
    manifest += "  \"id\": \"" + id + "\",\n";
    manifest += "  \"name\": \"" + escape_manifest(project_name) + "\",\n";
    manifest += "  \"mainScene\": \"Scenes/Main.usda\",\n";
    manifest += "  \"contentStore\": \"skerry\",\n";
    manifest += "  \"skerryRepository\": \".\"";
    if (!remote_url.empty()) {
        manifest += ",\n  \"skerryRemoteURL\": \"" + escape_manifest(remote_url) + "\",\n";
        manifest += "  \"skerryRepositoryURL\": \"" +
                    escape_manifest(project_skerry_repository_url_for_id(remote_url, id)) + "\"";
    }
    manifest += "\n}\n";
    write_text_file(project_manifest_path(package), manifest);

    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "  <key>CFBundleName</key>\n"
        "  <string>" + escape_xml(project_name) + "</string>\n"
        "  <key>CFBundlePackageType</key>\n"
        "  <string>TPRJ</string>\n"
        "  <key>CFBundleSignature</key>\n"
        "  <string>TOVL</string>\n"
        "</dict>\n"
        "</plist>\n";
    write_text_file(package / "Contents" / "Info.plist", plist);

    // No desktop here has a bundle attribute to set on the folder.
    const fs::path main_scene = package / "Scenes" / "Main.usda";
    fs::remove(fs::path(main_scene.string() + ".vorn-runtime-snapshot-v1"), ec);
    if (!template_scene.empty()) {
        fs::copy_file(template_scene, main_scene, fs::copy_options::overwrite_existing);
    } else if (!fs::exists(main_scene, ec)) {
        write_text_file(main_scene, kDefaultScene);
    }

    // A project with a remote starts with its history; one without is
    // created without history.
    const auto created = read_project(package);
    if (created.manifest.content_store == "skerry" && project_has_skerry_remote(package)) {
        initialize_new_project_skerry_repository(package);
    }
}

std::string ensure_project_id(const fs::path& package) {
    std::lock_guard lock(identifier_lock());
    const auto manifest = project_manifest_path(package);
    std::string text = read_text_file(manifest);
    const std::string existing = manifest_string(text, "id", "");
    if (is_valid_project_id(existing)) return existing;
    const std::string id = generate_project_id();
    const auto open = text.find('{');
    if (open == std::string::npos) throw std::runtime_error("Invalid project manifest: " + manifest.string());
    std::size_t next = open + 1;
    while (next < text.size() && is_manifest_blank(text[next])) ++next;
    const std::string separator = next < text.size() && text[next] == '}' ? "" : ",";
    text.insert(open + 1, "\n  \"id\": \"" + id + "\"" + separator);
    write_text_file_atomically(manifest, text);
    return id;
}

void ensure_project_skerry_configuration(const fs::path& package) {
    std::lock_guard lock(configuration_lock());
    const auto manifest = project_manifest_path(package);
    std::string text = read_text_file(manifest);
    const auto project = read_project(package);
    if (project.manifest.content_store != "skerry") return;
    std::string remote_url = project.manifest.skerry_remote_url;
    if (remote_url.empty()) remote_url = environment_remote_url();
    if (remote_url.empty()) throw std::runtime_error("Skerry project configuration requires a remote URL");
    if (!is_valid_project_id(project.manifest.id)) {
        throw std::runtime_error("Skerry project configuration requires a valid project ID");
    }
    std::string repository_url = project.manifest.skerry_repository_url;
    if (repository_url.empty()) repository_url = project_skerry_repository_url_for_id(remote_url, project.manifest.id);
    set_manifest_value_when_empty(text, "skerryRemoteURL", remote_url, manifest);
    set_manifest_value_when_empty(text, "skerryRepositoryURL", repository_url, manifest);
    write_text_file_atomically(manifest, text);
}

}  // namespace tovel
