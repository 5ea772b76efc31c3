#pragma once

// The real project server as a child of a test: its address once it listens.

#include <string>

#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor {

// The server prints "Project server listening on <host:port>" on standard
// output once it accepts connections; "" when it ends before that.
inline std::string waitForListening(ChildProcess& server) {
    const std::string prefix = "Project server listening on ";
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const auto newline = buffer.find('\n');
        if (newline != std::string::npos) {
            const std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
            continue;
        }
        const long count = server.readOutput(chunk, sizeof chunk);
        if (count <= 0) return {};
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace tovel::editor
