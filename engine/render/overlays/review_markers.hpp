#pragma once

// The review comment markers text handed to the host: one line per visible
// anchor, "path|u|v|count|active", u and v the anchor's place on screen as
// fractions of the drawable. Rebuilt at most every 33 ms while anchors exist.

#include "engine/render/state/render_records.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tovel::runtime {

struct RuntimeAppState;

// The new text when it changed (the state keeps it as the last text), else
// nothing. `now_ns` is the steady clock in nanoseconds. Needs the state mutex.
[[nodiscard]] std::optional<std::string> update_review_markers_locked(RuntimeAppState& state, const CameraView& camera,
                                                                      std::int64_t now_ns);

} // namespace tovel::runtime
