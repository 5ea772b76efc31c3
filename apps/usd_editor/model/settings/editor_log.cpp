/*
 * Sends diagnostic lines to the sink, or to standard error without one; project timing lines are
 * put together here and leave through log.
 */
#include "apps/usd_editor/model/settings/editor_log.hpp"

#include <cstdio>

namespace tovel::editor {

void EditorLog::log(const std::string& line) const {
    if (sink_) sink_(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

void EditorLog::projectTiming(const std::string& message) const {
    if (!projectTimingEnabled_) return;
    std::string line = "Vorn project timing";
    if (projectSwitchTimingStartedAt_) {
        // The subtraction is unsigned, so the start must not lie after now; 1500000000 nanoseconds
        // print as "t=1.500s".
        const double seconds = static_cast<double>(clock_.nowNanoseconds() - *projectSwitchTimingStartedAt_) / 1e9;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, " t=%.3fs", seconds);
        line += buffer;
    }
    line += ": " + message;
    log(line);
}

}  // namespace tovel::editor
