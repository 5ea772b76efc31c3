#include "server/scene_session.hpp"

#include "client/wire/proto_convert.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "libs/base/file_bytes.hpp"
#include "project/workspace_history.hpp"

#include <algorithm>

namespace tovel::server {

std::filesystem::path cooked_snapshot_path(const std::filesystem::path& scene) {
    return std::filesystem::path(scene.string() + ".vorn-runtime-snapshot-v1");
}

std::uint64_t SceneSession::revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
}

std::optional<CookedAssetBlob> SceneSession::cooked_asset(StableAssetId id) {
    std::lock_guard lock(mutex_);
    if (!snapshot_) load_snapshot_locked();
    const auto found = std::find_if(snapshot_->assets.begin(), snapshot_->assets.end(),
                                    [&](const CookedAssetBlob& asset) { return asset.asset_id == id; });
    if (found == snapshot_->assets.end()) return std::nullopt;
    // A mesh a patch brought carries only its facts; its payload is the
    // applier's to give, for the scene as it is now. Content other than the
    // record's shows in the answer's hash.
    if (found->kind == AssetKind::mesh && found->compressed_payload.empty() && applier_) {
        std::optional<CookedAssetBlob> cooked;
        applier_->read_stage(scope_, [&] { cooked = applier_->mesh_asset_with_payload(scope_, id); });
        if (cooked) return cooked;
    }
    return *found;
}

void SceneSession::load_snapshot_locked() {
    if (applier_) {
        try {
            // Not while layers are read again from their files (which
            // replaces them under the cook's walk).
            std::optional<CookedSceneSnapshot> cooked;
            applier_->read_stage(scope_, [&] { cooked = applier_->cook(scope_, revision_); });
            if (cooked) {
                snapshot_ = std::move(*cooked);
                snapshot_command_.reset();
                return;
            }
        } catch (const std::exception& error) {
            throw SnapshotUnavailable(std::string("scene could not be cooked: ") + error.what());
        }
    }
    std::filesystem::path scene = scope_.scene;
    if (scope_.workspace != "main") {
        try {
            scene = resolve_project_workspace_scene(scope_.project->root, scope_.scene, scope_.workspace).scene;
        } catch (const std::exception& error) {
            throw SnapshotUnavailable(error.what());
        }
    }
    auto bytes = read_file_bytes(cooked_snapshot_path(scene));
    if (!bytes) throw SnapshotUnavailable("scene has no cooked snapshot yet");
    CookedSceneSnapshot decoded;
    try {
        decoded = decode_snapshot(*bytes);
    } catch (const std::exception& error) {
        throw SnapshotUnavailable(std::string("cooked snapshot could not be read: ") + error.what());
    }
    snapshot_ = std::move(decoded);
    snapshot_command_.reset();
}

std::shared_ptr<const v1::RuntimeCommand> SceneSession::snapshot_command_locked() {
    if (!snapshot_command_) {
        snapshot_->revision = revision_;
        auto command = std::make_shared<v1::RuntimeCommand>();
        *command->mutable_load_snapshot() = transport::to_proto(*snapshot_);
        snapshot_command_ = std::move(command);
    }
    return snapshot_command_;
}

void SceneSession::broadcast_locked(const std::shared_ptr<const v1::RuntimeCommand>& command) {
    for (const RuntimeSubscription& runtime : runtimes_) runtime.queue->push(command);
}

void SceneSession::attach_runtime(const RuntimeSubscription& runtime, bool updates_only) {
    std::lock_guard lock(mutex_);
    if (!updates_only) {
        if (!snapshot_) load_snapshot_locked();
        runtime.queue->push(snapshot_command_locked());
    }
    runtimes_.push_back(runtime);
}

void SceneSession::detach_runtime(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(runtimes_, [&](const RuntimeSubscription& runtime) { return runtime.id == id; });
}

std::vector<RuntimeSubscription> SceneSession::runtimes() const {
    std::lock_guard lock(mutex_);
    return runtimes_;
}

void SceneSession::send_to_runtimes(const v1::RuntimeCommand& command) {
    auto shared = std::make_shared<const v1::RuntimeCommand>(command);
    std::lock_guard lock(mutex_);
    broadcast_locked(shared);
}

std::pair<AppliedEdit, std::uint64_t> SceneSession::offer(
    const Change& change, const std::function<void(const AppliedEdit&, std::uint64_t)>& after,
    const std::function<void(std::uint64_t)>& taken_back) {
    std::pair<AppliedEdit, std::uint64_t> result;
    {
        std::lock_guard arriving(offers_mutex_);
        ++offers_in_flight_;
    }
    const auto applied_one = [&] {
        {
            std::lock_guard done(offers_mutex_);
            --offers_in_flight_;
            ++offers_applied_;
        }
        offers_changed_.notify_all();
    };
    {
        std::lock_guard lock(mutex_);
        AppliedEdit applied;
        try {
            applied = change(revision_, snapshot_);
        } catch (...) {
            applied_one();
            throw;
        }
        applied_one();
        if (!applied.accepted) return {std::move(applied), revision_};
        const std::uint64_t base = revision_;
        revision_ = base + 1;
        snapshot_command_.reset();
        if (applied.patch) {
            applied.patch->base_revision = base;
            applied.patch->revision = revision_;
            auto command = std::make_shared<v1::RuntimeCommand>();
            *command->mutable_live_edit() = transport::to_proto(*applied.patch);
            broadcast_locked(command);
        } else if (snapshot_ && !runtimes_.empty()) {
            // Built only for someone: a large scene's snapshot costs to encode.
            broadcast_locked(snapshot_command_locked());
        }
        if (after) after(applied, revision_);
        result = {std::move(applied), revision_};
    }
    // Waited for outside the mutex: the changes offered meanwhile join the
    // save this one waits for. A change that cannot be saved is taken back
    // by the applier and answered as refused; the runtimes, which had it,
    // get the scene again.
    if (result.first.durable) {
        // The offers already made join the save; a steady stream of them
        // holds it back by a bounded number only.
        const auto gather = [this] {
            std::unique_lock lock(offers_mutex_);
            const std::uint64_t start = offers_applied_;
            const auto enough = [&] { return offers_applied_ - start >= kOffersJoiningOneSave; };
            offers_changed_.wait(lock, [&] { return offers_in_flight_ == 0 || enough(); });
            // The clients the last save answered are most likely sending
            // again: a short, bounded wait lets them into this save (a lone
            // client never waits, as it is the whole group).
            const int expected = last_group_;
            offers_changed_.wait_for(lock, kGatherDelay, [&] {
                return (offers_in_flight_ == 0 && durable_waiting_ >= expected) || enough();
            });
            last_group_ = std::max(durable_waiting_, 1);
        };
        {
            std::lock_guard waiting(offers_mutex_);
            ++durable_waiting_;
        }
        offers_changed_.notify_all();
        const std::optional<DurableFailure> failure = result.first.durable(gather);
        {
            std::lock_guard waiting(offers_mutex_);
            --durable_waiting_;
        }
        if (failure) {
            result.first.accepted = false;
            result.first.message = failure->message;
            result.first.patch.reset();
            result.first.created_prims.clear();
            // One cook serves every change the failed save covered.
            result.second = failure->first ? resend_after_taken_back(taken_back) : revision();
        }
        result.first.durable = nullptr;
    }
    return result;
}

std::uint64_t SceneSession::resend_after_taken_back(const std::function<void(std::uint64_t)>& taken_back) {
    std::lock_guard lock(mutex_);
    std::optional<CookedSceneSnapshot> before = snapshot_;
    try {
        load_snapshot_locked();
    } catch (const SnapshotUnavailable&) {
        // The snapshot stays as it was; the next change sends a whole one.
        return revision_;
    }
    if (before) before->revision = snapshot_->revision;
    if (before == snapshot_) return revision_;
    ++revision_;
    snapshot_command_.reset();
    if (!runtimes_.empty()) broadcast_locked(snapshot_command_locked());
    if (taken_back) taken_back(revision_);
    return revision_;
}

std::uint64_t SceneSession::reload_snapshot(const std::function<void(std::uint64_t)>& after_change) {
    std::lock_guard lock(mutex_);
    std::optional<CookedSceneSnapshot> before = snapshot_;
    if (applier_) {
        try {
            applier_->reload_from_disk(scope_);
        } catch (const std::exception& error) {
            throw SnapshotUnavailable(std::string("scene could not be reloaded: ") + error.what());
        }
    }
    load_snapshot_locked();
    // Revisions are stamped on the way out: compare the contents alone.
    if (before) before->revision = snapshot_->revision;
    if (before == snapshot_) return revision_;
    ++revision_;
    snapshot_command_.reset();
    broadcast_locked(snapshot_command_locked());
    if (after_change) after_change(revision_);
    return revision_;
}

std::uint64_t SceneSession::files_changed(const std::function<void(std::uint64_t)>& after_change) {
    std::lock_guard lock(mutex_);
    if (applier_) {
        try {
            applier_->reload_from_disk(scope_);
        } catch (const std::exception&) {
            // The files are changed either way; the next cook reports what
            // does not read.
        }
    }
    const std::uint64_t base = revision_++;
    snapshot_command_.reset();
    if (runtimes_.empty()) {
        snapshot_.reset();
    } else {
        std::optional<CookedSceneSnapshot> before = std::move(snapshot_);
        snapshot_.reset();
        bool sent = false;
        try {
            load_snapshot_locked();
            // Revisions are stamped on the way out: compare the contents alone.
            if (before) before->revision = snapshot_->revision;
            if (before != snapshot_) {
                broadcast_locked(snapshot_command_locked());
                sent = true;
            }
        } catch (const SnapshotUnavailable&) {
            snapshot_ = std::move(before);  // the runtimes keep what they have
        }
        if (!sent) {
            // A runtime applies a patch only on the revision it holds: an
            // empty one moves it to the new revision, or the next edit's
            // patch would find it one behind and be dropped.
            LiveEditPatch step;
            step.base_revision = base;
            step.revision = revision_;
            step.preserve_simulation_state = true;
            auto command = std::make_shared<v1::RuntimeCommand>();
            *command->mutable_live_edit() = transport::to_proto(step);
            broadcast_locked(command);
        }
    }
    if (after_change) after_change(revision_);
    return revision_;
}

}  // namespace tovel::server
