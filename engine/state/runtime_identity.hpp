#pragma once

// Who captured a runtime state, where and when: stamped on every capsule.

#include <string>

namespace tovel {

// "vorn-engine-" followed by the engine version.
[[nodiscard]] std::string runtime_build_id();
// "linux-" followed by the machine architecture uname reports ("linux-x86_64").
[[nodiscard]] std::string runtime_platform_id();
// Now in UTC, whole seconds: "2026-12-17T14:52:58Z" (always 20 characters).
[[nodiscard]] std::string runtime_timestamp_utc();

// The two pieces of the build id, which query results also write apart.
inline constexpr const char* kRuntimeBuildPrefix = "vorn-engine-";
inline constexpr const char* kRuntimeEngineVersion = "0.1.1";

}  // namespace tovel
