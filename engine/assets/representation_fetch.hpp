#pragma once

// Downloading a chosen representation whole through the host's content
// range fetcher. Called with the state mutex held; the fetcher only schedules
// the download and its completion comes back later, on any thread.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace tovel::runtime {

// False when the representation has no URL or size, or the host installed no
// fetcher; `done` then is never called.
bool fetch_runtime_representation_bytes_locked(const RuntimeAppState& state,
                                               const DerivedArtifactDescriptor& representation,
                                               std::function<void(std::vector<std::byte>)> done);

} // namespace tovel::runtime
