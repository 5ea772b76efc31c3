#include "project/project_repository.hpp"

#include "libs/base/file_bytes.hpp"
#include "project/project.hpp"

#include <cstdlib>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

}  // namespace

fs::path project_skerry_repository_path(const fs::path& project) {
    const auto read = read_project(absolute_normalized(project));
    fs::path repository(read.manifest.skerry_repository.empty() ? "." : read.manifest.skerry_repository);
    if (repository.is_relative()) repository = read.root / repository;
    return absolute_normalized(repository);
}

std::string remote_url_from_config(std::string_view config) {
    while (!config.empty()) {
        const auto end = config.find('\n');
        std::string_view line = config.substr(0, end);
        config = end == std::string_view::npos ? std::string_view{} : config.substr(end + 1);
        line = line.substr(0, line.find('#'));
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (trim(line.substr(0, equals)) != "remote_url") continue;
        std::string_view value = trim(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return {};
}

std::string project_skerry_remote_url(const fs::path& project) {
    for (const char* name : {"VORN_SKERRY_REMOTE_URL", "TOVEL_SKERRY_REMOTE_URL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    const auto read = read_project(absolute_normalized(project));
    if (!read.manifest.skerry_remote_url.empty()) return read.manifest.skerry_remote_url;
    const auto config = read_file_bytes(project_skerry_repository_path(project) / ".skerry" / "config.toml");
    if (!config) return {};
    return remote_url_from_config({reinterpret_cast<const char*>(config->data()), config->size()});
}

bool project_has_skerry_remote(const fs::path& project) {
    try {
        return !project_skerry_remote_url(project).empty();
    } catch (...) {
        return false;
    }
}

void require_project_skerry_remote(const fs::path& project) {
    if (project_has_skerry_remote(project)) return;
    // No remote was found; when that is because the manifest does not read,
    // say so: asking for a remote in a file that cannot be read misleads.
    (void)read_project(absolute_normalized(project));
    throw std::runtime_error(kSkerryRemoteRequiredMessage);
}

std::string project_skerry_repository_url(const fs::path& project) {
    const auto read = read_project(absolute_normalized(project));
    if (!read.manifest.skerry_repository_url.empty()) return read.manifest.skerry_repository_url;
    return project_skerry_repository_url_for_remote(project, project_skerry_remote_url(project));
}

std::string project_skerry_repository_url_for_remote(const fs::path& project, std::string_view remote_url) {
    try {
        const auto read = read_project(absolute_normalized(project));
        if (is_valid_project_id(read.manifest.id)) {
            return project_skerry_repository_url_for_id(remote_url, read.manifest.id);
        }
    } catch (...) {
        // An unreadable project still gets a URL named after its folder.
    }
    remote_url = without_trailing_slashes(remote_url);
    if (remote_url.empty()) return {};
    std::string name;
    for (char c : absolute_normalized(project).stem().string()) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        if (keep) name += c;
    }
    if (name.empty()) name = "VornProject";
    return std::string(remote_url) + "/" + name;
}

fs::path workspace_independent_project_path(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    if (!normal.has_root_directory()) return normal;
    fs::path result;
    for (auto it = normal.begin(); it != normal.end(); ++it) {
        auto next = std::next(it);
        if (*it == ".derived" && next != normal.end() && *next == "skerry-workspaces") {
            auto rest = std::next(next);
            if (rest == normal.end()) return normal;
            // A preview checkout is three elements deeper: workspace, revision, process token.
            const int skipped = *rest == ".history-preview" ? 4 : 1;
            for (int i = 0; i < skipped; ++i, ++rest) {
                if (rest == normal.end() || rest->empty()) return normal;
            }
            for (; rest != normal.end(); ++rest) {
                if (!rest->empty()) result /= *rest;  // a trailing '/' adds an empty element
            }
            return result.lexically_normal();
        }
        result /= *it;
    }
    return normal;
}

}  // namespace tovel
