#pragma once

// The content markers both viewport hosts report once per `open`: the first
// frame that shows a mesh, and the first in which no mesh is still loading.

#include "engine/render/renderer_diagnostics.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tovel::viewport {

struct ContentMarkers {
    bool real_content_sent = false;
    bool all_meshes_sent = false;
};

// The marker texts due for `stats`, real content first (zero, one or two);
// marks them sent. `frame` is the frame number the text names.
std::vector<std::string> due_content_markers(ContentMarkers& markers, const tovel::runtime::VarevRenderStats& stats,
                                             long long elapsed_ms, std::uint64_t frame, const std::string& scene);

} // namespace tovel::viewport
