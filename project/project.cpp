#include "project/project.hpp"

#include "project/project_history_init.hpp"
#include "project/project_repository.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/json_escape.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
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

[[noreturn]] void refuse_manifest(const fs::path& manifest, std::string_view reason) {
    throw std::runtime_error("Invalid project manifest: " + manifest.string() + ": " + std::string(reason));
}

// The library's message without its "[json.exception.parse_error.101] " tag:
// what is left names the line, the column and what was expected there.
std::string parse_failure_reason(const nlohmann::json::parse_error& error) {
    std::string_view text = error.what();
    if (text.starts_with('[')) {
        if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

// "a number", "an array", "null" and so on, for a reason a person reads.
std::string type_phrase(const nlohmann::json& value) {
    const std::string name = value.type_name();
    if (value.is_null()) return name;
    return (value.is_array() || value.is_object() ? "an " : "a ") + name;
}

// The manifest text as a JSON object, or a refusal naming the file and why.
// A key standing twice at the top level keeps its first value: manifests
// patched by earlier versions carry a fresh "id" line ahead of an invalid one,
// and that first line has always been the one read.
nlohmann::json parse_manifest(std::string_view text, const fs::path& manifest) {
    std::set<std::string, std::less<>> seen;
    const auto first_value_wins = [&seen](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth != 1 || event != nlohmann::json::parse_event_t::key) return true;
        return seen.insert(parsed.get<std::string>()).second;
    };
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text, first_value_wins);
    } catch (const nlohmann::json::parse_error& error) {
        refuse_manifest(manifest, parse_failure_reason(error));
    }
    if (!parsed.is_object()) {
        refuse_manifest(manifest, "the manifest is " + type_phrase(parsed) + ", not a JSON object");
    }
    return parsed;
}

// Refuses text a manifest string cannot carry: the reader takes only
// well-formed UTF-8, and a folder name or an argument on Linux is any bytes.
// The message leaves the text out, since it would not print either.
void require_manifest_text(std::string_view what, std::string_view text) {
    try {
        (void)nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::type_error&) {
        throw std::runtime_error(std::string(what) + " is not valid UTF-8");
    }
}

// The string value of a top-level key; none when the key is absent. A value of
// another type is refused rather than read as absent, so a typo such as
// "mainScene": 3 never silently plays the default scene.
std::optional<std::string> manifest_text_field(const nlohmann::json& object, const char* key,
                                               const fs::path& manifest) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (!found->is_string()) {
        refuse_manifest(manifest, "\"" + std::string(key) + "\" is " + type_phrase(*found) + ", not a string");
    }
    return found->get<std::string>();
}

// The manifest record of a parsed manifest, every key it knows checked;
// unknown keys are allowed and left alone. `default_name` stands in for an
// absent "name".
ProjectManifest manifest_from_object(const nlohmann::json& object, const fs::path& manifest,
                                     std::string_view default_name) {
    // "version" is written and never read, but a version that is no whole
    // number is a damaged manifest all the same.
    if (const auto version = object.find("version"); version != object.end() && !version->is_number_integer()) {
        refuse_manifest(manifest, "\"version\" is " + type_phrase(*version) + ", not a whole number");
    }
    ProjectManifest m;
    const auto read = [&](const char* key, std::string& field, std::string_view fallback) {
        field = manifest_text_field(object, key, manifest).value_or(std::string(fallback));
    };
    read("id", m.id, "");
    read("name", m.name, default_name);
    read("mainScene", m.main_scene, "Scenes/Main.usda");
    read("contentStore", m.content_store, "skerry");
    read("skerryRepository", m.skerry_repository, ".");
    read("skerryRemoteURL", m.skerry_remote_url, "");
    read("skerryRepositoryURL", m.skerry_repository_url, "");
    return m;
}

// Gives `key` the value `value` when its current value (`current`, none when
// the key is absent) is empty; the text must be a manifest that parses. An
// absent key goes in as the last key line; a key present with an empty string
// gets its value in place, because the first occurrence of a key is the one
// read and a second line would never be.
void set_manifest_value_when_empty(std::string& text, std::string_view key, const std::optional<std::string>& current,
                                   std::string_view value, const fs::path& manifest) {
    if (current && !current->empty()) return;
    if (current) {
        const auto key_at = text.find("\"" + std::string(key) + "\"");
        const auto colon = key_at == std::string::npos ? std::string::npos : text.find(':', key_at);
        const auto quote = colon == std::string::npos ? std::string::npos : text.find('"', colon + 1);
        if (quote != std::string::npos && quote + 1 < text.size() && text[quote + 1] == '"') {
            text.insert(quote + 1, json_escape(value));
            return;
        }
        refuse_manifest(manifest, "\"" + std::string(key) + "\" could not be filled in");
    }
    const auto open = text.find('{');
    const auto close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close <= open) {
        refuse_manifest(manifest, "no object braces");
    }
    std::size_t at = close;
    while (at > 0 && is_manifest_blank(text[at - 1])) --at;
    // at > open holds: text[open] is '{', which is not blank.
    const std::string separator = text[at - 1] == '{' ? "" : ",";
    text.insert(at, separator + "\n  \"" + std::string(key) + "\": \"" + json_escape(value) + "\"");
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

Project read_project(const fs::path& package) {
    std::error_code ec;
    if (!fs::is_directory(package, ec)) throw std::runtime_error("Project is not a directory: " + package.string());
    const std::string text = read_text_file(project_manifest_path(package));
    Project project;
    project.root = absolute_normalized(package);
    const fs::path manifest = project_manifest_path(package);
    project.manifest = manifest_from_object(parse_manifest(text, manifest), manifest, project.root.stem().string());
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
    const std::string project_name = name.empty() ? package.stem().string() : std::string(name);
    const std::string remote_url = environment_remote_url();
    // Checked before anything is created: a manifest holding them would be
    // refused by every reader, an earlier manifest included once replaced.
    require_manifest_text("Project name", project_name);
    require_manifest_text("Skerry remote URL", remote_url);
    // Re-creating replaces a manifest that reads; one that does not is the
    // user's to repair (it may hold the project's identifier and settings
    // behind one typo), so it is refused as read_project refuses it.
    if (fs::exists(project_manifest_path(package), ec)) (void)read_project(package);
    for (const char* folder : {"Scenes", "Assets", "Build", "Contents"}) fs::create_directories(package / folder);

    const std::string id = generate_project_id();

    std::string manifest = "{\n";
    manifest += "  \"version\": 1,\n";
    manifest += "  \"id\": \"" + id + "\",\n";
    manifest += "  \"name\": \"" + json_escape(project_name) + "\",\n";
    manifest += "  \"mainScene\": \"Scenes/Main.usda\",\n";
    manifest += "  \"contentStore\": \"skerry\",\n";
    manifest += "  \"skerryRepository\": \".\"";
    if (!remote_url.empty()) {
        manifest += ",\n  \"skerryRemoteURL\": \"" + json_escape(remote_url) + "\",\n";
        manifest += "  \"skerryRepositoryURL\": \"" +
                    json_escape(project_skerry_repository_url_for_id(remote_url, id)) + "\"";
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
    const std::string existing = manifest_from_object(parse_manifest(text, manifest), manifest, "").id;
    if (is_valid_project_id(existing)) return existing;
    const std::string id = generate_project_id();
    // The text parsed as an object, so its first brace opens it.
    const auto open = text.find('{');
    std::size_t next = open + 1;
    while (next < text.size() && is_manifest_blank(text[next])) ++next;
    const std::string separator = next < text.size() && text[next] == '}' ? "" : ",";
    text.insert(open + 1, "\n  \"id\": \"" + id + "\"" + separator);
    if (manifest_from_object(parse_manifest(text, manifest), manifest, "").id != id) {
        refuse_manifest(manifest, "the new \"id\" would not be the one read");
    }
    write_text_file_atomically(manifest, text);
    return id;
}

void ensure_project_skerry_configuration(const fs::path& package) {
    std::lock_guard lock(configuration_lock());
    std::error_code ec;
    if (!fs::is_directory(package, ec)) throw std::runtime_error("Project is not a directory: " + package.string());
    const auto manifest = project_manifest_path(package);
    std::string text = read_text_file(manifest);
    const nlohmann::json object = parse_manifest(text, manifest);
    const ProjectManifest read = manifest_from_object(object, manifest, "");
    if (read.content_store != "skerry") return;
    std::string remote_url = read.skerry_remote_url;
    if (remote_url.empty()) remote_url = environment_remote_url();
    if (remote_url.empty()) throw std::runtime_error("Skerry project configuration requires a remote URL");
    if (!is_valid_project_id(read.id)) {
        throw std::runtime_error("Skerry project configuration requires a valid project ID");
    }
    std::string repository_url = read.skerry_repository_url;
    if (repository_url.empty()) repository_url = project_skerry_repository_url_for_id(remote_url, read.id);
    set_manifest_value_when_empty(text, "skerryRemoteURL", manifest_text_field(object, "skerryRemoteURL", manifest),
                                  remote_url, manifest);
    set_manifest_value_when_empty(text, "skerryRepositoryURL",
                                  manifest_text_field(object, "skerryRepositoryURL", manifest), repository_url,
                                  manifest);
    // Whatever the patch did, the file written must read back as configured.
    const ProjectManifest patched = manifest_from_object(parse_manifest(text, manifest), manifest, "");
    if (patched.skerry_remote_url != remote_url || patched.skerry_repository_url != repository_url) {
        refuse_manifest(manifest, "the remote URLs would not be the ones read");
    }
    write_text_file_atomically(manifest, text);
}

}  // namespace tovel
