#pragma once

// A self-contained proof that restoring an earlier revision brings back the
// exact bytes of a project's main scene, on the "main" workspace:
//   state A: the scene as it is, which must be the newest revision;
//   state B: state A plus a visible cube, written and committed;
//   then (full proof only) restore A as a new revision and check the live
//   scene, the historical checkout and the new head all hold A's bytes.
// The preparation alone stops at state B and leaves it in place, so that a
// person can look at both states before restoring by hand.

#include "tools/clients/project_tool/project_history_operations.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tovel::client {

enum class RestoreProofStage { prepare_only, restore };

// The lines to print, without line ends. Throws std::runtime_error with the
// failing step's message; the scene is then left as that step left it.
[[nodiscard]] std::vector<std::string> run_restore_proof(const std::filesystem::path& project, RestoreProofStage stage,
                                                         const ProjectHistoryOperations& history);

// State A followed by a line feed and the cube that makes state B visible.
[[nodiscard]] std::string restore_proof_state_b(const std::string& state_a);

}  // namespace tovel::client
