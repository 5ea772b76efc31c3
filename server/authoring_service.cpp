/*
 * Serves the gRPC calls that change, undo, reload, refresh or commit a scene's files. Each call
 * first has its scene and workspace admitted; when that fails, the gRPC status carries the error,
 * while later refusals mostly travel in the reply under an OK status. Edits, undos and asset
 * refreshes share change_scene, which offers the work to the scene session, has accepted changes
 * announced to tool clients and fills in the acknowledgement. Reloading and committing do not fit
 * that path and talk to the session or the workspace store themselves.
 */
#include "client/transport/transport_detail.hpp"
#include "libs/base/json_escape.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_history.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"
#include "server/edit_batch.hpp"
#include "server/grpc_call_support.hpp"
#include "server/grpc_services.hpp"

#include <cstdio>
#include <filesystem>

namespace tovel::server {

namespace {

namespace v1 = protocol::v1;

constexpr const char* kHistoryPreviewReadOnly = "History preview is read-only";

// Used for accepted and refused edits alike, so a refused client also learns the session's
// revision. The created prims pair each path with its identity.
void answer(v1::RuntimeAck& reply, const AppliedEdit& applied, std::uint64_t revision) {
    reply.set_accepted(applied.accepted);
    reply.set_message(applied.message);
    reply.set_revision(revision);
    for (const auto& [path, id] : applied.created_prims) {
        v1::CreatedPrimIdentity& created = *reply.add_created_prims();
        created.set_entity_path(path);
        created.set_entity_id(id);
    }
}

// Tool clients learn of every accepted change of the scene, the sender's included.
void announce_stage_change(ToolStateHub& tools, const SceneScope& scope, std::uint64_t revision,
                           const std::string& source_client_id, const std::vector<std::string>& entity_paths,
                           const google::protobuf::RepeatedPtrField<v1::PrimOperation>& prim_operations = {}) {
    // SubmitUsdDiff is the one caller that supplies prim operations. After an undo, a refresh, a
    // reload or a change taken back, the list goes out empty, so receivers cannot rely on it to
    // describe every change.
    v1::ToolStageChanged changed;
    changed.set_revision(revision);
    changed.set_source_client_id(source_client_id);
    for (const std::string& path : entity_paths) changed.add_entity_paths(path);
    *changed.mutable_prim_operations() = prim_operations;
    tools.publish_stage_changed(scope, changed);
}

class AuthoringService final : public v1::AuthoringService::Service {
public:
    explicit AuthoringService(ServerState& state) : state_(state) {}

    grpc::Status SubmitUsdDiff(grpc::ServerContext* context, const v1::UsdOperationDiff* request,
                               v1::RuntimeAck* reply) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        const auto session = state_.sessions.session_for(*scope);
        // Read before the edit takes its turn in the session, so it may be out of date by the time
        // the edit runs. It serves only the replies below that change nothing; the stale check
        // uses the revision handed to the callback instead.
        const std::uint64_t current = session->revision();

        const EditBatchShape shape = edit_batch_shape(*request);
        if (shape == EditBatchShape::trace_only) {
            for (const std::string& line : request->operation_trace()) {
                // Each line is put together first and written with a single call, so traces from
                // calls running at the same time do not mix within a line. Escaping keeps a line
                // break in the client's text from starting a new log line.
                const std::string text = "tovel_project_server: trace author=" + json_escape(request->author()) +
                                         " " + json_escape(line) + "\n";
                std::fwrite(text.data(), 1, text.size(), stderr);
            }
            accept(*reply, "operation trace recorded", current);
            return grpc::Status::OK;
        }
        // A null result means the shape can be applied; otherwise the text is the reason sent
        // back, and the session is not offered anything.
        if (const char* problem = edit_batch_shape_problem(shape)) {
            refuse(*reply, problem, current);
            return grpc::Status::OK;
        }
        change_scene(
            *scope, *session, request->source_client_id(), *reply,
            [&](std::uint64_t now, std::optional<CookedSceneSnapshot>& snapshot) {
                // Checked under the session's mutex, so no change slips in between.
                if (auto stale = stale_base_message(request->base_revision(), now)) {
                    return AppliedEdit{false, std::move(*stale), {}, {}, {}};
                }
                return state_.editor->apply(*scope, *request, snapshot);
            },
            request->prim_operations());
        return grpc::Status::OK;
    }

    grpc::Status SubmitUndo(grpc::ServerContext* context, const v1::UndoRequest* request,
                            v1::RuntimeAck* reply) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        change_scene(*scope, *state_.sessions.session_for(*scope), request->source_client_id(), *reply,
                     [&](std::uint64_t, std::optional<CookedSceneSnapshot>& snapshot) {
                         // The whole request goes to the editor, which decides what to undo; the
                         // session revision passed to the callback is not used here.
                         return state_.editor->undo(*scope, *request, snapshot);
                     });
        return grpc::Status::OK;
    }

    grpc::Status OpenScene(grpc::ServerContext* context, const v1::OpenSceneRequest* request,
                           v1::RuntimeAck* reply) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        const auto session = state_.sessions.session_for(*scope);
        // Without the reload flag, opening changes nothing and announces nothing: it only confirms
        // that the scene was admitted and reports its revision.
        if (!request->reload_from_disk()) {
            accept(*reply, "scene opened", session->revision());
            return grpc::Status::OK;
        }
        try {
            // The announcement is a callback because the new revision is known only inside the
            // reload. It carries no entity paths, so it names no particular prim as changed.
            const std::uint64_t revision = session->reload_snapshot([&](std::uint64_t next) {
                announce_stage_change(state_.tools, *scope, next, request->source_client_id(), {});
            });
            accept(*reply, "scene reloaded", revision);
        } catch (const SnapshotUnavailable& error) {
            refuse(*reply, error.what(), session->revision());
        }
        return grpc::Status::OK;
    }

    grpc::Status RefreshAssetDependencies(grpc::ServerContext* context,
                                          const v1::RefreshAssetDependenciesRequest* request,
                                          v1::RuntimeAck* reply) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        const StableAssetId asset(request->root_asset_id().value());
        change_scene(*scope, *state_.sessions.session_for(*scope), request->source_client_id(), *reply,
                     [&](std::uint64_t, std::optional<CookedSceneSnapshot>& snapshot) {
                         return state_.editor->refresh_asset(*scope, asset, snapshot);
                     });
        return grpc::Status::OK;
    }

    grpc::Status PersistWorkspaceFiles(grpc::ServerContext* context, const v1::PersistWorkspaceFilesRequest* request,
                                       v1::PersistWorkspaceFilesResponse* reply) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        // Repeated here because this call does not go through change_scene. `accepted` is left
        // alone, and a protobuf bool that was never set reads as false.
        if (scope->history_preview) {
            reply->set_message(kHistoryPreviewReadOnly);
            return grpc::Status::OK;
        }
        std::vector<std::string> files;
        // Every path is checked before the flush and the commit below, so one bad path turns down
        // the whole request with nothing saved or committed. Accepted paths are normalized:
        // "assets/./rock.usda" is passed on as "assets/rock.usda".
        for (const std::string& path : request->project_relative_paths()) {
            if (path.empty() || !transport::detail::is_confined_project_path(path)) {
                reply->set_message("Workspace file path is outside the project: " + path);
                return grpc::Status::OK;
            }
            files.push_back(std::filesystem::path(path).lexically_normal().generic_string());
        }
        try {
            // Logged edits may not be in the layer files yet.
            state_.editor->flush_saves(*scope);
            // "main" is committed straight from the project's folder; any other workspace has its
            // own checkout, and the listed files are taken relative to that.
            std::filesystem::path checkout = scope->project->root;
            if (scope->workspace != "main") {
                checkout = resolve_project_workspace_scene(scope->project->root, scope->scene, scope->workspace)
                               .checkout_root;
            }
            const ProjectWorkspaceMutationResult result = update_project_workspace_head(
                scope->project->root, scope->workspace, checkout, files, request->author(), request->summary());
            reply->set_accepted(true);
            // An empty head key means that no new commit was made. The call still counts as
            // accepted, so a client must look at the key or the message to tell the two outcomes
            // apart.
            reply->set_message(result.head_key.empty() ? "nothing to commit" : "workspace files committed");
            reply->set_skerry_revision(result.head_key);
            for (const ProjectWorkspaceFileMutation& file : result.files) {
                v1::CommittedProjectFile& committed = *reply->add_files();
                committed.set_project_relative_path(file.path.generic_string());
                committed.set_content_identity(file.identity);
            }
        } catch (const std::exception& error) {
            // Set again because `accepted` is already true if the error comes while the file list
            // is being filled in.
            reply->set_accepted(false);
            reply->set_message(error.what());
        }
        return grpc::Status::OK;
    }

private:
    // One change of the scene through the applier: refused in a history
    // preview; otherwise offered to the session (a failure inside the store is
    // the refusal), and every accepted change is announced to tool clients.
    template <class Apply>
    void change_scene(const SceneScope& scope, SceneSession& session, const std::string& source_client_id,
                      v1::RuntimeAck& reply, const Apply& apply,
                      const google::protobuf::RepeatedPtrField<v1::PrimOperation>& prim_operations = {}) {
        // Returns before the session is offered anything, so neither the applier nor an
        // announcement runs for a preview.
        if (scope.history_preview) {
            refuse(reply, kHistoryPreviewReadOnly, session.revision());
            return;
        }
        // The callbacks hold this call's locals by reference, so they may be used only until offer
        // returns. The revision it returns is the one acknowledged, rather than one read
        // separately afterwards, which another edit could already have raised.
        const auto [applied, revision] = session.offer(
            [&](std::uint64_t now, std::optional<CookedSceneSnapshot>& snapshot) {
                // Caught inside the callback, so that an exception from the store reaches the
                // session as an ordinary refused edit instead of being thrown through offer.
                try {
                    return apply(now, snapshot);
                } catch (const std::exception& error) {
                    return AppliedEdit{false, error.what(), {}, {}, {}};
                }
            },
            [&](const AppliedEdit& change, std::uint64_t next) {
                announce_stage_change(state_.tools, scope, next, source_client_id, change.entity_paths, prim_operations);
            },
            // Tools heard of the change when it was applied; they hear that
            // the stage changed again (as after a reload) when it is taken back.
            [&](std::uint64_t next) { announce_stage_change(state_.tools, scope, next, source_client_id, {}); });
        answer(reply, applied, revision);
    }

    // Borrowed, not owned: the state given to make_authoring_service has to outlive the service
    // built on it.
    ServerState& state_;
};

}  // namespace

std::unique_ptr<grpc::Service> make_authoring_service(ServerState& state) {
    return std::make_unique<AuthoringService>(state);
}

}  // namespace tovel::server
