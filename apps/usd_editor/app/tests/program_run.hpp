#pragma once

// Running TovelUsdEditor from a test: its environment with overrides, and
// reading its merged output line by line up to a line of interest.

#include <string>
#include <vector>

#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor {

// The programs and the sample, as the build placed them.
inline const std::string kProgram = TOVEL_EDITOR_PROGRAM;
inline const std::string kStandin = TOVEL_EDITOR_HELPER_STANDIN;
inline const std::string kInspector = TOVEL_EDITOR_INSPECTOR;
inline const std::string kSample = TOVEL_EDITOR_SAMPLE;
#ifdef TOVEL_EDITOR_HELLO_WORLD
inline const std::string kHelloWorld = TOVEL_EDITOR_HELLO_WORLD;
inline const std::string kProjectServer = TOVEL_EDITOR_PROJECT_SERVER;
#endif

inline std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> environment;
    for (const auto& entry : childEnvironment("")) {
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& override : overrides) replaced = replaced || override.rfind(name + "=", 0) == 0;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

// Reads merged output line by line until a line contains `needle`; all lines
// read so far land in `lines`. False at the end of output.
inline bool readUntil(ChildProcess& child, std::string& buffer, std::vector<std::string>& lines,
                      const std::string& needle) {
    // A line read while waiting for an earlier needle counts too: the order
    // of independent lines (a picture, a timing run) is not fixed.
    for (const std::string& line : lines) {
        if (line.find(needle) != std::string::npos) return true;
    }
    char chunk[4096];
    for (;;) {
        for (auto newline = buffer.find('\n'); newline != std::string::npos; newline = buffer.find('\n')) {
            lines.push_back(buffer.substr(0, newline));
            buffer.erase(0, newline + 1);
            if (lines.back().find(needle) != std::string::npos) return true;
        }
        const long count = child.readOutput(chunk, sizeof chunk);
        if (count <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace tovel::editor
