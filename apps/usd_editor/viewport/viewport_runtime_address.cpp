#include "apps/usd_editor/viewport/viewport_runtime_address.hpp"

#include "libs/base/free_loopback_port.hpp"

namespace tovel::editor {

std::optional<std::string> viewportRuntimeAddress(const std::string& configured) {
    const auto colon = configured.rfind(':');
    if (colon == std::string::npos || configured.substr(colon + 1) != "0") return configured;
    // Only loopback is ever picked: another host's port 0 is passed as
    // written, for the runtime to refuse.
    const std::string host = configured.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost") return configured;
    return free_loopback_address();
}

}  // namespace tovel::editor
