#pragma once

// The two pure halves of opening a hosted project on its server: the request
// body, and which stage an accepted reply lets the first refresh show
// without downloading it.

#include <cstdint>
#include <optional>
#include <string>

#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/reply_caches.hpp"

namespace tovel::editor {

// The body of POST /api/projects/open: the package, the layer remembered for
// its main workspace, and the tag of the stage already held for that scope
// ("" when none), so the server can say it is current.
std::string hostedProjectOpenBody(const std::string& path, const std::string& activeLayer,
                                  const std::string& stageETag, std::uint64_t revision);

// The stage the reply primes the refresh with: its own envelope, else the
// held one when the server confirms that very tag; none otherwise. `held` is
// the cache's entry for the opened scope.
std::optional<RemoteStageResponse> primedStageForOpen(const HostedProjectOperationResponse& reply,
                                                      const std::optional<CachedRemoteStage>& held);

}  // namespace tovel::editor
