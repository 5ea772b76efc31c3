#pragma once

#include <filesystem>
#include <string>

namespace tovel {

// One project file as a commit left it: where it lives in the project and the
// content identity the store reported for it afterwards. A plain value record.
struct ProjectWorkspaceFileMutation {
    std::filesystem::path path;  // project-relative, lexically normal
    std::string identity;

    friend bool operator==(const ProjectWorkspaceFileMutation&, const ProjectWorkspaceFileMutation&) = default;
};

}  // namespace tovel
