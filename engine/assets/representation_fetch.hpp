#pragma once

// Downloading a chosen representation whole through the host's content
// range fetcher. Called with the state mutex held; the fetcher only schedules
// the download and its completion comes back later, on any thread.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace tovel::runtime {

// False when the representation has no URL or size, or the host installed no
// fetcher; `done` then is never called. `done` sees the host's bytes only for
// the call (empty for a failed download): the completion entries it leads to
// copy what they keep, so the download is copied once, not twice.
bool fetch_runtime_representation_bytes_locked(const RuntimeAppState& state,
                                               const DerivedArtifactDescriptor& representation,
                                               std::function<void(std::span<const std::byte>)> done);

} // namespace tovel::runtime
