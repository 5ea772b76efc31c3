#include "project/project_history_init.hpp"

#include "project/project.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_files.hpp"

#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoRemote =
    "native Skerry workspaces require a configured Skerry remote. Set skerryRemoteURL in project.json or "
    "TOVEL_SKERRY_REMOTE_URL.";

std::vector<std::string> absolute_files(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& relative : visible_project_files(root)) files.push_back((root / relative).lexically_normal().string());
    return files;
}

}  // namespace

void initialize_new_project_skerry_repository(const fs::path& project) {
    const auto root = absolute_normalized(project);
    if (!project_has_skerry_remote(root)) throw std::runtime_error(kNoRemote);
    ensure_project_skerry_configuration(root);
    const auto repository = project_skerry_repository_path(root);
    const auto remote = project_skerry_remote_url(root);
    std::error_code ec;
    if (!fs::exists(repository / ".skerry", ec)) {
        fs::create_directories(repository, ec);
        if (ec) throw std::runtime_error("could not create Skerry repository path: " + ec.message());
        std::string name = project_skerry_repository_url(root);
        if (name.empty()) name = repository.filename().string();
        if (name.empty()) name = "VornProject";
        auto globals = skerry_globals_for(repository, remote);
        if (!remote.empty()) mark_remote_bound(globals);
        const std::string description = "Vorn content-addressed project repository";
        skerry_repository_create_request_t request{};
        request.name = skerry_view(name);
        request.description = skerry_view(description);
        SkerryWorkspaceState state;
        require_skerry_success("skerry_repository_create",
                               skerry_repository_create(&globals, &request, state.user_data(), skerry_workspace_callback),
                               state);
    }
    auto globals = skerry_globals_for(repository, remote);
    skerry_repository_status_request_t status{};
    status.head_only = 1;
    SkerryWorkspaceState state;
    require_skerry_success("skerry_repository_status",
                           skerry_repository_status(&globals, &status, state.user_data(), skerry_workspace_callback),
                           state);
    if (!state.remote_revision.empty() || state.remote_revision_number != 0) return;
    const auto files = absolute_files(root);
    if (files.empty()) return;
    if (state.revision.empty() && state.revision_number == 0) {
        skerry_stage_and_commit(repository, files, remote, "Initialize Vorn project workspace state");
    }
    push_skerry_branch(repository, "main", remote, true);
}

void initialize_project_skerry_repository(const fs::path& project) {
    const auto root = absolute_normalized(project);
    if (!project_has_skerry_remote(root)) throw std::runtime_error(kNoRemote);
    ensure_project_skerry_configuration(root);
    bootstrap_missing_project_skerry_remote(root);
}

void bootstrap_missing_project_skerry_remote(const fs::path& project) {
    const auto root = absolute_normalized(project);
    const auto remote = project_skerry_remote_url(root);
    const auto repository_url = project_skerry_repository_url(root);
    if (remote.empty() || repository_url.empty()) {
        throw std::runtime_error("cannot bootstrap a Skerry repository without a remote and repository URL");
    }
    const auto folder = workspace_checkout_base(root) / (".remote-bootstrap-" + workspace_process_token());
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("could not create Skerry remote bootstrap checkout: " + ec.message());
    try {
        try {
            auto globals = skerry_globals_for(folder, remote);
            mark_remote_bound(globals);
            const std::string description = "Vorn hosted project repository";
            skerry_repository_create_request_t request{};
            request.name = skerry_view(repository_url);
            request.description = skerry_view(description);
            SkerryWorkspaceState state;
            require_skerry_success("skerry_repository_create",
                                   skerry_repository_create(&globals, &request, state.user_data(), skerry_workspace_callback),
                                   state);
        } catch (const std::exception& error) {
            const std::string text = error.what();
            const bool exists = text.find("Already exists") != std::string::npos ||
                                text.find("already exists") != std::string::npos ||
                                text.find("exists with id") != std::string::npos ||
                                text.find("exist with id") != std::string::npos;
            if (!exists) throw;
            fs::remove_all(folder, ec);
            clone_skerry_checkout_if_needed(root, folder, visible_project_files(root), false, false);
        }
        mirror_visible_project_files(root, folder);
        const auto files = absolute_files(folder);
        if (!files.empty()) {
            skerry_stage_and_commit(folder, files, remote, "Initialize imported Vorn project workspace state");
        }
        push_skerry_branch(folder, "main", remote, true);
    } catch (...) {
        fs::remove_all(folder, ec);
        throw;
    }
    fs::remove_all(folder, ec);
}

}  // namespace tovel
