#pragma once

#include "client/client_target.hpp"

#include <cstdint>
#include <optional>

namespace tovel::client {

// The generation after g: g + 1, except that 0 and the largest value are
// followed by 1, so a live generation is never 0.
[[nodiscard]] std::uint64_t next_switch_generation(std::uint64_t g);

// A switch waits for the caller's pending writes (old target still visible)
// or is ready to complete (new target visible).
enum class SwitchPhase : std::int32_t { awaiting_writes = 1, ready = 2 };

// One switch in progress.
struct SwitchPlan {
    std::uint64_t generation = 0;
    ClientTarget from;  // the active target when the switch began
    ClientTarget to;    // the requested target, normalized
    SwitchPhase phase = SwitchPhase::ready;
    bool same_project = false;  // the content on screen may stay during the switch
};

// Decides whether a requested target means a switch, and numbers every switch
// with a generation so that the completion of a superseded switch is dropped:
//
//   auto plan = coordinator.begin(target, wait_for_writes);   // none: nothing to do
//   ... resolve plan->to (a round trip to the server) ...
//   coordinator.accept(plan->generation, resolved);          // false when superseded
//
// Generation 0 means no switch; the counter never hands it out. Not
// thread-safe: callers on several threads hold one mutex around every call.
class SwitchCoordinator {
public:
    explicit SwitchCoordinator(ClientTarget initial = {});

    [[nodiscard]] const ClientTarget& active_target() const { return active_; }
    // The pending target once its switch is ready, else the active one.
    [[nodiscard]] const ClientTarget& visible_target() const;
    [[nodiscard]] const std::optional<SwitchPlan>& pending() const { return pending_; }
    [[nodiscard]] std::uint64_t generation() const { return generation_; }

    // g names the switch that is pending now.
    [[nodiscard]] bool is_current(std::uint64_t g) const;
    // g is the latest generation handed out, pending or completed.
    [[nodiscard]] bool owns_generation(std::uint64_t g) const;
    [[nodiscard]] bool preserves_presented_content(std::uint64_t g) const;

    // None when the target names no destination, or names what is already
    // active (which also drops a pending switch).
    std::optional<SwitchPlan> begin(const ClientTarget& target, bool wait_for_writes);
    void cancel();
    bool writes_flushed(std::uint64_t g);
    // Completes the current, ready switch with what the server resolved:
    // non-empty fields of `resolved` override the request.
    bool accept(std::uint64_t g, const ClientTarget& resolved);
    bool fail(std::uint64_t g);
    void reset_active(const ClientTarget& target);

private:
    void advance();

    ClientTarget active_;
    std::optional<SwitchPlan> pending_;
    std::uint64_t generation_ = 0;
};

}  // namespace tovel::client
