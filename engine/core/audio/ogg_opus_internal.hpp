#pragma once

// Helpers shared by the Ogg Opus reader and encoder; not for other modules.

#include <string>

namespace tovel::ogg_opus_internal {

// Stores `message` when the caller asked for errors; always false, so a
// failing step reads `return report(error, "...");`.
inline bool report(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace tovel::ogg_opus_internal
