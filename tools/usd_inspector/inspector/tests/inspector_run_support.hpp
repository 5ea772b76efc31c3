#pragma once

// Runs the real inspector program in a child process, the way the editor
// does, and hands back what it wrote and how it ended.

#include <filesystem>
#include <string>
#include <vector>

namespace tovel::testing_support {

struct InspectorRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `environment` entries are "NAME=value"; TOVEL_PROFILE_STAGE is removed
// from the child's environment unless an entry sets it.
InspectorRun run_inspector(const std::vector<std::string>& arguments, const std::filesystem::path& working_directory,
                           const std::vector<std::string>& environment = {});

void write_text(const std::filesystem::path& path, const std::string& text);

// A fresh empty folder below the test temporary folder.
std::filesystem::path fresh_folder(const std::string& name);

}  // namespace tovel::testing_support
