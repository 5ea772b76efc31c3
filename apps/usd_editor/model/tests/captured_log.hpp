#pragma once

// The model's log lines kept for a test; the edit helper may log from its own
// threads, so the lines are guarded.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tovel::editor {

class CapturedLog {
public:
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            const std::lock_guard guard(lock_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> linesStartingWith(const std::string& prefix) {
        const std::lock_guard guard(lock_);
        std::vector<std::string> lines;
        for (const auto& line : lines_) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    void clear() {
        const std::lock_guard guard(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace tovel::editor
