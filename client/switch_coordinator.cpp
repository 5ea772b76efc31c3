/*
 * Keeps one active target, at most one pending switch and a counter that tells switches apart. A
 * switch enters through begin, may wait for writes_flushed, and ends in accept, which merges the
 * server's answer and makes it active, or in fail, which drops it. The counter moves on begin,
 * cancel and reset_active but not on accept or fail, so a completed switch still owns its
 * generation while no longer being current.
 */
#include "client/switch_coordinator.hpp"

#include <limits>

namespace tovel::client {
namespace {

// An empty value means the server had nothing to add, so an answer cannot clear a requested field.
void overlay(std::string& field, const std::string& resolved) {
    if (!resolved.empty()) field = resolved;
}

}  // namespace

SwitchCoordinator::SwitchCoordinator(ClientTarget initial)
    : active_(normalize_target(std::move(initial), default_server_url)) {}

const ClientTarget& SwitchCoordinator::visible_target() const {
    if (pending_ && pending_->phase == SwitchPhase::ready) return pending_->to;
    return active_;
}

// The pending test matters after accept or fail: the number still matches then, but the switch is
// over.
bool SwitchCoordinator::is_current(std::uint64_t g) const { return g != 0 && pending_ && g == generation_; }

bool SwitchCoordinator::owns_generation(std::uint64_t g) const { return g != 0 && g == generation_; }

bool SwitchCoordinator::preserves_presented_content(std::uint64_t g) const {
    return is_current(g) && pending_->same_project;
}

std::uint64_t next_switch_generation(std::uint64_t g) {
    return g == 0 || g == std::numeric_limits<std::uint64_t>::max() ? 1 : g + 1;
}

void SwitchCoordinator::advance() { generation_ = next_switch_generation(generation_); }

std::optional<SwitchPlan> SwitchCoordinator::begin(const ClientTarget& target, bool wait_for_writes) {
    ClientTarget normal = normalize_target(target, default_server_url);
    if (!target_has_destination(normal)) return std::nullopt;
    // Compares with the active target, not the pending one, so repeating a pending request starts
    // a new generation.
    if (target_matches_active_scope(normal, active_)) {
        if (pending_) {
            advance();
            pending_.reset();
        }
        return std::nullopt;
    }
    advance();
    SwitchPlan plan;
    plan.generation = generation_;
    plan.from = active_;
    // Must run before normal is moved from on the next line.
    plan.same_project = same_project_scope(active_, normal);
    plan.to = std::move(normal);
    plan.phase = wait_for_writes ? SwitchPhase::awaiting_writes : SwitchPhase::ready;
    // The caller gets a separate copy, whose phase does not follow a later writes_flushed.
    pending_ = plan;
    return plan;
}

void SwitchCoordinator::cancel() {
    advance();
    pending_.reset();
}

bool SwitchCoordinator::writes_flushed(std::uint64_t g) {
    if (!is_current(g) || pending_->phase != SwitchPhase::awaiting_writes) return false;
    pending_->phase = SwitchPhase::ready;
    return true;
}

bool SwitchCoordinator::accept(std::uint64_t g, const ClientTarget& resolved) {
    if (!is_current(g) || pending_->phase != SwitchPhase::ready) return false;
    // Works on a copy, so an exception during the merge leaves the pending switch intact.
    ClientTarget next = pending_->to;
    overlay(next.server_url, resolved.server_url);
    overlay(next.project_id, resolved.project_id);
    overlay(next.project_root, resolved.project_root);
    overlay(next.project_name, resolved.project_name);
    overlay(next.scene_uri, resolved.scene_uri);
    overlay(next.workspace, resolved.workspace);
    overlay(next.active_layer, resolved.active_layer);
    overlay(next.client_id, resolved.client_id);
    overlay(next.address, resolved.address);
    overlay(next.host, resolved.host);
    if (resolved.port != 0) next.port = resolved.port;
    if (resolved.web_port != 0) next.web_port = resolved.web_port;
    if (!resolved.selection_paths.empty()) next.selection_paths = resolved.selection_paths;
    overlay(next.runtime_id, resolved.runtime_id);
    overlay(next.runtime_instance_id, resolved.runtime_instance_id);
    overlay(next.capsule_id, resolved.capsule_id);
    if (resolved.tick) next.tick = resolved.tick;
    // Either side can ask for the pause; a false from the server does not cancel the request's
    // true.
    next.pause_on_open = next.pause_on_open || resolved.pause_on_open;
    overlay(next.camera, resolved.camera);
    overlay(next.inspect_path, resolved.inspect_path);
    overlay(next.debug_view, resolved.debug_view);
    overlay(next.test_failure_id, resolved.test_failure_id);
    active_ = normalize_target(std::move(next), default_server_url);
    pending_.reset();
    return true;
}

bool SwitchCoordinator::fail(std::uint64_t g) {
    if (!is_current(g)) return false;
    pending_.reset();
    return true;
}

// Takes effect without a generation check; advancing makes completions still in flight stale.
void SwitchCoordinator::reset_active(const ClientTarget& target) {
    advance();
    pending_.reset();
    active_ = normalize_target(target, default_server_url);
}

}  // namespace tovel::client
