#pragma once

// tovel_project_tool: one request on one project package per run.
//   tovel_project_tool <command> <Project.tovelproject> [arguments...]
// Commands: create, scene, id, scene-ref, initialize-history,
// create-workspace, commit-workspace, sync-workspace,
// prepare-visual-restore-proof and restore-proof (see project_tool_usage).
// Plain text lines on `out`; a failure is one line "tovel_project_tool: " and
// the message on `err` with status 1; a command line it cannot use gives the
// usage text on `err` and status 2, after one line naming an option that
// stands where the project path belongs. "--help" or "-h" as the command
// word or the project path prints the usage on `out` with status 0.

#include "tools/clients/project_tool/project_history_operations.hpp"

#include <ostream>
#include <span>
#include <string_view>

namespace tovel::client {

inline constexpr std::string_view project_tool_usage =
    "usage:\n"
    "  tovel_project_tool create <Project.tovelproject> [--name <name>] [--template <scene.usda>]\n"
    "  tovel_project_tool scene <Project.tovelproject|scene.usda>\n"
    "  tovel_project_tool id <Project.tovelproject>\n"
    "  tovel_project_tool scene-ref <Project.tovelproject>\n"
    "  tovel_project_tool initialize-history <Project.tovelproject>\n"
    "  tovel_project_tool create-workspace <Project.tovelproject> <parent-workspace> <name> [--author <author>]\n"
    "  tovel_project_tool prepare-visual-restore-proof <Project.tovelproject>\n"
    "  tovel_project_tool restore-proof <Project.tovelproject>\n"
    "  tovel_project_tool commit-workspace <Project.tovelproject> <workspace> <project-relative-path>...\n"
    "  tovel_project_tool sync-workspace <Project.tovelproject> <workspace> <project-relative-path>...\n";

// `arguments` without the program name. Returns the exit status.
[[nodiscard]] int run_project_tool(std::span<const std::string_view> arguments, const ProjectHistoryOperations& history,
                                   std::ostream& out, std::ostream& err);

}  // namespace tovel::client
