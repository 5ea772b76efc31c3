#pragma once

// The real tovel_project_server for end-to-end tests: serves one project
// package on 127.0.0.1 at a free port, and stops on SIGTERM when the test
// ends with it.

#include <memory>
#include <string>

#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor {

// The server prints "Project server listening on <host:port>" on standard
// output once it accepts connections; "" when it ended before saying so.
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

// Serves `project` alone (the projects root `emptyRoot` need not exist).
inline std::unique_ptr<ChildProcess> spawnProjectServer(const std::string& program, const std::string& project,
                                                        const std::string& emptyRoot) {
    SpawnRequest request;
    request.program = program;
    request.arguments = {"--address", "127.0.0.1:0", "--projects-root", emptyRoot, project};
    request.environment = childEnvironment("");
    request.pipeInput = false;
    return ChildProcess::spawn(request);
}

}  // namespace tovel::editor
