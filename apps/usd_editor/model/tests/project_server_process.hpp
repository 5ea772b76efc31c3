#pragma once

// The real tovel_project_server for a test: started on 127.0.0.1:0 over a
// project folder, its address read from the line it prints once it accepts
// connections ("Project server listening on <host:port>").

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor {

struct RunningProjectServer {
    std::unique_ptr<ChildProcess> process;
    std::string address;  // empty when the server never listened
};

inline std::string waitForProjectServerListening(ChildProcess& server) {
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

// The server with these arguments after "--address 127.0.0.1:0".
inline RunningProjectServer startProjectServerWithArguments(const std::string& program,
                                                            std::vector<std::string> arguments) {
    SpawnRequest request;
    request.program = program;
    request.arguments = {"--address", "127.0.0.1:0"};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = childEnvironment("");
    request.pipeInput = false;
    RunningProjectServer server{ChildProcess::spawn(request), {}};
    server.address = waitForProjectServerListening(*server.process);
    return server;
}

// `scratch` holds the (empty) projects root the server is pointed at. With a
// token file the server checks every caller's bearer against it.
inline RunningProjectServer startProjectServer(const std::string& program, const std::filesystem::path& project,
                                               const std::filesystem::path& scratch,
                                               const std::filesystem::path& tokenFile = {}) {
    std::vector<std::string> arguments = {"--projects-root", (scratch / "none").string()};
    if (!tokenFile.empty()) {
        arguments.push_back("--token-file");
        arguments.push_back(tokenFile.string());
    }
    arguments.push_back(project.string());
    return startProjectServerWithArguments(program, std::move(arguments));
}

// A copy of the sample folder `sample` at `project`, served as
// `startProjectServer` serves it: the test may change the copy, never the
// sample. `address` is empty when the server never listened.
inline RunningProjectServer serveSampleCopy(const std::string& program, const std::filesystem::path& sample,
                                            const std::filesystem::path& project,
                                            const std::filesystem::path& scratch,
                                            const std::filesystem::path& tokenFile = {}) {
    std::filesystem::copy(sample, project, std::filesystem::copy_options::recursive);
    return startProjectServer(program, project, scratch, tokenFile);
}

// Serves every project package in `root` (and creates new ones there).
inline RunningProjectServer startProjectServerOverRoot(const std::string& program,
                                                       const std::filesystem::path& root) {
    return startProjectServerWithArguments(program, {"--projects-root", root.string()});
}

// Runs the project tool (or any short program) to its end; its exit status.
inline int runToCompletion(const std::string& program, const std::vector<std::string>& arguments) {
    SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = childEnvironment("");
    request.pipeInput = false;
    auto child = ChildProcess::spawn(request);
    char chunk[4096];
    while (child->readOutput(chunk, sizeof chunk) > 0) {
    }
    return child->wait();
}

// Gives the project copy a history of main with two revisions: the copy as
// it is, then one that adds "/AddedLater" to Scenes/Main.usda (left on disk).
// False when the project tool failed.
inline bool commitTwoRevisions(const std::string& projectTool, const std::filesystem::path& project) {
    if (runToCompletion(projectTool, {"initialize-history", project.string()}) != 0) return false;
    std::ofstream(project / "Scenes" / "Main.usda", std::ios::app) << "\ndef Xform \"AddedLater\"\n{\n}\n";
    return runToCompletion(projectTool, {"commit-workspace", project.string(), "main", "Scenes/Main.usda"}) == 0;
}

}  // namespace tovel::editor
