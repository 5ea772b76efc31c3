#pragma once

// The unary calls to the authoring server: edits, undo and redo, scene
// opening, dependency refresh and workspace-file persistence, plus the two
// calls that control and list runtimes from outside. Every call blocks until
// the server answers or the channel fails (no deadline), returns its failure as
// a value, and may be made from any thread.

#include "client/transport/channels.hpp"
#include "client/transport/edit_operations.hpp"
#include "client/transport/runtime_control.hpp"
#include "engine/core/ids/stable_id.hpp"
#include "project/project_workspace_file_mutation.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tovel::transport {

// A reusable connection to one authoring server: the shared channel of its
// address and one stub on it. Each call makes its own context, so one session
// may serve several threads. A moved-from session answers every call as a
// failure without sending anything.
class ComponentEditSession {
public:
    explicit ComponentEditSession(std::string address);
    ~ComponentEditSession();
    ComponentEditSession(ComponentEditSession&&) noexcept;
    ComponentEditSession& operator=(ComponentEditSession&&) noexcept;
    ComponentEditSession(const ComponentEditSession&) = delete;
    ComponentEditSession& operator=(const ComponentEditSession&) = delete;

    // True once the channel is connected; false when `timeout_ms` (at least 1)
    // passes first.
    [[nodiscard]] bool wait_until_ready(std::int64_t timeout_ms);

    // `authorization` is this call's token; empty uses the process-wide one.
    SubmitEditResult open_scene(const std::string& scene_uri, const std::string& source_client_id,
                                const std::string& workspace, bool bind_only, bool reload_from_disk,
                                const std::string& authorization);

    SubmitEditResult submit(std::uint64_t base_revision, const ComponentEditOperation& operation,
                            const std::string& author, const std::string& workspace, const AuthoringScope& scope);
    // An empty batch is refused without a call: "no component operations".
    SubmitEditResult submit(std::uint64_t base_revision, const std::vector<ComponentEditOperation>& operations,
                            const std::string& author, const std::string& workspace, const AuthoringScope& scope);
    SubmitEditResult submit(std::uint64_t base_revision, const UsdPropertyEditOperation& operation,
                            const std::string& author, const std::string& workspace, const AuthoringScope& scope);

    // Undo, or redo when `redo` is set.
    SubmitEditResult submit_history(std::uint64_t base_revision, bool redo, const std::string& author,
                                    const std::string& workspace, const AuthoringScope& scope);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What the server committed for a workspace-file persistence.
struct PersistWorkspaceFilesResult {
    bool accepted = false;
    std::string message;
    std::string skerry_revision;
    std::vector<ProjectWorkspaceFileMutation> files;  // in the server's order
};

struct RuntimeDescriptor {
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string scene_uri;
    std::string workspace;

    friend bool operator==(const RuntimeDescriptor&, const RuntimeDescriptor&) = default;
};

// One-shot forms of the session calls, on the cached channel of `endpoint`.
SubmitEditResult open_authoring_scene(const std::string& endpoint, const std::string& scene_uri,
                                      const std::string& source_client_id, const std::string& workspace,
                                      bool bind_only, bool reload_from_disk, const std::string& authorization);
SubmitEditResult submit_authoring_history(const std::string& endpoint, std::uint64_t base_revision, bool redo,
                                          const std::string& author, const std::string& workspace,
                                          const AuthoringScope& scope);
SubmitEditResult submit_component_operation(const std::string& endpoint, std::uint64_t base_revision,
                                            const ComponentEditOperation& operation, const std::string& author,
                                            const std::string& workspace, const AuthoringScope& scope);
SubmitEditResult submit_component_operations(const std::string& endpoint, std::uint64_t base_revision,
                                             const std::vector<ComponentEditOperation>& operations,
                                             const std::string& author, const std::string& workspace,
                                             const AuthoringScope& scope);
SubmitEditResult submit_usd_property_operation(const std::string& endpoint, std::uint64_t base_revision,
                                               const UsdPropertyEditOperation& operation, const std::string& author,
                                               const std::string& workspace, const AuthoringScope& scope);
SubmitEditResult submit_asset_operation(const std::string& endpoint, std::uint64_t base_revision,
                                        const AssetEditOperation& operation, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope);
SubmitEditResult submit_layer_operation(const std::string& endpoint, std::uint64_t base_revision,
                                        const LayerEditOperation& operation, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope);
// An empty vector still sends a diff without operations.
SubmitEditResult submit_prim_operations(const std::string& endpoint, std::uint64_t base_revision,
                                        const std::vector<PrimEditOperation>& operations, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope);
SubmitEditResult submit_prim_operation(const std::string& endpoint, std::uint64_t base_revision,
                                       const PrimEditOperation& operation, const std::string& author,
                                       const std::string& workspace, const AuthoringScope& scope);
// Every line in order, empty lines included.
SubmitEditResult submit_operation_trace(const std::string& endpoint, std::uint64_t base_revision,
                                        const std::vector<std::string>& lines, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope);
SubmitEditResult submit_property_edit_result(const std::string& endpoint, std::uint64_t base_revision,
                                             const PropertyEditRequest& request, const std::string& author,
                                             const std::string& workspace, const AuthoringScope& scope);
// As submit_property_edit_result with author "tovel_edit_client" and no scope;
// prints the server's message and a newline to standard output.
bool submit_property_edit(const std::string& endpoint, std::uint64_t base_revision,
                          const PropertyEditRequest& request);

SubmitEditResult refresh_authoring_asset_dependencies(const std::string& endpoint, const std::string& scene_uri,
                                                      StableAssetId root_asset_id,
                                                      const std::string& source_client_id,
                                                      const std::string& workspace,
                                                      const std::string& authorization,
                                                      const std::string& committed_source_identity);

// Commits the named project files of the workspace on the server. Paths are
// sent lexically normal. A path that is absolute or leaves the project root is
// refused without a call, and a reply naming such a path is refused as a whole
// (the server's revision is kept so the caller can see what it committed).
PersistWorkspaceFilesResult persist_authoring_workspace_files(
    const std::string& endpoint, const std::string& scene_uri, const std::vector<std::filesystem::path>& paths,
    const std::string& source_client_id, const std::string& workspace, const std::string& authorization,
    const std::string& author, const std::string& summary);

// On failure the response still names the request's identity, with
// `accepted` false.
RuntimeControlResponse send_runtime_control(const std::string& endpoint, const RuntimeControlRequest& request,
                                            const std::string& authorization);

// Empty on failure.
std::vector<RuntimeDescriptor> list_runtimes(const std::string& endpoint, const std::string& scene_uri,
                                             const std::string& workspace, const std::string& authorization);

}  // namespace tovel::transport
