#pragma once

// Runtime control: the one entry through which tools describe, query,
// capture, restore, pause, step and profile the running world. Synchronous:
// it returns the whole response. Failures never leave as exceptions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/ids/stable_id.hpp"

namespace tovel::runtime {

// The wire's RuntimeControlKind numbering.
enum class RuntimeControlKind : std::uint32_t {
    schema = 1,
    query = 2,
    capture = 3,
    restore = 4,
    pause = 5,
    resume = 6,
    step = 7,
    set_observation_mode = 8,
    state_at_tick = 9,
    capture_frame = 10,
    profile_capabilities = 11,
    profile_start = 12,
    profile_stop = 13,
    profile_mark = 14,
};

struct VarevRuntimeControlRequest {
    std::uint32_t kind = 0;
    std::vector<StableEntityId> entity_ids;
    std::string path_prefix;
    std::vector<std::string> require_components;
    bool include_disabled = false;
    std::uint32_t max_entities = 1024;
    std::uint32_t step_count = 1;
    double fixed_delta_seconds = 1.0 / 60.0;
    std::vector<std::byte> capsule;
    std::uint64_t tick = 0;
    std::uint32_t observation_mode = 0;
    // Carried for the caller; this entry does not act on them.
    std::uint32_t settle_frames = 2;
    bool wait_for_assets = true;
    std::uint32_t asset_timeout_ms = 5000;
    std::uint64_t minimum_revision = 0;
    std::uint32_t profile_max_events = 120000;
    std::vector<std::string> profile_categories;
    std::string profile_label;
};

struct VarevRuntimeControlResponse {
    bool accepted = false;
    std::string message;
    std::uint64_t revision = 0;  // the world's scene revision
    std::uint64_t tick = 0;      // the world's tick counter
    std::string json;
    std::vector<std::byte> capsule;
};

[[nodiscard]] VarevRuntimeControlResponse varev_renderer_runtime_control(const VarevRuntimeControlRequest& request);

// The renderer's profile document, installed by the renderer at start-up.
// Without one the performance capture's capabilities stand in.
void set_renderer_profile_capabilities_provider(std::function<std::string()> provider);

// The argument rules: query limits 1 to 10,000 (0 reads 1024), steps 1 to 600
// and a positive finite step of at most 0.25 s (else 1/60).
[[nodiscard]] std::uint64_t runtime_control_query_limit(std::uint32_t max_entities);
[[nodiscard]] std::uint32_t runtime_control_step_count(std::uint32_t step_count);
[[nodiscard]] float runtime_control_step_seconds(double fixed_delta_seconds);

}  // namespace tovel::runtime
