#pragma once

// Runtime control (introspection, capture and restore, stepping, profiling):
// a request names one runtime and what to do; the runtime answers with one
// response. Requests reach a runtime over its update stream
// (runtime_update_stream.hpp) or are sent from outside with
// send_runtime_control (authoring_calls.hpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel::transport {

// The wire's RuntimeControlKind numbering.
inline constexpr int kRuntimeControlQuery = 2;

struct RuntimeControlRequest {
    std::string request_id;
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string project_id;
    std::string scene_uri;
    std::string workspace;
    int kind = kRuntimeControlQuery;
    std::vector<std::uint64_t> entity_ids;
    std::string path_prefix;
    std::vector<std::string> require_components;
    bool include_disabled = false;
    std::uint32_t max_entities = 1024;
    std::uint32_t step_count = 1;
    double fixed_delta_seconds = 1.0 / 60.0;
    std::vector<std::byte> capsule;
    std::uint64_t tick = 0;
    std::uint32_t observation_mode = 0;
    std::uint32_t settle_frames = 2;
    bool wait_for_assets = true;
    std::uint32_t asset_timeout_ms = 5000;
    std::uint64_t minimum_revision = 0;
    std::uint32_t profile_max_events = 120000;
    std::vector<std::string> profile_categories;
    std::string profile_label;

    friend bool operator==(const RuntimeControlRequest&, const RuntimeControlRequest&) = default;
};

struct RuntimeControlResponse {
    std::string request_id;
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string scene_uri;
    std::string workspace;
    bool accepted = false;
    std::string message;
    std::uint64_t revision = 0;
    std::uint64_t tick = 0;
    std::string json;
    std::vector<std::byte> capsule;

    friend bool operator==(const RuntimeControlResponse&, const RuntimeControlResponse&) = default;
};

}  // namespace tovel::transport
