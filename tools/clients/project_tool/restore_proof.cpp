/*
 * Captures the scene's bytes and the newest revision key, writes and commits state B through the
 * caller's ProjectHistoryOperations, then hands both keys to the restore and compares bytes at
 * each place state A should be. Each step uses what the one before it produced, so their order is
 * fixed. The first check that does not hold throws, so lines come back only when the chosen stage
 * ran to its end. A throw undoes nothing already written or committed.
 */
#include "tools/clients/project_tool/restore_proof.hpp"

#include "project/project.hpp"
#include "tools/clients/project_tool/project_tool_files.hpp"

#include <stdexcept>

namespace tovel::client {
namespace {

constexpr const char* kWorkspace = "main";
constexpr const char* kAuthor = "restore-proof";
// Committed by this fixed name whatever the manifest calls its main scene.
constexpr const char* kCommittedScene = "Scenes/Main.usda";
constexpr std::uint32_t kRevisionLimit = 100;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

std::string restore_proof_state_b(const std::string& state_a) {
    return state_a +
           "\n"
           "def Xform \"VornRestoreProofB\" {\n"
           "  def Cube \"VisibleCube\" {\n"
           "    double size = 4\n"
           "    color3f[] primvars:displayColor = [(0.05, 0.8, 0.15)]\n"
           "  }\n"
           "}\n";
}

std::vector<std::string> run_restore_proof(const std::filesystem::path& project, RestoreProofStage stage,
                                           const ProjectHistoryOperations& history) {
    const Project read = read_project(project);
    const std::filesystem::path scene = resolve_project_scene_path(project);
    const std::string state_a = read_project_tool_file(scene);

    const std::vector<ProjectRevisionEntry> before = history.list_revisions(project, kWorkspace, kRevisionLimit);
    // Checked before the first write, so a project without revisions fails with its scene
    // untouched.
    if (before.empty()) fail("restore proof requires an initial revision");
    const std::string key_a = before.front().key;

    write_project_tool_file(scene, restore_proof_state_b(state_a));
    // The project folder is passed as its own checkout, so the commit takes the live scene just
    // written.
    history.update_head(project, kWorkspace, project, {kCommittedScene}, kAuthor, "Authored restore proof state B");

    std::string key_b;
    // Looks for the entry marked current; if none is, key_b stays empty and the check below
    // throws.
    for (const ProjectRevisionEntry& revision : history.list_revisions(project, kWorkspace, kRevisionLimit)) {
        if (revision.current) {
            key_b = revision.key;
            break;
        }
    }
    // Equal keys mean the commit added nothing: the search found state A's revision again.
    if (key_b.empty() || key_b == key_a) fail("state B did not create a distinct current revision");

    std::vector<std::string> lines;
    if (stage == RestoreProofStage::prepare_only) {
        lines = {"VISUAL_RESTORE_PROOF_READY", "project=" + read.manifest.id, "state_a=" + key_a, "state_b=" + key_b};
        return lines;
    }

    // Has no return value, so it reports a mismatch to the restore by throwing.
    const auto historical_checkout_holds_state_a = [&](const std::filesystem::path& folder) {
        if (read_project_tool_file(folder / kCommittedScene) != state_a) {
            fail("historical checkout does not contain state A");
        }
    };
    const ProjectRestoreOutcome restored =
        history.restore_revision(project, kWorkspace, key_a, key_b, kAuthor, "Restore exact proof state A",
                                 read.manifest.id, historical_checkout_holds_state_a);
    if (!restored.live_checkout_verified || restored.verified_live_file_count == 0) {
        fail("restore did not verify the live checkout");
    }
    // The restore must add a third revision, not move the head back to A or leave it at B.
    if (restored.head_key.empty() || restored.head_key == key_a || restored.head_key == key_b) {
        fail("restore did not create a distinct new revision");
    }
    if (read_project_tool_file(scene) != state_a) fail("live scene bytes do not equal restored state A");
    const std::filesystem::path head_scene = history.revision_scene(project, scene, kWorkspace, restored.head_key);
    if (read_project_tool_file(head_scene) != state_a) fail("restored Skerry head bytes do not equal state A");

    lines = {"RESTORE_PROOF_PASS",
             "project=" + read.manifest.id,
             "state_a=" + key_a,
             "state_b=" + key_b,
             "restored_head=" + restored.head_key,
             "verified_live_files=" + std::to_string(restored.verified_live_file_count)};
    return lines;
}

}  // namespace tovel::client
