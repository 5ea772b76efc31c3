// A workspace's revisions with their display data, and read-only previews of
// old revisions.
#pragma once

#include "project/project_workspace.hpp"
#include "project/skerry_adapter.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// Says where a workspace's scene is to be opened. All paths are held as text, and for main
// checkout_root equals project_root.
struct ProjectWorkspaceResolution {
    std::string project_root;
    std::string workspace;
    std::string checkout_root;
    // The scene's place under the project root; for a preview it is computed without checking that
    // the live project still has the file.
    std::string canonical_scene;
    // The file to open, under checkout_root.
    std::string scene;
    std::string reserved_text;
    std::vector<std::string> reserved_list;
};

// Newest first; a limit of 0 means 50.
[[nodiscard]] std::vector<ProjectWorkspaceRevision> list_project_workspace_revisions(const std::filesystem::path& project,
                                                                                    const std::string& workspace,
                                                                                    std::uint32_t limit);
// Throws when the workspace id or revision key is malformed; an empty workspace means main.
[[nodiscard]] std::string history_preview_workspace_id(const std::string& workspace, const std::string& revision);
// Returns false for ordinary workspace ids, without throwing.
[[nodiscard]] bool parse_history_preview_workspace_id(const std::string& text, std::string& workspace,
                                                      std::string& revision);
// Also accepts preview ids. An empty scene selects the workspace's own scene.
[[nodiscard]] ProjectWorkspaceResolution resolve_project_workspace_scene(const std::filesystem::path& project,
                                                                         const std::filesystem::path& scene,
                                                                         const std::string& workspace);
// Throws if the revision is not in the workspace's history, lacks the scene or belongs to another
// project.
[[nodiscard]] ProjectWorkspaceResolution resolve_project_workspace_revision_scene(const std::filesystem::path& project,
                                                                                  const std::filesystem::path& scene,
                                                                                  const std::string& workspace,
                                                                                  const std::string& revision);
// Waits for a store query; find_project_workspace answers from the cached or local index instead.
[[nodiscard]] std::optional<ProjectWorkspace> find_project_workspace_fresh(const std::filesystem::path& project,
                                                                          const std::string& workspace,
                                                                          bool include_archived);

}  // namespace tovel
