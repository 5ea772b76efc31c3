#pragma once

// The projects of local mode: the package folders ("*.tovelproject" or
// "*.tovelproj") directly inside each search root, and the configured
// project, read from their manifests and listed current first, then by
// folder label and name.

#include <filesystem>
#include <string>
#include <vector>

#include "apps/usd_editor/records/hosted_project_records.hpp"

namespace tovel::editor {

// One package: the manifest's "name" and "mainScene" when they are texts,
// else the folder's name and "Scenes/Main.usda". `currentPath` is the open
// project's folder ("" when none).
HostedProject readHostedProject(const std::filesystem::path& package, const std::string& source,
                               const std::string& currentPath);

// Every package directly inside `roots` (hidden entries and unreadable
// folders give nothing; a later root's entry for the same folder replaces an
// earlier one), then the configured project `configuredProject` (labelled
// "Current Connection", listed whether or not it exists) when not empty.
std::vector<HostedProject> scanLocalProjects(const std::vector<std::filesystem::path>& roots,
                                             const std::string& configuredProject);

}  // namespace tovel::editor
