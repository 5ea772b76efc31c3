#include "tools/clients/project_tool/project_tool.hpp"

#include "libs/base/command_line_options.hpp"
#include "project/project.hpp"
#include "libs/base/project_server_flush.hpp"
#include "tools/clients/project_tool/restore_proof.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel::client {
namespace {

namespace fs = std::filesystem;

using Arguments = std::span<const std::string_view>;

// Looks for `option` among `arguments` and returns the value after its last
// use. A value is only taken when it is not empty; otherwise the next
// argument is examined on its own. Anything that is not an option is ignored.
struct OptionValue {
    std::string_view option;
    std::string* value;
};

void read_options(Arguments arguments, std::initializer_list<OptionValue> options) {
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        for (const OptionValue& option : options) {
            if (arguments[at] != option.option || at + 1 >= arguments.size() || arguments[at + 1].empty()) continue;
            *option.value = std::string(arguments[at + 1]);
            ++at;
            break;
        }
    }
}

std::vector<std::string> paths_from(Arguments arguments) { return {arguments.begin(), arguments.end()}; }

// A host that hands over only some of the operations gets a clear failure
// instead of a call through an empty function.
template <class Operation>
const Operation& require(const Operation& operation) {
    if (!operation) throw std::runtime_error("no workspace history operations were given");
    return operation;
}

// A project server editing this folder may hold acknowledged edits in its
// edit log, not yet in the scene files: it writes them before a command
// reads the files (it noted itself in the project; TOVEL_AUTH_TOKEN is its
// bearer token when it needs one).
void flush_serving_project_server(const fs::path& project) {
    const std::string failure = flush_before_reading(project);
    if (!failure.empty()) throw std::runtime_error(failure);
}

// Runs one command whose arguments are already counted. Returns the lines to
// print.
std::vector<std::string> run_command(std::string_view command, const fs::path& project, Arguments rest,
                                     const ProjectHistoryOperations& history) {
    if (command != "create" && command != "scene" && command != "id" && command != "scene-ref") {
        flush_serving_project_server(project);
    }
    if (command == "create") {
        std::string name = project.stem().string();
        std::string template_scene;
        read_options(rest, {{"--name", &name}, {"--template", &template_scene}});
        // Re-creating would give the package a new identifier and settings,
        // cutting it off from its history and its server: a package that is
        // there is refused, whether its manifest reads or not.
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(project_manifest_path(project), ignored))) {
            throw std::runtime_error("Project already exists: " + project.string());
        }
        create_project_package(project, name, template_scene);
        return {absolute_normalized(project).string()};
    }
    if (command == "scene") {
        return {absolute_normalized(resolve_project_scene_path(project)).string()};
    }
    if (command == "id") {
        return {read_project(project).manifest.id};
    }
    if (command == "scene-ref") {
        return {read_project(project).manifest.main_scene};
    }
    if (command == "initialize-history") {
        require(history.initialize_repository)(project);
        const auto revisions = require(history.list_revisions)(project, "main", 1);
        if (revisions.empty()) throw std::runtime_error("Skerry repository has no initial revision");
        return {"Initialized project history at revision " + std::to_string(revisions.front().number)};
    }
    if (command == "create-workspace") {
        std::string author = "project-tool";
        read_options(rest.subspan(2), {{"--author", &author}});
        const fs::path scene = resolve_project_scene_path(project);
        return {require(history.create_workspace)(project, scene, std::string(rest[0]), std::string(rest[1]), author)};
    }
    if (command == "commit-workspace") {
        const std::string workspace(rest[0]);
        const std::vector<std::string> paths = paths_from(rest.subspan(1));
        const fs::path checkout = require(history.checkout_root)(project, workspace);
        require(history.update_head)(project, workspace, checkout, paths, "project-tool",
                                     paths.size() == 1 ? "Commit workspace file" : "Commit workspace files");
        return {"Committed " + std::to_string(paths.size()) + " project files in workspace " + workspace};
    }
    if (command == "sync-workspace") {
        const std::string workspace(rest[0]);
        const std::vector<std::string> paths = paths_from(rest.subspan(1));
        require(history.sync_files)(project, workspace, paths);
        return {"Synced " + std::to_string(paths.size()) + " project files into workspace " + workspace};
    }
    const RestoreProofStage stage =
        command == "restore-proof" ? RestoreProofStage::restore : RestoreProofStage::prepare_only;
    require(history.list_revisions);
    require(history.update_head);
    if (stage == RestoreProofStage::restore) {
        require(history.restore_revision);
        require(history.revision_scene);
    }
    return run_restore_proof(project, stage, history);
}

// How many arguments each command needs after the project path; nothing for
// a word that is no command.
std::optional<std::size_t> required_further_arguments(std::string_view command) {
    static constexpr std::string_view no_further[] = {
        "create", "scene", "id", "scene-ref", "initialize-history", "prepare-visual-restore-proof", "restore-proof"};
    for (std::string_view word : no_further) {
        if (command == word) return 0;
    }
    if (command == "create-workspace" || command == "commit-workspace" || command == "sync-workspace") return 2;
    return std::nullopt;
}

}  // namespace

int run_project_tool(Arguments arguments, const ProjectHistoryOperations& history, std::ostream& out,
                     std::ostream& err) {
    // "--help" where the command word or the project path stands.
    if (std::any_of(arguments.begin(), arguments.begin() + std::min<std::size_t>(arguments.size(), 2), is_help_word)) {
        out << project_tool_usage << std::flush;
        return 0;
    }
    const std::optional<std::size_t> further =
        arguments.size() >= 2 ? required_further_arguments(arguments[0]) : std::nullopt;
    if (!further || arguments.size() - 2 < *further) {
        err << project_tool_usage << std::flush;
        return 2;
    }
    // "create --name Game" would otherwise make a package called "--name".
    if (looks_like_option(arguments[1])) {
        err << "tovel_project_tool: " << arguments[0] << " needs a project path before " << arguments[1] << '\n'
            << project_tool_usage << std::flush;
        return 2;
    }
    try {
        const std::vector<std::string> lines =
            run_command(arguments[0], fs::path(arguments[1]), arguments.subspan(2), history);
        for (const std::string& line : lines) out << line << '\n';
        out << std::flush;
        return 0;
    } catch (const std::exception& error) {
        err << "tovel_project_tool: " << error.what() << '\n' << std::flush;
        return 1;
    }
}

}  // namespace tovel::client
